// ravoprint.exe, the Windows build over ravo.dll, run under Wine as a person runs it: against the virtual
// printer over loopback TCP and over its pty linked into the Wine prefix as COM4. Its jobs are held against
// the Linux build's for the same command line.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "run_program.h"
#include "virtual_printer.h"
#include "vp_support.h"

namespace ravo::ravoprint_testing {
namespace {

namespace fs = std::filesystem;

// The Windows path of a Unix one under Wine's Z: drive.
std::string wine_path(const fs::path& unix_path) {
  // The drive letter goes in front and every slash is turned: /tmp/a.bin becomes Z:\tmp\a.bin.
  std::string path = "Z:" + unix_path.string();
  for (char& c : path)
    if (c == '/') c = '\\';
  return path;
}

// Binary reading matters here, since files written by the two builds are compared byte for byte
// and a converted line end has to show.
std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

struct Folder {
  fs::path path;
  Folder() {
    char name[] = "/tmp/ravoprint-wine-XXXXXX";
    path = ::mkdtemp(name);
  }
  ~Folder() {
    // Errors in removal are dropped, since a destructor must not throw.
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
};

// Gives each test its own folder and a printer that is built but not started; the test picks TCP
// or the pty. The Windows build is run through windows(), and the Linux build supplies what its
// results are held against.
class RavoprintUnderWine : public ::testing::Test {
 protected:
  RavoprintUnderWine() : printer(options(folder.path)) {}
  static vprinter::Options options(const fs::path& out) {
    vprinter::Options o;
    o.out_dir = out.string();
    o.log = [](const std::string&) {};
    return o;
  }
  // ravoprint.exe with these arguments, the printer's pty (when started) as COM4.
  Ran windows(const std::vector<std::string>& args) {
    // The harness is given 120 seconds and run_program 150 below, so the harness gives up first
    // and can end Wine itself before the outer limit strikes.
    std::vector<std::string> command = {RAVO_WINE_HARNESS, "--prefix", RAVO_WINE_PREFIX, "--timeout", "120"};
    // The harness wants a port to join; without the printer's pty, a link no test uses.
    if (pty.empty())
      command.insert(command.end(), {"--link", "com7=com8"});
    else
      command.insert(command.end(), {"--device", "com4=" + pty});
    // The double dash ends the harness's own options; what follows is the command it runs, so
    // ravoprint's options are not taken for the harness's.
    command.insert(command.end(), {"--", "wine", RAVOPRINT_EXE});
    command.insert(command.end(), args.begin(), args.end());
    RunOptions o;
    o.timeout_seconds = 150;
    return run_program(command, o);
  }
  Ran linux_build(std::vector<std::string> args) {
    args.insert(args.begin(), RAVOPRINT);
    return run_program(args);
  }
  std::vector<std::string> pages_after(std::uint64_t jobs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);  // Wine may hold a line a moment
    while (printer.jobs() < jobs && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Status queries count too, so a test that asks for the status before printing has to include
    // those runs in the number it passes.
    EXPECT_EQ(printer.jobs(), jobs);
    return printer.pages();
  }
  // Encodes the same arguments with the Linux build, previews them and compares the result with
  // the printed page. It is for jobs of one page only, since several pages would be written under
  // numbered names and linux.png would not exist. The file linux.bin stays in the folder for the
  // caller.
  void expect_preview_of(const std::vector<std::string>& job_args, const std::string& page) {
    std::vector<std::string> encode = {"encode"};
    encode.insert(encode.end(), job_args.begin(), job_args.end());
    encode.insert(encode.end(), {"-o", (folder.path / "linux.bin").string()});
    ASSERT_EQ(linux_build(encode).exit_code, 0);
    const std::string png = (folder.path / "linux.png").string();
    ASSERT_EQ(linux_build({"preview", (folder.path / "linux.bin").string(), "-o", png}).exit_code, 0);
    const auto expected = vprinter::testing::read_png(png), printed = vprinter::testing::read_png(page);
    ASSERT_EQ(printed.width, expected.width);
    ASSERT_EQ(printed.height, expected.height);
    EXPECT_TRUE(printed.dots == expected.dots) << "the Windows build's page is the Linux build's preview";
  }

  // Declared before the printer, whose constructor already needs the path, and so also destroyed
  // after it.
  Folder folder;
  vprinter::VirtualPrinter printer;
  // Empty until a test calls start_pty. windows() reads it on every run to decide whether COM4 is
  // linked, so the pty has to be started before the first run that uses it.
  std::string pty;
};

TEST_F(RavoprintUnderWine, VersionUsageAndTheUnrenderedPreview) {
  const Ran version = windows({"--version"});
  EXPECT_EQ(version.exit_code, 0) << version.err;
  // Only the beginning is compared, which leaves the version number and the line end open.
  EXPECT_EQ(version.out.rfind("ravoprint ", 0), 0u) << version.out;
  const Ran unknown = windows({"frobnicate"});
  EXPECT_EQ(unknown.exit_code, 2);
  EXPECT_NE(unknown.err.find("unknown subcommand 'frobnicate'"), std::string::npos) << unknown.err;
  const Ran barcode = windows({"encode", "--barcode", "ean13:12345", "-o", wine_path(folder.path / "x.bin")});
  EXPECT_EQ(barcode.exit_code, 2);
  EXPECT_NE(barcode.err.find("'12345' is not valid EAN-13 data"), std::string::npos) << barcode.err;
  // The Windows build does not render pages, so preview ends as a failed call with exit code 1 and
  // not as bad usage.
  const Ran preview = windows({"preview", "-o", wine_path(folder.path / "p.png")});
  EXPECT_EQ(preview.exit_code, 1);
  EXPECT_NE(preview.err.find("not supported"), std::string::npos) << preview.err;
}

TEST_F(RavoprintUnderWine, StatusAndPrintOverLoopbackTcp) {
  ASSERT_EQ(printer.start_tcp("127.0.0.1", 0), "");
  const std::string uri = "tcp://127.0.0.1:" + std::to_string(printer.tcp_port());
  printer.status().set(vprinter::Condition::paper_out);
  const Ran not_ready = windows({"status", uri, "--json"});
  EXPECT_EQ(not_ready.exit_code, 3) << not_ready.err;
  EXPECT_NE(not_ready.out.find("\"paper_out\": true"), std::string::npos) << not_ready.out;
  printer.status().set(0);
  const Ran ready = windows({"status", uri});
  EXPECT_EQ(ready.exit_code, 0) << ready.err;
  EXPECT_EQ(ready.out.substr(0, 6), "online");

  const std::vector<std::string> job = {"--align",      "center",     "--double",
                                        "--text",       "Café crème", "--barcode",
                                        "ean8:9638507", "--qr",       "https://example.com/w",
                                        "--cut"};
  std::vector<std::string> print = {"print", uri};
  print.insert(print.end(), job.begin(), job.end());
  const Ran printed = windows(print);
  EXPECT_EQ(printed.exit_code, 0) << printed.err;
  const auto pages = pages_after(3);  // the two status queries were a job each
  ASSERT_EQ(pages.size(), 1u);
  // Has to come before the byte comparison below, because this call is what writes linux.bin.
  expect_preview_of(job, pages[0]);

  // The same job written by both builds: the same bytes.
  std::vector<std::string> encode = {"encode"};
  encode.insert(encode.end(), job.begin(), job.end());
  encode.insert(encode.end(), {"-o", wine_path(folder.path / "windows.bin")});
  ASSERT_EQ(windows(encode).exit_code, 0);
  EXPECT_EQ(slurp(folder.path / "windows.bin"), slurp(folder.path / "linux.bin"));
}

TEST_F(RavoprintUnderWine, ARefusedConnectionSaysTheWindowsSocketError) {
  int free_port = 0;
  {
    // Takes a port from the system and gives it back, so that nothing listens there when
    // ravoprint.exe connects.
    vprinter::VirtualPrinter probe(options(folder.path));
    ASSERT_EQ(probe.start_tcp("127.0.0.1", 0), "");
    free_port = probe.tcp_port();
    probe.stop();
  }
  const std::string uri = "tcp://127.0.0.1:" + std::to_string(free_port);
  const Ran ran = windows({"print", uri, "--text", "x"});
  EXPECT_EQ(ran.exit_code, 1);
  // Windows numbers a refused connection 10061 where Linux has 111. The comparison stops after the
  // number, because the system's own wording follows it.
  EXPECT_EQ(ran.err.rfind("ravoprint: " + uri + ": connection refused or device busy (os error 10061", 0), 0u)
      << ran.err;
}

TEST_F(RavoprintUnderWine, PrintAndStatusOverTheSerialPtyAsCom4) {
  ASSERT_EQ(printer.start_pty("pty", pty), "");
  printer.status().set(vprinter::Condition::paper_near_end);
  const Ran status = windows({"status", "serial:COM4"});
  EXPECT_EQ(status.exit_code, 0) << status.err;
  EXPECT_NE(status.out.find("online, paper near end"), std::string::npos) << status.out;
  const std::vector<std::string> job = {"--text", "over COM4", "--bold", "--text", "bold", "--cut"};
  // Sets a baud rate on the port, while the status query above goes without one.
  std::vector<std::string> print = {"print", "serial:COM4?baud=19200"};
  print.insert(print.end(), job.begin(), job.end());
  const Ran printed = windows(print);
  EXPECT_EQ(printed.exit_code, 0) << printed.err;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // A page is waited for, not a job count; it appears once the cut at the end of the job has been
  // received.
  while (printer.pages().empty() && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_EQ(printer.pages().size(), 1u);
  expect_preview_of(job, printer.pages()[0]);
}

}  // namespace
}  // namespace ravo::ravoprint_testing
