#pragma once
// The one device search of every USB open: among the first 20 present interfaces of a class, the first
// whose flags are exactly "active" and whose device path names an accepted printer. What is accepted is
// read from a window of the path, characters 8 to 24, which in \\?\usb#vid_vvvv&pid_pppp#... is exactly
// vid_vvvv&pid_pppp. The interfaces come from a platform enumerator, so the search is the same on every
// system and can be handed made-up lists.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/usb_interfaces.h"
#include "result_codes.h"

namespace ravo::ports {

inline constexpr std::size_t usb_interfaces_searched = 20;

// The search's codes, which the USB opens return.
inline constexpr int usb_not_found = codes::usb_open::not_found;
inline constexpr int usb_detail_unreadable = codes::usb_open::no_memory;  // the same -2, for another cause
inline constexpr int usb_no_interface_set = codes::usb_open::no_interface_set;
inline constexpr int usb_ids_out_of_range = codes::usb_open::ids_out_of_range;

// What an open accepts.
struct UsbQuery {
  platform::UsbInterfaceClass interface_class;
  std::span<const char* const> vendors;  // any of them in the window, case-sensitive
  bool any_interface;                    // no test at all: the first active interface
  bool by_ids;                           // the lower-cased window holds "vid_%04x" and "pid_%04x"
  int vid;
  int pid;
};

// The queries of the opens.
UsbQuery open_usb_query();                // OpenUsb: USB devices, nine vendors
UsbQuery open_usb_by_handle_query();      // OpenUsbByHandle: USB devices, ten vendors (also vid_22a0)
UsbQuery uni_open_usb_query();            // uniOpenUsb: printer interfaces, eight vendors
UsbQuery uni_open_usb_read_query();       // uniOpenUsbRead: printer interfaces, no vendor test
UsbQuery by_ids_query(int vid, int pid);  // OpenUsbByVidPid, uniOpenUsbByVidPid: USB devices

// The window of a device path: its characters 8 to 24, fewer when the path is shorter.
std::string path_window(const std::string& path);

struct UsbSearchResult {
  int code;  // 0 when found, else one of the codes above
  std::optional<platform::UsbInterface> found;
};

// The search over a list the enumerator gave (none: no set). Looks at no interface past the 20th.
UsbSearchResult search_usb_interfaces(const UsbQuery& query,
                                      const std::optional<std::vector<platform::UsbInterface>>& interfaces);

// The whole search: the id range check first, then list(class, 20) and the search over its answer.
template <class List>
UsbSearchResult find_usb_interface(const UsbQuery& query, List&& list) {
  if (query.by_ids && (query.vid < 0 || query.vid > 0xFFFF || query.pid < 0 || query.pid > 0xFFFF))
    return {usb_ids_out_of_range, std::nullopt};
  return search_usb_interfaces(query, list(query.interface_class, usb_interfaces_searched));
}

}  // namespace ravo::ports
