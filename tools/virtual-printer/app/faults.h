#pragma once
// Faults the printer shows on purpose, so that a sender's time-outs and error paths can be tested.

#include <cstdint>

namespace ravo::vprinter {

struct Faults {
  bool refuse = false;            // TCP: the port is held but connections are refused
  std::uint64_t drop_after = 0;   // close the connection after this many bytes (0: never)
  int stall_ms = 0;               // stop reading for this long ...
  std::uint64_t stall_after = 0;  // ... once this many bytes of the connection were read
  int slow_bytes_per_second = 0;  // read no faster than this (0: as fast as it comes)
  int status_delay_ms = 0;        // answer status requests this late
  bool status_never = false;      // never answer status requests
};

// How much the next read may take, and how long to wait first, given what the connection read so far.
struct ReadPlan {
  std::size_t max_bytes;
  int pause_ms;  // sleep before reading
  bool drop;     // close now
};
ReadPlan plan_read(const Faults& faults, std::uint64_t received, bool& stalled, std::size_t buffer_size);

}  // namespace ravo::vprinter
