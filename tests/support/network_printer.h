#pragma once
// A network printer on loopback for the tests: a TCP listener on 127.0.0.1 at a port of its own, whose
// connections the test accepts, reads and answers on.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "hex.h"
#include "test_socket.h"

namespace ravo::testing {

// One accepted connection: the printer's end.
class PrinterConnection {
 public:
  explicit PrinterConnection(sockets::Socket socket) : socket_(socket) {}
  ~PrinterConnection() { sockets::close(socket_); }
  PrinterConnection(const PrinterConnection&) = delete;
  PrinterConnection& operator=(const PrinterConnection&) = delete;

  // Everything that arrives until nothing more comes for quiet_ms or the library closes its end.
  ByteVector receive_all(int quiet_ms = 100);
  // Reads until `count` bytes came, the library closed, or nothing came for wait_ms.
  ByteVector receive(std::size_t count, int wait_ms = 2000);
  // True when the library closed its end (a read gives the end of the stream) within wait_ms.
  bool closed_by_library(int wait_ms = 1000);
  void send(const ByteVector& bytes);
  // Drops the connection with a reset, as a printer that is switched off mid-job.
  void reset();

 private:
  sockets::Socket socket_;
};

class NetworkPrinter {
 public:
  explicit NetworkPrinter(int backlog = 8);
  ~NetworkPrinter();
  NetworkPrinter(const NetworkPrinter&) = delete;
  NetworkPrinter& operator=(const NetworkPrinter&) = delete;

  bool ready() const { return listener_ >= 0; }
  int port() const { return port_; }
  // 127.0.0.1 as the library's int address.
  static constexpr int address = static_cast<int>(sockets::loopback);
  // The next connection, or nullptr when none arrives within wait_ms.
  std::unique_ptr<PrinterConnection> accept(int wait_ms = 2000);
  // Stops listening: connects to the port are refused from now on.
  void stop();

 private:
  sockets::InUse sockets_in_use_;
  std::uint16_t port_ = 0;  // before listener_, which sets it
  sockets::Socket listener_ = -1;
};

}  // namespace ravo::testing
