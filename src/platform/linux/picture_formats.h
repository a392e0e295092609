#pragma once
// The POSIX decoders, each over the whole file in memory (so that the fuzz targets reach them directly).

#include <cstddef>
#include <cstdint>

#include "platform/picture_decoder.h"

namespace ravo::platform::posix {

struct FileBytes {
  const std::uint8_t* data;
  std::size_t size;
};

Decoded decode_png(FileBytes file, Picture& picture);
Decoded decode_jpeg(FileBytes file, Picture& picture);
Decoded decode_gif(FileBytes file, Picture& picture);
Decoded decode_bmp(FileBytes file, Picture& picture);

// The format named by the file's first bytes, or undecodable.
Decoded decode_any(FileBytes file, Picture& picture);

}  // namespace ravo::platform::posix
