// ravoprint: receipt printers from the command line, over libravo. Exit codes: 0 success, 1 a call
// failed, 2 bad usage, 3 (status) the printer answers but is not ready. The entry point that hands the
// arguments over as UTF-8 is in program_entry.cpp (program_entry_wide.cpp where they come as UTF-16).

#include <CLI/CLI.hpp>

#include <cstdio>
#include <string>
#include <vector>

#include <ravo/ravo.h>

#include "commands.h"
#include "outcome.h"
#include "ravoprint.h"

namespace ravo::cli {

int ravoprint(int argc, char** argv) {
  CLI::App program{"ravoprint: print on ESC/POS receipt printers, ask their status, find them on the network"};
  program.name("ravoprint");
  program.set_version_flag("--version", std::string("ravoprint ") + ravo_version());
  program.require_subcommand(1);
  program.footer(
      "Printers are URIs: tcp://HOST[:PORT] (port 9100 unless given), serial:NAME[?baud=N], lpt:NAME, usb: or "
      "usb:VVVV:PPPP, file:PATH.\nExit codes: 0 success, 1 a call failed, 2 bad usage, 3 status: not ready.\n"
      "'ravoprint SUBCOMMAND --help' describes each.");
  const std::vector<Subcommand> subcommands = {add_discover(program), add_status(program),      add_print(program),
                                               add_send(program),     add_set_network(program), add_preview(program),
                                               add_encode(program)};

  // CLI11 calls an unknown word an unexpected argument; say what it is.
  if (argc > 1 && argv[1][0] != '-') {
    const std::string word = argv[1];
    bool known = false;
    for (const auto& s : subcommands) known = known || s.app->get_name() == word;
    if (!known) return usage_error("unknown subcommand '" + word + "' (see ravoprint --help)");
  }

  try {
    program.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return program.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return program.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return program.exit(e);
  } catch (const CLI::ParseError& e) {
    std::string where = "ravoprint";
    for (const auto& s : subcommands)
      if (s.app->parsed()) where += " " + s.app->get_name();
    std::fprintf(stderr, "%s: %s\nRun '%s --help' for its usage.\n", where.c_str(), e.what(), where.c_str());
    return exit_usage;
  }
  for (const auto& s : subcommands)
    if (s.app->parsed()) return s.run();
  return usage_error("no subcommand given (see ravoprint --help)");
}

}  // namespace ravo::cli
