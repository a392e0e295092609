#pragma once
// A pseudo-terminal standing in for a printer: the library opens the device path, the test holds the
// master side and sees every byte the library writes, and can answer as the printer would.

#include <termios.h>

#include <string>

#include "hex.h"

namespace ravo::testing {

class PseudoTerminal {
 public:
  // raw: bytes pass unchanged whether or not the library sets the line; otherwise the system's defaults.
  explicit PseudoTerminal(bool raw = true);
  ~PseudoTerminal();
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  const std::string& device() const { return device_; }
  // The terminal settings of the library's side, read through the master (no second open needed,
  // which an exclusive open would refuse to anyone but root).
  termios line_settings() const;

  // Bytes the library wrote: up to count of them, waiting at most timeout_ms in all.
  ByteVector receive(std::size_t count, int timeout_ms = 2000);
  // Everything the library wrote until nothing more arrives for quiet_ms.
  ByteVector receive_all(int quiet_ms = 100);
  // Bytes from the printer to the library.
  void send(const ByteVector& bytes);
  // Closes the master side, as a printer that goes away: the library's side sees a hang-up.
  void hang_up();

 private:
  int master_ = -1;
  std::string device_;
};

}  // namespace ravo::testing
