#pragma once
// Stopping the transfers on a device that is about to be closed.

#include "platform/platform.h"

namespace ravo::platform {

// Makes every transfer on the device that is under way, or that starts later, end soon with what it has
// moved so far. The device stays open and valid until close(). Safe to call from any thread, repeatedly.
void interrupt(Handle device);

// How long a close waits for the interrupted transfers to let go before it closes the device anyway, in
// milliseconds; -1 to wait as long as they take. Only a system whose transfers hold the device by
// themselves can give a bound: a Windows handle's file object lives as long as a transfer uses it, and a
// blocked transfer touches the handle no more once it ends. (Wine cancels no blocked serial transfer.)
int interrupted_transfer_wait_ms();

}  // namespace ravo::platform
