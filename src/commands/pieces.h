#pragma once
// What the hand-written producers share: the bounds on what they assemble, and the one-piece source their
// single-write commands are assembled in.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <new>
#include <optional>
#include <span>

#include "commands/script.h"

namespace ravo::commands {

// The longest command assembled in one piece, head included. A call that would make a longer one is
// refused with nothing sent, so that no length wraps and no producer reads a caller's data without bound.
inline constexpr int longest_command = 204800;

// The length of a NUL-terminated text, or limit + 1 for a longer one: the text is read no further.
inline std::size_t text_length(const char* text, std::size_t limit) {
  std::size_t length = 0;
  while (length <= limit && text[length] != '\0') ++length;
  return length;
}

// A command written in one piece, assembled in place: a short one (a tab list, a barcode job) needs no
// heap memory at all, a long one one allocation of exactly its length, not filled before use.
class OnePiece {
 public:
  OnePiece() = default;
  explicit OnePiece(std::size_t length) : length_(length) {
    if (length > inline_bytes) heap_.reset(new (std::nothrow) std::uint8_t[length]);
  }

  // False when the memory for a long command could not be had.
  bool ready() const { return length_ <= inline_bytes || heap_ != nullptr; }

  void put(std::initializer_list<std::uint8_t> bytes) { append(bytes.begin(), bytes.size()); }
  void put(const char* data, std::size_t length) { append(reinterpret_cast<const std::uint8_t*>(data), length); }

  bool empty() const { return given_; }
  std::optional<std::span<const std::uint8_t>> next() {
    if (given_) return std::nullopt;
    given_ = true;
    return std::span<const std::uint8_t>(start(), put_);
  }

 private:
  static constexpr std::size_t inline_bytes = 256;
  std::uint8_t* start() { return length_ > inline_bytes ? heap_.get() : few_.data(); }
  void append(const std::uint8_t* bytes, std::size_t length) {
    if (length == 0) return;  // the data of an empty list may be null
    std::memcpy(start() + put_, bytes, length);
    put_ += length;
  }

  std::array<std::uint8_t, inline_bytes> few_;
  std::unique_ptr<std::uint8_t[]> heap_;
  std::size_t length_ = 0, put_ = 0;
  bool given_ = false;
};

// One write of a head and the caller's bytes: the shape of every command that carries caller data. Without
// the memory for it, nothing is sent and the result is 0, as for a write that failed.
inline Script<OnePiece> head_and_data(std::initializer_list<std::uint8_t> head, const char* data,
                                             std::size_t length, std::initializer_list<std::uint8_t> tail = {}) {
  Script<OnePiece> script{std::nullopt, OnePiece(head.size() + length + tail.size())};
  if (script.source.ready()) {
    script.source.put(head);
    script.source.put(data, length);
    script.source.put(tail);
  } else {
    script.refused = 0;
  }
  return script;  // a single named result, so that it is built in place
}

}  // namespace ravo::commands
