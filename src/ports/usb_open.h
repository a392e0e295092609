#pragma once
// Finding and opening a USB printer for one of the opens: the shared search over the platform's list,
// then the open of the interface it chose.

#include "platform/usb_interfaces.h"
#include "ports/records.h"
#include "ports/usb_search.h"

namespace ravo::ports {

struct UsbOpened {
  int code;                 // 0 when opened; a search code; usb_not_found as well when the open failed
  bool found;               // an interface matched (the open may still have failed)
  platform::Handle device;  // nullptr unless opened
};

UsbOpened open_usb_printer(const UsbQuery& query, platform::UsbAccess access);

// Appends the record (to the USB registry, or as a USB entry of the unified table) and returns the new id;
// when the list cannot grow, closes the device and returns -2.
int register_usb_port(const UsbRecord& record);
int register_unified_usb(const UsbRecord& record);

// Opens with the query and registers: the new id or handle, or the search's code (-1 when the device
// could not be opened).
int open_registered_usb(const UsbQuery& query, std::uint16_t vid, std::uint16_t pid);
int open_unified_usb(const UsbQuery& query, platform::UsbAccess access, std::uint16_t vid, std::uint16_t pid);

}  // namespace ravo::ports
