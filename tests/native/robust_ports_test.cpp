// The POSIX ports under conditions a printer and a busy program make: terminals that start cooked, a
// printer that hangs up, a close while another thread transfers, and many threads at once.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "RavoPrinterDll.h"
#include "pseudo_terminal.h"

namespace {

using namespace std::chrono_literals;
using ravo::testing::ByteVector;
using ravo::testing::hex;
using ravo::testing::PseudoTerminal;

char* path(const PseudoTerminal& pty) { return const_cast<char*>(pty.device().c_str()); }

// Every open of the library, with the write and close of its family.
struct Opener {
  const char* name;
  int (*open)(char* name);
  int (*write)(int id, char* data, int length);
  int (*read)(int id, char* buffer, int length);
  int (*close)(int id);
  bool sets_the_line;  // a serial open sets speed, size and parity; the others leave the line as it is
};

const Opener openers[] = {
    {"OpenComA", [](char* n) { return OpenComA(n, 9600); }, WriteCom, ReadCom, CloseCom, true},
    {"OpenComW", [](char* n) { return OpenComW(n, 9600, 0, 0, 0, 0); }, WriteCom, ReadCom, CloseCom, true},
    {"OpenLptA", OpenLptA, WriteLpt,
     [](int id, char* b, int l) { return ReadLpt(id, b, static_cast<unsigned short>(l)); }, CloseLpt, false},
    {"OpenLptW", OpenLptW, WriteLpt,
     [](int id, char* b, int l) { return ReadLpt(id, b, static_cast<unsigned short>(l)); }, CloseLpt, false},
    {"uniOpenCom", [](char* n) { return uniOpenCom(n, 9600); }, uniWrite, uniRead, uniClose, true},
    {"uniOpenLpt", uniOpenLpt, uniWrite, uniRead, uniClose, false},
};

TEST(RawTerminals, EveryOpenPassesBytesUnchangedOnATerminalThatStartsCooked) {
  for (const Opener& opener : openers) {
    SCOPED_TRACE(opener.name);
    PseudoTerminal cooked(false);  // canonical input, echo, LF to CR LF on output, CR to LF on input
    const termios before = cooked.line_settings();
    ASSERT_NE(before.c_oflag & OPOST, 0u) << "the terminal must start cooked for this test to mean anything";
    ASSERT_EQ(opener.open(path(cooked)), 1);
    const termios after = cooked.line_settings();
    EXPECT_EQ(after.c_oflag & OPOST, 0u);
    EXPECT_EQ(after.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
    EXPECT_EQ(after.c_iflag & (ICRNL | INLCR | IGNCR | ISTRIP | IXON), 0u);
    if (!opener.sets_the_line) {
      EXPECT_EQ(after.c_cflag, before.c_cflag) << "speed, size, parity and stop bits are left as they were";
      EXPECT_EQ(::cfgetospeed(&after), ::cfgetospeed(&before));
    }

    char command[] = {0x1B, 0x40, 0x0A};  // ESC @, LF
    EXPECT_EQ(opener.write(1, command, 3), 3);
    EXPECT_EQ(cooked.receive_all(), hex("1B 40 0A")) << "no CR before the LF";
    cooked.send(hex("0D 11 0A"));  // CR, XON, LF: status bytes, not text
    std::this_thread::sleep_for(50ms);
    char reply[3] = {};
    EXPECT_EQ(opener.read(1, reply, 3), 3);
    EXPECT_EQ(ByteVector(reply, reply + 3), hex("0D 11 0A"));
    EXPECT_EQ(opener.close(1), 1);
  }
}

// CPU time this thread has used.
std::chrono::microseconds thread_cpu_time() {
  rusage usage{};
  ::getrusage(RUSAGE_THREAD, &usage);
  return std::chrono::seconds(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         std::chrono::microseconds(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

TEST(HangUp, AReadOnATerminalWhoseOtherSideHasGoneEndsAtOnce) {
  for (const Opener& opener : openers) {
    SCOPED_TRACE(opener.name);
    PseudoTerminal pty;
    ASSERT_EQ(opener.open(path(pty)), 1);
    pty.hang_up();
    std::vector<char> buffer(1000);  // a time-out of 2 s (serial) or 20 s (parallel) if nothing came
    const auto cpu_before = thread_cpu_time();
    EXPECT_EQ(opener.read(1, buffer.data(), 1000), 0);
    const auto cpu_used = thread_cpu_time() - cpu_before;
    // Spinning on the hang-up for the whole time-out costs seconds of CPU.
    EXPECT_LT(cpu_used, 100ms);
    EXPECT_EQ(opener.close(1), 1);
  }
}

TEST(HangUp, WhatArrivedBeforeTheHangUpIsStillRead) {
  PseudoTerminal pty;
  ASSERT_EQ(OpenComA(path(pty), 9600), 1);
  pty.send(hex("12 34"));
  std::this_thread::sleep_for(50ms);
  pty.hang_up();
  char buffer[100];
  const auto cpu_before = thread_cpu_time();
  const int got = ReadCom(1, buffer, 100);
  EXPECT_LT(thread_cpu_time() - cpu_before, 100ms);
  // The system may throw the pending input away at the hang-up; what the read returns is what was there.
  EXPECT_TRUE(got == 0 || (got == 2 && ByteVector(buffer, buffer + 2) == hex("12 34"))) << got;
  EXPECT_EQ(CloseCom(1), 1);
}

constexpr int mebibyte = 1 << 20;

// Reads nothing for a while, then reports what had arrived by then.
ByteVector everything_until_quiet(PseudoTerminal& pty) { return pty.receive_all(200); }

TEST(CloseDuringTransfer, AWriteStopsAndNeverReachesTheNextPort) {
  for (const Opener& opener : openers) {
    SCOPED_TRACE(opener.name);
    PseudoTerminal old_printer;
    ASSERT_EQ(opener.open(path(old_printer)), 1);
    // The old printer reads nothing, so the write fills the line and waits.
    std::vector<char> job(mebibyte, 'J');
    auto writer = std::async(std::launch::async, [&] { return opener.write(1, job.data(), mebibyte); });
    std::this_thread::sleep_for(200ms);
    ASSERT_EQ(writer.wait_for(0s), std::future_status::timeout) << "the write should be waiting for the printer";

    EXPECT_EQ(opener.close(1), 1);
    ASSERT_EQ(writer.wait_for(5s), std::future_status::ready) << "the close ends the transfer";
    const int written = writer.get();
    EXPECT_LT(written, mebibyte);

    // The next port is likely to get the same descriptor number.
    PseudoTerminal new_printer;
    ASSERT_EQ(opener.open(path(new_printer)), 1);
    EXPECT_EQ(everything_until_quiet(new_printer), ByteVector{}) << "nothing of the old job reaches the new printer";
    EXPECT_EQ(static_cast<int>(everything_until_quiet(old_printer).size()), written);
    EXPECT_EQ(opener.close(1), 1);
  }
}

TEST(CloseDuringTransfer, AReadStopsAndNeverReturnsTheNextPrintersReply) {
  for (const Opener& opener : openers) {
    SCOPED_TRACE(opener.name);
    PseudoTerminal old_printer;
    ASSERT_EQ(opener.open(path(old_printer)), 1);
    std::vector<char> buffer(100000, 0);  // a time-out of minutes
    auto reader = std::async(std::launch::async, [&] { return opener.read(1, buffer.data(), 100000); });
    std::this_thread::sleep_for(100ms);
    ASSERT_EQ(reader.wait_for(0s), std::future_status::timeout);

    EXPECT_EQ(opener.close(1), 1);
    PseudoTerminal new_printer;
    ASSERT_EQ(opener.open(path(new_printer)), 1);
    new_printer.send(hex("4E 45 57"));  // the new printer's reply
    ASSERT_EQ(reader.wait_for(5s), std::future_status::ready) << "the close ends the transfer";
    EXPECT_EQ(reader.get(), 0);
    EXPECT_EQ(std::count(buffer.begin(), buffer.end(), 0x4E), 0);
    char reply[3];
    EXPECT_EQ(opener.read(1, reply, 3), 3) << "the reply is there for the port it was meant for";
    EXPECT_EQ(opener.close(1), 1);
  }
}

// Eight threads open, write and close ports of every kind at once, while others' closes move their ids.
TEST(ManyThreads, OpenWriteAndCloseAtOnceWithoutHarm) {
  constexpr int threads = 8;
  constexpr int rounds = 200;
  std::vector<std::unique_ptr<PseudoTerminal>> lines;
  for (int i = 0; i < threads; ++i) lines.push_back(std::make_unique<PseudoTerminal>());
  std::atomic<int> odd_results{0};
  std::atomic<int> opened{0};
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&, t] {
      const Opener& opener = openers[static_cast<std::size_t>(t) % std::size(openers)];
      char text[] = "ok";
      char reply[2];
      for (int round = 0; round < rounds; ++round) {
        // Another thread's close may have taken another port than this thread's last one, which is
        // then still open: the exclusive open refuses it (-1) until someone closes it.
        const int id = opener.open(path(*lines[static_cast<std::size_t>(t)]));
        if (id == -1) continue;
        if (id < 1) {
          ++odd_results;
          continue;
        }
        ++opened;
        // The id may name another thread's port by now; the results are a byte count or 0 either way.
        const int wrote = opener.write(id, text, 2);
        const int read = opener.read(0, reply, 0);
        if ((wrote != 2 && wrote != 0) || read != 0) ++odd_results;
        // Closes the most recent port of its list, whoever opened it: every open is closed once in the end.
        if (opener.close(0) != 1) ++odd_results;
      }
    });
  }
  // Meanwhile the printers read whatever comes.
  std::atomic<bool> done{false};
  std::thread printers([&] {
    while (!done)
      for (auto& line : lines) line->receive(1 << 16, 1);
  });
  for (auto& worker : workers) worker.join();
  done = true;
  printers.join();
  EXPECT_EQ(odd_results.load(), 0);
  EXPECT_GT(opened.load(), threads * rounds / 4);
  EXPECT_EQ(CloseCom(0) + CloseLpt(0) + uniClose(0), 0) << "every list is empty again";
}

TEST(ManyThreads, SixteenHundredOpensHeldAtOnceGetDistinctIds) {
  constexpr int threads = 8;
  constexpr int per_thread = 200;
  // Each port takes two descriptors: the device and the one that wakes its transfers at a close.
  const rlim_t needed = 2u * threads * per_thread + 100;
  rlimit files{};
  ::getrlimit(RLIMIT_NOFILE, &files);
  if (files.rlim_cur < needed && files.rlim_max >= needed) {
    files.rlim_cur = needed;
    ::setrlimit(RLIMIT_NOFILE, &files);
  }
  if (files.rlim_cur < needed) GTEST_SKIP() << "this process may not open " << needed << " files";
  char folder[] = "/tmp/ravo-many-XXXXXX";
  ASSERT_NE(::mkdtemp(folder), nullptr);
  std::vector<std::string> names;
  for (int i = 0; i < threads * per_thread; ++i) {
    names.push_back(std::string(folder) + "/port" + std::to_string(i));
    const int fd = ::open(names.back().c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    ::close(fd);
  }

  // Half the threads open parallel ports, half unified ones.
  std::vector<std::vector<int>> ids(threads);
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&, t] {
      for (int i = 0; i < per_thread; ++i) {
        char* name = names[static_cast<std::size_t>(t * per_thread + i)].data();
        ids[static_cast<std::size_t>(t)].push_back(t % 2 == 0 ? OpenLptA(name) : uniOpenLpt(name));
      }
    });
  }
  for (auto& worker : workers) worker.join();
  std::set<int> parallel_ids, unified_ids;
  for (int t = 0; t < threads; ++t) {
    auto& ids_of_kind = t % 2 == 0 ? parallel_ids : unified_ids;
    for (int id : ids[static_cast<std::size_t>(t)]) {
      EXPECT_GE(id, 1);
      ids_of_kind.insert(id);
    }
  }
  EXPECT_EQ(parallel_ids.size(), static_cast<std::size_t>(threads / 2 * per_thread));
  EXPECT_EQ(unified_ids.size(), static_cast<std::size_t>(threads / 2 * per_thread));
  EXPECT_EQ(*parallel_ids.rbegin(), threads / 2 * per_thread);

  // While nobody closes, every id still names the port it was given for.
  char mark[] = "m";
  EXPECT_EQ(WriteLpt(ids[0][7], mark, 1), 1);
  EXPECT_EQ(uniWrite(ids[1][9], mark, 1), 1);
  struct stat status {};
  ::stat(names[7].c_str(), &status);
  EXPECT_EQ(status.st_size, 1);
  ::stat(names[per_thread + 9].c_str(), &status);
  EXPECT_EQ(status.st_size, 1);

  workers.clear();
  std::atomic<int> closed{0};
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&, t] {
      for (int i = 0; i < per_thread; ++i) closed += t % 2 == 0 ? CloseLpt(0) : uniClose(0);
    });
  }
  for (auto& worker : workers) worker.join();
  EXPECT_EQ(closed.load(), threads * per_thread);
  EXPECT_EQ(CloseLpt(0) + uniClose(0), 0);
  for (const std::string& name : names) ::unlink(name.c_str());
  ::rmdir(folder);
}

TEST(DiscardBeforeWrite, ADeviceThatNeverRunsDryDoesNotHoldTheWriteUp) {
  // /dev/zero always has bytes to read: the discard before the write must stop on its own.
  char zero[] = "/dev/zero";
  ASSERT_EQ(OpenLptA(zero), 1);
  char data[] = "x";
  EXPECT_EQ(WriteLpt(1, data, 1), 1);
  EXPECT_EQ(CloseLpt(1), 1);
}

}  // namespace
