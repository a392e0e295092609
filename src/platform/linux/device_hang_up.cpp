// A hang-up on POSIX is what poll reports for the descriptor, without waiting.

#include "platform/device_hang_up.h"

#include <poll.h>

#include "platform/linux/posix_device.h"

namespace ravo::platform {

bool device_hung_up(Handle handle) {
  pollfd watch{posix::device(handle).fd, 0, 0};
  return ::poll(&watch, 1, 0) > 0 && (watch.revents & POLLHUP) != 0;
}

}  // namespace ravo::platform
