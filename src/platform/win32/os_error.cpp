// The system's error on Windows: GetLastError() (which Windows Sockets errors share), and its text from
// FormatMessageA in the user's language.

#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/os_error.h"

namespace ravo::platform {

void remember_os_error() noexcept { remember_os_error(static_cast<int>(GetLastError())); }

void os_error_text(int code, char* text, std::size_t size) noexcept {
  if (size == 0) return;
  char buffer[512] = "";
  const DWORD length =
      FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_MAX_WIDTH_MASK,
                     nullptr, static_cast<DWORD>(code), 0, buffer, sizeof buffer, nullptr);
  if (length == 0) {
    std::snprintf(text, size, "unknown error %d", code);
    return;
  }
  // The system's texts end in a full stop and white space; a trace line goes on after them.
  std::size_t end = std::strlen(buffer);
  while (end > 0 &&
         (buffer[end - 1] == ' ' || buffer[end - 1] == '\r' || buffer[end - 1] == '\n' || buffer[end - 1] == '.'))
    --end;
  buffer[end] = '\0';
  std::snprintf(text, size, "%s", buffer);
}

SystemErrorKept::SystemErrorKept() noexcept : errno_value_(errno), last_error_(GetLastError()) {}
SystemErrorKept::~SystemErrorKept() {
  errno = errno_value_;
  SetLastError(static_cast<DWORD>(last_error_));
}

}  // namespace ravo::platform
