#pragma once
// Narrowing a grey picture to the paper by area averaging: each new pixel is the mean of the old pixels
// it covers, each weighted by the part of it that is covered. Pictures are never widened.

#include <cstdint>

#include "image/grey_picture.h"

namespace ravo::image {

// The picture as it is when it is at most `width` pixels wide (or `width` is 0); otherwise `width`
// pixels wide and its height in proportion (rounded, at least 1).
GreyPicture fit_to_width(GreyPicture picture, std::uint32_t width);

}  // namespace ravo::image
