#pragma once
// The demo receipt's page checked by independent means: the logo dot for dot, the header, the reversed
// total, and the barcode and QR Code read back by ZXing.

#include <string>

#include "bitmap.h"

namespace ravo::end_to_end {

// Rows y0..y1 of the page (inclusive), as a page of their own.
vprinter::Bitmap rows(const vprinter::Bitmap& page, int y0, int y1);

// Adds a failure for every part of the receipt the page does not show.
void expect_demo_receipt(const vprinter::Bitmap& page);

}  // namespace ravo::end_to_end
