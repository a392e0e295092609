#pragma once
// The operating system's error of the last platform call that failed on this thread, kept for the trace:
// each failing call of this layer remembers errno or GetLastError() before it returns, since the
// library's results say only that a call failed, and the system's own record is gone by the time an
// export returns.

#include <cstddef>

namespace ravo::platform {

// Records the error the system reports now (errno; GetLastError() on Windows). Call it right after the
// system call that failed, before any other system call.
void remember_os_error() noexcept;
// Records an error the system handed back as a value (a socket's pending error, a start-up result).
void remember_os_error(int code) noexcept;
// Forgets what this thread recorded.
void forget_os_error() noexcept;
// What this thread recorded last; 0 for nothing.
int last_os_error() noexcept;

// The system's text for the error (strerror_r; FormatMessageA on Windows), one line without a final
// full stop, always terminated within `size` bytes.
void os_error_text(int code, char* text, std::size_t size) noexcept;

// Keeps the system's own error (errno, and GetLastError() on Windows) across a piece of code that may
// change it, so that writing a trace line leaves what the caller's program sees as it was.
class SystemErrorKept {
 public:
  SystemErrorKept() noexcept;
  ~SystemErrorKept();
  SystemErrorKept(const SystemErrorKept&) = delete;
  SystemErrorKept& operator=(const SystemErrorKept&) = delete;

 private:
  int errno_value_;
  unsigned long last_error_;
};

}  // namespace ravo::platform
