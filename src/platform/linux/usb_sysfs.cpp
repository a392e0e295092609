// USB printers on Linux, found in sysfs and named as Windows names them, so that the shared search reads
// the same path window on both systems: \\?\usb#vid_vvvv&pid_pppp#<serial or bus-port>#{class guid}.
// A device is opened through the usblp character device of its printer interface (/dev/usb/lpN).

#include <dirent.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "platform/linux/posix_device.h"
#include "platform/linux/usb_sysfs.h"
#include "platform/os_error.h"
#include "platform/usb_interfaces.h"

namespace ravo::platform {

namespace {

namespace fs = std::filesystem;

struct Roots {
  std::mutex lock;
  std::string sysfs = "/sys";
  std::string dev = "/dev";
};

Roots& roots() {
  static Roots shared;
  return shared;
}

constexpr const char* usb_device_guid = "a5dcbf10-6530-11d2-901f-00c04fb951ed";
constexpr const char* usb_printer_guid = "28d78fad-5a12-11d1-ae5b-0000f803a8c2";
constexpr unsigned printer_interface_class = 0x07;

// The first line of a small sysfs file, without its line end; none when it cannot be read.
std::optional<std::string> read_line(const fs::path& file) {
  std::ifstream in(file);
  if (!in) return std::nullopt;
  std::string line;
  std::getline(in, line);
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
  return line;
}

std::optional<unsigned> read_hex(const fs::path& file, unsigned largest) {
  const auto text = read_line(file);
  if (!text || text->empty() || text->size() > 4) return std::nullopt;
  unsigned value = 0;
  for (char c : *text) {
    const int digit = c >= '0' && c <= '9'   ? c - '0'
                      : c >= 'a' && c <= 'f' ? c - 'a' + 10
                      : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                             : -1;
    if (digit < 0) return std::nullopt;
    value = value * 16 + static_cast<unsigned>(digit);
  }
  if (value > largest) return std::nullopt;
  return value;
}

struct UsbDevice {
  std::string name;  // bus-port, e.g. 1-1.2
  unsigned vid;
  unsigned pid;
  std::string serial;
};

struct Tree {
  fs::path devices;  // <sysfs>/bus/usb/devices
  fs::path dev;
  std::vector<std::string> names;  // its entries, sorted
};

// The names in a folder; none when it cannot be read. Read with readdir rather than the directory
// iterator: libstdc++'s iterator ends the process when an allocation inside it fails, whichever form is
// used, and running out of memory must become the open's code instead.
std::vector<std::string> entries_of(const fs::path& folder) {
  std::vector<std::string> names;
  const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
  if (!dir) return names;
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  return names;
}

// None when sysfs itself is missing; no entries when the system has no USB bus.
std::optional<Tree> read_tree() {
  Tree tree;
  {
    std::lock_guard guard(roots().lock);
    std::error_code error;
    if (!fs::is_directory(fs::path(roots().sysfs) / "bus", error)) {
      remember_os_error(error ? error.value() : ENOTDIR);
      return std::nullopt;
    }
    tree.devices = fs::path(roots().sysfs) / "bus" / "usb" / "devices";
    tree.dev = roots().dev;
  }
  tree.names = entries_of(tree.devices);
  std::sort(tree.names.begin(), tree.names.end());
  return tree;
}

// A USB device, not one of its interfaces (1-1:1.0) and not a root hub (usb1), which Windows does not list
// among USB devices either.
std::optional<UsbDevice> device_at(const Tree& tree, const std::string& name) {
  if (name.find(':') != std::string::npos || name.rfind("usb", 0) == 0) return std::nullopt;
  const fs::path dir = tree.devices / name;
  const auto vid = read_hex(dir / "idVendor", 0xFFFF);
  const auto pid = read_hex(dir / "idProduct", 0xFFFF);
  if (!vid || !pid) return std::nullopt;
  return UsbDevice{name, *vid, *pid, read_line(dir / "serial").value_or("")};
}

bool is_printer_interface(const Tree& tree, const std::string& name) {
  if (name.find(':') == std::string::npos) return false;
  return read_hex(tree.devices / name / "bInterfaceClass", 0xFF) == printer_interface_class;
}

// The usblp node of a printer interface: its lpN sits under usbmisc/ (or usb/ on older kernels).
std::string node_of_interface(const Tree& tree, const std::string& name) {
  for (const char* group : {"usbmisc", "usb"}) {
    for (const std::string& lp : entries_of(tree.devices / name / group))
      if (lp.rfind("lp", 0) == 0) return (tree.dev / "usb" / lp).string();
  }
  return {};
}

std::string node_of_device(const Tree& tree, const std::string& device) {
  const std::string prefix = device + ":";
  for (const std::string& name : tree.names) {
    if (name.rfind(prefix, 0) != 0 || !is_printer_interface(tree, name)) continue;
    std::string node = node_of_interface(tree, name);
    if (!node.empty()) return node;
  }
  return {};
}

std::string windows_path(const UsbDevice& device, const char* guid) {
  char ids[32];
  std::snprintf(ids, sizeof ids, "vid_%04x&pid_%04x", device.vid, device.pid);
  const std::string instance = device.serial.empty() ? device.name : device.serial;
  return std::string("\\\\?\\usb#") + ids + "#" + instance + "#{" + guid + "}";
}

}  // namespace

void set_usb_roots(const std::string& sysfs, const std::string& dev) {
  std::lock_guard guard(roots().lock);
  roots().sysfs = sysfs;
  roots().dev = dev;
}

std::optional<std::vector<UsbInterface>> list_usb_interfaces(UsbInterfaceClass interface_class, std::size_t at_most) {
  const std::optional<Tree> tree = read_tree();
  if (!tree) return std::nullopt;
  std::vector<UsbInterface> found;
  for (const std::string& name : tree->names) {
    if (found.size() >= at_most) break;
    if (interface_class == UsbInterfaceClass::usb_device) {
      if (const auto device = device_at(*tree, name))
        found.push_back({interface_active, true, windows_path(*device, usb_device_guid), node_of_device(*tree, name)});
    } else if (is_printer_interface(*tree, name)) {
      if (const auto device = device_at(*tree, name.substr(0, name.find(':'))))
        found.push_back(
            {interface_active, true, windows_path(*device, usb_printer_guid), node_of_interface(*tree, name)});
    }
  }
  return found;
}

// usblp's node, or a device that stands in for one, exclusive and non-blocking. Opened for reading and
// writing in both accesses: read-only entries refuse writes above this layer.
Handle open_usb_device(const UsbInterface& found, UsbAccess) {
  if (found.node.empty()) return nullptr;
  return open_device_exclusive(found.node.c_str(), DeviceName::as_given);
}

// A bulk read ends with what the printer sent in one go; so does this: it waits for the first bytes, at
// most usb_bounded_read_ms (a silent printer would otherwise hold the caller for good), then takes what
// has arrived.
Transfer read_usb(Handle handle, void* buffer, std::uint32_t length, UsbAccess) {
  posix::Device& d = posix::device(handle);
  if (length == 0) return Transfer{true, 0};
  timespec start{};
  clock_gettime(CLOCK_MONOTONIC, &start);
  for (;;) {
    const ssize_t n = ::read(d.fd, buffer, length);
    if (n > 0 || (n == 0 && !d.terminal)) return Transfer{true, static_cast<std::uint32_t>(n)};
    // A terminal standing in for the printer answers 0 for "nothing yet".
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
      remember_os_error();
      return Transfer{false, 0};
    }
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const long waited = (now.tv_sec - start.tv_sec) * 1000L + (now.tv_nsec - start.tv_nsec) / 1000000L;
    const long left = static_cast<long>(usb_bounded_read_ms) - waited;
    if (left <= 0) return Transfer{true, 0};
    pollfd entry{d.fd, POLLIN, 0};
    const int ready = ::poll(&entry, 1, static_cast<int>(left));
    if (ready == 0) return Transfer{true, 0};
    if (ready > 0 && (entry.revents & POLLIN) == 0) return Transfer{true, 0};  // hung up, nothing to read
  }
}

}  // namespace ravo::platform

namespace ravo::platform {

// usblp's node is a device like any other here: its transfers take the layer's time-outs.
Transfer write_usb_within(Handle device, const void* data, std::uint32_t length, std::uint32_t timeout_ms) {
  apply_timeouts(device, Timeouts{0, 0, 0, 0, timeout_ms});
  return write(device, data, length);
}

Transfer read_usb_within(Handle device, void* buffer, std::uint32_t length, std::uint32_t timeout_ms) {
  apply_timeouts(device, Timeouts{0, 0, timeout_ms, 0, 0});
  return read(device, buffer, length);
}

}  // namespace ravo::platform
