// Handlers of the character commands: print data, styles, sizes, tables and double-byte characters.

#include <algorithm>

#include "handler_support.h"
#include "pictures.h"

namespace ravo::vprinter::handlers {

void print_text(Printer& p, const Command& c) { p.text(c.bytes); }

void right_spacing(Printer& p, const Command& c) { p.s().right_spacing = arg(c, 2); }

// One byte sets five styles together, so a clear bit resets its style instead of leaving it as it
// was. For example n = 0x38 gives font 0, bold, double height, double width and no underline.
void print_modes(Printer& p, const Command& c) {  // ESC ! n
  PrinterState& s = p.s();
  const int n = arg(c, 2);
  s.font = n & 0x01;
  s.bold = n & 0x08;
  s.height_times = (n & 0x10) ? 2 : 1;
  s.width_times = (n & 0x20) ? 2 : 1;
  s.underline = (n & 0x80) ? 1 : 0;
}

// Keeping the low four bits lets the ASCII digit work like the number: 0x31 gives 1. Anything
// above 2 is held at 2.
void underline(Printer& p, const Command& c) { p.s().underline = std::min(arg(c, 2) & 0x0F, 2); }
// Only bit 0 counts, so 1 and the digit 49 switch it on, while 0 and 48 switch it off.
void emphasized(Printer& p, const Command& c) { p.s().bold = arg(c, 2) & 1; }
void double_strike(Printer& p, const Command& c) { p.s().double_strike = arg(c, 2) & 1; }
// Takes the number 1 or its ASCII digit 49; every other value falls back to font 0.
void select_font(Printer& p, const Command& c) { p.s().font = (arg(c, 2) == 1 || arg(c, 2) == 49) ? 1 : 0; }
void international_set(Printer& p, const Command& c) { p.s().international = arg(c, 2); }
void code_table(Printer& p, const Command& c) { p.s().code_table = arg(c, 2); }
void rotation(Printer& p, const Command& c) { p.s().rotated = (arg(c, 2) & 1) != 0; }
void upside_down(Printer& p, const Command& c) { p.s().upside_down = arg(c, 2) & 1; }
void reverse(Printer& p, const Command& c) { p.s().reverse = arg(c, 2) & 1; }
void user_character_set(Printer& p, const Command& c) { p.s().user_characters = arg(c, 2) & 1; }

// Bits 4 to 6 hold the width and bits 0 to 2 the height, each stored as one less than the factor,
// so both range from 1 to 8. For example n = 0x12 gives width 2 and height 3.
void character_size(Printer& p, const Command& c) {  // GS ! n
  p.s().width_times = ((arg(c, 2) >> 4) & 7) + 1;
  p.s().height_times = (arg(c, 2) & 7) + 1;
}

// Walks the characters from c1 to c2 after a five-byte head. Each has its own width byte x, so the
// place of one is known only after stepping over those before it. The loop also ends when the data
// runs out, leaving the remaining codes as they were.
void define_user_characters(Printer& p, const Command& c) {  // ESC & y c1 c2 [x d1..d(y·x)]...
  const Bytes b = c.bytes;
  const int y = arg(c, 2);
  std::size_t at = 5;
  for (int code = arg(c, 3); code <= arg(c, 4) && at < b.size(); ++code) {
    const int x = b[at];
    // characters are up to 4 bytes (32 dots) high and 48 dots wide; others are skipped
    if (y >= 1 && y <= 4 && x <= 48)
      p.user_glyphs[code] = columns_picture(b.subspan(at + 1, static_cast<std::size_t>(x) * y), x, y, 48, 32);
    else
      p.not_drawn("character " + std::to_string(code) + " is larger than a user-defined character may be");
    // A character that was refused is stepped over too, or its dots would be read as the next
    // width byte. With y = 3 and x = 12 the step is 1 + 36 = 37 bytes.
    at += 1 + static_cast<std::size_t>(x) * y;
  }
}

// Empties the one glyph only; the switch that selects user-defined characters keeps its value.
void cancel_user_character(Printer& p, const Command& c) { p.user_glyphs[arg(c, 2)].reset(); }

void smoothing(Printer& p, const Command& c) {
  if (arg(c, 2) & 1) p.not_drawn("characters are not smoothed");
}

void print_colour(Printer& p, const Command& c) {
  // The remainder makes the digit 49 equal to the number 1.
  if (arg(c, 2) % 48 == 1) p.not_drawn("the second colour prints as black");
}

// double-byte characters
void kanji_on(Printer& p, const Command&) { p.s().kanji = true; }
void kanji_off(Printer& p, const Command&) {
  p.s().kanji = false;
  p.clear_lead();
}
void kanji_print_modes(Printer& p, const Command& c) { p.s().kanji_modes = arg(c, 2); }
void kanji_underline(Printer& p, const Command& c) { p.s().kanji_underline = std::min(arg(c, 2) & 0x0F, 2); }
void kanji_spacing(Printer& p, const Command& c) {
  p.s().kanji_left = arg(c, 2);
  p.s().kanji_right = arg(c, 3);
}
void kanji_quadruple(Printer& p, const Command& c) { p.s().kanji_quadruple = arg(c, 2) & 1; }
void user_kanji(Printer& p, const Command&) { p.not_drawn("user-defined Kanji characters are taken, not drawn"); }
void kanji_code_system(Printer& p, const Command&) {
  p.not_drawn("double-byte text is read as GB18030 whatever the code system");
}

}  // namespace ravo::vprinter::handlers

namespace ravo::vprinter::handlers {

// ESC 4 [n], ESC 5 [n]: italic, drawn leaning
void italic_on(Printer& p, const Command& c) { p.s().italic = c.bytes.size() == 2 || (arg(c, 2) & 1); }
void italic_off(Printer& p, const Command&) { p.s().italic = false; }

// The function number is at index 5, after the two length bytes and their prefix, and its
// parameter m follows at index 6.
void kanji_character_style(Printer& p, const Command& c) {  // FS ( A pL pH fn m
  if (arg(c, 5) == 0x30) {                                  // function 48: the Kanji font
    // Both m = 1 and the digit 49 give 1, and 0 and 48 give 0. The value is stored even when the
    // font is not drawn as asked.
    p.s().kanji_font = arg(c, 6) % 48;
    if (p.s().kanji_font != 0) p.not_drawn("Kanji font B and others are drawn as font A");
    return;
  }
  p.not_drawn("Kanji style function " + std::to_string(arg(c, 5)) + " is not supported");
}

}  // namespace ravo::vprinter::handlers
