#pragma once
// How long a command is, told from its first bytes: the printer's command set declares every length
// either as a fixed count, as count fields in the command's head, or as data ending in NUL.

#include <cstddef>
#include <cstdint>
#include <span>

#include "command.h"

namespace ravo::vprinter {

struct Frame {
  enum class Status : std::uint8_t {
    more,       // length bytes are needed before anything more can be said
    done,       // the command is length bytes long
    until_nul,  // the command ends at the next NUL byte
  };
  Status status = Status::more;
  std::uint64_t length = 0;
  CommandId id = CommandId::unknown;
  bool malformed = false;  // done, but the command's fields make no sense (skipped as far as declared)
};

// The bytes start with a control byte (below 0x20); they hold at least one byte. At the end of the stream
// (at_end) a head that only a longer form could continue is taken as the form it already is.
Frame frame(std::span<const std::uint8_t> bytes, bool at_end = false);

// The longest NUL-terminated data any command may carry before the parser gives up on the terminator.
inline constexpr std::size_t max_nul_terminated = 1 << 20;

}  // namespace ravo::vprinter
