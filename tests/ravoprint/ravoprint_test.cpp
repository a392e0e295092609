// ravoprint run as a process, as a person runs it: its exit codes and messages for bad usage, jobs in the
// order of the command line, status answers, sends over TCP and the serial pty, and previews held dot for dot
// against the virtual printer's own pages for the same bytes.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <ravo/ravo.h>

#include "run_program.h"
#include "virtual_printer.h"
#include "vp_support.h"

namespace ravo::ravoprint_testing {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// The tests start the program named by RAVOPRINT as a child process through run_program and judge
// its exit code, its two output streams and the files it leaves. Where a printer is needed, a
// virtual one runs inside the test process, so the child reaches it over a real connection and the
// printed pages land as PNG files in a temporary Folder. Expected bytes come from making the
// matching libravo calls directly on a Job; expected pages are compared after decoding. Folder is
// declared ahead of the printer that writes into it, because destruction runs in reverse and the
// directory has to outlive its writer.
const std::string program = RAVOPRINT;

// The argument list is taken by value, so the program's path can be put in front without changing
// the caller's vector. What the caller passes starts at the subcommand.
Ran ravoprint(std::vector<std::string> args, const RunOptions& options = {}) {
  args.insert(args.begin(), program);
  return run_program(args, options);
}

// Reads in binary, so zero bytes and line ends arrive unchanged. A file that cannot be opened
// reads as an empty string, so an output that was not written shows up as a mismatch against the
// expected bytes.
std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The stream is a temporary that closes at the end of the statement, so the bytes are in the file
// before a child process is started to read it.
void write_file(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// A fresh directory for one test, removed with everything in it when the object goes out of scope,
// also when an ASSERT leaves the test early.
struct Folder {
  fs::path path;
  Folder() {
    // mkdtemp replaces the six X's in place, so the template has to be a writable array and not a
    // pointer to a literal.
    char name[] = "/tmp/ravoprint-test-XXXXXX";
    path = ::mkdtemp(name);
  }
  ~Folder() {
    // The overload that takes an error code does not throw when removal fails; an exception
    // leaving a destructor would end the whole test run.
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
};

// The virtual printer on a loopback port of its own, writing its pages into the test's folder.
struct Printer {
  vprinter::VirtualPrinter printer;
  std::string uri;
  explicit Printer(const fs::path& out, int width = 576) : printer(options(out, width)) {
    // Port 0 lets the system pick a free port, so tests running at the same time do not collide.
    // start_tcp answers with an error text, and an empty one means it is listening.
    EXPECT_EQ(printer.start_tcp("127.0.0.1", 0), "");
    // The port is known only once the printer listens, so the URI is put together after start_tcp.
    uri = "tcp://127.0.0.1:" + std::to_string(printer.tcp_port());
  }
  // Static, so that tests which build a VirtualPrinter themselves, for a fault or for the pty,
  // start from the same settings.
  static vprinter::Options options(const fs::path& out, int width) {
    vprinter::Options o;
    o.out_dir = out.string();
    o.paper_width = width;
    // A callback that does nothing keeps the printer's log out of the test output.
    o.log = [](const std::string&) {};
    return o;
  }
  // Waits for the jobs to end (the connection closed), then the pages written so far.
  std::vector<std::string> pages_after(std::uint64_t jobs) {
    // The child may have exited before the printer has finished with its connection, so the count
    // is polled. The steady clock keeps the ten seconds right even if the system time is changed
    // meanwhile.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (printer.jobs() < jobs && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Equality, not "at least": a run that opened one connection too many fails here as well as
    // one that never arrived.
    EXPECT_EQ(printer.jobs(), jobs);
    return printer.pages();
  }
};

// A job built through libravo, call by call, to hold ravoprint's bytes against.
struct Job {
  ravo_job* job = nullptr;
  // A failed ravo_job_new is reported without stopping the test. The profile has to match the one
  // the command line under test uses, since the two byte strings are compared whole.
  explicit Job(const char* profile = "80mm") { EXPECT_EQ(ravo_job_new(profile, &job), RAVO_OK); }
  ~Job() { ravo_job_free(job); }
  // Copies the job so far by its explicit length, because printer commands may contain zero bytes
  // that would end a C string. Reading does not use the job up: it can be called twice, as the
  // two-copies test does.
  std::string bytes() const {
    std::size_t length = 0;
    const unsigned char* b = ravo_job_bytes(job, &length);
    return std::string(reinterpret_cast<const char*>(b), length);
  }
};

// Compares two decoded pages. The ASSERTs return from this function only, so a caller goes on to
// its next page after a mismatch in size.
void expect_same_dots(const vprinter::Bitmap& preview, const vprinter::Bitmap& printed, const std::string& what) {
  ASSERT_EQ(preview.width, printed.width) << what;
  ASSERT_EQ(preview.height, printed.height) << what;
  // Both dimensions are settled before the loop, which indexes the printed dots by the size of the
  // preview's.
  std::size_t differing = 0;
  // Counts the differences instead of stopping at the first, so a failure tells a single stray dot
  // from a wholly different page.
  for (std::size_t i = 0; i < preview.dots.size(); ++i) differing += preview.dots[i] != printed.dots[i];
  EXPECT_EQ(differing, 0u) << what;
  // Two blank pages of one size would match perfectly, so the printed page must also hold at least
  // one inked dot.
  std::size_t ink = 0;
  for (auto d : printed.dots) ink += d != 0;
  EXPECT_GT(ink, 0u) << what << ": the page has something on it";
}

TEST(RavoprintUsage, BadUsageIsExitCodeTwoWithAClearMessageAndReachesNoPrinter) {
  Folder folder;
  // A listening printer stands behind the rows that use uri, so a command that connected before
  // checking its arguments would be counted as a job.
  Printer printer(folder.path);
  const std::string uri = printer.uri;
  struct Row {
    std::vector<std::string> args;
    // A fragment looked for anywhere in standard error. Where the wording is not fixed here, it is
    // just the option's name or the path.
    std::string said;
  };
  // Values are wrong in different ways: port 99999 exceeds 65535, ITF needs an even number of
  // digits and gets five, and UPC-A gets twelve characters of which two are letters. In row 13
  // only the check digit is off: weighting the first twelve digits 1, 3, 1, 3 and so on gives
  // 4+0+0+18+3+24+1+9+3+9+9+9 = 89, so the last digit would have to be 1, not 2.
  const Row rows[] = {
      /* 0*/ {{"frobnicate"}, "unknown subcommand 'frobnicate'"},
      /* 1*/ {{}, "A subcommand is required"},
      /* 2*/ {{"status"}, "URI is required"},
      /* 3*/ {{"print", "--text", "x"}, "URI is required"},
      /* 4*/ {{"status", "http://printer.example/"}, "'http://printer.example/' is no printer URI"},
      /* 5*/ {{"send", "COM3", "job.bin"}, "'COM3' is no printer URI"},
      /* 6*/ {{"status", "tcp://127.0.0.1:99999"}, "'tcp://127.0.0.1:99999' is not a valid printer URI"},
      /* 7*/ {{"print", uri, "/nonexistent/receipt.txt"}, "no such file: /nonexistent/receipt.txt"},
      /* 8*/ {{"send", uri, "/nonexistent/job.bin"}, "/nonexistent/job.bin"},
      /* 9*/ {{"preview", "/nonexistent/job.bin", "-o", "out.png"}, "no such file: /nonexistent/job.bin"},
      /*10*/ {{"print", uri, "--barcode", "qrcode:123"}, "unknown barcode kind 'qrcode'"},
      /*11*/ {{"print", uri, "--barcode", "400638133393"}, "a barcode is KIND:DATA"},
      /*12*/ {{"print", uri, "--barcode", "ean13:12345"}, "'12345' is not valid EAN-13 data"},
      /*13*/ {{"print", uri, "--barcode", "ean13:4006381333932"}, "'4006381333932' is not valid EAN-13 data"},
      /*14*/ {{"print", uri, "--text", "ok", "--barcode", "upca:1234567890AB"}, "is not valid UPC-A data"},
      /*15*/ {{"encode", "--barcode", "itf:12345", "-o", "x.bin"}, "'12345' is not valid ITF data"},
      /*16*/ {{"print", uri, "--align", "middle", "--text", "x"}, "unknown alignment 'middle'"},
      /*17*/ {{"print", uri, "--dither", "sepia", "--text", "x"}, "unknown dither 'sepia'"},
      /*18*/ {{"print", uri, "--profile", "112mm", "--text", "x"}, "unknown profile '112mm'"},
      /*19*/ {{"print", uri, "--copies", "0", "--text", "x"}, "--copies"},
      /*20*/ {{"print", uri}, "nothing to print"},
      /*21*/ {{"encode", "--text", "x"}, "--output is required"},
      /*22*/ {{"preview", "-o", "out.png", "--width", "500"}, "--width"},
      /*23*/ {{"status", uri, "--timeout", "-1"}, "--timeout"},
      /*24*/ {{"print", uri, "--text"}, "--text"},
  };
  // EXPECT rather than ASSERT throughout, so one failing row does not hide the others. The index
  // printed matches the number beside the row in the table.
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    const Ran ran = ravoprint(rows[i].args);
    EXPECT_EQ(ran.exit_code, 2) << "row " << i << ": " << ran.err;
    EXPECT_NE(ran.err.find(rows[i].said), std::string::npos) << "row " << i << ": " << ran.err;
    // rfind with position 0 can match only at the very start, which makes this a prefix test: the
    // message must begin with the program's name.
    EXPECT_EQ(ran.err.rfind("ravoprint", 0), 0u) << "row " << i << ": " << ran.err;
    EXPECT_EQ(ran.out, "") << "row " << i;
  }
  // The printer is stopped before its count is read, so the zero covers the whole run of rows.
  printer.printer.stop();
  EXPECT_EQ(printer.printer.jobs(), 0u) << "no bad command line reached the printer";
}

TEST(RavoprintUsage, HelpAndVersion) {
  const Ran version = ravoprint({"--version"});
  EXPECT_EQ(version.exit_code, 0);
  // The s suffix makes the first operand a std::string; without it two character pointers would be
  // added, which does not compile. The number must equal that of the libravo this test is linked
  // with.
  EXPECT_EQ(version.out, "ravoprint "s + ravo_version() + "\n");
  const Ran help = ravoprint({"--help"});
  EXPECT_EQ(help.exit_code, 0);
  for (const char* word : {"discover", "status", "print", "send", "set-network", "preview", "encode", "Exit codes"})
    EXPECT_NE(help.out.find(word), std::string::npos) << word;
  struct Row {
    const char* subcommand;
    // A detail that belongs to this subcommand's own help, so the general help text printed in its
    // place would be noticed.
    const char* mentions;
  };
  for (const Row& row :
       {Row{"discover", "--wait"}, Row{"status", "--json"}, Row{"print", "--barcode KIND:DATA"}, Row{"send", "64 KiB"},
        Row{"set-network", "GATEWAY"}, Row{"preview", "OUT-1.png"}, Row{"encode", "--output"}}) {
    const Ran ran = ravoprint({row.subcommand, "--help"});
    EXPECT_EQ(ran.exit_code, 0) << row.subcommand;
    EXPECT_NE(ran.out.find(std::string("ravoprint ") + row.subcommand), std::string::npos) << ran.out;
    EXPECT_NE(ran.out.find(row.mentions), std::string::npos) << ran.out;
  }
}

TEST(RavoprintFailures, AFailedCallIsExitCodeOneWithTheLibrarysWordsAndTheSystemsError) {
  Folder folder;
  // A port that was free a moment ago: nothing listens there.
  int free_port = 0;
  {
    // The inner block ends the probe's life after its port number has been copied out. By the time
    // ravoprint runs, the listener is gone and the connection is refused.
    Printer probe(folder.path);
    free_port = probe.printer.tcp_port();
    probe.printer.stop();
  }
  const std::string refused = "tcp://127.0.0.1:" + std::to_string(free_port);
  Ran ran = ravoprint({"print", refused, "--text", "hello"});
  EXPECT_EQ(ran.exit_code, 1) << ran.err;
  // The whole of standard error is compared, so an extra line or a changed error number fails. 111
  // is ECONNREFUSED on Linux.
  EXPECT_EQ(ran.err,
            "ravoprint: " + refused + ": connection refused or device busy (os error 111: Connection refused)\n");

  ran = ravoprint({"status", "serial:/nonexistent/ttyUSB9"});
  EXPECT_EQ(ran.exit_code, 1) << ran.err;
  EXPECT_EQ(
      ran.err,
      "ravoprint: serial:/nonexistent/ttyUSB9: no such device, host or file (os error 2: No such file or directory)\n");

  // The command line itself is well formed, and the missing directory shows only when the output
  // is opened. That makes it a failed call with exit code 1, unlike a missing input file, which is
  // bad usage with exit code 2.
  ran = ravoprint({"encode", "--text", "x", "-o", (folder.path / "no" / "such" / "dir.bin").string()});
  EXPECT_EQ(ran.exit_code, 1) << ran.err;
  EXPECT_NE(ran.err.find("input/output error (os error 2: No such file or directory)"), std::string::npos) << ran.err;

  // The file starts with the PNG signature but holds no picture after it. It exists and is named
  // like a picture, so the fault surfaces in decoding and not in the check of the arguments.
  write_file(folder.path / "broken.png", "\x89PNG\r\n\x1a\n not really");
  ran = ravoprint({"encode", (folder.path / "broken.png").string(), "-o", (folder.path / "x.bin").string()});
  EXPECT_EQ(ran.exit_code, 1) << ran.err;
  EXPECT_NE(ran.err.find("broken.png: undecodable or unusable picture"), std::string::npos) << ran.err;
}

TEST(RavoprintJobs, FilesAndItemsComeOutInTheOrderOfTheCommandLine) {
  Folder folder;
  write_file(folder.path / "head.txt", "Café crème\n1 x Croissant");      // no last newline: one is added
  write_file(folder.path / "tail.txt", "Merci\r\nA bient\xc3\xb4t\r\n");  // lines ended as on Windows
  const std::string head = (folder.path / "head.txt").string(), tail = (folder.path / "tail.txt").string();
  const std::string out = (folder.path / "job.bin").string();
  // Alignment and style take effect from where they stand and stay on for what follows, while
  // --profile is given last and still governs the whole job, as the expected job opened with
  // "58mm" shows.
  const Ran ran = ravoprint({"encode",
                             head,
                             "--align",
                             "center",
                             "--double",
                             "--text",
                             "TOTAL",
                             "--qr",
                             "https://example.com/r/1",
                             "--align",
                             "right",
                             "--text",
                             "after the code",
                             "--barcode",
                             "code128:ABC-123",
                             "--bold",
                             "--text",
                             "bold now",
                             tail,
                             "--cut",
                             "--drawer",
                             "-o",
                             out,
                             "--profile",
                             "58mm"});
  ASSERT_EQ(ran.exit_code, 0) << ran.err;
  EXPECT_EQ(ran.err, "");

  Job expected("58mm");
  ravo_job_text(expected.job, "Café crème\n1 x Croissant\n");
  ravo_job_align(expected.job, RAVO_ALIGN_CENTER);
  // The single option --double stands for both the width and the height flag.
  ravo_job_style(expected.job, RAVO_STYLE_DOUBLE_WIDTH | RAVO_STYLE_DOUBLE_HEIGHT);
  ravo_job_text(expected.job, "TOTAL\n");
  // No size or error correction is given on the command line, so 6 and RAVO_QR_M here pin down
  // ravoprint's defaults.
  ravo_job_qr(expected.job, "https://example.com/r/1", 6, RAVO_QR_M);
  ravo_job_align(expected.job, RAVO_ALIGN_RIGHT);
  ravo_job_text(expected.job, "after the code\n");
  ravo_job_barcode(expected.job, RAVO_BARCODE_CODE128, "ABC-123");
  // Styles add up: --bold comes after --double and joins it, so all three flags are set in one
  // call rather than bold alone.
  ravo_job_style(expected.job, RAVO_STYLE_DOUBLE_WIDTH | RAVO_STYLE_DOUBLE_HEIGHT | RAVO_STYLE_BOLD);
  ravo_job_text(expected.job, "bold now\n");
  // The tail file prints right-aligned, double and bold, since nothing before it switches those
  // off. Its Windows line ends have become plain newlines, and no extra one is added because it
  // already ends in one.
  ravo_job_text(expected.job, "Merci\nA bient\xc3\xb4t\n");
  ravo_job_cut(expected.job, 0);
  ravo_job_drawer(expected.job, 0);
  EXPECT_EQ(slurp(out), expected.bytes());
}

TEST(RavoprintJobs, PrintSendsTheJobEncodeWritesAndAFileUriGetsTheSameBytes) {
  Folder folder;
  Printer printer(folder.path);
  const fs::path picture = folder.path / "dot.bmp";
  // A 2 x 2 BMP of 24 bits, black top-left: a picture file the way a user has one.
  const unsigned char bmp[] = {
      'B', 'M', 70, 0,   0,   0,   0, 0,  0, 0, 54, 0, 0,   0,   40,  0,   0,   0,   2, 0, 0,
      0,   2,   0,  0,   0,   1,   0, 24, 0, 0, 0,  0, 0,   16,  0,   0,   0,   0,   0, 0, 0,
      0,   0,   0,  0,   0,   0,   0, 0,  0, 0, 0,  0, 255, 255, 255, 255, 255, 255, 0, 0,  // bottom row: white, white
      0,   0,   0,  255, 255, 255, 0, 0};                                                   // top row: black, white
  // The length is passed explicitly because the array contains zero bytes that would otherwise cut
  // the string short.
  write_file(picture, std::string(reinterpret_cast<const char*>(bmp), sizeof bmp));
  // A lone "-" stands for standard input and takes its place among the items like a file. --copies
  // and --cut apply to the list as a whole.
  const std::vector<std::string> items = {picture.string(), "-", "--text", "Thank you", "--copies", "2", "--cut"};
  // The three commands share their items and differ only in where the bytes go: a file by -o, the
  // printer over TCP, and a file named by URI.
  std::vector<std::string> encode = {"encode"}, print = {"print", printer.uri},
                           to_file = {"print", "file:" + (folder.path / "via-uri.bin").string()};
  for (const auto& i : items) encode.push_back(i), print.push_back(i), to_file.push_back(i);
  encode.insert(encode.end(), {"-o", (folder.path / "encoded.bin").string()});
  RunOptions with_stdin;
  // Standard input can be read only once per process, yet the text is expected in both copies, so
  // ravoprint has to build the job once and repeat it.
  with_stdin.input = "from standard input\n";
  for (const auto& args : {encode, print, to_file}) {
    const Ran ran = ravoprint(args, with_stdin);
    EXPECT_EQ(ran.exit_code, 0) << ran.err;
  }
  Job one;
  // No --dither is given, so this fixes Floyd-Steinberg as the default for pictures.
  ravo_job_image_file(one.job, picture.c_str(), RAVO_DITHER_FLOYD_STEINBERG);
  ravo_job_text(one.job, "from standard input\n");
  ravo_job_text(one.job, "Thank you\n");
  ravo_job_cut(one.job, 0);
  // Two copies are the complete job twice over, whatever opens it included, and not a job with its
  // items doubled.
  const std::string expected = one.bytes() + one.bytes();
  EXPECT_EQ(slurp(folder.path / "encoded.bin"), expected);
  EXPECT_EQ(slurp(folder.path / "via-uri.bin"), expected);
  // Two copies, each cut: two pages on the printer, both the preview's of the encoded bytes.
  const auto pages = printer.pages_after(1);
  // Both pages came over a single connection, since one job was waited for. ASSERT, because the
  // loop below indexes the pages by number.
  ASSERT_EQ(pages.size(), 2u);
  const Ran preview =
      ravoprint({"preview", (folder.path / "encoded.bin").string(), "-o", (folder.path / "p.png").string()});
  ASSERT_EQ(preview.exit_code, 0) << preview.err;
  for (int i = 0; i < 2; ++i)
    expect_same_dots(vprinter::testing::read_png((folder.path / ("p-" + std::to_string(i + 1) + ".png")).string()),
                     vprinter::testing::read_png(pages[i]), "copy " + std::to_string(i + 1));
}

// Exit code 3 means the printer answered but cannot print now. A warning such as paper near its
// end stays at 0, and an open drawer is not even mentioned in the words, so scripts can rely on
// the code alone.
TEST(RavoprintStatus, WordsJsonAndTheExitCodeFollowThePrintersCondition) {
  Folder folder;
  Printer printer(folder.path);
  struct Row {
    std::uint32_t conditions;
    int exit_code;
    std::string words;
    std::string json_field;
  };
  using namespace vprinter;
  const Row rows[] = {
      {0, 0, "online", "\"online\": true"},
      {Condition::paper_near_end, 0, "online, paper near end", "\"paper_near_end\": true"},
      {Condition::drawer_open, 0, "online", "\"ready\": true"},
      {Condition::paper_out, 3, "paper out", "\"paper_out\": true"},
      {Condition::cover_open, 3, "cover open", "\"cover_open\": true"},
      {Condition::error, 3, "error", "\"ready\": false"},
  };
  for (const Row& row : rows) {
    // Each run of ravoprint connects anew, so a condition set here is in force for both the plain
    // and the JSON query below.
    printer.printer.status().set(row.conditions);
    const Ran words = ravoprint({"status", printer.uri});
    EXPECT_EQ(words.exit_code, row.exit_code) << row.words << ": " << words.out << words.err;
    EXPECT_NE(words.out.find(row.words), std::string::npos) << words.out;
    // The plain answer must not contain JSON; a brace anywhere would show the two forms mixed.
    EXPECT_EQ(words.out.find('{'), std::string::npos);
    const Ran json = ravoprint({"status", printer.uri, "--json"});
    EXPECT_EQ(json.exit_code, row.exit_code) << json.out << json.err;
    EXPECT_NE(json.out.find(row.json_field), std::string::npos) << json.out;
    EXPECT_NE(json.out.find("\"raw\": ["), std::string::npos) << json.out;
    EXPECT_EQ(json.out.front(), '{');
  }
  // The last row left the error condition set, so it is cleared before the raw bytes are compared
  // with those of a printer in good order.
  printer.printer.status().set(0);
  const Ran online = ravoprint({"status", printer.uri, "--json"});
  EXPECT_NE(online.out.find("\"raw\": [18, 18, 18, 18]"), std::string::npos) << online.out;
}

TEST(RavoprintStatus, APrinterThatNeverAnswersTimesOutWithExitCodeOne) {
  Folder folder;
  // Built without the Printer helper, since the fault has to be in the options before the printer
  // is constructed from them.
  vprinter::Options o = Printer::options(folder.path, 576);
  o.faults.status_never = true;
  vprinter::VirtualPrinter silent(o);
  ASSERT_EQ(silent.start_tcp("127.0.0.1", 0), "");
  const std::string uri = "tcp://127.0.0.1:" + std::to_string(silent.tcp_port());
  const Ran ran = ravoprint({"status", uri, "--timeout", "300"});
  EXPECT_EQ(ran.exit_code, 1);
  // No system error follows the words here, unlike a refused connection: the connection stood and
  // only the answer was missing.
  EXPECT_EQ(ran.err, "ravoprint: " + uri + ": timed out\n");
}

TEST(RavoprintSerial, PrintAndStatusOverTheVirtualPrintersPty) {
  Folder folder;
  // The Printer helper would start a TCP listener, so this test builds the printer itself and
  // gives it a pty only.
  vprinter::VirtualPrinter printer(Printer::options(folder.path, 576));
  std::string pty;
  // start_pty fills pty with the device path, which then goes into the serial: URI.
  ASSERT_EQ(printer.start_pty("pty", pty), "");
  printer.status().set(vprinter::Condition::paper_near_end);
  // Only the status query names a baud rate; the print below leaves it out, so both forms of the
  // URI are exercised.
  const Ran status = ravoprint({"status", "serial:" + pty + "?baud=115200"});
  EXPECT_EQ(status.exit_code, 0) << status.err;
  EXPECT_EQ(status.out, "online, paper near end\n");
  const Ran print = ravoprint({"print", "serial:" + pty, "--text", "over the serial line", "--cut"});
  EXPECT_EQ(print.exit_code, 0) << print.err;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Waits for the page itself rather than for a count of jobs. The --cut in the command is what
  // ends the page, so it can appear without any further input.
  while (printer.pages().empty() && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(printer.pages().size(), 1u);
  // The reference page is made by encoding the same items to a file and previewing that, so the
  // serial line is the only difference between the two.
  const Ran encoded =
      ravoprint({"encode", "--text", "over the serial line", "--cut", "-o", (folder.path / "s.bin").string()});
  ASSERT_EQ(ravoprint({"preview", (folder.path / "s.bin").string(), "-o", (folder.path / "s.png").string()}).exit_code,
            0);
  expect_same_dots(vprinter::testing::read_png((folder.path / "s.png").string()),
                   vprinter::testing::read_png(printer.pages()[0]), "serial page");
}

TEST(RavoprintSend, TheFileGoesAsItIsWithAProgressBarOnlyOnATerminal) {
  Folder folder;
  // Grows line by line until it passes 204800 bytes, well over the size at which a bar appears.
  // Every line opens with ESC a and a value cycling through 0, 1 and 2, so zero bytes are in the
  // data too. The literal is split after \x1b because the letter a is a hex digit and would be
  // read as part of the escape.
  std::string big;
  for (int i = 0; big.size() <= 200 * 1024; ++i)
    big +=
        "\x1b"
        "a" +
        std::string(1, static_cast<char>(i % 3)) + "line " + std::to_string(i) + "\n";
  write_file(folder.path / "big.bin", big);
  const std::string copy = (folder.path / "copy.bin").string();

  const Ran quiet = ravoprint({"send", "file:" + copy, (folder.path / "big.bin").string()});
  EXPECT_EQ(quiet.exit_code, 0) << quiet.err;
  EXPECT_EQ(quiet.err, "") << "no bar when standard error is a file";
  EXPECT_EQ(slurp(copy), big);

  RunOptions terminal;
  terminal.error_on_terminal = true;
  // The first run's copy is removed, so the comparison below cannot pass on a file left over from
  // it.
  fs::remove(copy);
  const Ran shown = ravoprint({"send", "file:" + copy, (folder.path / "big.bin").string()}, terminal);
  EXPECT_EQ(shown.exit_code, 0) << shown.err;
  EXPECT_EQ(slurp(copy), big);
  // The final state must show the exact byte count on both sides of the slash, so a bar that stops
  // short of the end fails.
  EXPECT_NE(shown.err.find("100% " + std::to_string(big.size()) + "/" + std::to_string(big.size()) + " bytes"),
            std::string::npos)
      << shown.err;
  EXPECT_NE(shown.err.find("[########################################]"), std::string::npos) << shown.err;
  // Each redraw returns to the start of the line with a carriage return. More than ten of them
  // shows the bar moved during the send and was not drawn once at the end.
  EXPECT_GT(std::count(shown.err.begin(), shown.err.end(), '\r'), 10) << "redrawn as it goes";

  // 64 KiB is not over 64 KiB: no bar even on a terminal.
  write_file(folder.path / "small.bin", std::string(64 * 1024, 'x'));
  const Ran small = ravoprint({"send", "file:" + copy, (folder.path / "small.bin").string()}, terminal);
  EXPECT_EQ(small.exit_code, 0);
  EXPECT_EQ(small.err, "");
}

TEST(RavoprintPreview, PagesAreTheVirtualPrintersOwnDotForDot) {
  Folder folder;
  // A receipt with text in several styles, a barcode, a QR code and a picture, cut twice: two pages.
  std::string rgba;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 200; ++x) {
      // A ramp from black to white across the row: x = 0 gives 0, x = 100 gives 25500 / 199 = 128,
      // and x = 199 gives 255. Mid greys make the page depend on the dithering.
      const auto grey = static_cast<char>((x * 255) / 199);
      rgba += std::string{grey, grey, grey, '\xff'};
    }
  // Both paper widths are run, each with the profile that belongs to it, because the width decides
  // where centred items fall.
  for (const int width : {576, 384}) {
    Job job(width == 576 ? "80mm" : "58mm");
    ravo_job_align(job.job, RAVO_ALIGN_CENTER);
    // 800 is the length of a row in bytes: 200 pixels of four bytes each.
    ravo_job_image_rgba(job.job, reinterpret_cast<const unsigned char*>(rgba.data()), 200, 64, 800,
                        RAVO_DITHER_ATKINSON);
    ravo_job_style(job.job, RAVO_STYLE_BOLD | RAVO_STYLE_DOUBLE_WIDTH);
    ravo_job_text(job.job, "RAVO COFFEE\n");
    ravo_job_style(job.job, 0);
    // Twelve digits are accepted without the check digit; the usage test shows that a thirteenth
    // is refused when it is wrong.
    ravo_job_barcode(job.job, RAVO_BARCODE_EAN13, "400638133393");
    ravo_job_cut(job.job, 1);
    ravo_job_text(job.job, "page two, Grüße\n");
    ravo_job_qr(job.job, "https://example.com/receipt/42", 4, RAVO_QR_Q);
    ravo_job_cut(job.job, 0);
    const fs::path bytes = folder.path / ("job" + std::to_string(width) + ".bin");
    write_file(bytes, job.bytes());

    // One directory per width keeps the second printer's pages apart from the first's.
    const fs::path out = folder.path / std::to_string(width);
    fs::create_directories(out);
    Printer printer(out, width);
    const Ran sent = ravoprint({"send", printer.uri, bytes.string()});
    ASSERT_EQ(sent.exit_code, 0) << sent.err;
    const auto pages = printer.pages_after(1);
    ASSERT_EQ(pages.size(), 2u);

    const std::string png = (out / "preview.png").string();
    // The preview has no printer to ask, so it is told the width. It must equal the one the
    // virtual printer was built with, or the sizes differ before any dot is compared.
    const Ran preview = ravoprint({"preview", bytes.string(), "-o", png, "--width", std::to_string(width)});
    ASSERT_EQ(preview.exit_code, 0) << preview.err;
    // The text stops after the x, which leaves the page's height open.
    EXPECT_NE(preview.out.find("page: " + (out / "preview-1.png").string() + " (" + std::to_string(width) + "x"),
              std::string::npos)
        << preview.out;
    EXPECT_NE(preview.out.find("page: " + (out / "preview-2.png").string()), std::string::npos) << preview.out;
    EXPECT_FALSE(fs::exists(png)) << "several pages are numbered";
    for (int i = 0; i < 2; ++i)
      expect_same_dots(vprinter::testing::read_png((out / ("preview-" + std::to_string(i + 1) + ".png")).string()),
                       vprinter::testing::read_png(pages[i]),
                       std::to_string(width) + " dots, page " + std::to_string(i + 1));
  }
}

TEST(RavoprintPreview, OnePageFromStandardInputIsWrittenUnderTheGivenName) {
  Folder folder;
  Job job;
  ravo_job_text(job.job, "just one page\n");
  const std::string png = (folder.path / "one.png").string();
  RunOptions options;
  // No job file is named on the command line, so preview takes the bytes from standard input.
  options.input = job.bytes();
  const Ran ran = ravoprint({"preview", "-o", png}, options);
  ASSERT_EQ(ran.exit_code, 0) << ran.err;
  // Tested as a prefix. A single page keeps the given name without a number, and with no --width
  // the page is 576 dots wide.
  EXPECT_EQ(ran.out.rfind("page: " + png + " (576x", 0), 0u) << ran.out;
  const auto page = vprinter::testing::read_png(png);
  // Runs the same bytes through the virtual printer inside this process, with no connection in
  // between, for a page to compare with.
  const auto direct = vprinter::testing::run(vprinter::testing::Bytes(options.input.begin(), options.input.end()));
  ASSERT_EQ(direct.pages.size(), 1u);
  expect_same_dots(page, direct.pages[0], "from standard input");

  // ESC @ only resets a printer and marks no dot, so there is no page to write. That counts as a
  // failure, exit code 1, and not as an empty success.
  const Ran nothing = ravoprint({"preview", "-o", png}, RunOptions{"\x1b@", false, 60, {}});
  EXPECT_EQ(nothing.exit_code, 1);
  EXPECT_NE(nothing.err.find("print nothing"), std::string::npos) << nothing.err;
}

}  // namespace
}  // namespace ravo::ravoprint_testing
