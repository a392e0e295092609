// Every command built so far, through the DLL's Com and Lpt families under Wine.

#include <gtest/gtest.h>

#include "RavoPrinterDll.h"
#include "command_rows.h"
#include "peer_port.h"
#include "ports.h"

namespace {

using namespace ravo::testing;

// The members are plain function pointers, which the table's lambdas convert to because they
// capture nothing.
struct Row {
  const char* call;
  int (*com)(unsigned short);
  int (*lpt)(unsigned short);
  const char* bytes;
};

// Pastes Com or Lpt before the stem, so one row calls both families with the same arguments. Those
// arguments name the port as p, the lambda's parameter.
#define ROW(stem, args, bytes)                                                                                       \
  Row{#stem #args, [](unsigned short p) { return Com##stem args; }, [](unsigned short p) { return Lpt##stem args; }, \
      bytes},
const Row rows[] = {RAVO_COMMAND_ROWS(ROW)};
#undef ROW

// Each call must return the number of bytes it sent, and the peer end of the port must receive
// just those bytes. Both ports are read empty before the next row runs.
TEST(CommandBytes, EveryCommandSendsItsBytesInBothFamilies) {
  PeerPort serial(com1.peer_name), parallel(lpt1.peer_name);
  ASSERT_TRUE(serial.is_open() && parallel.is_open());
  ASSERT_EQ(OpenComA(name(com1), 9600), 1);
  ASSERT_EQ(OpenLptA(name(lpt1)), 1);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.call);
    const int length = static_cast<int>(hex(row.bytes).size());
    EXPECT_EQ(row.com(1), length);
    EXPECT_EQ(to_hex(serial.receive_all(30)), row.bytes);
    EXPECT_EQ(row.lpt(0), length);
    EXPECT_EQ(to_hex(parallel.receive_all(30)), row.bytes);
    EXPECT_EQ(row.com(2), 0) << "no second serial port";
  }
  EXPECT_EQ(CloseCom(1), 1);
  EXPECT_EQ(CloseLpt(1), 1);
}

}  // namespace
