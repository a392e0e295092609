/*
 * Decides which USB interface an open will use. Small builders describe what is acceptable as a
 * query; the search then walks the listed interfaces in order, cuts a window from each active
 * one's path and tests it against that query. Nothing here opens a device or keeps state between
 * calls.
 */
#include "ports/usb_search.h"

#include <cstdio>

namespace ravo::ports {

namespace {

constexpr const char* open_usb_vendors[] = {"vid_067b", "vid_0416", "vid_0483", "vid_1fc9", "vid_1cbe",
                                            "vid_0471", "vid_0519", "vid_2d37", "vid_04b8"};
// The same with vid_22a0.
constexpr const char* by_handle_vendors[] = {"vid_067b", "vid_0416", "vid_0483", "vid_1fc9", "vid_1cbe",
                                             "vid_0471", "vid_0519", "vid_2d37", "vid_22a0", "vid_04b8"};
// Neither vid_2d37 nor vid_22a0.
constexpr const char* uni_vendors[] = {"vid_067b", "vid_0416", "vid_0483", "vid_1fc9",
                                       "vid_1cbe", "vid_0471", "vid_0519", "vid_04b8"};

constexpr std::size_t window_start = 8;
constexpr std::size_t window_length = 17;

bool names_a_listed_vendor(const std::string& window, std::span<const char* const> vendors) {
  for (const char* vendor : vendors)
    if (window.find(vendor) != std::string::npos) return true;
  return false;
}

// Takes the window by value because it lower-cases it, to match the lower-case digits of %04x: vid
// 1208 becomes "vid_04b8".
bool names_the_ids(std::string window, int vid, int pid) {
  for (char& c : window)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  char vid_data[16];
  char pid_data[16];
  std::snprintf(vid_data, sizeof vid_data, "%s_%04x", "vid", static_cast<unsigned>(vid));
  std::snprintf(pid_data, sizeof pid_data, "%s_%04x", "pid", static_cast<unsigned>(pid));
  return window.find(vid_data) != std::string::npos && window.find(pid_data) != std::string::npos;
}

// The order decides: any_interface overrides the other tests, and ids override vendors. With both
// flags false, an empty vendor list accepts nothing.
bool accepts(const UsbQuery& query, const std::string& window) {
  if (query.any_interface) return true;
  if (query.by_ids) return names_the_ids(window, query.vid, query.pid);
  return names_a_listed_vendor(window, query.vendors);
}

UsbQuery vendor_query(platform::UsbInterfaceClass interface_class, std::span<const char* const> vendors) {
  return UsbQuery{interface_class, vendors, false, false, 0, 0};
}

}  // namespace

UsbQuery open_usb_query() { return vendor_query(platform::UsbInterfaceClass::usb_device, open_usb_vendors); }
UsbQuery open_usb_by_handle_query() { return vendor_query(platform::UsbInterfaceClass::usb_device, by_handle_vendors); }
UsbQuery uni_open_usb_query() { return vendor_query(platform::UsbInterfaceClass::usb_printer, uni_vendors); }
UsbQuery uni_open_usb_read_query() { return UsbQuery{platform::UsbInterfaceClass::usb_printer, {}, true, false, 0, 0}; }
UsbQuery by_ids_query(int vid, int pid) {
  return UsbQuery{platform::UsbInterfaceClass::usb_device, {}, false, true, vid, pid};
}

// The size test keeps substr from throwing on a path shorter than the start; the empty window then
// matches no vendor or id.
std::string path_window(const std::string& path) {
  return path.size() > window_start ? path.substr(window_start, window_length) : std::string();
}

UsbSearchResult search_usb_interfaces(const UsbQuery& query,
                                      const std::optional<std::vector<platform::UsbInterface>>& interfaces) {
  if (!interfaces) return {usb_no_interface_set, std::nullopt};
  // Skipped interfaces count towards the 20 too.
  for (std::size_t i = 0; i < usb_interfaces_searched; ++i) {
    if (i >= interfaces->size()) return {usb_not_found, std::nullopt};  // the set is exhausted
    const platform::UsbInterface& candidate = (*interfaces)[i];
    // Default or removed, alone or beside active: not a printer to open now.
    if (candidate.flags != platform::interface_active) continue;
    // An unreadable active interface ends the search, even if a later one would match.
    if (!candidate.detail_read) return {usb_detail_unreadable, std::nullopt};
    if (accepts(query, path_window(candidate.path))) return {0, candidate};
  }
  return {usb_not_found, std::nullopt};
}

}  // namespace ravo::ports
