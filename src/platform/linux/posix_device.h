#pragma once
// The POSIX layer's device record: the descriptor and the time-outs that Windows would keep in the driver.

#include <atomic>
#include <cstdint>

#include "platform/platform.h"

namespace ravo::platform::posix {

struct Device {
  int fd;
  bool terminal;     // a tty: line settings, exclusive mode and flushing apply
  bool plain_file;   // a regular file: a write can reach the file size limit
  bool drain_input;  // another character device: unread input is discarded by reading it
  int wake_fd;       // an eventfd that every wait of a transfer watches besides fd
  Timeouts timeouts{};
  // Set once the device is being closed: every transfer on it ends at its next step.
  std::atomic<bool> interrupted{false};
};

inline Device& device(Handle handle) { return *static_cast<Device*>(handle); }

// The record of a descriptor an open has just made, non-blocking: a terminal becomes raw and exclusive.
// Every POSIX open of a device goes through this, so that close, interrupt and the transfers find what
// they expect. nullptr, with the descriptor closed, when the record cannot be made.
Handle adopt_descriptor(int fd);

// Sets a baud rate that has no termios speed constant; false when the system has no way or refuses.
bool set_arbitrary_baud_rate(int fd, std::uint32_t baud_rate);

// Turns off every input and output processing of a terminal (line editing, echo, signals, CR and LF
// translation, XON/XOFF), so that bytes pass unchanged; speed, character size, parity and stop bits stay.
void make_raw(int fd);

}  // namespace ravo::platform::posix
