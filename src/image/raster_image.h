#pragma once
// uniPrintImg1d76 and usbPrintImg1d76: the picture as one GS v 0 raster bit image in one write.

#include <cstdint>

#include "commands/script.h"
#include "platform/picture_decoder.h"

namespace ravo::image {

enum class RasterPrint {
  unified,  // every colour but white prints; the third argument is only range-checked
  usb,      // threshold 8,000,000; the third argument picks a print width the picture must reach
};

// The print widths in dots that usbPrintImg1d76's third argument picks from.
inline constexpr std::uint32_t print_widths[4] = {384, 512, 576, 640};

// The command for the picture at the path (trimming form), or the refusal code: -1, -2, -3, -4, -5, -6.
// The result is 1 when the write takes more than 0 bytes, else -5.
commands::Script<> raster_image(const char* path, int third, RasterPrint print);

// GS v 0 0 xL xH yL yH and the rows of a picture already decoded, or -6 when X or H passes 65535, -5
// without memory.
commands::Script<> raster_command(const platform::Picture& picture, std::uint32_t threshold);

}  // namespace ravo::image
