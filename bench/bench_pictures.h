#pragma once
// The benchmark's four pictures, made on first use in <temp>/ravo-bench-pictures: a 576 x 2000 photo PNG, a
// 576 x 200 logo PNG, a 384 x 120 1-bit BMP and a 576 x 1000 JPEG.

#include <string>

namespace ravo::bench {

struct BenchPictures {
  std::string photo_png;
  std::string logo_png;
  std::string logo_bmp;
  std::string photo_jpeg;
};

const BenchPictures& bench_pictures();

}  // namespace ravo::bench
