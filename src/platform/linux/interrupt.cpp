// Interrupting a device's transfers: a flag every transfer tests between its steps, and its eventfd,
// which every wait of a transfer watches. The eventfd is never read back, so once set it wakes every
// later wait at once.

#include <unistd.h>

#include <cstdint>

#include "platform/interrupt.h"
#include "platform/linux/posix_device.h"

namespace ravo::platform {

void interrupt(Handle handle) {
  posix::Device& d = posix::device(handle);
  d.interrupted.store(true, std::memory_order_release);
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t ignored = ::write(d.wake_fd, &one, sizeof one);
}

}  // namespace ravo::platform

namespace ravo::platform {

void resume_after_interrupt(Handle handle) {
  posix::Device& d = posix::device(handle);
  // Read the eventfd back first, so that an interrupt arriving meanwhile leaves the flag set.
  std::uint64_t count = 0;
  [[maybe_unused]] const ssize_t ignored = ::read(d.wake_fd, &count, sizeof count);
  d.interrupted.store(false, std::memory_order_release);
}

}  // namespace ravo::platform
