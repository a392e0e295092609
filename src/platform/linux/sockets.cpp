// Sockets on POSIX, with the meanings of Windows Sockets: the start count is kept here, so that a
// program sees the same results on both systems (no socket before a start, a stop without a start fails).

#include "platform/sockets.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "platform/os_error.h"

namespace ravo::platform {

namespace {

std::atomic<int> starts{0};

int fd_of(Socket socket) { return static_cast<int>(socket); }

Socket open_socket(int type, int protocol) {
  if (starts.load() <= 0) return no_socket;
  const int fd = ::socket(AF_INET, type | SOCK_CLOEXEC, protocol);
  if (fd < 0) remember_os_error();
  return fd < 0 ? no_socket : static_cast<Socket>(fd);
}

sockaddr_in ipv4_address(std::uint32_t address, std::uint16_t port) {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  to.sin_addr.s_addr = htonl(address);
  return to;
}

}  // namespace

bool start_sockets() {
  starts.fetch_add(1);
  return true;
}

bool stop_sockets() {
  int count = starts.load();
  while (count > 0) {
    if (starts.compare_exchange_weak(count, count - 1)) return true;
  }
  return false;
}

Socket open_tcp_socket() { return open_socket(SOCK_STREAM, IPPROTO_TCP); }
Socket open_udp_socket() { return open_socket(SOCK_DGRAM, 0); }

bool set_blocking(Socket socket, bool blocking) {
  // FIONBIO, as Windows Sockets sets it.
  int non_blocking = blocking ? 0 : 1;
  if (::ioctl(fd_of(socket), FIONBIO, &non_blocking) == 0) return true;
  remember_os_error();
  return false;
}

void set_send_buffer(Socket socket, int bytes) {
  // Linux raises 0 to its smallest buffer; the send still blocks until the bytes are taken.
  if (::setsockopt(fd_of(socket), SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes) != 0) remember_os_error();
}

void allow_broadcast(Socket socket) {
  const int on = 1;  // Linux takes an int, not the single byte Windows accepts
  if (::setsockopt(fd_of(socket), SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0) remember_os_error();
}

void set_receive_timeout(Socket socket, int milliseconds) {
  timeval wait{};
  wait.tv_sec = milliseconds / 1000;
  wait.tv_usec = (milliseconds % 1000) * 1000;
  if (::setsockopt(fd_of(socket), SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait) != 0) remember_os_error();
}

bool bind_any(Socket socket, std::uint16_t port) {
  const sockaddr_in local = ipv4_address(INADDR_ANY, port);
  if (::bind(fd_of(socket), reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0) return true;
  remember_os_error();
  return false;
}

bool connect_ipv4(Socket socket, std::uint32_t address, std::uint16_t port) {
  const sockaddr_in to = ipv4_address(address, port);
  if (::connect(fd_of(socket), reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0) return true;
  if (errno != EINTR) {
    // A connection still being made is no failure yet: its outcome is recorded where it is learnt.
    if (errno != EINPROGRESS) remember_os_error();
    return false;
  }
  // A blocking connect cut short by a signal goes on in the background: wait for its outcome, as the
  // uninterrupted call would have.
  const int flags = ::fcntl(fd_of(socket), F_GETFL);
  if (flags < 0 || (flags & O_NONBLOCK) != 0) return false;
  pollfd watch{fd_of(socket), POLLOUT, 0};
  while (::poll(&watch, 1, -1) < 0) {
    if (errno != EINTR) {
      remember_os_error();
      return false;
    }
  }
  return !connect_failed(socket);
}

int wait_ready(Socket socket, long seconds, long microseconds) {
  if (seconds < 0 || microseconds < 0) return -1;  // as select refuses a negative time
  // poll rather than select: a descriptor above FD_SETSIZE must not overrun an fd_set.
  timespec left{seconds, microseconds * 1000};
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  timespec end{now.tv_sec + left.tv_sec + (now.tv_nsec + left.tv_nsec) / 1000000000,
               (now.tv_nsec + left.tv_nsec) % 1000000000};
  pollfd watch{fd_of(socket), POLLIN | POLLOUT, 0};
  for (;;) {
    const int ready = ::ppoll(&watch, 1, &left, nullptr);
    if (ready >= 0) return ready;
    if (errno != EINTR) {
      remember_os_error();
      return -1;
    }
    clock_gettime(CLOCK_MONOTONIC, &now);
    long long nanoseconds =
        (static_cast<long long>(end.tv_sec) - now.tv_sec) * 1000000000LL + (end.tv_nsec - now.tv_nsec);
    if (nanoseconds < 0) nanoseconds = 0;
    left = timespec{static_cast<time_t>(nanoseconds / 1000000000LL), static_cast<long>(nanoseconds % 1000000000LL)};
  }
}

bool connect_failed(Socket socket) {
  int error = 0;
  socklen_t size = sizeof error;
  if (::getsockopt(fd_of(socket), SOL_SOCKET, SO_ERROR, &error, &size) != 0) {
    remember_os_error();
    return true;
  }
  if (error != 0) {
    remember_os_error(error);
    return true;
  }
  // Ready without an error can still mean not connected (a poll woken by a hang-up).
  sockaddr_in peer{};
  socklen_t peer_size = sizeof peer;
  if (::getpeername(fd_of(socket), reinterpret_cast<sockaddr*>(&peer), &peer_size) == 0) return false;
  remember_os_error();
  return true;
}

int send_bytes(Socket socket, const char* data, int length) {
  // A blocking send returns early with the count so far when a signal arrives after it took some bytes,
  // even under SA_RESTART: the rest follows here.
  int sent = 0;
  do {
    // MSG_NOSIGNAL: a printer that drops the connection gives -1, never SIGPIPE.
    const ssize_t took = ::send(fd_of(socket), data + sent, static_cast<std::size_t>(length - sent), MSG_NOSIGNAL);
    if (took > 0) {
      sent += static_cast<int>(took);
    } else if (took == 0 && length > 0) {
      return -1;  // no progress and no error: nothing more will go
    } else if (took < 0 && errno == EINTR) {
      continue;
    } else if (took < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // On a blocking socket this is a send time-out running out: a failure. On a non-blocking one the
      // buffer is full: wait for room.
      const int flags = ::fcntl(fd_of(socket), F_GETFL);
      if (flags < 0 || (flags & O_NONBLOCK) == 0) {
        remember_os_error();
        return -1;
      }
      pollfd watch{fd_of(socket), POLLOUT, 0};
      if (::poll(&watch, 1, -1) < 0 && errno != EINTR) {
        remember_os_error();
        return -1;
      }
    } else if (took < 0) {
      remember_os_error();
      return -1;
    }
  } while (sent < length);
  return sent;
}

int receive_bytes(Socket socket, char* buffer, int length) {
  for (;;) {
    const ssize_t got = ::recv(fd_of(socket), buffer, static_cast<std::size_t>(length), 0);
    if (got >= 0) return static_cast<int>(got);
    if (errno != EINTR) {
      remember_os_error();
      return -1;
    }
  }
}

int send_broadcast(Socket socket, const void* data, int length, std::uint16_t port) {
  const sockaddr_in to = ipv4_address(INADDR_BROADCAST, port);
  const ssize_t sent = ::sendto(fd_of(socket), data, static_cast<std::size_t>(length), MSG_NOSIGNAL,
                                reinterpret_cast<const sockaddr*>(&to), sizeof to);
  if (sent < 0) remember_os_error();
  return sent < 0 ? -1 : static_cast<int>(sent);
}

int receive_datagram(Socket socket, void* buffer, int length, int wait_ms) {
  // The wait is poll's, against a fixed end, so that a signal resumes it for the time that remains and
  // never makes it longer.
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  const long long end = now.tv_sec * 1000LL + now.tv_nsec / 1000000 + (wait_ms > 0 ? wait_ms : 0);
  for (;;) {
    clock_gettime(CLOCK_MONOTONIC, &now);
    long long left = end - (now.tv_sec * 1000LL + now.tv_nsec / 1000000);
    if (left < 0) left = 0;
    pollfd watch{fd_of(socket), POLLIN, 0};
    const int ready = ::poll(&watch, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) remember_os_error();
    if (ready <= 0) return -1;
    sockaddr_in from{};
    socklen_t from_size = sizeof from;
    // MSG_TRUNC: the datagram's real length, so that one longer than the buffer is not taken for a fit.
    const ssize_t got = ::recvfrom(fd_of(socket), buffer, static_cast<std::size_t>(length), MSG_TRUNC | MSG_DONTWAIT,
                                   reinterpret_cast<sockaddr*>(&from), &from_size);
    if (got >= 0) return static_cast<int>(got);
    if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) {
      remember_os_error();
      return -1;
    }
    if (left == 0) return -1;
  }
}

void shut_down(Socket socket) { ::shutdown(fd_of(socket), SHUT_RDWR); }

bool close_socket(Socket socket) {
  if (::close(fd_of(socket)) == 0) return true;
  remember_os_error();
  return false;
}

}  // namespace ravo::platform
