#pragma once
// The printer: applies decoded commands to its state and lays their output out on paper, a page per cut.
// It does no I/O: pages and answers go to the sinks it is given.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "bitmap.h"
#include "command.h"
#include "fonts.h"
#include "printed_text.h"
#include "status.h"

namespace ravo::vprinter {

struct Area {
  int x = 0, y = 0, width = 0, height = 0;
};

// Everything the commands select, in the printer's own units turned into dots.
struct PrinterState {
  // characters
  int font = 0;  // ESC M: 0 font A, 1 font B
  bool bold = false, double_strike = false, reverse = false, upside_down = false, rotated = false;
  int underline = 0;                      // dots: 0, 1 or 2
  int width_times = 1, height_times = 1;  // GS !: 1 to 8
  int right_spacing = 0;                  // ESC SP, in dots
  int code_table = 0, international = 0;  // ESC t, ESC R
  bool user_characters = false;           // ESC %
  // double-byte characters
  bool kanji = false;   // FS & / FS .
  int kanji_modes = 0;  // FS !
  bool kanji_quadruple = false;
  int kanji_underline = 0;
  int kanji_left = 0, kanji_right = 0;
  // layout
  int justification = 0;                              // ESC a: 0 left, 1 centre, 2 right
  int left_margin = 0;                                // GS L, dots
  int area_width = 0;                                 // GS W, dots
  int line_spacing = 30;                              // ESC 3 / ESC 2, dots
  double horizontal_unit = 1.0, vertical_unit = 1.0;  // GS P, dots per unit
  std::vector<int> tabs;                              // ESC D, in characters
  // page mode
  bool page_mode = false;
  int page_direction = 0;  // ESC T
  Area page_area;          // ESC W, dots
  // barcodes
  int barcode_height = 162, barcode_width = 3, hri_position = 0, hri_font = 0;
  // two-dimensional symbols
  int qr_module = 3, qr_level = 1;
  std::string qr_data;
  int pdf_columns = 0, pdf_rows = 0, pdf_module = 3, pdf_row_height = 3, pdf_level = -1;
  bool pdf_truncated = false;
  std::string pdf_data;
  int maxi_mode = 2;
  std::string maxi_data;
  // peripherals and status
  bool enabled = true;        // ESC =
  bool panel_buttons = true;  // ESC c 5
  int automatic_status = 0;   // GS a
  int drawer_pulses = 0, buzzer_sounds = 0, cuts = 0;
  bool hex_dump = false;  // GS ( A
};

class Printer {
 public:
  using PageSink = std::function<void(Bitmap&&)>;
  using ReplySink = std::function<void(std::span<const std::uint8_t>)>;

  Printer(PrinterStatus& status, Fonts& fonts, int paper_width, PageSink pages, ReplySink replies);

  void apply(const Command& command);
  // The job ended (connection closed, program stopped): what is on the paper comes out as a page.
  void end_job();
  // Automatic status back: answers when the condition changed since the last answer.
  void poll_status();

  const PrinterState& state() const { return state_; }
  int paper_width() const { return paper_width_; }
  // The paper printed so far and not yet cut.
  const Bitmap& paper() const { return paper_; }
  int paper_position() const { return paper_y_; }
  // The text printed, as Unicode.
  PrintedText& printed_text() { return printed_; }

 private:
  struct Item {
    Bitmap dots;
    int x;
  };
  struct Image {
    Bitmap dots;
  };

  void reset_state();
  void execute(const Command& c);
  void text(std::span<const std::uint8_t> bytes);
  void put_character(char32_t code, bool double_byte, const Bitmap* user_glyph);
  void add_item(Bitmap&& dots);
  void print_line(std::optional<int> feed);
  void print_block(const Bitmap& block);
  void feed(int dots);
  void cut();
  void page_out();
  void room_for(int rows);
  void tab();
  void enter_page_mode();
  void make_page_canvas();
  void print_page();
  void clear_page();
  void hex_dump(std::span<const std::uint8_t> bytes, bool flush);
  void reply(const std::vector<std::uint8_t>& bytes);

  Bitmap& target() { return state_.page_mode ? page_ : paper_; }
  int& cursor() { return state_.page_mode ? page_y_ : paper_y_; }
  int area_left() const;
  int area_width() const;

  PrinterStatus& status_;
  Fonts& fonts_;
  int paper_width_;
  PageSink pages_;
  ReplySink replies_;
  PrinterState state_;

  Bitmap paper_;
  int paper_y_ = 0;
  Bitmap page_;
  int page_y_ = 0;
  std::vector<Item> line_;
  int line_x_ = 0;
  int line_justification_ = 0;
  bool line_upside_down_ = false;
  std::vector<std::uint8_t> lead_;  // a double-byte character not yet complete
  std::array<std::optional<Bitmap>, 256> user_glyphs_;
  std::vector<Bitmap> nv_images_;
  std::optional<Bitmap> downloaded_;
  std::optional<Bitmap> graphics_;
  std::vector<std::uint8_t> macro_;
  bool recording_macro_ = false;
  int macro_depth_ = 0;
  std::vector<std::uint8_t> hex_pending_;
  std::uint32_t status_version_seen_ = 0;
  PrintedText printed_;
};

}  // namespace ravo::vprinter
