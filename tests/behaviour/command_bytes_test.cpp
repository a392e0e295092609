// Every command, in the Com and Lpt families: the bytes that reach the printer and the result.

#include <gtest/gtest.h>

#include <string>

#include "RavoPrinterDll.h"
#include "command_rows.h"
#include "printer_line.h"

namespace {

using namespace ravo::testing;

struct Row {
  const char* call;
  int (*com)(unsigned short);
  int (*lpt)(unsigned short);
  const char* bytes;
};

#define ROW(stem, args, bytes)                                                                                       \
  Row{#stem #args, [](unsigned short p) { return Com##stem args; }, [](unsigned short p) { return Lpt##stem args; }, \
      bytes},
const Row rows[] = {RAVO_COMMAND_ROWS(ROW)};
#undef ROW

// The commands with caller data or several writes: their whole byte stream and their own results.
struct DataRow {
  const char* call;
  int (*com)(unsigned short);
  int (*lpt)(unsigned short);
  std::string bytes;
  int result;
  int unknown_port_result;
};

#define ROW(stem, args, bytes, result, unknown)            \
  DataRow{#stem #args,                                     \
          [](unsigned short p) { return Com##stem args; }, \
          [](unsigned short p) { return Lpt##stem args; }, \
          bytes,                                           \
          result,                                          \
          unknown},
const DataRow data_rows[] = {RAVO_DATA_COMMAND_ROWS(ROW)};
#undef ROW

struct RefusedRow {
  const char* call;
  int (*com)(unsigned short);
  int (*lpt)(unsigned short);
  int result;
};

#define ROW(stem, args, result)                                            \
  RefusedRow{#stem #args, [](unsigned short p) { return Com##stem args; }, \
             [](unsigned short p) { return Lpt##stem args; }, result},
const RefusedRow refused_rows[] = {RAVO_REFUSED_COMMAND_ROWS(ROW)};
#undef ROW

class CommandBytes : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(serial->ready() && parallel->ready());
    ASSERT_EQ(OpenComA(serial->port_name(), 9600), 1);
    ASSERT_EQ(OpenLptA(parallel->port_name()), 1);
  }
  void TearDown() override {
    for (int i = 0; i < 4; ++i) {
      CloseCom(0);
      CloseLpt(0);
    }
  }
  std::unique_ptr<PrinterLine> serial = serial_line(0), parallel = parallel_line(0);
};

TEST_F(CommandBytes, EveryCommandSendsItsBytesInBothFamilies) {
  for (const Row& row : rows) {
    SCOPED_TRACE(row.call);
    const int length = static_cast<int>(hex(row.bytes).size());
    EXPECT_EQ(row.com(1), length);
    EXPECT_EQ(to_hex(serial->receive_all(30)), row.bytes);
    EXPECT_EQ(row.com(0), length) << "0 names the most recent serial port";
    EXPECT_EQ(to_hex(serial->receive_all(30)), row.bytes);
    EXPECT_EQ(row.lpt(1), length);
    EXPECT_EQ(to_hex(parallel->receive_all(30)), row.bytes);
  }
}

TEST_F(CommandBytes, CommandsWithCallerDataSendTheirWholeStreamInBothFamilies) {
  for (const DataRow& row : data_rows) {
    SCOPED_TRACE(row.call);
    EXPECT_EQ(row.com(1), row.result);
    EXPECT_EQ(to_hex(serial->receive_all(30)), row.bytes);
    EXPECT_EQ(row.lpt(1), row.result);
    EXPECT_EQ(to_hex(parallel->receive_all(30)), row.bytes);
  }
}

TEST_F(CommandBytes, RefusedCallsSendNothing) {
  for (const RefusedRow& row : refused_rows) {
    SCOPED_TRACE(row.call);
    EXPECT_EQ(row.com(1), row.result);
    EXPECT_EQ(row.lpt(1), row.result);
  }
  EXPECT_EQ(to_hex(serial->receive_all(50)), "");
  EXPECT_EQ(to_hex(parallel->receive_all(50)), "");
}

TEST_F(CommandBytes, AnUnknownPortSendsNothingAndGivesTheWritersZero) {
  for (const Row& row : rows) {
    SCOPED_TRACE(row.call);
    EXPECT_EQ(row.com(2), 0);
    EXPECT_EQ(row.lpt(2), 0);
  }
  for (const DataRow& row : data_rows) {  // or the command's own failure code
    SCOPED_TRACE(row.call);
    EXPECT_EQ(row.com(2), row.unknown_port_result);
    EXPECT_EQ(row.lpt(2), row.unknown_port_result);
  }
  EXPECT_EQ(to_hex(serial->receive_all(50)), "");
  EXPECT_EQ(to_hex(parallel->receive_all(50)), "");
}

}  // namespace
