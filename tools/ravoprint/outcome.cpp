/*
 * Words errors and warnings on standard error and hands back the matching exit code, so a command
 * can report and return in one statement. An os_error of 0 leaves out the operating system's part.
 */
#include "outcome.h"

#include <cstdio>
#include <system_error>

#include <ravo/ravo.h>

namespace ravo::cli {

int usage_error(const std::string& message) {
  std::fprintf(stderr, "ravoprint: %s\n", message.c_str());
  return exit_usage;
}

int call_failed(const std::string& what, int result, int os_error) {
  std::string line = "ravoprint: " + what + ": " + ravo_strerror(result);
  if (os_error != 0)
    line += " (os error " + std::to_string(os_error) + ": " + std::system_category().message(os_error) + ")";
  std::fprintf(stderr, "%s\n", line.c_str());
  return exit_failed;
}

void note(const std::string& message) { std::fprintf(stderr, "ravoprint: %s\n", message.c_str()); }

}  // namespace ravo::cli
