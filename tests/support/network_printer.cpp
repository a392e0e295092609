/*
 * Plays the printer's end of a TCP connection: a loopback listener hands out accepted sockets,
 * each owned by a connection object that closes it on destruction. Reads go through a timed
 * receive, and a result of 0 or less ends a read loop.
 */
#include "network_printer.h"

namespace ravo::testing {

ByteVector PrinterConnection::receive_all(int quiet_ms) {
  ByteVector all;
  std::uint8_t chunk[65536];
  for (;;) {
    const int got = sockets::receive_within(socket_, chunk, sizeof chunk, quiet_ms);
    if (got <= 0) return all;
    all.insert(all.end(), chunk, chunk + got);
  }
}

ByteVector PrinterConnection::receive(std::size_t count, int wait_ms) {
  ByteVector all;
  std::uint8_t chunk[65536];
  while (all.size() < count) {
    // Asks for no more than is still missing, so later bytes stay in the socket for the next read.
    const std::size_t want = count - all.size() < sizeof chunk ? count - all.size() : sizeof chunk;
    const int got = sockets::receive_within(socket_, chunk, static_cast<int>(want), wait_ms);
    if (got <= 0) break;
    all.insert(all.end(), chunk, chunk + got);
  }
  return all;
}

// Data still waiting makes this false and costs one byte, so drain the connection first.
bool PrinterConnection::closed_by_library(int wait_ms) {
  std::uint8_t byte;
  return sockets::receive_within(socket_, &byte, 1, wait_ms) == 0;
}

void PrinterConnection::send(const ByteVector& bytes) {
  sockets::send_all(socket_, bytes.data(), static_cast<int>(bytes.size()));
}

void PrinterConnection::reset() {
  sockets::reset(socket_);
  // Forgotten here so that the destructor does not close the old handle again.
  socket_ = -1;
}

NetworkPrinter::NetworkPrinter(int backlog) : listener_(sockets::listen_tcp(sockets::loopback, backlog, port_)) {}

NetworkPrinter::~NetworkPrinter() { stop(); }

std::unique_ptr<PrinterConnection> NetworkPrinter::accept(int wait_ms) {
  const sockets::Socket connection = sockets::accept_within(listener_, wait_ms);
  return connection < 0 ? nullptr : std::make_unique<PrinterConnection>(connection);
}

void NetworkPrinter::stop() {
  sockets::close(listener_);
  listener_ = -1;
}

}  // namespace ravo::testing
