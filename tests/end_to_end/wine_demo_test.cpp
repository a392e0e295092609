// The demo program cross-built for Windows, run under Wine against the virtual printer: the printer's
// serial pty is linked into the Wine prefix as COM4, so the DLL's Com family prints the receipt on it and
// reads its status back through ReadCom. The logo's picture file goes to the test's folder by its Z: path
// (Wine's drive for the Unix root), the path the DLL then opens. The page is checked as the Linux runs
// check theirs.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "receipt_check.h"
#include "virtual_printer.h"
#include "vp_support.h"

namespace ravo::end_to_end {
namespace {

namespace fs = std::filesystem;
using namespace vprinter;
using Clock = std::chrono::steady_clock;

// Runs a program to its end with its output in a file; the exit status, or -1.
int run(std::vector<std::string> args, const std::string& output) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int fd = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int null = ::open("/dev/null", O_RDONLY);
    ::dup2(null, 0);
    ::dup2(fd, 1);
    ::dup2(fd, 2);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The Windows path of a Unix one under Wine's Z: drive.
std::string wine_path(const fs::path& unix_path) {
  std::string path = "Z:" + unix_path.string();
  for (char& c : path)
    if (c == '/') c = '\\';
  return path;
}

std::string read_text(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(DemoReceiptUnderWine, TheDllPrintsItOverTheSerialLinkAndReadsTheStatusBack) {
  char folder[] = "/tmp/ravo-wine-demo-XXXXXX";
  ASSERT_NE(::mkdtemp(folder), nullptr);
  const fs::path dir = folder;
  Options o;
  o.out_dir = dir.string();
  o.log = [](const std::string&) {};
  VirtualPrinter printer(o);
  printer.status().set(Condition::paper_near_end);
  std::string pty;
  ASSERT_EQ(printer.start_pty("pty", pty), "");

  const std::string output = (dir / "demo.out").string();
  const int exit_code =
      run({RAVO_WINE_HARNESS, "--prefix", RAVO_WINE_PREFIX, "--timeout", "120", "--device", "com4=" + pty, "--", "wine",
           RAVO_WINDOWS_DEMO, "--serial", "COM4", "--logo", wine_path(dir / "logo.bmp")},
          output);
  const std::string said = read_text(output);
  EXPECT_EQ(exit_code, 0) << said;
  EXPECT_NE(said.find("status 1 (printer): 12 online, drawer closed"), std::string::npos) << said;
  EXPECT_NE(said.find("status 4 (paper): 1E paper near end"), std::string::npos) << said;

  // The job ends once nothing holds the serial line any more: Wine's server may keep it a moment.
  const auto end = Clock::now() + std::chrono::seconds(20);
  while (printer.jobs() == 0 && Clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_EQ(printer.jobs(), 1u);
  printer.stop();
  ASSERT_EQ(printer.pages().size(), 1u);
  EXPECT_TRUE(fs::exists(dir / "logo.bmp")) << "the picture file where the demo was told to write it";
  expect_demo_receipt(testing::read_png(printer.pages()[0]));
  expect_logo_stored_and_printed(printer.last_listing());
  std::error_code ignored;
  fs::remove_all(dir, ignored);
}

}  // namespace
}  // namespace ravo::end_to_end
