// The CUPS filter's work on one job: a CUPS raster page read from memory through libcups, made grey,
// trimmed, dithered and sent as GS v 0 bands to an output that only counts the bytes. The page is the
// 80 mm printer's 576 dots by 8000 rows (a receipt of about a metre), 8-bit grey with ink on every row,
// with each dither, and as 1-bit. The same page 8 times as high shows what the memory does with the
// height: "peak_heap" is the most the job held from operator new at once (libcups's own line buffers
// come from malloc and are a line or two long), which stays where it is when the page grows.

#include <benchmark/benchmark.h>
#include <cups/raster.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "filter_job.h"

namespace {

std::atomic<std::size_t> live_bytes{0};
std::atomic<std::size_t> peak_bytes{0};

}  // namespace

// Every allocation of the program counted, to find the most the filter holds at once. The replacements
// pair malloc with free by design; inlined into a new expression, GCC takes that for a mismatch.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  void* block = std::malloc(size + 16);
  if (block == nullptr) throw std::bad_alloc();
  *static_cast<std::size_t*>(block) = size;
  const std::size_t now = live_bytes += size;
  std::size_t peak = peak_bytes.load();
  while (now > peak && !peak_bytes.compare_exchange_weak(peak, now)) {
  }
  return static_cast<char*>(block) + 16;
}
void operator delete(void* p) noexcept {
  if (p == nullptr) return;
  void* block = static_cast<char*>(p) - 16;
  live_bytes -= *static_cast<std::size_t*>(block);
  std::free(block);
}
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete[](void* p) noexcept { operator delete(p); }
void operator delete[](void* p, std::size_t) noexcept { operator delete(p); }

namespace {

using namespace ravo;

struct Stream {
  std::vector<std::uint8_t> bytes;
  std::size_t at = 0;
};

ssize_t write_stream(void* context, unsigned char* data, size_t length) {
  auto* s = static_cast<Stream*>(context);
  s->bytes.insert(s->bytes.end(), data, data + length);
  return static_cast<ssize_t>(length);
}

ssize_t read_stream(void* context, unsigned char* data, size_t length) {
  auto* s = static_cast<Stream*>(context);
  const std::size_t n = std::min(length, s->bytes.size() - s->at);
  std::memcpy(data, s->bytes.data() + s->at, n);
  s->at += n;
  return static_cast<ssize_t>(n);
}

// One page 576 dots wide: grey levels that change from dot to dot and row to row, or their 1-bit form.
Stream raster_page(std::uint32_t height, unsigned bits) {
  Stream stream;
  cups_raster_t* raster = cupsRasterOpenIO(write_stream, &stream, CUPS_RASTER_WRITE);
  cups_page_header2_t header;
  std::memset(&header, 0, sizeof header);
  header.HWResolution[0] = header.HWResolution[1] = 203;
  header.cupsWidth = 576;
  header.cupsHeight = height;
  header.cupsBitsPerColor = header.cupsBitsPerPixel = bits;
  header.cupsBytesPerLine = 576 * bits / 8;
  header.cupsColorSpace = bits == 8 ? CUPS_CSPACE_W : CUPS_CSPACE_K;
  header.cupsNumColors = 1;
  cupsRasterWriteHeader2(raster, &header);
  std::vector<std::uint8_t> line(header.cupsBytesPerLine);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::size_t x = 0; x < line.size(); ++x) line[x] = static_cast<std::uint8_t>((x * 31 + y * 17) % 251);
    cupsRasterWritePixels(raster, line.data(), header.cupsBytesPerLine);
  }
  cupsRasterClose(raster);
  return stream;
}

void filter_page(benchmark::State& state, std::uint32_t height, unsigned bits) {
  Stream stream = raster_page(height, bits);
  cups::FilterSettings settings;
  settings.head_dots = 576;
  settings.receipt.dither = static_cast<image::Dither>(state.range(0));
  const volatile std::sig_atomic_t never = 0;
  std::size_t sent = 0;
  std::size_t peak = 0;
  for (auto _ : state) {
    stream.at = 0;
    sent = 0;
    const std::size_t before = live_bytes.load();
    peak_bytes = before;
    cups_raster_t* raster = cupsRasterOpenIO(read_stream, &stream, CUPS_RASTER_READ);
    const auto end = cups::print_job(
        raster, settings,
        [&](const std::uint8_t*, std::size_t length) {
          sent += length;
          return true;
        },
        never, nullptr);
    cupsRasterClose(raster);
    if (end != cups::JobEnd::printed) state.SkipWithError("the job did not print");
    peak = std::max(peak, peak_bytes.load() - before);
  }
  state.SetItemsProcessed(state.iterations());  // pages
  state.counters["peak_heap"] =
      benchmark::Counter(static_cast<double>(peak), benchmark::Counter::kDefaults, benchmark::Counter::kIs1024);
  state.counters["bytes_out"] = static_cast<double>(sent);
  static const char* const names[] = {"threshold", "floyd-steinberg", "atkinson", "bayer"};
  state.SetLabel(names[state.range(0)]);
}

void BM_Page576x8000Grey(benchmark::State& state) { filter_page(state, 8000, 8); }
void BM_Page576x64000Grey(benchmark::State& state) { filter_page(state, 64000, 8); }
void BM_Page576x8000OneBit(benchmark::State& state) { filter_page(state, 8000, 1); }

BENCHMARK(BM_Page576x8000Grey)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Page576x64000Grey)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Page576x8000OneBit)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
