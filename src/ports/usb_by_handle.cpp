// The USB functions that hand the device itself to the caller: OpenUsbByHandle, ReadUsbbyHandle,
// WriteUsbByHandle, CloseUsbByHandle. No registry is involved; the caller owns the device.

#include "export_bodies.h"
#include "platform/usb_interfaces.h"
#include "ports/device_lifetime.h"
#include "ports/usb_open.h"

using namespace ravo;

namespace {

// The value of a device that was found but could not be opened, as the system spells a failed open.
HANDLE const not_opened = reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-1));

// Null (nothing found) and the not-opened value name no device: nothing is transferred for them.
bool no_device(HANDLE device) { return device == nullptr || device == not_opened; }

bool bad_buffer(const void* buffer, int length) { return length < 0 || (length > 0 && buffer == nullptr); }

// 1 when the transfer succeeded; the count is stored when the caller gave somewhere to store it.
int report(const platform::Transfer& done, DWORD* count) {
  if (count != nullptr) *count = static_cast<DWORD>(done.count);
  return done.ok ? 1 : 0;
}

}  // namespace

HANDLE ravo::body::OpenUsbByHandle() {
  const ports::UsbOpened opened =
      ports::open_usb_printer(ports::open_usb_by_handle_query(), platform::UsbAccess::read_write);
  if (opened.code == 0) return opened.device;
  return opened.found ? not_opened : nullptr;
}

int ravo::body::ReadUsbbyHandle(HANDLE device, char* buffer, int length, DWORD* received) {
  if (no_device(device) || bad_buffer(buffer, length)) return report(platform::Transfer{false, 0}, received);
  return report(platform::read_usb(device, buffer, static_cast<std::uint32_t>(length), platform::UsbAccess::read_write),
                received);
}

int ravo::body::WriteUsbByHandle(HANDLE device, char* data, int length, DWORD* written) {
  if (no_device(device) || bad_buffer(data, length)) return report(platform::Transfer{false, 0}, written);
  return report(platform::write(device, data, static_cast<std::uint32_t>(length)), written);
}

int ravo::body::CloseUsbByHandle(HANDLE device) {
  if (no_device(device)) return 0;
  return ports::close_device(device) ? 1 : 0;
}
