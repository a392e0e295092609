/*
 * Opens and configures a port without registering it; the serial open builds on the shared one,
 * and the caller owns the handle.
 */
#include "ports/local_port.h"

namespace ravo::ports {

platform::Handle open_local_device(const char* name, platform::DeviceName form, const platform::Timeouts& timeouts) {
  // A null name stops here, before registration would copy it with strncpy.
  if (name == nullptr || *name == '\0') return nullptr;
  platform::Handle handle = platform::open_device_exclusive(name, form);
  if (handle != nullptr) platform::apply_timeouts(handle, timeouts);
  return handle;
}

platform::Handle open_serial_device(const char* name, platform::DeviceName form, int baud_rate) {
  platform::Handle handle = open_local_device(name, form, serial_timeouts);
  // A negative rate wraps: -1 is passed as 4294967295.
  if (handle != nullptr) platform::apply_serial_line_settings(handle, static_cast<std::uint32_t>(baud_rate));
  return handle;
}

}  // namespace ravo::ports
