// USB printers on Windows: the device-setup functions list the present interfaces of a class, and the
// device path of the chosen one is opened with CreateFileW.

#include <windows.h>
// windows.h first: setupapi.h relies on its types.
#include <setupapi.h>

#include <cstddef>
#include <new>

#include "platform/os_error.h"
#include "platform/usb_interfaces.h"

namespace ravo::platform {

namespace {

// GUID_DEVINTERFACE_USB_DEVICE and GUID_DEVINTERFACE_USBPRINT.
constexpr GUID usb_device_class{0xA5DCBF10, 0x6530, 0x11D2, {0x90, 0x1F, 0x00, 0xC0, 0x4F, 0xB9, 0x51, 0xED}};
constexpr GUID usb_printer_class{0x28D78FAD, 0x5A12, 0x11D1, {0xAE, 0x5B, 0x00, 0x00, 0xF8, 0x03, 0xA8, 0xC2}};

// The size field of a detail record is that of its fixed part, whatever the record's real size.
static_assert(sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W) == 8, "the fixed part of the detail record on x64");

std::string narrow(const wchar_t* text, UINT code_page) {
  const int bytes = WideCharToMultiByte(code_page, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (bytes <= 1) return {};
  std::string out(static_cast<std::size_t>(bytes), '\0');
  if (WideCharToMultiByte(code_page, 0, text, -1, out.data(), bytes, nullptr, nullptr) != bytes) return {};
  out.resize(static_cast<std::size_t>(bytes - 1));
  return out;
}

std::wstring widen_utf8(const std::string& text) {
  const int units = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
  if (units <= 1) return {};
  std::wstring out(static_cast<std::size_t>(units), L'\0');
  if (MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, out.data(), units) != units) return {};
  out.resize(static_cast<std::size_t>(units - 1));
  return out;
}

// Reads the device path of one interface: the detail's size first, then the detail.
void read_detail(HDEVINFO set, SP_DEVICE_INTERFACE_DATA& data, UsbInterface& entry) {
  DWORD required_size = 0;
  SetupDiGetDeviceInterfaceDetailW(set, &data, nullptr, 0, &required_size, nullptr);
  if (required_size < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W)) return;
  // DWORD-aligned storage for a record of required_size bytes.
  std::vector<DWORD> storage((required_size + sizeof(DWORD) - 1) / sizeof(DWORD));
  auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(storage.data());
  detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
  if (!SetupDiGetDeviceInterfaceDetailW(set, &data, detail, required_size, nullptr, nullptr)) {
    remember_os_error();
    return;
  }
  entry.path = narrow(detail->DevicePath, CP_THREAD_ACP);
  entry.node = narrow(detail->DevicePath, CP_UTF8);
  entry.detail_read = !entry.node.empty();
}

class InterfaceSet {
 public:
  explicit InterfaceSet(const GUID& guid)
      : set_(SetupDiGetClassDevsW(&guid, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE)) {}
  ~InterfaceSet() {
    if (obtained()) SetupDiDestroyDeviceInfoList(set_);
  }
  InterfaceSet(const InterfaceSet&) = delete;
  InterfaceSet& operator=(const InterfaceSet&) = delete;
  bool obtained() const { return set_ != INVALID_HANDLE_VALUE; }
  HDEVINFO get() const { return set_; }

 private:
  HDEVINFO set_;
};

}  // namespace

std::optional<std::vector<UsbInterface>> list_usb_interfaces(UsbInterfaceClass interface_class, std::size_t at_most) {
  const GUID& guid = interface_class == UsbInterfaceClass::usb_device ? usb_device_class : usb_printer_class;
  const InterfaceSet set(guid);
  if (!set.obtained()) {
    remember_os_error();
    return std::nullopt;
  }
  std::vector<UsbInterface> found;
  for (DWORD index = 0; index < at_most; ++index) {
    SP_DEVICE_INTERFACE_DATA interface_data{};
    interface_data.cbSize = sizeof interface_data;
    // The set is exhausted, or the call failed: either way the enumeration ends here.
    if (!SetupDiEnumDeviceInterfaces(set.get(), nullptr, &guid, index, &interface_data)) {
      if (GetLastError() != ERROR_NO_MORE_ITEMS) remember_os_error();
      break;
    }
    UsbInterface entry{interface_data.Flags, false, {}, {}};
    try {
      read_detail(set.get(), interface_data, entry);
    } catch (const std::bad_alloc&) {
      entry.detail_read = false;  // no memory for the detail: it could not be read
    }
    found.push_back(std::move(entry));
  }
  return found;
}

Handle open_usb_device(const UsbInterface& found, UsbAccess access) {
  HANDLE device = INVALID_HANDLE_VALUE;
  try {
    const std::wstring path = widen_utf8(found.node);
    if (path.empty()) return nullptr;
    const DWORD rights = access == UsbAccess::read_bounded ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE;
    const DWORD flags = access == UsbAccess::read_write ? 0 : FILE_FLAG_OVERLAPPED;
    device = CreateFileW(path.c_str(), rights, 0, nullptr, OPEN_EXISTING, flags, nullptr);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  if (device == INVALID_HANDLE_VALUE) remember_os_error();
  return device == INVALID_HANDLE_VALUE ? nullptr : device;
}

namespace {

// A transfer on a device opened for overlapped I/O, given up after wait_ms. A transfer given up (or ended
// by an interrupt from another thread) is cancelled and waited for, so that neither the record nor the
// caller's buffer is touched after return.
template <class Start>
Transfer overlapped_within(HANDLE device, std::uint32_t wait_ms, Start&& start) {
  OVERLAPPED overlapped{};
  overlapped.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (overlapped.hEvent == nullptr) {
    remember_os_error();
    return Transfer{false, 0};
  }
  DWORD count = 0;
  bool ok = false;
  if (start(&overlapped)) {
    ok = GetOverlappedResult(device, &overlapped, &count, FALSE) != FALSE;
    if (!ok) remember_os_error();
  } else if (GetLastError() == ERROR_IO_PENDING) {
    if (WaitForSingleObject(overlapped.hEvent, wait_ms) != WAIT_OBJECT_0) CancelIoEx(device, &overlapped);
    ok = GetOverlappedResult(device, &overlapped, &count, TRUE) != FALSE;
    if (!ok && GetLastError() == ERROR_OPERATION_ABORTED) ok = true;  // given up: what it moved, maybe 0
    if (!ok) remember_os_error();
  } else {
    remember_os_error();
  }
  CloseHandle(overlapped.hEvent);
  return Transfer{ok || count > 0, count};
}

Transfer read_overlapped(HANDLE device, void* buffer, std::uint32_t length, std::uint32_t wait_ms) {
  return overlapped_within(device, wait_ms, [&](OVERLAPPED* overlapped) {
    return ReadFile(device, buffer, length, nullptr, overlapped) != FALSE;
  });
}

}  // namespace

Transfer read_usb(Handle device, void* buffer, std::uint32_t length, UsbAccess opened_as) {
  if (opened_as == UsbAccess::read_bounded) return read_overlapped(device, buffer, length, usb_bounded_read_ms);
  if (opened_as == UsbAccess::read_write_within) return read_overlapped(device, buffer, length, usb_bounded_read_ms);
  DWORD count = 0;
  const bool ok = ReadFile(device, buffer, length, &count, nullptr) != FALSE;
  if (!ok) remember_os_error();
  return Transfer{ok, count};
}

Transfer write_usb_within(Handle device, const void* data, std::uint32_t length, std::uint32_t timeout_ms) {
  return overlapped_within(device, timeout_ms, [&](OVERLAPPED* overlapped) {
    return WriteFile(device, data, length, nullptr, overlapped) != FALSE;
  });
}

Transfer read_usb_within(Handle device, void* buffer, std::uint32_t length, std::uint32_t timeout_ms) {
  return read_overlapped(device, buffer, length, timeout_ms);
}

}  // namespace ravo::platform
