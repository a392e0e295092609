#pragma once
// A millisecond tick, a microsecond clock for deadlines, and a pause, for the calls that wait for a
// printer.

#include <cstdint>

namespace ravo::platform {

// Milliseconds from a fixed point in the past, wrapping at 2^32; differences are taken as unsigned 32-bit.
std::uint32_t tick_ms();

void sleep_ms(std::uint32_t ms);

// Microseconds from a fixed point in the past, for deadlines: fine enough that a wait rounded to whole
// milliseconds is rounded up and never ends early (Windows' 16 ms tick would end it early).
std::int64_t monotonic_us();

// Whole milliseconds until the deadline end_us (from monotonic_us), rounded up; 0 once it has passed.
inline int ms_until(std::int64_t end_us) {
  const std::int64_t left = end_us - monotonic_us();
  return left <= 0 ? 0 : static_cast<int>((left + 999) / 1000);
}

}  // namespace ravo::platform
