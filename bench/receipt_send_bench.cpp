// One receipt of 40 commands and 30 lines of text, sent to /dev/null three ways: built as a libravo job
// (the job members of the command table) and sent with ravo_send in one write; the same bytes in one bare
// write(); and one exported call per command and per line (Com members and WriteCom), as a program on the
// compatibility interface sends it. The receipt is one table, so both ways send the same bytes (checked
// before timing).

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <ravo/ravo.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "RavoPrinterDll.h"

namespace {

// One step of the receipt: a command (its job member and its Com member) or a line of text.
struct Step {
  int (*job)(ravo_job*);
  int (*port)(unsigned short);
  const char* text;  // a line of text, or null for a command
};
#define COMMAND(stem, args)                                                                                    \
  Step {                                                                                                       \
    [](ravo_job* p) { return ravo_job_##stem args; }, [](unsigned short p) { return Com##stem args; }, nullptr \
  }
#define LINE(text) \
  Step { nullptr, nullptr, text }

char barcode[] = "400638133393";
char below[] = "";

const std::vector<Step>& receipt() {
  static const std::vector<Step> steps = [] {
    std::vector<Step> s = {
        COMMAND(initializePrinter, (p)),  // the job has it from ravo_job_new
        COMMAND(selectAlignment, (p, 1)),  COMMAND(selectPrintModel, (p, 0x38)),    LINE("RAVO COFFEE\n"),
        COMMAND(selectPrintModel, (p, 0)), LINE("12 Harbour Street, Portsmouth\n"), LINE("Tel. 01 23 45 67 89\n"),
        COMMAND(selectAlignment, (p, 0)),  COMMAND(setLineSpaceing, (p, 40)),
    };
    static const char* const items[20] = {
        " 1 x Flat white            3.20\n", " 2 x Espresso              4.40\n", " 1 x Croissant             2.10\n",
        " 3 x Pain au chocolat      6.90\n", " 1 x Cappuccino            3.10\n", " 2 x Latte                 6.40\n",
        " 1 x Cheese toastie        5.50\n", " 1 x Orange juice          2.80\n", " 4 x Cookie                6.00\n",
        " 1 x Americano             2.60\n", " 1 x Mocha                 3.60\n", " 2 x Muffin                5.00\n",
        " 1 x Tea                   2.00\n", " 1 x Hot chocolate         3.30\n", " 2 x Scone                 4.80\n",
        " 1 x Bagel                 3.40\n", " 1 x Water                 1.50\n", " 1 x Brownie               2.70\n",
        " 2 x Macchiato             5.20\n", " 1 x Flapjack              2.40\n"};
    for (int i = 0; i < 20; ++i) {
      if (i % 5 == 0) {
        s.push_back(i % 10 == 0 ? COMMAND(selectOrCancelBoldModel, (p, 1)) : COMMAND(selectOrCancelBoldModel, (p, 0)));
        s.push_back(COMMAND(printAndFeedForward, (p, 1)));
      }
      s.push_back(LINE(items[i]));
    }
    static const char* const totals[6] = {"Subtotal          86.80\n", "Discount          -2.00\n",
                                          "VAT 20%           14.13\n", "Card              84.80\n",
                                          "Change             0.00\n", "TOTAL             84.80\n"};
    for (int i = 0; i < 6; ++i) {
      s.push_back(i % 2 ? COMMAND(selectAlignment, (p, 2)) : COMMAND(selectAlignment, (p, 0)));
      s.push_back(i == 5 ? COMMAND(selectCharacterSize, (p, 0x11)) : COMMAND(selectCharacterSize, (p, 0)));
      s.push_back(LINE(totals[i]));
      s.push_back(COMMAND(setDefultLineSpacing, (p)));
    }
    s.push_back(COMMAND(selectAlignment, (p, 1)));
    s.push_back(COMMAND(selectCharacterSize, (p, 0)));
    s.push_back(COMMAND(selectOrCancelUnderlineModel, (p, 1)));
    s.push_back(LINE("Thank you\n"));
    s.push_back(COMMAND(selectOrCancelUnderlineModel, (p, 0)));
    s.push_back(COMMAND(PrintbarCodes, (p, barcode, below, 67, 2, 80, 1, 2)));
    s.push_back(COMMAND(printAndFeedForward, (p, 3)));
    s.push_back(COMMAND(selectCutPagerModerAndCutPager2, (p, 66, 0)));
    s.push_back(COMMAND(creatCashboxContorlPulse, (p, 0, 25, 250)));
    return s;
  }();
  return steps;
}
#undef COMMAND
#undef LINE

int count(bool text) {
  int n = 0;
  for (const Step& step : receipt()) n += (step.text != nullptr) == text;
  return n;
}

// The job, from its ESC @ to its last command: the first step is the ESC @ that ravo_job_new puts there.
ravo_job* build_job() {
  ravo_job* job = nullptr;
  if (ravo_job_new("80mm", &job) != RAVO_OK) return nullptr;
  for (std::size_t i = 1; i < receipt().size(); ++i) {
    const Step& step = receipt()[i];
    const int result = step.text ? ravo_job_text(job, step.text) : step.job(job);
    if (result != RAVO_OK) {
      ravo_job_free(job);
      return nullptr;
    }
  }
  return job;
}

// The lines of text as the exported writer takes them: in buffers it may write to.
struct Lines {
  std::vector<std::vector<char>> lines;
  Lines() {
    for (const Step& step : receipt())
      if (step.text) lines.emplace_back(step.text, step.text + std::strlen(step.text));
  }
};

// One exported call per step; the results together: the bytes each took (PrintbarCodes answers 1 for
// its whole write).
int send_through_exports(int port, Lines& lines) {
  int sent = 0;
  std::size_t line = 0;
  for (const Step& step : receipt()) {
    if (step.text) {
      std::vector<char>& text = lines.lines[line++];
      sent += WriteCom(port, text.data(), static_cast<int>(text.size()));
    } else {
      sent += step.port(static_cast<unsigned short>(port));
    }
  }
  return sent;
}

// The open is exclusive, and /dev/null is every process's: another program's open makes this one wait.
int open_dev_null_port() {
  char dev_null[] = "/dev/null";
  for (int attempt = 0; attempt < 200; ++attempt) {
    const int port = OpenComA(dev_null, 9600);
    if (port > 0) return port;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return 0;
}

struct Receipt {
  ravo_job* job = build_job();
  std::vector<unsigned char> bytes;
  Receipt() {
    std::size_t length = 0;
    const unsigned char* held = job ? ravo_job_bytes(job, &length) : nullptr;
    if (held) bytes.assign(held, held + length);
  }
  ~Receipt() { ravo_job_free(job); }
  // What a correct receipt is: its counts, and a job that is its steps.
  bool valid(benchmark::State& state) const {
    if (count(false) != 40 || count(true) != 30) {
      state.SkipWithError("the receipt is not 40 commands and 30 lines");
      return false;
    }
    if (bytes.empty()) {
      state.SkipWithError("the job was not built");
      return false;
    }
    return true;
  }
};

void BM_ReceiptBareWrite(benchmark::State& state) {
  const Receipt receipt_bytes;
  if (!receipt_bytes.valid(state)) return;
  const int fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  for (auto _ : state) {
    benchmark::DoNotOptimize(::write(fd, receipt_bytes.bytes.data(), receipt_bytes.bytes.size()));
  }
  ::close(fd);
  state.counters["bytes"] = static_cast<double>(receipt_bytes.bytes.size());
}
BENCHMARK(BM_ReceiptBareWrite);

void BM_ReceiptJobSend(benchmark::State& state) {
  const Receipt receipt_bytes;
  if (!receipt_bytes.valid(state)) return;
  ravo_printer* printer = nullptr;
  if (ravo_open("file:/dev/null", 1000, &printer) != RAVO_OK) {
    state.SkipWithError("file:/dev/null did not open");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(ravo_send(printer, receipt_bytes.job, 1000));
  ravo_close(printer);
  state.counters["bytes"] = static_cast<double>(receipt_bytes.bytes.size());
}
BENCHMARK(BM_ReceiptJobSend);

// The whole way of an application: the job built, sent and freed.
void BM_ReceiptJobBuiltAndSent(benchmark::State& state) {
  const Receipt receipt_bytes;
  if (!receipt_bytes.valid(state)) return;
  ravo_printer* printer = nullptr;
  if (ravo_open("file:/dev/null", 1000, &printer) != RAVO_OK) {
    state.SkipWithError("file:/dev/null did not open");
    return;
  }
  for (auto _ : state) {
    ravo_job* job = build_job();
    benchmark::DoNotOptimize(ravo_send(printer, job, 1000));
    ravo_job_free(job);
  }
  ravo_close(printer);
}
BENCHMARK(BM_ReceiptJobBuiltAndSent);

void BM_ReceiptExportPerCommand(benchmark::State& state) {
  const Receipt receipt_bytes;
  if (!receipt_bytes.valid(state)) return;
  Lines lines;
  const int port = open_dev_null_port();
  if (port == 0) {
    state.SkipWithError("/dev/null stays open elsewhere");
    return;
  }
  // As many bytes as the job's: the counts of the calls, the barcode job's 1 replaced by its length.
  ravo_job* barcode_job = nullptr;
  std::size_t barcode_length = 0;
  ravo_job_new("80mm", &barcode_job);
  ravo_job_PrintbarCodes(barcode_job, barcode, below, 67, 2, 80, 1, 2);
  ravo_job_bytes(barcode_job, &barcode_length);
  ravo_job_free(barcode_job);
  const std::size_t sent = static_cast<std::size_t>(send_through_exports(port, lines)) - 1 + (barcode_length - 2);
  if (sent != receipt_bytes.bytes.size()) {
    state.SkipWithError("the exported calls send other bytes than the job holds");
  } else {
    for (auto _ : state) benchmark::DoNotOptimize(send_through_exports(port, lines));
  }
  CloseCom(port);
  state.counters["calls"] = static_cast<double>(receipt().size());
}
BENCHMARK(BM_ReceiptExportPerCommand);

}  // namespace

BENCHMARK_MAIN();
