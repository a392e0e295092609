#pragma once
// Printers named by libravo URIs: the check of a URI's kind on the command line, and the open.

#include <CLI/CLI.hpp>

#include <memory>
#include <string>

#include <ravo/ravo.h>

namespace ravo::cli {

struct PrinterClose {
  void operator()(ravo_printer* printer) const { ravo_close(printer); }
};
using PrinterHandle = std::unique_ptr<ravo_printer, PrinterClose>;

// Refuses a URI of no known kind before anything is opened.
CLI::Validator printer_uri();

// The open printer in printer, and exit_ok; otherwise the exit code after its message (a URI the library
// finds malformed is bad usage).
int open_printer(const std::string& uri, int timeout_ms, PrinterHandle& printer);

// "ravoprint: URI: <words> (os error ...)" for a failed transfer on an open printer.
int transfer_failed(const std::string& uri, ravo_printer* printer, int result);

}  // namespace ravo::cli
