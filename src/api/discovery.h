#pragma once
// libravo's discovery and settings broadcast, over the segment protocol the compatibility exports speak
// (src/network), with results of their own: a search bounded by its caller's wait, answers folded by MAC,
// and a discovery port that cannot be bound reported rather than taken for an empty segment.

#include <cstddef>
#include <vector>

#include "network/segment_protocol.h"

namespace ravo::api {

// However many distinct printers a flood of replies names, no more are remembered (or counted).
inline constexpr std::size_t discovery_printer_limit = 65536;

// Broadcasts the discovery request and listens for wait_ms, whatever arrives: Result::ok with `printers`
// holding one reply per MAC (the first it gave), in the order they first answered; Result::err_io when the
// sockets cannot be started, the discovery port cannot be bound or the request cannot be sent.
int discover(int wait_ms, std::vector<network::SegmentReply>& printers);

// Broadcasts the settings datagram for the printer with this MAC: Result::ok once it is sent,
// Result::err_argument (nothing sent) for a text that is not an address of its kind ("00-11-22-AA-BB-CC"
// or with colons; "192.0.2.10") or a setting outside 0 to 255, Result::err_io when it cannot be sent.
int set_network(const char* mac, const char* ip, const char* mask, const char* gateway, int setting);

}  // namespace ravo::api
