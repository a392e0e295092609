#pragma once
// Stopping the transfers on a device that is about to be closed.

#include "platform/platform.h"

namespace ravo::platform {

// Makes every transfer on the device that is under way, or that starts later, end soon with what it has
// moved so far. The device stays open and valid until close(). Safe to call from any thread, repeatedly.
// Wine cancels no serial transfer that is blocked in the system: there it ends only by its time-out or
// when the printer takes the bytes.
void interrupt(Handle device);

// Lets the device's later transfers run again after interrupt(), for a device that stays open (a cancel
// that ends one transfer, not the device). A transfer still under way may end either way.
void resume_after_interrupt(Handle device);

}  // namespace ravo::platform
