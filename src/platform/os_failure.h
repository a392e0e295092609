#pragma once
// What kind of failure an operating-system error code stands for, so that the layers above can give
// their callers a meaning (not found, refused, closed...) without knowing the system's codes.

namespace ravo::platform {

enum class OsFailure { other, not_found, refused, timed_out, closed, no_memory };

// The kind of an errno value (Linux) or a GetLastError / WSAGetLastError value (Windows).
OsFailure classify_os_error(int code) noexcept;

}  // namespace ravo::platform
