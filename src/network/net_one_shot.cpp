// One-shot network writes: Netportwrite, NetportwriteByIp. Each starts sockets, connects, sends the
// caller's bytes in pieces, closes and stops sockets within the call. The connection is the call's own
// and never enters the network registry, so another thread's ids never reach it, nor its id theirs.

#include "base/pieces.h"
#include "export_bodies.h"
#include "network/address_text.h"
#include "network/connect.h"
#include "platform/sockets.h"
#include "result_codes.h"

namespace {

using namespace ravo::codes::net_one_shot;

}  // namespace

int ravo::body::Netportwrite(int address, int port, int timeoutMs, unsigned int length, const char* data) {
  using namespace ravo;
  // Nothing to send from, or a length no job has (see impossible_length): nothing is opened.
  if ((data == nullptr && length > 0) || base::impossible_length(length)) return send_failed;
  if (!platform::start_sockets()) return not_started;
  const network::Connection made = network::connect_blocking(address, port, timeoutMs);
  if (made.code != 0) {
    platform::stop_sockets();
    return not_connected;
  }
  const bool sent = base::write_in_pieces(data, length, [&](const char* piece, int piece_length) {
    return platform::send_bytes(made.socket, piece, piece_length);
  });
  platform::close_socket(made.socket);
  platform::stop_sockets();
  return sent ? all_sent : send_failed;
}

// A text without four numbers connects nowhere.
int ravo::body::NetportwriteByIp(const char* address, int port, int timeoutMs, unsigned int length, const char* data) {
  const auto number = ravo::network::address_from_text(address);
  return number ? Netportwrite(*number, port, timeoutMs, length, data) : not_connected;
}
