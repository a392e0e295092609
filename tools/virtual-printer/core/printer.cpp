#include "printer.h"

#include <algorithm>
#include <cstdio>

#include "code_pages.h"
#include "parser.h"
#include "symbols.h"

namespace ravo::vprinter {

namespace {

using Bytes = std::span<const std::uint8_t>;

int le16(Bytes b, std::size_t at) { return b[at] | (b[at + 1] << 8); }
int signed16(Bytes b, std::size_t at) { return static_cast<std::int16_t>(le16(b, at)); }

constexpr int default_page_height = 1662;
// Pictures are kept no wider than the paper, and no page longer than this (5 m): past it the paper
// comes out as a page, so no input can make the printer hold more.
constexpr int max_paper_rows = 40000;

// Column-major pictures (ESC *, FS q, GS *): each column is `bytes_per_column` bytes from the top, the
// top dot in bit 7.
Bitmap columns_picture(Bytes data, int columns, int bytes_per_column, int max_columns) {
  Bitmap b(std::min(columns, max_columns), std::min(bytes_per_column * 8, max_paper_rows));
  for (int x = 0; x < b.width; ++x)
    for (int j = 0; j < bytes_per_column; ++j) {
      const std::size_t at = static_cast<std::size_t>(x) * bytes_per_column + j;
      if (at >= data.size()) return b;
      for (int bit = 0; bit < 8 && j * 8 + bit < b.height; ++bit)
        if (data[at] & (0x80 >> bit)) b.at(x, j * 8 + bit) = 1;
    }
  return b;
}

// Row-major pictures (GS v 0, GS ( L): rows of `row_bytes` bytes, the leftmost dot in bit 7.
Bitmap raster_picture(Bytes data, int width, int height, int row_bytes, int max_width) {
  Bitmap b(std::min(width, max_width), std::min(height, max_paper_rows));
  for (int y = 0; y < b.height; ++y)
    for (int x = 0; x < b.width; ++x) {
      const std::size_t at = static_cast<std::size_t>(y) * row_bytes + x / 8;
      if (at < data.size() && (data[at] & (0x80 >> (x % 8)))) b.at(x, y) = 1;
    }
  return b;
}

// ESC R: the national characters each set puts in place of twelve ASCII characters.
char32_t international(int set, char32_t c) {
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

Printer::Printer(PrinterStatus& status, Fonts& fonts, int paper_width, PageSink pages, ReplySink replies)
    : status_(status),
      fonts_(fonts),
      paper_width_(paper_width),
      pages_(std::move(pages)),
      replies_(std::move(replies)),
      paper_(paper_width, 0) {
  reset_state();
  status_version_seen_ = status_.version();
}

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
  state_.area_width = paper_width_;
  state_.page_area = {0, 0, paper_width_, default_page_height};
  for (int t = 8; t <= 256; t += 8) state_.tabs.push_back(t);
  line_.clear();
  line_x_ = 0;
  lead_.clear();
  for (auto& g : user_glyphs_) g.reset();
  page_ = Bitmap();
  page_y_ = 0;
}

int Printer::area_left() const { return state_.page_mode ? 0 : std::min(state_.left_margin, paper_width_ - 1); }
int Printer::area_width() const {
  if (state_.page_mode) return page_.width;
  return std::max(1, std::min(state_.area_width, paper_width_ - area_left()));
}

void Printer::reply(const std::vector<std::uint8_t>& bytes) {
  if (!bytes.empty() && replies_) replies_(bytes);
}

void Printer::apply(const Command& c) {
  if (c.completion != Completion::complete && c.id != CommandId::text) return;
  if (state_.hex_dump && c.id != CommandId::dle_eot && c.id != CommandId::dle_enq) {
    hex_dump(c.bytes, false);
    return;
  }
  if (recording_macro_ && c.id != CommandId::gs_colon && macro_.size() + c.bytes.size() <= 2048)
    macro_.insert(macro_.end(), c.bytes.begin(), c.bytes.end());
  const bool realtime = c.id == CommandId::dle_eot || c.id == CommandId::dle_enq || c.id == CommandId::dle_dc4_pulse ||
                        c.id == CommandId::dle_dc4_clear || c.id == CommandId::dle_dc4_power_off ||
                        c.id == CommandId::esc_eq;
  if (!state_.enabled && !realtime) return;
  execute(c);
}

void Printer::execute(const Command& c) {
  const Bytes b = c.bytes;
  auto arg = [&](std::size_t i) { return static_cast<int>(b[i]); };
  PrinterState& s = state_;
  switch (c.id) {
    case CommandId::text:
      text(b);
      break;
    case CommandId::nul:
    case CommandId::cr:
    case CommandId::unknown:
      break;
    case CommandId::ht:
      tab();
      break;
    case CommandId::lf:
      print_line(std::nullopt);
      break;
    case CommandId::ff:
      if (s.page_mode) {
        print_page();
        clear_page();
        s.page_mode = false;
      }
      break;
    case CommandId::can:
      if (s.page_mode) clear_page();
      break;
    // real-time commands
    case CommandId::dle_eot:
      reply(realtime_status(status_.conditions(), arg(2)));
      break;
    case CommandId::dle_enq:
      if (arg(2) == 1 || arg(2) == 2) status_.clear(Condition::error);
      if (arg(2) == 2) {
        line_.clear();
        line_x_ = 0;
      }
      break;
    case CommandId::dle_dc4_pulse:
      ++s.drawer_pulses;
      break;
    case CommandId::dle_dc4_clear:
      line_.clear();
      line_x_ = 0;
      if (s.page_mode) clear_page();
      break;
    case CommandId::dle_dc4_power_off:
    case CommandId::dle_dc4_other:
      break;
    // characters
    case CommandId::esc_sp:
      s.right_spacing = arg(2);
      break;
    case CommandId::esc_bang:
      s.font = arg(2) & 0x01;
      s.bold = arg(2) & 0x08;
      s.height_times = (arg(2) & 0x10) ? 2 : 1;
      s.width_times = (arg(2) & 0x20) ? 2 : 1;
      s.underline = (arg(2) & 0x80) ? 1 : 0;
      break;
    case CommandId::esc_minus:
      s.underline = std::min(arg(2) & 0x0F, 2);
      break;
    case CommandId::esc_e_bold:
      s.bold = arg(2) & 1;
      break;
    case CommandId::esc_g:
      s.double_strike = arg(2) & 1;
      break;
    case CommandId::esc_m_font:
      s.font = (arg(2) == 1 || arg(2) == 49) ? 1 : 0;
      break;
    case CommandId::esc_r_intl:
      s.international = arg(2);
      break;
    case CommandId::esc_t_table:
      s.code_table = arg(2);
      break;
    case CommandId::esc_v:
      s.rotated = (arg(2) & 1) != 0;
      break;
    case CommandId::esc_brace:
      s.upside_down = arg(2) & 1;
      break;
    case CommandId::gs_bang:
      s.width_times = ((arg(2) >> 4) & 7) + 1;
      s.height_times = (arg(2) & 7) + 1;
      break;
    case CommandId::gs_b_reverse:
      s.reverse = arg(2) & 1;
      break;
    case CommandId::esc_percent:
      s.user_characters = arg(2) & 1;
      break;
    case CommandId::esc_amp: {  // ESC & y c1 c2 [x d1..d(y·x)]...
      const int y = arg(2);
      std::size_t at = 5;
      for (int code = arg(3); code <= arg(4) && at < b.size(); ++code) {
        const int x = b[at];
        // characters are up to 4 bytes (32 dots) high and 48 dots wide; others are skipped
        if (y >= 1 && y <= 4 && x <= 48)
          user_glyphs_[code] = columns_picture(b.subspan(at + 1, static_cast<std::size_t>(x) * y), x, y, 48);
        at += 1 + static_cast<std::size_t>(x) * y;
      }
      break;
    }
    case CommandId::esc_question:
      user_glyphs_[arg(2)].reset();
      break;
    case CommandId::fs_amp:
      s.kanji = true;
      break;
    case CommandId::fs_dot:
      s.kanji = false;
      lead_.clear();
      break;
    case CommandId::fs_bang:
      s.kanji_modes = arg(2);
      break;
    case CommandId::fs_minus:
      s.kanji_underline = std::min(arg(2) & 0x0F, 2);
      break;
    case CommandId::fs_s:
      s.kanji_left = arg(2);
      s.kanji_right = arg(3);
      break;
    case CommandId::fs_w:
      s.kanji_quadruple = arg(2) & 1;
      break;
    case CommandId::fs_2:
    case CommandId::fs_c:
      break;
    // layout
    case CommandId::esc_a:
      s.justification = std::min(arg(2) % 48, 2);
      break;
    case CommandId::gs_l_margin:
      s.left_margin = static_cast<int>(le16(b, 2) * s.horizontal_unit);
      break;
    case CommandId::gs_w_area:
      s.area_width = static_cast<int>(le16(b, 2) * s.horizontal_unit);
      break;
    case CommandId::esc_dollar:
      line_x_ = std::min(static_cast<int>(le16(b, 2) * s.horizontal_unit), area_width());
      break;
    case CommandId::esc_backslash:
      line_x_ = std::clamp(line_x_ + static_cast<int>(signed16(b, 2) * s.horizontal_unit), 0, area_width());
      break;
    case CommandId::esc_d_tabs: {
      s.tabs.clear();
      for (std::size_t i = 2; i + 1 < b.size(); ++i) {
        if (!s.tabs.empty() && b[i] <= s.tabs.back()) break;
        s.tabs.push_back(b[i]);
      }
      break;
    }
    case CommandId::gs_p_units:
      if (arg(2)) s.horizontal_unit = 203.0 / arg(2);
      if (arg(3)) s.vertical_unit = 203.0 / arg(3);
      break;
    case CommandId::esc_3:
      s.line_spacing = static_cast<int>(arg(2) * s.vertical_unit);
      break;
    case CommandId::esc_2:
      s.line_spacing = 30;
      break;
    case CommandId::esc_j:
      print_line(static_cast<int>(arg(2) * s.vertical_unit));
      break;
    case CommandId::esc_d_feed: {
      const bool had = !line_.empty();
      if (arg(2) == 0) {
        if (had) print_line(std::nullopt);
      } else {
        print_line(std::nullopt);
        feed((arg(2) - 1) * s.line_spacing);
      }
      break;
    }
    case CommandId::esc_e_reverse:  // prints the line; the paper can not run back out of a receipt
      if (!line_.empty()) print_line(std::nullopt);
      break;
    case CommandId::esc_at:
      if (s.page_mode) clear_page();
      reset_state();
      break;
    // cutting
    case CommandId::gs_v_cut:
      if (b.size() == 4) {  // GS V m n: feed n units, then cut
        if (!line_.empty()) print_line(std::nullopt);
        feed(static_cast<int>(arg(3) * s.vertical_unit));
      }
      cut();
      break;
    case CommandId::esc_i:
    case CommandId::esc_m_cut:
      cut();
      break;
    // page mode
    case CommandId::esc_l:
      if (!s.page_mode) enter_page_mode();
      break;
    case CommandId::esc_s:
      if (s.page_mode) {
        clear_page();
        s.page_mode = false;
      }
      break;
    case CommandId::esc_t_dir:
      s.page_direction = arg(2) % 4;
      if (s.page_mode) make_page_canvas();
      break;
    case CommandId::esc_w_area:
      s.page_area = {static_cast<int>(le16(b, 2) * s.horizontal_unit), static_cast<int>(le16(b, 4) * s.vertical_unit),
                     static_cast<int>(le16(b, 6) * s.horizontal_unit), static_cast<int>(le16(b, 8) * s.vertical_unit)};
      s.page_area.x = std::clamp(s.page_area.x, 0, paper_width_ - 1);
      s.page_area.y = std::clamp(s.page_area.y, 0, 4 * default_page_height);
      if (s.page_mode) make_page_canvas();
      break;
    case CommandId::gs_dollar:
      if (s.page_mode) page_y_ = static_cast<int>(le16(b, 2) * s.vertical_unit);
      break;
    case CommandId::gs_backslash:
      if (s.page_mode) page_y_ = std::max(0, page_y_ + static_cast<int>(signed16(b, 2) * s.vertical_unit));
      break;
    case CommandId::esc_ff:
      if (s.page_mode) print_page();
      break;
    // peripherals
    case CommandId::esc_p:
      ++s.drawer_pulses;
      break;
    case CommandId::esc_b:
    case CommandId::esc_c_light:
      ++s.buzzer_sounds;
      break;
    case CommandId::esc_c5:
      s.panel_buttons = (arg(3) & 1) == 0;
      break;
    case CommandId::esc_c3:
    case CommandId::esc_c4:
    case CommandId::esc_r_colour:
    case CommandId::gs_b_smoothing:
      break;
    case CommandId::esc_eq:
      s.enabled = arg(2) & 1;
      break;
    case CommandId::gs_r:
      reply(transmit_status(status_.conditions(), arg(2)));
      break;
    case CommandId::gs_i:
      reply(printer_id(arg(2)));
      break;
    case CommandId::gs_a:
      s.automatic_status = arg(2);
      status_version_seen_ = status_.version();
      if (s.automatic_status) reply(automatic_status(status_.conditions()));
      break;
    // macros
    case CommandId::gs_colon:
      if (macro_depth_ > 0) break;
      recording_macro_ = !recording_macro_;
      if (recording_macro_) macro_.clear();
      break;
    case CommandId::gs_caret: {
      if (recording_macro_ || macro_depth_ > 0) break;
      ++macro_depth_;
      const std::vector<std::uint8_t> macro = macro_;
      for (int r = 0; r < arg(2); ++r) {
        Parser replay([this](const Command& inner) { apply(inner); });
        replay.feed(macro);
        replay.finish();
      }
      --macro_depth_;
      break;
    }
    case CommandId::gs_paren_a:
      if (b.size() >= 7 && (arg(6) == 1 || arg(6) == 49)) {
        print_line(std::nullopt);
        for (const char* t : {"Hexadecimal Dump", "To terminate hexadecimal dump,", "end the job."}) {
          text(Bytes(reinterpret_cast<const std::uint8_t*>(t), std::char_traits<char>::length(t)));
          print_line(std::nullopt);
        }
        s.hex_dump = true;
      }
      break;
    // barcodes
    case CommandId::gs_h_height:
      s.barcode_height = std::max(1, arg(2));
      break;
    case CommandId::gs_w_width:
      if (arg(2) >= 1 && arg(2) <= 6) s.barcode_width = arg(2);
      break;
    case CommandId::gs_h_hri:
      s.hri_position = arg(2) % 48 & 3;
      break;
    case CommandId::gs_f:
      s.hri_font = (arg(2) % 48) & 1;
      break;
    case CommandId::gs_k: {
      const int m = arg(2);
      const std::string data = m <= 6 ? std::string(b.begin() + 3, b.end() - 1) : std::string(b.begin() + 4, b.end());
      Barcode code = draw_barcode(m, data, s.barcode_width, s.barcode_height);
      if (code.bars.empty()) break;
      if (!line_.empty()) print_line(std::nullopt);
      const Face face = s.hri_font ? Face::font_b : Face::font_a;
      const CellSize cell = cell_size(face);
      Bitmap hri(static_cast<int>(code.text.size()) * cell.width, cell.height);
      for (std::size_t i = 0; i < code.text.size(); ++i)
        print_onto(hri, fonts_.cell(face, static_cast<unsigned char>(code.text[i])), static_cast<int>(i) * cell.width,
                   0);
      const bool above = s.hri_position & 1, below = s.hri_position & 2;
      const int gap = 4;
      const int w = std::max(code.bars.width, hri.width);
      const int h = code.bars.height + (above ? hri.height + gap : 0) + (below ? hri.height + gap : 0);
      Bitmap block(w, h);
      int y = 0;
      if (above) {
        print_onto(block, hri, (w - hri.width) / 2, y);
        y += hri.height + gap;
      }
      print_onto(block, code.bars, (w - code.bars.width) / 2, y);
      y += code.bars.height + gap;
      if (below) print_onto(block, hri, (w - hri.width) / 2, y);
      print_block(block);
      break;
    }
    // two-dimensional symbols
    case CommandId::gs_qr_size:
    case CommandId::gs_qr_short_size:
      if (arg(b.size() - 1) >= 1 && arg(b.size() - 1) <= 16) s.qr_module = arg(b.size() - 1);
      break;
    case CommandId::gs_qr_error:
    case CommandId::gs_qr_short_error: {
      const int n = arg(b.size() - 1);
      if (n >= 48 && n <= 51) s.qr_level = n - 47;
      if (n == 0x48 || n == 0x49) s.qr_level = n - 0x47;
      if (n == 0x50 || n == 0x51) s.qr_level = n - 0x4D;
      break;
    }
    case CommandId::gs_qr_store:
      s.qr_data.assign(b.begin() + 8, b.end());
      break;
    case CommandId::gs_qr_short_store:
      s.qr_data.assign(b.begin() + 7, b.end());
      if (!s.qr_data.empty() && s.qr_data.back() == '\0') s.qr_data.pop_back();  // the dialect sends a C string
      break;
    case CommandId::gs_qr_print:
    case CommandId::gs_qr_short_print:
      if (!line_.empty()) print_line(std::nullopt);
      print_block(draw_qr(s.qr_data, s.qr_module, s.qr_level));
      break;
    case CommandId::gs_qr_model:
    case CommandId::gs_qr_size_request:
    case CommandId::gs_pdf_size_request:
    case CommandId::gs_maxi_size_request:
    case CommandId::gs_paren_k_other:
      break;
    case CommandId::gs_pdf_columns:
      s.pdf_columns = std::min(arg(7), 30);
      break;
    case CommandId::gs_pdf_rows:
      s.pdf_rows = arg(7);
      break;
    case CommandId::gs_pdf_width:
      if (arg(7) >= 1 && arg(7) <= 8) s.pdf_module = arg(7);
      break;
    case CommandId::gs_pdf_height:
      if (arg(7) >= 1 && arg(7) <= 8) s.pdf_row_height = arg(7);
      break;
    case CommandId::gs_pdf_error:
      if (b.size() >= 9) s.pdf_level = (arg(7) == 48 && arg(8) >= 48 && arg(8) <= 56) ? arg(8) - 48 : -1;
      break;
    case CommandId::gs_pdf_options:
      s.pdf_truncated = arg(7) & 1;
      break;
    case CommandId::gs_pdf_store:
      s.pdf_data.assign(b.begin() + 8, b.end());
      break;
    case CommandId::gs_pdf_print:
      if (!line_.empty()) print_line(std::nullopt);
      print_block(draw_pdf417(s.pdf_data, s.pdf_module, s.pdf_module * s.pdf_row_height, s.pdf_columns, s.pdf_rows,
                              s.pdf_level, s.pdf_truncated));
      break;
    case CommandId::gs_maxi_mode:
      if (arg(7) >= 50 && arg(7) <= 54) s.maxi_mode = arg(7) - 48;
      break;
    case CommandId::gs_maxi_store:
      s.maxi_data.assign(b.begin() + 8, b.end());
      break;
    case CommandId::gs_maxi_print: {
      if (!line_.empty()) print_line(std::nullopt);
      Bitmap symbol = draw_maxicode(s.maxi_data, s.maxi_mode);
      if (symbol.empty()) symbol = draw_maxicode(s.maxi_data, 4);  // modes 2 and 3 need a structured message
      print_block(symbol);
      break;
    }
    // pictures
    case CommandId::esc_star: {
      const int m = arg(2), columns = le16(b, 3);
      const bool tall = m >= 32;
      Bitmap band = columns_picture(b.subspan(5), columns, tall ? 3 : 1, paper_width_);
      add_item(scaled(band, (m == 0 || m == 32) ? 2 : 1, tall ? 1 : 3));
      break;
    }
    case CommandId::gs_v0: {
      const int m = arg(3) % 48, x = le16(b, 4), y = le16(b, 6);
      if (!line_.empty()) print_line(std::nullopt);
      print_block(scaled(raster_picture(b.subspan(8), x * 8, y, x, paper_width_), (m & 1) ? 2 : 1, (m & 2) ? 2 : 1));
      break;
    }
    case CommandId::fs_q: {
      nv_images_.clear();
      std::size_t at = 3;
      for (int i = 0; i < arg(2); ++i) {
        const int x = le16(b, at), y = le16(b, at + 2);
        const std::size_t length = static_cast<std::size_t>(x) * y * 8;
        nv_images_.push_back(columns_picture(b.subspan(at + 4, length), x * 8, y, paper_width_));
        at += 4 + length;
      }
      break;
    }
    case CommandId::fs_p: {
      const int n = arg(2), m = arg(3) % 48;
      if (n < 1 || n > static_cast<int>(nv_images_.size())) break;
      if (!line_.empty()) print_line(std::nullopt);
      print_block(scaled(nv_images_[n - 1], (m & 1) ? 2 : 1, (m & 2) ? 2 : 1));
      break;
    }
    case CommandId::gs_star:
      downloaded_ = columns_picture(b.subspan(4), arg(2) * 8, arg(3), paper_width_);
      break;
    case CommandId::gs_slash:
      if (downloaded_) {
        const int m = arg(2) % 48;
        if (!line_.empty()) print_line(std::nullopt);
        print_block(scaled(*downloaded_, (m & 1) ? 2 : 1, (m & 2) ? 2 : 1));
      }
      break;
    case CommandId::gs_graphics_store:
    case CommandId::gs_8_l: {
      // GS ( L pL pH 30 70 a bx by c xL xH yL yH d…, or the same after GS 8 L's four count bytes
      const std::size_t head = c.id == CommandId::gs_8_l ? 7 : 5;
      if (b.size() < head + 10 || b[head] != 0x30) break;
      if (b[head + 1] == 0x70) {
        const int bx = std::clamp<int>(b[head + 3], 1, 2), by = std::clamp<int>(b[head + 4], 1, 2);
        const int w = le16(b, head + 6), h = le16(b, head + 8);
        graphics_ = scaled(raster_picture(b.subspan(head + 10), w, h, (w + 7) / 8, paper_width_), bx, by);
      }
      break;
    }
    case CommandId::gs_graphics_print:
      if (graphics_) {
        if (!line_.empty()) print_line(std::nullopt);
        print_block(*graphics_);
        graphics_.reset();
      }
      break;
    default:
      break;  // recorded by the listing; nothing to print
  }
}

void Printer::text(Bytes bytes) {
  const PrinterState& s = state_;
  for (const std::uint8_t byte : bytes) {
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
    const bool user_page = s.code_table == user_table && byte >= 0x80;
    if ((s.user_characters || user_page) && user_glyphs_[byte]) {
      put_character(byte, false, &*user_glyphs_[byte]);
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
  const CellSize size = cell_size(face);
  Bitmap glyph = user_glyph ? *user_glyph : fonts_.cell(face, code);
  if (user_glyph) {  // a user character is as wide as defined, in a cell of the font's height
    Bitmap cell(glyph.width, size.height);
    print_onto(cell, glyph, 0, 0);
    glyph = std::move(cell);
  }
  if (s.bold || s.double_strike) glyph = emboldened(glyph);
  if (s.rotated) glyph = rotated_cw(glyph);
  int wide = s.width_times, high = s.height_times, left = 0, right = s.right_spacing, underline = s.underline;
  if (double_byte) {
    wide = std::max(wide, (s.kanji_modes & 0x04) || s.kanji_quadruple ? 2 : 1);
    high = std::max(high, (s.kanji_modes & 0x08) || s.kanji_quadruple ? 2 : 1);
    left = s.kanji_left;
    right = s.kanji_right;
    underline = std::max(s.kanji_underline, (s.kanji_modes & 0x80) ? 1 : 0);
  }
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
  if (!line_.empty() && line_x_ + dots.width > area_width()) print_line(std::nullopt);
  if (line_.empty()) {
    // Justification and upside-down printing are taken at the start of a line, for the whole line.
    line_justification_ = state_.justification;
    line_upside_down_ = state_.upside_down;
  }
  line_.push_back({std::move(dots), line_x_});
  line_x_ += line_.back().dots.width;
}

void Printer::tab() {
  const CellSize size = cell_size(state_.font ? Face::font_b : Face::font_a);
  const int column = (size.width + state_.right_spacing) * state_.width_times;
  for (const int t : state_.tabs)
    if (t * column > line_x_) {
      if (t * column <= area_width()) line_x_ = t * column;
      return;
    }
}

void Printer::print_line(std::optional<int> advance) {
  int height = 0, extent = 0;
  for (const Item& item : line_) {
    height = std::max(height, item.dots.height);
    extent = std::max(extent, item.x + item.dots.width);
  }
  room_for(std::max(height, advance.value_or(0)));
  if (!line_.empty()) {
    const int width = area_width();
    int shift = 0;
    if (line_justification_ == 1) shift = std::max(0, (width - extent) / 2);
    if (line_justification_ == 2) shift = std::max(0, width - extent);
    Bitmap line(width, height);
    for (const Item& item : line_) print_onto(line, item.dots, item.x + shift, height - item.dots.height);
    if (line_upside_down_) line = rotated_180(line);
    Bitmap& t = target();
    if (!state_.page_mode) t.grow_to(cursor() + height);
    print_onto(t, line, area_left(), cursor());
  }
  printed_.line_end();
  cursor() += advance ? *advance : std::max(height, state_.line_spacing);
  if (!state_.page_mode) paper_.grow_to(paper_y_);
  line_.clear();
  line_x_ = 0;
}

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
  cursor() += std::min(dots, max_paper_rows);
  if (!state_.page_mode) paper_.grow_to(paper_y_);
}

void Printer::cut() {
  if (state_.page_mode) return;  // the cut commands do nothing in page mode
  if (!line_.empty()) print_line(std::nullopt);
  ++state_.cuts;
  page_out();
}

void Printer::page_out() {
  paper_.grow_to(paper_y_);
  if (paper_.height > 0 && pages_) pages_(std::move(paper_));
  paper_ = Bitmap(paper_width_, 0);
  paper_y_ = 0;
}

void Printer::room_for(int rows) {
  if (!state_.page_mode && paper_y_ > 0 && paper_y_ + rows > max_paper_rows) page_out();
}

void Printer::end_job() {
  if (state_.hex_dump) hex_dump({}, true);
  if (!line_.empty()) print_line(std::nullopt);
  if (state_.page_mode) {
    print_page();
    clear_page();
    state_.page_mode = false;
  }
  page_out();
}

void Printer::poll_status() {
  const std::uint32_t version = status_.version();
  if (version == status_version_seen_) return;
  status_version_seen_ = version;
  if (state_.automatic_status) reply(automatic_status(status_.conditions()));
}

// The page's own canvas is laid out in its print direction: across for directions 0 and 2, along the
// paper for 1 and 3; printing the page turns it onto the paper.
void Printer::make_page_canvas() {
  const Area& a = state_.page_area;
  const int w = std::clamp(a.width, 1, paper_width_), h = std::clamp(a.height, 1, 4 * default_page_height);
  page_ = (state_.page_direction % 2) ? Bitmap(h, w) : Bitmap(w, h);
  page_y_ = 0;
  line_.clear();
  line_x_ = 0;
}

void Printer::enter_page_mode() {
  if (!line_.empty()) print_line(std::nullopt);
  state_.page_mode = true;
  make_page_canvas();
}

void Printer::clear_page() {
  if (state_.page_mode) make_page_canvas();
}

void Printer::print_page() {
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
  if (paper_y_ > 0 && paper_y_ + a.y + turned.height > max_paper_rows) page_out();
  paper_.grow_to(paper_y_ + a.y + turned.height);
  print_onto(paper_, turned, x, paper_y_ + a.y);
  paper_y_ += a.y + turned.height;
}

void Printer::hex_dump(Bytes bytes, bool flush) {
  hex_pending_.insert(hex_pending_.end(), bytes.begin(), bytes.end());
  auto print_row = [this](std::size_t count) {
    std::string row;
    char cell[4];
    for (std::size_t i = 0; i < 16; ++i) {
      if (i < count) std::snprintf(cell, sizeof cell, "%02X ", hex_pending_[i]);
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
