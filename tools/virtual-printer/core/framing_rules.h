#pragma once
// The length rules of the command table (commands.def): how long a command is, told from its first bytes.

#include <cstddef>
#include <cstdint>
#include <span>

#include "framing.h"

namespace ravo::vprinter {

using FrameBytes = std::span<const std::uint8_t>;
// A count told by a command's own parameters; bytes hold at least the command's head.
using LengthRule = Frame (*)(FrameBytes bytes, CommandId id);

struct Rule {
  enum class Kind : std::uint8_t { fixed, nul_after, pl_ph, sized };
  Kind kind = Kind::fixed;
  std::uint32_t n = 0;  // fixed: the length; nul_after: the head before the data; pl_ph: the shortest well-formed
  LengthRule sized = nullptr;
};

constexpr Rule fixed(std::uint32_t n) { return {Rule::Kind::fixed, n, nullptr}; }
constexpr Rule nul_after(std::uint32_t head) { return {Rule::Kind::nul_after, head, nullptr}; }
constexpr Rule pl_ph(std::uint32_t shortest) { return {Rule::Kind::pl_ph, shortest, nullptr}; }
constexpr Rule sized(LengthRule rule) { return {Rule::Kind::sized, 0, rule}; }

Frame apply_rule(const Rule& rule, FrameBytes bytes, CommandId id);

// The counts of the commands whose length their parameters give.
Frame user_characters_length(FrameBytes b, CommandId id);   // ESC & y c1 c2 [x d...]...
Frame bit_image_length(FrameBytes b, CommandId id);         // ESC * m nL nH d...
Frame nv_images_length(FrameBytes b, CommandId id);         // FS q n [xL xH yL yH d...]...
Frame short_qr_store_length(FrameBytes b, CommandId id);    // GS ( k 30 80 nL nH d...
Frame long_graphics_length(FrameBytes b, CommandId id);     // GS 8 L p1 p2 p3 p4 ...
Frame downloaded_image_length(FrameBytes b, CommandId id);  // GS * x y d...
Frame barcode_length(FrameBytes b, CommandId id);           // GS k m ...
Frame raster_length(FrameBytes b, CommandId id);            // GS v 0 m xL xH yL yH d...
Frame two_d_code_length(FrameBytes b, CommandId id);        // ESC Z m n k dL dH d...

}  // namespace ravo::vprinter
