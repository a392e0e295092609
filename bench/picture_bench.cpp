// Pictures to bytes: decoding, conversion (sampling and building the commands) and both together, for
// the three layouts, on a photo PNG, a logo PNG, a 1-bit BMP logo and a photo JPEG. Also libspng
// against libpng on the PNGs, which decided the PNG decoder, and stb_image's decode and conversion on
// the same files as the yardstick (where Debian's libstb-dev is installed; never used by the library).

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "bench_pictures.h"
#include "frame/deliver.h"
#include "image/column_bands.h"
#include "image/down_logo.h"
#include "image/raster_image.h"
#include "image/sampling.h"
#include "platform/linux/picture_formats.h"
#include "platform/picture_pixels.h"

#if defined(RAVO_BENCH_STB)
#include <stb/stb_image.h>
#endif
#include "platform/picture_decoder.h"

namespace ravo::platform::posix {
Decoded decode_png_spng(Source& source, Picture& picture, const PictureLimits& limits);
}

namespace {

using namespace ravo;

// A writer that takes every byte.
int take_all(int, char*, int length) { return length; }

const std::string& path_of(int picture) {
  const auto& p = bench::bench_pictures();
  const std::string* paths[] = {&p.photo_png, &p.logo_png, &p.logo_bmp, &p.photo_jpeg};
  return *paths[picture];
}

platform::Picture decoded(int picture) {
  platform::Picture p;
  if (platform::decode_picture(path_of(picture), p) != platform::Decoded::picture) std::abort();
  return p;
}

void count_pixels(benchmark::State& state, const platform::Picture& p) {
  state.counters["px/s"] = benchmark::Counter(
      static_cast<double>(std::uint64_t{p.width} * p.height) * static_cast<double>(state.iterations()),
      benchmark::Counter::kIsRate);
}

void BM_Decode(benchmark::State& state) {
  const platform::Picture reference = decoded(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    platform::Picture p;
    benchmark::DoNotOptimize(platform::decode_picture(path_of(static_cast<int>(state.range(0))), p));
  }
  count_pixels(state, reference);
}

// Conversion alone, from a decoded picture.
void BM_ConvertDownLogo(benchmark::State& state) {
  const platform::Picture p = decoded(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(frame::deliver(take_all, 1, image::down_logo_command(p)));
  count_pixels(state, p);
}

void BM_ConvertRaster(benchmark::State& state) {
  const platform::Picture p = decoded(static_cast<int>(state.range(0)));
  for (auto _ : state)
    benchmark::DoNotOptimize(frame::deliver(take_all, 1, image::raster_command(p, image::dark_below_white)));
  count_pixels(state, p);
}

// The bands own their picture, so each round gets a copy (not timed); the release after the last band is.
void BM_ConvertBands(benchmark::State& state) {
  const platform::Picture source = decoded(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    platform::Picture p;
    platform::allocate_picture(source.width, source.height, p);
    std::copy(source.pixels.get(), source.pixels.get() + std::size_t{source.width} * source.height, p.pixels.get());
    state.ResumeTiming();
    benchmark::DoNotOptimize(frame::deliver(take_all, 1, image::column_bands(std::move(p))));
  }
  count_pixels(state, source);
}

// From the path to the last byte: what a call costs.
void BM_TotalDownLogo(benchmark::State& state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(
        frame::deliver(take_all, 1, commands::DownLogo(path_of(static_cast<int>(state.range(0))).c_str())));
  count_pixels(state, decoded(static_cast<int>(state.range(0))));
}

void BM_TotalRaster(benchmark::State& state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(frame::deliver(
        take_all, 1,
        image::raster_image(path_of(static_cast<int>(state.range(0))).c_str(), 0, image::RasterPrint::unified)));
  count_pixels(state, decoded(static_cast<int>(state.range(0))));
}

void BM_TotalBands(benchmark::State& state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(
        frame::deliver(take_all, 1, image::column_bands(path_of(static_cast<int>(state.range(0))).c_str())));
  count_pixels(state, decoded(static_cast<int>(state.range(0))));
}

std::vector<std::uint8_t> file_bytes(int picture) {
  std::FILE* file = std::fopen(path_of(picture).c_str(), "rb");
  std::vector<std::uint8_t> bytes(1 << 24);
  bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file));
  std::fclose(file);
  return bytes;
}

// The two PNG libraries on the same files in memory.
template <platform::Decoded (*decode)(platform::posix::Source&, platform::Picture&, const platform::PictureLimits&)>
void BM_PngLibrary(benchmark::State& state) {
  const std::vector<std::uint8_t> bytes = file_bytes(static_cast<int>(state.range(0)));
  platform::Picture p;
  for (auto _ : state) {
    p = {};
    platform::posix::Source source(platform::posix::FileBytes{bytes.data(), bytes.size()});
    benchmark::DoNotOptimize(decode(source, p, {}));
  }
  count_pixels(state, p);
}

#if defined(RAVO_BENCH_STB)
// The yardstick only (the library never uses stb_image on users' files): its decode to RGBA and the same
// conversion to colours over white, on the same file in memory.
void BM_StbImageYardstick(benchmark::State& state) {
  const std::vector<std::uint8_t> bytes = file_bytes(static_cast<int>(state.range(0)));
  platform::Picture p;
  for (auto _ : state) {
    int width = 0, height = 0, channels = 0;
    stbi_uc* rgba = stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &width, &height, &channels, 4);
    if (rgba == nullptr) std::abort();
    p = {};
    platform::allocate_picture(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), p);
    std::memcpy(p.pixels.get(), rgba, std::size_t{p.width} * p.height * 4);
    platform::rgba_over_white(p.pixels.get(), std::size_t{p.width} * p.height);
    stbi_image_free(rgba);
    benchmark::DoNotOptimize(p.pixels.get());
  }
  count_pixels(state, p);
}
BENCHMARK(BM_StbImageYardstick)->ArgName("picture")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
#endif

// 0: photo PNG 576 x 2000, 1: logo PNG 576 x 200, 2: 1-bit BMP 384 x 120, 3: photo JPEG 576 x 1000.
void pictures(benchmark::internal::Benchmark* b) {
  b->ArgName("picture")->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_Decode)->Apply(pictures);
BENCHMARK(BM_ConvertDownLogo)->Apply(pictures);
BENCHMARK(BM_ConvertRaster)->Apply(pictures);
BENCHMARK(BM_ConvertBands)->Apply(pictures);
BENCHMARK(BM_TotalDownLogo)->Apply(pictures);
BENCHMARK(BM_TotalRaster)->Apply(pictures);
BENCHMARK(BM_TotalBands)->Apply(pictures);
BENCHMARK(BM_PngLibrary<platform::posix::decode_png>)
    ->ArgName("picture")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMicrosecond);
#if defined(RAVO_BENCH_SPNG)
BENCHMARK(BM_PngLibrary<platform::posix::decode_png_spng>)
    ->ArgName("picture")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMicrosecond);
#endif

}  // namespace
