// Writes what iconv says every profile prints for every sample: the expectation that the Windows build's
// encoder is held to under Wine, where there is no iconv.
//   text_transcript FILE
// Lines: profile, script, replaced count, bytes in hexadecimal; per profile, the samples follow one
// another in one job, so the state carries from line to line.

#include <cstdio>

#include "api/text/text_tables.h"
#include "hex.h"
#include "iconv_reference.h"
#include "text_samples.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: text_transcript FILE\n");
    return 2;
  }
  std::FILE* out = std::fopen(argv[1], "w");
  if (out == nullptr) return 1;
  for (std::size_t p = 0; p < ravo::text::profile_count; ++p) {
    const ravo::text::Profile& profile = ravo::text::profiles[p];
    ravo::testing::ReferenceProfile reference{{}, profile.gb18030};
    reference.code_pages.assign(profile.code_pages.numbers, profile.code_pages.numbers + profile.code_pages.count);
    ravo::testing::IconvReference iconv(reference);
    for (const auto& sample : ravo::testing::text_samples) {
      const ravo::testing::ReferenceText text = iconv.encode(sample.utf8);
      std::fprintf(out, "%s\t%s\t%d\t%s\n", profile.name, sample.script, text.replaced,
                   ravo::testing::to_hex(text.bytes).c_str());
    }
  }
  return std::fclose(out) == 0 ? 0 : 1;
}
