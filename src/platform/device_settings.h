#pragma once
// What an open applied to a device, read back: for tests of the opens, which cannot wait out a 20 s
// time-out to see it.

#include "platform/platform.h"

namespace ravo::platform {

Timeouts current_timeouts(Handle device);

}  // namespace ravo::platform
