#pragma once
// Two-dimensional symbols (GS ( k): the store commands, which carry the caller's data, and the QR Code
// job with its own result rule.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "commands/pieces.h"
#include "commands/script.h"

namespace ravo::commands {

// GS ( k pL pH 30 50 30 d1 ... dk: store PDF417 symbol data. pL and pH are sent as given (the caller's
// count of the bytes after pH), with the length data bytes, in one write. Refused with 0 for a length below
// 0 or above 204,792, or null data with a positive length.
Script<OnePiece> StoresSymbolDataInThePDF417SymbolStorageArea(int pL, int pH, const char* data, int length);

// GS ( k pL pH 32 50 30 d1 ... dk: store MaxiCode symbol data; as the PDF417 store command.
Script<OnePiece> StoresSymbolDataInItheMaxiCodeSymbolStorageArea(int pL, int pH, const char* data, int length);

// The writes of a QR Code job: the set-up, the error-correction level, the stored data, the print; or the
// set-up alone, when the level is one the job does not have.
class QrCodeJob {
 public:
  QrCodeJob() = default;
  explicit QrCodeJob(std::uint8_t module_size);
  QrCodeJob(std::uint8_t module_size, std::uint8_t level, const char* data, std::size_t length, bool cut);

  // False when the memory for long data could not be had.
  bool ready() const { return store_.ready(); }
  bool empty() const { return given_ == pieces_; }
  std::optional<std::span<const std::uint8_t>> next();

 private:
  std::array<std::uint8_t, 9> set_up_{};
  std::array<std::uint8_t, 6> level_{};
  OnePiece store_;
  std::span<const std::uint8_t> print_;
  int pieces_ = 0, given_ = 0;
};

// A whole QR Code job in four writes: ESC @ LF and the module size; the error-correction level (0 to 3 send
// 48, 49, 50, 51); the data and their NUL stored; print, feed and cut when cutAfter is not 0, print and feed
// otherwise. 1 when all went out; -1 as soon as a write takes nothing or fails, and nothing after it is sent;
// -100 after the first write for another level. Refused with -1, nothing sent, for null data or data of
// 65,535 bytes or more (their store length would not fit its two bytes).
Script<QrCodeJob> TwobarCodes(const char* data, int moduleSize, int errorLevel, int cutAfter);

}  // namespace ravo::commands
