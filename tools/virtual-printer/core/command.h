#pragma once
// One decoded piece of the printer's input stream: a command with its bytes, or a run of print data.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace ravo::vprinter {

enum class CommandId : std::uint16_t {
#define COMMAND(id, group, head, rule, handler, mnemonic, meaning) id,
#define FORM(id, head, rule)
#include "commands.def"
#undef COMMAND
#undef FORM
};

inline constexpr std::size_t command_id_count = 0
#define COMMAND(id, group, head, rule, handler, mnemonic, meaning) +1
#define FORM(id, head, rule)
#include "commands.def"
#undef COMMAND
#undef FORM
    ;

// What a command is about; the handlers of each group live in a file of their own.
enum class CommandGroup : std::uint8_t { text, layout, page, pictures, codes, status, macros };

// How the parser ended the piece: complete, cut short by the end of the stream, or too long to keep
// (its declared length was skipped without storing it; bytes holds only the head).
enum class Completion : std::uint8_t { complete, truncated, oversized, malformed };

struct Command {
  std::uint64_t offset = 0;
  std::span<const std::uint8_t> bytes;
  CommandId id = CommandId::unknown;
  Completion completion = Completion::complete;
  std::uint64_t declared_length = 0;  // the whole length, also when oversized
};

std::string_view mnemonic(CommandId id);
std::string_view meaning(CommandId id);
CommandGroup group(CommandId id);

}  // namespace ravo::vprinter
