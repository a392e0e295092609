// A job from inside: its text is what the profile's encoder gives across calls, its pictures what the
// picture path gives at the profile's width, and a refusal in the middle leaves both as they were.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "api/job.h"
#include "api/results.h"
#include "api/text/code_pages.h"
#include "image/raster_bands.h"

namespace {

using ravo::api::Job;
using Bytes = std::vector<std::uint8_t>;

Bytes after_reset(const Job& job) {
  const Bytes& all = job.bytes();
  EXPECT_GE(all.size(), 2u);
  EXPECT_EQ(all[0], 0x1B);  // ESC @
  EXPECT_EQ(all[1], 0x40);
  return Bytes(all.begin() + 2, all.end());
}

TEST(JobInside, TextAcrossCallsIsTheEncodersOnEveryProfile) {
  const char* lines[] = {
      "Caf\xC3\xA9 cr\xC3\xA8me \xE2\x82\xAC"
      "3.50\n",                                                            // Latin-1 and the euro
      "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82\n",                // Cyrillic
      "\xCE\x9A\xCE\xB1\xCE\xBB\xCE\xB7\xCE\xBC\xCE\xAD\xCF\x81\xCE\xB1",  // Greek, no line end
      "\xE4\xB8\xAD\xE6\x96\x87 ok\n",                                     // Chinese: GB18030 or '?'
      "\xC5\x81\xC3\xB3\xC4\x91\xC5\xBA\n",                                // Central European
  };
  for (std::size_t p = 0; p < ravo::text::profile_count; ++p) {
    const ravo::text::Profile& profile = ravo::text::profiles[p];
    SCOPED_TRACE(profile.name);
    Job job(profile);
    ravo::text::TextEncoder encoder(profile);
    Bytes expected;
    for (const char* line : lines) {
      const int replaced = encoder.encode(line, expected);
      ASSERT_GE(replaced, 0);
      EXPECT_EQ(job.text(line), replaced) << line;
      // A refusal between two lines changes neither the bytes nor the page the next line starts in.
      EXPECT_EQ(job.text("\xC3"), ravo::api::err_argument);
    }
    EXPECT_EQ(after_reset(job), expected);
  }
}

TEST(JobInside, PicturesAreThePicturePathsAtTheProfilesWidth) {
  // A diagonal ramp wider than 58 mm paper, half transparent at the bottom.
  const std::uint32_t width = 500, height = 40;
  std::vector<std::uint8_t> rgba(std::size_t{width} * height * 4);
  for (std::uint32_t y = 0; y < height; ++y)
    for (std::uint32_t x = 0; x < width; ++x) {
      std::uint8_t* pixel = &rgba[(std::size_t{y} * width + x) * 4];
      pixel[0] = static_cast<std::uint8_t>(x / 2);
      pixel[1] = static_cast<std::uint8_t>((x + y * 3) & 0xFF);
      pixel[2] = static_cast<std::uint8_t>(y * 6);
      pixel[3] = y < height / 2 ? 255 : 128;
    }
  const ravo::image::RgbaPixels pixels{rgba.data(), width, height, std::size_t{width} * 4};
  for (const char* name : {"80mm", "58mm"}) {
    const ravo::text::Profile& profile = *ravo::text::find_profile(name);
    for (int dither = 0; dither < 4; ++dither) {
      SCOPED_TRACE(std::string(name) + " dither " + std::to_string(dither));
      Job job(profile);
      ASSERT_EQ(job.image_rgba(rgba.data(), int(width), int(height), int(width * 4), dither), ravo::api::ok);
      Bytes expected;
      ASSERT_TRUE(ravo::image::append_rgba_picture(pixels, std::uint32_t(profile.width_dots),
                                                   static_cast<ravo::image::Dither>(dither), expected));
      EXPECT_EQ(after_reset(job), expected);
    }
  }
}

}  // namespace
