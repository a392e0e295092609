// Devices on POSIX: a port name is a device path passed to the system unchanged. The descriptor is
// non-blocking so that every transfer can be bounded by its time-out with poll.

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <initializer_list>
#include <new>
#include <optional>

#include "platform/posix/posix_device.h"

namespace ravo::platform {

namespace {

using posix::Device;
using posix::device;

std::int64_t now_ms() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// The end of a transfer's time-out: constant + multiplier * bytes, or none when both are zero. The clock
// is read only once the transfer has to wait, so a transfer that goes through at once costs no clock call.
class Deadline {
 public:
  Deadline(std::uint32_t multiplier, std::uint32_t constant, std::uint32_t bytes)
      : unbounded_(multiplier == 0 && constant == 0),
        length_(constant + static_cast<std::int64_t>(multiplier) * bytes) {}

  // Milliseconds left for poll: -1 for no limit, 0 when the time is up.
  int remaining() {
    if (unbounded_) return -1;
    if (!started_) {
      end_ = now_ms() + length_;
      started_ = true;
    }
    const std::int64_t left = end_ - now_ms();
    return left <= 0 ? 0 : static_cast<int>(left > 1000000 ? 1000000 : left);
  }

 private:
  bool unbounded_;
  std::int64_t length_;
  bool started_ = false;
  std::int64_t end_ = 0;
};

// Signals a write can raise whose default action ends the program: SIGXFSZ, when a port name is a plain
// file that reaches the process's size limit, and SIGPIPE, kept with it for safety (the opens are
// read-write, so a FIFO always has its reader). Terminals and other devices raise neither, so only
// writes to plain files pay for this. The write then fails with an error instead, and a signal it raised
// is taken off the thread's pending set.
class WriteSignalsBlocked {
 public:
  WriteSignalsBlocked() {
    sigemptyset(&signals_);
    sigaddset(&signals_, SIGPIPE);
    sigaddset(&signals_, SIGXFSZ);
    pthread_sigmask(SIG_BLOCK, &signals_, &previous_);
    sigpending(&pending_before_);
  }
  ~WriteSignalsBlocked() {
    sigset_t pending;
    sigpending(&pending);
    for (int signal : {SIGPIPE, SIGXFSZ}) {
      if (sigismember(&pending, signal) == 1 && sigismember(&pending_before_, signal) != 1) {
        sigset_t one;
        sigemptyset(&one);
        sigaddset(&one, signal);
        const timespec no_wait{};
        sigtimedwait(&one, nullptr, &no_wait);
      }
    }
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
  }
  WriteSignalsBlocked(const WriteSignalsBlocked&) = delete;
  WriteSignalsBlocked& operator=(const WriteSignalsBlocked&) = delete;

 private:
  sigset_t signals_{};
  sigset_t previous_{};
  sigset_t pending_before_{};
};

// Waits until the descriptor is ready or the deadline passes. Returns poll's events, 0 when the time is up.
short wait_ready(int fd, short events, Deadline& deadline) {
  for (;;) {
    const int wait = deadline.remaining();
    if (wait == 0) return 0;
    pollfd entry{fd, events, 0};
    const int ready = ::poll(&entry, 1, wait);
    if (ready > 0) return entry.revents;
    if (ready < 0 && errno != EINTR) return POLLERR;  // let the transfer itself report the error
  }
}

void pause_briefly(Deadline& deadline) {
  const int wait = deadline.remaining();
  const int ms = wait < 0 || wait > 5 ? 5 : wait;
  const timespec pause{0, static_cast<long>(ms) * 1000000L};
  nanosleep(&pause, nullptr);
}

}  // namespace

Handle open_device_exclusive(const char* name, DeviceName) {
  const int fd = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  // The advisory lock keeps out a second open from this library or any program that locks too;
  // TIOCEXCL keeps out every other opener of a terminal (but root).
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return nullptr;
  }
  const bool terminal = ::isatty(fd) == 1;
  if (terminal) ::ioctl(fd, TIOCEXCL);
  struct stat status {};
  const bool plain_file = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
  auto* opened = new (std::nothrow) Device{fd, terminal, plain_file, Timeouts{}};
  if (opened == nullptr) {
    if (terminal) ::ioctl(fd, TIOCNXCL);
    ::close(fd);
  }
  return opened;
}

void apply_timeouts(Handle handle, const Timeouts& timeouts) { device(handle).timeouts = timeouts; }

void discard_unread_input(Handle handle) {
  Device& d = device(handle);
  if (d.terminal) ::tcflush(d.fd, TCIFLUSH);
}

Transfer read(Handle handle, void* buffer, std::uint32_t length) {
  Device& d = device(handle);
  Deadline deadline(d.timeouts.read_multiplier, d.timeouts.read_constant, length);
  auto* bytes = static_cast<unsigned char*>(buffer);
  std::uint32_t got = 0;
  while (got < length) {
    const ssize_t n = ::read(d.fd, bytes + got, length - got);
    if (n > 0) {
      got += static_cast<std::uint32_t>(n);
      continue;
    }
    // A terminal whose settings ask for no minimum answers 0 for "nothing yet"; elsewhere 0 is the end.
    if (n == 0 && !d.terminal) break;
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return Transfer{got > 0, got};
    const short events = wait_ready(d.fd, POLLIN, deadline);
    if (events == 0 || (events & POLLIN) == 0) break;  // time is up, or hung up with nothing to read
  }
  return Transfer{true, got};
}

Transfer write(Handle handle, const void* data, std::uint32_t length) {
  Device& d = device(handle);
  Deadline deadline(d.timeouts.write_multiplier, d.timeouts.write_constant, length);
  std::optional<WriteSignalsBlocked> no_fatal_signals;
  if (d.plain_file) no_fatal_signals.emplace();
  const auto* bytes = static_cast<const unsigned char*>(data);
  std::uint32_t put = 0;
  bool waited = false;
  while (put < length) {
    const ssize_t n = ::write(d.fd, bytes + put, length - put);
    if (n > 0) {
      put += static_cast<std::uint32_t>(n);
      waited = false;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return Transfer{put > 0, put};
    // Some drivers (the parallel printer driver among them) report ready without being ready;
    // a short pause keeps such a wait from spinning.
    if (waited) pause_briefly(deadline);
    if (wait_ready(d.fd, POLLOUT, deadline) == 0) break;
    waited = true;
  }
  // As a synchronous Windows serial write, one without a time-out ends when its bytes have gone out, so
  // that a read for the reply starts its time-out after the request has left.
  if (d.terminal && d.timeouts.write_multiplier == 0 && d.timeouts.write_constant == 0) ::tcdrain(d.fd);
  return Transfer{true, put};
}

bool close(Handle handle) {
  Device* d = &device(handle);
  // Exclusive mode outlives the descriptor on some terminals; without this, the next open would fail.
  if (d->terminal) ::ioctl(d->fd, TIOCNXCL);
  const bool closed = ::close(d->fd) == 0;
  delete d;
  return closed;
}

}  // namespace ravo::platform
