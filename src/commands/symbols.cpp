#include "commands/symbols.h"

#include <array>
#include <new>

#include "commands/bytes.h"
#include "commands/pieces.h"

namespace ravo::commands {

namespace {

constexpr std::uint8_t pdf417 = 0x30;
constexpr std::uint8_t maxicode = 0x32;

frame::Script<OnePiece> store_symbol_data(std::uint8_t symbology, int pL, int pH, const char* data, int length) {
  constexpr int head = 8;
  if (length < 0 || length > longest_command - head || (data == nullptr && length > 0)) {
    return frame::Script<OnePiece>::refuse(0);
  }
  // GS ( k pL pH cn fn=50 m=30: store the data in the symbol storage area
  return head_and_data({0x1D, 0x28, 0x6B, low_byte(pL), low_byte(pH), symbology, 0x50, 0x30}, data,
                       static_cast<std::size_t>(length));
}

// The level bytes of the QR Code error-correction levels L, M, Q and H in the printer's short form.
constexpr std::array<std::uint8_t, 4> qr_levels = {0x48, 0x49, 0x50, 0x51};

// The store length counts the NUL and travels in two bytes.
constexpr std::size_t longest_qr_data = 0xFFFF - 1;

frame::Script<> qr_code_job(const char* data, std::size_t length, int moduleSize, int errorLevel, int cutAfter) {
  frame::Script<> script;
  frame::PieceList& pieces = script.source;
  pieces.bytes().reserve(length + 1 + 33);
  // ESC @, LF, GS ( k 30 67 n: initialise, feed a line, QR module size
  put(pieces, {0x1B, 0x40, 0x0A, 0x1D, 0x28, 0x6B, 0x30, 0x67, low_byte(moduleSize)});
  pieces.end_piece();
  if (errorLevel < 0 || errorLevel >= static_cast<int>(qr_levels.size())) {
    script.rule = {-1, -100};  // the first write goes out before the level is looked at
    return script;
  }
  // GS ( k 30 69 n: QR error-correction level
  put(pieces, {0x1D, 0x28, 0x6B, 0x30, 0x69, qr_levels[static_cast<std::size_t>(errorLevel)]});
  pieces.end_piece();
  // GS ( k 30 80 nL nH d1 ... dn: store the data, NUL included
  const std::size_t stored = length + 1;
  put(pieces,
      {0x1D, 0x28, 0x6B, 0x30, 0x80, static_cast<std::uint8_t>(stored & 0xFF), static_cast<std::uint8_t>(stored >> 8)});
  put(pieces, data, stored);
  pieces.end_piece();
  // GS ( k 30 81: print the symbol; ESC J n: print and feed n dots; GS V 1: cut
  if (cutAfter != 0) {
    put(pieces, {0x1D, 0x28, 0x6B, 0x30, 0x81, 0x1B, 0x4A, 0xFA, 0x1D, 0x56, 0x01});
  } else {
    put(pieces, {0x1D, 0x28, 0x6B, 0x30, 0x81, 0x1B, 0x4A, 0xC8});
  }
  pieces.end_piece();
  script.rule = {-1, 1};
  return script;
}

}  // namespace

frame::Script<OnePiece> StoresSymbolDataInThePDF417SymbolStorageArea(int pL, int pH, const char* data, int length) {
  return store_symbol_data(pdf417, pL, pH, data, length);
}

frame::Script<OnePiece> StoresSymbolDataInItheMaxiCodeSymbolStorageArea(int pL, int pH, const char* data, int length) {
  return store_symbol_data(maxicode, pL, pH, data, length);
}

frame::Script<> TwobarCodes(const char* data, int moduleSize, int errorLevel, int cutAfter) {
  if (data == nullptr) return frame::Script<>::refuse(-1);
  const std::size_t length = text_length(data, longest_qr_data);
  if (length > longest_qr_data) return frame::Script<>::refuse(-1);
  try {
    return qr_code_job(data, length, moduleSize, errorLevel, cutAfter);
  } catch (const std::bad_alloc&) {
    return frame::Script<>::refuse(-1);  // nothing sent
  }
}

}  // namespace ravo::commands
