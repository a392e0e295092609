#pragma once
// What the picture commands must send, worked out the slow and obvious way, one pixel at a time, from
// the rules alone: kept apart from the library's code so the two can be held against each other.

#include "hex.h"
#include "picture_files.h"

namespace ravo::testing::reference {

inline constexpr std::uint32_t threshold_8000000 = 8000000;
inline constexpr std::uint32_t threshold_white = 0xFFFFFF;

// The colour the decoders must report for a pixel: alpha 0 is paper white, 255 the colour itself.
std::uint32_t seen_colour(const TestPicture& picture, std::uint32_t x, std::uint32_t y);

// FS q 1 ...: the DownLogo command, in one write.
ByteVector down_logo(const TestPicture& picture);
// ESC * 33 ... ESC J 24: uniPrintImg1b2a's bands, one write each.
std::vector<ByteVector> column_bands(const TestPicture& picture);
// GS v 0 ...: the raster image of uniPrintImg1d76 (threshold_white) or usbPrintImg1d76 (threshold_8000000).
ByteVector raster(const TestPicture& picture, std::uint32_t threshold);

}  // namespace ravo::testing::reference
