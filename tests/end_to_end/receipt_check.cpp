#include "receipt_check.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "receipt.h"
#include "vp_support.h"

namespace ravo::end_to_end {

using vprinter::Bitmap;
using vprinter::testing::Box;

Bitmap rows(const Bitmap& page, int y0, int y1) {
  y0 = std::max(y0, 0);
  y1 = std::min(y1, page.height - 1);
  Bitmap part(page.width, std::max(y1 - y0 + 1, 0));
  for (int y = 0; y < part.height; ++y)
    for (int x = 0; x < page.width; ++x) part.at(x, y) = page.at(x, y0 + y);
  return part;
}

void expect_demo_receipt(const Bitmap& page) {
  ASSERT_EQ(page.width, 576);
  const auto lines = vprinter::testing::ink_lines(page);
  ASSERT_GE(lines.size(), 10u) << "a receipt has many lines";

  // The logo opens the page, centred, exactly as its bands carried it.
  const int left = (page.width - demo::logo_width) / 2;
  int wrong = 0;
  for (int y = 0; y < demo::logo_height; ++y)
    for (int x = 0; x < page.width; ++x) {
      const bool inside = x >= left && x < left + demo::logo_width;
      wrong += (page.at(x, y) != 0) != (inside && demo::logo_dot(x - left, y));
    }
  EXPECT_EQ(wrong, 0) << "dots of the logo that differ";

  // The shop's name in double size, centred: 11 cells of 24 dots, 48 dots high at most.
  const auto header = std::find_if(lines.begin(), lines.end(), [](const Box& b) { return b.y0 >= demo::logo_height; });
  ASSERT_NE(header, lines.end());
  EXPECT_GT(header->width(), 10 * 24);
  EXPECT_LE(header->width(), 11 * 24);
  EXPECT_GT(header->height(), 26);
  EXPECT_NEAR(header->x0 + header->x1, page.width - 1, 24) << "centred";

  // The total reversed over the whole width, in double height.
  const auto total = std::find_if(lines.begin(), lines.end(), [&](const Box& b) { return b.width() == page.width; });
  ASSERT_NE(total, lines.end()) << "no line reversed over the whole paper";
  EXPECT_EQ(total->height(), 48);

  // The QR Code is the last and tallest band; the barcode's bars the band 80 dots high before it.
  const Box& qr = lines.back();
  EXPECT_GT(qr.height(), 120);
  const auto qr_read = vprinter::testing::decode_symbol(rows(page, qr.y0, qr.y1));
  EXPECT_EQ(qr_read.format, "QRCode");
  EXPECT_EQ(qr_read.text, demo::qr_text);
  const auto bars = std::find_if(lines.begin(), lines.end(), [](const Box& b) { return b.height() == 80; });
  ASSERT_NE(bars, lines.end()) << "no band of barcode height";
  const auto barcode_read = vprinter::testing::decode_symbol(rows(page, bars->y0, bars->y1));
  EXPECT_EQ(barcode_read.format, "EAN-13");
  EXPECT_EQ(barcode_read.text, demo::barcode_text);
}

void expect_logo_stored_and_printed(const std::vector<vprinter::ListingEntry>& listing) {
  using vprinter::CommandId;
  const std::vector<std::uint8_t> store_head = {0x1C, 0x71, 0x01, demo::logo_width / 8, 0, demo::logo_height / 8, 0};
  // The command proper: the header and a byte per 8 dots (the library's closing zeros come after it).
  const std::uint64_t store_length = store_head.size() + demo::logo_width / 8 * demo::logo_height;
  int stores = 0, prints = 0, others = 0;
  bool stored_before_printed = false;
  for (const auto& e : listing) {
    if (e.id == CommandId::fs_q) {
      ++stores;
      EXPECT_EQ(e.length, store_length) << "FS q of the logo's size";
      ASSERT_GE(e.head.size(), store_head.size());
      EXPECT_EQ(std::vector<std::uint8_t>(e.head.begin(), e.head.begin() + 7), store_head);
    } else if (e.id == CommandId::fs_p) {
      ++prints;
      stored_before_printed = stores == 1;
      EXPECT_EQ(e.head, (std::vector<std::uint8_t>{0x1C, 0x70, 0x01, 0x00})) << "FS p 1 0";
    } else if (e.id == CommandId::esc_star || e.id == CommandId::gs_v0) {
      ++others;
    }
  }
  EXPECT_EQ(stores, 1);
  EXPECT_EQ(prints, 1);
  EXPECT_TRUE(stored_before_printed);
  EXPECT_EQ(others, 0) << "the logo went by another picture command too";
}

}  // namespace ravo::end_to_end
