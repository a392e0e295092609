#include "image/raster_image.h"

#include <climits>
#include <new>

#include "image/picture_file.h"
#include "image/raster_header.h"
#include "image/sampling.h"

namespace ravo::image {

namespace {

constexpr commands::ResultRule printed_or_not_sent{not_sent, 1};

}  // namespace

commands::Script<> raster_command(const platform::Picture& picture, std::uint32_t threshold) {
  const std::uint64_t row_bytes = (std::uint64_t{picture.width} + 7) / 8;
  const std::uint64_t rows = picture.height;
  // The header's fields are 16 bits wide: a larger picture would go out with wrong sizes.
  if (row_bytes > 0xFFFF || rows > 0xFFFF || row_bytes * rows + 8 > INT_MAX)
    return commands::Script<>::refuse(not_a_picture);
  commands::Script<> script{std::nullopt, {}, printed_or_not_sent};
  std::vector<std::uint8_t>& bytes = script.source.bytes();
  try {
    bytes.resize(row_bytes * rows + 8);
  } catch (const std::bad_alloc&) {
    return commands::Script<>::refuse(not_sent);
  }
  const auto header = raster_header(static_cast<std::uint32_t>(row_bytes), static_cast<std::uint32_t>(rows));
  std::copy(header.begin(), header.end(), bytes.begin());
  for (std::uint32_t y = 0; y < picture.height; ++y)
    pack_row(picture.row(y), picture.width, threshold, bytes.data() + 8 + y * row_bytes);
  script.source.end_piece();
  return script;
}

commands::Script<> raster_image(const char* path, int third, RasterPrint print) {
  platform::PicturePath prepared;
  if (const int refused = prepare_trimmed_path(path, prepared)) return commands::Script<>::refuse(refused);
  if (third < 0 || third > 3) return commands::Script<>::refuse(bad_width_index);
  // The header's fields are 16 bits wide: X up to 65535 row bytes, H up to 65535 rows, refused from the
  // file's header before a pixel is decoded.
  const platform::PictureLimits limits{std::uint64_t{0xFFFF} * 8, 0xFFFF};
  platform::Picture picture;
  if (const int refused = load_picture(prepared, picture, limits)) return commands::Script<>::refuse(refused);
  // A picture narrower than the paper is refused; one as wide or wider goes out whole.
  if (print == RasterPrint::usb && picture.width < print_widths[third])
    return commands::Script<>::refuse(narrower_than_paper);
  return raster_command(picture, print == RasterPrint::usb ? dark_below_8000000 : dark_below_white);
}

}  // namespace ravo::image
