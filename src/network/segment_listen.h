#pragma once
// The loop that listens for the printers' replies after a discovery request, for both kinds of caller:
// the compatibility export (until the segment falls silent, with its own limits) and libravo (for the
// time its caller gives, whatever arrives).

#include <cstdint>
#include <cstring>

#include "network/segment_protocol.h"
#include "platform/clock.h"
#include "platform/sockets.h"

namespace ravo::network {

struct ListenLimits {
  std::int64_t end_us;  // the search ends here (platform::monotonic_us), however busy the segment
  int silence_ms;       // and after this long without a datagram; negative: only at end_us
};

// Hands each datagram that arrives to take(bytes, length), which returns false to end the search. The
// deadline is checked before every wait, so a stream of datagrams cannot hold the caller past it.
template <class Take>
void listen_for_replies(platform::Socket socket, const ListenLimits& limits, Take&& take) {
  std::uint8_t buffer[receive_buffer_size];
  for (;;) {
    const int left = platform::ms_until(limits.end_us);
    if (left == 0) return;
    const int wait = limits.silence_ms >= 0 && limits.silence_ms < left ? limits.silence_ms : left;
    std::memset(buffer, 0, sizeof buffer);
    const int got = platform::receive_datagram(socket, buffer, static_cast<int>(sizeof buffer), wait);
    if (got < 0) return;  // silence, the end, or a socket that cannot be used
    // A datagram longer than the buffer reports its whole length, and so is no reply.
    if (!take(static_cast<const std::uint8_t*>(buffer), static_cast<std::size_t>(got))) return;
  }
}

}  // namespace ravo::network
