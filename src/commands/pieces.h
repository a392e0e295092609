#pragma once
// What the hand-written producers share: appending bytes to the piece being built, and the bounds on
// what they assemble.

#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "frame/deliver.h"

namespace ravo::commands {

// The longest command assembled in one piece, head included. A call that would make a longer one is
// refused with nothing sent, so that no length wraps and no producer reads a caller's data without bound.
inline constexpr int longest_command = 204800;

inline void put(frame::PieceList& pieces, std::initializer_list<std::uint8_t> bytes) {
  pieces.bytes().insert(pieces.bytes().end(), bytes);
}

inline void put(frame::PieceList& pieces, const char* data, std::size_t length) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(data);
  pieces.bytes().insert(pieces.bytes().end(), bytes, bytes + length);
}

// The length of a NUL-terminated text, or limit + 1 for a longer one: the text is read no further.
inline std::size_t text_length(const char* text, std::size_t limit) {
  std::size_t length = 0;
  while (length <= limit && text[length] != '\0') ++length;
  return length;
}

// One write of a head and the caller's bytes: the shape of every command that carries caller data.
inline frame::Script<> head_and_data(std::initializer_list<std::uint8_t> head, const char* data, std::size_t length,
                                     std::initializer_list<std::uint8_t> tail = {}) {
  frame::Script<> script;
  script.source.bytes().reserve(head.size() + length + tail.size());
  put(script.source, head);
  put(script.source, data, length);
  put(script.source, tail);
  script.source.end_piece();
  return script;
}

}  // namespace ravo::commands
