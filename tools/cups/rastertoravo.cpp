// rastertoravo: the CUPS filter of the receipt printers. It reads CUPS raster pages (1-bit or 8-bit
// grey) from its input or the file named, and writes the printer's ESC/POS to standard output, where one
// of CUPS's backends (socket, serial, usb) takes it to the printer.
//
//   rastertoravo job user title copies options [file]
//
// The PPD that CUPS names in $PPD gives the print head's width and the options' defaults; the job's
// options choose among them. When CUPS cancels the job (SIGTERM) the filter stops after the band it is
// writing, cuts the paper and ends, so the printer is never left inside a command.

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "filter_job.h"
#include "filter_settings.h"

namespace {

using namespace ravo::cups;

volatile sig_atomic_t cancelled = 0;

void on_terminate(int) { cancelled = 1; }

// Writes every byte, going on after signals and short writes.
bool write_all(const std::uint8_t* bytes, std::size_t length) {
  while (length > 0) {
    const ssize_t n = ::write(STDOUT_FILENO, bytes, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes += n;
    length -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 6 || argc > 7) {
    std::fputs("Usage: rastertoravo job user title copies options [file]\n", stderr);
    return 1;
  }
  int input = STDIN_FILENO;
  if (argc == 7 && (input = ::open(argv[6], O_RDONLY)) < 0) {
    std::fprintf(stderr, "ERROR: cannot open %s\n", argv[6]);
    return 1;
  }

  struct sigaction terminate {};
  terminate.sa_handler = on_terminate;
  sigemptyset(&terminate.sa_mask);
  terminate.sa_flags = SA_RESTART;  // reads and writes go on; the flag is looked at between rows
  sigaction(SIGTERM, &terminate, nullptr);
  signal(SIGPIPE, SIG_IGN);  // a backend that went away is a failed write

  const FilterSettings settings = read_settings(std::getenv("PPD"), argv[5]);
  for (const std::string& warning : settings.warnings) std::fprintf(stderr, "WARNING: %s\n", warning.c_str());

  cups_raster_t* raster = cupsRasterOpen(input, CUPS_RASTER_READ);
  const JobEnd end = print_job(raster, settings, write_all, cancelled, stderr);
  cupsRasterClose(raster);
  if (input != STDIN_FILENO) ::close(input);
  switch (end) {
    case JobEnd::printed:
      return 0;
    case JobEnd::cancelled:
      std::fputs("INFO: job cancelled\n", stderr);
      return 0;
    case JobEnd::cut_short:
      std::fputs("ERROR: the raster data ended inside a page\n", stderr);
      return 1;
    case JobEnd::refused:
      return 1;
    case JobEnd::output_failed:
      std::fputs("ERROR: cannot write to the printer\n", stderr);
      return 1;
  }
  return 1;
}
