// GIF through giflib: the first image of the file on its logical screen. Pixels the image leaves
// uncovered, and transparent ones, are paper white.

#include <gif_lib.h>

#include <algorithm>
#include <memory>
#include <new>

#include "platform/linux/picture_formats.h"
#include "platform/picture_pixels.h"

namespace ravo::platform::posix {

namespace {

int read_bytes(GifFileType* gif, GifByteType* out, int length) {
  return static_cast<int>(static_cast<Source*>(gif->UserData)->read(out, static_cast<std::size_t>(length)));
}

struct Closer {
  void operator()(GifFileType* gif) const {
    int error = 0;
    DGifCloseFile(gif, &error);
  }
};

constexpr std::uint32_t paper = colour(255, 255, 255);

// The transparent colour index of a graphic control extension, or -1.
int transparent_index(const GifByteType* block) {
  if (block == nullptr || block[0] < 4 || (block[1] & 0x01) == 0) return -1;
  return block[4];
}

Decoded read_first_image(GifFileType* gif, Picture& picture, int transparent, const PictureLimits& limits) {
  if (DGifGetImageDesc(gif) == GIF_ERROR) return Decoded::undecodable;
  const GifImageDesc& image = gif->Image;
  const ColorMapObject* map = image.ColorMap != nullptr ? image.ColorMap : gif->SColorMap;
  if (map == nullptr || image.Width <= 0 || image.Height <= 0 || image.Left < 0 || image.Top < 0)
    return Decoded::undecodable;
  std::unique_ptr<GifPixelType[]> line(new (std::nothrow) GifPixelType[static_cast<std::size_t>(image.Width)]);
  if (!line) return Decoded::out_of_memory;
  // The screen is allocated only now that there is an image to put on it.
  const Decoded allocated = allocate_picture(static_cast<std::uint64_t>(gif->SWidth),
                                             static_cast<std::uint64_t>(gif->SHeight), picture, limits);
  if (allocated != Decoded::picture) return allocated;
  std::fill_n(picture.pixels.get(), std::size_t{picture.width} * picture.height, paper);

  // Interlaced images come in four passes: every 8th row from 0, every 8th from 4, every 4th from 2,
  // every 2nd from 1.
  static constexpr int first_rows[] = {0, 4, 2, 1};
  static constexpr int steps[] = {8, 8, 4, 2};
  const int passes = image.Interlace ? 4 : 1;
  for (int pass = 0; pass < passes; ++pass) {
    const int first = image.Interlace ? first_rows[pass] : 0;
    const int step = image.Interlace ? steps[pass] : 1;
    for (int row = first; row < image.Height; row += step) {
      if (DGifGetLine(gif, line.get(), image.Width) == GIF_ERROR) return Decoded::undecodable;
      const std::int64_t y = std::int64_t{image.Top} + row;
      if (y >= picture.height) continue;
      std::uint32_t* out = picture.row(static_cast<std::uint32_t>(y));
      const std::int64_t columns = std::min<std::int64_t>(image.Width, std::int64_t{picture.width} - image.Left);
      for (std::int64_t x = 0; x < columns; ++x) {
        const int index = line[x];
        if (index == transparent) continue;
        if (index >= map->ColorCount) {
          out[image.Left + x] = unreadable_colour;
          continue;
        }
        const GifColorType c = map->Colors[index];
        out[image.Left + x] = colour(c.Red, c.Green, c.Blue);
      }
    }
  }
  return Decoded::picture;
}

}  // namespace

Decoded decode_gif(Source& source, Picture& picture, const PictureLimits& limits) {
  int error = 0;
  std::unique_ptr<GifFileType, Closer> gif(DGifOpen(&source, read_bytes, &error));
  if (!gif) return Decoded::undecodable;
  // The screen's size is known from the header: refused here, before anything else is read.
  const Decoded fits = check_size(static_cast<std::uint64_t>(std::max(gif->SWidth, 0)),
                                  static_cast<std::uint64_t>(std::max(gif->SHeight, 0)), limits);
  if (fits != Decoded::picture) return fits;

  int transparent = -1;
  for (;;) {
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(gif.get(), &type) == GIF_ERROR) return Decoded::undecodable;
    switch (type) {
      case IMAGE_DESC_RECORD_TYPE:
        return read_first_image(gif.get(), picture, transparent, limits);
      case EXTENSION_RECORD_TYPE: {
        int code = 0;
        GifByteType* block = nullptr;
        if (DGifGetExtension(gif.get(), &code, &block) == GIF_ERROR) return Decoded::undecodable;
        if (code == GRAPHICS_EXT_FUNC_CODE) transparent = transparent_index(block);
        while (block != nullptr) {
          if (DGifGetExtensionNext(gif.get(), &block) == GIF_ERROR) return Decoded::undecodable;
        }
        break;
      }
      case TERMINATE_RECORD_TYPE:
      default:
        return Decoded::undecodable;  // no image in the file
    }
  }
}

}  // namespace ravo::platform::posix
