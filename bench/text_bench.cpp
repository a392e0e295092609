// The text encoder's throughput in bytes of UTF-8 taken in per second.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "api/text/code_pages.h"
#include "api/text/text_encoder.h"

namespace {

std::string repeated(const std::string& line, std::size_t size) {
  std::string text;
  while (text.size() < size) text += line;
  return text;
}

void encode(benchmark::State& state, const char* profile, const std::string& line) {
  const std::string text = repeated(line, 64 * 1024);
  ravo::text::TextEncoder encoder(*ravo::text::find_profile(profile));
  std::vector<unsigned char> out;
  out.reserve(text.size() * 2);
  for (auto _ : state) {
    out.clear();
    encoder.reset();
    benchmark::DoNotOptimize(encoder.encode(text, out));
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// A receipt line in French: mostly ASCII, with accents and the euro sign (one page switch per line).
void BM_TextLatin(benchmark::State& state) {
  encode(state, "80mm", "2 x Crème brûlée au café, façon grand-mère   à 7,50 € — merci, à bientôt!\n");
}
BENCHMARK(BM_TextLatin);

void BM_TextAscii(benchmark::State& state) {
  encode(state, "80mm", "2 x Espresso                                 3.00  TOTAL 12.50 CARD\n");
}
BENCHMARK(BM_TextAscii);

void BM_TextMixedPages(benchmark::State& state) {
  encode(state, "80mm", "Café € Straße Ж Ω ł ğ\n");  // switches on most characters
}
BENCHMARK(BM_TextMixedPages);

void BM_TextCyrillic(benchmark::State& state) {
  encode(state, "80mm", "Съешь же ещё этих мягких французских булок, да выпей чаю.\n");
}
BENCHMARK(BM_TextCyrillic);

void BM_TextChinese(benchmark::State& state) {
  encode(state, "80mm-cjk", "收据 合计：38.00 元 谢谢惠顾 欢迎再次光临\n");
}
BENCHMARK(BM_TextChinese);

}  // namespace

BENCHMARK_MAIN();
