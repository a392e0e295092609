/*
 * Reads the monotonic clock, which setting the system time does not move, and sleeps a full
 * interval despite signals.
 */
#include <time.h>

#include <cerrno>

#include "platform/clock.h"

namespace ravo::platform {

std::uint32_t tick_ms() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  const auto ms = static_cast<std::uint64_t>(now.tv_sec) * 1000u + static_cast<std::uint64_t>(now.tv_nsec) / 1000000u;
  // Keeps the low 32 bits: 4294967296 ms, about 49.7 days, wraps to 0.
  return static_cast<std::uint32_t>(ms);
}

std::int64_t monotonic_us() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

void sleep_ms(std::uint32_t ms) {
  timespec left{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
  // An interrupted sleep leaves the remaining time in left, so the next round sleeps only that.
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

}  // namespace ravo::platform
