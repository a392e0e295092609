// Several threads opening, writing and closing ports of every family at once: no result is out of place
// and nothing is corrupted (under Wine a heap fault would end the program; natively the sanitizer builds
// watch it).

#include <gtest/gtest.h>

#include <atomic>
#include <iterator>
#include <thread>
#include <vector>

#include "RavoPrinterDll.h"
#include "printer_line.h"

namespace {

using namespace ravo::testing;

struct Family {
  const char* name;
  int (*open)(PrinterLine&);
  int (*write)(int id, char* data, int length);
  int (*close)(int id);
};

const Family families[] = {
    {"Com", [](PrinterLine& line) { return OpenComA(line.port_name(), 9600); }, WriteCom, CloseCom},
    {"Lpt", [](PrinterLine& line) { return OpenLptA(line.port_name()); }, WriteLpt, CloseLpt},
    {"uni", [](PrinterLine& line) { return uniOpenCom(line.port_name(), 9600); }, uniWrite, uniClose},
    {"uni LPT", [](PrinterLine& line) { return uniOpenLpt(line.port_name()); }, uniWrite, uniClose},
    {"Com W", [](PrinterLine& line) { return OpenComW(line.port_name(), 9600, 0, 0, 0, 0); }, WriteCom, CloseCom},
};

TEST(ManyThreads, OpenWriteAndCloseOfEveryFamilyAtOnce) {
  std::vector<std::unique_ptr<PrinterLine>> lines;
  for (int i = 0; i < 3; ++i) lines.push_back(serial_line(i));
  for (int i = 0; i < 2; ++i) lines.push_back(parallel_line(i));
  for (const auto& line : lines) ASSERT_TRUE(line->ready());

  constexpr int rounds = 100;
  std::atomic<int> odd_results{0}, opened{0};
  std::atomic<bool> done{false};
  std::vector<std::thread> printers, workers;
  for (auto& line : lines) {
    printers.emplace_back([&done, &line] {
      while (!done) line->receive_all(5);  // takes whatever comes
    });
  }
  for (std::size_t t = 0; t < lines.size(); ++t) {
    workers.emplace_back([&, t] {
      const Family& family = families[t % std::size(families)];
      char text[] = "ok";
      for (int round = 0; round < rounds; ++round) {
        // Another thread's close may have taken another port than this thread's last one; that port is
        // then still open, and an exclusive open refuses it (-1) until someone closes it.
        const int id = family.open(*lines[t]);
        if (id == -1) continue;
        if (id < 1) {
          ++odd_results;
          continue;
        }
        ++opened;
        // By now the id may name another thread's port; a byte count or 0 either way.
        const int wrote = family.write(id, text, 2);
        if (wrote != 2 && wrote != 0) ++odd_results;
        // The most recent port of its list, whoever opened it: in the end every open is closed once.
        if (family.close(0) != 1) ++odd_results;
      }
    });
  }
  for (auto& worker : workers) worker.join();
  done = true;
  for (auto& printer : printers) printer.join();
  EXPECT_EQ(odd_results.load(), 0);
  EXPECT_GT(opened.load(), rounds);
  EXPECT_EQ(CloseCom(0) + CloseLpt(0) + uniClose(0), 0) << "every list is empty again";
}

}  // namespace
