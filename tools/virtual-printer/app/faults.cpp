/*
 * Turns the configured faults and the byte count so far into a plan for one read. Drop, stall and
 * slow reading are applied in that order, and the later rules only lower max_bytes or raise
 * pause_ms.
 */
#include "faults.h"

#include <algorithm>

namespace ravo::vprinter {

ReadPlan plan_read(const Faults& f, std::uint64_t received, bool& stalled, std::size_t buffer_size) {
  ReadPlan plan{buffer_size, 0, false};
  if (f.drop_after > 0) {
    if (received >= f.drop_after) return {0, 0, true};
    // With drop_after 100 and 80 received, at most 20 more are read.
    plan.max_bytes = static_cast<std::size_t>(std::min<std::uint64_t>(plan.max_bytes, f.drop_after - received));
  }
  if (f.stall_ms > 0 && !stalled) {
    if (received >= f.stall_after) {
      // Kept by the caller, so the stall happens once.
      stalled = true;
      plan.pause_ms = f.stall_ms;
    } else {
      plan.max_bytes = static_cast<std::size_t>(std::min<std::uint64_t>(plan.max_bytes, f.stall_after - received));
    }
  }
  if (f.slow_bytes_per_second > 0) {
    // Twenty small reads a second.
    const std::size_t slice = std::max(1, f.slow_bytes_per_second / 20);
    // At 1000 bytes a second this gives 50 bytes every 50 ms.
    plan.max_bytes = std::min(plan.max_bytes, slice);
    plan.pause_ms = std::max(plan.pause_ms, static_cast<int>(1000 * slice / f.slow_bytes_per_second));
  }
  return plan;
}

}  // namespace ravo::vprinter
