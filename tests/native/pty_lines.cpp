// On Linux every printer line is a new pseudo-terminal.

#include "printer_line.h"
#include "pseudo_terminal.h"

namespace ravo::testing {

namespace {

// Implements the PrinterLine interface with a pseudo-terminal that each line owns, passing sends
// and receives straight to it. The two factories hand out such lines.
class PtyLine : public PrinterLine {
 public:
  bool ready() const override { return true; }
  char* port_name() override { return const_cast<char*>(pty_.device().c_str()); }
  ByteVector receive_all(int quiet_ms) override { return pty_.receive_all(quiet_ms); }
  ByteVector receive(std::size_t count, int timeout_ms) override { return pty_.receive(count, timeout_ms); }
  void send(const ByteVector& bytes) override { pty_.send(bytes); }

 private:
  PseudoTerminal pty_;
};

}  // namespace

// The argument is ignored, so two calls with the same number still give two separate terminals.
std::unique_ptr<PrinterLine> serial_line(int) { return std::make_unique<PtyLine>(); }
std::unique_ptr<PrinterLine> parallel_line(int) { return std::make_unique<PtyLine>(); }
// These answers are constants, not the outcome of a probe.
bool second_open_is_refused() { return true; }
bool blocked_transfers_can_be_cancelled() { return true; }

}  // namespace ravo::testing
