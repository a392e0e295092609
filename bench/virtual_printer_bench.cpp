// The virtual printer's costs: the parser alone on plain text (lines of print data and LF), and a whole
// 1 m receipt (text, two barcodes, a 576 × 800 picture) interpreted and rendered, with the page's memory.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "interpreter.h"
#include "parser.h"

namespace {

using namespace ravo::vprinter;

std::vector<std::uint8_t> plain_text(std::size_t size) {
  const std::string line = "Item 0042 Coffee beans, dark roast      12.50\n";
  std::vector<std::uint8_t> out;
  while (out.size() < size) out.insert(out.end(), line.begin(), line.end());
  out.resize(size);
  return out;
}

void BM_ParserPlainText(benchmark::State& state) {
  const auto text = plain_text(8 << 20);
  std::uint64_t commands = 0;
  Parser parser([&](const Command&) { ++commands; });
  for (auto _ : state) {
    parser.feed(text);
    benchmark::DoNotOptimize(commands);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParserPlainText)->Unit(benchmark::kMillisecond);

void BM_ParserCommands(benchmark::State& state) {
  // short commands between short runs of text: the parser's slow path
  const std::vector<std::uint8_t> piece = {0x1B, 0x45, 0x01, 'A', 'B', 0x1B, 0x45, 0x00, 0x1D, 0x21, 0x11, 'C', 0x0A};
  std::vector<std::uint8_t> stream;
  while (stream.size() < (4 << 20)) stream.insert(stream.end(), piece.begin(), piece.end());
  std::uint64_t commands = 0;
  Parser parser([&](const Command&) { ++commands; });
  for (auto _ : state) parser.feed(stream);
  benchmark::DoNotOptimize(commands);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stream.size()));
}
BENCHMARK(BM_ParserCommands)->Unit(benchmark::kMillisecond);

void BM_ParserMixedCommands(benchmark::State& state) {
  // heads of every length: tabs ending in NUL, 2-D symbol functions behind their counts, a short QR
  // form, a small raster, a barcode, a cut
  const std::vector<std::uint8_t> piece = {0x1B, 0x44, 0x08, 0x10, 0x00, 0x1D, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x43, 0x06,
                                           0x1D, 0x28, 0x6B, 0x07, 0x00, 0x31, 0x50, 0x30, 'A',  'B',  'C',  'D',  0x1D,
                                           0x28, 0x6B, 0x30, 0x67, 0x04, 0x1D, 0x76, 0x30, 0x00, 0x01, 0x00, 0x02, 0x00,
                                           0xF0, 0x0F, 0x1D, 0x6B, 0x49, 0x04, '{',  'B',  '4',  '2',  0x1B, 0x63, 0x35,
                                           0x01, 0x10, 0x04, 0x01, 0x1D, 0x56, 0x42, 0x10, 'x',  0x0A};
  std::vector<std::uint8_t> stream;
  while (stream.size() < (4 << 20)) stream.insert(stream.end(), piece.begin(), piece.end());
  std::uint64_t commands = 0;
  Parser parser([&](const Command&) { ++commands; });
  for (auto _ : state) parser.feed(stream);
  benchmark::DoNotOptimize(commands);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stream.size()));
}
BENCHMARK(BM_ParserMixedCommands)->Unit(benchmark::kMillisecond);

std::vector<std::uint8_t> one_metre_receipt() {
  std::vector<std::uint8_t> job = {0x1B, 0x40, 0x1B, 0x61, 0x01, 0x1D, 0x21, 0x11};
  auto add = [&](std::initializer_list<std::uint8_t> b) { job.insert(job.end(), b); };
  auto text = [&](const std::string& s) { job.insert(job.end(), s.begin(), s.end()); };
  text("RAVO COFFEE\n");
  add({0x1D, 0x21, 0x00, 0x1B, 0x61, 0x00});
  // GS v 0: a 576 × 800 picture
  add({0x1D, 0x76, 0x30, 0x00, 72, 0, 0x20, 0x03});
  for (int y = 0; y < 800; ++y)
    for (int x = 0; x < 72; ++x) job.push_back(static_cast<std::uint8_t>((x + y) % 3 ? 0xAA : 0x55));
  // about 240 item lines: with the rest, a metre of paper
  for (int i = 0; i < 240; ++i) text("Item " + std::to_string(i) + " Coffee beans\t12.50\n");
  for (int code = 0; code < 2; ++code) {
    add({0x1B, 0x61, 0x01, 0x1D, 0x68, 0x50, 0x1D, 0x48, 0x02, 0x1D, 0x6B, 73, 12, '{', 'B'});
    text("RCPT-00042");
    add({0x0A});
  }
  add({0x1D, 0x56, 0x00});
  return job;
}

void BM_RenderOneMetreReceipt(benchmark::State& state) {
  Fonts fonts;
  PrinterStatus status;
  const auto job = one_metre_receipt();
  std::int64_t height = 0, width = 0;
  InterpreterOptions options;
  options.keep_listing = false;
  for (auto _ : state) {
    Interpreter interpreter(
        status, fonts, options,
        [&](const Bitmap& page) {
          height = page.height;
          width = page.width;
        },
        [](std::span<const std::uint8_t>) {});
    interpreter.feed(job);
    interpreter.end_job();
  }
  state.counters["page_height_dots"] = static_cast<double>(height);
  state.counters["page_mm"] = static_cast<double>(height) * 25.4 / 203;
  state.counters["page_bytes"] = static_cast<double>(height * width);  // one byte a dot while rendering
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * job.size()));
}
BENCHMARK(BM_RenderOneMetreReceipt)->Unit(benchmark::kMillisecond);

// The same receipt, job after job through one interpreter, as an endpoint serves its connections: the
// paper's memory is the previous job's.
void BM_RenderOneMetreReceiptJobAfterJob(benchmark::State& state) {
  Fonts fonts;
  PrinterStatus status;
  const auto job = one_metre_receipt();
  std::int64_t height = 0;
  InterpreterOptions options;
  options.keep_listing = false;
  Interpreter interpreter(
      status, fonts, options, [&](const Bitmap& page) { height = page.height; }, [](std::span<const std::uint8_t>) {});
  for (auto _ : state) {
    interpreter.feed(job);
    interpreter.end_job();
    interpreter.start_job();
  }
  state.counters["page_height_dots"] = static_cast<double>(height);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * job.size()));
}
BENCHMARK(BM_RenderOneMetreReceiptJobAfterJob)->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
