// errno values by kind.

#include "platform/os_failure.h"

#include <cerrno>

namespace ravo::platform {

namespace {

struct Kind {
  int code;
  OsFailure failure;
};

// Searched from the top, so the first entry with a code decides its kind. On Linux EAGAIN has the
// same value as EWOULDBLOCK, so that entry answers for both.
constexpr Kind kinds[] = {
    {ENOENT, OsFailure::not_found},
    {ENXIO, OsFailure::not_found},
    {ENODEV, OsFailure::not_found},
    {ENOTDIR, OsFailure::not_found},
    {EHOSTUNREACH, OsFailure::not_found},
    {ENETUNREACH, OsFailure::not_found},
    {EADDRNOTAVAIL, OsFailure::not_found},
    {ECONNREFUSED, OsFailure::refused},
    {EBUSY, OsFailure::refused},
    {EWOULDBLOCK, OsFailure::refused},  // a lock someone else holds
    {EACCES, OsFailure::refused},
    {EPERM, OsFailure::refused},
    {ETIMEDOUT, OsFailure::timed_out},
    {ECONNRESET, OsFailure::closed},
    {EPIPE, OsFailure::closed},
    {ENOTCONN, OsFailure::closed},
    {ECONNABORTED, OsFailure::closed},
    {ESHUTDOWN, OsFailure::closed},
    {EIO, OsFailure::closed},  // a terminal whose other side hung up
    {ENOMEM, OsFailure::no_memory},
    {ENOBUFS, OsFailure::no_memory},
};

}  // namespace

// Takes a saved errno value and does not read errno itself: EBUSY gives refused, EPIPE gives
// closed.
OsFailure classify_os_error(int code) noexcept {
  for (const Kind& kind : kinds)
    if (kind.code == code) return kind.failure;
  // A code without an entry ends here, such as EINVAL, and so does 0.
  return OsFailure::other;
}

}  // namespace ravo::platform
