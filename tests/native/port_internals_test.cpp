// The ports from inside: the time-outs each open sets, the one-shot loop's pieces, and the discard of
// unread input on a device that is not a terminal.

#include <gtest/gtest.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "RavoPrinterDll.h"
#include "platform/device_settings.h"
#include "platform/posix/posix_device.h"
#include "ports/one_shot.h"
#include "ports/registries.h"
#include "pseudo_terminal.h"

namespace {

using namespace std::chrono_literals;
using ravo::platform::Timeouts;
using ravo::testing::PseudoTerminal;

bool operator==(const Timeouts& a, const Timeouts& b) {
  return a.read_interval == b.read_interval && a.read_multiplier == b.read_multiplier &&
         a.read_constant == b.read_constant && a.write_multiplier == b.write_multiplier &&
         a.write_constant == b.write_constant;
}

char* path(const PseudoTerminal& pty) { return const_cast<char*>(pty.device().c_str()); }

ravo::platform::Handle device_of_entry(const ravo::ports::fs_type& entry) {
  return entry.kind == ravo::ports::COM ? entry.com.portHandle : entry.lpt.portHandle;
}

TEST(OpenTimeouts, EachOpenSetsItsOwn) {
  struct Case {
    const char* open;
    int (*call)(char* name);
    ravo::platform::Handle (*device)();  // the handle of the entry just opened
    int (*close)(int id);
    Timeouts expected;  // interval, read multiplier, read constant, write multiplier, write constant
  };
  const auto serial = [] { return ravo::ports::serial_ports.find(0)->portHandle; };
  const auto parallel = [] { return ravo::ports::parallel_ports.find(0)->portHandle; };
  const auto unified = [] { return device_of_entry(*ravo::ports::unified_handles.find(0)); };
  const Case cases[] = {
      {"OpenComA", [](char* n) { return OpenComA(n, 9600); }, serial, CloseCom, {0, 2, 20, 0, 0}},
      {"OpenComW", [](char* n) { return OpenComW(n, 9600, 0, 0, 0, 0); }, serial, CloseCom, {0, 2, 20, 0, 0}},
      {"uniOpenCom", [](char* n) { return uniOpenCom(n, 9600); }, unified, uniClose, {0, 2, 20, 0, 0}},
      {"OpenLptA", OpenLptA, parallel, CloseLpt, {0, 20, 20, 1, 2000}},
      {"OpenLptW", OpenLptW, parallel, CloseLpt, {0, 20, 20, 1, 20000}},  // ten times longer to write
      {"uniOpenLpt", uniOpenLpt, unified, uniClose, {0, 20, 20, 1, 2000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.open);
    PseudoTerminal pty;
    ASSERT_EQ(c.call(path(pty)), 1);
    EXPECT_TRUE(ravo::platform::current_timeouts(c.device()) == c.expected);
    EXPECT_EQ(c.close(1), 1);
  }
}

TEST(OpenTimeouts, TheParallelOneShotWriteHasTheLongWriteTimeout) {
  // The printer reads nothing at first, so the one-shot write waits with its port registered.
  PseudoTerminal pty;
  std::vector<char> job(100000, 'j');
  auto call = std::async(std::launch::async,
                         [&] { return Lptportwrite(path(pty), static_cast<unsigned int>(job.size()), job.data()); });
  for (int tries = 0; tries < 200 && ravo::ports::parallel_ports.count() == 0; ++tries)
    std::this_thread::sleep_for(5ms);
  // Looked at as a transfer would, with the device retained meanwhile.
  const auto timeouts = ravo::ports::parallel_ports.with_entry(1, std::optional<Timeouts>{}, [](const auto& entry) {
    return std::optional<Timeouts>(ravo::platform::current_timeouts(entry.portHandle));
  });
  ASSERT_TRUE(timeouts.has_value()) << "the port is registered during the call";
  EXPECT_TRUE(*timeouts == (Timeouts{0, 20, 20, 1, 20000}));
  EXPECT_EQ(pty.receive_all(300).size(), job.size());  // now the printer takes the job
  EXPECT_EQ(call.get(), 0);
  EXPECT_FALSE(ravo::ports::parallel_ports.find(0).has_value()) << "and is gone after it";
}

// A writer that records every piece it is given and takes what its script says.
struct RecordingWriter {
  std::vector<int> takes;                              // what each call takes; past the end, the whole piece
  std::vector<std::pair<std::ptrdiff_t, int>> pieces;  // offset into the caller's buffer, length
  const char* base;
  int operator()(const char* piece, int length) {
    pieces.emplace_back(piece - base, length);
    const std::size_t call = pieces.size() - 1;
    return call < takes.size() ? takes[call] : length;
  }
};

TEST(OneShotPieces, AreAtMost65535BytesStraightFromTheCallersBuffer) {
  using Piece = std::pair<std::ptrdiff_t, int>;
  struct Case {
    const char* why;
    std::uint32_t length;
    std::vector<int> takes;
    bool all_written;
    std::vector<Piece> pieces;
  };
  const Case cases[] = {
      {"every piece taken whole", 200000, {}, true, {{0, 65535}, {65535, 65535}, {131070, 65535}, {196605, 3395}}},
      {"a short write is continued where it stopped", 70000, {1000}, true, {{0, 65535}, {1000, 65535}, {66535, 3465}}},
      {"a write that takes nothing ends the job", 200000, {65535, 0}, false, {{0, 65535}, {65535, 65535}}},
      {"a failure code ends it too", 10, {-1}, false, {{0, 10}}},
      {"exactly one piece", 65535, {}, true, {{0, 65535}}},
      {"nothing to write", 0, {}, true, {}},
  };
  std::vector<char> data(200000);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    RecordingWriter writer{c.takes, {}, data.data()};
    EXPECT_EQ(ravo::ports::write_in_pieces(data.data(), c.length, writer), c.all_written);
    EXPECT_EQ(writer.pieces, c.pieces);
  }
}

TEST(DiscardBeforeWrite, ReadsADeviceWithoutATerminalsFlushUntilNothingIsLeft) {
  // A socket stands in for a printer device such as /dev/usb/lp0: readable, not a terminal.
  int ends[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, ends), 0);
  ravo::platform::posix::Device device{ends[0], false, false, true, ::eventfd(0, EFD_NONBLOCK)};
  std::vector<char> reply(10000, 'r');  // more than one read's worth
  ASSERT_EQ(::write(ends[1], reply.data(), reply.size()), static_cast<ssize_t>(reply.size()));
  ravo::platform::discard_unread_input(&device);
  char left;
  EXPECT_EQ(::read(ends[0], &left, 1), -1) << "nothing is left to read";
  ::close(device.wake_fd);
  ::close(ends[0]);
  ::close(ends[1]);
}

}  // namespace
