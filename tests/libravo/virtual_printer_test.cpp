// libravo's jobs through its plain-C interface against the virtual printer program over real transports:
// loopback TCP, and its pseudo-terminal opened as a serial line and as a parallel port. Each page is read
// back by independent means: symbols decoded with ZXing, the printed text from the printer's text file,
// pictures by their ink; status from the condition the printer was started in.

#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "child_process.h"
#include "ravo/ravo.h"
#include "vp_support.h"

namespace {

namespace fs = std::filesystem;
using ravo::vprinter::Bitmap;
using ravo::vprinter::testing::Box;
using ravo::vprinter::testing::Child;
using ravo::vprinter::testing::decode_symbol;
using ravo::vprinter::testing::ink_lines;
using ravo::vprinter::testing::read_png;
using Clock = std::chrono::steady_clock;

// Drives jobs built through the C interface into a separately running virtual printer, then checks
// the page images, the text file and the status answers that come back. Each test makes a
// temporary folder, starts a Printer in it and requires ready() before anything else. A Job then
// goes through print() or print_page(), which open the URI, send, close and wait for the printer's
// end-of-job message. Page paths are picked out of the program's captured output, so these tests
// depend on the wording of its messages. The folder is declared before the Printer, so it is
// removed after the Printer is destroyed.
constexpr int paper_dots = 576;

// A fresh folder for one test. It is handed on by reference because the destructor deletes the
// folder together with all its contents.
class TempDir {
 public:
  TempDir() {
    char folder[] = "/tmp/ravo-libravo-vp-XXXXXX";
    // mkdtemp replaces the X's in place, which is why the name is a writable array. When it fails,
    // path_ stays empty.
    if (::mkdtemp(folder) != nullptr) path_ = folder;
  }
  ~TempDir() {
    std::error_code ignored;
    // The overload with an error code reports a failed removal without throwing for it, as a
    // destructor needs.
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Reads the bytes unchanged. A file that cannot be opened reads as an empty string, so it shows up
// as a failed comparison in the test.
std::string file_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A job of a profile, freed with the scope.
struct Job {
  ravo_job* job = nullptr;
  // EXPECT and not ASSERT, because the fatal form returns from the function, which a constructor
  // does not allow.
  explicit Job(const char* profile = nullptr) { EXPECT_EQ(ravo_job_new(profile, &job), RAVO_OK); }
  ~Job() { ravo_job_free(job); }
  // A copy would free the same job a second time.
  Job(const Job&) = delete;
  Job& operator=(const Job&) = delete;
};

// The endpoint options come first and the output options follow: {"--tcp", "0"} becomes --tcp 0
// --out DIR --text-file DIR/text.txt. Printer::printed_text() reads that same file name, so the
// two must change together.
std::vector<std::string> program_args(const fs::path& dir, std::vector<std::string> endpoint) {
  endpoint.insert(endpoint.end(), {"--out", dir.string(), "--text-file", (dir / "text.txt").string()});
  return endpoint;
}

// The virtual printer program in a folder of its own, stopping by itself (--run-for) and killed when
// the test is done with it.
class Printer {
 public:
  Printer(const TempDir& dir, std::vector<std::string> endpoint)
      : dir_(dir.path()), child_(program_args(dir.path(), std::move(endpoint)), "60") {
    // The result is kept, not asserted, so that the test itself can stop with ASSERT_TRUE and show
    // what the program said.
    ready_ = child_.wait_for_text("ready\n");
  }
  bool ready() const { return ready_; }
  const std::string& output() const { return child_.seen; }

  // The URI of its loopback TCP endpoint.
  std::string tcp_uri() const {
    // The tests ask for port 0, which lets the system choose a free one, so the real port is known
    // only from this message. stoi stops at the first character that is not a digit, so later
    // output does no harm. Without the message the URI is empty.
    const std::string said = "tcp: listening on 127.0.0.1:";
    const auto at = child_.seen.find(said);
    if (at == std::string::npos) return "";
    return "tcp://127.0.0.1:" + std::to_string(std::stoi(child_.seen.substr(at + said.size())));
  }

  // Opens uri, sends the job, closes, and waits for the printer to end the job (`job_end` in its output):
  // the pages it wrote for it.
  std::vector<Bitmap> print(const std::string& uri, const Job& job, const std::string& job_end) {
    // The captured output grows over all jobs of one printer. Searching from this position keeps a
    // second job from finding the first job's end message at once and reading its page again.
    const std::size_t from = child_.seen.size();
    ravo_printer* printer = nullptr;
    const int opened = ravo_open(uri.c_str(), 2000, &printer);
    EXPECT_EQ(opened, RAVO_OK) << uri << ": " << ravo_strerror(opened);
    // A failed open has been reported above. Without a printer there is nothing to send or to wait
    // for.
    if (printer == nullptr) return {};
    EXPECT_EQ(ravo_send(printer, job.job, 5000), RAVO_OK);
    // Closing comes before the wait because the TCP end message, "tcp: closed after", tells of the
    // closed connection. Waiting first would use up the whole time limit.
    ravo_close(printer);
    const auto end = Clock::now() + std::chrono::seconds(10);
    // Short reads in a loop, since the end message has to be searched from this job's start and
    // not in the whole output. The limit of ten seconds keeps a silent printer from hanging the
    // test.
    while (child_.seen.find(job_end, from) == std::string::npos && Clock::now() < end)
      child_.wait_for_text("\x01", 20);  // reads what comes meanwhile
    const std::string said = child_.seen.substr(from);
    EXPECT_NE(said.find(job_end), std::string::npos) << "the printer did not end the job:\n" << said;
    // A command the printer reports as not understood fails the job, even when the page happens to
    // look right.
    EXPECT_EQ(said.find("unknown or malformed"), std::string::npos) << said;
    std::vector<Bitmap> pages;
    // One turn for each page reported. The path begins six characters after the match, the length
    // of "page: ", and ends before the next " (".
    for (std::size_t at = said.find("page: "); at != std::string::npos; at = said.find("page: ", at + 1)) {
      const std::size_t path = at + 6;
      pages.push_back(read_png(said.substr(path, said.find(" (", path) - path)));
    }
    return pages;
  }
  // The one page of a job.
  Bitmap print_page(const std::string& uri, const Job& job, const std::string& job_end = "tcp: closed after") {
    // A wrong page count is reported but does not stop the test. With no page the result is an
    // empty Bitmap, which callers check before they measure ink.
    std::vector<Bitmap> pages = print(uri, job, job_end);
    EXPECT_EQ(pages.size(), 1u);
    return pages.empty() ? Bitmap() : pages.front();
  }
  // Read this after print() has returned, when the job has ended. The comparisons count on the
  // file holding the text of the latest job alone.
  std::string printed_text() const { return file_text(dir_ / "text.txt"); }

 private:
  fs::path dir_;
  Child child_;
  bool ready_ = false;
};

// The ink of the page, all lines together.
Box ink_box(const Bitmap& page) {
  const auto lines = ink_lines(page);
  // Box ends are inclusive, so -1 as the end gives a box without width or height for a blank page.
  if (lines.empty()) return {0, 0, -1, -1};
  Box box = lines.front();
  // Widens sideways over all lines, but takes the top from the first line and the bottom from the
  // last, so it needs the lines in order from top to bottom. Ink at x 10 to 50 and at x 30 to 90
  // gives 10 to 90.
  for (const Box& b : lines) box = {std::min(box.x0, b.x0), box.y0, std::max(box.x1, b.x1), b.y1};
  return box;
}

// Within a module or two: some symbols end in a space of their own.
void expect_aligned(const Box& box, int align) {
  SCOPED_TRACE("ink from x " + std::to_string(box.x0) + " to " + std::to_string(box.x1));
  if (align == RAVO_ALIGN_LEFT) {
    EXPECT_LE(box.x0, 8);
    return;
  }
  // Checked for both right and centre, so a symbol left at the left edge fails with a plain
  // message.
  EXPECT_GT(box.x0, 20) << "not at the left edge";
  if (align == RAVO_ALIGN_RIGHT) {
    // x1 is inclusive and the last column is 575, so this lets the ink end up to 8 dots short of
    // the edge.
    EXPECT_GE(box.x1, paper_dots - 9);
  } else {
    // Ink that is exactly centred has x0 + x1 + 1 equal to the paper width: 160 + 415 + 1 = 576.
    // The sum moves by two for each dot of shift, so 6 allows the centre to be 3 dots off.
    EXPECT_LE(std::abs(box.x0 + box.x1 + 1 - paper_dots), 6) << "not centred";
  }
}

// One symbol and what must be read back. add puts the symbol into a job that is already aligned
// and gives the library's result.
struct SymbolCase {
  const char* name;
  int align;
  std::function<int(ravo_job*)> add;
  const char* text;    // as ZXing reads it off the page
  const char* format;  // ZXing's name
};

int barcode(ravo_job* job, int symbology, const char* data) { return ravo_job_barcode(job, symbology, data); }

TEST(LibravoOverTcp, EverySymbolIsReadBackFromThePageAtItsAlignment) {
  using namespace std::placeholders;
  // The expected text is what the symbol decodes to, which can differ from the data given. For
  // UPC-A 03600029145 the weighted sum is 3 x 14 + 16 = 58, so the check digit 2 is added. The
  // asterisks of CODE39 are its start and stop characters and drop out, while the A and B of
  // CODABAR stay. {C selects code set C and is not data.
  const SymbolCase cases[] = {
      // check digits left to the printer, and given
      {"UPC-A", RAVO_ALIGN_CENTER, std::bind(barcode, _1, RAVO_BARCODE_UPCA, "03600029145"), "036000291452", "UPC-A"},
      {"UPC-A full", RAVO_ALIGN_LEFT, std::bind(barcode, _1, RAVO_BARCODE_UPCA, "036000291452"), "036000291452",
       "UPC-A"},
      {"UPC-E", RAVO_ALIGN_CENTER, std::bind(barcode, _1, RAVO_BARCODE_UPCE, "0123456"), "01234565", "UPC-E"},
      {"EAN-13", RAVO_ALIGN_RIGHT, std::bind(barcode, _1, RAVO_BARCODE_EAN13, "401234567890"), "4012345678901",
       "EAN-13"},
      {"EAN-13 full", RAVO_ALIGN_CENTER, std::bind(barcode, _1, RAVO_BARCODE_EAN13, "4006381333931"), "4006381333931",
       "EAN-13"},
      {"EAN-8", RAVO_ALIGN_CENTER, std::bind(barcode, _1, RAVO_BARCODE_EAN8, "9638507"), "96385074", "EAN-8"},
      {"CODE39", RAVO_ALIGN_LEFT, std::bind(barcode, _1, RAVO_BARCODE_CODE39, "*RAVO-39*"), "RAVO-39", "Code39"},
      {"ITF", RAVO_ALIGN_CENTER, std::bind(barcode, _1, RAVO_BARCODE_ITF, "12345678"), "12345678", "ITF"},
      {"CODABAR", RAVO_ALIGN_RIGHT, std::bind(barcode, _1, RAVO_BARCODE_CODABAR, "A40156B"), "A40156B", "Codabar"},
      {"CODE93", RAVO_ALIGN_CENTER, std::bind(barcode, _1, RAVO_BARCODE_CODE93, "RAVO93"), "RAVO93", "Code93"},
      {"CODE128", RAVO_ALIGN_CENTER, std::bind(barcode, _1, RAVO_BARCODE_CODE128, "Ravo-128 ok"), "Ravo-128 ok",
       "Code128"},
      {"CODE128 set C", RAVO_ALIGN_LEFT, std::bind(barcode, _1, RAVO_BARCODE_CODE128, "{C123456"), "123456", "Code128"},
      {"QR L", RAVO_ALIGN_LEFT, std::bind(ravo_job_qr, _1, "https://example.com/r/1?L", 4, RAVO_QR_L),
       "https://example.com/r/1?L", "QRCode"},
      {"QR M", RAVO_ALIGN_CENTER, std::bind(ravo_job_qr, _1, "Receipt 0042 M", 5, RAVO_QR_M), "Receipt 0042 M",
       "QRCode"},
      {"QR Q", RAVO_ALIGN_RIGHT, std::bind(ravo_job_qr, _1, "Receipt 0042 Q", 6, RAVO_QR_Q), "Receipt 0042 Q",
       "QRCode"},
      {"QR H", RAVO_ALIGN_CENTER, std::bind(ravo_job_qr, _1, "Receipt 0042 H: 12.50 EUR", 4, RAVO_QR_H),
       "Receipt 0042 H: 12.50 EUR", "QRCode"},
      {"PDF417", RAVO_ALIGN_CENTER, std::bind(ravo_job_pdf417, _1, "PDF417 receipt 0042", 0, 2), "PDF417 receipt 0042",
       "PDF417"},
  };
  // One printer serves all the cases in turn, while each case has a job of its own, so no
  // alignment is left in the job from the case before.
  TempDir dir;
  Printer printer(dir, {"--tcp", "0", "--bind", "127.0.0.1"});
  ASSERT_TRUE(printer.ready()) << printer.output();
  const std::string uri = printer.tcp_uri();
  for (const SymbolCase& c : cases) {
    SCOPED_TRACE(c.name);
    Job job;
    ASSERT_EQ(ravo_job_align(job.job, c.align), RAVO_OK);
    ASSERT_EQ(c.add(job.job), RAVO_OK);
    ASSERT_EQ(ravo_job_cut(job.job, 0), RAVO_OK);
    const Bitmap page = printer.print_page(uri, job);
    // print_page has already reported the missing page. The remaining symbols are still tried.
    if (page.empty()) continue;
    const auto decoded = decode_symbol(page);
    EXPECT_EQ(decoded.text, c.text);
    EXPECT_EQ(decoded.format, c.format);
    expect_aligned(ink_box(page), c.align);
  }
}

// A null printed means that the text comes out exactly as given. replaced is the count that
// ravo_job_text returns.
struct TextCase {
  const char* profile;
  const char* given;
  const char* printed;  // '?' for what no page of the profile holds
  int replaced;
};

TEST(LibravoOverTcp, TextInEveryScriptIsPrintedAsGivenOrAsQuestionMarks) {
  // Replacement counts code points: 2 for the Chinese word, 6 for the Thai one, whose vowel sign
  // gets a question mark of its own, and 1 for the emoji make 9. With the 80mm-cjk profile even
  // the emoji passes unchanged, with a count of 0.
  const TextCase cases[] = {
      {"80mm", "Café crème brûlée €3.50\nΕλλάδα, Москва, Zażółć gęślą jaźń\nŞişli İğdır; Þórður; שלום; ½ ° ±\n",
       nullptr, 0},
      {"80mm", "Total 你好 ok\nขอบคุณ 😀\n", "Total ?? ok\n?????? ?\n", 9},
      {"80mm-cjk", "收据 合计：¥38.00 谢谢\nCafé €3, Ελλάδα, Москва, 😀\nレシート 영수증\n", nullptr, 0},
  };
  TempDir dir;
  Printer printer(dir, {"--tcp", "0", "--bind", "127.0.0.1"});
  ASSERT_TRUE(printer.ready()) << printer.output();
  const std::string uri = printer.tcp_uri();
  for (const TextCase& c : cases) {
    SCOPED_TRACE(std::string(c.profile) + ": " + c.given);
    Job job(c.profile);
    // A successful call returns the number of replaced characters, so it is compared with the
    // count and not with RAVO_OK.
    ASSERT_EQ(ravo_job_text(job.job, c.given), c.replaced);
    ASSERT_EQ(ravo_job_cut(job.job, 1), RAVO_OK);
    EXPECT_EQ(printer.print(uri, job, "tcp: closed after").size(), 1u);
    EXPECT_EQ(printer.printed_text(), c.printed != nullptr ? c.printed : c.given);
  }
}

// The share of inked dots in columns [x0, x1) of rows [y0, y1).
double ink_share(const Bitmap& page, int x0, int x1, int y0, int y1) {
  int inked = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) inked += page.at(x, y) != 0;
  // The cast avoids integer division. The ranges must not be empty, since their area is the
  // divisor. A fully inked or fully blank area gives exactly 1.0 or 0.0, so tests may compare
  // those with EXPECT_EQ.
  return static_cast<double>(inked) / ((x1 - x0) * (y1 - y0));
}

// An opaque grey picture whose shade depends on the column only, so all rows are alike. Rows
// follow each other without padding, which is why callers pass width * 4 as the stride.
std::vector<unsigned char> rgba(int width, int height, const std::function<int(int x)>& grey_at) {
  std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // Four bytes a pixel: in a picture 256 wide, column 3 of row 2 begins at (2 * 256 + 3) * 4 =
      // 2060.
      unsigned char* p = &pixels[(static_cast<std::size_t>(y) * width + x) * 4];
      p[0] = p[1] = p[2] = static_cast<unsigned char>(grey_at(x));
      p[3] = 255;
    }
  return pixels;
}

TEST(LibravoOverTcp, PicturesAreDitheredPlacedAndNarrowedToThePaper) {
  TempDir dir;
  Printer printer(dir, {"--tcp", "0", "--bind", "127.0.0.1"});
  ASSERT_TRUE(printer.ready()) << printer.output();
  const std::string uri = printer.tcp_uri();
  {
    SCOPED_TRACE("a grey gradient, black to white, error-diffused, centred");
    const int width = 256, height = 64;
    // Column x has grey x, so the 256 columns run through the full range once.
    const auto pixels = rgba(width, height, [](int x) { return x; });
    Job job;
    ASSERT_EQ(ravo_job_align(job.job, RAVO_ALIGN_CENTER), RAVO_OK);
    ASSERT_EQ(ravo_job_image_rgba(job.job, pixels.data(), width, height, width * 4, RAVO_DITHER_FLOYD_STEINBERG),
              RAVO_OK);
    ASSERT_EQ(ravo_job_cut(job.job, 0), RAVO_OK);
    const Bitmap page = printer.print_page(uri, job);
    ASSERT_FALSE(page.empty());
    const Box box = ink_box(page);
    // (576 - 256) / 2 = 160 blank dots on the left.
    const int left = (paper_dots - width) / 2;
    EXPECT_EQ(box.x0, left);
    // Only an upper bound, because the lightest columns at the right may get no dot at all.
    EXPECT_LE(box.x1, left + width - 1);
    EXPECT_EQ(box.height(), height);
    // Ink thins out from left to right in step with the grey, which a threshold would not do.
    for (int quarter = 0; quarter < 4; ++quarter) {
      const int x0 = left + quarter * width / 4;
      const double share = ink_share(page, x0, x0 + width / 4, box.y0, box.y1 + 1);
      // Quarter 0 holds the greys 0 to 63, on average 31.5, so about 1 - 31.5 / 255 = 0.876 of its
      // dots are inked. Each further quarter has 0.25 less: 0.625, 0.375, 0.125. A threshold at
      // mid-grey would give 1, 1, 0, 0.
      EXPECT_NEAR(share, 0.875 - 0.25 * quarter, 0.06) << "quarter " << quarter;
    }
  }
  {
    SCOPED_TRACE("twice as wide as the paper, black with a white band in the middle, narrowed to it");
    const int width = 2 * paper_dots, height = 96;
    // The band covers 64 of 1152 columns. Halving puts it at 288 to 319, the columns measured
    // below, and both of its edges lie on even columns, so no pair of columns mixes black and
    // white.
    const auto pixels = rgba(width, height, [](int x) { return x >= 576 && x < 640 ? 255 : 0; });
    Job job;
    ASSERT_EQ(ravo_job_image_rgba(job.job, pixels.data(), width, height, width * 4, RAVO_DITHER_THRESHOLD), RAVO_OK);
    ASSERT_EQ(ravo_job_cut(job.job, 0), RAVO_OK);
    const Bitmap page = printer.print_page(uri, job);
    ASSERT_FALSE(page.empty());
    const Box box = ink_box(page);
    EXPECT_EQ(box.x0, 0);
    EXPECT_EQ(box.x1, paper_dots - 1);
    EXPECT_EQ(box.height(), height / 2) << "the height narrowed in proportion";
    // The inclusive bottom row becomes an exclusive end, as ink_share takes it.
    const int y0 = box.y0, y1 = box.y1 + 1;
    EXPECT_EQ(ink_share(page, 0, 288, y0, y1), 1.0);
    EXPECT_EQ(ink_share(page, 288, 320, y0, y1), 0.0) << "the band, halved";
    EXPECT_EQ(ink_share(page, 320, paper_dots, y0, y1), 1.0);
  }
}

// One printer condition seen four ways: the option that starts it, the raw answer bytes, the
// decoded flags and the words.
struct StatusCase {
  const char* state;  // as the printer's --state takes it
  unsigned char raw[4];
  // online, cover_open, feed_button, paper_near_end, paper_out, drawer_high, error, cutter_error,
  // unrecoverable_error, auto_recoverable_error
  int flags[10];
  const char* words;
};

// One condition can set several flags: paper-out also gives offline, paper near end and error. The
// pseudo-terminal test takes entry 1 by its index, so reordering the table changes what that test
// checks.
const StatusCase status_cases[] = {
    {"online", {0x12, 0x12, 0x12, 0x12}, {1, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "online"},
    {"paper-near-end,drawer-open",
     {0x16, 0x12, 0x12, 0x1E},
     {1, 0, 0, 1, 0, 1, 0, 0, 0, 0},
     "online, paper near end, drawer pin high"},
    {"paper-out",
     {0x1A, 0x72, 0x12, 0x7E},
     {0, 0, 0, 1, 1, 0, 1, 0, 0, 0},
     "offline, paper out, paper near end, error"},
    {"cover-open,error",
     {0x1A, 0x56, 0x1A, 0x12},
     {0, 1, 0, 0, 0, 0, 1, 1, 0, 0},
     "offline, cover open, error, cutter error"},
};

void expect_status(ravo_printer* printer, const StatusCase& c) {
  ravo_status status{};
  // A fatal failure leaves only this helper, so the caller still goes on to close the printer.
  ASSERT_EQ(ravo_query_status(printer, 2000, &status), RAVO_OK);
  for (int n = 0; n < 4; ++n) EXPECT_EQ(status.raw[n], c.raw[n]) << "DLE EOT " << n + 1;
  // The order must be that of StatusCase::flags, since the two lists are compared by position.
  const int flags[10] = {status.online,
                         status.cover_open,
                         status.feed_button,
                         status.paper_near_end,
                         status.paper_out,
                         status.drawer_high,
                         status.error,
                         status.cutter_error,
                         status.unrecoverable_error,
                         status.auto_recoverable_error};
  // Compared as vectors, so a failure prints both lists whole. The flags must be exactly 0 or 1.
  EXPECT_EQ(std::vector<int>(flags, flags + 10), std::vector<int>(c.flags, c.flags + 10));
  char words[200];
  // The result is the length without the closing NUL, 6 for "online".
  EXPECT_EQ(ravo_status_text(&status, words, sizeof words), static_cast<int>(std::string(c.words).size()));
  EXPECT_STREQ(words, c.words);
}

TEST(LibravoOverTcp, StatusIsDecodedFromThePrintersCondition) {
  // The condition is fixed when the program starts, so each case needs a printer and a folder of
  // its own.
  for (const StatusCase& c : status_cases) {
    SCOPED_TRACE(c.state);
    TempDir dir;
    Printer printer(dir, {"--tcp", "0", "--bind", "127.0.0.1", "--state", c.state});
    ASSERT_TRUE(printer.ready()) << printer.output();
    ravo_printer* opened = nullptr;
    ASSERT_EQ(ravo_open(printer.tcp_uri().c_str(), 2000, &opened), RAVO_OK);
    expect_status(opened, c);
    ravo_close(opened);
  }
}

// The printer's pty, its path given by a link in the test's folder.
TEST(LibravoOverPty, AJobEachOverSerialAndParallelAndStatusOverSerial) {
  TempDir dir;
  // The link gives the terminal a path known before the program starts, which both the serial and
  // the lpt URI can name.
  const std::string link = (dir.path() / "printer-tty").string();
  const StatusCase& condition = status_cases[1];
  Printer printer(dir, {"--pty", "--pty-link", link, "--state", condition.state});
  ASSERT_TRUE(printer.ready()) << printer.output();
  {
    SCOPED_TRACE("serial");
    Job job;
    ASSERT_EQ(ravo_job_text(job.job, "Über den Zähler\n"), 0);
    ASSERT_EQ(ravo_job_align(job.job, RAVO_ALIGN_CENTER), RAVO_OK);
    ASSERT_EQ(ravo_job_qr(job.job, "serial line 115200", 5, RAVO_QR_M), RAVO_OK);
    ASSERT_EQ(ravo_job_cut(job.job, 0), RAVO_OK);
    // The wait is for "pty: job of" here, since the default end message belongs to TCP
    // connections.
    const Bitmap page = printer.print_page("serial:" + link + "?baud=115200", job, "pty: job of");
    EXPECT_EQ(decode_symbol(page).text, "serial line 115200");
    EXPECT_EQ(printer.printed_text(), "Über den Zähler\n");
  }
  {
    SCOPED_TRACE("parallel");
    Job job;
    ASSERT_EQ(ravo_job_barcode(job.job, RAVO_BARCODE_EAN13, "400638133393"), RAVO_OK);
    ASSERT_EQ(ravo_job_cut(job.job, 0), RAVO_OK);
    // The same terminal opened as a parallel port. The expected text again has the check digit
    // added: 20 + 3 x 23 = 89, so 1.
    const Bitmap page = printer.print_page("lpt:" + link, job, "pty: job of");
    EXPECT_EQ(decode_symbol(page).text, "4006381333931");
  }
  {
    SCOPED_TRACE("status over serial");
    ravo_printer* opened = nullptr;
    ASSERT_EQ(ravo_open(("serial:" + link).c_str(), 2000, &opened), RAVO_OK);
    // Runs after both jobs, so it also shows that the line can be opened again and still carries
    // answers back.
    expect_status(opened, condition);
    ravo_close(opened);
  }
}

}  // namespace
