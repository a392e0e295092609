#pragma once
// The operating system's side of the endpoints: sockets and pseudo-terminals as plain descriptors.

#include <atomic>
#include <cstdint>
#include <string>

namespace ravo::vprinter {

struct Opened {
  int fd = -1;
  std::string error;  // empty when fd is valid
  std::string name;   // the pty's slave path, the bound address
  int port = 0;       // the port actually bound
};

// listen = false binds and holds the port without listening, so connections are refused.
Opened open_tcp(const std::string& address, int port, bool listen, int receive_buffer);
Opened open_udp(const std::string& address, int port);
Opened open_pty();

enum class Wait { readable, timeout, hangup, failed };
Wait wait_readable(int fd, int timeout_ms);
// -1 on failure (the connection is gone), 0 at its end.
long read_some(int fd, void* buffer, std::size_t size);
bool write_all(int fd, const void* data, std::size_t size);
// As write_all, but gives up (false) when the other side has taken nothing for timeout_ms, or once stop is set.
bool write_all_within(int fd, const void* data, std::size_t size, int timeout_ms, const std::atomic<bool>& stop);
// The other side closed its end (what it sent may still be unread).
bool peer_closed(int fd);
// Keeps a connection's kernel send buffer small, so that a reader who stops is noticed soon.
void limit_send_buffer(int fd, int bytes);
int accept_connection(int listener, int timeout_ms);
void close_fd(int fd);
void sleep_ms(int ms);

// Datagrams: the sender is kept in an opaque buffer so the reply can go back to it.
struct Peer {
  unsigned char address[128];
  unsigned length = 0;
};
long receive_datagram(int fd, void* buffer, std::size_t size, Peer& from);
bool send_datagram(int fd, const void* data, std::size_t size, const Peer& to);

}  // namespace ravo::vprinter
