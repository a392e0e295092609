#pragma once
// IPv4 sockets, with the meanings the library relies on from Windows Sockets 1.1: a process-wide start
// count (no socket can be created while it is 0), blocking sends and receives that give the byte count or
// -1, and a receive time-out in milliseconds. src/platform/win32 and src/platform/linux implement it.

#include <cstdint>

namespace ravo::platform {

// A socket as the records keep it: 64 bits, all bits set for none.
using Socket = std::uint64_t;
inline constexpr Socket no_socket = ~Socket{0};

// Counted per process: each successful start needs one stop. start is true when version 1.1 was granted;
// stop is false when there was nothing to stop or the system reports a failure.
bool start_sockets();
bool stop_sockets();

// no_socket when none can be made (also when sockets are not started). Close-on-exec where that exists.
Socket open_tcp_socket();
Socket open_udp_socket();

// False when the system refuses.
bool set_blocking(Socket socket, bool blocking);
// These three are applied as far as the system allows; nobody examines the outcome.
void set_send_buffer(Socket socket, int bytes);
void allow_broadcast(Socket socket);
void set_receive_timeout(Socket socket, int milliseconds);
// Binds to any local address and the given port; false when the system refuses.
bool bind_any(Socket socket, std::uint16_t port);

// Starts a connection to the IPv4 address (first dotted number in bits 31-24) and port. True when it is
// made (blocking socket) or false when it failed or, on a non-blocking socket, is still pending.
bool connect_ipv4(Socket socket, std::uint32_t address, std::uint16_t port);

// Waits for the socket to become readable or writable (or, where the system reports a failed connection
// only there, to show an exception) for at most seconds + microseconds: the number of ready sockets (1),
// 0 when the time ran out, -1 when the wait failed (a negative time included).
int wait_ready(Socket socket, long seconds, long microseconds);
// True when the socket's pending error says its connection attempt failed.
bool connect_failed(Socket socket);

// Sends all `length` bytes: a send that the system cut short (a signal arriving once part was taken, or
// a non-blocking socket whose buffer is full) goes on from where it stopped, so that a printer never
// gets less than a command's header declared. `length`, or -1 when a real error ended it (the bytes
// before it stay sent). A send never raises a signal; an interrupted call is resumed.
int send_bytes(Socket socket, const char* data, int length);
// One receive: bytes moved, 0 when the peer closed, -1 on error. An interrupted call is resumed.
int receive_bytes(Socket socket, char* buffer, int length);

// One datagram to 255.255.255.255 at the port: bytes sent or -1.
int send_broadcast(Socket socket, const void* data, int length, std::uint16_t port);
// One datagram into the buffer, waiting at most wait_ms for it (a signal resumes the wait for the time
// that remains): its whole length (more than `length` when it did not fit, and then only the first
// `length` bytes were kept), or -1 on error or when the time ran out.
int receive_datagram(Socket socket, void* buffer, int length, int wait_ms);

// Ends the transfers under way on the socket in both directions; the socket stays open.
void shut_down(Socket socket);
// False when the system reports a failure (the socket is gone either way).
bool close_socket(Socket socket);

}  // namespace ravo::platform
