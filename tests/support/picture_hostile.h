#pragma once
// Hostile picture files, made by the tests: small files whose headers claim far more than they hold,
// and a large sparse one. None of them holds a picture that prints, so no command should need more
// than a fixed amount of memory for any of them.

#include <cstdint>
#include <string>
#include <vector>

#include "picture_files.h"

namespace ravo::testing {

struct HostileFile {
  std::string name;
  std::string path;
  bool bands;  // whether uniPrintImg1b2a is tried (a valid tall picture prints for minutes)
};

// Written under the test's temporary directory; the sparse file takes no disk space.
std::vector<HostileFile> hostile_files();

// Pictures far wider than the 640 columns the band print samples, written a row at a time: a 1-bit BMP
// and an 8-bit grey PNG of `width` x `height`, every pixel black.
std::string wide_black_bmp(const std::string& name, std::uint32_t width, std::uint32_t height);
std::string wide_black_png(const std::string& name, std::uint32_t width, std::uint32_t height);

// The picture as an Adam7-interlaced RGBA PNG, written by libpng.
ByteVector interlaced_png(const TestPicture& picture);

// A truncated JPEG: the first third of a white 384 x 400 picture (the rest of the file would be black
// if decoded as it is).
ByteVector truncated_jpeg();

}  // namespace ravo::testing
