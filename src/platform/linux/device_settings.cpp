/*
 * Returns the device record's time-outs by value, so changing the result leaves the device alone.
 */
#include "platform/device_settings.h"
#include "platform/linux/posix_device.h"

namespace ravo::platform {

Timeouts current_timeouts(Handle handle) { return posix::device(handle).timeouts; }

}  // namespace ravo::platform
