#pragma once
// The two ways of connecting to a printer. Both make a TCP socket with a send buffer of 0 and leave it
// connected and in blocking mode, or close it and give the failure's code.

#include <cstdint>

#include "platform/sockets.h"

namespace ravo::network {

struct Connection {
  int code;  // 0 when connected
  platform::Socket socket;
};

// Blocking connect (the system's own connect time-out applies), then a wait of at most timeout_ms for
// the socket to be readable or writable.
Connection connect_blocking(std::int32_t address, std::int32_t port, int timeout_ms);

// Non-blocking connect, then a wait of at most timeout_ms for it to complete; a connection that the
// printer refused is never taken for one that was made.
Connection connect_bounded(std::int32_t address, std::int32_t port, int timeout_ms);

}  // namespace ravo::network
