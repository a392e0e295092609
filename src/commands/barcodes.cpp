#include "commands/barcodes.h"

#include <algorithm>
#include <climits>

#include "commands/bytes.h"
#include "commands/pieces.h"

namespace ravo::commands {

namespace {

// The job's texts have room for at most this much.
constexpr std::size_t longest_barcode = 200;
constexpr std::size_t longest_trailing_text = 200;
constexpr std::size_t longest_texts = 233;
// GS k m n: what one length byte counts.
constexpr std::size_t longest_counted_barcode = 255;

}  // namespace

namespace {

Script<OnePiece> barcode_job(const char* barcodeData, std::size_t barcode_length, const char* trailingText,
                             std::size_t trailing_length, int barcodeType, int moduleWidth, int barcodeHeight,
                             int alignment, int hriPosition) {
  Script<OnePiece> job{std::nullopt, OnePiece(barcode_length + trailing_length + 23), {-1, 1}};
  job.source.put({0x1B, 0x40,                           // ESC @: initialise
                  0x1B, 0x61, low_byte(alignment),      // ESC a n: justification
                  0x1D, 0x48, low_byte(hriPosition),    // GS H n: HRI position
                  0x1D, 0x77, low_byte(moduleWidth),    // GS w n: module width
                  0x1D, 0x68, low_byte(barcodeHeight),  // GS h n: height
                  0x1D, 0x6B, low_byte(barcodeType), static_cast<std::uint8_t>(barcode_length)});  // GS k m n
  job.source.put(barcodeData, barcode_length);
  job.source.put(trailingText, trailing_length);
  job.source.put({0x0A, 0x0A, 0x1B, 0x40, 0x00});  // LF LF, ESC @ back to the defaults, NUL
  return job;                                      // a single named result, so that it is built in place
}

}  // namespace

Script<OnePiece> PrintbarCodes(const char* barcodeData, const char* trailingText, int barcodeType, int moduleWidth,
                               int barcodeHeight, int alignment, int hriPosition) {
  if (barcodeData == nullptr || trailingText == nullptr) return Script<OnePiece>::refuse(-1);
  const std::size_t barcode_length = text_length(barcodeData, longest_barcode);
  const std::size_t trailing_length = text_length(trailingText, longest_trailing_text);
  if (barcode_length > longest_barcode || trailing_length > longest_trailing_text ||
      barcode_length + trailing_length > longest_texts) {
    return Script<OnePiece>::refuse(-1);
  }
  return barcode_job(barcodeData, barcode_length, trailingText, trailing_length, barcodeType, moduleWidth,
                     barcodeHeight, alignment, hriPosition);
}

CommandThenData::CommandThenData(std::initializer_list<std::uint8_t> command, const char* data, std::size_t length)
    : command_length_(command.size()), data_(reinterpret_cast<const std::uint8_t*>(data), length), given_(0) {
  std::copy(command.begin(), command.end(), command_.begin());
}

std::optional<std::span<const std::uint8_t>> CommandThenData::next() {
  switch (given_++) {
    case 0:
      return std::span<const std::uint8_t>(command_.data(), command_length_);
    case 1:
      return data_;
    default:
      given_ = 2;
      return std::nullopt;
  }
}

Script<CommandThenData> printBarcode(int barcodeType, const char* barcodeData) {
  using Writes = Script<CommandThenData>;
  if (barcodeData == nullptr) return Writes::refuse(-1);
  // The form follows from the whole type, the printer's reading of it from the byte it gets. Where the two
  // differ, the printer would take a data byte for the count, or the count for data, and read what follows
  // its idea of the end as commands.
  const bool counted = barcodeType > 6;
  if (counted != (low_byte(barcodeType) > 6)) return Writes::refuse(-1);
  const ResultRule rule{-1, std::nullopt};  // no data after a failed command; then the data write's result
  if (counted) {
    // GS k m n d1 ... dn: the form with a length byte. Longer data would wrap n, and the printer would run
    // the bytes after the first n & 0xFF as commands.
    const std::size_t length = text_length(barcodeData, longest_counted_barcode);
    if (length > longest_counted_barcode) return Writes::refuse(-1);
    return Writes{
        std::nullopt,
        CommandThenData({0x1D, 0x6B, low_byte(barcodeType), static_cast<std::uint8_t>(length)}, barcodeData, length),
        rule};
  }
  // One write's length is an int, and the NUL-terminated form sends the NUL too.
  const std::size_t length = text_length(barcodeData, INT_MAX - 1);
  if (length > INT_MAX - 1) return Writes::refuse(-1);
  // GS k m d1 ... dk NUL: the NUL-terminated form
  return Writes{std::nullopt, CommandThenData({0x1D, 0x6B, low_byte(barcodeType)}, barcodeData, length + 1), rule};
}

}  // namespace ravo::commands
