// The unified handle table: uniOpenCom, uniOpenLpt, uniWrite, uniRead, uniClose and uniPrintString.
// uniWrite is the uni family's writer. Entries of every kind share one sequence of handles; the opens of
// the other kinds append to the same table from usb_unified.cpp and unified_net.cpp.

#include <cstring>
#include <new>

#include "export_bodies.h"
#include "network/net_entry.h"
#include "ports/device_lifetime.h"
#include "ports/local_port.h"
#include "ports/registries.h"
#include "ports/usb_entry.h"
#include "result_codes.h"

namespace {

using namespace ravo;
using ports::UnifiedRecord;

// Appends the entry and returns its handle; when the table cannot grow, closes the device and returns
// the open's memory code.
int register_unified(UnifiedRecord entry, platform::Handle handle) {
  try {
    return ports::unified_handles.append(entry);
  } catch (const std::bad_alloc&) {
    platform::close(handle);
    return codes::uni_open::no_memory;
  }
}

template <class Block>
void fill_local_block(Block& block, const char* name, platform::Handle handle) {
  std::strncpy(block.name, name, ports::port_name_length);
  block.device = handle;
}

}  // namespace

// Exactly the serial open with the 8-bit name: serial time-outs and line settings.
int ravo::body::uniOpenCom(char* portName, int baudRate) {
  platform::Handle handle = ports::open_serial_device(portName, platform::DeviceName::as_given, baudRate);
  if (handle == nullptr) return codes::uni_open::open_failed;
  UnifiedRecord entry{};
  fill_local_block(entry.com, portName, handle);
  entry.kind = ports::COM;
  return register_unified(entry, handle);
}

// Exactly the parallel open with the 8-bit name: the 2 s write time-out, no line settings.
int ravo::body::uniOpenLpt(char* portName) {
  platform::Handle handle =
      ports::open_local_device(portName, platform::DeviceName::as_given, ports::parallel_timeouts);
  if (handle == nullptr) return codes::uni_open::open_failed;
  UnifiedRecord entry{};
  fill_local_block(entry.lpt, portName, handle);
  entry.kind = ports::LPT;
  return register_unified(entry, handle);
}

// COM and LPT entries discard only the port's unread input before the write, as WriteCom and WriteLpt do:
// the output still queued is the caller's own earlier command. USB entries discard nothing; NET entries
// give the socket's result as it is (bytes, or -1).
int ravo::body::uniWrite(int handle, char* data, int length) {
  return ports::with_port(ports::unified_handles, handle, [&](const UnifiedRecord& entry) {
    switch (entry.kind) {
      case ports::USB:
        return ports::write_usb_entry(entry.usb, data, length);
      case ports::COM:
        return ports::write_local_port(entry.com.device, data, length);
      case ports::LPT:
        return ports::write_local_port(entry.lpt.device, data, length);
      case ports::NET:
        return network::write_net_entry(entry.net, data, length);
      default:
        return 0;
    }
  });
}

int ravo::body::uniRead(int handle, char* buffer, int length) {
  return ports::with_port(ports::unified_handles, handle, [&](const UnifiedRecord& entry) {
    switch (entry.kind) {
      case ports::USB:
        return ports::read_usb_entry(entry.usb, buffer, length);
      case ports::COM:
        return ports::read_local_port(entry.com.device, buffer, length);
      case ports::LPT:
        return ports::read_local_port(entry.lpt.device, buffer, length);
      case ports::NET:
        return network::read_net_entry(entry.net, buffer, length);
      default:
        return 0;
    }
  });
}

// The entry is removed whatever its close reports; the entries after it move down one handle.
int ravo::body::uniClose(int handle) {
  const auto entry = ports::unified_handles.remove(handle);
  if (!entry) return 0;
  switch (entry->kind) {
    case ports::USB:
      return ports::close_device(entry->usb.device) ? 1 : 0;
    case ports::COM:
      return ports::close_device(entry->com.device) ? 1 : 0;
    case ports::LPT:
      return ports::close_device(entry->lpt.device) ? 1 : 0;
    case ports::NET:
      return network::close_net_entry(entry->net);
    default:
      return 0;
  }
}

// The text's bytes up to its first zero byte, unchanged; no text sends nothing.
int ravo::body::uniPrintString(int handle, char* text) {
  if (text == nullptr) return 0;
  return uniWrite(handle, text, static_cast<int>(std::strlen(text)));
}
