// Every command built so far, in the Com and Lpt families: the bytes that reach the printer and the result.

#include <gtest/gtest.h>

#include <string>

#include "RavoPrinterDll.h"
#include "command_rows.h"
#include "pseudo_terminal.h"

namespace {

using ravo::testing::hex;
using ravo::testing::PseudoTerminal;
using ravo::testing::to_hex;

// Calls each command of the shared rows through its Com and its Lpt form and compares the bytes
// arriving at two pseudo-terminals with the row's hex text. The rows come from RAVO_COMMAND_ROWS,
// expanded with ROW. A sent command returns its byte count, and one for a port that is not open
// returns 0.
struct Row {
  const char* call;
  int (*com)(unsigned short);
  int (*lpt)(unsigned short);
  const char* bytes;
};

// Pastes the stem onto Com and Lpt. The args of a row name the port as p, the lambda's parameter,
// and the lambdas capture nothing, so they convert to function pointers.
#define ROW(stem, args, bytes)                                                                                       \
  Row{#stem #args, [](unsigned short p) { return Com##stem args; }, [](unsigned short p) { return Lpt##stem args; }, \
      bytes},
const Row rows[] = {RAVO_COMMAND_ROWS(ROW)};
#undef ROW

class CommandBytes : public ::testing::Test {
 protected:
  void TearDown() override {
    for (int i = 0; i < 4; ++i) {
      CloseCom(0);
      CloseLpt(0);
    }
  }
  PseudoTerminal serial, parallel;
};

TEST_F(CommandBytes, EveryCommandSendsItsBytesInBothFamilies) {
  ASSERT_EQ(OpenComA(const_cast<char*>(serial.device().c_str()), 9600), 1);
  ASSERT_EQ(OpenLptA(const_cast<char*>(parallel.device().c_str())), 1);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.call);
    const auto expected = hex(row.bytes);
    const int length = static_cast<int>(expected.size());
    EXPECT_EQ(row.com(1), length);
    EXPECT_EQ(to_hex(serial.receive_all(20)), row.bytes);
    EXPECT_EQ(row.com(0), length) << "0 names the most recent serial port";
    EXPECT_EQ(to_hex(serial.receive_all(20)), row.bytes);
    EXPECT_EQ(row.lpt(1), length);
    EXPECT_EQ(to_hex(parallel.receive_all(20)), row.bytes);
  }
}

TEST_F(CommandBytes, AnUnknownPortSendsNothingAndGivesTheWritersZero) {
  ASSERT_EQ(OpenComA(const_cast<char*>(serial.device().c_str()), 9600), 1);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.call);
    // Only serial port 1 is open here, so serial 2 and parallel 1 are both unknown.
    EXPECT_EQ(row.com(2), 0);
    EXPECT_EQ(row.lpt(1), 0);
  }
  EXPECT_EQ(to_hex(serial.receive_all(50)), "");
}

}  // namespace
