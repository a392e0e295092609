/*
 * Looks up a command's mnemonic, meaning and group in a constant table indexed by its CommandId.
 */
#include "command.h"

#include <array>

namespace ravo::vprinter {

namespace {

struct Names {
  std::string_view mnemonic;
  std::string_view meaning;
  CommandGroup group;
};

// Rows follow the enum's order because both expand commands.def; FORM must stay empty here, or
// rows would shift against the ids.
constexpr std::array<Names, command_id_count> names = {{
#define COMMAND(id, group, head, rule, handler, m, text) {m, text, CommandGroup::group},
#define FORM(id, head, rule)
#include "commands.def"
#undef COMMAND
#undef FORM
}};

}  // namespace

std::string_view mnemonic(CommandId id) { return names[static_cast<std::size_t>(id)].mnemonic; }
std::string_view meaning(CommandId id) { return names[static_cast<std::size_t>(id)].meaning; }
CommandGroup group(CommandId id) { return names[static_cast<std::size_t>(id)].group; }

}  // namespace ravo::vprinter
