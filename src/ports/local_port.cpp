#include "ports/local_port.h"

namespace ravo::ports {

namespace {

// A transfer the caller cannot mean: nothing is sent or received for it.
bool bad_buffer(const void* buffer, int length) { return length < 0 || (length > 0 && buffer == nullptr); }

}  // namespace

platform::Handle open_local_device(const char* name, platform::DeviceName form, const platform::Timeouts& timeouts) {
  if (name == nullptr || *name == '\0') return nullptr;
  platform::Handle handle = platform::open_device_exclusive(name, form);
  if (handle != nullptr) platform::apply_timeouts(handle, timeouts);
  return handle;
}

platform::Handle open_serial_device(const char* name, platform::DeviceName form, int baud_rate) {
  platform::Handle handle = open_local_device(name, form, serial_timeouts);
  if (handle != nullptr) platform::apply_serial_line_settings(handle, static_cast<std::uint32_t>(baud_rate));
  return handle;
}

int read_local_port(platform::Handle handle, char* buffer, int length) {
  if (bad_buffer(buffer, length)) return 0;
  const platform::Transfer done = platform::read(handle, buffer, static_cast<std::uint32_t>(length));
  return done.ok ? static_cast<int>(done.count) : 0;
}

int write_local_port(platform::Handle handle, const char* data, int length) {
  if (bad_buffer(data, length)) return 0;
  // A reply the caller has not read by now is lost: the printer's answer to the previous request would
  // otherwise be taken for the answer to the next one.
  platform::discard_unread_input(handle);
  const platform::Transfer done = platform::write(handle, data, static_cast<std::uint32_t>(length));
  return done.ok ? static_cast<int>(done.count) : 0;
}

}  // namespace ravo::ports
