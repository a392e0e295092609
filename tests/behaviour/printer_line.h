#pragma once
// A printer at the end of a line that the library opens by name. The behaviour tests are written once
// against this and run in both test programs: on Linux the line is a pseudo-terminal whose master the test
// holds; under Wine it is a COM or LPT port joined to a peer COM port that the test opens.

#include <cstddef>
#include <memory>

#include "hex.h"

namespace ravo::testing {

class PrinterLine {
 public:
  virtual ~PrinterLine() = default;
  virtual bool ready() const = 0;
  // The name the library is given.
  virtual char* port_name() = 0;
  // Everything the library sent, until nothing more comes for quiet_ms.
  virtual ByteVector receive_all(int quiet_ms = 100) = 0;
  // What the library sent: count bytes, or fewer when timeout_ms pass before they come.
  virtual ByteVector receive(std::size_t count, int timeout_ms = 2000) = 0;
  // Bytes from the printer to the library.
  virtual void send(const ByteVector& bytes) = 0;
};

// Each test program provides these: up to three serial lines and two parallel lines at a time.
std::unique_ptr<PrinterLine> serial_line(int index);
std::unique_ptr<PrinterLine> parallel_line(int index);

// Wine gives device opens no sharing check, so there a second open of an open port succeeds.
bool second_open_is_refused();

// Wine cancels no serial transfer that is blocked in the system, so there a close cannot end one: it
// waits until the transfer ends by itself.
bool blocked_transfers_can_be_cancelled();

}  // namespace ravo::testing
