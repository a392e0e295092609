#include "commands/symbols.h"

#include <array>

#include "commands/bytes.h"
#include "commands/pieces.h"

namespace ravo::commands {

namespace {

constexpr std::uint8_t pdf417 = 0x30;
constexpr std::uint8_t maxicode = 0x32;

Script<OnePiece> store_symbol_data(std::uint8_t symbology, int pL, int pH, const char* data, int length) {
  constexpr int head = 8;
  if (length < 0 || length > longest_command - head || (data == nullptr && length > 0)) {
    return Script<OnePiece>::refuse(0);
  }
  // GS ( k pL pH cn fn=50 m=30: store the data in the symbol storage area
  return head_and_data({0x1D, 0x28, 0x6B, low_byte(pL), low_byte(pH), symbology, 0x50, 0x30}, data,
                       static_cast<std::size_t>(length));
}

// The level bytes of the QR Code error-correction levels L, M, Q and H in the printer's short form.
constexpr std::array<std::uint8_t, 4> qr_levels = {0x48, 0x49, 0x50, 0x51};

// The store length counts the NUL and travels in two bytes.
constexpr std::size_t longest_qr_data = 0xFFFF - 1;

// GS ( k 30 81: print the symbol; ESC J n: print and feed n dots; GS V 1: cut
constexpr std::array<std::uint8_t, 11> print_feed_and_cut = {0x1D, 0x28, 0x6B, 0x30, 0x81, 0x1B,
                                                             0x4A, 0xFA, 0x1D, 0x56, 0x01};
constexpr std::array<std::uint8_t, 8> print_and_feed = {0x1D, 0x28, 0x6B, 0x30, 0x81, 0x1B, 0x4A, 0xC8};

}  // namespace

Script<OnePiece> StoresSymbolDataInThePDF417SymbolStorageArea(int pL, int pH, const char* data, int length) {
  return store_symbol_data(pdf417, pL, pH, data, length);
}

Script<OnePiece> StoresSymbolDataInItheMaxiCodeSymbolStorageArea(int pL, int pH, const char* data, int length) {
  return store_symbol_data(maxicode, pL, pH, data, length);
}

// ESC @, LF, GS ( k 30 67 n: initialise, feed a line, QR module size
QrCodeJob::QrCodeJob(std::uint8_t module_size)
    : set_up_{0x1B, 0x40, 0x0A, 0x1D, 0x28, 0x6B, 0x30, 0x67, module_size}, pieces_(1) {}

QrCodeJob::QrCodeJob(std::uint8_t module_size, std::uint8_t level, const char* data, std::size_t length, bool cut)
    : set_up_{0x1B, 0x40, 0x0A, 0x1D, 0x28, 0x6B, 0x30, 0x67, module_size},
      level_{0x1D, 0x28, 0x6B, 0x30, 0x69, level},  // GS ( k 30 69 n: error-correction level
      store_(7 + length + 1),
      print_(cut ? std::span<const std::uint8_t>(print_feed_and_cut) : std::span<const std::uint8_t>(print_and_feed)),
      pieces_(4) {
  if (!store_.ready()) return;
  // GS ( k 30 80 nL nH d1 ... dn: store the data, NUL included
  const std::size_t stored = length + 1;
  store_.put(
      {0x1D, 0x28, 0x6B, 0x30, 0x80, static_cast<std::uint8_t>(stored & 0xFF), static_cast<std::uint8_t>(stored >> 8)});
  store_.put(data, stored);
}

std::optional<std::span<const std::uint8_t>> QrCodeJob::next() {
  if (given_ == pieces_) return std::nullopt;
  switch (given_++) {
    case 0:
      return std::span<const std::uint8_t>(set_up_);
    case 1:
      return std::span<const std::uint8_t>(level_);
    case 2:
      return store_.next();
    default:
      return print_;
  }
}

namespace {

Script<QrCodeJob> qr_code_job(const char* data, std::size_t length, std::uint8_t module_size, std::uint8_t level,
                                     bool cut) {
  Script<QrCodeJob> job{std::nullopt, QrCodeJob(module_size, level, data, length, cut), {-1, 1}};
  if (!job.source.ready()) job.refused = -1;  // nothing sent
  return job;                                 // a single named result, so that it is built in place
}

}  // namespace

Script<QrCodeJob> TwobarCodes(const char* data, int moduleSize, int errorLevel, int cutAfter) {
  using Job = Script<QrCodeJob>;
  if (data == nullptr) return Job::refuse(-1);
  const std::size_t length = text_length(data, longest_qr_data);
  if (length > longest_qr_data) return Job::refuse(-1);
  if (errorLevel < 0 || errorLevel >= static_cast<int>(qr_levels.size())) {
    return Job{std::nullopt, QrCodeJob(low_byte(moduleSize)), {-1, -100}};  // the set-up goes out first
  }
  return qr_code_job(data, length, low_byte(moduleSize), qr_levels[static_cast<std::size_t>(errorLevel)],
                     cutAfter != 0);
}

}  // namespace ravo::commands
