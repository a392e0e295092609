// GetLastError and Windows Sockets values by kind.

#include <winsock2.h>

#include <windows.h>

#include "platform/os_failure.h"

namespace ravo::platform {

namespace {

// One table row: a system or Windows Sockets error value and the kind it is reported as.
struct Kind {
  int code;
  OsFailure failure;
};

// Both sorts of value share one table because their numbers do not overlap. No value appears
// twice, so the order of rows does not affect the result.
constexpr Kind kinds[] = {
    {ERROR_FILE_NOT_FOUND, OsFailure::not_found},
    {ERROR_PATH_NOT_FOUND, OsFailure::not_found},
    {ERROR_BAD_NETPATH, OsFailure::not_found},
    {ERROR_INVALID_NAME, OsFailure::not_found},
    {WSAHOST_NOT_FOUND, OsFailure::not_found},
    {WSANO_DATA, OsFailure::not_found},
    {WSAEHOSTUNREACH, OsFailure::not_found},
    {WSAENETUNREACH, OsFailure::not_found},
    {WSAEADDRNOTAVAIL, OsFailure::not_found},
    {WSAECONNREFUSED, OsFailure::refused},
    {ERROR_ACCESS_DENIED, OsFailure::refused},
    {ERROR_SHARING_VIOLATION, OsFailure::refused},
    {ERROR_BUSY, OsFailure::refused},
    {WSAETIMEDOUT, OsFailure::timed_out},
    {ERROR_TIMEOUT, OsFailure::timed_out},
    {WSAECONNRESET, OsFailure::closed},
    {WSAECONNABORTED, OsFailure::closed},
    {WSAESHUTDOWN, OsFailure::closed},
    {WSAENOTCONN, OsFailure::closed},
    {ERROR_NOT_ENOUGH_MEMORY, OsFailure::no_memory},
    {ERROR_OUTOFMEMORY, OsFailure::no_memory},
    {WSAENOBUFS, OsFailure::no_memory},
};

}  // namespace

// Looks the value up row by row; zero is not listed and so comes back as other, like every value
// without a row. connect_tcp's outcomes are derived from this.
OsFailure classify_os_error(int code) noexcept {
  for (const Kind& kind : kinds)
    if (kind.code == code) return kind.failure;
  return OsFailure::other;
}

}  // namespace ravo::platform
