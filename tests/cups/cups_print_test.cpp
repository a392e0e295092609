// The driver in a real CUPS: each test starts its own cupsd (a child process with a private
// configuration, spool, log and program folder, listening only on a loopback port, and stopped at the
// end), adds a queue with lpadmin for the built PPD whose device is the virtual printer
// (socket://127.0.0.1:PORT), prints with lp and waits with lpstat. The private program folder holds the
// system's filters and backends and a copy of the built rastertoravo, so CUPS runs the filter under test.
// The pages the virtual printer renders are read back: the QR Code decoded by ZXing, the picture's width,
// the trimmed page's length against its content, and one cut per job; a job cancelled while a slowed
// printer takes it leaves the printer printing the next job right.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <png.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <regex>
#include <thread>

#include "command.h"
#include "cups_test_support.h"
#include "virtual_printer.h"
#include "vp_support.h"

namespace ravo::cups_test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const fs::path build_dir = RAVO_TEST_BINARY_DIR;
const fs::path filter_path = RAVO_FILTER;
const fs::path ppd_dir = RAVO_PPD_DIR;
const fs::path system_server_bin = RAVO_CUPS_SERVERBIN;

bool wait_for(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto end = Clock::now() + timeout;
  while (!done()) {
    if (Clock::now() >= end) return false;
    std::this_thread::sleep_for(50ms);
  }
  return true;
}

int free_loopback_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  int port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    port = ntohs(address.sin_port);
  ::close(fd);
  return port;
}

bool accepts(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return ok;
}

// A cupsd of the test's own. It runs under timeout(1), so that it ends by itself even when the test
// does not live to stop it.
class CupsServer {
 public:
  explicit CupsServer(const fs::path& root) : root_(root), port_(free_loopback_port()) {
    for (const char* folder : {"conf", "spool", "spool/tmp", "log", "cache", "state", "bin/filter"})
      fs::create_directories(root_ / folder);
    // The system's programs, with the filter under test beside its filters.
    for (const auto& entry : fs::directory_iterator(system_server_bin))
      if (entry.path().filename() != "filter")
        fs::create_symlink(entry.path(), root_ / "bin" / entry.path().filename());
    for (const auto& entry : fs::directory_iterator(system_server_bin / "filter"))
      fs::create_symlink(entry.path(), root_ / "bin/filter" / entry.path().filename());
    fs::copy_file(filter_path, root_ / "bin/filter/rastertoravo");
    fs::permissions(root_ / "bin/filter/rastertoravo", fs::perms::owner_all | fs::perms::group_read |
                                                           fs::perms::group_exec | fs::perms::others_read |
                                                           fs::perms::others_exec);
    std::ofstream(root_ / "conf/cupsd.conf") << "Listen 127.0.0.1:" << port_ << "\n"
                                             << "LogLevel debug\n"
                                                "Browsing No\n"
                                                "BrowseLocalProtocols none\n"
                                                "DefaultAuthType None\n"
                                                "WebInterface No\n"
                                                "JobKillDelay 60\n"
                                                "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                                                "<Policy default>\n  <Limit All>\n    Order allow,deny\n"
                                                "    Allow all\n  </Limit>\n</Policy>\n";
    const std::string r = root_.string();
    std::ofstream(root_ / "conf/cups-files.conf") << "ServerRoot " << r << "/conf\n"
                                                  << "RequestRoot " << r << "/spool\n"
                                                  << "TempDir " << r << "/spool/tmp\n"
                                                  << "CacheDir " << r << "/cache\n"
                                                  << "StateDir " << r << "/state\n"
                                                  << "ServerBin " << r << "/bin\n"
                                                  << "Printcap " << r << "/state/printcap\n"
                                                  << "ErrorLog " << r << "/log/error_log\n"
                                                  << "AccessLog " << r << "/log/access_log\n"
                                                  << "PageLog " << r << "/log/page_log\n";
    daemon_ = start({RAVO_TIMEOUT, "--kill-after=5", "600", RAVO_CUPSD, "-f", "-c", r + "/conf/cupsd.conf", "-s",
                     r + "/conf/cups-files.conf"},
                    {}, "");
    ready_ = daemon_.pid > 0 && wait_for([&] { return accepts(port_); }, 20s);
  }

  ~CupsServer() {
    if (daemon_.pid > 0) {
      const int group = daemon_.pid;  // timeout(1) leads a process group of its own, cupsd in it
      ::kill(daemon_.pid, SIGTERM);   // and passes the signal on to cupsd
      finish(daemon_, 20000);
      ::kill(-group, SIGKILL);  // whatever is left of the group, should cupsd not have ended
    }
  }

  bool ready() const { return ready_; }

  // A CUPS command (lp, lpadmin, lpstat, cancel) against this server only.
  RunResult client(std::vector<std::string> argv) const {
    return run(argv, {"CUPS_SERVER=127.0.0.1:" + std::to_string(port_)}, "", 60000);
  }

  const fs::path& root() const { return root_; }

  // How often the log holds `text`.
  std::size_t log_count(const std::string& text) const {
    const Bytes log = read_file(root_ / "log/error_log");
    const std::string all(log.begin(), log.end());
    std::size_t n = 0;
    for (std::size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + 1)) ++n;
    return n;
  }

  std::string log_tail() const {
    const Bytes log = read_file(root_ / "log/error_log");
    const std::size_t keep = std::min<std::size_t>(log.size(), 6000);
    return std::string(log.end() - std::ptrdiff_t(keep), log.end());
  }

 private:
  fs::path root_;
  int port_;
  Child daemon_;
  bool ready_ = false;
};

// The virtual printer's pages and listing of one job.
struct PrintedJob {
  std::vector<vprinter::Bitmap> pages;
  std::vector<vprinter::ListingEntry> listing;
};

class CupsPrinting : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.path().empty());
    cups_ = std::make_unique<CupsServer>(dir_.path() / "cups");
    ASSERT_TRUE(cups_->ready()) << cups_->log_tail();
  }
  void TearDown() override {
    if (!HasFailure() || !cups_) return;
    // The whole log is kept beside the test program, named after the test.
    const fs::path kept =
        build_dir / (std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + ".error_log");
    std::error_code ignored;
    fs::copy_file(cups_->root() / "log/error_log", kept, fs::copy_options::overwrite_existing, ignored);
    std::cerr << "cupsd's log (all of it in " << kept.string() << "), last part:\n" << cups_->log_tail() << "\n";
  }

  // A virtual printer on a loopback port, and a queue for it with the built PPD.
  vprinter::VirtualPrinter& add_printer(const std::string& queue, int slow_bytes_per_second = 0) {
    vprinter::Options options;
    const fs::path out = dir_.path() / ("pages-" + queue);
    fs::create_directories(out);
    options.out_dir = out.string();
    options.log = [](const std::string&) {};
    options.faults.slow_bytes_per_second = slow_bytes_per_second;
    printers_.push_back(std::make_unique<vprinter::VirtualPrinter>(options));
    vprinter::VirtualPrinter& printer = *printers_.back();
    EXPECT_EQ(printer.start_tcp("127.0.0.1", 0), "");
    const RunResult added = cups_->client(
        {RAVO_LPADMIN, "-p", queue, "-E", "-v", "socket://127.0.0.1:" + std::to_string(printer.tcp_port()), "-P",
         (ppd_dir / "ravo-80mm.ppd").string(), "-o", "printer-error-policy=abort-job"});
    EXPECT_EQ(added.status, 0) << added.err;
    return printer;
  }

  // lp's job id ("queue-N"), or empty.
  std::string print(const std::string& queue, const fs::path& file, const std::vector<std::string>& options = {}) {
    std::vector<std::string> argv = {RAVO_LP, "-d", queue};
    for (const std::string& o : options) argv.insert(argv.end(), {"-o", o});
    argv.push_back(file.string());
    const RunResult r = cups_->client(argv);
    std::smatch m;
    EXPECT_TRUE(std::regex_search(r.out, m, std::regex("request id is (\\S+)"))) << r.out << r.err;
    return m.size() > 1 ? m[1].str() : "";
  }

  // True once lpstat lists the job among the finished ones.
  bool finished(const std::string& queue, const std::string& job) const {
    const RunResult r = cups_->client({RAVO_LPSTAT, "-W", "completed", "-o", queue});
    return std::regex_search(r.out, std::regex("(^|\\n)" + job + "\\s"));
  }

  // Waits for the job to finish and for the printer to end its connection, then reads the job's pages.
  PrintedJob wait_for_job(vprinter::VirtualPrinter& printer, const std::string& queue, const std::string& job,
                          std::uint64_t jobs_before) {
    PrintedJob printed;
    EXPECT_TRUE(wait_for([&] { return finished(queue, job); }, 120s)) << job << " never finished";
    EXPECT_TRUE(wait_for([&] { return printer.jobs() > jobs_before; }, 30s)) << "the printer saw no job end";
    const std::vector<std::string> pages = printer.pages();
    for (std::size_t i = pages_seen_[&printer]; i < pages.size(); ++i)
      printed.pages.push_back(vprinter::testing::read_png(pages[i]));
    pages_seen_[&printer] = pages.size();
    printed.listing = printer.last_listing();
    return printed;
  }

  TempDir dir_{build_dir};
  std::unique_ptr<CupsServer> cups_;
  std::vector<std::unique_ptr<vprinter::VirtualPrinter>> printers_;
  std::map<const vprinter::VirtualPrinter*, std::size_t> pages_seen_;
};

std::size_t count(const std::vector<vprinter::ListingEntry>& listing, vprinter::CommandId id) {
  return static_cast<std::size_t>(
      std::count_if(listing.begin(), listing.end(), [&](const auto& e) { return e.id == id; }));
}

// One cut, the job's last command; every command whole.
void expect_one_cut_at_the_end(const PrintedJob& job) {
  ASSERT_FALSE(job.listing.empty());
  EXPECT_EQ(job.listing.front().id, vprinter::CommandId::esc_at) << "the job starts by initialising the printer";
  EXPECT_EQ(count(job.listing, vprinter::CommandId::gs_v_cut), 1u);
  EXPECT_EQ(job.listing.back().id, vprinter::CommandId::gs_v_cut) << "the cut ends the job";
  for (const auto& e : job.listing)
    EXPECT_EQ(e.completion, vprinter::Completion::complete) << "a command at offset " << e.offset;
  EXPECT_EQ(job.pages.size(), 1u) << "one page: the paper cut once";
}

struct InkBox {
  int x0 = -1, y0 = -1, x1 = -1, y1 = -1;
  int width() const { return x1 - x0 + 1; }
  int height() const { return y1 - y0 + 1; }
};
InkBox ink_box(const vprinter::Bitmap& page) {
  InkBox box;
  for (int y = 0; y < page.height; ++y)
    for (int x = 0; x < page.width; ++x)
      if (page.at(x, y)) {
        if (box.x0 < 0 || x < box.x0) box.x0 = x;
        if (box.y0 < 0) box.y0 = y;
        box.x1 = std::max(box.x1, x);
        box.y1 = y;
      }
  return box;
}

constexpr double dots_per_point = 203.0 / 72.0;
const std::string qr_text = "RAVO-CUPS-0042";

// A PDF page 204 x 300 points: a line of text at the top, a QR Code of `qr_text` in modules of 4 points
// below it, made from PostScript by Ghostscript.
struct Pdf {
  fs::path path;
  double content_points;  // from the text's top (its capitals rise 14 points above the baseline) to the code's foot
};
Pdf make_pdf(const fs::path& dir) {
  const ZXing::BitMatrix qr = ZXing::MultiFormatWriter(ZXing::BarcodeFormat::QRCode).setMargin(0).encode(qr_text, 0, 0);
  std::ofstream ps(dir / "receipt.ps");
  ps << "%!PS\n<< /PageSize [204 300] >> setpagedevice\n"
     << "/Helvetica-Bold findfont 20 scalefont setfont 16 270 moveto (RAVO RECEIPT) show\n";
  const int top = 245, module = 4;
  for (int y = 0; y < qr.height(); ++y)
    for (int x = 0; x < qr.width(); ++x)
      if (qr.get(x, y))
        ps << 40 + x * module << " " << top - (y + 1) * module << " " << module << " " << module << " rectfill\n";
  ps << "showpage\n";
  ps.close();
  const fs::path pdf = dir / "receipt.pdf";
  const RunResult gs = run({RAVO_GS, "-q", "-dSAFER", "-dNOPAUSE", "-dBATCH", "-sDEVICE=pdfwrite",
                            "-sOutputFile=" + pdf.string(), (dir / "receipt.ps").string()});
  EXPECT_EQ(gs.status, 0) << gs.err;
  return {pdf, 270.0 + 14 - (top - qr.height() * module)};
}

// A 288 x 120 grey PNG at 203 pixels per inch: a black frame 4 pixels thick and bars every 24 pixels.
fs::path make_png(const fs::path& dir) {
  const int width = 288, height = 120;
  std::vector<png_byte> pixels(static_cast<std::size_t>(width) * height, 255);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      if (x < 4 || y < 4 || x >= width - 4 || y >= height - 4 || x % 24 < 6) pixels[std::size_t(y) * width + x] = 0;
  const fs::path path = dir / "picture.png";
  FILE* file = std::fopen(path.c_str(), "wb");
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_init_io(png, file);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_set_pHYs(png, info, 7992, 7992, PNG_RESOLUTION_METER);  // 203 dpi
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) png_write_row(png, pixels.data() + std::size_t(y) * width);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  std::fclose(file);
  return path;
}

TEST_F(CupsPrinting, PdfWithTextAndQrCodeIsOneTrimmedReceipt) {
  vprinter::VirtualPrinter& printer = add_printer("receipt");
  const Pdf pdf = make_pdf(dir_.path());
  const std::string job = print("receipt", pdf.path);
  const PrintedJob printed = wait_for_job(printer, "receipt", job, 0);
  expect_one_cut_at_the_end(printed);
  ASSERT_FALSE(printed.pages.empty());
  const vprinter::Bitmap& page = printed.pages[0];
  EXPECT_EQ(vprinter::testing::decode_symbol(page).text, qr_text);
  // The 3000 mm page the document was centred on is trimmed to its content, give or take a few dots of
  // the text's ascent.
  const int content = static_cast<int>(pdf.content_points * dots_per_point);
  const InkBox ink = ink_box(page);
  EXPECT_LE(page.height, ink.height() + 8) << "blank rows left above or below the content";
  EXPECT_LE(page.height, content + 12);
  EXPECT_GE(page.height, content - 12);
  EXPECT_EQ(vprinter::testing::ink_lines(page).size(), 2u) << "the text's line and the code";
}

TEST_F(CupsPrinting, PngComesOutAtItsWidth) {
  vprinter::VirtualPrinter& printer = add_printer("pictures");
  // Pictures are scaled to fill the page unless their resolution is given.
  const std::string job = print("pictures", make_png(dir_.path()), {"ppi=203"});
  const PrintedJob printed = wait_for_job(printer, "pictures", job, 0);
  expect_one_cut_at_the_end(printed);
  ASSERT_FALSE(printed.pages.empty());
  const InkBox ink = ink_box(printed.pages[0]);
  EXPECT_NEAR(ink.width(), 288, 3) << "203 pixels an inch on a 203 dpi printer: a dot a pixel";
  EXPECT_NEAR(ink.height(), 120, 3);
  EXPECT_LE(printed.pages[0].height, ink.height() + 8);
}

TEST_F(CupsPrinting, PlainTextPrintsItsLines) {
  vprinter::VirtualPrinter& printer = add_printer("text");
  const fs::path text = dir_.path() / "note.txt";
  std::ofstream(text) << "RAVO PLAIN TEXT\nSECOND LINE\nTHIRD LINE\n";
  const std::string job = print("text", text);
  const PrintedJob printed = wait_for_job(printer, "text", job, 0);
  expect_one_cut_at_the_end(printed);
  ASSERT_FALSE(printed.pages.empty());
  EXPECT_EQ(vprinter::testing::ink_lines(printed.pages[0]).size(), 3u);
  EXPECT_LE(printed.pages[0].height, ink_box(printed.pages[0]).height() + 8);
}

// Two pages of 8000 points (some 45000 rows, 3.2 MB of bands) to a printer that takes 100 KB a second,
// cancelled once the printer has taken its first bytes. The filter stops after the band it is writing
// and cuts; the backend, which lets the job's data run out before it ends, sends the printer what the
// filter wrote, and no more: whole commands, the cut the last.
TEST_F(CupsPrinting, CancelledJobLeavesThePrinterReadyForTheNext) {
  vprinter::VirtualPrinter& printer = add_printer("slow", 100000);
  std::ofstream ps(dir_.path() / "long.ps");
  ps << "%!PS\n<< /PageSize [204 8000] >> setpagedevice\n"
        "0 1 1 { pop 0 1 399 { 20 mul 4 exch 200 10 rectfill } for showpage } for\n";
  ps.close();
  const fs::path long_pdf = dir_.path() / "long.pdf";
  ASSERT_EQ(run({RAVO_GS, "-q", "-dSAFER", "-dNOPAUSE", "-dBATCH", "-sDEVICE=pdfwrite",
                 "-sOutputFile=" + long_pdf.string(), (dir_.path() / "long.ps").string()})
                .status,
            0);
  const std::string job = print("slow", long_pdf);
  // Printing: the backend has written its first 40 KB to the printer (its log says so, 8 KB a line).
  const std::string wrote = "[Job " + job.substr(job.rfind('-') + 1) + "] Wrote ";
  ASSERT_TRUE(wait_for([&] { return cups_->log_count(wrote) >= 5; }, 60s)) << "the job never reached the printer";
  const RunResult cancelled = cups_->client({RAVO_CANCEL, job});
  EXPECT_EQ(cancelled.status, 0) << cancelled.err;
  const PrintedJob stopped = wait_for_job(printer, "slow", job, 0);
  int rows = 0;
  for (const auto& page : stopped.pages) rows += page.height;
  std::cout << "the cancelled job printed " << rows << " of its 45000 rows\n";
  EXPECT_LT(rows, 20000) << "the job stopped long before its end";
  EXPECT_GT(count(stopped.listing, vprinter::CommandId::gs_v0), 0u) << "it had started";
  expect_one_cut_at_the_end(stopped);
  EXPECT_GT(cups_->log_count("job cancelled"), 0u) << "the filter saw the cancellation";

  const std::string next = print("slow", make_pdf(dir_.path()).path);
  const PrintedJob printed = wait_for_job(printer, "slow", next, 1);
  expect_one_cut_at_the_end(printed);
  ASSERT_FALSE(printed.pages.empty());
  EXPECT_EQ(vprinter::testing::decode_symbol(printed.pages[0]).text, qr_text);
}

}  // namespace
}  // namespace ravo::cups_test
