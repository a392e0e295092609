#include "receipt_writer.h"

#include <algorithm>
#include <cstring>

#include "command_encoders.h"
#include "image/raster_bands.h"

namespace ravo::cups {

namespace {

// Rows dithered together: enough for the dithers' two-rows-at-a-time loops, few enough to stay in cache.
constexpr std::uint32_t rows_per_dither = 32;

// Darkness scales each grey's ink (255 - grey) by num / den, from half to double.
struct InkScale {
  int num, den;
};
constexpr InkScale ink_scales[] = {{1, 2}, {3, 4}, {1, 1}, {3, 2}, {2, 1}};

}  // namespace

ReceiptWriter::ReceiptWriter(const ReceiptSettings& settings, Output output)
    : settings_(settings), output_(std::move(output)) {
  const InkScale scale = ink_scales[std::clamp(settings.darkness, -2, 2) + 2];
  for (int grey = 0; grey < 256; ++grey) {
    const int ink = std::min(255, ((255 - grey) * scale.num + scale.den / 2) / scale.den);
    darker_[grey] = static_cast<std::uint8_t>(255 - ink);
  }
}

bool ReceiptWriter::write(const std::uint8_t* bytes, std::size_t length) { return output_(bytes, length); }

bool ReceiptWriter::begin_job() {
  const auto initialise = commands::initializePrinter();  // ESC @: initialise the printer
  if (!write(initialise.data(), initialise.size())) return false;
  if (settings_.drawer != Drawer::before_job) return true;
  // ESC p m t1 t2: the drawer's pulse, 50 ms on (t1 25 x 2 ms), 500 ms off, as libravo's jobs send it.
  const auto pulse = commands::creatCashboxContorlPulse(settings_.drawer_pin, 0x19, 0xFA);
  return write(pulse.data(), pulse.size());
}

void ReceiptWriter::begin_page(std::uint32_t width) {
  width_ = width;
  dither_ = image::BandDither(width, settings_.dither);
  grey_ = image::GreyPicture{width, 0, {}};
  grey_.levels.resize(std::size_t{width} * rows_per_dither);
  band_ = image::DotRows{width, 0, (width + 7) / 8, {}};
  band_.bytes.resize(std::size_t{band_.row_bytes} * image::rows_per_band);
  blank_rows_ = 0;
  inked_ = false;
  rows_sent_ = 0;
}

bool ReceiptWriter::add_row(const std::uint8_t* grey) {
  std::uint8_t* row = grey_.levels.data() + std::size_t{grey_.height} * width_;
  if (settings_.darkness == 0)
    std::memcpy(row, grey, width_);
  else
    for (std::uint32_t x = 0; x < width_; ++x) row[x] = darker_[grey[x]];
  return ++grey_.height < rows_per_dither || dither_rows();
}

bool ReceiptWriter::dither_rows() {
  dither_.next(grey_, dots_);
  grey_.height = 0;
  for (std::uint32_t y = 0; y < dots_.height; ++y)
    if (!place(dots_.row(y))) return false;
  return true;
}

// A row with no dot at the top of the page is dropped, and blank rows after ink are only counted:
// they go out when ink follows them, and are dropped at the page's end.
bool ReceiptWriter::place(const std::uint8_t* dots) {
  if (settings_.keep_blank_rows) return push(dots);
  const bool blank = std::all_of(dots, dots + band_.row_bytes, [](std::uint8_t b) { return b == 0; });
  if (blank) {
    if (inked_) ++blank_rows_;
    return true;
  }
  inked_ = true;
  for (; blank_rows_ > 0; --blank_rows_)
    if (!push(nullptr)) return false;
  return push(dots);
}

// The row (nullptr: a blank one) into the band, which goes out when full.
bool ReceiptWriter::push(const std::uint8_t* dots) {
  std::uint8_t* row = band_.bytes.data() + std::size_t{band_.height} * band_.row_bytes;
  if (dots != nullptr)
    std::memcpy(row, dots, band_.row_bytes);
  else
    std::memset(row, 0, band_.row_bytes);
  return ++band_.height < image::rows_per_band || send_band();
}

bool ReceiptWriter::send_band() {
  if (band_.height == 0) return true;
  out_.clear();
  if (!image::append_raster_bands(band_, out_)) return false;
  rows_sent_ += band_.height;
  band_.height = 0;
  printed_since_cut_ = true;
  return write(out_.data(), out_.size());
}

bool ReceiptWriter::cut() {
  printed_since_cut_ = false;
  // GS V 65 n: feed the paper to the cutting position (plus n = 0 dots) and cut it through.
  const auto cut = commands::selectCutPagerModerAndCutPager2(0x41, 0);
  return write(cut.data(), cut.size());
}

bool ReceiptWriter::end_page() {
  if (grey_.height > 0 && !dither_rows()) return false;
  blank_rows_ = 0;
  if (!send_band()) return false;
  if (settings_.cut == CutAfter::each_page && printed_since_cut_) return cut();
  return true;
}

bool ReceiptWriter::end_job() {
  if (settings_.cut == CutAfter::job && printed_since_cut_ && !cut()) return false;
  if (settings_.drawer != Drawer::after_job) return true;
  const auto pulse = commands::creatCashboxContorlPulse(settings_.drawer_pin, 0x19, 0xFA);  // ESC p, as above
  return write(pulse.data(), pulse.size());
}

bool ReceiptWriter::cancel() {
  grey_.height = 0;
  band_.height = 0;
  blank_rows_ = 0;
  if (settings_.cut != CutAfter::never && printed_since_cut_) return cut();
  return true;
}

}  // namespace ravo::cups
