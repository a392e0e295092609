// libravo's tcp:// with a bracketed IPv6 literal, against a listener on ::1 made here (the tests' own
// sockets are IPv4).

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "api/printer.h"
#include "api/results.h"
#include "api/uri.h"

namespace {

using namespace ravo;

TEST(PrinterTcpIpv6, ABracketedLiteralConnectsToIpv6Loopback) {
  const int listener = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in6 local{};
  local.sin6_family = AF_INET6;
  local.sin6_addr = in6addr_loopback;
  if (::bind(listener, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
    ::close(listener);
    GTEST_SKIP() << "no IPv6 loopback here";
  }
  socklen_t size = sizeof local;
  // The bind asked for port 0, so the kernel chose a free one; getsockname writes it into local
  // for the URI below.
  ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&local), &size), 0);
  ASSERT_EQ(::listen(listener, 1), 0);

  api::PrinterUri uri;
  ASSERT_EQ(api::parse_uri("tcp://[::1]:" + std::to_string(ntohs(local.sin6_port)), uri), api::Result::ok);
  std::unique_ptr<api::Printer> printer;
  ASSERT_EQ(api::Printer::open(uri, 1000, printer), api::Result::ok);
  pollfd waiting{listener, POLLIN, 0};
  // The listener is a blocking socket: without this bounded poll, accept would hang the test if no
  // connection came.
  ASSERT_EQ(::poll(&waiting, 1, 2000), 1);
  const int connection = ::accept(listener, nullptr, nullptr);
  ASSERT_GE(connection, 0);
  const unsigned char job[] = {0x1B, 0x40};  // ESC @: initialise
  EXPECT_EQ(printer->write(job, sizeof job, 1000), api::Result::ok);
  unsigned char got[2] = {};
  pollfd arriving{connection, POLLIN, 0};
  ASSERT_EQ(::poll(&arriving, 1, 2000), 1);
  // MSG_WAITALL holds out for both bytes, since TCP may deliver them in two parts.
  EXPECT_EQ(::recv(connection, got, sizeof got, MSG_WAITALL), 2);
  EXPECT_EQ(got[0], 0x1B);
  EXPECT_EQ(got[1], 0x40);
  ::close(connection);
  ::close(listener);
}

}  // namespace
