// The real-time status answers decoded: every bit of every answer as a row, the test that tells a
// status answer from other bytes, and the text.

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "api/status.h"

namespace {

using ravo::api::Status;

// 0x12 is every answer with nothing to report: bits 1 and 4, always set.
constexpr std::array<std::uint8_t, 4> quiet = {0x12, 0x12, 0x12, 0x12};

using Flag = bool Status::*;

// One row flips a single bit of the quiet answers and names the flags that must then differ from
// the quiet printer's. An empty list is a real expectation too: flipping that bit must leave every
// listed flag as it was.
struct BitRow {
  // Counted from 1, so the test indexes the answers with answer - 1.
  int answer;  // DLE EOT n
  int bit;
  // Differ means toggled, not set: online goes from true to false while the other flags go from
  // false to true, and one list covers both directions.
  std::vector<Flag> changed;  // the flags that differ from the quiet printer's
  const char* why;
};

// All 32 bits have a row, including bits 1 and 4, where the flip clears a bit that is normally
// set. Some flags have several sources: paper_out comes from answer 2 bit 5 and from answer 4 bits
// 5 and 6, and each must raise it alone.
const BitRow bit_rows[] = {
    {1, 0, {}, "always clear; means nothing"},
    {1, 1, {}, "always set"},
    {1, 2, {&Status::drawer_high}, "drawer connector pin 3 high"},
    {1, 3, {&Status::online}, "off line"},
    {1, 4, {}, "always set"},
    {1, 5, {&Status::waiting_for_recovery}, "waiting for online recovery"},
    {1, 6, {&Status::feed_button}, "feed button pressed"},
    {1, 7, {}, "always clear"},
    {2, 0, {}, ""},
    {2, 1, {}, ""},
    {2, 2, {&Status::cover_open}, "cover open"},
    {2, 3, {&Status::feed_button}, "paper fed by the button"},
    {2, 4, {}, ""},
    {2, 5, {&Status::paper_out}, "printing stopped by the paper end"},
    {2, 6, {&Status::error}, "an error"},
    {2, 7, {}, ""},
    {3, 0, {}, ""},
    {3, 1, {}, ""},
    {3, 2, {}, "not used"},
    {3, 3, {&Status::cutter_error}, "autocutter error"},
    {3, 4, {}, ""},
    {3, 5, {&Status::unrecoverable_error}, "unrecoverable error"},
    {3, 6, {&Status::auto_recoverable_error}, "auto-recoverable error"},
    {3, 7, {}, ""},
    {4, 0, {}, ""},
    {4, 1, {}, ""},
    {4, 2, {&Status::paper_near_end}, "near-end sensor, first bit"},
    {4, 3, {&Status::paper_near_end}, "near-end sensor, second bit"},
    {4, 4, {}, ""},
    {4, 5, {&Status::paper_out}, "paper-end sensor, first bit"},
    {4, 6, {&Status::paper_out}, "paper-end sensor, second bit"},
    {4, 7, {}, ""},
};

// The tests loop over this list to compare flags, so a flag added to Status goes unchecked until
// it is added here as well.
const std::vector<Flag> all_flags = {
    &Status::online,
    &Status::cover_open,
    &Status::feed_button,
    &Status::paper_near_end,
    &Status::paper_out,
    &Status::drawer_high,
    &Status::error,
    &Status::cutter_error,
    &Status::unrecoverable_error,
    &Status::auto_recoverable_error,
    &Status::waiting_for_recovery,
};

TEST(StatusDecoding, QuietPrinterIsOnlineAndNothingElse) {
  const Status status = ravo::api::decode_status(quiet);
  EXPECT_EQ(status.raw, quiet);
  for (Flag flag : all_flags) EXPECT_EQ(status.*flag, flag == &Status::online);
}

TEST(StatusDecoding, EveryBitOfEveryAnswer) {
  const Status base = ravo::api::decode_status(quiet);
  for (const BitRow& row : bit_rows) {
    std::array<std::uint8_t, 4> answers = quiet;
    // XOR flips the bit whichever way it stands: answer 1 bit 3 turns 0x12 into 0x1A, and bit 4
    // turns it into 0x02.
    answers[static_cast<std::size_t>(row.answer - 1)] ^= static_cast<std::uint8_t>(1 << row.bit);
    const Status status = ravo::api::decode_status(answers);
    EXPECT_EQ(status.raw, answers);
    for (Flag flag : all_flags) {
      bool expected = base.*flag;
      for (Flag changed : row.changed)
        if (changed == flag) expected = !expected;
      EXPECT_EQ(status.*flag, expected) << "DLE EOT " << row.answer << " bit " << row.bit << ": " << row.why;
    }
  }
}

TEST(StatusDecoding, OneAnswerAloneSetsOnlyItsOwnFlags) {
  // As a reader that has only the answer to DLE EOT 2 would use it.
  Status status;
  // 0x76 has bits 2, 5 and 6 set besides the fixed 1 and 4. Answer 1 is never decoded here, so
  // online must still be false, as in a fresh Status.
  ravo::api::decode_answer(2, 0x76, status);  // cover open, stopped by paper end, error
  EXPECT_TRUE(status.cover_open && status.paper_out && status.error);
  EXPECT_FALSE(status.online || status.cutter_error || status.paper_near_end);
  // A later answer adds to a shared flag, never clears it.
  ravo::api::decode_answer(4, 0x12, status);
  // 0x12 has both paper-end bits of answer 4 clear, yet the flag raised by answer 2 has to
  // survive.
  EXPECT_TRUE(status.paper_out);
  EXPECT_EQ(status.raw[1], 0x76);
  EXPECT_EQ(status.raw[3], 0x12);
}

TEST(StatusDecoding, StatusAnswersAreTheBytesWithBits1And4SetAnd0And7Clear) {
  struct Row {
    std::uint8_t byte;
    bool answer;
  } rows[] = {{0x12, true},  {0x16, true},  {0x7E, true},  {0x1E, true},  {0x13, false}, {0x92, false},
              {0x10, false}, {0x02, false}, {0x00, false}, {0xFF, false}, {0x0A, false}, {0x41, false}};
  for (const Row& row : rows) EXPECT_EQ(ravo::api::is_status_answer(row.byte), row.answer) << int{row.byte};
  int answers = 0;
  // The counter is an int because a std::uint8_t would wrap to 0 after 255 and the loop would not
  // end. Four free bits give 2 to the power 4, or 16, accepted bytes.
  for (int byte = 0; byte < 256; ++byte) answers += ravo::api::is_status_answer(static_cast<std::uint8_t>(byte));
  EXPECT_EQ(answers, 16);  // bits 2, 3, 5, 6 free
}

TEST(StatusDecoding, Text) {
  struct Row {
    std::array<std::uint8_t, 4> answers;
    const char* text;
  } rows[] = {
      {quiet, "online"},
      {{0x12, 0x12, 0x12, 0x1E}, "online, paper near end"},
      {{0x1A, 0x76, 0x12, 0x72}, "offline, cover open, paper out, error"},
      {{0x3E, 0x1A, 0x7A, 0x12},
       "offline, feed button, cutter error, unrecoverable error, auto-recoverable error, "
       "waiting for recovery, drawer pin high"},
  };
  // In the third row paper_out is raised by three bits (0x76 bit 5, 0x72 bits 5 and 6) but is
  // named once.
  for (const Row& row : rows) EXPECT_EQ(ravo::api::status_text(ravo::api::decode_status(row.answers)), row.text);
}

TEST(StatusDecoding, TextIntoABuffer) {
  const Status status = ravo::api::decode_status({0x12, 0x12, 0x12, 0x1E});
  const std::string text = "online, paper near end";
  char buffer[64];
  EXPECT_EQ(ravo::api::status_text(status, buffer, sizeof buffer), static_cast<int>(text.size()));
  EXPECT_EQ(std::string(buffer), text);
  // Exactly room for the text and its NUL, and one byte less.
  EXPECT_EQ(ravo::api::status_text(status, buffer, text.size() + 1), static_cast<int>(text.size()));
  // The text has 22 characters and needs 23 bytes with its NUL, so a size of 22 is refused instead
  // of being cut short.
  EXPECT_EQ(ravo::api::status_text(status, buffer, text.size()), -1);
  // The earlier calls left the full text in the buffer, so an empty string here shows that the
  // refused call cleared it.
  EXPECT_EQ(buffer[0], '\0');
  EXPECT_EQ(ravo::api::status_text(status, nullptr, 64), -1);
}

}  // namespace
