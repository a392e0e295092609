// Network ports: InitNetSev, uniInitNetSev, CloseNetServ, uniCloseNetServ, ConnectNetPort,
// ConnectNetPortByIp, WriteToNetPort, ReadFromNetPort, CloseNetPor. WriteToNetPort is the Net family's
// writer.

#include <new>

#include "export_bodies.h"
#include "network/address_text.h"
#include "network/connect.h"
#include "network/net_entry.h"
#include "network/net_registry.h"
#include "platform/sockets.h"
#include "result_codes.h"

namespace {

using namespace ravo;

// Registers a connection, or closes it when the registry cannot grow.
int register_connection(std::int32_t address, std::int32_t port, const network::Connection& made) {
  // A failed connect passes its code on unchanged and registers nothing, so made.socket is used
  // only after code 0.
  if (made.code != 0) return made.code;
  try {
    return network::network_ports.append(network::NetRecord{address, port, made.socket});
  } catch (const std::bad_alloc&) {
    // No entry holds the socket at this point, so CloseNetPor could never reach it. Without this
    // close it would stay open with no way to end it.
    platform::close_socket(made.socket);
    return codes::connect::no_socket;
  }
}

}  // namespace

int ravo::body::InitNetSev() { return platform::start_sockets() ? 1 : 0; }
int ravo::body::uniInitNetSev() { return InitNetSev(); }

int ravo::body::CloseNetServ() { return platform::stop_sockets() ? 1 : 0; }
int ravo::body::uniCloseNetServ() { return CloseNetServ(); }

int ravo::body::ConnectNetPort(int address, int port, int timeoutMs) {
  return register_connection(address, port, network::connect_blocking(address, port, timeoutMs));
}

// A text without four numbers is refused before any socket is made.
int ravo::body::ConnectNetPortByIp(const char* address, int port, int timeoutMs) {
  const auto number = network::address_from_text(address);
  // The test is for presence, not value: an address whose number is 0 or negative (a first part of
  // 128 or more sets bit 31) still goes on to ConnectNetPort.
  return number ? ConnectNetPort(*number, port, timeoutMs) : codes::connect::refused;
}

int ravo::body::WriteToNetPort(int port, const char* data, int length) {
  // The lambda runs on the entry found under this number; a number the registry does not know
  // gives unknown_port and nothing is written.
  return network::network_ports.with_entry(port, codes::net_write::unknown_port, [&](const network::NetRecord& entry) {
    return network::write_net_entry(entry, data, length);
  });
}

int ravo::body::ReadFromNetPort(int port, char* buffer, int size) {
  return network::network_ports.with_entry(port, codes::net_read::unknown_port, [&](const network::NetRecord& entry) {
    return network::read_net_entry(entry, buffer, size);
  });
}

int ravo::body::CloseNetPor(int port) {
  // The entry leaves the registry before its socket is closed, so a call that starts during the
  // close no longer finds it.
  const auto entry = network::network_ports.remove(port);
  return entry ? network::close_net_entry(*entry) : codes::net_close::unknown_port;
}
