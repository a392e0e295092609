#pragma once
// TCP connections for libravo: a host name or an IPv4 or IPv6 literal, resolved, connected without
// blocking for at most a time-out that a cancel can cut short, then sends and receives that never block.
// These sockets are not the compatibility layer's (sockets.h keeps its IPv4 Windows Sockets 1.1 meanings
// and its start count); each connection holds the system's socket library for its own lifetime.

#include <cstddef>
#include <cstdint>

#include "platform/cancellable_wait.h"
#include "platform/os_failure.h"
#include "platform/sockets.h"

namespace ravo::platform {

enum class StreamOutcome {
  done,       // connected, or bytes moved
  not_found,  // the name does not resolve
  refused,    // every address refused the connection
  timed_out,
  cancelled,
  closed,  // the peer ended or reset the connection
  failed,  // any other error: see os_error
};

struct TcpConnect {
  Socket socket;  // no_socket unless done
  StreamOutcome outcome;
  int os_error;  // errno / WSAGetLastError of the failure; 0 when none, or when the resolver gave no code
};

// Tries the host's addresses in the resolver's order until one connects, all within timeout_ms. Name
// resolution itself is the system resolver's and is not bounded by the time-out (literals resolve at once).
// The socket is non-blocking, with Nagle's delay off (a receipt goes out in as few segments as it takes).
TcpConnect connect_tcp(const char* host, std::uint16_t port, int timeout_ms, CancelSignal cancel);

struct StreamTransfer {
  std::size_t count;      // bytes moved
  StreamOutcome outcome;  // done (count may be 0 for "not now"), closed or failed
  int os_error;
};
// One send or receive of what the system takes or holds now; never waits. A receive that finds the
// peer's orderly end gives closed; a send never raises a signal.
StreamTransfer send_some(Socket socket, const void* data, std::size_t length);
StreamTransfer receive_some(Socket socket, void* buffer, std::size_t capacity);

// Closes a socket that connect_tcp made and lets go of the socket library it held.
void close_tcp(Socket socket);

}  // namespace ravo::platform
