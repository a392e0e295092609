#include "network/connect.h"
#include "result_codes.h"

namespace ravo::network {

namespace {

Connection failed(platform::Socket socket, int code) {
  platform::close_socket(socket);
  return {code, platform::no_socket};
}

// The time-out is split as the wait takes it: whole seconds, and the rest in microseconds.
int wait(platform::Socket socket, int timeout_ms) {
  return platform::wait_ready(socket, timeout_ms / 1000, (timeout_ms % 1000) * 1000L);
}

// Only the low 16 bits of the port reach the wire: 74636 is 9100.
std::uint16_t wire_port(std::int32_t port) { return static_cast<std::uint16_t>(port); }

platform::Socket new_socket(bool blocking, int& code) {
  const platform::Socket socket = platform::open_tcp_socket();
  if (socket == platform::no_socket) {
    code = codes::connect::no_socket;
    return socket;
  }
  if (!platform::set_blocking(socket, blocking)) {
    platform::close_socket(socket);
    code = codes::connect::mode_not_set;
    return platform::no_socket;
  }
  // No send buffer: a send returns once the stack has taken the bytes towards the printer.
  platform::set_send_buffer(socket, 0);
  code = 0;
  return socket;
}

}  // namespace

Connection connect_blocking(std::int32_t address, std::int32_t port, int timeout_ms) {
  int code = 0;
  const platform::Socket socket = new_socket(true, code);
  if (socket == platform::no_socket) return {code, socket};
  if (!platform::connect_ipv4(socket, static_cast<std::uint32_t>(address), wire_port(port)))
    return failed(socket, codes::connect::refused);
  switch (wait(socket, timeout_ms)) {
    case 0:
      return failed(socket, codes::connect::not_ready);
    case -1:
      return failed(socket, codes::connect::wait_failed);
    default:
      return {0, socket};
  }
}

Connection connect_bounded(std::int32_t address, std::int32_t port, int timeout_ms) {
  int code = 0;
  const platform::Socket socket = new_socket(false, code);
  if (socket == platform::no_socket) return {code, socket};
  // The connect must report a pending connection; whatever error it gives is taken for that.
  if (platform::connect_ipv4(socket, static_cast<std::uint32_t>(address), wire_port(port)))
    return failed(socket, codes::connect::refused);
  switch (wait(socket, timeout_ms)) {
    case 0:
      return failed(socket, codes::connect::not_ready);
    case -1:
      return failed(socket, codes::connect::wait_failed);
    default:
      break;
  }
  // The wait also ends for a refused connection (at once on Linux, and on Windows through the exception
  // set): only a socket without a pending error is connected.
  if (platform::connect_failed(socket)) return failed(socket, codes::connect::not_ready);
  platform::set_blocking(socket, true);
  return {0, socket};
}

}  // namespace ravo::network
