#pragma once
// The printer's command handlers, one per row of the command table (commands.def), in a file per group:
// handlers_text.cpp, _layout, _page, _pictures, _codes, _status, _macros.

#include "command.h"

namespace ravo::vprinter {

class Printer;

namespace handlers {
#define COMMAND(id, group, head, rule, handler, mnemonic, meaning) void handler(Printer& p, const Command& c);
#define FORM(id, head, rule)
#include "commands.def"
#undef COMMAND
#undef FORM
}  // namespace handlers

}  // namespace ravo::vprinter
