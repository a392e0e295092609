#pragma once
// What serial and parallel ports share: opening by name, registering, and the transfers, which discard
// the printer's unread bytes before every write.

#include <cstring>
#include <new>

#include "base/registry.h"
#include "platform/platform.h"
#include "ports/device_lifetime.h"
#include "ports/records.h"
#include "result_codes.h"

namespace ravo::ports {

// Serial: a read waits at most 20 + 2 ms per byte asked; a write waits as long as the bytes take.
inline constexpr platform::Timeouts serial_timeouts{0, 2, 20, 0, 0};
// Parallel: a read waits at most 20 + 20 ms per byte; a write gives up after 2000 + 1 ms per byte...
inline constexpr platform::Timeouts parallel_timeouts{0, 20, 20, 1, 2000};
// ...or after 20000 + 1 ms per byte, for the ports opened with the UTF-16 name.
inline constexpr platform::Timeouts parallel_timeouts_long{0, 20, 20, 1, 20000};

// Opens the named device exclusively and applies the time-outs; nullptr when it cannot be opened.
platform::Handle open_local_device(const char* name, platform::DeviceName form, const platform::Timeouts& timeouts);

// The serial open: the device, the serial time-outs and the serial line settings; nullptr when it cannot
// be opened.
platform::Handle open_serial_device(const char* name, platform::DeviceName form, int baud_rate);

// Appends {first 10 characters of the name, handle} and returns the new id; when the registry cannot
// grow, closes the handle and returns no_memory.
template <class Record, class Ids, class Lifetime>
int register_local_port(base::Registry<Record, Ids, Lifetime>& registry, const char* name, platform::Handle handle) {
  Record record{};
  std::strncpy(record.name, name, port_name_length);
  record.device = handle;
  try {
    return registry.append(record);
  } catch (const std::bad_alloc&) {
    platform::close(handle);
    return codes::local_open::no_memory;
  }
}

// A transfer the caller cannot mean: nothing is sent or received for it.
inline bool bad_buffer(const void* buffer, int length) { return length < 0 || (length > 0 && buffer == nullptr); }

// Bytes read, or 0 for a failed read, a read that timed out empty, or a bad buffer.
inline int read_local_port(platform::Handle handle, char* buffer, int length) {
  if (bad_buffer(buffer, length)) return 0;
  const platform::Transfer done = platform::read(handle, buffer, static_cast<std::uint32_t>(length));
  return done.ok ? static_cast<int>(done.count) : 0;
}

// Discards what the printer sent and the caller has not read, then writes: bytes written, or 0. Inline,
// as every command of the serial and parallel families passes through it.
inline int write_local_port(platform::Handle handle, const char* data, int length) {
  if (bad_buffer(data, length)) return 0;
  // A reply the caller has not read by now is lost: the printer's answer to the previous request would
  // otherwise be taken for the answer to the next one.
  platform::discard_unread_input(handle);
  const platform::Transfer done = platform::write(handle, data, static_cast<std::uint32_t>(length));
  return done.ok ? static_cast<int>(done.count) : 0;
}

// use(entry) for the entry the id names, its device retained meanwhile; 0 when the id names nothing, or
// when there is no memory to count the device's use.
template <class Registry, class Use>
int with_port(const Registry& registry, int port, Use&& use) {
  try {
    return registry.with_entry(port, 0, use);
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

// The same through a registry: an id that names no port gives 0 and changes nothing. A close removes the
// entry whatever the system reports.
template <class Registry>
int read_registered_port(Registry& registry, int port, char* buffer, int length) {
  return with_port(registry, port, [&](const auto& entry) { return read_local_port(entry.device, buffer, length); });
}

template <class Registry>
int write_registered_port(Registry& registry, int port, const char* data, int length) {
  return with_port(registry, port, [&](const auto& entry) { return write_local_port(entry.device, data, length); });
}

template <class Registry>
int close_registered_port(Registry& registry, int port) {
  const auto entry = registry.remove(port);
  return entry ? (close_device(entry->device) ? 1 : 0) : 0;
}

}  // namespace ravo::ports
