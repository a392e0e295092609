#pragma once
// The tests' own sockets, for the printer's end of a connection and for the responder's control channel.
// test_socket_posix.cpp and tests/windows/test_socket_win32.cpp implement them; a socket is -1 for none.

#include <cstdint>

namespace ravo::testing::sockets {

using Socket = std::int64_t;

// Holds the system's sockets started for the test's own use while it lives (Windows counts the starts
// per process, together with the library's own).
class InUse {
 public:
  InUse();
  ~InUse();
  InUse(const InUse&) = delete;
  InUse& operator=(const InUse&) = delete;
};

inline constexpr std::uint32_t loopback = 0x7F000001;

// A TCP listener on the address and an unused port (port 0) or the given one.
Socket listen_tcp(std::uint32_t address, int backlog, std::uint16_t& port);
// The next connection, or -1 when none comes within wait_ms.
Socket accept_within(Socket listener, int wait_ms);
// A connection attempt left to complete by itself (to fill a listener's queue).
Socket start_connect(std::uint32_t address, std::uint16_t port);

// Bytes received, 0 when the other side closed, -1 on error, -2 when nothing came within wait_ms.
int receive_within(Socket socket, void* buffer, int length, int wait_ms);
bool send_all(Socket socket, const void* data, int length);
void close(Socket socket);
// Closes with a reset instead of an orderly end.
void reset(Socket socket);

// UDP bound to the address and port.
Socket bind_udp(std::uint32_t address, std::uint16_t port);
bool send_datagram(Socket socket, std::uint32_t address, std::uint16_t port, const void* data, int length);

}  // namespace ravo::testing::sockets
