#pragma once
// From the caller's path to a decoded picture, with the refusal codes of the picture prints.

#include "platform/picture_decoder.h"

namespace ravo::image {

// Results of uniPrintImg1b2a, uniPrintImg1d76 and usbPrintImg1d76 besides 1 (printed) and 0 (no such
// handle or port id). DownLogo gives 0 for every failure.
inline constexpr int empty_path = -1;           // null, empty or only white space
inline constexpr int nothing_at_path = -2;      // the existence test failed
inline constexpr int bad_width_index = -3;      // the third argument is not 0 to 3
inline constexpr int narrower_than_paper = -4;  // usbPrintImg1d76: narrower than the chosen print width
inline constexpr int not_sent = -5;             // no memory for the command, or its write took nothing
inline constexpr int not_a_picture = -6;        // does not decode, or too large for the command's fields

// The trimming form of the path: white space at the start of the converted path removed (empty_path
// when nothing remains), then the existence test on the path as the caller gave it (nothing_at_path).
// 0 when the path is ready.
int prepare_trimmed_path(const char* path, platform::PicturePath& prepared);

// Decodes the picture within the command's limits; 0, or the refusal code of the picture prints.
int load_picture(const platform::PicturePath& path, platform::Picture& picture,
                 const platform::PictureLimits& limits = {});

}  // namespace ravo::image
