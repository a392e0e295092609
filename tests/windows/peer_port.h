#pragma once
// The other end of a null-modem link: the test harness joins each COM or LPT port the library opens to a
// second COM port, which the test opens itself to see what the library sent and to answer as a printer.

#include <windows.h>

#include <string>

#include "hex.h"

namespace ravo::testing {

class PeerPort {
 public:
  explicit PeerPort(const char* name);  // a name such as "\\\\.\\COM11"
  ~PeerPort();
  PeerPort(const PeerPort&) = delete;
  PeerPort& operator=(const PeerPort&) = delete;

  bool is_open() const { return handle_ != INVALID_HANDLE_VALUE; }
  // Everything that arrives until nothing more comes for quiet_ms.
  ByteVector receive_all(int quiet_ms = 100);
  // count bytes, or fewer when timeout_ms pass before they come.
  ByteVector receive(std::size_t count, int timeout_ms);
  void send(const ByteVector& bytes);

 private:
  HANDLE handle_;
};

// Wine gives device opens no sharing check, so a second open of an open port succeeds there.
bool running_under_wine();

}  // namespace ravo::testing
