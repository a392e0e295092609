// One-shot network writes: Netportwrite, NetportwriteByIp. Each starts sockets, connects, sends the
// caller's bytes in pieces, closes and stops sockets within the call. The connection is the call's own
// and never enters the network registry, so another thread's ids never reach it, nor its id theirs.

#include "RavoPrinterDll.h"
#include "base/pieces.h"
#include "network/address_text.h"
#include "network/connect.h"
#include "platform/sockets.h"

namespace {

constexpr int all_sent = 0;
constexpr int not_started = -1;
constexpr int not_connected = -2;
constexpr int send_failed = -3;

}  // namespace

int Netportwrite(int address, int port, int timeoutMs, unsigned int length, const char* data) {
  using namespace ravo;
  if (data == nullptr && length > 0) return send_failed;  // nothing to send from: nothing is opened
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
int NetportwriteByIp(const char* address, int port, int timeoutMs, unsigned int length, const char* data) {
  const auto number = ravo::network::address_from_text(address);
  return number ? Netportwrite(*number, port, timeoutMs, length, data) : not_connected;
}
