// The call frame: how a script's pieces reach the writer and how the writers' results become the result.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/deliver.h"
#include "hex.h"

namespace {

using ravo::commands::PieceList;
using ravo::commands::ResultRule;
using ravo::commands::Script;

// Records every write separately; the k-th write (from 1) gives `fail_result` instead of its length.
struct Recorder {
  std::vector<std::string> writes;
  // The default 0 matches no write, because the count is already at least 1 when it is compared.
  int fail_at = 0;
  int fail_result = 0;
  int port_seen = -1;
};
Recorder recorder;

int record(int port, char* data, int length) {
  // The port is overwritten by each write, so a test sees the port of the last one; -1 means that
  // no write came.
  recorder.port_seen = port;
  recorder.writes.push_back(ravo::testing::to_hex(ravo::testing::ByteVector(data, data + length)));
  // The write is recorded before the comparison, so the count includes the current one: with
  // `fail_at` 2 the second write is kept and then answered with `fail_result`.
  return static_cast<int>(recorder.writes.size()) == recorder.fail_at ? recorder.fail_result : length;
}
// Gives the writer a const signature, so that `deliver` is tried with both kinds. The cast holds
// because `record` only reads the bytes.
int record_const(int port, const char* data, int length) { return record(port, const_cast<char*>(data), length); }

// Pieces of 2, 1 and 3 bytes. The last write's length therefore differs from the other two, and a
// result of 3 can only be its own.
Script<> three_pieces(ResultRule rule) {
  Script<> script;
  for (std::uint8_t b : {0x1B, 0x40}) script.source.bytes().push_back(b);
  script.source.end_piece();
  script.source.bytes().push_back(0x0A);
  script.source.end_piece();
  for (std::uint8_t b : {0x1D, 0x56, 0x01}) script.source.bytes().push_back(b);
  script.source.end_piece();
  script.rule = rule;
  return script;
}

// The first value of `rule` replaces a failing write's result and the second replaces the result
// of a complete script; an empty one lets the write's own result through. `result` and `writes`
// are what `deliver` must give.
struct RuleCase {
  const char* what;
  ResultRule rule;
  int fail_at, fail_result;
  int result;
  int writes;
};

TEST(Frame, ScriptsWriteEachPieceOnceAndStopAtAFailure) {
  const RuleCase cases[] = {
      {"the last write's result", {std::nullopt, std::nullopt}, 0, 0, 3, 3},
      {"a fixed code when all went out", {-1, 1}, 0, 0, 1, 3},
      {"a failed first write stops the script", {-1, 1}, 1, 0, -1, 1},
      {"a negative result is a failure too", {-1, 1}, 2, -2, -1, 2},
      {"the failing write's own result", {std::nullopt, 1}, 2, -2, -2, 2},
      {"the last write unchecked when its result is the result", {-1, std::nullopt}, 3, 0, 0, 3},
  };
  for (const RuleCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The recorder is a global shared by all cases, so each starts from a fresh one; the members
    // left out go back to their defaults, `port_seen` to -1.
    recorder = Recorder{{}, c.fail_at, c.fail_result};
    EXPECT_EQ(ravo::frame::deliver(record, 7, three_pieces(c.rule)), c.result);
    ASSERT_EQ(static_cast<int>(recorder.writes.size()), c.writes);
    EXPECT_EQ(recorder.writes[0], "1B 40");
    EXPECT_EQ(recorder.port_seen, 7);
  }
}

TEST(Frame, ARefusedScriptWritesNothing) {
  recorder = Recorder{};
  EXPECT_EQ(ravo::frame::deliver(record_const, 1, Script<>::refuse(-100)), -100);
  EXPECT_TRUE(recorder.writes.empty());
}

TEST(Frame, FixedBytesGoInOneWriteWithTheWritersResult) {
  // The only write fails with -1, a value that cannot be mistaken for the 2 bytes' length.
  recorder = Recorder{{}, 1, -1};
  EXPECT_EQ(ravo::frame::deliver(record_const, 3, ravo::commands::Bytes<2>{0x1B, 0x40}), -1);
  EXPECT_EQ(recorder.writes, std::vector<std::string>{"1B 40"});
}

}  // namespace
