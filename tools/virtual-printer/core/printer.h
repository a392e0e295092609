#pragma once
// The printer: applies decoded commands to its state and lays their output out on paper, a page per cut.
// It does no I/O: pages and answers go to the sinks it is given. What each command does is in the handlers
// (handlers.h), found through the command table.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bitmap.h"
#include "command.h"
#include "fonts.h"
#include "printed_text.h"
#include "status.h"

namespace ravo::vprinter {

// The page-mode area at start (ESC W changes it), and the longest page any setting may ask for (10 m).
inline constexpr int default_page_height = 1662;
inline constexpr int max_page_rows_ceiling = 80000;

struct Area {
  int x = 0, y = 0, width = 0, height = 0;
};

// What the printer is at power-on and after ESC @: a model's own defaults.
struct StartupSettings {
  bool double_byte = false;  // starts in double-byte (GB18030) mode, as printers sold for Chinese text do
  int code_table = 0;
  int international = 0;
};

// Bounds on what one job may make the printer draw.
struct Limits {
  int max_pages = 50;                       // pages per job; past it the job is read and listed, not drawn
  int max_page_rows = 40000;                // dots down a page (5 m); longer paper comes out as several pages
  std::size_t max_macro_bytes = 16u << 20;  // bytes replayed by macro runs in a job
};

struct PrinterSettings {
  StartupSettings startup;
  Limits limits;
};

// Everything the commands select, in the printer's own units turned into dots.
struct PrinterState {
  // characters
  int font = 0;  // ESC M: 0 font A, 1 font B
  bool bold = false, double_strike = false, reverse = false, upside_down = false, rotated = false;
  bool italic = false;                    // ESC 4 / ESC 5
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
  int kanji_font = 0;  // FS ( A function 48
  // layout
  int justification = 0;                              // ESC a: 0 left, 1 centre, 2 right
  int left_margin = 0;                                // GS L, ESC l, dots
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
  int symbol_type = 2;  // GS Z: 0 PDF417, 1 DataMatrix, 2 QR Code, for ESC Z
  // peripherals and status
  bool enabled = true;        // ESC =
  bool panel_buttons = true;  // ESC c 5
  int automatic_status = 0;   // GS a
  int drawer_pulses = 0, buzzer_sounds = 0, cuts = 0;
  bool hex_dump = false;  // GS ( A
};

class Printer {
 public:
  // A page is lent to the sink: the printer keeps its memory for the next one.
  using PageSink = std::function<void(const Bitmap&)>;
  using ReplySink = std::function<void(std::span<const std::uint8_t>)>;
  // What the printer says about the command it is applying (a part it did not draw), for the listing.
  using NoteSink = std::function<void(std::string_view)>;

  Printer(PrinterStatus& status, Fonts& fonts, int paper_width, PageSink pages, ReplySink replies,
          const PrinterSettings& settings = {});
  ~Printer();
  Printer(const Printer&) = delete;
  Printer& operator=(const Printer&) = delete;

  void apply(const Command& command);
  // The job ended (connection closed, program stopped): what is on the paper comes out as a page.
  void end_job();
  // Automatic status back: answers when the condition changed since the last answer.
  void poll_status();
  void set_note_sink(NoteSink notes) { notes_ = std::move(notes); }

  const PrinterState& state() const { return state_; }
  int paper_width() const { return paper_width_; }
  // The paper printed so far and not yet cut.
  const Bitmap& paper() const { return paper_; }
  int paper_position() const { return paper_y_; }
  // The text printed, as Unicode.
  PrintedText& printed_text() { return printed_; }
  // Pages this job has made so far (the bound counts them), and whether it reached the bound.
  int job_pages() const { return job_pages_; }
  bool drawing_stopped() const { return drawing_stopped_; }

  // --- What the handlers work with (handlers_*.cpp); not for callers. ---
  struct Item {
    Bitmap dots;
    int x;
  };

  PrinterState& s() { return state_; }
  PrinterStatus& status() { return status_; }
  Fonts& fonts() { return fonts_; }
  const PrinterSettings& settings() const { return settings_; }
  // Rows a picture may have: no taller than a page.
  int max_rows() const { return settings_.limits.max_page_rows; }

  void reset_state();
  void text(std::span<const std::uint8_t> bytes);
  void put_character(char32_t code, bool double_byte, const Bitmap* user_glyph);
  void add_item(Bitmap&& dots);
  void print_line(std::optional<int> feed);
  void print_block(const Bitmap& block);
  void feed(int dots);
  void cut();
  void room_for(int rows);
  void tab();
  void enter_page_mode();
  void leave_page_mode(bool print);
  void make_page_canvas();
  void print_page();
  void clear_page();
  void clear_line();
  void hex_dump(std::span<const std::uint8_t> bytes, bool flush);
  void reply(const std::vector<std::uint8_t>& bytes);
  void reply_status_change_seen() { status_version_seen_ = status_.version(); }
  void note(std::string_view text);
  void not_drawn(std::string_view what);
  bool line_empty() const { return line_.empty(); }
  void clear_lead() { lead_.clear(); }
  int& line_x() { return line_x_; }
  int area_left() const;
  int area_width() const;
  int& page_y() { return page_y_; }

  std::array<std::optional<Bitmap>, 256> user_glyphs;
  std::vector<Bitmap> nv_images;
  std::optional<Bitmap> downloaded;
  std::optional<Bitmap> graphics;
  std::vector<std::uint8_t> macro;
  bool recording_macro = false;
  int macro_depth = 0;
  std::size_t macro_replayed = 0;  // this job's

 private:
  void page_out();
  Bitmap& target() { return state_.page_mode ? page_ : paper_; }
  int& cursor() { return state_.page_mode ? page_y_ : paper_y_; }

  PrinterStatus& status_;
  Fonts& fonts_;
  int paper_width_;
  PageSink pages_;
  ReplySink replies_;
  NoteSink notes_;
  PrinterSettings settings_;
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
  std::vector<std::uint8_t> hex_pending_;
  std::uint32_t status_version_seen_ = 0;
  PrintedText printed_;
  int job_pages_ = 0;
  bool drawing_stopped_ = false;
};

}  // namespace ravo::vprinter
