#pragma once
// The streaming parser: bytes in any chunking, one Command out per command or run of print data.
// It keeps only the command being assembled; it does no I/O and knows nothing of the printer's state.

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "command.h"

namespace ravo::vprinter {

struct Frame;

class Parser {
 public:
  using Sink = std::function<void(const Command&)>;

  // Commands longer than this are skipped by their declared length instead of being kept.
  static constexpr std::uint64_t default_max_command = 32u << 20;

  explicit Parser(Sink sink, std::uint64_t max_command = default_max_command)
      : sink_(std::move(sink)), max_command_(max_command) {}

  void feed(std::span<const std::uint8_t> bytes);
  // End of the stream: a command still incomplete is passed on as truncated.
  void finish();
  // Forget the command being assembled (a new connection starts a new stream).
  void reset();

  std::uint64_t offset() const { return offset_; }

 private:
  void emit(CommandId id, Completion completion, std::uint64_t declared);
  void emit_done(const Frame& f, std::size_t& i);

  Sink sink_;
  std::uint64_t max_command_;
  std::vector<std::uint8_t> pending_;
  std::uint64_t pending_offset_ = 0;  // stream offset of pending_[0]
  std::uint64_t offset_ = 0;          // stream offset of the next byte fed
  std::uint64_t skip_ = 0;            // bytes of an oversized command still to drop
};

}  // namespace ravo::vprinter
