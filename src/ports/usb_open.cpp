/*
 * Takes a query through search, device open and registration, stopping at the first step that
 * fails and handing back its code. Ownership of the device moves along the same path: it lies with
 * whoever called the open until a registry entry holds it.
 */
#include "ports/usb_open.h"

#include <new>

#include "ports/device_lifetime.h"
#include "ports/registries.h"
#include "result_codes.h"

namespace ravo::ports {

namespace {

using codes::usb_open::no_memory;

// On bad_alloc no entry holds the device, so without the close here its handle would leak.
template <class Record, class Ids, class Lifetime>
int append_or_close(base::Registry<Record, Ids, Lifetime>& registry, const Record& record, platform::Handle device) {
  try {
    return registry.append(record);
  } catch (const std::bad_alloc&) {
    close_device(device);
    return no_memory;
  }
}

}  // namespace

UsbOpened open_usb_printer(const UsbQuery& query, platform::UsbAccess access) {
  UsbSearchResult result;
  try {
    result = find_usb_interface(query, platform::list_usb_interfaces);
  } catch (...) {  // no memory for the list, or the system would not list: no set to search
    return UsbOpened{usb_no_interface_set, false, nullptr};
  }
  if (result.code != 0) return UsbOpened{result.code, false, nullptr};
  // Code 0 comes only with a found interface, so the dereference has a value.
  platform::Handle device = platform::open_usb_device(*result.found, access);
  // The code equals that of an empty search; found = true lets OpenUsbByHandle tell the two apart.
  if (device == nullptr) return UsbOpened{usb_not_found, true, nullptr};
  return UsbOpened{0, true, device};
}

int register_usb_port(const UsbRecord& record) { return append_or_close(usb_ports, record, record.device); }

int register_unified_usb(const UsbRecord& record) {
  UnifiedRecord entry{};
  entry.usb = record;
  entry.kind = USB;
  return append_or_close(unified_handles, entry, record.device);
}

int open_registered_usb(const UsbQuery& query, std::uint16_t vid, std::uint16_t pid) {
  const UsbOpened opened = open_usb_printer(query, platform::UsbAccess::read_write);
  if (opened.code != 0) return opened.code;
  return register_usb_port(UsbRecord{vid, pid, opened.device, false});
}

int open_unified_usb(const UsbQuery& query, platform::UsbAccess access, std::uint16_t vid, std::uint16_t pid) {
  const UsbOpened opened = open_usb_printer(query, access);
  if (opened.code != 0) return opened.code;
  // Read-only follows from the access, so later reads use read_bounded again and writes are
  // refused.
  return register_unified_usb(UsbRecord{vid, pid, opened.device, access == platform::UsbAccess::read_bounded});
}

}  // namespace ravo::ports
