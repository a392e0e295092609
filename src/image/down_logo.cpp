#include "image/down_logo.h"

#include <climits>
#include <new>

#include "image/picture_file.h"
#include "image/sampling.h"
#include "result_codes.h"

namespace ravo::image {

namespace {

using codes::logo_store::not_stored;
constexpr commands::ResultRule stored_or_not{not_stored, 1};

}  // namespace

commands::Script<> down_logo_command(const platform::Picture& picture) {
  const std::uint64_t width_units = (std::uint64_t{picture.width} + 7) / 8;
  const std::uint64_t height_units = (std::uint64_t{picture.height} + 7) / 8;
  const std::uint64_t size = height_units * width_units * 8 + 10;
  // The header's fields are 16 bits wide: a larger picture would overwrite the logo with a wrong one.
  if (width_units > 0xFFFF || height_units > 0xFFFF || size > INT_MAX) return commands::Script<>::refuse(not_stored);
  commands::Script<> script{std::nullopt, {}, stored_or_not};
  std::vector<std::uint8_t>& bytes = script.source.bytes();
  try {
    bytes.resize(size);  // zero: padding columns, padding rows and the three closing bytes
  } catch (const std::bad_alloc&) {
    return commands::Script<>::refuse(not_stored);
  }
  // FS q n xL xH yL yH: define NV bit images, n = 1
  const std::uint8_t header[7] = {0x1C,
                                  0x71,
                                  0x01,
                                  static_cast<std::uint8_t>(width_units % 256),
                                  static_cast<std::uint8_t>(width_units / 256),
                                  static_cast<std::uint8_t>(height_units % 256),
                                  static_cast<std::uint8_t>(height_units / 256)};
  std::copy(header, header + 7, bytes.begin());
  // Column after column, each Hr / 8 column bytes from the top; filled eight rows at a time.
  for (std::uint64_t unit = 0; unit < height_units; ++unit)
    pack_columns(picture, static_cast<std::uint32_t>(unit * 8), picture.width, dark_below_8000000,
                 bytes.data() + 7 + unit, height_units);
  script.source.end_piece();
  return script;
}

}  // namespace ravo::image

namespace ravo::commands {

commands::Script<> DownLogo(const char* path) {
  if (!platform::path_exists(path)) return commands::Script<>::refuse(0);
  // FS q's fields count units of 8 dots, at most 65535 each way: refused from the file's header.
  const platform::PictureLimits limits{std::uint64_t{0xFFFF} * 8, std::uint64_t{0xFFFF} * 8};
  platform::Picture picture;
  if (image::load_picture(platform::picture_path(path), picture, limits) != 0) return commands::Script<>::refuse(0);
  return image::down_logo_command(picture);
}

}  // namespace ravo::commands
