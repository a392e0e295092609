// ravoprint print URI ... and ravoprint encode ... -o FILE: one job from files and items, sent to a printer
// or written to a file.

#include <memory>
#include <string>
#include <vector>

#include <ravo/ravo.h>

#include "commands.h"
#include "file_bytes.h"
#include "job_options.h"
#include "outcome.h"
#include "printer_uri.h"

namespace ravo::cli {

Subcommand add_print(CLI::App& program) {
  CLI::App* app = program.add_subcommand("print", "Print text files, pictures, text, QR codes and barcodes as one job");
  // These values are shared with the function below, which runs after add_print has returned;
  // CLI11 fills them in between.
  auto uri = std::make_shared<std::string>();
  auto timeout = std::make_shared<int>(10000);
  auto options = std::make_shared<JobOptions>();
  app->add_option("URI", *uri, "The printer: tcp://HOST[:PORT], serial:NAME[?baud=N], lpt:NAME, usb:, file:PATH")
      ->required()
      ->check(printer_uri());
  add_job_options(*app, *options);
  app->add_option("--timeout", *timeout, "Milliseconds for the connection and for the job to go out")
      ->check(CLI::Range(0, 3600000))
      ->capture_default_str();
  return {app, [app, uri, timeout, options]() {
            std::vector<unsigned char> bytes;
            // The job is built in full before the printer is opened, so a bad item or an
            // unreadable file ends the command without anything being sent.
            if (const int built = build_job(*app, *options, bytes); built != exit_ok) return built;
            PrinterHandle printer;
            if (const int opened = open_printer(*uri, *timeout, printer); opened != exit_ok) return opened;
            // The timeout is given to the opening and again to the write, so with the default of
            // 10000 each gets its own ten seconds.
            const int result = ravo_write(printer.get(), bytes.data(), bytes.size(), *timeout);
            // The handle is still open here, so transfer_failed can use the printer as well as the
            // result.
            if (result < 0) return transfer_failed(*uri, printer.get(), result);
            return exit_ok;
          }};
}

Subcommand add_encode(CLI::App& program) {
  CLI::App* app = program.add_subcommand("encode", "Write the bytes of a job, made as print makes it, to a file");
  auto out = std::make_shared<std::string>();
  auto options = std::make_shared<JobOptions>();
  add_job_options(*app, *options);
  app->add_option("-o,--output", *out, "The file to write")->required();
  // app is captured because build_job reads the order of the options from it after the parse.
  return {app, [app, out, options]() {
            std::vector<unsigned char> bytes;
            if (const int built = build_job(*app, *options, bytes); built != exit_ok) return built;
            // Reached only with a finished job, so a failed build neither creates the output file
            // nor empties an existing one.
            if (!write_file_bytes(*out, bytes)) return call_failed(*out, RAVO_ERR_IO, errno);
            return exit_ok;
          }};
}

}  // namespace ravo::cli
