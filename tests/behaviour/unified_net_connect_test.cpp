// The unified table's network connects through the exported functions. The handles show what was
// registered; the entries stay in the table (ctest runs this suite in a process of its own).

#include <gtest/gtest.h>

#include "RavoPrinterDll.h"
#include "network_printer.h"

namespace {

using namespace ravo::testing;

TEST(UnifiedNetConnect, HandlesCountOnlyTheConnectionsMade) {
  NetworkPrinter printer, closed;
  ASSERT_TRUE(printer.ready() && closed.ready());
  const int refusing_port = closed.port();
  closed.stop();
  ASSERT_EQ(InitNetSev(), 1);

  EXPECT_EQ(uniConnectNetPort(NetworkPrinter::address, printer.port(), 1500), 1);
  auto first = printer.accept();
  EXPECT_EQ(uniConnectNetPort(NetworkPrinter::address, refusing_port, 1500), -3) << "refused";
  EXPECT_EQ(uniConnectNetPortByIp("127.0.0", printer.port(), 1500), -5) << "three numbers";
  // Only the low 16 bits of the port count.
  EXPECT_EQ(uniConnectNetPortByIp("126.255.255.257", printer.port() + 0x10000, 1500), 2);
  auto second = printer.accept();
  EXPECT_TRUE(first && second) << "both connections reached the printer";
  for (int attempt = 0; attempt < 10; ++attempt)
    EXPECT_EQ(uniConnectNetPort(NetworkPrinter::address, refusing_port, 1500), -3);
  EXPECT_EQ(uniConnectNetPort(NetworkPrinter::address, printer.port(), 1500), 3) << "no refused one was registered";
  EXPECT_TRUE(printer.accept());
  EXPECT_EQ(CloseNetServ(), 1);
}

}  // namespace
