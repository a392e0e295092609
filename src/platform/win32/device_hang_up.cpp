// Windows reports no hang-up of a port by itself: a vanished USB printer fails its transfers instead.

#include "platform/device_hang_up.h"

namespace ravo::platform {

bool device_hung_up(Handle) { return false; }

}  // namespace ravo::platform
