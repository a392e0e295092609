/*
 * Works out a command's total length from the bytes received so far. apply_rule settles fixed,
 * NUL-ended and pl_ph lengths itself and hands a sized rule to the function it stores. Those
 * functions ask for more bytes until the count fields can be read, then compare the total with
 * what has arrived. Nothing is remembered between calls, so a command is measured again from its
 * first byte as input grows.
 */
#include "framing_rules.h"

#include <algorithm>
#include <cstring>

namespace ravo::vprinter {

namespace {

using Status = Frame::Status;

// The length is a total from the command's first byte, not the number of bytes still missing.
Frame more(std::uint64_t length) { return {Status::more, length, CommandId::unknown, false}; }
Frame done(std::uint64_t length, CommandId id, bool malformed = false) { return {Status::done, length, id, malformed}; }
Frame fixed_length(FrameBytes b, std::uint64_t length, CommandId id) {
  return b.size() < length ? more(length) : done(length, id);
}

std::uint64_t le16(FrameBytes b, std::size_t at) { return b[at] | (static_cast<std::uint64_t>(b[at + 1]) << 8); }

// Data ending in NUL after a head of `head` bytes; the NUL belongs to the command.
Frame nul_terminated(FrameBytes b, std::size_t head, CommandId id) {
  if (b.size() < head) return more(head);
  const std::size_t searched = std::min(b.size() - head, max_nul_terminated);
  if (searched > 0) {
    const void* nul = std::memchr(b.data() + head, 0, searched);
    if (nul != nullptr) return done(static_cast<const std::uint8_t*>(nul) - b.data() + 1, id);
  }
  // Reached only when a full bound of data holds no NUL; closing the command here keeps a lost
  // terminator from swallowing the stream.
  if (searched >= max_nul_terminated) return done(head + max_nul_terminated, id, true);
  return {Status::until_nul, head, id, false};
}

}  // namespace

Frame apply_rule(const Rule& rule, FrameBytes b, CommandId id) {
  switch (rule.kind) {
    case Rule::Kind::fixed:
      return fixed_length(b, rule.n, id);
    case Rule::Kind::nul_after:
      return nul_terminated(b, rule.n, id);
    case Rule::Kind::pl_ph: {
      if (b.size() < 5) return more(5);
      const std::uint64_t length = 5 + le16(b, 3);
      // A count below the rule's shortest form marks the command malformed, yet its declared bytes
      // are still skipped.
      return b.size() < length ? more(length) : done(length, id, length < rule.n);
    }
    case Rule::Kind::sized:
      return rule.sized(b, id);
  }
  return done(b.size(), id, true);
}

Frame user_characters_length(FrameBytes b, CommandId id) {
  if (b.size() < 5) return more(5);
  const unsigned y = b[2], c1 = b[3], c2 = b[4];
  if (c2 < c1) return done(5, id, true);
  std::size_t at = 5;
  // The unsigned counter can pass 255, so the loop ends even when c2 is 255. With y = 3, one
  // character of width 12 takes 1 + 36 bytes, 42 in all.
  for (unsigned code = c1; code <= c2; ++code) {
    if (b.size() < at + 1) return more(at + 1);
    at += 1 + static_cast<std::size_t>(y) * b[at];
  }
  return fixed_length(b, at, id);
}

Frame bit_image_length(FrameBytes b, CommandId id) {
  if (b.size() < 5) return more(5);
  const std::uint64_t columns = le16(b, 3);
  switch (b[2]) {
    case 0:
    case 1:
      return fixed_length(b, 5 + columns, id);
    case 32:
    case 33:
      return fixed_length(b, 5 + 3 * columns, id);
    default:
      return done(5, id, true);
  }
}

Frame nv_images_length(FrameBytes b, CommandId id) {
  if (b.size() < 3) return more(3);
  std::uint64_t at = 3;
  for (unsigned image = 0; image < b[2]; ++image) {
    if (b.size() < at + 4) return more(at + 4);
    // The 64-bit product matters: two 16-bit sizes times 8 can exceed 32 bits.
    at += 4 + le16(b, at) * le16(b, at + 2) * 8;
  }
  return fixed_length(b, at, id);
}

Frame short_qr_store_length(FrameBytes b, CommandId id) {
  if (b.size() < 7) return more(7);
  return fixed_length(b, 7 + le16(b, 5), id);
}

Frame long_graphics_length(FrameBytes b, CommandId id) {
  if (b.size() < 7) return more(7);
  const std::uint64_t count =
      b[3] | (std::uint64_t{b[4]} << 8) | (std::uint64_t{b[5]} << 16) | (std::uint64_t{b[6]} << 24);
  return fixed_length(b, 7 + count, id);
}

Frame downloaded_image_length(FrameBytes b, CommandId id) {
  if (b.size() < 4) return more(4);
  return fixed_length(b, 4 + std::uint64_t{b[2]} * b[3] * 8, id);
}

// m up to 6: data ending in NUL; m above: a count byte n, then n bytes.
Frame barcode_length(FrameBytes b, CommandId id) {
  if (b.size() < 3) return more(3);
  if (b[2] <= 6) return nul_terminated(b, 3, id);
  if (b.size() < 4) return more(4);
  return fixed_length(b, 4 + std::uint64_t{b[3]}, id);
}

Frame raster_length(FrameBytes b, CommandId id) {
  if (b.size() < 8) return more(8);
  // x already counts bytes per row, so 48 by 10 gives 8 + 480 = 488.
  return fixed_length(b, 8 + le16(b, 4) * le16(b, 6), id);
}

Frame two_d_code_length(FrameBytes b, CommandId id) {
  if (b.size() < 7) return more(7);
  return fixed_length(b, 7 + le16(b, 5), id);
}

}  // namespace ravo::vprinter
