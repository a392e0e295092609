/*
 * Vets a printer URI in two stages: the validator looks only at the prefix while the command line
 * is parsed, and open_printer leaves the rest to the library. Failures come back as exit codes, so
 * a command can return them directly.
 */
#include "printer_uri.h"

#include <algorithm>

#include "outcome.h"

namespace ravo::cli {

namespace {

// What each kind of URI starts with.
constexpr const char* uri_kinds[] = {"tcp://", "serial:", "lpt:", "usb:", "file:"};

}  // namespace

CLI::Validator printer_uri() {
  return CLI::Validator(
      [](std::string& value) -> std::string {
        // rfind at position 0 matches only a prefix, so "tcp:host" fails for want of its slashes.
        const bool known = std::any_of(std::begin(uri_kinds), std::end(uri_kinds),
                                       [&](const char* k) { return value.rfind(k, 0) == 0; });
        if (known) return {};
        return "'" + value +
               "' is no printer URI: tcp://HOST[:PORT], serial:NAME[?baud=N], lpt:NAME, usb:[VVVV:PPPP] or file:PATH";
      },
      "URI");
}

int open_printer(const std::string& uri, int timeout_ms, PrinterHandle& printer) {
  ravo_printer* opened = nullptr;
  const int result = ravo_open(uri.c_str(), timeout_ms, &opened);
  if (result == RAVO_ERR_ARGUMENT) return usage_error("'" + uri + "' is not a valid printer URI");
  if (result < 0) return call_failed(uri, result, ravo_os_error(nullptr));
  // The handle takes ownership only on success; the error returns leave it untouched.
  printer.reset(opened);
  return exit_ok;
}

int transfer_failed(const std::string& uri, ravo_printer* printer, int result) {
  return call_failed(uri, result, ravo_os_error(printer));
}

}  // namespace ravo::cli
