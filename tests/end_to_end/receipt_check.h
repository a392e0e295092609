#pragma once
// The demo receipt's page checked by independent means: the logo dot for dot, the header, the reversed
// total, and the barcode and QR Code read back by ZXing; and the logo's way to the page in the listing.

#include <string>
#include <vector>

#include "bitmap.h"
#include "listing.h"

namespace ravo::end_to_end {

// Rows y0..y1 of the page (inclusive), as a page of their own.
vprinter::Bitmap rows(const vprinter::Bitmap& page, int y0, int y1);

// Adds a failure for every part of the receipt the page does not show.
void expect_demo_receipt(const vprinter::Bitmap& page);

// Adds a failure unless the logo reached the printer as a stored picture: one FS q 1 of the logo's size,
// then one FS p 1 0, and no other picture command.
void expect_logo_stored_and_printed(const std::vector<vprinter::ListingEntry>& listing);

}  // namespace ravo::end_to_end
