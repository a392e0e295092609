#include "framing.h"

#include <cstring>

namespace ravo::vprinter {

namespace {

using Status = Frame::Status;
using Bytes = std::span<const std::uint8_t>;

constexpr std::uint8_t DLE = 0x10, ESC = 0x1B, FS = 0x1C, GS = 0x1D;

Frame more(std::uint64_t length) { return {Status::more, length, CommandId::unknown, false}; }
Frame done(std::uint64_t length, CommandId id, bool malformed = false) { return {Status::done, length, id, malformed}; }

std::uint64_t le16(Bytes b, std::size_t at) { return b[at] | (static_cast<std::uint64_t>(b[at + 1]) << 8); }

// Data ending in NUL after a head of `head` bytes; the NUL belongs to the command.
Frame nul_terminated(Bytes b, std::size_t head, CommandId id) {
  if (b.size() < head) return more(head);
  if (b.size() > head) {
    const void* nul = std::memchr(b.data() + head, 0, b.size() - head);
    if (nul != nullptr) return done(static_cast<const std::uint8_t*>(nul) - b.data() + 1, id);
  }
  if (b.size() >= head + max_nul_terminated) return done(b.size(), id, true);
  return {Status::until_nul, head, id, false};
}

Frame dle(Bytes b) {
  if (b.size() < 2) return more(2);
  if (b[1] != 0x04 && b[1] != 0x05 && b[1] != 0x14) return done(2, CommandId::unknown);
  if (b.size() < 3) return more(3);
  switch (b[1]) {
    case 0x04:
      return done(3, CommandId::dle_eot);  // DLE EOT n
    case 0x05:
      return done(3, CommandId::dle_enq);  // DLE ENQ n
    default:                               // DLE DC4 fn ...
      switch (b[2]) {
        case 0x01:
          return b.size() < 5 ? more(5) : done(5, CommandId::dle_dc4_pulse);
        case 0x02:
          return b.size() < 5 ? more(5) : done(5, CommandId::dle_dc4_power_off);
        case 0x08:
          return b.size() < 10 ? more(10) : done(10, CommandId::dle_dc4_clear);
        default:
          return b.size() < 5 ? more(5) : done(5, CommandId::dle_dc4_other);
      }
  }
}

// ESC & y c1 c2, then for every code from c1 to c2: x, then y·x column bytes.
Frame user_characters(Bytes b) {
  if (b.size() < 5) return more(5);
  const unsigned y = b[2], c1 = b[3], c2 = b[4];
  if (c2 < c1) return done(5, CommandId::esc_amp, true);
  std::size_t at = 5;
  for (unsigned code = c1; code <= c2; ++code) {
    if (b.size() < at + 1) return more(at + 1);
    at += 1 + static_cast<std::size_t>(y) * b[at];
  }
  return b.size() < at ? more(at) : done(at, CommandId::esc_amp);
}

Frame bit_image(Bytes b) {  // ESC * m nL nH d1..dk
  if (b.size() < 5) return more(5);
  const std::uint64_t columns = le16(b, 3);
  switch (b[2]) {
    case 0:
    case 1:
      return b.size() < 5 + columns ? more(5 + columns) : done(5 + columns, CommandId::esc_star);
    case 32:
    case 33: {
      const std::uint64_t length = 5 + 3 * columns;
      return b.size() < length ? more(length) : done(length, CommandId::esc_star);
    }
    default:
      return done(5, CommandId::esc_star, true);
  }
}

Frame esc(Bytes b) {
  if (b.size() < 2) return more(2);
  auto fixed = [&](std::size_t n, CommandId id) { return b.size() < n ? more(n) : done(n, id); };
  switch (b[1]) {
    case 0x0C:
      return done(2, CommandId::esc_ff);
    case 0x20:
      return fixed(3, CommandId::esc_sp);
    case 0x21:
      return fixed(3, CommandId::esc_bang);
    case 0x24:
      return fixed(4, CommandId::esc_dollar);
    case 0x25:
      return fixed(3, CommandId::esc_percent);
    case 0x26:
      return user_characters(b);
    case 0x2A:
      return bit_image(b);
    case 0x2D:
      return fixed(3, CommandId::esc_minus);
    case 0x32:
      return done(2, CommandId::esc_2);
    case 0x33:
      return fixed(3, CommandId::esc_3);
    case 0x3D:
      return fixed(3, CommandId::esc_eq);
    case 0x3F:
      return fixed(3, CommandId::esc_question);
    case 0x40:
      return done(2, CommandId::esc_at);
    case 0x42:
      return fixed(4, CommandId::esc_b);
    case 0x43:
      return fixed(5, CommandId::esc_c_light);
    case 0x44:
      return nul_terminated(b, 2, CommandId::esc_d_tabs);
    case 0x45:
      return fixed(3, CommandId::esc_e_bold);
    case 0x47:
      return fixed(3, CommandId::esc_g);
    case 0x4A:
      return fixed(3, CommandId::esc_j);
    case 0x4C:
      return done(2, CommandId::esc_l);
    case 0x4D:
      return fixed(3, CommandId::esc_m_font);
    case 0x52:
      return fixed(3, CommandId::esc_r_intl);
    case 0x53:
      return done(2, CommandId::esc_s);
    case 0x54:
      return fixed(3, CommandId::esc_t_dir);
    case 0x56:
      return fixed(3, CommandId::esc_v);
    case 0x57:
      return fixed(10, CommandId::esc_w_area);
    case 0x5C:
      return fixed(4, CommandId::esc_backslash);
    case 0x61:
      return fixed(3, CommandId::esc_a);
    case 0x63:  // ESC c 3 n, ESC c 4 n, ESC c 5 n
      if (b.size() < 4) return more(4);
      switch (b[2]) {
        case 0x33:
          return done(4, CommandId::esc_c3);
        case 0x34:
          return done(4, CommandId::esc_c4);
        case 0x35:
          return done(4, CommandId::esc_c5);
        default:
          return done(4, CommandId::unknown);
      }
    case 0x64:
      return fixed(3, CommandId::esc_d_feed);
    case 0x65:
      return fixed(3, CommandId::esc_e_reverse);
    case 0x69:
      return done(2, CommandId::esc_i);
    case 0x6D:
      return done(2, CommandId::esc_m_cut);
    case 0x70:
      return fixed(5, CommandId::esc_p);
    case 0x72:
      return fixed(3, CommandId::esc_r_colour);
    case 0x74:
      return fixed(3, CommandId::esc_t_table);
    case 0x7B:
      return fixed(3, CommandId::esc_brace);
    default:
      return done(2, CommandId::unknown);
  }
}

// FS q n, then n images of xL xH yL yH and (xL + 256·xH)·(yL + 256·yH)·8 bytes.
Frame nv_images(Bytes b) {
  if (b.size() < 3) return more(3);
  std::uint64_t at = 3;
  for (unsigned image = 0; image < b[2]; ++image) {
    if (b.size() < at + 4) return more(at + 4);
    at += 4 + le16(b, at) * le16(b, at + 2) * 8;
  }
  return b.size() < at ? more(at) : done(at, CommandId::fs_q);
}

Frame fs(Bytes b) {
  if (b.size() < 2) return more(2);
  auto fixed = [&](std::size_t n, CommandId id) { return b.size() < n ? more(n) : done(n, id); };
  switch (b[1]) {
    case 0x21:
      return fixed(3, CommandId::fs_bang);
    case 0x26:
      return done(2, CommandId::fs_amp);
    case 0x2D:
      return fixed(3, CommandId::fs_minus);
    case 0x2E:
      return done(2, CommandId::fs_dot);
    case 0x32:
      return fixed(76, CommandId::fs_2);
    case 0x43:
      return fixed(3, CommandId::fs_c);
    case 0x53:
      return fixed(4, CommandId::fs_s);
    case 0x57:
      return fixed(3, CommandId::fs_w);
    case 0x70:
      return fixed(4, CommandId::fs_p);
    case 0x71:
      return nv_images(b);
    default:
      return done(2, CommandId::unknown);
  }
}

CommandId symbol_function(std::uint8_t cn, std::uint8_t fn) {
  switch (cn << 8 | fn) {
    case 0x3041:
      return CommandId::gs_pdf_columns;
    case 0x3042:
      return CommandId::gs_pdf_rows;
    case 0x3043:
      return CommandId::gs_pdf_width;
    case 0x3044:
      return CommandId::gs_pdf_height;
    case 0x3045:
      return CommandId::gs_pdf_error;
    case 0x3046:
      return CommandId::gs_pdf_options;
    case 0x3050:
      return CommandId::gs_pdf_store;
    case 0x3051:
      return CommandId::gs_pdf_print;
    case 0x3052:
      return CommandId::gs_pdf_size_request;
    case 0x3141:
      return CommandId::gs_qr_model;
    case 0x3143:
      return CommandId::gs_qr_size;
    case 0x3145:
      return CommandId::gs_qr_error;
    case 0x3150:
      return CommandId::gs_qr_store;
    case 0x3151:
      return CommandId::gs_qr_print;
    case 0x3152:
      return CommandId::gs_qr_size_request;
    case 0x3241:
      return CommandId::gs_maxi_mode;
    case 0x3250:
      return CommandId::gs_maxi_store;
    case 0x3251:
      return CommandId::gs_maxi_print;
    case 0x3252:
      return CommandId::gs_maxi_size_request;
    default:
      return CommandId::gs_paren_k_other;
  }
}

// GS ( k: the full form GS ( k pL pH cn fn ..., and the short QR form GS ( k 30 fn ... without a count,
// told apart by the byte after 30 (a short-form function code can not be the count's high byte of a
// command this dialect sends).
Frame symbol(Bytes b) {
  if (b.size() < 5) return more(5);
  if (b[3] == 0x30) {
    switch (b[4]) {
      case 0x67:
        return b.size() < 6 ? more(6) : done(6, CommandId::gs_qr_short_size);
      case 0x69:
        return b.size() < 6 ? more(6) : done(6, CommandId::gs_qr_short_error);
      case 0x81:
        return done(5, CommandId::gs_qr_short_print);
      case 0x80: {
        if (b.size() < 7) return more(7);
        const std::uint64_t length = 7 + le16(b, 5);
        return b.size() < length ? more(length) : done(length, CommandId::gs_qr_short_store);
      }
      default:
        break;
    }
  }
  const std::uint64_t length = 5 + le16(b, 3);
  if (b.size() < std::min<std::uint64_t>(length, 7)) return more(std::min<std::uint64_t>(length, 7));
  const CommandId id = length >= 7 ? symbol_function(b[5], b[6]) : CommandId::gs_paren_k_other;
  return b.size() < length ? more(length) : done(length, id, length < 7);
}

Frame extended(Bytes b) {  // GS ( x pL pH ...
  if (b.size() < 5) return more(5);
  if (b[2] == 0x6B) return symbol(b);
  const std::uint64_t length = 5 + le16(b, 3);
  if (b[2] == 0x4C) {  // GS ( L pL pH m fn
    if (b.size() < std::min<std::uint64_t>(length, 7)) return more(std::min<std::uint64_t>(length, 7));
    CommandId id = CommandId::gs_graphics_other;
    if (length >= 7 && b[5] == 0x30 && b[6] == 0x70) id = CommandId::gs_graphics_store;
    if (length >= 7 && b[5] == 0x30 && (b[6] == 0x32 || b[6] == 0x02)) id = CommandId::gs_graphics_print;
    return b.size() < length ? more(length) : done(length, id);
  }
  const CommandId id = b[2] == 0x41 ? CommandId::gs_paren_a : CommandId::gs_paren_other;
  return b.size() < length ? more(length) : done(length, id);
}

Frame long_graphics(Bytes b) {  // GS 8 L p1 p2 p3 p4 m fn ...
  if (b.size() < 3) return more(3);
  if (b[2] != 0x4C) return done(3, CommandId::unknown);
  if (b.size() < 7) return more(7);
  const std::uint64_t count =
      b[3] | (std::uint64_t{b[4]} << 8) | (std::uint64_t{b[5]} << 16) | (std::uint64_t{b[6]} << 24);
  const std::uint64_t length = 7 + count;
  return b.size() < length ? more(length) : done(length, CommandId::gs_8_l);
}

Frame barcode(Bytes b) {  // GS k m d1..dk NUL (m up to 6), GS k m n d1..dn (m above 6)
  if (b.size() < 3) return more(3);
  if (b[2] <= 6) return nul_terminated(b, 3, CommandId::gs_k);
  if (b.size() < 4) return more(4);
  const std::uint64_t length = 4 + b[3];
  return b.size() < length ? more(length) : done(length, CommandId::gs_k);
}

Frame raster(Bytes b) {  // GS v 0 m xL xH yL yH d...
  if (b.size() < 3) return more(3);
  if (b[2] != 0x30) return done(3, CommandId::unknown);
  if (b.size() < 8) return more(8);
  const std::uint64_t length = 8 + le16(b, 4) * le16(b, 6);
  return b.size() < length ? more(length) : done(length, CommandId::gs_v0);
}

Frame gs(Bytes b) {
  if (b.size() < 2) return more(2);
  auto fixed = [&](std::size_t n, CommandId id) { return b.size() < n ? more(n) : done(n, id); };
  switch (b[1]) {
    case 0x21:
      return fixed(3, CommandId::gs_bang);
    case 0x24:
      return fixed(4, CommandId::gs_dollar);
    case 0x28:
      return extended(b);
    case 0x2A: {  // GS * x y d1..d(x·y·8)
      if (b.size() < 4) return more(4);
      const std::uint64_t length = 4 + std::uint64_t{b[2]} * b[3] * 8;
      return b.size() < length ? more(length) : done(length, CommandId::gs_star);
    }
    case 0x2F:
      return fixed(3, CommandId::gs_slash);
    case 0x38:
      return long_graphics(b);
    case 0x3A:
      return done(2, CommandId::gs_colon);
    case 0x42:
      return fixed(3, CommandId::gs_b_reverse);
    case 0x48:
      return fixed(3, CommandId::gs_h_hri);
    case 0x49:
      return fixed(3, CommandId::gs_i);
    case 0x4C:
      return fixed(4, CommandId::gs_l_margin);
    case 0x50:
      return fixed(4, CommandId::gs_p_units);
    case 0x56:  // GS V m; functions B, C and D carry n
      if (b.size() < 3) return more(3);
      switch (b[2]) {
        case 0x41:
        case 0x42:
        case 0x61:
        case 0x62:
        case 0x67:
        case 0x68:
          return fixed(4, CommandId::gs_v_cut);
        default:
          return done(3, CommandId::gs_v_cut);
      }
    case 0x57:
      return fixed(4, CommandId::gs_w_area);
    case 0x5C:
      return fixed(4, CommandId::gs_backslash);
    case 0x5E:
      return fixed(5, CommandId::gs_caret);
    case 0x61:
      return fixed(3, CommandId::gs_a);
    case 0x62:
      return fixed(3, CommandId::gs_b_smoothing);
    case 0x66:
      return fixed(3, CommandId::gs_f);
    case 0x68:
      return fixed(3, CommandId::gs_h_height);
    case 0x6B:
      return barcode(b);
    case 0x72:
      return fixed(3, CommandId::gs_r);
    case 0x76:
      return raster(b);
    case 0x77:
      return fixed(3, CommandId::gs_w_width);
    default:
      return done(2, CommandId::unknown);
  }
}

}  // namespace

Frame frame(Bytes b) {
  switch (b[0]) {
    case 0x00:
      return done(1, CommandId::nul);
    case 0x09:
      return done(1, CommandId::ht);
    case 0x0A:
      return done(1, CommandId::lf);
    case 0x0C:
      return done(1, CommandId::ff);
    case 0x0D:
      return done(1, CommandId::cr);
    case 0x18:
      return done(1, CommandId::can);
    case DLE:
      return dle(b);
    case ESC:
      return esc(b);
    case FS:
      return fs(b);
    case GS:
      return gs(b);
    default:
      return done(1, CommandId::unknown);
  }
}

}  // namespace ravo::vprinter
