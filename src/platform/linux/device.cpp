// Devices on POSIX: a port name is a device path passed to the system unchanged. The descriptor is
// non-blocking so that every transfer can be bounded by its time-out with poll.

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <initializer_list>
#include <new>

#include "platform/linux/posix_device.h"
#include "platform/os_error.h"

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
  // Blocks nothing unless `needed`: every other write pays only for the test.
  explicit WriteSignalsBlocked(bool needed) : needed_(needed) {
    if (!needed_) return;
    sigemptyset(&signals_);
    sigaddset(&signals_, SIGPIPE);
    sigaddset(&signals_, SIGXFSZ);
    pthread_sigmask(SIG_BLOCK, &signals_, &previous_);
    sigpending(&pending_before_);
  }
  ~WriteSignalsBlocked() {
    if (!needed_) return;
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
  bool needed_;
  // Filled only when needed: three signal sets are worth not clearing on every write.
  sigset_t signals_;
  sigset_t previous_;
  sigset_t pending_before_;
};

// What a wait for the descriptor ended with.
struct Wait {
  short events;      // poll's events for the descriptor; 0 when the time is up
  bool interrupted;  // the device is being closed
};

// Waits until the descriptor is ready, the deadline passes or the device is interrupted.
Wait wait_ready(Device& d, short events, Deadline& deadline) {
  for (;;) {
    if (d.interrupted.load(std::memory_order_acquire)) return Wait{0, true};
    const int wait = deadline.remaining();
    if (wait == 0) return Wait{0, false};
    pollfd entries[2] = {{d.fd, events, 0}, {d.wake_fd, POLLIN, 0}};
    const int ready = ::poll(entries, 2, wait);
    if (ready > 0 && entries[1].revents != 0) return Wait{0, true};
    if (ready > 0) return Wait{entries[0].revents, false};
    if (ready < 0 && errno != EINTR) return Wait{POLLERR, false};  // let the transfer itself report the error
  }
}

// Up to 5 ms, less when the deadline is nearer; an interrupt cuts it short.
void pause_briefly(Device& d, Deadline& deadline) {
  const int wait = deadline.remaining();
  const int ms = wait < 0 || wait > 5 ? 5 : wait;
  pollfd wake{d.wake_fd, POLLIN, 0};
  ::poll(&wake, 1, ms);
}

bool interrupted(const Device& d) { return d.interrupted.load(std::memory_order_acquire); }

}  // namespace

Handle posix::adopt_descriptor(int fd) {
  const bool terminal = ::isatty(fd) == 1;
  struct stat status {};
  const bool known = ::fstat(fd, &status) == 0;
  const bool plain_file = known && S_ISREG(status.st_mode);
  // A FIFO is left alone: what could be read from it is the library's own output.
  const bool drain_input = known && S_ISCHR(status.st_mode) && !terminal;
  const int wake_fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (wake_fd < 0) remember_os_error();
  auto* opened = wake_fd < 0 ? nullptr : new (std::nothrow) Device{fd, terminal, plain_file, drain_input, wake_fd};
  if (opened == nullptr) {
    if (wake_fd >= 0) ::close(wake_fd);
    ::close(fd);
    return nullptr;
  }
  if (terminal) {
    // TIOCEXCL keeps out every other opener of a terminal (but root).
    ::ioctl(fd, TIOCEXCL);
    // Whatever the port family, bytes pass unchanged; a family that sets the line does so afterwards.
    make_raw(fd);
  }
  return opened;
}

Handle open_device_exclusive(const char* name, DeviceName) {
  const int fd = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    remember_os_error();
    return nullptr;
  }
  // The advisory lock keeps out a second open from this library or any program that locks too.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    remember_os_error();
    ::close(fd);
    return nullptr;
  }
  return posix::adopt_descriptor(fd);
}

void apply_timeouts(Handle handle, const Timeouts& timeouts) { device(handle).timeouts = timeouts; }

void discard_unread_input(Handle handle) {
  Device& d = device(handle);
  if (d.terminal) {
    ::tcflush(d.fd, TCIFLUSH);
  } else if (d.drain_input) {
    // A printer device without a terminal's flush (/dev/usb/lp*, /dev/lp*): read what is waiting until
    // nothing is left, at most 1 MiB, so that a device that never runs dry cannot hold the write up.
    unsigned char sink[4096];
    for (int reads = 0; reads < 256;) {
      const ssize_t n = ::read(d.fd, sink, sizeof sink);
      if (n > 0) {
        ++reads;
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else {
        break;
      }
    }
  }
}

Transfer read(Handle handle, void* buffer, std::uint32_t length) {
  Device& d = device(handle);
  Deadline deadline(d.timeouts.read_multiplier, d.timeouts.read_constant, length);
  auto* bytes = static_cast<unsigned char*>(buffer);
  std::uint32_t got = 0;
  bool hung_up = false;
  while (got < length && !interrupted(d)) {
    const ssize_t n = ::read(d.fd, bytes + got, length - got);
    if (n > 0) {
      got += static_cast<std::uint32_t>(n);
      continue;
    }
    // A terminal whose settings ask for no minimum answers 0 for "nothing yet"; elsewhere 0 is the end.
    if (n == 0 && !d.terminal) break;
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
      remember_os_error();
      return Transfer{got > 0, got};
    }
    // The other side has hung up and nothing is left: waiting longer would only spin, as poll reports
    // the hang-up at once every time.
    if (hung_up) break;
    const Wait wait = wait_ready(d, POLLIN, deadline);
    if (wait.interrupted || wait.events == 0) break;
    if ((wait.events & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
      hung_up = true;  // read what is still there, then stop
    } else if ((wait.events & POLLIN) == 0) {
      break;
    }
  }
  return Transfer{true, got};
}

Transfer write(Handle handle, const void* data, std::uint32_t length) {
  Device& d = device(handle);
  Deadline deadline(d.timeouts.write_multiplier, d.timeouts.write_constant, length);
  const WriteSignalsBlocked no_fatal_signals(d.plain_file);
  const auto* bytes = static_cast<const unsigned char*>(data);
  std::uint32_t put = 0;
  bool waited = false;
  while (put < length && !interrupted(d)) {
    const ssize_t n = ::write(d.fd, bytes + put, length - put);
    if (n > 0) {
      put += static_cast<std::uint32_t>(n);
      waited = false;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
      remember_os_error();
      return Transfer{put > 0, put};
    }
    // Some drivers (the parallel printer driver among them) report ready without being ready;
    // a short pause keeps such a wait from spinning.
    if (waited) pause_briefly(d, deadline);
    const Wait wait = wait_ready(d, POLLOUT, deadline);
    if (wait.interrupted || wait.events == 0) break;
    waited = true;
  }
  // As a synchronous Windows serial write, one without a time-out ends when its bytes have gone out, so
  // that a read for the reply starts its time-out after the request has left.
  if (d.terminal && d.timeouts.write_multiplier == 0 && d.timeouts.write_constant == 0 && !interrupted(d))
    ::tcdrain(d.fd);
  return Transfer{true, put};
}

bool close(Handle handle) {
  Device* d = &device(handle);
  // Exclusive mode outlives the descriptor on some terminals; without this, the next open would fail.
  if (d->terminal) ::ioctl(d->fd, TIOCNXCL);
  const bool closed = ::close(d->fd) == 0;
  if (!closed) remember_os_error();
  ::close(d->wake_fd);
  delete d;
  return closed;
}

}  // namespace ravo::platform
