// Trace output on Windows: the file through the C runtime, not inherited; the debugger through
// OutputDebugStringA.

#include "platform/trace_output.h"

#include <windows.h>

#include "platform/os_error.h"

namespace ravo::platform {

std::FILE* open_log_file(const char* path) noexcept {
  SetLastError(0);
  // "N": the handle is not inherited by child processes.
  std::FILE* file = std::fopen(path, "aN");
  if (file == nullptr) remember_os_error();
  return file;
}

void write_debugger_line(const char* line) noexcept { OutputDebugStringA(line); }

}  // namespace ravo::platform
