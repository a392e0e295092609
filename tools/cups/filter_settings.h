#pragma once
// The job's settings: each option's default from the queue's PPD (when CUPS names one), then the choice
// the job's own options make. Option keywords and choices are those of the PPDs in this folder.

#include <cstdint>
#include <string>
#include <vector>

#include "receipt_writer.h"

namespace ravo::cups {

struct FilterSettings {
  ReceiptSettings receipt;
  std::uint32_t head_dots = 0;        // the print head's width in dots; 0: print the raster's whole width
  std::vector<std::string> warnings;  // choices that name nothing, one text each
};

// `ppd_path` may be null or empty (no PPD); `options` is the filter's fifth argument.
FilterSettings read_settings(const char* ppd_path, const char* options);

}  // namespace ravo::cups
