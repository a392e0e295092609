#include <windows.h>

#include "platform/clock.h"

namespace ravo::platform {

std::uint32_t tick_ms() { return GetTickCount(); }

void sleep_ms(std::uint32_t ms) { Sleep(ms); }

}  // namespace ravo::platform
