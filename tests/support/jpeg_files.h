#pragma once
// JPEG fixtures, encoded with libjpeg-turbo: for the Linux tests, the benchmark and the fuzz seeds (the
// Windows test program carries stored JPEG files instead).

#include "picture_files.h"

namespace ravo::testing {

enum class JpegKind {
  rgb,
  grey,  // the red channel as the grey level
  cmyk,  // Adobe's inverted convention, as libjpeg writes it: (r, g, b) is stored as C, M, Y with K = 255
};

// The picture coded at the given quality (libjpeg's default is 75), baseline or progressive.
ByteVector jpeg_file(const TestPicture& picture, JpegKind kind = JpegKind::rgb, int quality = 75,
                     bool progressive = false);

}  // namespace ravo::testing
