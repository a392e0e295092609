// Under Wine every printer line is a COM or LPT name that the harness joins to a peer COM port.

#include "peer_port.h"
#include "ports.h"
#include "printer_line.h"

namespace ravo::testing {

namespace {

// Opens only the peer end, in the constructor. The port behind port_name() is left to the caller,
// so ready() says nothing about it.
class LinkedLine : public PrinterLine {
 public:
  explicit LinkedLine(const LinkedPort& port) : port_(port), peer_(port.peer_name) {}
  bool ready() const override { return peer_.is_open(); }
  char* port_name() override { return name(port_); }
  ByteVector receive_all(int quiet_ms) override { return peer_.receive_all(quiet_ms); }
  ByteVector receive(std::size_t count, int timeout_ms) override { return peer_.receive(count, timeout_ms); }
  void send(const ByteVector& bytes) override { peer_.send(bytes); }

 private:
  // A reference, so the port must outlive the line. Those passed below have static storage, as
  // their constexpr addresses require.
  const LinkedPort& port_;
  PeerPort peer_;
};

}  // namespace

std::unique_ptr<PrinterLine> serial_line(int index) {
  // index counts from 0 and is not checked: 0 gives com1, 2 gives com3, and anything else reads
  // past the array.
  static constexpr const LinkedPort* ports[] = {&com1, &com2, &com3};
  return std::make_unique<LinkedLine>(*ports[index]);
}

std::unique_ptr<PrinterLine> parallel_line(int index) {
  static constexpr const LinkedPort* ports[] = {&lpt1, &lpt2};
  return std::make_unique<LinkedLine>(*ports[index]);
}

bool second_open_is_refused() { return !running_under_wine(); }
bool blocked_transfers_can_be_cancelled() { return !running_under_wine(); }

}  // namespace ravo::testing
