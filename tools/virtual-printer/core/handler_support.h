#pragma once
// What the handler files share: the printer's view and the readers of command parameters.

#include <cstdint>
#include <span>

#include "handlers.h"
#include "printer.h"

namespace ravo::vprinter::handlers {

using Bytes = std::span<const std::uint8_t>;

inline int arg(const Command& c, std::size_t i) { return c.bytes[i]; }
inline int le16(Bytes b, std::size_t at) { return b[at] | (b[at + 1] << 8); }
inline int signed16(Bytes b, std::size_t at) { return static_cast<std::int16_t>(le16(b, at)); }
// A picture's magnification in m (bit 0 double width, bit 1 double height), m taken as 0–3 or '0'–'3'.
inline int wide_of(int m) { return (m % 48 & 1) ? 2 : 1; }
inline int high_of(int m) { return (m % 48 & 2) ? 2 : 1; }

}  // namespace ravo::vprinter::handlers
