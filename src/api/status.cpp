#include "api/status.h"

#include <cstring>

namespace ravo::api {

namespace {

// One bit of one answer and the flag it sets. `when_clear`: the flag is set by the bit being 0.
struct StatusBit {
  int answer;  // n of DLE EOT n
  std::uint8_t mask;
  bool Status::*flag;
  bool when_clear = false;
};

constexpr StatusBit status_bits[] = {
    // DLE EOT 1: printer status
    {1, 0x04, &Status::drawer_high},
    {1, 0x08, &Status::online, true},  // bit 3: off line
    {1, 0x20, &Status::waiting_for_recovery},
    {1, 0x40, &Status::feed_button},
    // DLE EOT 2: off-line cause
    {2, 0x04, &Status::cover_open},
    {2, 0x08, &Status::feed_button},  // paper being fed by the button
    {2, 0x20, &Status::paper_out},    // printing stopped by the paper end
    {2, 0x40, &Status::error},
    // DLE EOT 3: error cause
    {3, 0x08, &Status::cutter_error},
    {3, 0x20, &Status::unrecoverable_error},
    {3, 0x40, &Status::auto_recoverable_error},
    // DLE EOT 4: paper sensors, two bits each
    {4, 0x0C, &Status::paper_near_end},
    {4, 0x60, &Status::paper_out},
};

// The words, in the order the text gives them.
struct StatusWord {
  bool Status::*flag;
  const char* word;
};

constexpr StatusWord status_words[] = {
    {&Status::cover_open, "cover open"},
    {&Status::paper_out, "paper out"},
    {&Status::paper_near_end, "paper near end"},
    {&Status::feed_button, "feed button"},
    {&Status::error, "error"},
    {&Status::cutter_error, "cutter error"},
    {&Status::unrecoverable_error, "unrecoverable error"},
    {&Status::auto_recoverable_error, "auto-recoverable error"},
    {&Status::waiting_for_recovery, "waiting for recovery"},
    {&Status::drawer_high, "drawer pin high"},
};

}  // namespace

void decode_answer(int n, std::uint8_t answer, Status& status) {
  if (n < 1 || n > 4) return;
  status.raw[static_cast<std::size_t>(n - 1)] = answer;
  for (const StatusBit& bit : status_bits) {
    if (bit.answer != n) continue;
    const bool says = ((answer & bit.mask) != 0) != bit.when_clear;
    // A flag read from a clear bit has this answer alone behind it; the others may be shared.
    status.*bit.flag = bit.when_clear ? says : status.*bit.flag || says;
  }
}

Status decode_status(const std::array<std::uint8_t, 4>& answers) {
  Status status;
  for (int n = 1; n <= 4; ++n) decode_answer(n, answers[static_cast<std::size_t>(n - 1)], status);
  return status;
}

std::string status_text(const Status& status) {
  std::string text = status.online ? "online" : "offline";
  for (const StatusWord& word : status_words)
    if (status.*word.flag) text.append(", ").append(word.word);
  return text;
}

int status_text(const Status& status, char* buffer, std::size_t capacity) {
  if (buffer == nullptr) return -1;
  const std::string text = status_text(status);
  if (text.size() + 1 > capacity) {
    if (capacity > 0) buffer[0] = '\0';
    return -1;
  }
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  return static_cast<int>(text.size());
}

}  // namespace ravo::api
