#pragma once
// Pages saved as 1-bit greyscale PNG files (printed dots black).

#include <string>

#include "bitmap.h"

namespace ravo::vprinter {

// False when the file can not be written.
bool write_png(const std::string& path, const Bitmap& page);

}  // namespace ravo::vprinter
