// NET entries of the unified table: uniConnectNetPort, uniConnectNetPortByIp. Their transfers and close
// are write_net_entry, read_net_entry and close_net_entry, called by uniWrite, uniRead and uniClose.

#include <new>

#include "export_bodies.h"
#include "network/address_text.h"
#include "network/connect.h"
#include "platform/sockets.h"
#include "ports/registries.h"
#include "result_codes.h"

int ravo::body::uniConnectNetPort(int address, int port, int timeoutMs) {
  using namespace ravo;
  const network::Connection made = network::connect_bounded(address, port, timeoutMs);
  if (made.code != 0) return made.code;
  ports::UnifiedRecord entry{};
  entry.net = network::NetRecord{address, port, made.socket};
  entry.kind = ports::NET;
  try {
    return ports::unified_handles.append(entry);
  } catch (const std::bad_alloc&) {
    platform::close_socket(made.socket);
    return codes::connect::no_socket;
  }
}

// A text without four numbers is refused before any socket is made.
int ravo::body::uniConnectNetPortByIp(const char* address, int port, int timeoutMs) {
  const auto number = ravo::network::address_from_text(address);
  return number ? uniConnectNetPort(*number, port, timeoutMs) : ravo::codes::connect::refused;
}
