#include "api/job.h"

#include <cstring>

#include "api/barcode_rules.h"
#include "api/results.h"
#include "image/raster_bands.h"
#include "platform/picture_decoder.h"

namespace ravo::api {

namespace {

// The most a QR code (model 2, version 40) holds: 7089 digits; bytes and letters fit in fewer, which
// the printer reports by printing nothing.
constexpr std::size_t qr_max_data = 7089;

// The most a PDF417 symbol holds: 2710 digits (fewer letters or bytes).
constexpr std::size_t pdf417_max_data = 2710;

constexpr int dither_count = 4;

// The style flags (RAVO_STYLE_...) and the ESC ! n bits they set.
struct StyleBit {
  unsigned flag;
  std::uint8_t print_mode_bit;  // ESC ! n; 0 for a flag carried by another command
};
constexpr unsigned style_bold = 0x01, style_underline = 0x02, style_double_underline = 0x04, style_reverse = 0x08,
                   style_double_width = 0x10, style_double_height = 0x20, style_font_b = 0x40, style_upside_down = 0x80;
constexpr unsigned style_all = 0xFF;
constexpr StyleBit print_mode_bits[] = {
    {style_font_b, 0x01},         // font B (9 x 17)
    {style_bold, 0x08},           // emphasized
    {style_double_height, 0x10},  // double height
    {style_double_width, 0x20},   // double width
};

// What a picture file's decoding says, as a result.
struct DecodedResult {
  platform::Decoded decoded;
  int result;
};
constexpr DecodedResult decoded_results[] = {
    {platform::Decoded::picture, ok},
    {platform::Decoded::undecodable, err_picture},
    {platform::Decoded::too_large, err_picture},
    {platform::Decoded::out_of_memory, err_no_memory},
};

int decoded_result(platform::Decoded decoded) {
  for (const DecodedResult& entry : decoded_results)
    if (entry.decoded == decoded) return entry.result;
  return err_picture;
}

void append(std::vector<std::uint8_t>& out, std::initializer_list<std::uint8_t> bytes) {
  out.insert(out.end(), bytes.begin(), bytes.end());
}

// GS ( k pL pH cn fn [parameters]: one function of a 2-D symbol; pL pH count cn, fn and the parameters.
void append_symbol_function(std::vector<std::uint8_t>& out, std::uint8_t cn, std::uint8_t fn,
                            std::initializer_list<std::uint8_t> parameters) {
  const std::size_t counted = parameters.size() + 2;
  append(out, {0x1D, 0x28, 0x6B, std::uint8_t(counted & 0xFF), std::uint8_t(counted >> 8), cn, fn});
  out.insert(out.end(), parameters.begin(), parameters.end());
}

// GS ( k fn 080 / 180: store the symbol's data (m = 0x30), then the caller's bytes.
void append_symbol_data(std::vector<std::uint8_t>& out, std::uint8_t cn, const char* data, std::size_t length) {
  const std::size_t stored = length + 3;  // cn, fn, m and the data
  append(out, {0x1D, 0x28, 0x6B, std::uint8_t(stored & 0xFF), std::uint8_t(stored >> 8), cn, 0x50, 0x30});
  out.insert(out.end(), data, data + length);
}

}  // namespace

Job::Job(const text::Profile& profile) : encoder_(profile) {
  append(bytes_, {0x1B, 0x40});  // ESC @: initialise (code page 0, plain, left)
  encoder_.reset();
}

template <class Append>
int Job::atomically(Append&& append_bytes) {
  const std::size_t size = bytes_.size();
  const bool line_open = line_open_;
  try {
    const int result = append_bytes();
    if (result >= 0) return result;
  } catch (...) {
    bytes_.resize(size);
    line_open_ = line_open;
    throw;
  }
  bytes_.resize(size);
  line_open_ = line_open;
  return err_argument;
}

void Job::start_line() {
  if (line_open_) bytes_.push_back(0x0A);  // LF: print the line started
  line_open_ = false;
}

int Job::text(const char* utf8) {
  if (utf8 == nullptr) return err_argument;
  const std::size_t length = std::strlen(utf8);
  // The encoder leaves the bytes and its state as they were when it refuses or throws.
  const int replaced = encoder_.encode({utf8, length}, bytes_);
  if (replaced < 0) return err_argument;
  if (length > 0) line_open_ = utf8[length - 1] != '\n';
  return replaced;
}

int Job::style(unsigned style) {
  if ((style & ~style_all) != 0) return err_argument;
  if ((style & style_underline) && (style & style_double_underline)) return err_argument;
  std::uint8_t mode = 0;
  for (const StyleBit& bit : print_mode_bits)
    if (style & bit.flag) mode |= bit.print_mode_bit;
  const std::uint8_t underline = (style & style_double_underline) ? 2 : (style & style_underline) ? 1 : 0;
  append(bytes_, {
                     0x1B, 0x21, mode,                                               // ESC ! n: print mode
                     0x1B, 0x2D, underline,                                          // ESC - n: underline, 1 or 2 dots
                     0x1D, 0x42, std::uint8_t((style & style_reverse) ? 1 : 0),      // GS B n: white on black
                     0x1B, 0x7B, std::uint8_t((style & style_upside_down) ? 1 : 0),  // ESC { n: upside down
                 });
  return ok;
}

int Job::align(int align) {
  if (align < 0 || align > 2) return err_argument;
  append(bytes_, {0x1B, 0x61, std::uint8_t(align)});  // ESC a n: justification
  return ok;
}

int Job::feed(int lines) {
  if (lines < 0 || lines > 255) return err_argument;
  append(bytes_, {0x1B, 0x64, std::uint8_t(lines)});  // ESC d n: print and feed n lines
  line_open_ = false;
  return ok;
}

int Job::barcode(int symbology, const char* data) {
  return atomically([&] {
    start_line();
    return append_barcode(symbology, data, bytes_) == barcode_appended ? ok : err_argument;
  });
}

int Job::qr(const char* data, int module_size, int ec_level) {
  if (data == nullptr || module_size < 1 || module_size > 16 || ec_level < 0 || ec_level > 3) return err_argument;
  const std::size_t length = std::strlen(data);
  if (length == 0 || length > qr_max_data) return err_argument;
  return atomically([&] {
    start_line();
    append_symbol_function(bytes_, 0x31, 0x41, {0x32, 0x00});                     // fn 165: model 2
    append_symbol_function(bytes_, 0x31, 0x43, {std::uint8_t(module_size)});      // fn 167: module size
    append_symbol_function(bytes_, 0x31, 0x45, {std::uint8_t(0x30 + ec_level)});  // fn 169: L M Q H
    append_symbol_data(bytes_, 0x31, data, length);                               // fn 180: store
    append_symbol_function(bytes_, 0x31, 0x51, {0x30});                           // fn 181: print
    return ok;
  });
}

int Job::pdf417(const char* data, int columns, int ec_level) {
  if (data == nullptr || columns < 0 || columns > 30 || ec_level < 0 || ec_level > 8) return err_argument;
  const std::size_t length = std::strlen(data);
  if (length == 0 || length > pdf417_max_data) return err_argument;
  return atomically([&] {
    start_line();
    append_symbol_function(bytes_, 0x30, 0x41, {std::uint8_t(columns)});                // fn 065: columns
    append_symbol_function(bytes_, 0x30, 0x42, {0x00});                                 // fn 066: rows, automatic
    append_symbol_function(bytes_, 0x30, 0x45, {0x30, std::uint8_t(0x30 + ec_level)});  // fn 069: level
    append_symbol_data(bytes_, 0x30, data, length);                                     // fn 080: store
    append_symbol_function(bytes_, 0x30, 0x51, {0x30});                                 // fn 081: print
    return ok;
  });
}

int Job::image_file(const char* path, int dither) {
  if (path == nullptr || dither < 0 || dither >= dither_count) return err_argument;
  if (!platform::path_exists(path)) return err_not_found;
  platform::Picture picture;
  const int decoded = decoded_result(platform::decode_picture(platform::picture_path(path), picture));
  if (decoded != ok) return decoded;
  int result = ok;
  atomically([&] {
    start_line();
    if (!image::append_picture(picture, static_cast<std::uint32_t>(profile().width_dots),
                               static_cast<image::Dither>(dither), bytes_))
      result = err_picture;
    return result;
  });
  return result;
}

int Job::image_rgba(const unsigned char* rgba, int width, int height, int stride, int dither) {
  if (rgba == nullptr || width <= 0 || height <= 0 || dither < 0 || dither >= dither_count) return err_argument;
  if (stride < 0 || static_cast<std::int64_t>(stride) < std::int64_t{4} * width) return err_argument;
  const image::RgbaPixels pixels{rgba, static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height),
                                 static_cast<std::size_t>(stride)};
  if (!image::usable(pixels)) return err_picture;
  int result = ok;
  atomically([&] {
    start_line();
    if (!image::append_rgba_picture(pixels, static_cast<std::uint32_t>(profile().width_dots),
                                    static_cast<image::Dither>(dither), bytes_))
      result = err_picture;
    return result;
  });
  return result;
}

int Job::cut(int partial) {
  if (partial != 0 && partial != 1) return err_argument;
  return atomically([&] {
    start_line();
    // GS V m n (m 65 full, 66 partial): feed to the cutting position plus n dots, then cut.
    append(bytes_, {0x1D, 0x56, std::uint8_t(partial ? 0x42 : 0x41), 0x00});
    return ok;
  });
}

int Job::drawer(int pin) {
  if (pin != 0 && pin != 1) return err_argument;
  // ESC p m t1 t2: a pulse on pin 2 (m 0) or pin 5 (m 1), 50 ms on (t1 25 x 2 ms), 500 ms off.
  append(bytes_, {0x1B, 0x70, std::uint8_t(pin), 0x19, 0xFA});
  return ok;
}

int Job::raw(const void* bytes, std::size_t length) {
  if (bytes == nullptr && length > 0) return err_argument;
  if (length == 0) return ok;
  const auto* first = static_cast<const std::uint8_t*>(bytes);
  bytes_.insert(bytes_.end(), first, first + length);
  return ok;
}

}  // namespace ravo::api
