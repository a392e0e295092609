/*
 * Implements the test sockets with POSIX calls on IPv4. Addresses and ports come in host order and
 * pass through ipv4() on their way to the system. Accepting and receiving first wait in
 * wait_readable(), which bounds how long a silent peer can hold up a test. Sockets returned here
 * belong to the caller, who ends them with close() or reset().
 */
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "test_socket.h"

namespace ravo::testing::sockets {

namespace {

sockaddr_in ipv4(std::uint32_t address, std::uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  // Network order: 0x7F000001 is stored as the bytes 7F 00 00 01, which is 127.0.0.1.
  a.sin_addr.s_addr = htonl(address);
  return a;
}

bool wait_readable(int fd, int wait_ms) {
  pollfd watch{fd, POLLIN, 0};
  // A hang-up or error also counts as ready, so the call that follows can report it.
  return ::poll(&watch, 1, wait_ms) > 0;
}

}  // namespace

// POSIX sockets need no start-up call, so there is nothing to hold.
InUse::InUse() = default;
InUse::~InUse() = default;

Socket listen_tcp(std::uint32_t address, int backlog, std::uint16_t& port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in local = ipv4(address, port);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 || ::listen(fd, backlog) != 0) {
    ::close(fd);
    return -1;
  }
  // With port 0 the system chooses, so the bound address is read back to tell the caller the real
  // port.
  socklen_t size = sizeof local;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &size);
  port = ntohs(local.sin_port);
  return fd;
}

Socket accept_within(Socket listener, int wait_ms) {
  if (!wait_readable(static_cast<int>(listener), wait_ms)) return -1;
  return ::accept4(static_cast<int>(listener), nullptr, nullptr, SOCK_CLOEXEC);
}

Socket start_connect(std::uint32_t address, std::uint16_t port) {
  // Non-blocking, so connect() returns while the handshake is still under way; its result is not
  // examined.
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  const sockaddr_in to = ipv4(address, port);
  ::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to);
  return fd;
}

int receive_within(Socket socket, void* buffer, int length, int wait_ms) {
  if (!wait_readable(static_cast<int>(socket), wait_ms)) return -2;
  return static_cast<int>(::recv(static_cast<int>(socket), buffer, static_cast<std::size_t>(length), 0));
}

bool send_all(Socket socket, const void* data, int length) {
  const char* at = static_cast<const char*>(data);
  while (length > 0) {
    // MSG_NOSIGNAL makes a closed peer a false return instead of a SIGPIPE, which would by default
    // end the process.
    const ssize_t sent = ::send(static_cast<int>(socket), at, static_cast<std::size_t>(length), MSG_NOSIGNAL);
    if (sent <= 0) return false;
    at += sent;
    length -= static_cast<int>(sent);
  }
  return true;
}

void close(Socket socket) {
  // The leading :: picks the system's close(); without it this function would call itself.
  if (socket >= 0) ::close(static_cast<int>(socket));
}

void reset(Socket socket) {
  // Lingering for zero seconds makes close() drop unsent data and send a reset.
  const linger abort{1, 0};
  ::setsockopt(static_cast<int>(socket), SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
  ::close(static_cast<int>(socket));
}

Socket bind_udp(std::uint32_t address, std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  const sockaddr_in local = ipv4(address, port);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

bool send_datagram(Socket socket, std::uint32_t address, std::uint16_t port, const void* data, int length) {
  const sockaddr_in to = ipv4(address, port);
  return ::sendto(static_cast<int>(socket), data, static_cast<std::size_t>(length), 0,
                  reinterpret_cast<const sockaddr*>(&to), sizeof to) == length;
}

}  // namespace ravo::testing::sockets
