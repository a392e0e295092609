#pragma once
// From the caller's path to a decoded picture, with the refusal codes of the picture prints.

#include "platform/picture_decoder.h"
#include "result_codes.h"

namespace ravo::image {

// Results of uniPrintImg1b2a, uniPrintImg1d76 and usbPrintImg1d76 besides 1 (printed) and 0 (no such
// handle or port id). DownLogo gives 0 for every failure.
using codes::picture_file::empty_path;
using codes::picture_file::not_a_picture;
using codes::picture_file::not_sent;
using codes::picture_file::nothing_at_path;
using codes::raster_print::bad_width_index;
using codes::usb_raster_print::narrower_than_paper;

// The trimming form of the path: white space at the start of the converted path removed (empty_path
// when nothing remains), then the existence test on the path as the caller gave it (nothing_at_path).
// 0 when the path is ready.
int prepare_trimmed_path(const char* path, platform::PicturePath& prepared);

// Decodes the picture within the command's limits; 0, or the refusal code of the picture prints.
int load_picture(const platform::PicturePath& path, platform::Picture& picture,
                 const platform::PictureLimits& limits = {});

}  // namespace ravo::image
