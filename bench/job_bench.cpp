// A receipt built as a libravo job through the plain-C functions: 40 commands and 30 lines of text,
// from ravo_job_new to the bytes ready for one write. The time to send it is measured beside the
// printer transport.

#include <benchmark/benchmark.h>
#include <ravo/ravo.h>

#include <cstdio>

namespace {

// The item lines, written once: the benchmark measures the job, not snprintf.
struct ItemLines {
  char lines[20][64];
  ItemLines() {
    for (int i = 0; i < 20; ++i)
      std::snprintf(lines[i], sizeof lines[i], "%2d x Crème brûlée             %3d,50 €\n", i + 1, 4 + i);
  }
};
const ItemLines items;

// Returns the byte count, so that the work cannot be dropped.
std::size_t build_receipt() {
  ravo_job* job = nullptr;
  if (ravo_job_new("80mm", &job) != RAVO_OK) return 0;
  int commands = 0;
  // Header: 4 commands, 4 lines.
  ravo_job_align(job, RAVO_ALIGN_CENTER);
  ravo_job_style(job, RAVO_STYLE_BOLD | RAVO_STYLE_DOUBLE_WIDTH);
  ravo_job_text(job, "Café du Marché\n");
  ravo_job_style(job, 0);
  ravo_job_text(job, "12 rue de la Paix, 75002 Paris\n");
  ravo_job_text(job, "Tél. 01 23 45 67 89\n");
  ravo_job_text(job, "SIRET 123 456 789 00012\n");
  ravo_job_align(job, RAVO_ALIGN_LEFT);
  commands += 4;
  // Items: 20 lines, with a style change and a feed every fifth: 8 commands.
  for (int i = 0; i < 20; ++i) {
    if (i % 5 == 0) {
      ravo_job_style(job, i % 10 == 0 ? RAVO_STYLE_UNDERLINE : 0);
      ravo_job_feed(job, 1);
      commands += 2;
    }
    ravo_job_text(job, items.lines[i]);
  }
  // Totals: 24 commands around 6 lines.
  for (int i = 0; i < 6; ++i) {
    ravo_job_align(job, i % 2 ? RAVO_ALIGN_RIGHT : RAVO_ALIGN_LEFT);
    ravo_job_style(job, i == 5 ? RAVO_STYLE_BOLD | RAVO_STYLE_DOUBLE_HEIGHT : 0);
    ravo_job_text(job, "TOTAL TTC            87,50 €\n");
    ravo_job_feed(job, 0);
    ravo_job_raw(job, "\x1B\x32", 2);  // ESC 2: default line spacing
    commands += 4;
  }
  // Codes and the end: 4 commands.
  ravo_job_barcode(job, RAVO_BARCODE_EAN13, "400638133393");
  ravo_job_qr(job, "https://example.com/r/12345", 6, RAVO_QR_M);
  ravo_job_cut(job, 1);
  ravo_job_drawer(job, 0);
  commands += 4;
  std::size_t length = 0;
  ravo_job_bytes(job, &length);
  ravo_job_free(job);
  return commands == 40 ? length : 0;
}

void BM_JobReceipt(benchmark::State& state) {
  std::size_t length = 0;
  for (auto _ : state) {
    length = build_receipt();
    benchmark::DoNotOptimize(length);
  }
  state.counters["bytes"] = static_cast<double>(length);
  if (length == 0) state.SkipWithError("the receipt was not built");
}
BENCHMARK(BM_JobReceipt);

}  // namespace

BENCHMARK_MAIN();
