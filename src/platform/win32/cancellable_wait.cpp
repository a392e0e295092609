// Cancellable waits on Windows: the signal is a manual-reset event. A socket cannot be waited on beside
// an event without tying it to an event of its own (WSAEventSelect, whose write readiness is reported only
// once after a refusal), so the wait is select in short slices, with the event looked at between them.

#include <winsock2.h>

#include <windows.h>

#include "platform/cancellable_wait.h"
#include "platform/clock.h"
#include "platform/os_error.h"

namespace ravo::platform {

namespace {

// The longest a cancel waits to be seen.
constexpr DWORD slice_ms = 10;

bool raised(CancelSignal signal) { return WaitForSingleObject(static_cast<HANDLE>(signal), 0) == WAIT_OBJECT_0; }

}  // namespace

CancelSignal make_cancel_signal() {
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (event == nullptr) remember_os_error();
  return event;
}

void free_cancel_signal(CancelSignal signal) {
  if (signal != nullptr) CloseHandle(static_cast<HANDLE>(signal));
}

void raise_cancel(CancelSignal signal) { SetEvent(static_cast<HANDLE>(signal)); }
void clear_cancel(CancelSignal signal) { ResetEvent(static_cast<HANDLE>(signal)); }

Readiness wait_socket(Socket socket, Direction direction, int timeout_ms, CancelSignal cancel) {
  if (timeout_ms < 0) return Readiness::failed;
  const long long end = monotonic_us() + static_cast<long long>(timeout_ms) * 1000;
  const SOCKET s = static_cast<SOCKET>(socket);
  for (;;) {
    if (raised(cancel)) return Readiness::cancelled;
    const int left = ms_until(end);
    const DWORD slice = static_cast<DWORD>(left) < slice_ms ? static_cast<DWORD>(left) : slice_ms;
    fd_set ready;
    FD_ZERO(&ready);
    FD_SET(s, &ready);
    // A failed connection attempt shows only among the exceptions.
    fd_set failed;
    FD_ZERO(&failed);
    FD_SET(s, &failed);
    timeval wait{0, static_cast<long>(slice) * 1000};
    const int count = select(0, direction == Direction::readable ? &ready : nullptr,
                             direction == Direction::writable ? &ready : nullptr, &failed, &wait);
    if (count > 0) return raised(cancel) ? Readiness::cancelled : Readiness::ready;
    if (count < 0) {
      remember_os_error(WSAGetLastError());
      return Readiness::failed;
    }
    if (left == 0) return Readiness::timed_out;
  }
}

}  // namespace ravo::platform
