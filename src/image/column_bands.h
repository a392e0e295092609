#pragma once
// uniPrintImg1b2a's bands: the picture in bands of 24 rows, each one ESC * 33 command (24-dot double
// density, three column bytes per column) and ESC J 24, written one band per write. Columns from 640
// on are not printed. Bands are made one at a time as the frame asks for them, so memory stays flat
// however tall the picture is.

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "commands/script.h"
#include "platform/picture_decoder.h"

namespace ravo::image {

inline constexpr std::uint32_t band_column_limit = 640;

class BandSource {
 public:
  BandSource() = default;
  explicit BandSource(platform::Picture picture);

  std::optional<std::span<const std::uint8_t>> next();
  bool empty() const { return bands_left_ == 0; }

 private:
  platform::Picture picture_;
  std::uint32_t columns_ = 0;
  std::uint64_t bands_left_ = 0;
  std::uint64_t y0_ = 0;
  std::array<std::uint8_t, 3 * band_column_limit + 8> band_{};
};

// The bands of the picture at the path (trimming form), or the refusal code: -1, -2, -5, -6. The result
// is 1 once every band is written; a band whose write gives 0 or less ends the call with that result.
commands::Script<BandSource> column_bands(const char* path);

// The bands of a picture already decoded.
commands::Script<BandSource> column_bands(platform::Picture picture);

}  // namespace ravo::image
