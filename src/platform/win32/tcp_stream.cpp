// TCP connections for libravo on Windows: getaddrinfo, then a non-blocking connect to each address in turn.
// Each connection holds a Windows Sockets 2.2 start of its own, apart from the compatibility layer's 1.1.

#include <winsock2.h>
#include <ws2tcpip.h>

#include <windows.h>

#include <cstdio>

#include "platform/clock.h"
#include "platform/os_error.h"
#include "platform/tcp_stream.h"

namespace ravo::platform {

namespace {

// Unreachable hosts and networks, which classify_os_error calls not_found, fall to failed here:
// connect_tcp keeps not_found for a name that did not resolve.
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

// Ranks failures for connect_tcp's choice among addresses. not_found is lowest because it is the
// starting result there, so the first real failure replaces it.
int failure_rank(StreamOutcome outcome) {
  return outcome == StreamOutcome::refused     ? 3
         : outcome == StreamOutcome::timed_out ? 2
         : outcome == StreamOutcome::not_found ? 0
                                               : 1;
}

// Tries one address until the absolute time `end`, which all addresses share. The returned socket
// is open only with outcome done; every other path has closed it or never had one.
TcpConnect connect_one(const addrinfo& address, long long end, CancelSignal cancel) {
  const SOCKET s = WSASocketW(address.ai_family, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
  if (s == INVALID_SOCKET) return {no_socket, StreamOutcome::failed, WSAGetLastError()};
  u_long non_blocking = 1;
  // Set before connect so that the wait happens in wait_socket, where it can be cancelled. The
  // socket stays non-blocking afterwards, which send_some and receive_some rely on.
  ioctlsocket(s, FIONBIO, &non_blocking);
  const BOOL on = TRUE;
  // Small writes go out at once instead of being held back to be joined with later ones.
  setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
  const Socket socket = static_cast<Socket>(s);
  int error = 0;
  if (connect(s, address.ai_addr, static_cast<int>(address.ai_addrlen)) != 0) {
    error = WSAGetLastError();
    if (error == WSAEWOULDBLOCK) {
      const Readiness ready = wait_socket(socket, Direction::writable, ms_until(end), cancel);
      if (ready != Readiness::ready) {
        closesocket(s);
        if (ready == Readiness::cancelled) return {no_socket, StreamOutcome::cancelled, 0};
        if (ready == Readiness::timed_out) return {no_socket, StreamOutcome::timed_out, WSAETIMEDOUT};
        // wait_socket has already remembered the error, so it is read back from there and not from
        // the thread's last error, which closesocket may have changed.
        return {no_socket, StreamOutcome::failed, last_os_error()};
      }
      int size = sizeof error;
      // Ready means only that the attempt has ended, as a failed one wakes the wait too. SO_ERROR
      // tells which: zero for a connection, otherwise the reason.
      if (getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &size) != 0) error = WSAGetLastError();
    }
  }
  if (error == 0) return {socket, StreamOutcome::done, 0};
  closesocket(s);
  return {no_socket, outcome_of(error), error};
}

}  // namespace

// On success the Windows Sockets start made here stays with the connection until close_tcp; each
// failing path after it gives it back.
TcpConnect connect_tcp(const char* host, std::uint16_t port, int timeout_ms, CancelSignal cancel) {
  WSADATA data{};
  const int started = WSAStartup(MAKEWORD(2, 2), &data);
  if (started != 0) return {no_socket, StreamOutcome::failed, started};
  // Taken before the name lookup, so the lookup uses up part of the time: of 3000 ms, a lookup of
  // 1000 ms leaves 2000 ms for all addresses together.
  const long long end = monotonic_us() + static_cast<long long>(timeout_ms > 0 ? timeout_ms : 0) * 1000;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  hints.ai_flags = AI_NUMERICSERV;
  char service[8];
  std::snprintf(service, sizeof service, "%u", static_cast<unsigned>(port));
  addrinfo* found = nullptr;
  const int resolved = getaddrinfo(host, service, &hints, &found);
  if (resolved != 0) {
    WSACleanup();
    // Running out of memory says nothing about the name, so it is not reported as not_found.
    if (resolved == WSA_NOT_ENOUGH_MEMORY || resolved == EAI_MEMORY)
      return {no_socket, StreamOutcome::failed, ERROR_NOT_ENOUGH_MEMORY};
    return {no_socket, StreamOutcome::not_found, resolved};
  }
  // The most telling failure wins: a refusal over a time-out over anything else.
  TcpConnect result{no_socket, StreamOutcome::not_found, 0};
  for (const addrinfo* address = found; address != nullptr; address = address->ai_next) {
    const TcpConnect tried = connect_one(*address, end, cancel);
    if (tried.outcome == StreamOutcome::done || tried.outcome == StreamOutcome::cancelled) {
      result = tried;
      break;
    }
    // With equal ranks the later address wins. A refusal (3) followed by a time-out (2) stays a
    // refusal.
    if (failure_rank(tried.outcome) >= failure_rank(result.outcome)) result = tried;
    // Checked after the attempt, so the first address is tried even with a time-out of zero.
    if (ms_until(end) == 0) break;
  }
  freeaddrinfo(found);
  if (result.outcome != StreamOutcome::done) WSACleanup();
  return result;
}

// Sends at most what the socket takes now, possibly less than length. Zero bytes with done means
// that the send buffer is full, not that the connection failed.
StreamTransfer send_some(Socket socket, const void* data, std::size_t length) {
  // send takes an int, so a larger length is cut to a piece that fits; the count returned shows
  // how much went.
  const int chunk = length > 0x40000000 ? 0x40000000 : static_cast<int>(length);
  const int sent = send(static_cast<SOCKET>(socket), static_cast<const char*>(data), chunk, 0);
  if (sent >= 0) return {static_cast<std::size_t>(sent), StreamOutcome::done, 0};
  const int error = WSAGetLastError();
  if (error == WSAEWOULDBLOCK) return {0, StreamOutcome::done, 0};
  return {0, outcome_of(error) == StreamOutcome::closed ? StreamOutcome::closed : StreamOutcome::failed, error};
}

StreamTransfer receive_some(Socket socket, void* buffer, std::size_t capacity) {
  const int chunk = capacity > 0x40000000 ? 0x40000000 : static_cast<int>(capacity);
  const int got = recv(static_cast<SOCKET>(socket), static_cast<char*>(buffer), chunk, 0);
  if (got > 0) return {static_cast<std::size_t>(got), StreamOutcome::done, 0};
  // A received count of zero is the peer's orderly end of the stream, unlike the zero bytes with
  // done below, which mean that nothing has arrived yet.
  if (got == 0) return {0, StreamOutcome::closed, 0};
  const int error = WSAGetLastError();
  if (error == WSAEWOULDBLOCK) return {0, StreamOutcome::done, 0};
  return {0, outcome_of(error) == StreamOutcome::closed ? StreamOutcome::closed : StreamOutcome::failed, error};
}

// For a socket from a successful connect_tcp, once: it also gives back that connection's start.
// The socket is closed first, while Windows Sockets is certain to be running.
void close_tcp(Socket socket) {
  closesocket(static_cast<SOCKET>(socket));
  WSACleanup();
}

}  // namespace ravo::platform
