/*
 * Wraps sockets and pseudo-terminals so that callers handle plain descriptors and small result
 * values. The open functions return either a descriptor, which the caller then owns, or -1 with a
 * message. Reading and writing work on connections and pseudo-terminals alike, because the write
 * functions fall back from send to write. Nothing is remembered between calls.
 */
#include "endpoints.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

namespace ravo::vprinter {

namespace {

Opened failure(const std::string& what, int fd = -1) {
  // The message is built before close, which may itself change errno.
  const std::string text = what + ": " + std::strerror(errno);
  if (fd >= 0) ::close(fd);
  return {-1, text, "", 0};
}

// Takes dotted IPv4 text only; host names are not resolved and give false.
bool make_address(const std::string& address, int port, sockaddr_in& a) {
  std::memset(&a, 0, sizeof a);
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  return ::inet_pton(AF_INET, address.c_str(), &a.sin_addr) == 1;
}

// Needed when port 0 was asked for, where the system picks a free port at bind.
int bound_port(int fd) {
  sockaddr_in a{};
  socklen_t length = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length);
  return ntohs(a.sin_port);
}

}  // namespace

Opened open_tcp(const std::string& address, int port, bool listen, int receive_buffer) {
  sockaddr_in a;
  if (!make_address(address, port, a)) return {-1, "not an IPv4 address: " + address, "", 0};
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return failure("socket");
  const int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  // A small receive buffer makes a reader that stops felt by the sender at once.
  if (receive_buffer > 0) ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    // This common case gets a message of its own; other bind errors carry the system's text.
    if (errno == EADDRINUSE) {
      ::close(fd);
      return {-1, "TCP port " + std::to_string(port) + " is in use", "", 0};
    }
    return failure("bind TCP " + address + ":" + std::to_string(port), fd);
  }
  if (listen && ::listen(fd, 32) != 0) return failure("listen", fd);
  return {fd, "", address, bound_port(fd)};
}

Opened open_udp(const std::string& address, int port) {
  sockaddr_in a;
  if (!make_address(address, port, a)) return {-1, "not an IPv4 address: " + address, "", 0};
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return failure("socket");
  const int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    if (errno == EADDRINUSE) {
      ::close(fd);
      return {-1, "UDP port " + std::to_string(port) + " is in use", "", 0};
    }
    return failure("bind UDP " + address + ":" + std::to_string(port), fd);
  }
  return {fd, "", address, bound_port(fd)};
}

// The descriptor is the master side, and name is the path by which a sender opens the slave.
// O_NOCTTY keeps the terminal from becoming this process's controlling one.
Opened open_pty() {
  const int fd = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return failure("posix_openpt");
  // The slave cannot be opened until it has been unlocked.
  if (::grantpt(fd) != 0 || ::unlockpt(fd) != 0) return failure("grantpt", fd);
  char name[128];
  if (::ptsname_r(fd, name, sizeof name) != 0) return failure("ptsname", fd);
  termios t{};
  if (::tcgetattr(fd, &t) == 0) {
    ::cfmakeraw(&t);  // bytes pass unchanged until the sender sets the line itself
    ::tcsetattr(fd, TCSANOW, &t);
  }
  return {fd, "", name, 0};
}

Wait wait_readable(int fd, int timeout_ms) {
  pollfd p{fd, POLLIN, 0};
  const int n = ::poll(&p, 1, timeout_ms);
  // A signal counts as a time-out, so a caller that polls in a loop simply goes round again.
  if (n < 0) return errno == EINTR ? Wait::timeout : Wait::failed;
  if (n == 0) return Wait::timeout;
  // Tested before POLLHUP, so bytes sent just before the other side closed are still read.
  if (p.revents & POLLIN) return Wait::readable;
  if (p.revents & POLLHUP) return Wait::hangup;
  return Wait::failed;
}

long read_some(int fd, void* buffer, std::size_t size) {
  for (;;) {
    const ssize_t n = ::read(fd, buffer, size);
    if (n >= 0) return static_cast<long>(n);
    if (errno == EINTR) continue;
    // -2 means nothing to read at the moment on a non-blocking descriptor, as distinct from a real
    // failure.
    if (errno == EAGAIN) return -2;
    return -1;
  }
}

bool write_all(int fd, const void* data, std::size_t size) {
  const auto* p = static_cast<const unsigned char*>(data);
  while (size > 0) {
    // MSG_NOSIGNAL turns a closed connection into an error return; otherwise SIGPIPE could end the
    // process.
    const ssize_t n = ::send(fd, p, size, MSG_NOSIGNAL);
    // A pseudo-terminal is no socket, so send refuses it and the bytes go through write.
    if (n < 0 && errno == ENOTSOCK) {
      const ssize_t w = ::write(fd, p, size);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) return false;
      p += w;
      size -= static_cast<std::size_t>(w);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    // send may take only part of the data; the loop goes on with the rest.
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool write_all_within(int fd, const void* data, std::size_t size, int timeout_ms, const std::atomic<bool>& stop) {
  const auto* p = static_cast<const unsigned char*>(data);
  // Counts the time without progress in steps of 50. With timeout_ms 120 the polls last 50, 50 and
  // 20 ms, then waited reaches 150 and the call gives up.
  int waited = 0;
  while (size > 0) {
    if (stop) return false;
    pollfd w{fd, POLLOUT, 0};
    // Short waits let stop be noticed within about 50 ms, however long the time-out is.
    const int ready = ::poll(&w, 1, std::min(50, std::max(1, timeout_ms - waited)));
    if (ready < 0 && errno == EINTR) continue;
    // Being woken without POLLOUT means an error or a hangup.
    if (ready < 0 || (ready > 0 && !(w.revents & POLLOUT))) return false;
    if (ready == 0) {
      waited += 50;
      if (waited >= timeout_ms) return false;
      continue;
    }
    // MSG_DONTWAIT makes send take what fits and return; a blocking send could outlast both the
    // time-out and stop.
    ssize_t n = ::send(fd, p, size, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && errno == ENOTSOCK) n = ::write(fd, p, size);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<std::size_t>(n);
    waited = 0;  // the time-out is for a reader who takes nothing at all
  }
  return true;
}

// The zero time-out makes this a look at the current state, without waiting. Nothing is read, so
// pending data stays available.
bool peer_closed(int fd) {
  pollfd p{fd, POLLRDHUP, 0};
  return ::poll(&p, 1, 0) == 1 && (p.revents & (POLLRDHUP | POLLHUP)) != 0;
}

void limit_send_buffer(int fd, int bytes) { ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes); }

// Returns -1 when no connection came in time as well as on failure.
int accept_connection(int listener, int timeout_ms) {
  if (wait_readable(listener, timeout_ms) != Wait::readable) return -1;
  return ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
}

void close_fd(int fd) {
  if (fd >= 0) ::close(fd);
}

void sleep_ms(int ms) {
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

long receive_datagram(int fd, void* buffer, std::size_t size, Peer& from) {
  // Goes in as the room available and comes back as the size of the sender's address, which
  // send_datagram needs for the reply.
  socklen_t length = sizeof from.address;
  const ssize_t n = ::recvfrom(fd, buffer, size, 0, reinterpret_cast<sockaddr*>(from.address), &length);
  from.length = length;
  return static_cast<long>(n);
}

bool send_datagram(int fd, const void* data, std::size_t size, const Peer& to) {
  return ::sendto(fd, data, size, 0, reinterpret_cast<const sockaddr*>(to.address), to.length) ==
         static_cast<ssize_t>(size);
}

}  // namespace ravo::vprinter
