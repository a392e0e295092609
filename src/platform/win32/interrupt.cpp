// Interrupting a device's transfers: every synchronous read or write under way on the handle, whichever
// thread issued it, ends as cancelled. A transfer that starts after this call is not affected, so the
// close that calls it repeats it until no call uses the device. The handle is never closed under a
// transfer: Wine, which cancels none, would let a blocked read go on with whatever device the handle's
// value is given to next.

#include <windows.h>

#include "platform/interrupt.h"

namespace ravo::platform {

void interrupt(Handle device) { CancelIoEx(device, nullptr); }

}  // namespace ravo::platform

namespace ravo::platform {

// CancelIoEx ends only the transfers under way: nothing is left to undo.
void resume_after_interrupt(Handle) {}

}  // namespace ravo::platform
