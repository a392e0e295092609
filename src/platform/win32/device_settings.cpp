/*
 * Copies a device's communications time-outs into the layer's own struct; t starts zeroed, so a
 * failed query yields zeros.
 */
#include <windows.h>

#include "platform/device_settings.h"

namespace ravo::platform {

Timeouts current_timeouts(Handle device) {
  COMMTIMEOUTS t{};
  GetCommTimeouts(device, &t);
  return Timeouts{t.ReadIntervalTimeout, t.ReadTotalTimeoutMultiplier, t.ReadTotalTimeoutConstant,
                  t.WriteTotalTimeoutMultiplier, t.WriteTotalTimeoutConstant};
}

}  // namespace ravo::platform
