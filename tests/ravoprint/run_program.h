#pragma once
// A program run as a person runs it: its arguments, its standard input, and what it said and returned.

#include <string>
#include <vector>

namespace ravo::ravoprint_testing {

struct Ran {
  int exit_code = -1;  // -1: killed, or did not start
  std::string out;
  std::string err;
};

struct RunOptions {
  std::string input;                     // its standard input
  bool error_on_terminal = false;        // standard error a pseudo-terminal instead of a file
  int timeout_seconds = 60;              // killed after this
  std::vector<std::string> environment;  // NAME=VALUE added
};

Ran run_program(const std::vector<std::string>& args, const RunOptions& options = {});

}  // namespace ravo::ravoprint_testing
