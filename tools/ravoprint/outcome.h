#pragma once
// Exit codes and the one place that words what went wrong, on standard error, as "ravoprint: ...".

#include <string>

namespace ravo::cli {

constexpr int exit_ok = 0;
constexpr int exit_failed = 1;     // a call to the printer or the library failed
constexpr int exit_usage = 2;      // the command line asked for something that cannot be done
constexpr int exit_not_ready = 3;  // status: the printer answers but cannot print

// "ravoprint: message", and exit_usage.
int usage_error(const std::string& message);

// "ravoprint: what: <result's words>" with the operating system's error where there is one, and
// exit_failed.
int call_failed(const std::string& what, int result, int os_error = 0);

// "ravoprint: message" without changing the outcome (a warning).
void note(const std::string& message);

}  // namespace ravo::cli
