// Status requests and their replies: the request commands only send, and the reply the printer sends back
// waits for the caller's read on the same port.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "RavoPrinterDll.h"
#include "printer_line.h"

namespace {

using namespace ravo::testing;

void let_it_arrive() { std::this_thread::sleep_for(std::chrono::milliseconds(80)); }

class StatusReplies : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(serial->ready() && parallel->ready()); }
  void TearDown() override {
    for (int i = 0; i < 4; ++i) {
      CloseCom(0);
      CloseLpt(0);
    }
  }
  std::unique_ptr<PrinterLine> serial = serial_line(0), parallel = parallel_line(0);
};

TEST_F(StatusReplies, ARealTimeStatusRequestIsAnsweredThroughReadCom) {
  ASSERT_EQ(OpenComA(serial->port_name(), 9600), 1);
  EXPECT_EQ(ComsendRealtimestatus(1, 1), 3);  // DLE EOT 1: printer status
  ASSERT_EQ(serial->receive_all(30), hex("10 04 01"));
  serial->send(hex("16"));  // on line, drawer pin 3 high (bits 1 and 4 are always set)
  let_it_arrive();
  char reply[4] = {};
  EXPECT_EQ(ReadCom(1, reply, 1), 1);
  EXPECT_EQ(static_cast<unsigned char>(reply[0]), 0x16);
  EXPECT_EQ(ReadCom(1, reply, 1), 0) << "one request, one reply byte";
}

TEST_F(StatusReplies, EachRequestOfASeriesIsAnsweredInTurn) {
  ASSERT_EQ(OpenComA(serial->port_name(), 9600), 1);
  const struct {
    int n;
    const char* request;
    const char* reply;
  } series[] = {
      {1, "10 04 01", "16"},  // printer
      {2, "10 04 02", "12"},  // off-line causes: none
      {3, "10 04 03", "12"},  // errors: none
      {4, "10 04 04", "7E"},  // paper roll sensor: near its end, and at its end
  };
  for (const auto& step : series) {
    SCOPED_TRACE(step.request);
    EXPECT_EQ(ComsendRealtimestatus(0, step.n), 3);
    ASSERT_EQ(to_hex(serial->receive_all(30)), step.request);
    serial->send(hex(step.reply));
    let_it_arrive();
    char reply[1] = {};
    EXPECT_EQ(ReadCom(0, reply, 1), 1);
    EXPECT_EQ(to_hex(ByteVector(reply, reply + 1)), step.reply);
  }
}

TEST_F(StatusReplies, TransmitStatusIsAnsweredThroughReadLpt) {
  ASSERT_EQ(OpenLptA(parallel->port_name()), 1);
  EXPECT_EQ(LptreturnState(1, 1), 3);  // GS r 1: paper sensor status
  ASSERT_EQ(parallel->receive_all(30), hex("1D 72 01"));
  parallel->send(hex("00"));  // paper present
  let_it_arrive();
  char reply[1] = {'\x55'};
  EXPECT_EQ(ReadLpt(1, reply, 1), 1);
  EXPECT_EQ(reply[0], 0x00);
}

TEST_F(StatusReplies, AReplyLeftUnreadIsDiscardedByTheNextCommand) {
  ASSERT_EQ(OpenComA(serial->port_name(), 9600), 1);
  EXPECT_EQ(ComsendRealtimestatus(1, 1), 3);
  serial->send(hex("16"));
  let_it_arrive();
  EXPECT_EQ(ComrequestRealtimeForPrint(1, 2), 3);  // DLE ENQ 2: recover and clear the buffers
  EXPECT_EQ(serial->receive_all(30), hex("10 04 01 10 05 02"));
  char reply[1];
  EXPECT_EQ(ReadCom(1, reply, 1), 0);
}

}  // namespace
