#pragma once
// The three picture prints that address their printer by handle or port id, over any writer and any
// lookup of the id: the exports pass uniWrite or WriteUsb and their tables; tests pass their own.
// The id is looked up first, so an unknown one leaves the path unexamined.

#include "frame/deliver.h"
#include "image/column_bands.h"
#include "image/raster_image.h"

namespace ravo::image {

// uniPrintImg1b2a: 0 (unknown handle), -1, -2, -5, -6, a failing band's write result, or 1.
template <class Writer, class Resolves>
int print_column_bands(Writer writer, Resolves resolves, int handle, const char* path) {
  if (!resolves(handle)) return 0;
  return frame::deliver(writer, handle, column_bands(path));
}

// uniPrintImg1d76: 0 (unknown handle), -1, -2, -3, -5, -6 or 1.
template <class Writer, class Resolves>
int print_raster_image(Writer writer, Resolves resolves, int handle, const char* path, int third) {
  if (!resolves(handle)) return 0;
  return frame::deliver(writer, handle, raster_image(path, third, RasterPrint::unified));
}

// usbPrintImg1d76: 0 (unknown port id), -1, -2, -3, -4, -5, -6 or 1.
template <class Writer, class Resolves>
int print_usb_raster_image(Writer writer, Resolves resolves, int port, const char* path, int width_index) {
  if (!resolves(port)) return 0;
  return frame::deliver(writer, port, raster_image(path, width_index, RasterPrint::usb));
}

}  // namespace ravo::image
