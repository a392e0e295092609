#include "commands/barcodes.h"

#include <climits>

#include "commands/bytes.h"
#include "commands/pieces.h"

namespace ravo::commands {

namespace {

// The job's texts have room for at most this much.
constexpr std::size_t longest_barcode = 200;
constexpr std::size_t longest_trailing_text = 200;
constexpr std::size_t longest_texts = 233;

}  // namespace

frame::Script<> PrintbarCodes(const char* barcodeData, const char* trailingText, int barcodeType, int moduleWidth,
                              int barcodeHeight, int alignment, int hriPosition) {
  if (barcodeData == nullptr || trailingText == nullptr) return frame::Script<>::refuse(-1);
  const std::size_t barcode_length = text_length(barcodeData, longest_barcode);
  const std::size_t trailing_length = text_length(trailingText, longest_trailing_text);
  if (barcode_length > longest_barcode || trailing_length > longest_trailing_text ||
      barcode_length + trailing_length > longest_texts) {
    return frame::Script<>::refuse(-1);
  }
  frame::Script<> script;
  script.source.bytes().reserve(barcode_length + trailing_length + 23);
  put(script.source, {0x1B, 0x40,                           // ESC @: initialise
                      0x1B, 0x61, low_byte(alignment),      // ESC a n: justification
                      0x1D, 0x48, low_byte(hriPosition),    // GS H n: HRI position
                      0x1D, 0x77, low_byte(moduleWidth),    // GS w n: module width
                      0x1D, 0x68, low_byte(barcodeHeight),  // GS h n: height
                      0x1D, 0x6B, low_byte(barcodeType), static_cast<std::uint8_t>(barcode_length)});  // GS k m n
  put(script.source, barcodeData, barcode_length);
  put(script.source, trailingText, trailing_length);
  put(script.source, {0x0A, 0x0A, 0x1B, 0x40, 0x00});  // LF LF, ESC @ back to the defaults, NUL
  script.source.end_piece();
  script.rule = {-1, 1};
  return script;
}

frame::Script<> printBarcode(int barcodeType, const char* barcodeData) {
  if (barcodeData == nullptr) return frame::Script<>::refuse(-1);
  // One write's length is an int, and the NUL-terminated form sends the NUL too.
  const std::size_t length = text_length(barcodeData, INT_MAX - 1);
  if (length > INT_MAX - 1) return frame::Script<>::refuse(-1);
  frame::Script<> script;
  if (barcodeType > 6) {
    put(script.source, {0x1D, 0x6B, low_byte(barcodeType), static_cast<std::uint8_t>(length)});  // GS k m n
    script.source.end_piece();
    put(script.source, barcodeData, length);
  } else {
    put(script.source, {0x1D, 0x6B, low_byte(barcodeType)});  // GS k m d1 ... dk NUL
    script.source.end_piece();
    put(script.source, barcodeData, length + 1);
  }
  script.source.end_piece();
  script.rule = {-1, std::nullopt};
  return script;
}

}  // namespace ravo::commands
