// Cancellable waits on POSIX: the signal is an eventfd that every wait polls beside the socket; it is
// read back only by clear_cancel, so once raised it wakes every wait at once.

#include "platform/cancellable_wait.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "platform/clock.h"
#include "platform/os_error.h"

namespace ravo::platform {

namespace {

int fd_of(CancelSignal signal) { return static_cast<int>(reinterpret_cast<std::intptr_t>(signal)) - 1; }

}  // namespace

CancelSignal make_cancel_signal() {
  const int fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (fd < 0) {
    remember_os_error();
    return nullptr;
  }
  // Stored plus one, so that descriptor 0 is not taken for no signal.
  return reinterpret_cast<CancelSignal>(static_cast<std::intptr_t>(fd) + 1);
}

void free_cancel_signal(CancelSignal signal) {
  if (signal != nullptr) ::close(fd_of(signal));
}

void raise_cancel(CancelSignal signal) {
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t ignored = ::write(fd_of(signal), &one, sizeof one);
}

void clear_cancel(CancelSignal signal) {
  std::uint64_t count = 0;
  [[maybe_unused]] const ssize_t ignored = ::read(fd_of(signal), &count, sizeof count);
}

Readiness wait_socket(Socket socket, Direction direction, int timeout_ms, CancelSignal cancel) {
  if (timeout_ms < 0) return Readiness::failed;
  const std::int64_t end = monotonic_us() + std::int64_t{timeout_ms} * 1000;
  const short events = direction == Direction::readable ? POLLIN : POLLOUT;
  for (;;) {
    pollfd entries[2] = {{static_cast<int>(socket), events, 0}, {fd_of(cancel), POLLIN, 0}};
    const int ready = ::poll(entries, 2, ms_until(end));
    if (ready > 0 && entries[1].revents != 0) return Readiness::cancelled;
    // An error or hang-up counts as ready: the transfer that follows reports it.
    if (ready > 0) return Readiness::ready;
    if (ready == 0) return Readiness::timed_out;
    if (errno != EINTR) {
      remember_os_error();
      return Readiness::failed;
    }
  }
}

}  // namespace ravo::platform
