// The platform's send of a whole buffer, on both systems: a send that the system takes only part of, or
// refuses for now because a non-blocking socket's buffer is full, goes on until every byte is out; a
// connection shut from another thread ends it with -1, however the printer stalls. Built into the Linux
// internal tests and, with the library's code linked in, into a Windows program run under Wine.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "network/connect.h"
#include "network_printer.h"
#include "platform/sockets.h"

namespace {

using namespace ravo;
using ravo::testing::ByteVector;
using ravo::testing::NetworkPrinter;
using ravo::testing::PrinterConnection;

ByteVector job(std::size_t size) {
  ByteVector bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 11 + i / 4093);
  return bytes;
}

class SocketSends : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(printer.ready());
    ASSERT_TRUE(platform::start_sockets());
    made = network::connect_blocking(NetworkPrinter::address, printer.port(), 2000);
    ASSERT_EQ(made.code, 0);
    connection = printer.accept();
    ASSERT_TRUE(connection);
  }
  void TearDown() override {
    if (made.code == 0) platform::close_socket(made.socket);
    platform::stop_sockets();
  }
  NetworkPrinter printer;
  network::Connection made{-1, platform::no_socket};
  std::unique_ptr<PrinterConnection> connection;
};

TEST_F(SocketSends, ABusyPrinterGetsEveryByteInBothModes) {
  constexpr std::size_t size = 2 << 20;
  const ByteVector data = job(size);
  for (const bool blocking : {true, false}) {
    SCOPED_TRACE(blocking ? "blocking" : "non-blocking");
    ASSERT_TRUE(platform::set_blocking(made.socket, blocking));
    ByteVector received;
    std::thread reader([&] {
      // Slowly, so that the sender finds no room again and again.
      while (received.size() < size) {
        const ByteVector piece = connection->receive(8192, 2000);
        if (piece.empty()) return;
        received.insert(received.end(), piece.begin(), piece.end());
        std::this_thread::sleep_for(std::chrono::microseconds(300));
      }
    });
    EXPECT_EQ(platform::send_bytes(made.socket, reinterpret_cast<const char*>(data.data()), static_cast<int>(size)),
              static_cast<int>(size));
    reader.join();
    EXPECT_EQ(received.size(), size);
    EXPECT_TRUE(received == data) << "every byte, in order";
  }
}

TEST_F(SocketSends, AShutDownEndsASendToAPrinterThatNeverReads) {
#ifdef _WIN32
  GTEST_SKIP() << "under Wine a send that waits for room is ended neither by a shutdown nor by a close";
#endif
  const ByteVector data = job(16 << 20);  // far more than the buffers of both ends hold
  for (const bool blocking : {true, false}) {
    SCOPED_TRACE(blocking ? "blocking" : "non-blocking");
    if (!blocking) {
      // A fresh connection: the blocking case shut the first one.
      platform::close_socket(made.socket);
      made = network::connect_blocking(NetworkPrinter::address, printer.port(), 2000);
      ASSERT_EQ(made.code, 0);
      connection = printer.accept();
      ASSERT_TRUE(connection);
    }
    ASSERT_TRUE(platform::set_blocking(made.socket, blocking));
    // As a close from another thread begins: the connection is shut while the send waits for room.
    const platform::Socket socket = made.socket;
    std::thread closer([socket] {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      platform::shut_down(socket);
    });
    EXPECT_EQ(
        platform::send_bytes(made.socket, reinterpret_cast<const char*>(data.data()), static_cast<int>(data.size())),
        -1);
    closer.join();
  }
}

}  // namespace
