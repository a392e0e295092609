// The ports from inside: the one-shot loop's pieces, and the discard of unread input on a device that is
// not a terminal.

#include <gtest/gtest.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

#include "base/pieces.h"
#include "platform/linux/posix_device.h"

namespace {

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
    EXPECT_EQ(ravo::base::write_in_pieces(data.data(), c.length, writer), c.all_written);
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
