// Pictures from memory, from RGBA pixels to GS v 0 bands, with each of the four dithers on the
// 576 x 2000 photo (the paper's width, so nothing is narrowed), and the same photo twice as wide and
// high narrowed to 576 dots first. The threshold row is the yardstick for the others.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "bench_pictures.h"
#include "image/raster_bands.h"
#include "platform/picture_decoder.h"

namespace {

using namespace ravo;

struct Rgba {
  std::vector<std::uint8_t> bytes;
  image::RgbaPixels pixels;
};

// The benchmark photo as opaque RGBA, repeated `times` times across and down.
Rgba photo_rgba(std::uint32_t times) {
  platform::Picture photo;
  if (platform::decode_picture(bench::bench_pictures().photo_png, photo) != platform::Decoded::picture) std::abort();
  const std::uint32_t width = photo.width * times, height = photo.height * times;
  Rgba rgba{std::vector<std::uint8_t>(std::size_t{width} * height * 4), {}};
  for (std::uint32_t y = 0; y < height; ++y)
    for (std::uint32_t x = 0; x < width; ++x) {
      const std::uint32_t colour = photo.row(y % photo.height)[x % photo.width];
      std::uint8_t* p = rgba.bytes.data() + (std::size_t{y} * width + x) * 4;
      p[0] = colour & 0xFF;
      p[1] = (colour >> 8) & 0xFF;
      p[2] = (colour >> 16) & 0xFF;
      p[3] = 255;
    }
  rgba.pixels = {rgba.bytes.data(), width, height, std::size_t{width} * 4};
  return rgba;
}

void rgba_to_bands(benchmark::State& state, std::uint32_t times) {
  const Rgba rgba = photo_rgba(times);
  const auto method = static_cast<image::Dither>(state.range(0));
  std::vector<std::uint8_t> out;
  for (auto _ : state) {
    out.clear();
    if (!image::append_rgba_picture(rgba.pixels, 576, method, out)) std::abort();
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * rgba.pixels.width * rgba.pixels.height);
  state.SetLabel(method == image::Dither::threshold         ? "threshold"
                 : method == image::Dither::floyd_steinberg ? "floyd-steinberg"
                 : method == image::Dither::atkinson        ? "atkinson"
                                                            : "bayer");
}

void BM_RgbaPhoto576x2000(benchmark::State& state) { rgba_to_bands(state, 1); }
void BM_RgbaPhoto1152x4000NarrowedTo576(benchmark::State& state) { rgba_to_bands(state, 2); }

BENCHMARK(BM_RgbaPhoto576x2000)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RgbaPhoto1152x4000NarrowedTo576)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

}  // namespace
