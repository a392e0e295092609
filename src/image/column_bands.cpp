#include "image/column_bands.h"

#include <algorithm>
#include <utility>

#include "image/picture_file.h"
#include "image/sampling.h"

namespace ravo::image {

BandSource::BandSource(platform::Picture picture)
    : picture_(std::move(picture)), columns_(std::min(picture_.width, band_column_limit)) {
  const std::uint64_t rounded = (std::uint64_t{picture_.height} + 23) / 24 * 24;
  // One band more than the rows need: the last lies wholly below the picture and is blank.
  bands_left_ = rounded / 24 + 1;
  band_[0] = 0x1B;  // ESC * 33 nL nH: 24-dot double-density bit image
  band_[1] = 0x2A;
  band_[2] = 0x21;
  band_[3] = static_cast<std::uint8_t>(columns_ % 256);
  band_[4] = static_cast<std::uint8_t>(columns_ / 256);
}

std::optional<std::span<const std::uint8_t>> BandSource::next() {
  if (bands_left_ == 0) return std::nullopt;
  --bands_left_;
  // Three column bytes per column: top rows y0, y0 + 8, y0 + 16.
  for (std::uint32_t part = 0; part < 3; ++part) {
    const std::uint64_t top = y0_ + 8 * part;
    const auto y = static_cast<std::uint32_t>(std::min<std::uint64_t>(top, picture_.height));
    pack_columns(picture_, y, columns_, dark_below_8000000, band_.data() + 5 + part, 3);
  }
  y0_ += 24;
  std::uint8_t* tail = band_.data() + 5 + 3 * std::size_t{columns_};
  tail[0] = 0x1B;  // ESC J 24: print and feed 24 units
  tail[1] = 0x4A;
  tail[2] = 0x18;
  if (bands_left_ == 0) picture_ = platform::Picture{};  // every pixel has been read
  return std::span<const std::uint8_t>(band_.data(), 3 * std::size_t{columns_} + 8);
}

commands::Script<BandSource> column_bands(platform::Picture picture) {
  return {std::nullopt, BandSource(std::move(picture)), commands::ResultRule{std::nullopt, 1}};
}

commands::Script<BandSource> column_bands(const char* path) {
  platform::PicturePath prepared;
  if (const int refused = prepare_trimmed_path(path, prepared)) return commands::Script<BandSource>::refuse(refused);
  // Columns from 640 on are never sampled, so they are not kept either.
  platform::PictureLimits limits;
  limits.kept_columns = band_column_limit;
  platform::Picture picture;
  if (const int refused = load_picture(prepared, picture, limits)) return commands::Script<BandSource>::refuse(refused);
  return column_bands(std::move(picture));
}

}  // namespace ravo::image
