#pragma once
// The records kept in the port registries and the unified handle table, under the system's own names.

#include <cstdint>

#include "platform/platform.h"

namespace ravo::ports {

// Room for the first 10 characters of the name the open was given, always zero-terminated.
constexpr int port_name_length = 10;

struct com_fs_type {
  char portName[port_name_length + 1];
  platform::Handle portHandle;
};

struct Lpt_fs_type {
  char portName[port_name_length + 1];
  platform::Handle portHandle;
};

struct usb_fs_type {
  std::uint16_t vid;  // only the opens by vendor and product id fill these two
  std::uint16_t pid;
  platform::Handle deviceHandle;
  bool read_only;  // opened by uniOpenUsbRead: writes give 0, reads wait a bounded time
};

struct net_fs_type {
  std::int32_t address;  // IPv4, first dotted number in bits 31-24
  std::int32_t port;
  std::uint64_t socketHandle;
};

enum PortKind : std::int32_t { USB = 0, NET = 1, COM = 2, LPT = 3 };

// One entry of the unified handle table: only the block of its kind is filled.
struct fs_type {
  usb_fs_type usb;
  net_fs_type net;
  com_fs_type com;
  Lpt_fs_type lpt;
  std::int32_t kind;
};

}  // namespace ravo::ports
