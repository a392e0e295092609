// The segment's printers: uniNetworksegmentquery finds them, uniNetworksegmentSet gives one new settings.
// Both need sockets started by the caller, and use a socket of their own for the length of the call.

#include <cstring>
#include <string>

#include "export_bodies.h"
#include "network/segment_protocol.h"
#include "platform/sockets.h"

namespace {

using namespace ravo;

platform::Socket segment_socket() {
  const platform::Socket socket = platform::open_udp_socket();
  if (socket == platform::no_socket) return socket;
  platform::allow_broadcast(socket);
  return socket;
}

// The text the last discovery of this thread returned; it stays valid until the thread's next call.
thread_local std::string found;

}  // namespace

char* ravo::body::uniNetworksegmentquery() {
  found.clear();
  const platform::Socket socket = segment_socket();
  if (socket == platform::no_socket) return found.data();
  platform::set_receive_timeout(socket, network::segment_silence_ms);
  platform::set_blocking(socket, true);
  platform::bind_any(socket, network::segment_port);
  platform::send_broadcast(socket, network::find_request.data(), static_cast<int>(network::find_request.size()),
                           network::segment_port);
  try {
    std::uint8_t buffer[network::receive_buffer_size];
    for (;;) {
      std::memset(buffer, 0, sizeof buffer);
      const int got = platform::receive_datagram(socket, buffer, static_cast<int>(sizeof buffer));
      if (got < 0) break;  // silence for 200 ms, or the socket cannot be used
      network::append_reply_entry(found, buffer, static_cast<std::size_t>(got));
    }
  } catch (...) {
    // Out of memory for the list: the printers found so far are the answer.
  }
  platform::close_socket(socket);
  return found.data();
}

int ravo::body::uniNetworksegmentSet(const char* macText, const char* ipText, const char* maskText,
                                     const char* gatewayText, int setting) {
  const auto datagram = network::settings_datagram(macText, ipText, maskText, gatewayText, setting);
  if (!datagram) return 0;  // a text without all its numbers: nothing is sent
  const platform::Socket socket = segment_socket();
  if (socket == platform::no_socket) return 1;
  platform::bind_any(socket, network::segment_port);
  platform::send_broadcast(socket, datagram->data(), static_cast<int>(datagram->size()), network::segment_port);
  platform::close_socket(socket);
  return 1;
}
