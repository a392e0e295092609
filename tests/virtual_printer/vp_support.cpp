/*
 * Feeds byte strings to an interpreter and turns the pages it draws into things a test can
 * compare: dots, ink boxes, decoded barcodes. run only fills in the paper width; run_with gathers
 * pages and replies through callbacks while the bytes go in, then copies out the listing and text
 * after the job has ended. A page can then go to the ink and barcode helpers, or through a PNG
 * file and back. An image or symbol that cannot be read gives an empty result.
 */
#include "vp_support.h"

#define ZX_USE_UTF8
#include <ZXing/ReadBarcode.h>
#include <png.h>

#include <cstdio>
#include <filesystem>
#include <sstream>

#include "png_writer.h"

namespace ravo::vprinter::testing {

// Words are split at whitespace and parsed in base 16, so "1B 74" gives the bytes 27 and 116. A
// word that does not start as a number makes std::stoul throw.
Bytes hex(const std::string& text) {
  Bytes out;
  std::istringstream in(text);
  std::string word;
  while (in >> word) out.push_back(static_cast<std::uint8_t>(std::stoul(word, nullptr, 16)));
  return out;
}

Bytes ascii(const std::string& text) { return Bytes(text.begin(), text.end()); }

Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

Job run(const Bytes& bytes, std::uint32_t conditions, std::size_t chunk, int paper_width) {
  InterpreterOptions options;
  options.paper_width = paper_width;
  return run_with(bytes, options, conditions, chunk);
}

Job run_with(const Bytes& bytes, const InterpreterOptions& options, std::uint32_t conditions, std::size_t chunk) {
  // Constructed once and shared by all calls, while the status and the interpreter are new for
  // each job.
  static Fonts fonts;
  PrinterStatus status;
  status.set(conditions);
  Job result;
  Interpreter interpreter(
      status, fonts, options, [&](const Bitmap& page) { result.pages.push_back(page); },
      [&](std::span<const std::uint8_t> reply) {
        result.replies.insert(result.replies.end(), reply.begin(), reply.end());
      });
  // One more than the size keeps the loop's step above zero even for empty input.
  if (chunk == 0) chunk = bytes.size() + 1;
  for (std::size_t at = 0; at < bytes.size(); at += chunk)
    interpreter.feed(std::span<const std::uint8_t>(bytes.data() + at, std::min(chunk, bytes.size() - at)));
  // Taken before end_job, so it is the state the fed bytes left behind; the listing, problems and
  // text are read after it.
  result.state = interpreter.printer().state();
  interpreter.end_job();
  result.listing = interpreter.listing();
  result.problems = interpreter.problems();
  result.text = interpreter.printed_text();
  return result;
}

Bitmap through_png(const Bitmap& page) {
  // The process id keeps test processes running side by side off each other's file.
  const std::string path =
      (std::filesystem::temp_directory_path() / ("ravo-vp-test-" + std::to_string(::getpid()) + ".png")).string();
  if (!write_png(path, page)) return {};
  Bitmap out = read_png(path);
  std::filesystem::remove(path);
  return out;
}

Bitmap read_png(const std::string& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  Bitmap out;
  if (png_image_begin_read_from_file(&image, path.c_str())) {
    image.format = PNG_FORMAT_GRAY;
    std::vector<png_byte> grey(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, grey.data(), 0, nullptr)) {
      out = Bitmap(static_cast<int>(image.width), static_cast<int>(image.height));
      // A row stride of 0 packs the rows tightly, so index i is the same pixel in both arrays.
      // Grey 127 becomes ink, 128 paper.
      for (std::size_t i = 0; i < grey.size(); ++i) out.dots[i] = grey[i] < 128 ? 1 : 0;
    }
  }
  png_image_free(&image);
  return out;
}

std::vector<Box> ink_lines(const Bitmap& page) {
  std::vector<Box> boxes;
  bool in_band = false;
  for (int y = 0; y < page.height; ++y) {
    // Start values no inked row can leave in place: x1 still at -1 after the scan means the row is
    // blank and ends the band.
    int x0 = page.width, x1 = -1;
    for (int x = 0; x < page.width; ++x)
      if (page.at(x, y)) {
        x0 = std::min(x0, x);
        x1 = std::max(x1, x);
      }
    if (x1 < 0) {
      in_band = false;
      continue;
    }
    // A band's first row opens a box and later rows widen it: ink at 5 to 7 in row 0 and 3 to 4 in
    // row 1 gives x 3 to 7, y 0 to 1.
    if (!in_band) boxes.push_back({x0, y, x1, y});
    Box& b = boxes.back();
    b.x0 = std::min(b.x0, x0);
    b.x1 = std::max(b.x1, x1);
    b.y1 = y;
    in_band = true;
  }
  return boxes;
}

Decoded decode_symbol(const Bitmap& page) {
  // White border around the page, so a symbol at the paper's edge still has its quiet zone.
  const int border = 40;
  const int w = page.width + 2 * border, h = page.height + 2 * border;
  std::vector<std::uint8_t> grey(static_cast<std::size_t>(w) * h, 255);
  for (int y = 0; y < page.height; ++y)
    for (int x = 0; x < page.width; ++x)
      if (page.at(x, y)) grey[static_cast<std::size_t>(y + border) * w + x + border] = 0;
  ZXing::DecodeHints hints;
  hints.setTryHarder(true);
  hints.setTryRotate(true);
  hints.setReturnCodabarStartEnd(true);
  const ZXing::Result r = ZXing::ReadBarcode(ZXing::ImageView(grey.data(), w, h, ZXing::ImageFormat::Lum), hints);
  if (!r.isValid()) return {};
  return {r.text(), ZXing::ToString(r.format())};
}

Decoded decode_maxicode(const Bitmap& page) {
  const auto lines = ink_lines(page);
  if (lines.empty()) return {};
  int x0 = page.width, x1 = 0;
  // Bands differ in width, so the crop takes the outermost columns of them all.
  for (const Box& b : lines) x0 = std::min(x0, b.x0), x1 = std::max(x1, b.x1);
  const int y0 = lines.front().y0, y1 = lines.back().y1;
  const int w = x1 - x0 + 1, h = y1 - y0 + 1;
  std::vector<std::uint8_t> grey(static_cast<std::size_t>(w) * h, 255);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (page.at(x0 + x, y0 + y)) grey[static_cast<std::size_t>(y) * w + x] = 0;
  ZXing::DecodeHints hints;
  hints.setIsPure(true);
  hints.setFormats(ZXing::BarcodeFormat::MaxiCode);
  const ZXing::Result r = ZXing::ReadBarcode(ZXing::ImageView(grey.data(), w, h, ZXing::ImageFormat::Lum), hints);
  if (!r.isValid()) return {};
  return {r.text(), ZXing::ToString(r.format())};
}

}  // namespace ravo::vprinter::testing
