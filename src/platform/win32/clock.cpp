/*
 * Reads the system's tick count and performance counter and sleeps.
 */
#include <windows.h>

#include "platform/clock.h"

namespace ravo::platform {

std::uint32_t tick_ms() { return GetTickCount(); }

std::int64_t monotonic_us() {
  LARGE_INTEGER count;
  LARGE_INTEGER frequency;
  QueryPerformanceCounter(&count);
  QueryPerformanceFrequency(&frequency);
  // Whole seconds and the remainder are scaled separately to keep the product from overflowing:
  // count 25000005 at 10000000 a second gives 2000000 + 500000.
  return static_cast<std::int64_t>(count.QuadPart / frequency.QuadPart * 1000000 +
                                   count.QuadPart % frequency.QuadPart * 1000000 / frequency.QuadPart);
}

void sleep_ms(std::uint32_t ms) { Sleep(ms); }

}  // namespace ravo::platform
