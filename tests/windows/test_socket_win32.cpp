// The tests' own sockets under Windows Sockets.
#include <winsock2.h>

#include <windows.h>

#include "test_socket.h"

namespace ravo::testing::sockets {

namespace {

// Takes the address and port in host byte order and stores them in network order. For example,
// 0x7F000001 becomes the bytes 7F 00 00 01, which is 127.0.0.1.
sockaddr_in ipv4(std::uint32_t address, std::uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(address);
  return a;
}

SOCKET s(Socket socket) { return static_cast<SOCKET>(socket); }
// INVALID_SOCKET is an unsigned value with all bits set, so it is turned into -1 for callers that
// test for a negative socket.
Socket made(SOCKET socket) { return socket == INVALID_SOCKET ? -1 : static_cast<Socket>(socket); }

// True when a read or an accept would not block, which includes a connection the other side has
// closed. A time-out and a failed select both give false. 1500 ms is split into 1 s and 500000
// microseconds. Windows Sockets ignores the first argument of select.
bool wait_readable(Socket socket, int wait_ms) {
  fd_set readable;
  FD_ZERO(&readable);
  FD_SET(s(socket), &readable);
  timeval wait{wait_ms / 1000, (wait_ms % 1000) * 1000};
  return select(0, &readable, nullptr, nullptr, &wait) > 0;
}

}  // namespace

// No socket call works before WSAStartup. Windows counts the startups, and each successful one
// needs its own WSACleanup, so an InUse must outlive the sockets used under it.
InUse::InUse() {
  WSADATA data;
  WSAStartup(MAKEWORD(2, 2), &data);
}
InUse::~InUse() { WSACleanup(); }

// The port goes in and comes out: 0 lets the system pick a free one, and getsockname then reads
// which it was.
Socket listen_tcp(std::uint32_t address, int backlog, std::uint16_t& port) {
  const SOCKET fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in local = ipv4(address, port);
  if (bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 || listen(fd, backlog) != 0) {
    closesocket(fd);
    return -1;
  }
  int size = sizeof local;
  getsockname(fd, reinterpret_cast<sockaddr*>(&local), &size);
  port = ntohs(local.sin_port);
  return made(fd);
}

Socket accept_within(Socket listener, int wait_ms) {
  if (!wait_readable(listener, wait_ms)) return -1;
  return made(accept(s(listener), nullptr, nullptr));
}

Socket start_connect(std::uint32_t address, std::uint16_t port) {
  const SOCKET fd = socket(AF_INET, SOCK_STREAM, 0);
  // The socket is made non-blocking before connect, so the call returns while the connection is
  // still being set up. Its result is not looked at, since "would block" is the usual answer. The
  // socket stays non-blocking afterwards.
  u_long on = 1;
  ioctlsocket(fd, FIONBIO, &on);
  const sockaddr_in to = ipv4(address, port);
  connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to);
  return made(fd);
}

// Returns the byte count, 0 when the other side closed in order, -1 on a socket error and -2 when
// nothing came in time.
int receive_within(Socket socket, void* buffer, int length, int wait_ms) {
  if (!wait_readable(socket, wait_ms)) return -2;
  const int got = recv(s(socket), static_cast<char*>(buffer), length, 0);
  return got == SOCKET_ERROR ? -1 : got;
}

bool send_all(Socket socket, const void* data, int length) {
  const char* at = static_cast<const char*>(data);
  while (length > 0) {
    // send may take only part of the data, so the loop goes on from the first byte not yet taken.
    const int sent = send(s(socket), at, length, 0);
    if (sent <= 0) return false;
    at += sent;
    length -= sent;
  }
  return true;
}

void close(Socket socket) {
  if (socket >= 0) closesocket(s(socket));
}

void reset(Socket socket) {
  // Lingering switched on with a time of 0 makes closesocket drop unsent data and reset the
  // connection, so the other side sees an error and not an orderly end.
  const linger abort{1, 0};
  setsockopt(s(socket), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&abort), sizeof abort);
  closesocket(s(socket));
}

Socket bind_udp(std::uint32_t address, std::uint16_t port) {
  const SOCKET fd = socket(AF_INET, SOCK_DGRAM, 0);
  const sockaddr_in local = ipv4(address, port);
  if (bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
    closesocket(fd);
    return -1;
  }
  return made(fd);
}

bool send_datagram(Socket socket, std::uint32_t address, std::uint16_t port, const void* data, int length) {
  const sockaddr_in to = ipv4(address, port);
  return sendto(s(socket), static_cast<const char*>(data), length, 0, reinterpret_cast<const sockaddr*>(&to),
                sizeof to) == length;
}

}  // namespace ravo::testing::sockets
