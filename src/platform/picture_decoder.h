#pragma once
// Picture files: the existence test, the path the decoder opens, and the decoder itself. Windows decodes
// with GDI+; POSIX with libpng, libjpeg-turbo, giflib and a BMP reader of the library's own. Both give
// the same width, height and colours for the same lossless file.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace ravo::platform {

// The path as the decoder opens it: UTF-16 converted in the calling thread's ANSI code page on Windows,
// the caller's bytes unchanged on POSIX.
#if defined(_WIN32)
using PicturePath = std::wstring;
#else
using PicturePath = std::string;
#endif

// The caller's path in the decoder's form (empty for a null path or one that does not convert).
PicturePath picture_path(const char* path);

// Removes the white space at the start of the path.
void trim_leading_white_space(PicturePath& path);

// True when something exists at the path as the caller gave it; a directory passes. A null path fails.
bool path_exists(const char* path);

// Pictures of more pixels than this are refused before anything is allocated for them. The fuzz
// builds set a lower limit, so that the sanitizers' allocation limits are never what stops an input.
#ifndef RAVO_MAX_PICTURE_PIXELS
#define RAVO_MAX_PICTURE_PIXELS (std::uint64_t{1} << 28)
#endif
inline constexpr std::uint64_t max_picture_pixels = RAVO_MAX_PICTURE_PIXELS;

// A decoded picture: height rows of width colours, the top row first, each colour 0x00BBGGRR (red in
// the low byte). Bits 24-31 are no part of the colour and may hold anything (the sampler ignores them,
// which spares the decoders a pass over rows whose fourth byte is filler). Transparent pixels have been
// laid over white, as they would look on paper.
struct Picture {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::unique_ptr<std::uint32_t[]> pixels;

  const std::uint32_t* row(std::uint32_t y) const { return pixels.get() + std::size_t{y} * width; }
  std::uint32_t* row(std::uint32_t y) { return pixels.get() + std::size_t{y} * width; }
};

enum class Decoded {
  picture,        // the picture is in `picture`
  undecodable,    // not a picture the decoder reads: unknown format, damaged, truncated, a directory
  too_large,      // more than max_picture_pixels, or more than the limits allow
  out_of_memory,  // the pixels could not be allocated
};

// What a command can take, checked as soon as the file's header gives the size, before any pixel is
// allocated or decoded; and the columns it samples: a picture wider than kept_columns is decoded with
// only its first kept_columns columns (its width then reads as kept_columns), so that memory follows
// the pixels sampled.
struct PictureLimits {
  std::uint64_t max_width = max_picture_pixels;
  std::uint64_t max_height = max_picture_pixels;
  std::uint32_t kept_columns = 0xFFFFFFFF;
};

Decoded decode_picture(const PicturePath& path, Picture& picture, const PictureLimits& limits = {});

// Whether a width x height picture is within the pixel budget and the limits.
Decoded check_size(std::uint64_t width, std::uint64_t height, const PictureLimits& limits);

// Allocates the pixels of a width x height picture after check_size, of its first kept_columns columns
// only. Used by every decoder, so that each checks the size before it allocates.
Decoded allocate_picture(std::uint64_t width, std::uint64_t height, Picture& picture, const PictureLimits& limits = {});

}  // namespace ravo::platform
