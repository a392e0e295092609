#pragma once
// Whether the far side of a device has gone away, for telling a read that found nothing from a printer
// that is no longer there.

#include "platform/platform.h"

namespace ravo::platform {

// True when the system reports that the device's other side hung up (a terminal whose modem or pseudo-
// terminal master closed). Does not wait. False where the system does not say (Windows).
bool device_hung_up(Handle device);

}  // namespace ravo::platform
