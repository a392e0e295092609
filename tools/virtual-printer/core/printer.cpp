/*
 * Turns decoded commands into dots on a simulated roll of paper. apply() decides whether a command
 * is drawn, dumped as hex or skipped, and hands it to its handler, which changes state_ or calls
 * back into the printer. Characters become bitmaps that gather in line_ until print_line puts them
 * on the target: the paper, or in page mode a canvas that print_page later turns onto the paper.
 * page_out lends finished paper to the page sink and then reuses its memory. Paper still uncut
 * reaches the sink through end_job; destroying the printer does not deliver it.
 */
#include "printer.h"

#include <algorithm>
#include <cstdio>

#include "code_pages.h"
#include "handlers.h"
#include "paper_pool.h"

namespace ravo::vprinter {

namespace {

using Bytes = std::span<const std::uint8_t>;

using Handler = void (*)(Printer&, const Command&);

// Paper memory kept for the next page and the next printer: a page of up to 1.25 m, as grown (by half
// again at most).
constexpr std::size_t kept_paper_rows = 10000 * 3 / 2;

// The command table's handler column, by command.
constexpr Handler dispatch[] = {
#define COMMAND(id, group, head, rule, handler, mnemonic, meaning) &handlers::handler,
#define FORM(id, head, rule)
#include "commands.def"
#undef COMMAND
#undef FORM
};
// apply() indexes the table by command id without a bounds check, so a count that differs from the
// ids must stop the build.
static_assert(std::size(dispatch) == command_id_count);

// ESC R: the national characters each set puts in place of twelve ASCII characters.
char32_t international(int set, char32_t c) {
  // Positions and sets are matched by index, so each string needs its twelve characters in the
  // same order. In set 2 '[' is at index 3 and becomes Ä.
  static constexpr char32_t positions[] = U"#$@[\\]^`{|}~";
  static constexpr const char32_t* sets[] = {
      U"#$@[\\]^`{|}~",  // 0 USA
      U"#$à°ç§^`éùè¨",   // 1 France
      U"#$§ÄÖÜ^`äöüß",   // 2 Germany
      U"£$@[\\]^`{|}~",  // 3 United Kingdom
      U"#$@ÆØÅ^`æøå~",   // 4 Denmark I
      U"#¤ÉÄÖÅÜéäöåü",   // 5 Sweden
      U"#$@°\\é^ùàòèì",  // 6 Italy
      U"₧$@¡Ñ¿^`¨ñ}~",   // 7 Spain I
      U"#$@[¥]^`{|}~",   // 8 Japan
      U"#¤ÉÆØÅÜéæøåü",   // 9 Norway
      U"#$ÉÆØÅÜéæøåü",   // 10 Denmark II
      U"#$á¡Ñ¿é`íñóú",   // 11 Spain II
      U"#$á¡Ñ¿éüíñóú",   // 12 Latin America
      U"#$@[₩]^`{|}~",   // 13 Korea
      U"#$ŽŠĐĆČžšđćč",   // 14 Slovenia / Croatia
      U"#¥@[\\]^`{|}~",  // 15 China
  };
  if (set < 0 || set > 15) return c;
  for (int i = 0; i < 12; ++i)
    if (positions[i] == c) return sets[set][i];
  return c;
}

}  // namespace

Printer::Printer(PrinterStatus& status, Fonts& fonts, int paper_width, PageSink pages, ReplySink replies,
                 const PrinterSettings& settings)
    : status_(status),
      fonts_(fonts),
      paper_width_(paper_width),
      pages_(std::move(pages)),
      replies_(std::move(replies)),
      settings_(settings),
      paper_(paper_width, 0) {
  paper_.dots = take_paper(1);
  // With a bound of 0 pages, apply() would refuse drawing commands from the very first one, so at
  // least one page is allowed.
  settings_.limits.max_pages = std::max(1, settings_.limits.max_pages);
  settings_.limits.max_page_rows = std::clamp(settings_.limits.max_page_rows, 64, max_page_rows_ceiling);
  reset_state();
  // Starting from the current version keeps the first poll_status() from reporting conditions that
  // were set before this printer existed.
  status_version_seen_ = status_.version();
}

Printer::~Printer() { give_paper(std::move(paper_.dots), kept_paper_rows * static_cast<std::size_t>(paper_width_)); }

// Goes back to the startup settings but carries over the counters, the selection and the automatic
// status setting. Characters still waiting in line_ are dropped, not printed, while the paper and
// its position stay as they are.
void Printer::reset_state() {
  const bool enabled = state_.enabled;
  const int drawer = state_.drawer_pulses, buzzer = state_.buzzer_sounds, cuts = state_.cuts;
  const int asb = state_.automatic_status;
  state_ = PrinterState{};
  state_.enabled = enabled;
  state_.drawer_pulses = drawer;
  state_.buzzer_sounds = buzzer;
  state_.cuts = cuts;
  state_.automatic_status = asb;
  state_.kanji = settings_.startup.double_byte;
  state_.code_table = settings_.startup.code_table;
  state_.international = settings_.startup.international;
  state_.area_width = paper_width_;
  state_.page_area = {0, 0, paper_width_, default_page_height};
  // Stops at 8, 16 and so on up to 256 columns. tab() takes the first stop past the position, so
  // the list must stay in ascending order.
  for (int t = 8; t <= 256; t += 8) state_.tabs.push_back(t);
  line_.clear();
  line_x_ = 0;
  lead_.clear();
  for (auto& g : user_glyphs) g.reset();
  page_ = Bitmap();
  page_y_ = 0;
}

int Printer::area_left() const { return state_.page_mode ? 0 : std::min(state_.left_margin, paper_width_ - 1); }
// The width is cut to what the margin leaves, and never falls below 1 dot. On 576 dots of paper
// with a margin of 100, a set width of 576 becomes 476. In page mode the canvas has its own origin
// and width, so margins do not count.
int Printer::area_width() const {
  if (state_.page_mode) return page_.width;
  return std::max(1, std::min(state_.area_width, paper_width_ - area_left()));
}

void Printer::reply(const std::vector<std::uint8_t>& bytes) {
  if (!bytes.empty() && replies_) replies_(bytes);
}

void Printer::apply(const Command& c) {
  // An incomplete command is ignored, except text, whose bytes can be printed as far as they came.
  if (c.completion != Completion::complete && c.id != CommandId::text) return;
  if (job_pages_ >= settings_.limits.max_pages && group(c.id) != CommandGroup::status) {
    // Past the job's bound nothing more is drawn (status requests are still answered); the listing says
    // so once, where it starts.
    if (!drawing_stopped_) {
      drawing_stopped_ = true;
      note("not drawn: the job reached its bound of " + std::to_string(settings_.limits.max_pages) +
           " pages; the rest of it is read and listed only");
    }
    return;
  }
  // In hex dump mode the bytes are printed instead of carried out; the two excepted requests still
  // reach their handlers.
  if (state_.hex_dump && c.id != CommandId::dle_eot && c.id != CommandId::dle_enq) {
    hex_dump(c.bytes, false);
    return;
  }
  // Recording does not stop the command from running, and it comes before the deselection check,
  // so commands skipped below are recorded too. One that would take the macro past 2048 bytes is
  // left out whole, never cut in the middle.
  if (recording_macro && c.id != CommandId::gs_colon && macro.size() + c.bytes.size() <= 2048)
    macro.insert(macro.end(), c.bytes.begin(), c.bytes.end());
  // These still work on a deselected printer. ESC = has to be among them, or nothing could select
  // the printer again.
  const bool realtime = c.id == CommandId::dle_eot || c.id == CommandId::dle_enq || c.id == CommandId::dle_dc4_pulse ||
                        c.id == CommandId::dle_dc4_clear || c.id == CommandId::dle_dc4_power_off ||
                        c.id == CommandId::esc_eq;
  if (!state_.enabled && !realtime) {
    not_drawn("the printer is deselected (ESC = )");
    return;
  }
  dispatch[static_cast<std::size_t>(c.id)](*this, c);
}

void Printer::note(std::string_view text) {
  if (notes_) notes_(text);
}

void Printer::not_drawn(std::string_view what) { note("not drawn: " + std::string(what)); }

void Printer::clear_line() {
  line_.clear();
  line_x_ = 0;
}

void Printer::text(Bytes bytes) {
  const PrinterState& s = state_;
  for (const std::uint8_t byte : bytes) {
    // Bytes collect in lead_ until they form a character; length 0 means more are needed, and they
    // are kept across calls, so a character split between two text commands is still joined. A
    // single byte falls through to the code table below.
    if (s.kanji) {
      lead_.push_back(byte);
      const int length = gb18030_length(lead_);
      if (length == 0) continue;
      if (length > 1) {
        put_character(decode_gb18030(lead_), true, nullptr);
        lead_.clear();
        continue;
      }
      lead_.clear();
    }
    // With the user code table, the upper half uses defined glyphs even when user characters are
    // off. A byte without a glyph is decoded through the code table like the others.
    const bool user_page = s.code_table == user_table && byte >= 0x80;
    if ((s.user_characters || user_page) && user_glyphs[byte]) {
      put_character(byte, false, &*user_glyphs[byte]);
      continue;
    }
    char32_t code = decode_single(s.code_table, byte);
    if (byte < 0x80) code = international(s.international, code);
    put_character(code, false, nullptr);
  }
}

void Printer::put_character(char32_t code, bool double_byte, const Bitmap* user_glyph) {
  const PrinterState& s = state_;
  const Face face = double_byte ? Face::cjk : (s.font ? Face::font_b : Face::font_a);
  int wide = s.width_times, high = s.height_times, left = 0, right = s.right_spacing, underline = s.underline;
  // Double-byte characters have their own size flags, and the larger of the two settings wins:
  // width 3 from GS ! with the double-width flag stays 3.
  if (double_byte) {
    wide = std::max(wide, (s.kanji_modes & 0x04) || s.kanji_quadruple ? 2 : 1);
    high = std::max(high, (s.kanji_modes & 0x08) || s.kanji_quadruple ? 2 : 1);
    left = s.kanji_left;
    right = s.kanji_right;
    underline = std::max(s.kanji_underline, (s.kanji_modes & 0x80) ? 1 : 0);
  }
  // This shortcut must test each effect applied further down, or that effect would be lost on
  // ordinary text. Upside-down is not among them because print_line turns the whole line.
  const bool plain = !user_glyph && !s.bold && !s.double_strike && !s.rotated && !s.italic && !s.reverse && wide == 1 &&
                     high == 1 && left == 0 && right == 0 && underline == 0;
  if (plain) {  // most text: the font's cell as it is
    add_item(Bitmap(fonts_.cell(face, code)));
    printed_.character(code);
    return;
  }
  const CellSize size = cell_size(face);
  Bitmap glyph = user_glyph ? *user_glyph : fonts_.cell(face, code);
  if (user_glyph) {  // a user character is as wide as defined, in a cell of the font's height
    Bitmap cell(glyph.width, size.height);
    print_onto(cell, glyph, 0, 0);
    glyph = std::move(cell);
  }
  // The order matters. Slant, weight and rotation work on the unscaled glyph, so they grow with
  // it; the spacing is scaled too, so a 12-dot glyph with 2 dots on its right at double width
  // takes 2 * 2 + 24 = 28 dots. The underline comes after scaling, keeps its thickness and runs
  // under the spacing, and reverse comes last to invert all of it.
  if (s.italic) glyph = slanted(glyph);
  if (s.bold || s.double_strike) glyph = emboldened(glyph);
  if (s.rotated) glyph = rotated_cw(glyph);
  Bitmap big = scaled(glyph, wide, high);
  Bitmap cell((left + right) * wide + big.width, big.height);
  print_onto(cell, big, left * wide, 0);
  if (underline > 0 && !s.rotated)
    for (int y = cell.height - underline; y < cell.height; ++y)
      for (int x = 0; x < cell.width; ++x) cell.at(x, y) = 1;
  if (s.reverse) invert(cell);
  add_item(std::move(cell));
  printed_.character(user_glyph ? no_character : code);  // after add_item: on the line it went to
}

void Printer::add_item(Bitmap&& dots) {
  if (dots.empty()) return;
  // An item that would pass the right edge starts a new line. The test needs a line with items in
  // it, so one wider than the whole area is placed as it is instead of pushing out an empty line
  // first.
  if (!line_.empty() && line_x_ + dots.width > area_width()) print_line(std::nullopt);
  if (line_.empty()) {
    // Justification and upside-down printing are taken at the start of a line, for the whole line.
    line_justification_ = state_.justification;
    line_upside_down_ = state_.upside_down;
  }
  line_.push_back({std::move(dots), line_x_});
  // The width is read from the stored item because dots has been moved from.
  line_x_ += line_.back().dots.width;
}

// Moves to the first stop past the current position: with 12-dot columns and the position at 100,
// stop 8 (96) is passed over and stop 16 (192) is taken. If that stop lies outside the area, the
// position stays.
void Printer::tab() {
  const CellSize size = cell_size(state_.font ? Face::font_b : Face::font_a);
  const int column = (size.width + state_.right_spacing) * state_.width_times;
  for (const int t : state_.tabs)
    if (t * column > line_x_) {
      if (t * column <= area_width()) line_x_ = t * column;
      return;
    }
}

// Puts the gathered items on the target with their bottoms aligned, then moves down. Given an
// advance, it moves by exactly that, even 0; otherwise by the line's height or the line spacing,
// whichever is larger, so an empty line still feeds.
void Printer::print_line(std::optional<int> advance) {
  int height = 0, extent = 0;
  for (const Item& item : line_) {
    height = std::max(height, item.dots.height);
    extent = std::max(extent, item.x + item.dots.width);
  }
  // This must come before cursor() is used, since it may send the page out and set the position
  // back to 0.
  room_for(std::max(height, advance.value_or(0)));
  if (!line_.empty()) {
    const int width = area_width();
    int shift = 0;
    // Centring shares out the unused width: 200 dots of text in an area of 576 shift right by 188.
    if (line_justification_ == 1) shift = std::max(0, (width - extent) / 2);
    if (line_justification_ == 2) shift = std::max(0, width - extent);
    Bitmap& t = target();
    if (!state_.page_mode) t.grow_to(cursor() + height);
    if (line_upside_down_) {  // the line is turned as a whole
      Bitmap line(width, height);
      for (const Item& item : line_) print_onto(line, item.dots, item.x + shift, height - item.dots.height);
      print_onto(t, rotated_180(line), area_left(), cursor());
    } else {  // straight onto the paper, kept inside the line's width
      const int left = area_left();
      for (const Item& item : line_)
        print_onto(t, item.dots, left + item.x + shift, cursor() + height - item.dots.height, left + width);
    }
  }
  printed_.line_end();
  cursor() += advance ? *advance : std::max(height, state_.line_spacing);
  if (!state_.page_mode) paper_.grow_to(paper_y_);
  line_.clear();
  line_x_ = 0;
}

// Prints at once, without passing through line_, and moves by the block's height with no line
// spacing. A pending line is not printed here, so a caller that wants it above the block must
// print it first.
void Printer::print_block(const Bitmap& block) {
  if (block.empty()) return;
  room_for(block.height);
  const int width = area_width();
  int x = 0;
  if (state_.justification == 1) x = std::max(0, (width - block.width) / 2);
  if (state_.justification == 2) x = std::max(0, width - block.width);
  Bitmap& t = target();
  if (!state_.page_mode) t.grow_to(cursor() + block.height);
  print_onto(t, block, area_left() + x, cursor());
  cursor() += block.height;
}

void Printer::feed(int dots) {
  if (dots <= 0) return;
  room_for(dots);
  // One feed moves at most a page: with a bound of 40000, feeding 50000 from row 100 sends the
  // page out and leaves the position at 40000 on the next.
  cursor() += std::min(dots, settings_.limits.max_page_rows);
  if (!state_.page_mode) paper_.grow_to(paper_y_);
}

void Printer::cut() {
  if (state_.page_mode) {  // the cut commands do nothing in page mode
    not_drawn("no cut in page mode");
    return;
  }
  // The pending line belongs above the cut, so it is printed before the page goes out.
  if (!line_.empty()) print_line(std::nullopt);
  ++state_.cuts;
  page_out();
}

void Printer::page_out() {
  paper_.grow_to(paper_y_);
  // Empty paper makes no page, so two cuts in a row give one page, though both are counted in
  // cuts.
  if (paper_.height > 0 && job_pages_ < settings_.limits.max_pages) {
    ++job_pages_;
    if (pages_) pages_(paper_);
  }
  // The paper's memory stays for the next page: a fresh one would be faulted in again, dot by dot. Only
  // the memory of an unusually long page is given back.
  paper_.clear_rows();
  if (paper_.dots.capacity() > kept_paper_rows * static_cast<std::size_t>(paper_width_)) paper_.dots = {};
  paper_y_ = 0;
}

// Sends the page out if the next rows would pass the bound. The test for a position above 0 lets a
// piece taller than a page start on fresh paper. In page mode it does nothing, as the canvas has a
// fixed size.
void Printer::room_for(int rows) {
  if (!state_.page_mode && paper_y_ > 0 && paper_y_ + rows > settings_.limits.max_page_rows) page_out();
}

// Each step can add to the paper, so page_out comes last; the job's counters are cleared after it
// because it still checks and counts against them. Fonts, margins and other settings carry over to
// the next job.
void Printer::end_job() {
  if (state_.hex_dump) hex_dump({}, true);
  if (!line_.empty()) print_line(std::nullopt);
  if (state_.page_mode) leave_page_mode(true);
  page_out();
  job_pages_ = 0;
  drawing_stopped_ = false;
  macro_replayed = 0;
}

void Printer::poll_status() {
  const std::uint32_t version = status_.version();
  if (version == status_version_seen_) return;
  // The version is stored before the conditions are read. A change arriving in between moves the
  // version again and is answered at the next poll, not missed.
  status_version_seen_ = version;
  if (state_.automatic_status) reply(automatic_status(status_.conditions()));
}

// The page's own canvas is laid out in its print direction: across for directions 0 and 2, along the
// paper for 1 and 3; printing the page turns it onto the paper.
void Printer::make_page_canvas() {
  const Area& a = state_.page_area;
  const int w = std::clamp(a.width, 1, paper_width_), h = std::clamp(a.height, 1, 4 * default_page_height);
  // Odd directions swap the sides: an area 576 wide and 800 high gives a canvas 800 wide and 576
  // high.
  page_ = (state_.page_direction % 2) ? Bitmap(h, w) : Bitmap(w, h);
  page_y_ = 0;
  line_.clear();
  line_x_ = 0;
}

void Printer::enter_page_mode() {
  // The line must be printed before the mode changes, because target() and cursor() would then
  // mean the canvas.
  if (!line_.empty()) print_line(std::nullopt);
  state_.page_mode = true;
  make_page_canvas();
}

void Printer::leave_page_mode(bool print) {
  if (print) print_page();
  // This has to run while page_mode is still set, since clear_page() does nothing outside it.
  clear_page();
  state_.page_mode = false;
}

void Printer::clear_page() {
  if (state_.page_mode) make_page_canvas();
}

void Printer::print_page() {
  // An advance of 0 puts the pending line on the canvas without moving its position. The canvas is
  // not cleared here, so the same page can be printed again.
  if (!line_.empty()) print_line(0);
  Bitmap turned;
  switch (state_.page_direction) {
    case 1:
      turned = rotated_ccw(page_);
      break;
    case 2:
      turned = rotated_180(page_);
      break;
    case 3:
      turned = rotated_cw(page_);
      break;
    default:
      turned = page_;
      break;
  }
  const Area& a = state_.page_area;
  const int x = std::clamp(a.x, 0, paper_width_ - 1);
  // room_for() does nothing in page mode, so the bound is checked here, counting the area's
  // offset: an offset of 100 and 800 rows need 900.
  if (paper_y_ > 0 && paper_y_ + a.y + turned.height > settings_.limits.max_page_rows) page_out();
  paper_.grow_to(paper_y_ + a.y + turned.height);
  print_onto(paper_, turned, x, paper_y_ + a.y);
  paper_y_ += a.y + turned.height;
}

// Bytes wait in hex_pending_ until 16 make a row; flush prints a shorter last row and ends the
// mode. A row is 16 cells of three characters plus 16 of text, 64 in all.
void Printer::hex_dump(Bytes bytes, bool flush) {
  hex_pending_.insert(hex_pending_.end(), bytes.begin(), bytes.end());
  auto print_row = [this](std::size_t count) {
    std::string row;
    char cell[4];
    for (std::size_t i = 0; i < 16; ++i) {
      if (i < count) std::snprintf(cell, sizeof cell, "%02X ", hex_pending_[i]);
      // Missing bytes are filled with blanks so that the text column of a short row lines up with
      // the rows above.
      row += i < count ? cell : "   ";
    }
    for (std::size_t i = 0; i < count; ++i) {
      const std::uint8_t c = hex_pending_[i];
      row += (c >= 0x20 && c < 0x7F) ? static_cast<char>(c) : '.';
    }
    const int font = state_.font;
    state_.hex_dump = false;
    state_.font = 1;  // 64 characters of font B fill an 80 mm line
    text(Bytes(reinterpret_cast<const std::uint8_t*>(row.data()), row.size()));
    print_line(std::nullopt);
    state_.font = font;
    state_.hex_dump = true;
    hex_pending_.erase(hex_pending_.begin(), hex_pending_.begin() + static_cast<std::ptrdiff_t>(count));
  };
  while (hex_pending_.size() >= 16) print_row(16);
  if (flush) {
    if (!hex_pending_.empty()) print_row(hex_pending_.size());
    state_.hex_dump = false;
    static constexpr char done[] = "*** Completed ***";
    text(Bytes(reinterpret_cast<const std::uint8_t*>(done), sizeof done - 1));
    print_line(std::nullopt);
  }
}

}  // namespace ravo::vprinter
