// What the POSIX layer adds: device paths as names, termios line settings, and the parallel write
// time-out, shown with a FIFO that stops taking bytes.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "RavoPrinterDll.h"
#include "pseudo_terminal.h"

namespace {

using ravo::testing::hex;
using ravo::testing::PseudoTerminal;

char* path(const PseudoTerminal& pty) { return const_cast<char*>(pty.device().c_str()); }

TEST(PosixPorts, OpenComWPassesTheNameUnchanged) {
  // A device path gets no Windows device-namespace prefix, however long it is.
  PseudoTerminal pty;
  ASSERT_GT(pty.device().size(), 4u);
  ASSERT_EQ(OpenComW(path(pty), 115200, 1, 2, 3, 4), 1);
  char text[] = "W";
  EXPECT_EQ(WriteCom(1, text, 1), 1);
  EXPECT_EQ(pty.receive_all(), hex("57"));
  EXPECT_EQ(CloseCom(1), 1);
}

TEST(PosixPorts, SerialLineSettingsAreRaw8N1WithoutFlowControl) {
  PseudoTerminal cooked(false);  // starts with the system's defaults: canonical, echo, LF to CR LF, 38400
  ASSERT_EQ(OpenComA(path(cooked), 19200), 1);
  const termios settings = cooked.line_settings();
  EXPECT_EQ(CloseCom(1), 1);
  EXPECT_EQ(settings.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_EQ(settings.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
  EXPECT_NE(settings.c_cflag & CLOCAL, 0u);
  EXPECT_EQ(settings.c_iflag & (IXON | IXOFF | ICRNL | ISTRIP), 0u);
  EXPECT_EQ(settings.c_oflag & OPOST, 0u) << "bytes go out unchanged: no LF to CR LF";
  EXPECT_EQ(settings.c_lflag & (ICANON | ECHO | ISIG), 0u);
  EXPECT_EQ(::cfgetospeed(&settings), static_cast<speed_t>(B19200));
}

TEST(PosixPorts, AParallelWriteThatStallsReturnsWhatWentOutWhenItsTimeoutPasses) {
  // A FIFO of one page that nobody reads: the first 4096 bytes fit, the rest cannot go.
  char folder[] = "/tmp/ravo-lpt-XXXXXX";
  ASSERT_NE(::mkdtemp(folder), nullptr);
  const std::string fifo = std::string(folder) + "/lpt";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const int keeper = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
  ASSERT_GE(keeper, 0);
  ASSERT_EQ(::fcntl(keeper, F_SETPIPE_SZ, 4096), 4096);

  ASSERT_EQ(OpenLptA(const_cast<char*>(fifo.c_str())), 1);
  std::vector<char> data(4200, 'x');
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(WriteLpt(1, data.data(), static_cast<int>(data.size())), 4096);
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_GE(waited, std::chrono::milliseconds(6150));  // 2000 ms + 1 ms for each of the 4200 bytes
  EXPECT_LT(waited, std::chrono::milliseconds(9000));

  EXPECT_EQ(CloseLpt(1), 1);
  ::close(keeper);
  ::unlink(fifo.c_str());
  ::rmdir(folder);
}

// In a child process whose file size limit is 10 bytes, writes 100 bytes twice to a plain file as the
// port. Exits 0 when the first write returned 10 and the second 0 instead of raising SIGXFSZ.
[[noreturn]] void write_past_the_size_limit(char* path) {
  const rlimit limit{10, 10};
  ::setrlimit(RLIMIT_FSIZE, &limit);
  if (OpenLptA(path) != 1) std::_Exit(2);
  std::vector<char> data(100, 'x');
  const int first = WriteLpt(1, data.data(), 100);
  const int second = WriteLpt(1, data.data(), 100);
  std::_Exit(first == 10 && second == 0 ? 0 : 3);
}

TEST(PosixPorts, AWriteRaisesNoSignalThatWouldEndTheProgram) {
  char path[] = "/tmp/ravo-file-port-XXXXXX";
  const int fd = ::mkstemp(path);
  ASSERT_GE(fd, 0);
  ::close(fd);
  EXPECT_EXIT(write_past_the_size_limit(path), ::testing::ExitedWithCode(0), "");
  ::unlink(path);
}

}  // namespace
