#pragma once
// The commands of the command table as job members (the generated job_commands.cpp): a command's encoder or
// producer is run through the frame's delivery (frame/deliver.h), the same one its port members go
// through, with a writer that appends to the job and takes every byte. So a job holds what the port
// members send, all their writes together, and a call they would refuse or report as failed adds nothing.

#include <cstdint>
#include <utility>
#include <vector>

#include "api/c_job.h"
#include "api/results.h"
#include "frame/deliver.h"

namespace ravo::api {

// Why a command that reads a picture file refused it: no path, no such file, or no picture it takes.
int picture_refusal(const char* path);

// A refusal for lack of memory, where the producer's source says so (a source that holds the command
// tells whether it got its memory); any other refusal is the caller's input.
template <class Made>
bool refused_for_memory(const Made& made) {
  if constexpr (requires {
                  made.refused.has_value();
                  made.source.ready();
                }) {
    return made.refused.has_value() && !made.source.ready();
  } else {
    return false;
  }
}

// Appends the command that produce() makes; refusal() gives the result when it is refused or fails.
template <class Produce, class Refusal>
int job_command(ravo_job* job, Produce&& produce, Refusal&& refusal) noexcept {
  return with_job(job, [&](Job& held) {
    return held.command([&](std::vector<std::uint8_t>& out) -> int {
      auto made = produce();
      if (refused_for_memory(made)) return err_no_memory;
      const auto append = [&out](int, char* data, int length) {
        out.insert(out.end(), data, data + length);
        return length;
      };
      // With every byte taken, a result above 0 is the command's success; 0 or below, its refusal or the
      // failure its rule reports after a write (the set-up of a QR Code job with an unknown level).
      return frame::deliver(append, 0, std::move(made)) > 0 ? static_cast<int>(ok) : refusal();
    });
  });
}

template <class Produce>
int job_command(ravo_job* job, Produce&& produce) noexcept {
  return job_command(job, std::forward<Produce>(produce), [] { return static_cast<int>(err_argument); });
}

}  // namespace ravo::api
