// The program itself, as a child process with a bounded lifetime: its command line, its clear error for
// a port in use, and Ctrl-C writing the page of a job still open.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "vp_support.h"

namespace ravo::vprinter::testing {
namespace {

int port_from(const std::string& text) {
  const auto at = text.find("127.0.0.1:");
  return at == std::string::npos ? -1 : std::stoi(text.substr(at + 10));
}

TEST(VirtualPrinterProgram, CtrlCWritesThePageOfTheOpenJob) {
  // The process id in the name keeps test runs going on at the same time out of each other's
  // output.
  const auto dir = std::filesystem::temp_directory_path() / ("ravo-vp-program-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  {
    // Port 0 lets the system pick a free port, so a busy machine can't break the test. The real
    // number has to be read back from the output, and the bind address is also the text port_from
    // looks for.
    Child printer({"--tcp", "0", "--bind", "127.0.0.1", "--out", dir.string()});
    ASSERT_TRUE(printer.wait_for_text("ready\n")) << printer.seen;
    const int port = port_from(printer.seen);
    ASSERT_GT(port, 0) << printer.seen;

    // a second printer on the same port says so and stops
    Child second({"--tcp", std::to_string(port), "--bind", "127.0.0.1", "--out", dir.string()});
    EXPECT_EQ(second.wait_exit(), 1);
    // Exit and output are two separate events, so the message is still waited for after the exit
    // status is in. The result is dropped because the next check judges the text itself.
    second.wait_for_text("in use");
    EXPECT_NE(second.seen.find("TCP port " + std::to_string(port) + " is in use"), std::string::npos) << second.seen;

    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    const Bytes job = ascii("still open\n");
    // The job holds a line feed but no cut, and the socket stays open until the printer has
    // exited, so neither a cut nor a disconnect can finish the page before the signal does.
    ASSERT_EQ(::write(fd, job.data(), job.size()), static_cast<ssize_t>(job.size()));
    ASSERT_TRUE(printer.wait_for_text("tcp: connection"));
    // The connection message doesn't show that the job's bytes have been read. The pause gives the
    // printer time to take them in; a signal sent too early could find no open page to write.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ::kill(printer.pid, SIGINT);
    ASSERT_TRUE(printer.wait_for_text("stopped: 1 page(s) written")) << printer.seen;
    EXPECT_EQ(printer.wait_exit(), 0);
    ::close(fd);
    // The PNG is read only after the exit, when nothing can still be writing it.
    const Bitmap page = read_png((dir / "page-0001.png").string());
    EXPECT_EQ(ink_lines(page).size(), 1u);
  }
  // The inner block has ended the Child objects by now, before the directory they were given is
  // deleted.
  std::filesystem::remove_all(dir);
}

// The text file and the listing file of a job sent over TCP: the text in four code tables and GB18030,
// as UTF-8.
TEST(VirtualPrinterProgram, TextFileAndListingShowTheJobsTextAsUnicode) {
  const auto dir = std::filesystem::temp_directory_path() / ("ravo-vp-text-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  {
    const std::string text_file = (dir / "text.txt").string(), listing_file = (dir / "listing.txt").string();
    Child printer({"--tcp", "0", "--bind", "127.0.0.1", "--out", dir.string(), "--text-file", text_file,
                   "--listing-file", listing_file});
    ASSERT_TRUE(printer.wait_for_text("ready\n")) << printer.seen;
    const int port = port_from(printer.seen);
    ASSERT_GT(port, 0) << printer.seen;
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    // Café €3.50 in PC858, Ελλάδα in ISO 8859-7, Москва in Windows-1251, Zürich in Windows-1252, 你好 in GB18030
    const Bytes job = hex("1B 40 1B 74 13 43 61 66 82 20 D5 33 2E 35 30 0A") +
                      hex("1B 74 0F C5 EB EB DC E4 E1 0A 1B 74 2E CC EE F1 EA E2 E0 0A") +
                      hex("1B 74 10 5A FC 72 69 63 68 0A 1C 26 C4 E3 BA C3 1C 2E 0A 1D 56 00");
    ASSERT_EQ(::write(fd, job.data(), job.size()), static_cast<ssize_t>(job.size()));
    ::close(fd);
    ASSERT_TRUE(printer.wait_for_text("page: ")) << printer.seen;
    // The page message can come before the listing file exists, so the file is polled for, at most
    // 5 seconds. Running out of time is no failure in itself: the missing file then reads as an
    // empty string and the checks below fail.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!std::filesystem::exists(listing_file) && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    auto read = [](const std::string& path) {
      std::ifstream in(path, std::ios::binary);
      return std::string(std::istreambuf_iterator<char>(in), {});
    };
    // The whole file is compared, so a stray command byte, a missing line feed or a changed order
    // fails too.
    EXPECT_EQ(read(text_file), "Café €3.50\nΕλλάδα\nМосква\nZürich\n你好\n");
    const std::string listing = read(listing_file);
    // The page numbers are the ESC t operands in decimal: 13 hex is 19, 0F is 15, 2E is 46 and 10
    // is 16. The last line was sent between FS & and FS . and is therefore listed by its encoding,
    // not by a page.
    for (const char* line : {"\"Café €3.50\" (page 19)", "\"Ελλάδα\" (page 15)", "\"Москва\" (page 46)",
                             "\"Zürich\" (page 16)", "\"你好\" (GB18030)"})
      EXPECT_NE(listing.find(line), std::string::npos) << line << "\n" << listing;
  }
  std::filesystem::remove_all(dir);
}

// A missing endpoint and an unknown state must exit with 2, unlike the 1 for a port in use; for
// the refused width any non-zero status will do.
TEST(VirtualPrinterProgram, CommandLineErrors) {
  Child none({});
  EXPECT_EQ(none.wait_exit(), 2);
  none.wait_for_text("endpoint");
  EXPECT_NE(none.seen.find("No endpoint chosen"), std::string::npos) << none.seen;
  Child state({"--pty", "--state", "paper-gone"});
  EXPECT_EQ(state.wait_exit(), 2);
  Child width({"--pty", "--width", "500"});
  EXPECT_NE(width.wait_exit(), 0);
}

// The start-up options reach the printer: a double-byte model reads GB18030 without FS &, and a job stops
// drawing at its page bound, which the listing file says.
TEST(VirtualPrinterProgram, ModelAndBoundsFromTheCommandLine) {
  const auto dir = std::filesystem::temp_directory_path() / ("ravo-vp-options-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  {
    const std::string listing = (dir / "listing.txt").string();
    Child printer({"--tcp", "0", "--bind", "127.0.0.1", "--out", dir.string(), "--model", "cjk", "--max-pages", "2",
                   "--listing-file", listing});
    ASSERT_TRUE(printer.wait_for_text("ready\n")) << printer.seen;
    const int port = port_from(printer.seen);
    ASSERT_GT(port, 0) << printer.seen;
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    Bytes job;
    // Three rounds of text and cut make three pages, one more than --max-pages allows. No FS & is
    // sent, so only the chosen model can make these bytes double-byte text.
    for (int i = 0; i < 3; ++i) job = job + hex("C4 E3 BA C3 0A 1D 56 00");  // two characters, a cut
    ASSERT_EQ(::write(fd, job.data(), job.size()), static_cast<ssize_t>(job.size()));
    ::close(fd);
    // Waiting for the close, not for the first page, lets the check that page 3 is absent cover
    // the whole job.
    ASSERT_TRUE(printer.wait_for_text("tcp: closed")) << printer.seen;
    const auto lines = ink_lines(read_png((dir / "page-0001.png").string()));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_LE(lines[0].width(), 48);  // two 24-dot characters, not four of 12
    EXPECT_TRUE(std::filesystem::exists(dir / "page-0002.png"));
    EXPECT_FALSE(std::filesystem::exists(dir / "page-0003.png"));
    std::ifstream in(listing);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("not drawn: the job reached its bound of 2 pages"), std::string::npos) << text;
  }
  std::filesystem::remove_all(dir);
  Child model({"--pty", "--model", "daisywheel"});
  EXPECT_NE(model.wait_exit(), 0);
  // Zero must be refused at start-up, not taken to mean "no bound".
  Child pages({"--pty", "--max-pages", "0"});
  EXPECT_NE(pages.wait_exit(), 0);
}

}  // namespace
}  // namespace ravo::vprinter::testing
