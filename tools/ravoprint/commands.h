#pragma once
// The subcommands: each adds itself to the program's command line and says what to run once it was parsed.

#include <CLI/CLI.hpp>

#include <functional>
#include <vector>

namespace ravo::cli {

struct Subcommand {
  CLI::App* app;
  std::function<int()> run;  // the exit code
};

Subcommand add_discover(CLI::App& program);
Subcommand add_status(CLI::App& program);
Subcommand add_print(CLI::App& program);
Subcommand add_send(CLI::App& program);
Subcommand add_set_network(CLI::App& program);
Subcommand add_preview(CLI::App& program);
Subcommand add_encode(CLI::App& program);

}  // namespace ravo::cli
