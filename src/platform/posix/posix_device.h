#pragma once
// The POSIX layer's device record: the descriptor and the time-outs that Windows would keep in the driver.

#include <cstdint>

#include "platform/platform.h"

namespace ravo::platform::posix {

struct Device {
  int fd;
  bool terminal;    // a tty: line settings, exclusive mode and flushing apply
  bool plain_file;  // a regular file: a write can reach the file size limit
  Timeouts timeouts;
};

inline Device& device(Handle handle) { return *static_cast<Device*>(handle); }

// Sets a baud rate that has no termios speed constant; false when the system has no way or refuses.
bool set_arbitrary_baud_rate(int fd, std::uint32_t baud_rate);

}  // namespace ravo::platform::posix
