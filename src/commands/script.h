#pragma once
// What a hand-written producer returns when a command is more than one fixed piece: the pieces to write,
// in order, and the rule that turns the writers' results into the command's result. The frame
// (frame/deliver.h) runs them; producers only describe them.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace ravo::commands {

// How a command's writes become its result.
struct ResultRule {
  // The result when a write takes 0 bytes or fewer (a negative writer result counts as a failure too);
  // nothing after that write is sent. None: that write's own result.
  std::optional<int> failed;
  // The result once every piece has been written. None: the last write's result as it is, unchecked.
  std::optional<int> done;
};

// The writer's result, unchanged: the rule of a command written in one piece.
inline constexpr ResultRule writer_result{std::nullopt, std::nullopt};

// Pieces made in advance, back to back in one buffer.
class PieceList {
 public:
  // Appends a piece; the pieces are written in the order they were added.
  std::vector<std::uint8_t>& bytes() { return bytes_; }
  void end_piece() { ends_.push_back(bytes_.size()); }
  std::size_t pieces() const { return ends_.size(); }

  // True when every piece has been handed out.
  bool empty() const { return next_ == ends_.size(); }

  // The next piece to write, or none after the last.
  std::optional<std::span<const std::uint8_t>> next() {
    if (next_ == ends_.size()) return std::nullopt;
    const std::size_t begin = next_ == 0 ? 0 : ends_[next_ - 1];
    const std::size_t end = ends_[next_++];
    return std::span<const std::uint8_t>(bytes_.data() + begin, end - begin);
  }

 private:
  std::vector<std::uint8_t> bytes_;
  std::vector<std::size_t> ends_;
  std::size_t next_ = 0;
};

// What a producer hands the frame: either a refusal (nothing is written, the code is the result), or a
// source of pieces with the rule for the result. Source is PieceList or any type with the same next() and
// empty(); a source may make each piece only when it is asked for it, so that a long job need not be held
// whole.
template <class Source = PieceList>
struct Script {
  std::optional<int> refused;
  Source source;
  ResultRule rule = writer_result;

  static Script refuse(int code) { return Script{code, Source{}, writer_result}; }
};

}  // namespace ravo::commands
