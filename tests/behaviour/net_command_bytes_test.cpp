// Every command built so far in the Net family: the bytes that reach a printer on loopback, the result,
// and the network writer's -2 for an unknown port.

#include <gtest/gtest.h>

#include "RavoPrinterDll.h"
#include "command_rows.h"
#include "network_printer.h"

namespace {

using namespace ravo::testing;

struct Row {
  const char* call;
  int (*net)(unsigned short);
  const char* bytes;
};

// The arguments must bring their own parentheses and can name the port as p, the lambda's
// parameter. The lambda captures nothing, so it converts to the plain function pointer that Row
// holds.
#define ROW(stem, args, bytes) Row{#stem #args, [](unsigned short p) { return Net##stem args; }, bytes},
const Row rows[] = {RAVO_COMMAND_ROWS(ROW)};
#undef ROW

class NetCommandBytes : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(printer.ready());
    ASSERT_EQ(InitNetSev(), 1);
    ASSERT_EQ(ConnectNetPort(NetworkPrinter::address, printer.port(), 2000), 1);
    connection = printer.accept();
    ASSERT_TRUE(connection);
  }
  void TearDown() override {
    // Id 0 closes the most recent connection, so the loop empties the registry and ends at -2; the
    // next test then gets id 1 again.
    while (CloseNetPor(0) != -2) {
    }
    CloseNetServ();
  }
  NetworkPrinter printer;
  std::unique_ptr<PrinterConnection> connection;
};

TEST_F(NetCommandBytes, EveryCommandSendsItsBytes) {
  for (const Row& row : rows) {
    SCOPED_TRACE(row.call);
    // The length is taken from the expected bytes, so a row needs no separate count.
    const int length = static_cast<int>(hex(row.bytes).size());
    EXPECT_EQ(row.net(1), length);
    EXPECT_EQ(to_hex(connection->receive_all(30)), row.bytes);
    EXPECT_EQ(row.net(0), length) << "0 names the most recent connection";
    EXPECT_EQ(to_hex(connection->receive_all(30)), row.bytes);
  }
}

TEST_F(NetCommandBytes, AnUnknownPortSendsNothingAndGivesMinusTwo) {
  for (const Row& row : rows) {
    SCOPED_TRACE(row.call);
    // SetUp registers one connection, so 2 is the first id that names nothing.
    EXPECT_EQ(row.net(2), -2);
  }
  EXPECT_EQ(to_hex(connection->receive_all(50)), "");
}

}  // namespace
