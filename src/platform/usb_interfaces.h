#pragma once
// The USB printers the system knows: the present device interfaces of a class, in the system's order, each
// with its flags and its device path, and the opening of one. The device search that chooses among them is
// written once above this layer (ports/usb_search.h); win32/ lists them with the device-setup functions,
// linux/ reads sysfs and names each device as Windows would.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace ravo::platform {

enum class UsbInterfaceClass {
  usb_device,   // every USB device: {A5DCBF10-6530-11D2-901F-00C04FB951ED}
  usb_printer,  // printer interfaces: {28D78FAD-5A12-11D1-AE5B-0000F803A8C2}
};

// An interface's flags, with the values of the device-setup functions.
inline constexpr std::uint32_t interface_active = 1;
inline constexpr std::uint32_t interface_default = 2;
inline constexpr std::uint32_t interface_removed = 4;

struct UsbInterface {
  std::uint32_t flags;
  bool detail_read;  // false: the interface's device path could not be read
  std::string path;  // the device path as 8-bit text in the thread's ANSI code page
  std::string node;  // what open_usb_device opens: the path in UTF-8 (Windows), the usblp node or empty (POSIX)
};

// The first `at_most` present interfaces of the class; none when the system gives no set of them.
std::optional<std::vector<UsbInterface>> list_usb_interfaces(UsbInterfaceClass interface_class, std::size_t at_most);

enum class UsbAccess {
  read_write,         // synchronous, for the ports that print
  read_bounded,       // for reading only, each read bounded by usb_bounded_read_ms
  read_write_within,  // reading and writing, each transfer bounded by the time-out it is given (libravo)
};

inline constexpr std::uint32_t usb_bounded_read_ms = 500;

// Opens the interface's device shared with no one; nullptr when it cannot be opened.
Handle open_usb_device(const UsbInterface& found, UsbAccess access);

// One read from a printer opened with the given access: what the printer sent in one transfer. A device
// opened read_bounded waits at most usb_bounded_read_ms and, when the read is given up, lets go of the
// buffer before returning.
Transfer read_usb(Handle device, void* buffer, std::uint32_t length, UsbAccess opened_as);

// One transfer on a printer opened read_write_within, waiting at most timeout_ms (at least 1): a USB
// printer's driver takes no communications time-outs, so the wait is the layer's own. When the time runs
// out, or interrupt() ends it, the transfer is given up and has ended on return: ok, with what it moved.
Transfer write_usb_within(Handle device, const void* data, std::uint32_t length, std::uint32_t timeout_ms);
Transfer read_usb_within(Handle device, void* buffer, std::uint32_t length, std::uint32_t timeout_ms);

}  // namespace ravo::platform
