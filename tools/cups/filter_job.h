#pragma once
// A job through the filter: every page of a CUPS raster stream, a row at a time, into the receipt
// writer, until the stream ends, a page cannot be printed, the output fails or the job is cancelled.

#include <cups/raster.h>

#include <csignal>
#include <cstdio>

#include "filter_settings.h"
#include "receipt_writer.h"

namespace ravo::cups {

enum class JobEnd {
  printed,    // every page, and the job's end (cut, drawer)
  cancelled,  // stopped at a band, the paper cut
  cut_short,  // the stream ended inside a page: what came whole went out, the paper cut
  refused,    // a page the printer cannot print (colour, other depths): nothing of it went out
  output_failed,
};

// `log` gets CUPS's messages (PAGE:, ERROR:), or nothing when null; `cancelled` is looked at between rows.
JobEnd print_job(cups_raster_t* raster, const FilterSettings& settings, Output output,
                 const volatile std::sig_atomic_t& cancelled, std::FILE* log);

}  // namespace ravo::cups
