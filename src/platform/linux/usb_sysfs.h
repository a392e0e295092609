#pragma once
// Where the sysfs enumerator looks: /sys and /dev in the library. Tests point it at trees of their own.

#include <string>

namespace ravo::platform {

void set_usb_roots(const std::string& sysfs, const std::string& dev);

}  // namespace ravo::platform
