// rastertoravo: the CUPS filter of the receipt printers. It reads CUPS raster pages (1-bit or 8-bit
// grey) from its input or the file named, and writes the printer's ESC/POS to standard output, where one
// of CUPS's backends (socket, serial, usb) takes it to the printer.
//
//   rastertoravo job user title copies options [file]
//
// The PPD that CUPS names in $PPD gives the print head's width and the options' defaults; the job's
// options choose among them. When CUPS cancels the job (SIGTERM) the filter stops after the band it is
// writing, cuts the paper and ends, so the printer is never left inside a command.

#include <cups/raster.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "filter_settings.h"
#include "raster_lines.h"
#include "receipt_writer.h"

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

// The page's line format, or false (with the reason) when the filter does not print it.
bool line_format(const cups_page_header2_t& header, std::uint32_t head_dots, LineFormat& format, const char*& why) {
  if (header.cupsColorOrder != CUPS_ORDER_CHUNKED || (header.cupsBitsPerColor != 1 && header.cupsBitsPerColor != 8) ||
      header.cupsBitsPerPixel != header.cupsBitsPerColor) {
    why = "only 1-bit and 8-bit grey pages can be printed";
    return false;
  }
  switch (header.cupsColorSpace) {
    case CUPS_CSPACE_K:
      format.ink_is_high = true;
      break;
    case CUPS_CSPACE_W:
    case CUPS_CSPACE_SW:
      format.ink_is_high = false;
      break;
    default:
      why = "only grey pages (colour spaces W, sW and K) can be printed";
      return false;
  }
  if (header.cupsBytesPerLine < (std::uint64_t{header.cupsWidth} * header.cupsBitsPerPixel + 7) / 8) {
    why = "the page's lines are shorter than its width";
    return false;
  }
  format.bits = header.cupsBitsPerColor;
  // The printable area's left edge, in dots, when the page says where it is.
  const bool has_left = header.cupsImagingBBox[2] > header.cupsImagingBBox[0];
  const long left = std::lround(header.cupsImagingBBox[0] * header.HWResolution[0] / 72.0);
  const Columns columns =
      printed_columns(header.cupsWidth, head_dots, has_left, left > 0 ? static_cast<std::uint32_t>(left) : 0);
  format.first = columns.first;
  format.columns = columns.count;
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
  ReceiptWriter writer(settings.receipt, write_all);
  bool ok = writer.begin_job();
  bool ended_early = false;
  bool refused = false;
  cups_page_header2_t header;
  std::vector<std::uint8_t> line, grey;
  int page = 0;
  while (ok && !cancelled && cupsRasterReadHeader2(raster, &header)) {
    ++page;
    LineFormat format;
    const char* why = nullptr;
    if (!line_format(header, settings.head_dots, format, why)) {
      std::fprintf(stderr, "ERROR: page %d: %s\n", page, why);
      refused = true;
      break;
    }
    std::fprintf(stderr, "PAGE: %d %u\n", page, header.NumCopies > 0 ? header.NumCopies : 1);
    line.resize(header.cupsBytesPerLine);
    grey.resize(format.columns);
    writer.begin_page(format.columns);
    for (std::uint32_t y = 0; ok && !cancelled && y < header.cupsHeight; ++y) {
      if (cupsRasterReadPixels(raster, line.data(), header.cupsBytesPerLine) != header.cupsBytesPerLine) {
        ended_early = true;
        break;
      }
      grey_from_line(line.data(), format, grey.data());
      ok = writer.add_row(grey.data());
    }
    if (!ok || cancelled || ended_early) break;
    ok = writer.end_page();
  }
  cupsRasterClose(raster);
  if (input != STDIN_FILENO) ::close(input);

  if (refused) {
    writer.cancel();
    return 1;
  }
  if (ok && (cancelled || ended_early)) {
    if (ended_early && !cancelled) std::fputs("ERROR: the raster data ended inside a page\n", stderr);
    if (cancelled) std::fputs("INFO: job cancelled\n", stderr);
    ok = writer.cancel();
    return ok && cancelled ? 0 : 1;
  }
  if (ok) ok = writer.end_job();
  if (!ok) {
    std::fputs("ERROR: cannot write to the printer\n", stderr);
    return 1;
  }
  return 0;
}
