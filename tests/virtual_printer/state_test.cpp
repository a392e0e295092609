// What the commands leave in the printer's state, and what it answers to status requests.

#include <gtest/gtest.h>

#include <functional>

#include "discovery.h"
#include "vp_support.h"

namespace ravo::vprinter::testing {
namespace {

// One row of the table below: the command bytes, written as hex, are run through a printer, and
// the predicate then judges the state they leave. A predicate looks only at the fields its row is
// about, so a row says nothing about the others.
struct StateCase {
  const char* what;
  const char* bytes;
  std::function<bool(const PrinterState&)> holds;
};

TEST(VirtualPrinterState, CommandsSetTheState) {
  const StateCase cases[] = {
      {"ESC ! selects font B, bold, double height and width, underline", "1B 21 B9",
       [](const PrinterState& s) {
         // B9 is 80 + 20 + 10 + 08 + 01: underline, double width, double height, bold and font B,
         // all taken from one parameter byte.
         return s.font == 1 && s.bold && s.height_times == 2 && s.width_times == 2 && s.underline == 1;
       }},
      {"GS ! sets width 3 and height 5", "1D 21 24",
       [](const PrinterState& s) { return s.width_times == 3 && s.height_times == 5; }},
      {"GS ! 77 is the largest size", "1D 21 77",
       [](const PrinterState& s) { return s.width_times == 8 && s.height_times == 8; }},
      {"ESC a 1 centres", "1B 61 01", [](const PrinterState& s) { return s.justification == 1; }},
      {"ESC a 32 (ASCII 2) right-aligns", "1B 61 32", [](const PrinterState& s) { return s.justification == 2; }},
      {"GS L and GS W in dots", "1D 4C 2C 00 1D 57 00 01",
       [](const PrinterState& s) { return s.left_margin == 44 && s.area_width == 256; }},
      {"GS P halves the unit, so ESC 3 doubles", "1D 50 00 65 1B 33 0A",
       [](const PrinterState& s) { return s.line_spacing == 20; }},
      {"ESC 2 restores the default spacing", "1B 33 50 1B 32",
       [](const PrinterState& s) { return s.line_spacing == 30; }},
      {"ESC D replaces the tabs", "1B 44 04 0A 00",
       [](const PrinterState& s) {
         // The 00 ends the list and is not a tab itself. Comparing the whole vector also shows
         // that the default tabs are gone. In the next row 04 is not above 08, so the list stays
         // at {8} and the later 10 is not taken.
         return s.tabs == std::vector<int>{4, 10};
       }},
      {"ESC D stops at a position not ascending", "1B 44 08 04 10 00",
       [](const PrinterState& s) { return s.tabs == std::vector<int>{8}; }},
      {"ESC t and ESC R", "1B 74 11 1B 52 03",
       [](const PrinterState& s) { return s.code_table == 17 && s.international == 3; }},
      {"FS & and FS !, FS S", "1C 26 1C 21 0C 1C 53 02 03",
       [](const PrinterState& s) {
         return s.kanji && s.kanji_modes == 0x0C && s.kanji_left == 2 && s.kanji_right == 3;
       }},
      {"ESC V, ESC {, GS B, ESC G, ESC -", "1B 56 01 1B 7B 01 1D 42 01 1B 47 01 1B 2D 02",
       [](const PrinterState& s) {
         // Five separate modes set in a row, each of which must survive the commands after it.
         // Underline is a number rather than a flag, hence the 2.
         return s.rotated && s.upside_down && s.reverse && s.double_strike && s.underline == 2;
       }},
      {"ESC L, ESC T, ESC W", "1B 4C 1B 54 03 1B 57 10 00 20 00 00 01 C8 00",
       [](const PrinterState& s) {
         // ESC W takes x, y, width and height as 16-bit values, low byte first: 10 00 is 16, 20 00
         // is 32, 00 01 is 256 and C8 00 is 200.
         return s.page_mode && s.page_direction == 3 && s.page_area.x == 16 && s.page_area.y == 32 &&
                s.page_area.width == 256 && s.page_area.height == 200;
       }},
      {"ESC S leaves page mode", "1B 4C 1B 53", [](const PrinterState& s) { return !s.page_mode; }},
      {"FF prints the page and leaves page mode", "1B 4C 41 0C", [](const PrinterState& s) { return !s.page_mode; }},
      {"barcode settings", "1D 68 50 1D 77 02 1D 48 03 1D 66 01",
       [](const PrinterState& s) {
         // Width 2 differs from the 3 a printer starts with, which the next row relies on: there
         // 09 is refused and the 3 remains.
         return s.barcode_height == 80 && s.barcode_width == 2 && s.hri_position == 3 && s.hri_font == 1;
       }},
      {"GS w out of range is ignored", "1D 77 09", [](const PrinterState& s) { return s.barcode_width == 3; }},
      {"QR settings in both forms", "1D 28 6B 30 67 08 1D 28 6B 03 00 31 45 33",
       [](const PrinterState& s) { return s.qr_module == 8 && s.qr_level == 4; }},
      {"the dialect's level bytes 48 49 50 51", "1D 28 6B 30 69 50",
       [](const PrinterState& s) { return s.qr_level == 3; }},
      {"short-form store drops the C string's NUL", "1D 28 6B 30 80 04 00 61 62 63 00",
       [](const PrinterState& s) { return s.qr_data == "abc"; }},
      {"PDF417 settings",
       "1D 28 6B 03 00 30 41 05 1D 28 6B 03 00 30 43 02 1D 28 6B 04 00 30 45 30 33 1D 28 6B 03 00 30 46 01",
       [](const PrinterState& s) {
         // The two bytes after 1D 28 6B count what follows them: 03 00 covers 30 41 05 (columns
         // 5), while the level needs 04 00 because it carries an extra 30 before its value. That
         // value is the ASCII digit 33, stored as 3.
         return s.pdf_columns == 5 && s.pdf_module == 2 && s.pdf_level == 3 && s.pdf_truncated;
       }},
      {"drawer pulses by ESC p and DLE DC4, buzzer by ESC B and ESC C",
       "1B 70 00 19 FA 10 14 01 00 05 1B 42 01 01 1B 43 01 01 01",
       [](const PrinterState& s) { return s.drawer_pulses == 2 && s.buzzer_sounds == 2; }},
      {"ESC = 0 makes the printer ignore data until ESC = 1", "1B 3D 00 1B 45 01 1B 3D 01",
       [](const PrinterState& s) { return s.enabled && !s.bold; }},
      {"ESC @ restores the defaults", "1B 21 B9 1B 61 02 1D 4C 10 00 1B 40",
       [](const PrinterState& s) { return s.font == 0 && !s.bold && s.justification == 0 && s.left_margin == 0; }},
      {"a macro replays its commands", "1D 3A 1B 45 01 1D 3A 1B 40 1D 5E 01 00 00",
       [](const PrinterState& s) { return s.bold; }},
      {"GS ( A starts the hexadecimal dump", "1D 28 41 02 00 00 01", [](const PrinterState& s) { return s.hex_dump; }},
  };
  // A failed row is reported by its description and the remaining rows still run.
  for (const StateCase& c : cases) EXPECT_TRUE(c.holds(run(hex(c.bytes)).state)) << c.what;
}

struct StatusCase {
  // A bit set, so conditions can be joined with |; 0 means that none holds.
  std::uint32_t conditions;
  const char* request;
  const char* answer;
};

// The DLE EOT answers build on 12, the byte for nothing to report. An open drawer adds 04 (16); an
// open cover adds 08 to request 1 (1A) but 04 + 40 to request 2 (56). Paper out sets the near-end
// bits too: 12 + 0C + 60 is 7E.
TEST(VirtualPrinterStatus, AnswersFollowTheCondition) {
  const StatusCase cases[] = {
      {0, "10 04 01", "12"},
      {0, "10 04 02", "12"},
      {0, "10 04 03", "12"},
      {0, "10 04 04", "12"},
      {Condition::drawer_open, "10 04 01", "16"},
      {Condition::cover_open, "10 04 01", "1A"},  // offline
      {Condition::cover_open, "10 04 02", "56"},
      {Condition::paper_out, "10 04 02", "72"},
      {Condition::error, "10 04 03", "1A"},
      {Condition::paper_near_end, "10 04 04", "1E"},
      {Condition::paper_out, "10 04 04", "7E"},
      {0, "10 04 05", ""},  // no such request: no answer
      {Condition::paper_near_end, "1D 72 01", "03"},
      {Condition::paper_out, "1D 72 31", "0F"},
      {Condition::drawer_open, "1D 72 02", "01"},
      {0, "1D 72 02", "00"},
      {Condition::cover_open | Condition::paper_out, "1D 61 FF", "38 00 0F 00"},
      {0, "1D 61 00", ""},
      {0, "1D 49 43", "5F 56 69 72 74 75 61 6C 20 50 72 69 6E 74 65 72 00"},
      // DLE ENQ 1 recovers from the recoverable error
      {Condition::error, "10 05 01 10 04 03", "12"},
  };
  for (const StatusCase& c : cases) {
    // All reply bytes are compared, so an extra one fails as well. In the DLE ENQ row this shows
    // that recovering sends nothing itself: the single 12 belongs to the status request after it.
    EXPECT_EQ(run(hex(c.request), c.conditions).replies, hex(c.answer))
        << c.request << " in " << conditions_text(c.conditions);
  }
}

// Drives an Interpreter directly, since the condition has to change between two steps of the same
// session.
TEST(VirtualPrinterStatus, AutomaticStatusBackAnswersEachChange) {
  static Fonts fonts;
  // Declared before the interpreter, as replies is, so that both are still alive for as long as it
  // can use them.
  PrinterStatus status;
  Bytes replies;
  // Finished pages are thrown away; replies are appended, so each check below sees everything sent
  // since the start.
  Interpreter interpreter(
      status, fonts, {}, [](const Bitmap&) {},
      [&](std::span<const std::uint8_t> r) { replies.insert(replies.end(), r.begin(), r.end()); });
  // Switching the automatic status on is itself answered at once, with four bytes for the present
  // condition.
  interpreter.feed(hex("1D 61 FF"));
  EXPECT_EQ(replies, hex("10 00 00 00"));
  status.set(Condition::paper_out);
  interpreter.poll();
  interpreter.poll();  // once per change
  // Four bytes were added, not eight. The first is 10 + 08 for offline, and the third carries the
  // paper bits 0F.
  EXPECT_EQ(replies, hex("10 00 00 00 18 00 0F 00"));
  interpreter.feed(hex("1D 61 00"));
  // Paper coming back is a change that would be reported if the reports were still on; the count
  // staying at 8 shows that they are off.
  status.set(0);
  interpreter.poll();
  EXPECT_EQ(replies.size(), 8u);
}

TEST(VirtualPrinterStatus, ConditionNames) {
  EXPECT_EQ(parse_conditions("online"), 0u);
  EXPECT_EQ(parse_conditions("paper-out,cover-open"), Condition::paper_out | Condition::cover_open);
  // An unknown name yields no value at all, which keeps it apart from "online", a valid 0.
  EXPECT_EQ(parse_conditions("paper-gone"), std::nullopt);
  EXPECT_EQ(conditions_text(Condition::drawer_open | Condition::error), "drawer-open,error");
}

// The steps share id and changed and build on each other: a save rewrites id in place, and the
// later datagrams meet what it left.
TEST(VirtualPrinterDiscovery, AnswersFindAndTakesSettingsForItsMac) {
  NetworkIdentity id;
  id.mac = {0x00, 0x11, 0x22, 0xAA, 0xBB, 0xCC};
  id.ip = {192, 168, 1, 100};
  id.mask = {255, 255, 255, 0};
  id.gateway = {192, 168, 1, 1};
  bool changed = false;
  const Bytes reply = answer_datagram(ascii("QM0001FIND"), id, changed);
  // After the text come the MAC, two zero bytes, address, mask, gateway, the port with its low
  // byte first (8C 23 is 0x238C, 9100) and one last byte, which format_identity prints as the
  // final field.
  EXPECT_EQ(reply, ascii("QM0001FOUND") + hex("00 11 22 AA BB CC 00 00 C0 A8 01 64 FF FF FF 00 C0 A8 01 01 8C 23 00"));
  EXPECT_FALSE(changed);
  EXPECT_EQ(format_identity(id), "00-11-22-AA-BB-CC|192.168.1.100|255.255.255.0|192.168.1.1|9100|0");

  const Bytes save = ascii("QM0001SAVE") + hex("00 11 22 AA BB CC 00 00 C0 A8 01 32 FF FF FF 00 C0 A8 01 01 8C 23 01");
  // An assertion that stops the test, because the fixed offsets used further down depend on this
  // layout.
  ASSERT_EQ(save.size(), save_request_size);
  // A save gets no reply; changed is the only sign to the caller that it was accepted.
  EXPECT_TRUE(answer_datagram(save, id, changed).empty());
  EXPECT_TRUE(changed);
  EXPECT_EQ(format_identity(id), "00-11-22-AA-BB-CC|192.168.1.50|255.255.255.0|192.168.1.1|9100|1");

  Bytes other = save;
  // Ten bytes of text put the MAC at 10 to 15 and the address at 18 to 21, so these two lines
  // alter the last byte of each.
  other[15] = 0xCD;  // another printer's MAC
  other[21] = 0x33;
  answer_datagram(other, id, changed);
  // changed was still true from the save before, so the call must clear it itself when it ignores
  // a datagram.
  EXPECT_FALSE(changed);
  // other lengths and texts are no requests
  EXPECT_TRUE(answer_datagram(ascii("QM0001FIN"), id, changed).empty());
  EXPECT_TRUE(answer_datagram(ascii("qm0001find"), id, changed).empty());
  // One byte short of a full save request, though its text and MAC match.
  EXPECT_TRUE(answer_datagram(Bytes(save.begin(), save.end() - 1), id, changed).empty());
  EXPECT_FALSE(changed);
}

}  // namespace
}  // namespace ravo::vprinter::testing
