// ravoprint send URI FILE: a prepared file of printer bytes, sent as it is.

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string>

#include <ravo/ravo.h>

#include "commands.h"
#include "file_bytes.h"
#include "outcome.h"
#include "printer_uri.h"
#include "progress_bar.h"

namespace ravo::cli {

namespace {

// Pieces small enough for the bar to move on a slow serial line, large enough to cost nothing on TCP.
constexpr std::size_t piece_bytes = 4096;

}  // namespace

// The parser fills the option values after this function has returned, and the callback reads them
// later still. Shared pointers, captured by value, keep them alive for both.
Subcommand add_send(CLI::App& program) {
  CLI::App* app = program.add_subcommand("send", "Send a file of printer bytes to the printer as it is");
  auto uri = std::make_shared<std::string>();
  auto file = std::make_shared<std::string>();
  auto timeout = std::make_shared<int>(10000);
  app->add_option("URI", *uri, "The printer")->required()->check(printer_uri());
  app->add_option("FILE", *file, "The bytes to send")->required()->check(CLI::ExistingFile);
  app->add_option("--timeout", *timeout, "Milliseconds for the connection, and for each piece to go out")
      ->check(CLI::Range(0, 3600000))
      ->capture_default_str();
  app->footer("A progress bar is drawn on standard error when it is a terminal and the file is over 64 KiB.");
  return {app, [uri, file, timeout]() {
            // The file is read whole before the printer is opened, so an unreadable file never
            // causes a connection.
            const auto bytes = read_file_bytes(*file);
            if (!bytes) return call_failed(*file, RAVO_ERR_IO, errno);
            PrinterHandle printer;
            if (const int opened = open_printer(*uri, *timeout, printer); opened != exit_ok) return opened;
            ProgressBar bar(bytes->size());
            // A file of 10000 bytes goes out as 4096, 4096 and 1808. An empty file skips the loop
            // and still succeeds once the printer has opened.
            for (std::size_t done = 0; done < bytes->size();) {
              const std::size_t piece = std::min(piece_bytes, bytes->size() - done);
              const int result = ravo_write(printer.get(), bytes->data() + done, piece, *timeout);
              if (result < 0) {
                // The bar's line has to end before the message is written; the destructor would
                // run only afterwards.
                bar.end();
                return transfer_failed(*uri, printer.get(), result);
              }
              done += piece;
              bar.update(done);
            }
            return exit_ok;
          }};
}

}  // namespace ravo::cli
