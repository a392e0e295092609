#pragma once
// Barcodes and two-dimensional symbols drawn with zint from the data and settings the printer holds.

#include <cstdint>
#include <string>

#include "bitmap.h"

namespace ravo::vprinter {

struct Barcode {
  Bitmap bars;       // empty when the data can not be encoded in the symbology
  std::string text;  // the human-readable interpretation
};

// GS k symbology m (0–6 or 65–78), module width in dots, bar height in dots.
Barcode draw_barcode(int m, const std::string& data, int module_width, int height);
bool barcode_type_known(int m);
const char* barcode_type_name(int m);

// level 1–4 (L, M, Q, H); module size in dots; version 1–40, or 0 for the smallest that holds the data
// (a version too small for the data gives the smallest that holds it as well).
Bitmap draw_qr(const std::string& data, int module_size, int level, int version = 0);
Bitmap draw_data_matrix(const std::string& data, int module_size);
// columns and rows 0 for automatic (rows 3 to 90); level 0–8, or -1 for automatic; row height in dots.
Bitmap draw_pdf417(const std::string& data, int module_width, int row_height, int columns, int rows, int level,
                   bool truncated);
// mode 2–6.
Bitmap draw_maxicode(const std::string& data, int mode);

}  // namespace ravo::vprinter
