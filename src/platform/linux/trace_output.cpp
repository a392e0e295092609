// Trace output on Linux: the file is opened close-on-exec; there is no debugger channel.

#include "platform/trace_output.h"

#include "platform/os_error.h"

namespace ravo::platform {

std::FILE* open_log_file(const char* path) noexcept {
  // "e": O_CLOEXEC. Appending (O_APPEND) keeps each flushed line whole beside other processes' lines.
  std::FILE* file = std::fopen(path, "ae");
  if (file == nullptr) remember_os_error();
  return file;
}

void write_debugger_line(const char*) noexcept {}

}  // namespace ravo::platform
