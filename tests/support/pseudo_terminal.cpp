/*
 * Opens a pseudo-terminal and exchanges bytes over its master end. The constructor makes the
 * descriptor non-blocking, so receive() and send() try the transfer first and poll when it cannot
 * go on. They share master_, which hang_up() sets to -1; after that receive() waits out its time
 * and returns nothing.
 */
#include "pseudo_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <stdexcept>

namespace ravo::testing {

PseudoTerminal::PseudoTerminal(bool raw) {
  master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) throw std::runtime_error("no pty");
  // ptsname() returns a static buffer, so the name is copied before another terminal's call can
  // overwrite it.
  device_ = ::ptsname(master_);
  // The default line discipline would alter bytes on the way, such as LF into CR LF.
  if (raw) {
    termios settings{};
    ::tcgetattr(master_, &settings);
    ::cfmakeraw(&settings);  // on a master this sets the slave's line discipline
    ::tcsetattr(master_, TCSANOW, &settings);
  }
  ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
}

PseudoTerminal::~PseudoTerminal() {
  if (master_ >= 0) ::close(master_);
}

void PseudoTerminal::hang_up() {
  if (master_ >= 0) ::close(master_);
  // Keeps the destructor from closing the same number again, when it may belong to another
  // descriptor.
  master_ = -1;
}

termios PseudoTerminal::line_settings() const {
  termios settings{};
  ::tcgetattr(master_, &settings);  // on a master, the terminal ioctls reach the slave's settings
  return settings;
}

ByteVector PseudoTerminal::receive(std::size_t count, int timeout_ms) {
  using clock = std::chrono::steady_clock;
  // One deadline covers the whole call, however many reads it takes.
  const auto end = clock::now() + std::chrono::milliseconds(timeout_ms);
  ByteVector bytes;
  while (bytes.size() < count) {
    std::uint8_t chunk[4096];
    // Bytes beyond count stay queued for the next call.
    const ssize_t n = ::read(master_, chunk, std::min(sizeof chunk, count - bytes.size()));
    if (n > 0) {
      bytes.insert(bytes.end(), chunk, chunk + n);
      continue;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - clock::now()).count();
    if (left <= 0) break;
    pollfd entry{master_, POLLIN, 0};
    // EIO (no slave open) also lands here: wait a little and look again.
    if (::poll(&entry, 1, static_cast<int>(std::min<long long>(left, 20))) < 0 && errno != EINTR) break;
  }
  return bytes;
}

ByteVector PseudoTerminal::receive_all(int quiet_ms) {
  ByteVector all;
  for (;;) {
    ByteVector more = receive(1 << 20, quiet_ms);
    if (more.empty()) return all;
    all.insert(all.end(), more.begin(), more.end());
  }
}

void PseudoTerminal::send(const ByteVector& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else {
      pollfd entry{master_, POLLOUT, 0};
      // The second starts afresh at each stall, so a long transfer may take longer in all.
      if (::poll(&entry, 1, 1000) <= 0) throw std::runtime_error("pty send stalled");
    }
  }
}

}  // namespace ravo::testing
