// The system's error on Linux: errno, and its text from strerror_r.

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/os_error.h"

namespace ravo::platform {

namespace {

// strerror_r comes in two shapes: the GNU one returns the text (maybe not in `buffer`), the POSIX one an
// error number with the text in `buffer`.
[[maybe_unused]] const char* text_of(char* returned, char*) { return returned; }
[[maybe_unused]] const char* text_of(int failed, char* buffer) { return failed == 0 ? buffer : nullptr; }

}  // namespace

void remember_os_error() noexcept { remember_os_error(errno); }

void os_error_text(int code, char* text, std::size_t size) noexcept {
  if (size == 0) return;
  char buffer[256] = "";
  const char* found = text_of(::strerror_r(code, buffer, sizeof buffer), buffer);
  if (found == nullptr || *found == '\0') {
    std::snprintf(text, size, "unknown error %d", code);
    return;
  }
  std::snprintf(text, size, "%s", found);
}

SystemErrorKept::SystemErrorKept() noexcept : errno_value_(errno), last_error_(0) {}
SystemErrorKept::~SystemErrorKept() { errno = errno_value_; }

}  // namespace ravo::platform
