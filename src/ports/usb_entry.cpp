/*
 * Moves bytes between a caller's buffer and an open USB device in one platform call, turning each
 * failure into 0, so a refused call looks the same as an empty transfer.
 */
#include "ports/usb_entry.h"

#include "platform/usb_interfaces.h"

namespace ravo::ports {

namespace {

// Negative lengths must stop here: cast to 32 bits unsigned, -1 would become 4294967295.
bool bad_buffer(const void* buffer, int length) { return length < 0 || (length > 0 && buffer == nullptr); }

}  // namespace

int write_usb_entry(const UsbRecord& entry, const char* data, int length) {
  if (entry.read_only || bad_buffer(data, length)) return 0;
  const platform::Transfer done = platform::write(entry.device, data, static_cast<std::uint32_t>(length));
  return done.ok ? static_cast<int>(done.count) : 0;
}

int read_usb_entry(const UsbRecord& entry, char* buffer, int length) {
  if (bad_buffer(buffer, length)) return 0;
  const platform::UsbAccess opened_as =
      entry.read_only ? platform::UsbAccess::read_bounded : platform::UsbAccess::read_write;
  const platform::Transfer done =
      platform::read_usb(entry.device, buffer, static_cast<std::uint32_t>(length), opened_as);
  return done.ok ? static_cast<int>(done.count) : 0;
}

}  // namespace ravo::ports
