#pragma once
// The printer's real-time status in words a program can use: the answers to DLE EOT 1 (printer),
// 2 (off-line cause), 3 (errors) and 4 (paper sensors) decoded into flags, and the flags as text.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace ravo::api {

struct Status {
  std::array<std::uint8_t, 4> raw{};  // the answers to DLE EOT 1, 2, 3, 4
  bool online = false;
  bool cover_open = false;
  bool feed_button = false;
  bool paper_near_end = false;
  bool paper_out = false;
  bool drawer_high = false;  // drawer kick-out connector pin 3 high
  bool error = false;
  bool cutter_error = false;
  bool unrecoverable_error = false;
  bool auto_recoverable_error = false;
  bool waiting_for_recovery = false;  // off line until the printer recovers by itself
};

// True for a byte that can be a status answer: bits 1 and 4 set, bits 0 and 7 clear. A printer with
// automatic status back, or an echoing line, sends other bytes too; a reader skips those.
constexpr bool is_status_answer(std::uint8_t byte) { return (byte & 0x93) == 0x12; }

// The flags that answer n (1 to 4, the n of DLE EOT n) speaks for, set from its byte; the other
// flags are left as they are. Flags that two answers share (paper out, the feed button) are set when
// either says so.
void decode_answer(int n, std::uint8_t answer, Status& status);

// All four answers decoded.
Status decode_status(const std::array<std::uint8_t, 4>& answers);

// The flags in words, "online" or "offline" first, then each condition present, joined by ", ":
// "online, paper near end".
std::string status_text(const Status& status);

// The text into buffer with its terminating NUL: its length, or -1 when the buffer is null or too
// small (then the buffer holds an empty string if it has room for one).
int status_text(const Status& status, char* buffer, std::size_t capacity);

}  // namespace ravo::api
