/*
 * Reads back the time-outs kept in the device record.
 */
#include "platform/device_settings.h"
#include "platform/posix/posix_device.h"

namespace ravo::platform {

// All zeros from open_device_exclusive until apply_timeouts; handle must not be null.
Timeouts current_timeouts(Handle handle) { return posix::device(handle).timeouts; }

}  // namespace ravo::platform
