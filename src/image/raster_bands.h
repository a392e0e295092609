#pragma once
// Pictures for printing from memory: the caller's pixels (or a decoded file) laid over white, narrowed
// to the paper, made grey, dithered and sent as GS v 0 raster bit images of at most 255 rows each, since
// a printer's input buffer holds little more than that.

#include <cstdint>
#include <vector>

#include "image/dither.h"
#include "image/grey_picture.h"
#include "platform/picture_decoder.h"

namespace ravo::image {

inline constexpr std::uint32_t rows_per_band = 255;

// Appends the dots as GS v 0 bands: the first `rows_per_band` rows in one command, the next in the next,
// and so on; an empty picture adds nothing. Rows of more than 65535 bytes do not fit the header and are
// refused (false, nothing added).
bool append_raster_bands(const DotRows& dots, std::vector<std::uint8_t>& out);

// The whole path for caller's pixels: false (nothing added) when they are not usable (see usable());
// `paper_width` 0 leaves the width as it is. Throws std::bad_alloc when memory runs out.
bool append_rgba_picture(const RgbaPixels& pixels, std::uint32_t paper_width, Dither method,
                         std::vector<std::uint8_t>& out);

// The same for a decoded file; false (nothing added) for an empty picture.
bool append_picture(const platform::Picture& picture, std::uint32_t paper_width, Dither method,
                    std::vector<std::uint8_t>& out);

}  // namespace ravo::image
