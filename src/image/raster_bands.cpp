/*
 * Turns decoded or caller-supplied pixels into printer commands appended to the caller's buffer.
 * Both picture forms become grey first and then share one path: narrowing, dithering, cutting into
 * bands. Narrowing comes before dithering, since averaging finished dots would bring back greys.
 */
#include "image/raster_bands.h"

#include <algorithm>

#include "image/raster_header.h"
#include "image/scale.h"

namespace ravo::image {

namespace {

bool append_grey(GreyPicture grey, std::uint32_t paper_width, Dither method, std::vector<std::uint8_t>& out) {
  return append_raster_bands(dither(fit_to_width(std::move(grey), paper_width), method), out);
}

}  // namespace

bool append_raster_bands(const DotRows& dots, std::vector<std::uint8_t>& out) {
  if (dots.row_bytes > 0xFFFF) return false;
  // Rounds up so that a last short band counts: 600 rows give 854 / 255 = 3 bands, of 255, 255 and
  // 90 rows.
  const std::uint32_t bands = (dots.height + rows_per_band - 1) / rows_per_band;
  out.reserve(out.size() + dots.bytes.size() + std::size_t{8} * bands);
  for (std::uint32_t top = 0; top < dots.height; top += rows_per_band) {
    const std::uint32_t rows = std::min(rows_per_band, dots.height - top);
    const auto header = raster_header(dots.row_bytes, rows);
    out.insert(out.end(), header.begin(), header.end());
    out.insert(out.end(), dots.row(top), dots.row(top) + std::size_t{rows} * dots.row_bytes);
  }
  return true;
}

bool append_rgba_picture(const RgbaPixels& pixels, std::uint32_t paper_width, Dither method,
                         std::vector<std::uint8_t>& out) {
  if (!usable(pixels)) return false;
  return append_grey(grey_from_rgba(pixels), paper_width, method, out);
}

bool append_picture(const platform::Picture& picture, std::uint32_t paper_width, Dither method,
                    std::vector<std::uint8_t>& out) {
  // A height of 0 would make the averaging in fit_to_width divide by a pixel count of 0.
  if (picture.width == 0 || picture.height == 0) return false;
  return append_grey(grey_from_picture(picture), paper_width, method, out);
}

}  // namespace ravo::image
