#pragma once
// Helpers for the virtual printer's tests: run bytes through an interpreter, read pages back from PNG,
// find the ink on a page.

#include <cstdint>
#include <string>
#include <vector>

#include "bitmap.h"
#include "interpreter.h"

namespace ravo::vprinter::testing {

using Bytes = std::vector<std::uint8_t>;

Bytes hex(const std::string& text);
Bytes ascii(const std::string& text);
Bytes operator+(Bytes a, const Bytes& b);

struct Job {
  std::vector<Bitmap> pages;
  Bytes replies;
  std::vector<ListingEntry> listing;
  std::vector<ListingEntry> problems;
  PrinterState state;
  std::string text;  // the printed text, as the text file has it
};

// The bytes fed in pieces of `chunk` bytes (0: all at once), then the job ended.
Job run(const Bytes& bytes, std::uint32_t conditions = 0, std::size_t chunk = 0, int paper_width = 576);
// The same with the interpreter's options (start-up settings, bounds) given.
Job run_with(const Bytes& bytes, const InterpreterOptions& options, std::uint32_t conditions = 0,
             std::size_t chunk = 0);

// A page written as PNG and read back with libpng's own reader: 1 for a dark pixel.
Bitmap through_png(const Bitmap& page);
Bitmap read_png(const std::string& path);

struct Box {
  int x0, y0, x1, y1;  // inclusive
  int width() const { return x1 - x0 + 1; }
  int height() const { return y1 - y0 + 1; }
};
// One box per band of rows with ink, bands separated by blank rows.
std::vector<Box> ink_lines(const Bitmap& page);

// The barcode ZXing finds on the page (empty when none), and its format's name.
struct Decoded {
  std::string text;
  std::string format;
};
Decoded decode_symbol(const Bitmap& page);
// MaxiCode, which ZXing reads only as a lone symbol filling the picture.
Decoded decode_maxicode(const Bitmap& page);

}  // namespace ravo::vprinter::testing
