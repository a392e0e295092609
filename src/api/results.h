#pragma once
// libravo's result codes inside the core, with the values of the public header's RAVO_* names, for the
// code that is built before and beneath that header.

namespace ravo::api {

inline constexpr int result_ok = 0;
inline constexpr int result_argument = -1;   // null, out of range, malformed
inline constexpr int result_not_found = -2;  // no such device, host or file
inline constexpr int result_refused = -3;    // connection refused, device busy
inline constexpr int result_timeout = -4;
inline constexpr int result_closed = -5;  // the printer hung up
inline constexpr int result_io = -6;      // any other operating-system error
inline constexpr int result_no_memory = -7;
inline constexpr int result_unsupported = -8;  // not on this platform or this transport
inline constexpr int result_cancelled = -10;

}  // namespace ravo::api
