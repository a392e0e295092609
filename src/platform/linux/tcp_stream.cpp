// TCP connections for libravo on POSIX: getaddrinfo, then a non-blocking connect to each address in turn.

#include "platform/tcp_stream.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>

#include "platform/clock.h"
#include "platform/os_error.h"

namespace ravo::platform {

namespace {

// Reduces an errno value to the few outcomes a caller can act on; a class other than refused,
// timed out or closed becomes failed, and the number itself travels beside the outcome.
StreamOutcome outcome_of(int error) {
  switch (classify_os_error(error)) {
    case OsFailure::refused:
      return StreamOutcome::refused;
    case OsFailure::timed_out:
      return StreamOutcome::timed_out;
    case OsFailure::closed:
      return StreamOutcome::closed;
    default:
      return StreamOutcome::failed;
  }
}

// Orders failures for connect_tcp. not_found ranks lowest because it is the starting value there,
// so the first address that fails replaces it.
int failure_rank(StreamOutcome outcome) {
  return outcome == StreamOutcome::refused     ? 3
         : outcome == StreamOutcome::timed_out ? 2
         : outcome == StreamOutcome::not_found ? 0
                                               : 1;
}

// One address: done with the socket, or the failure with the socket closed.
TcpConnect connect_one(const addrinfo& address, std::int64_t end, CancelSignal cancel) {
  // Non-blocking from creation, so connect returns at once and wait_socket can bound the wait and
  // see the cancel signal.
  const int fd = ::socket(address.ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
  if (fd < 0) return {no_socket, StreamOutcome::failed, errno};
  const int on = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  const Socket socket = static_cast<Socket>(fd);
  int error = 0;
  if (::connect(fd, address.ai_addr, address.ai_addrlen) != 0) {
    error = errno;
    // An interrupted connect carries on in the background, so EINTR is waited out like EINPROGRESS
    // instead of calling connect again.
    if (error == EINPROGRESS || error == EINTR) {
      const Readiness ready = wait_socket(socket, Direction::writable, ms_until(end), cancel);
      if (ready != Readiness::ready) {
        ::close(fd);
        if (ready == Readiness::cancelled) return {no_socket, StreamOutcome::cancelled, 0};
        if (ready == Readiness::timed_out) return {no_socket, StreamOutcome::timed_out, ETIMEDOUT};
        return {no_socket, StreamOutcome::failed, last_os_error()};
      }
      // Writable means only that the attempt has ended. SO_ERROR tells how, and its 0 on success
      // overwrites the EINPROGRESS still held in error, which the test below relies on.
      socklen_t size = sizeof error;
      if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0) error = errno;
    }
  }
  if (error == 0) return {socket, StreamOutcome::done, 0};
  ::close(fd);
  return {no_socket, outcome_of(error), error};
}

}  // namespace

TcpConnect connect_tcp(const char* host, std::uint16_t port, int timeout_ms, CancelSignal cancel) {
  // One deadline in microseconds for all addresses: 1500 ms gives now + 1,500,000. It is set
  // before the lookup, so time spent resolving is taken from the connects. Zero or a negative
  // time-out ends now.
  const std::int64_t end = monotonic_us() + std::int64_t{timeout_ms > 0 ? timeout_ms : 0} * 1000;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  hints.ai_flags = AI_ADDRCONFIG | AI_NUMERICSERV;
  // Room for the longest port, "65535", and its terminator.
  char service[8];
  std::snprintf(service, sizeof service, "%u", static_cast<unsigned>(port));
  addrinfo* found = nullptr;
  int resolved = ::getaddrinfo(host, service, &hints, &found);
  if (resolved != 0) {
    // Without AI_ADDRCONFIG a host with only loopback still resolves ::1 and 127.0.0.1.
    hints.ai_flags = AI_NUMERICSERV;
    resolved = ::getaddrinfo(host, service, &hints, &found);
  }
  if (resolved != 0) {
    if (resolved == EAI_MEMORY) return {no_socket, StreamOutcome::failed, ENOMEM};
    // errno has a meaning only with EAI_SYSTEM; other resolver codes are not errno values, so 0 is
    // reported.
    return {no_socket, StreamOutcome::not_found, resolved == EAI_SYSTEM ? errno : 0};
  }
  // The most telling failure wins: a refusal over a time-out over anything else.
  TcpConnect result{no_socket, StreamOutcome::not_found, 0};
  for (const addrinfo* address = found; address != nullptr; address = address->ai_next) {
    const TcpConnect tried = connect_one(*address, end, cancel);
    if (tried.outcome == StreamOutcome::done || tried.outcome == StreamOutcome::cancelled) {
      result = tried;
      break;
    }
    // On a tie the later address wins. Refused (3) followed by timed out (2) stays refused.
    if (failure_rank(tried.outcome) >= failure_rank(result.outcome)) result = tried;
    // Tested after the attempt, so even a time-out of 0 tries the first address.
    if (ms_until(end) == 0) break;
  }
  ::freeaddrinfo(found);
  return result;
}

// Makes one send that never waits, whatever the socket's mode. It may take fewer bytes than
// length, and done with 0 bytes means a full buffer: the caller keeps the rest and tries again
// later.
StreamTransfer send_some(Socket socket, const void* data, std::size_t length) {
  for (;;) {
    const ssize_t sent = ::send(static_cast<int>(socket), data, length, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent >= 0) return {static_cast<std::size_t>(sent), StreamOutcome::done, 0};
    const int error = errno;
    if (error == EINTR) continue;
    if (error == EAGAIN || error == EWOULDBLOCK) return {0, StreamOutcome::done, 0};
    return {0, outcome_of(error) == StreamOutcome::closed ? StreamOutcome::closed : StreamOutcome::failed, error};
  }
}

// Done with 0 bytes means nothing has arrived yet, while closed with error 0 means the peer ended
// its side. Capacity must be above 0, as a zero-length recv also returns 0 and would read as
// closed.
StreamTransfer receive_some(Socket socket, void* buffer, std::size_t capacity) {
  for (;;) {
    const ssize_t got = ::recv(static_cast<int>(socket), buffer, capacity, MSG_DONTWAIT);
    if (got > 0) return {static_cast<std::size_t>(got), StreamOutcome::done, 0};
    if (got == 0) return {0, StreamOutcome::closed, 0};
    const int error = errno;
    if (error == EINTR) continue;
    if (error == EAGAIN || error == EWOULDBLOCK) return {0, StreamOutcome::done, 0};
    return {0, outcome_of(error) == StreamOutcome::closed ? StreamOutcome::closed : StreamOutcome::failed, error};
  }
}

void close_tcp(Socket socket) { ::close(static_cast<int>(socket)); }

}  // namespace ravo::platform
