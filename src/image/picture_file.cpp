/*
 * Prepares a picture's path and decodes the picture, reporting 0 or a refusal code.
 */
#include "image/picture_file.h"

namespace ravo::image {

int prepare_trimmed_path(const char* path, platform::PicturePath& prepared) {
  prepared = platform::picture_path(path);
  platform::trim_leading_white_space(prepared);
  // Tested before the lookup, so a path of only white space gives empty_path whatever exists.
  if (prepared.empty()) return empty_path;
  // The caller's own bytes, leading white space included, are what is tested.
  if (!platform::path_exists(path)) return nothing_at_path;
  return 0;
}

int load_picture(const platform::PicturePath& path, platform::Picture& picture, const platform::PictureLimits& limits) {
  // Lack of memory keeps its own code; undecodable and too large share not_a_picture.
  switch (platform::decode_picture(path, picture, limits)) {
    case platform::Decoded::picture:
      return 0;
    case platform::Decoded::out_of_memory:
      return not_sent;
    case platform::Decoded::undecodable:
    case platform::Decoded::too_large:
      break;
  }
  return not_a_picture;
}

}  // namespace ravo::image
