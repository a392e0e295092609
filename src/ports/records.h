#pragma once
// The records kept in the port registries and the unified handle table.

#include <cstdint>

#include "network/net_record.h"
#include "platform/platform.h"

namespace ravo::ports {

// Room for the first 10 characters of the name the open was given, always zero-terminated.
constexpr int port_name_length = 10;

struct SerialRecord {
  char name[port_name_length + 1];
  platform::Handle device;
};

struct ParallelRecord {
  char name[port_name_length + 1];
  platform::Handle device;
};

struct UsbRecord {
  std::uint16_t vid;  // only the opens by vendor and product id fill these two
  std::uint16_t pid;
  platform::Handle device;
  bool read_only;  // opened by uniOpenUsbRead: writes give 0, reads wait a bounded time
};

enum PortKind : std::int32_t { USB = 0, NET = 1, COM = 2, LPT = 3 };

// One entry of the unified handle table: only the block of its kind is filled.
struct UnifiedRecord {
  UsbRecord usb;
  network::NetRecord net;
  SerialRecord com;
  ParallelRecord lpt;
  std::int32_t kind;
};

}  // namespace ravo::ports
