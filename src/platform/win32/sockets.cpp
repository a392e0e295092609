// Sockets on Windows: Windows Sockets 1.1 itself, which keeps the process's start count.

// Before windows.h, which would otherwise bring in the older sockets header.
#include <winsock2.h>

#include <windows.h>

#include "platform/sockets.h"

#include "platform/os_error.h"

namespace ravo::platform {

namespace {

SOCKET handle_of(Socket socket) { return static_cast<SOCKET>(socket); }

Socket open_socket(int type, int protocol) {
  const SOCKET made = ::socket(AF_INET, type, protocol);
  if (made == INVALID_SOCKET) {
    remember_os_error();
    return no_socket;
  }
  // Not inherited by the programs the caller starts.
  SetHandleInformation(reinterpret_cast<HANDLE>(made), HANDLE_FLAG_INHERIT, 0);
  return static_cast<Socket>(made);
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
  WSADATA data{};
  const int started = WSAStartup(MAKEWORD(1, 1), &data);
  if (started != 0) {
    remember_os_error(started);
    return false;
  }
  if (data.wVersion != MAKEWORD(1, 1)) {
    WSACleanup();
    return false;
  }
  return true;
}

bool stop_sockets() {
  if (WSACleanup() != SOCKET_ERROR) return true;
  remember_os_error();
  return false;
}

Socket open_tcp_socket() { return open_socket(SOCK_STREAM, IPPROTO_TCP); }
Socket open_udp_socket() { return open_socket(SOCK_DGRAM, 0); }

bool set_blocking(Socket socket, bool blocking) {
  u_long non_blocking = blocking ? 0 : 1;
  if (ioctlsocket(handle_of(socket), FIONBIO, &non_blocking) == 0) return true;
  remember_os_error();
  return false;
}

void set_send_buffer(Socket socket, int bytes) {
  if (setsockopt(handle_of(socket), SOL_SOCKET, SO_SNDBUF, reinterpret_cast<const char*>(&bytes), sizeof bytes) != 0)
    remember_os_error();
}

void allow_broadcast(Socket socket) {
  const char on = 1;  // a one-byte true, as Windows Sockets accepts it
  if (setsockopt(handle_of(socket), SOL_SOCKET, SO_BROADCAST, &on, 1) != 0) remember_os_error();
}

void set_receive_timeout(Socket socket, int milliseconds) {
  const DWORD wait = static_cast<DWORD>(milliseconds);
  if (setsockopt(handle_of(socket), SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&wait), sizeof wait) != 0)
    remember_os_error();
}

bool bind_any(Socket socket, std::uint16_t port) {
  const sockaddr_in local = ipv4_address(INADDR_ANY, port);
  if (bind(handle_of(socket), reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0) return true;
  remember_os_error();
  return false;
}

bool connect_ipv4(Socket socket, std::uint32_t address, std::uint16_t port) {
  const sockaddr_in to = ipv4_address(address, port);
  if (connect(handle_of(socket), reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0) return true;
  // A connection still being made is no failure yet: its outcome is recorded where it is learnt.
  if (WSAGetLastError() != WSAEWOULDBLOCK) remember_os_error();
  return false;
}

int wait_ready(Socket socket, long seconds, long microseconds) {
  // A negative time fails as select fails on POSIX (Wine takes it for no wait at all).
  if (seconds < 0 || microseconds < 0) return -1;
  fd_set readable, writable, failed;
  FD_ZERO(&readable);
  FD_ZERO(&writable);
  FD_ZERO(&failed);
  FD_SET(handle_of(socket), &readable);
  FD_SET(handle_of(socket), &writable);
  // Windows Sockets reports a refused connection only in the exception set: watching it ends the wait
  // at once instead of when the time runs out.
  FD_SET(handle_of(socket), &failed);
  timeval wait{seconds, microseconds};
  const int ready = select(0, &readable, &writable, &failed, &wait);
  if (ready == SOCKET_ERROR) remember_os_error();
  return ready == SOCKET_ERROR ? -1 : (ready > 0 ? 1 : 0);
}

bool connect_failed(Socket socket) {
  int error = 0;
  int size = sizeof error;
  if (getsockopt(handle_of(socket), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &size) != 0) {
    remember_os_error();
    return true;
  }
  if (error != 0) {
    remember_os_error(error);
    return true;
  }
  sockaddr_in peer{};
  int peer_size = sizeof peer;
  if (getpeername(handle_of(socket), reinterpret_cast<sockaddr*>(&peer), &peer_size) == 0) return false;
  remember_os_error();
  return true;
}

// Waits until the socket has room to send (or has failed, which the next send reports).
bool wait_writable(SOCKET handle) {
  fd_set writable, failed;
  FD_ZERO(&writable);
  FD_ZERO(&failed);
  FD_SET(handle, &writable);
  FD_SET(handle, &failed);
  return select(0, nullptr, &writable, &failed, nullptr) != SOCKET_ERROR || WSAGetLastError() == WSAEINTR;
}

int send_bytes(Socket socket, const char* data, int length) {
  // A send may take only part of the bytes; an interrupted blocking call (WSAEINTR) and a full buffer on
  // a non-blocking socket (WSAEWOULDBLOCK) are no failure of the connection: the rest follows.
  int sent = 0;
  do {
    const int took = send(handle_of(socket), data + sent, length - sent, 0);
    if (took > 0) {
      sent += took;
    } else if (took == 0 && length > 0) {
      return -1;  // no progress and no error: nothing more will go
    } else if (took == SOCKET_ERROR) {
      const int error = WSAGetLastError();
      if (error == WSAEINTR) continue;
      if (error != WSAEWOULDBLOCK || !wait_writable(handle_of(socket))) {
        remember_os_error();
        return -1;
      }
    }
  } while (sent < length);
  return sent;
}

int receive_bytes(Socket socket, char* buffer, int length) {
  const int got = recv(handle_of(socket), buffer, length, 0);
  if (got == SOCKET_ERROR) remember_os_error();
  return got == SOCKET_ERROR ? -1 : got;
}

int send_broadcast(Socket socket, const void* data, int length, std::uint16_t port) {
  const sockaddr_in to = ipv4_address(INADDR_BROADCAST, port);
  const int sent = sendto(handle_of(socket), static_cast<const char*>(data), length, 0,
                          reinterpret_cast<const sockaddr*>(&to), sizeof to);
  if (sent == SOCKET_ERROR) remember_os_error();
  return sent == SOCKET_ERROR ? -1 : sent;
}

int receive_datagram(Socket socket, void* buffer, int length, int wait_ms) {
  // The wait is select's, against a fixed end, so that an interrupted wait resumes for the time that
  // remains.
  const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(wait_ms > 0 ? wait_ms : 0);
  for (;;) {
    const ULONGLONG now = GetTickCount64();
    const long left = now < end ? static_cast<long>(end - now) : 0;
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(handle_of(socket), &readable);
    timeval wait{left / 1000, (left % 1000) * 1000};
    const int ready = select(0, &readable, nullptr, nullptr, &wait);
    if (ready == SOCKET_ERROR && WSAGetLastError() == WSAEINTR) continue;
    if (ready == SOCKET_ERROR) remember_os_error();
    if (ready <= 0) return -1;
    sockaddr_in from{};
    int from_size = sizeof from;
    const int got = recvfrom(handle_of(socket), static_cast<char*>(buffer), length, 0,
                             reinterpret_cast<sockaddr*>(&from), &from_size);
    if (got != SOCKET_ERROR) return got;
    const int error = WSAGetLastError();
    // A datagram longer than the buffer is an error here and a cut datagram on POSIX: report it as
    // longer than the buffer on both, so that it is skipped like any other datagram of the wrong length.
    if (error == WSAEMSGSIZE) return length + 1;
    if (error != WSAEINTR && error != WSAEWOULDBLOCK) {
      remember_os_error(error);
      return -1;
    }
    if (left == 0) return -1;
  }
}

void shut_down(Socket socket) { shutdown(handle_of(socket), SD_BOTH); }

bool close_socket(Socket socket) {
  if (closesocket(handle_of(socket)) == 0) return true;
  remember_os_error();
  return false;
}

}  // namespace ravo::platform
