// The segment's printers: uniNetworksegmentquery finds them, uniNetworksegmentSet gives one new settings.
// Both need sockets started by the caller, and use a socket of their own for the length of the call.

#include <string>

#include "export_bodies.h"
#include "frame/trace.h"
#include "network/segment_listen.h"
#include "network/segment_protocol.h"
#include "platform/clock.h"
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

// Listens until the segment is silent for 200 ms, the search has run its limit, or the list is full.
void collect_replies(platform::Socket socket) {
  std::size_t entries = 0;
  const network::ListenLimits limits{platform::monotonic_us() + network::segment_search_limit_ms * 1000LL,
                                     network::segment_silence_ms};
  network::listen_for_replies(socket, limits, [&](const std::uint8_t* datagram, std::size_t length) {
    if (network::append_reply_entry(found, datagram, length)) ++entries;
    return entries < network::segment_entry_limit;
  });
}

}  // namespace

char* ravo::body::uniNetworksegmentquery() {
  found.clear();
  const platform::Socket socket = segment_socket();
  if (socket == platform::no_socket) return found.data();
  platform::set_receive_timeout(socket, network::segment_silence_ms);
  platform::set_blocking(socket, true);
  // Replies come to port 9000: from any other port the search would hear none, or another program's.
  if (!platform::bind_any(socket, network::segment_port)) {
    frame::trace_note(
        "uniNetworksegmentquery: UDP port 9000 cannot be bound (another program holds it?); "
        "no printers can be found");
    platform::close_socket(socket);
    return found.data();
  }
  platform::send_broadcast(socket, network::find_request.data(), static_cast<int>(network::find_request.size()),
                           network::segment_port);
  try {
    collect_replies(socket);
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
