// ravoprint preview: printer bytes rendered to PNG pages by the virtual printer's core, with no printer and
// no network. One page is written as OUT.png; several as OUT-1.png, OUT-2.png, ... beside it.

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <ravo/ravo.h>

#include "commands.h"
#include "file_bytes.h"
#include "fonts.h"
#include "interpreter.h"
#include "job_options.h"
#include "outcome.h"
#include "png_writer.h"
#include "status.h"

namespace ravo::cli {

namespace {

// The defaults hold when an option is absent: standard input and 576 dots. The output has none
// because it is required.
struct Arguments {
  std::string input = "-";
  std::string output;
  int width = 576;
};

// OUT.png for the only page; OUT-N.png for page N of several.
std::string page_path(const std::string& output, std::size_t number, std::size_t pages) {
  if (pages == 1) return output;
  const std::filesystem::path out(output);
  // The number goes between stem and extension, and the directory is put back afterwards: page 2
  // of 3 for "out/r.png" becomes "out/r-2.png".
  std::filesystem::path name = out.stem();
  name += "-" + std::to_string(number) + out.extension().string();
  return (out.parent_path() / name).string();
}

// Pages are gathered in memory first, since the file names depend on how many there are in the
// end.
int preview(const Arguments& a) {
  const auto bytes = read_file_bytes(a.input);
  if (!bytes) return call_failed(a.input == "-" ? "standard input" : a.input, RAVO_ERR_IO, errno);

  using namespace ravo::vprinter;
  PrinterStatus status;
  Fonts fonts;
  InterpreterOptions options;
  options.paper_width = a.width;
  std::vector<Bitmap> pages;
  // Each page handed over is copied into pages, which is declared earlier so that it outlives the
  // interpreter. The second callback ignores the bytes it is given.
  Interpreter interpreter(
      status, fonts, options, [&pages](const Bitmap& page) { pages.push_back(page); },
      [](std::span<const std::uint8_t>) {});
  interpreter.feed(*bytes);
  // Must come before pages is looked at, so that a page delivered at the end of the job is counted
  // and written too.
  interpreter.end_job();

  // Problems only warn; the pages that were rendered are still written.
  if (!interpreter.problems().empty())
    note(std::to_string(interpreter.problems().size()) + " unknown or malformed command(s) skipped");
  // Exits with 1 although no call failed, so a script can tell that there is no PNG.
  if (pages.empty()) {
    note("the bytes print nothing: no page written");
    return exit_failed;
  }
  for (std::size_t i = 0; i < pages.size(); ++i) {
    const std::string path = page_path(a.output, i + 1, pages.size());
    // Stops at the first page that cannot be written; those before it stay on disk.
    if (!write_png(path, pages[i])) return call_failed(path, RAVO_ERR_IO, errno);
    std::printf("page: %s (%dx%d)\n", path.c_str(), pages[i].width, pages[i].height);
  }
  return exit_ok;
}

}  // namespace

Subcommand add_preview(CLI::App& program) {
  CLI::App* app = program.add_subcommand(
      "preview", "Render printer bytes to PNG pages as the printer would print them, without a printer");
  // Shared with the returned function, which runs after the parse has filled it.
  auto a = std::make_shared<Arguments>();
  app->add_option("FILE", a->input, "The printer bytes ('-' or none: standard input)")->check(existing_file_or_stdin());
  app->add_option("-o,--output", a->output, "The PNG file; several pages become OUT-1.png, OUT-2.png, ...")->required();
  app->add_option("--width", a->width, "Paper width in dots: 576 (80 mm) or 384 (58 mm)")
      ->check(CLI::IsMember({384, 576}))
      ->capture_default_str();
  return {app, [a]() { return preview(*a); }};
}

}  // namespace ravo::cli
