// Sends on a socket while the program takes a signal every 2 ms, as applications with an interval timer
// do: a send that a signal cuts short must go on until every byte is out. The printer on loopback reads
// slowly, so that the library's sends wait for room again and again and the signals land inside them.

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/time.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include "RavoPrinterDll.h"
#include "network_printer.h"
#include "picture_files.h"

namespace {

using namespace ravo::testing;

std::atomic<int> alarms{0};
void count_alarm(int) { alarms.fetch_add(1, std::memory_order_relaxed); }

// SIGALRM every 2 ms, with SA_RESTART, for as long as it lives. Only the thread that makes it takes the
// signals: the threads it starts inherit a mask that blocks them.
class AlarmEvery2ms {
 public:
  AlarmEvery2ms() {
    struct sigaction action {};
    action.sa_handler = count_alarm;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(SIGALRM, &action, &previous_);
    const itimerval every{{0, 2000}, {0, 2000}};
    setitimer(ITIMER_REAL, &every, nullptr);
  }
  ~AlarmEvery2ms() {
    const itimerval off{};
    setitimer(ITIMER_REAL, &off, nullptr);
    sigaction(SIGALRM, &previous_, nullptr);
  }

 private:
  struct sigaction previous_ {};
};

// A thread started with SIGALRM blocked, so that the signals go to the thread under test.
std::thread without_alarms(std::function<void()> body) {
  sigset_t alarm, before;
  sigemptyset(&alarm);
  sigaddset(&alarm, SIGALRM);
  pthread_sigmask(SIG_BLOCK, &alarm, &before);
  std::thread started(std::move(body));
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return started;
}

// Reads everything, 4 KiB at a time with a pause between reads, until the library closes its end or
// nothing comes for two seconds.
std::size_t read_slowly(PrinterConnection& printer, ByteVector* head) {
  std::size_t total = 0;
  for (;;) {
    ByteVector piece = printer.receive(4096, 2000);
    if (piece.empty()) return total;
    if (head != nullptr && head->size() < 8) head->insert(head->end(), piece.begin(), piece.end());
    total += piece.size();
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
}

ByteVector job(std::size_t size) {
  ByteVector bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 13 + i / 4093);
  return bytes;
}

class SendsUnderSignals : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(printer.ready());
    ASSERT_EQ(InitNetSev(), 1);
  }
  void TearDown() override {
    while (CloseNetPor(0) != -2) {
    }
    while (uniClose(0) != 0) {
    }
    EXPECT_EQ(CloseNetServ(), 1);
  }
  NetworkPrinter printer;
};

TEST_F(SendsUnderSignals, EveryByteOfALongWriteArrivesAndIsCounted) {
  constexpr int size = 4 << 20;
  const ByteVector data = job(size);
  char* bytes = reinterpret_cast<char*>(const_cast<std::uint8_t*>(data.data()));
  struct Case {
    const char* call;
    int (*connect)(int, int, int);  // nullptr: the call connects by itself
    std::function<int(int)> write;  // given the id or handle
    int expected;
  };
  const Case cases[] = {
      {"uniWrite", uniConnectNetPort, [&](int handle) { return uniWrite(handle, bytes, size); }, size},
      {"WriteToNetPort", ConnectNetPort, [&](int port) { return WriteToNetPort(port, bytes, size); }, size},
      {"Netportwrite", nullptr,
       [&](int) { return Netportwrite(NetworkPrinter::address, printer.port(), 2000, size, bytes); }, 0},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.call);
    int id = 0;
    std::size_t received = 0;
    std::unique_ptr<PrinterConnection> connection;
    std::thread reader;
    if (test.connect != nullptr) {
      id = test.connect(NetworkPrinter::address, printer.port(), 2000);
      ASSERT_EQ(id, 1);
      connection = printer.accept();
      ASSERT_TRUE(connection);
      reader = without_alarms([&] { received = read_slowly(*connection, nullptr); });
    } else {
      reader = without_alarms([&] {
        connection = printer.accept();
        if (connection) received = read_slowly(*connection, nullptr);
      });
    }
    alarms = 0;
    int result = 0;
    {
      AlarmEvery2ms timer;
      result = test.write(id);
    }
    if (test.connect == uniConnectNetPort) {
      EXPECT_EQ(uniClose(id), 1);
    } else if (test.connect == ConnectNetPort) {
      EXPECT_EQ(CloseNetPor(id), 1);
    }
    reader.join();
    EXPECT_GT(alarms.load(), 0) << "the signals came while the call sent";
    EXPECT_EQ(result, test.expected);
    EXPECT_EQ(received, static_cast<std::size_t>(size)) << "the printer got every byte";
  }
}

TEST_F(SendsUnderSignals, APictureSendsAllTheBytesItsHeaderDeclares) {
  // 576 x 3000 dots: GS v 0 declares 72 x 3000 = 216000 bytes after its 8-byte head.
  const std::string path = write_temp_file("signals-576x3000.bmp", bmp_file(plain_picture(576, 3000, 0), 1, false));
  const int handle = uniConnectNetPort(NetworkPrinter::address, printer.port(), 2000);
  ASSERT_EQ(handle, 1);
  auto connection = printer.accept();
  ASSERT_TRUE(connection);
  ByteVector head;
  std::size_t received = 0;
  std::thread reader = without_alarms([&] { received = read_slowly(*connection, &head); });
  alarms = 0;
  int result = 0;
  {
    AlarmEvery2ms timer;
    result = uniPrintImg1d76(handle, const_cast<char*>(path.c_str()), 0);
  }
  EXPECT_EQ(uniClose(handle), 1);
  reader.join();
  EXPECT_GT(alarms.load(), 0) << "the signals came while the call sent";
  EXPECT_EQ(result, 1);
  ASSERT_GE(head.size(), 8u);
  EXPECT_EQ(to_hex(ByteVector(head.begin(), head.begin() + 8)), "1D 76 30 00 48 00 B8 0B");  // GS v 0, 72 x 3000
  const std::size_t declared = std::size_t{head[4]} + 256 * head[5];
  const std::size_t rows = std::size_t{head[6]} + 256 * head[7];
  EXPECT_EQ(received, 8 + declared * rows) << "as many bytes as the header declared";
}

}  // namespace
