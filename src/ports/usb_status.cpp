// UsbReadStatues: the one command that waits for the printer's answer.

#include "export_bodies.h"
#include "platform/clock.h"
#include "result_codes.h"

using namespace ravo;

namespace {

constexpr std::uint32_t poll_interval_ms = 500;
constexpr int reply_buffer = 24;
using codes::usb_status::no_reply;
using codes::usb_status::not_sent;

}  // namespace

int ravo::body::UsbReadStatues(unsigned short port, int n, int timeoutMs) {
  char request[] = {0x10, 0x04, static_cast<char>(n)};  // DLE EOT n: transmit real-time status
  if (WriteUsb(port, request, 3) <= 0) return not_sent;
  // Unsigned 32-bit arithmetic: a tick that wraps still gives the right difference, and a negative
  // time-out is a wait of nearly 2^32 ms.
  const std::uint32_t start = platform::tick_ms();
  const auto limit = static_cast<std::uint32_t>(timeoutMs);
  char temp_recv[reply_buffer] = {};
  for (;;) {
    if (static_cast<std::uint32_t>(platform::tick_ms() - start) >= limit) return no_reply;
    platform::sleep_ms(poll_interval_ms);
    if (ReadUsb(port, temp_recv, reply_buffer) >= 1) return static_cast<signed char>(temp_recv[0]);
  }
}
