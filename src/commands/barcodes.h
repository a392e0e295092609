#pragma once
// One-dimensional barcode jobs (GS k) with their own result rules.

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>

#include "commands/pieces.h"
#include "commands/script.h"

namespace ravo::commands {

// A whole barcode job in one write: ESC @, ESC a alignment, GS H hriPosition, GS w moduleWidth,
// GS h barcodeHeight, GS k barcodeType n and the n bytes of barcodeData, then trailingText as print data,
// and LF LF ESC @ NUL. 1 when the write took bytes, -1 when it took none or failed. Refused with -1 for a
// null text, a barcodeData or trailingText longer than 200 bytes, or the two longer than 233 together.
Script<OnePiece> PrintbarCodes(const char* barcodeData, const char* trailingText, int barcodeType, int moduleWidth,
                               int barcodeHeight, int alignment, int hriPosition);

// The two writes of a bare GS k: its command bytes, then the caller's data straight from the caller's buffer.
class CommandThenData {
 public:
  CommandThenData() = default;
  CommandThenData(std::initializer_list<std::uint8_t> command, const char* data, std::size_t length);

  bool empty() const { return given_ == 2; }
  std::optional<std::span<const std::uint8_t>> next();

 private:
  std::array<std::uint8_t, 4> command_{};
  std::size_t command_length_ = 0;
  std::span<const std::uint8_t> data_;
  int given_ = 2;
};

// A bare GS k in two writes, the command and then the data. A barcodeType above 6 takes the form with a
// length byte (GS k m n, then the n data bytes); 6 and below the NUL-terminated form (GS k m, then the
// data and its NUL). The data go out only after the command was taken; the result is the data write's
// result, or -1 when the command write took nothing or failed. Refused with -1, nothing sent, for null
// data, for more than 255 bytes of data in the form with a length byte, and for a type whose low byte
// falls on the other side of 6 than the type (256, -1), which the printer would read in the other form.
Script<CommandThenData> printBarcode(int barcodeType, const char* barcodeData);

}  // namespace ravo::commands
