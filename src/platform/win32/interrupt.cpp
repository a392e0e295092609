// Interrupting a device's transfers: every synchronous read or write under way on the handle, whichever
// thread issued it, ends as cancelled. A transfer that starts after this call is not affected, so the
// close that calls it repeats it until no call uses the device.

#include <windows.h>

#include "platform/interrupt.h"

namespace ravo::platform {

void interrupt(Handle device) { CancelIoEx(device, nullptr); }

int interrupted_transfer_wait_ms() { return 2000; }

}  // namespace ravo::platform
