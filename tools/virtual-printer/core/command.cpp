#include "command.h"

#include <array>

namespace ravo::vprinter {

namespace {

struct Names {
  std::string_view mnemonic;
  std::string_view meaning;
};

constexpr std::array<Names, command_id_count> names = {{
#define X(id, m, text) {m, text},
#include "commands.def"
#undef X
}};

}  // namespace

std::string_view mnemonic(CommandId id) { return names[static_cast<std::size_t>(id)].mnemonic; }
std::string_view meaning(CommandId id) { return names[static_cast<std::size_t>(id)].meaning; }

}  // namespace ravo::vprinter
