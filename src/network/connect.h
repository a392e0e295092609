#pragma once
// The two ways of connecting to a printer. Both make a TCP socket with a send buffer of 0 and leave it
// connected and in blocking mode, or close it and give the failure's code.

#include <cstdint>

#include "platform/sockets.h"

namespace ravo::network {

// The connect codes.
inline constexpr int no_socket_made = -1;     // also when sockets were not started
inline constexpr int mode_not_set = -2;       // the blocking mode could not be set
inline constexpr int not_ready_in_time = -3;  // nothing ready within the time-out (or the connection failed)
inline constexpr int wait_failed = -4;
inline constexpr int connect_refused = -5;  // connect failed, or did not report a pending connection;
                                            // also an address text without four numbers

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
