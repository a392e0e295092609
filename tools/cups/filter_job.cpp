/*
 * Prints a CUPS raster stream page by page. For each page, print_job reads the header, line_format
 * checks it and works out which columns to print, and then each line is read, turned into grey and
 * given to the ReceiptWriter. The writer's calls keep a fixed order: begin_job, then begin_page,
 * add_row and end_page for each page, then end_job. A job that is cancelled, refused or cut short
 * ends with cancel in place of the calls still due. A failed write ends the job at once as
 * output_failed, except while a page is being refused.
 */
#include "filter_job.h"

#include <cmath>
#include <vector>

#include "raster_lines.h"

namespace ravo::cups {

namespace {

// The page's line format, or false (with the reason) when the filter does not print it.
bool line_format(const cups_page_header2_t& header, std::uint32_t head_dots, LineFormat& format, const char*& why) {
  // Equal bits per colour and per pixel mean a single component. An RGB page with 8 bits per
  // colour has 24 per pixel and is refused here.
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
  // The product is taken in 64 bits so that a huge width cannot wrap round and pass. Adding 7
  // rounds up to whole bytes: 577 one-bit pixels need 584 / 8 = 73 bytes. grey_from_line relies on
  // this check to stay inside the line.
  if (header.cupsBytesPerLine < (std::uint64_t{header.cupsWidth} * header.cupsBitsPerPixel + 7) / 8) {
    why = "the page's lines are shorter than its width";
    return false;
  }
  format.bits = header.cupsBitsPerColor;
  // The printable area's left edge, in dots, when the page says where it is.
  const bool has_left = header.cupsImagingBBox[2] > header.cupsImagingBBox[0];
  // The box is in points, 72 to the inch. An edge at 9 points on a 203 dpi page is 25.4 dots in,
  // rounded to 25. A negative edge counts as 0 below.
  const long left = std::lround(header.cupsImagingBBox[0] * header.HWResolution[0] / 72.0);
  const Columns columns =
      printed_columns(header.cupsWidth, head_dots, has_left, left > 0 ? static_cast<std::uint32_t>(left) : 0);
  format.first = columns.first;
  format.columns = columns.count;
  return true;
}

}  // namespace

JobEnd print_job(cups_raster_t* raster, const FilterSettings& settings, Output output,
                 const volatile std::sig_atomic_t& cancelled, std::FILE* log) {
  ReceiptWriter writer(settings.receipt, std::move(output));
  if (!writer.begin_job()) return JobEnd::output_failed;
  cups_page_header2_t header;
  std::vector<std::uint8_t> line, grey;
  int page = 0;
  while (!cancelled && cupsRasterReadHeader2(raster, &header)) {
    ++page;
    LineFormat format;
    const char* why = nullptr;
    if (!line_format(header, settings.head_dots, format, why)) {
      if (log) std::fprintf(log, "ERROR: page %d: %s\n", page, why);
      // Pages before this one may already be printed, so the writer still has to close the job.
      // The result stays refused whether or not that works.
      writer.cancel();
      return JobEnd::refused;
    }
    if (log) std::fprintf(log, "PAGE: %d %u\n", page, header.NumCopies > 0 ? header.NumCopies : 1);
    // Pages may differ in size, so both buffers are fitted to each one.
    line.resize(header.cupsBytesPerLine);
    grey.resize(format.columns);
    writer.begin_page(format.columns);
    for (std::uint32_t y = 0; y < header.cupsHeight; ++y) {
      if (cancelled) return writer.cancel() ? JobEnd::cancelled : JobEnd::output_failed;
      if (cupsRasterReadPixels(raster, line.data(), header.cupsBytesPerLine) != header.cupsBytesPerLine) {
        // The stream ended early; when the job was cancelled, the filter before this one has ended too.
        if (!writer.cancel()) return JobEnd::output_failed;
        return cancelled ? JobEnd::cancelled : JobEnd::cut_short;
      }
      grey_from_line(line.data(), format, grey.data());
      if (!writer.add_row(grey.data())) return JobEnd::output_failed;
    }
    if (!writer.end_page()) return JobEnd::output_failed;
  }
  // A cancel between pages ends the loop just as the end of the stream does. Without this test
  // such a job would be finished and reported as printed.
  if (cancelled) return writer.cancel() ? JobEnd::cancelled : JobEnd::output_failed;
  return writer.end_job() ? JobEnd::printed : JobEnd::output_failed;
}

}  // namespace ravo::cups
