#pragma once
// The record of an open network connection, kept by the network registry and in the NET entries of the
// unified table.

#include <cstdint>

#include "platform/sockets.h"

namespace ravo::network {

struct NetRecord {
  std::int32_t address;  // IPv4, first dotted number in bits 31-24
  std::int32_t port;
  platform::Socket socket;
};

}  // namespace ravo::network
