// rastertoravo without CUPS: raster files written with libcups's own writer go through the built filter,
// and its bytes are held against libravo's picture path for the same pixels (ravo_job_image_rgba,
// ravo_job_cut, ravo_job_drawer); blank rows, cuts, the drawer, the PPD's defaults and print head, the
// darkness, pages it refuses, and a job cancelled by SIGTERM.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cups/raster.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "cups_test_support.h"

namespace ravo::cups_test {
namespace {

// Each test makes its temporary folder under this one.
const fs::path build_dir = RAVO_TEST_BINARY_DIR;
const std::string filter_path = RAVO_FILTER;
const fs::path ppd_dir = RAVO_PPD_DIR;

// Levels that vary from pixel to pixel and row to row, with dark pixels in every row.
Page noise_page(std::uint32_t width, std::uint32_t height, std::uint32_t seed = 0) {
  Page page{width, height, Bytes(std::size_t{width} * height)};
  // Gives 0, 97, 194, 40 and so on, repeating after 251 pixels. The highest level is 250, so no
  // pixel is pure white and no row is blank. A different seed shifts the pattern, which tells two
  // pages apart.
  for (std::size_t i = 0; i < page.grey.size(); ++i) page.grey[i] = static_cast<std::uint8_t>((i + seed) * 97 % 251);
  return page;
}

struct Filtered {
  RunResult run;
  Bytes bytes;
};

// Writes the pages to one raster file and passes it to the filter with the arguments CUPS gives:
// job, user, title, copies, options, file. The file is overwritten by each call, so a folder
// serves many calls in turn. The exit status is left for the caller to check.
Filtered filter(const TempDir& dir, const std::vector<Page>& pages, const std::string& options,
                const std::string& ppd = "", bool compressed = false) {
  const std::string raster = (dir.path() / "page.ras").string();
  EXPECT_TRUE(write_raster(raster, pages, compressed));
  Filtered f;
  // PPD is set even when `ppd` is empty, so the filter gets a value from the test in every case.
  f.run = run({filter_path, "7", "user", "title", "1", options, raster}, {"PPD=" + ppd});
  f.bytes = Bytes(f.run.out.begin(), f.run.out.end());
  return f;
}

// Where two byte strings first differ, for the failure message.
std::string first_difference(const Bytes& a, const Bytes& b) {
  // With both ends given, the search stops at the shorter string. If one is the start of the
  // other, the offset reported is the shorter length.
  const auto [x, y] = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
  return "lengths " + std::to_string(a.size()) + " and " + std::to_string(b.size()) + ", first difference at " +
         std::to_string(x - a.begin());
}

// Cuts `count` columns from every row, starting at `first`; first + count must not pass the page's
// width. The result has default format fields, so the printable area is not carried over.
Page columns(const Page& page, std::uint32_t first, std::uint32_t count) {
  Page out{count, page.height, Bytes(std::size_t{count} * page.height)};
  for (std::uint32_t y = 0; y < page.height; ++y)
    std::copy_n(page.grey.begin() + std::ptrdiff_t(std::size_t{y} * page.width + first), count,
                out.grey.begin() + std::ptrdiff_t(std::size_t{y} * count));
  return out;
}

TEST(RasterFilter, ThePpdsPassCupsChecks) {
  for (const char* model : {"ravo-80mm.ppd", "ravo-58mm.ppd"}) {
    // The filter is checked by the tests here, not where CUPS would find it installed.
    const RunResult checked = run({RAVO_CUPSTESTPPD, "-I", "filters", (ppd_dir / model).string()});
    // On failure the checker's own output goes into the message, since it says which part of the
    // PPD it rejected.
    EXPECT_EQ(checked.status, 0) << model << "\n" << checked.out << checked.err;
    EXPECT_NE(checked.out.find("PASS"), std::string::npos) << checked.out;
  }
}

TEST(RasterFilter, PagesComeOutAsLibravosPicturePathMakesThem) {
  struct Row {
    Page page;
    const char* dither_option;
    int dither;
    bool compressed;
    const char* why;
  };
  // Takes the page by value, so each row below gets its own changed copy.
  auto with = [](Page page, unsigned bits, bool black) {
    page.bits = bits;
    page.black_space = black;
    return page;
  };
  const Row rows[] = {
      {noise_page(576, 600), "FloydSteinberg", RAVO_DITHER_FLOYD_STEINBERG, false,
       "8-bit grey, 576 dots: bands of 255, 255 and 90 rows, errors carried across the bands"},
      {with(noise_page(576, 300), 8, true), "Atkinson", RAVO_DITHER_ATKINSON, false, "8-bit black: 255 is full ink"},
      {noise_page(384, 256), "Bayer", RAVO_DITHER_BAYER, true,
       "a compressed stream; a band of 255 rows and one of 1, the pattern going on in the second"},
      {noise_page(100, 10), "Threshold", RAVO_DITHER_THRESHOLD, false, "a width that is no multiple of 8"},
      {with(noise_page(576, 300), 1, true), "Threshold", RAVO_DITHER_THRESHOLD, false, "1-bit black: 1 is a dot"},
      {with(noise_page(203, 50), 1, false), "FloydSteinberg", RAVO_DITHER_FLOYD_STEINBERG, false,
       "1-bit luminance: 1 is white"},
      {noise_page(16, 70000), "Threshold", RAVO_DITHER_THRESHOLD, false,
       "taller than GS v 0's 16-bit row count: bands of 255 all the way down"},
  };
  TempDir dir(build_dir);
  for (const Row& row : rows) {
    // Keeping blank rows makes the filter's output cover the full page height, as the expected
    // picture does.
    const Filtered f =
        filter(dir, {row.page}, std::string("BlankRows=Keep Dither=") + row.dither_option, "", row.compressed);
    EXPECT_EQ(f.run.status, 0) << row.why << "\n" << f.run.err;
    ExpectedJob expected;
    // For a 1-bit page the filter never sees the original greys, so the expected picture starts
    // from the black and white they were reduced to.
    expected.picture(printed_grey(row.page), row.page.width, 0, row.page.height, row.dither);
    expected.cut();
    EXPECT_TRUE(f.bytes == expected.bytes()) << row.why << ": " << first_difference(f.bytes, expected.bytes());
  }
}

TEST(RasterFilter, BlankRowsAboveAndBelowAreLeftOutUnlessKept) {
  // White rows 0-299, ink 300-499, white 500-539 (inside the content: kept), ink 540-599, white to 999.
  Page page = noise_page(576, 1000);
  auto whiten = [&](std::uint32_t from, std::uint32_t to) {
    std::fill(page.grey.begin() + std::ptrdiff_t(std::size_t{from} * 576),
              page.grey.begin() + std::ptrdiff_t(std::size_t{to} * 576), 255);
  };
  whiten(0, 300);
  whiten(500, 540);
  whiten(600, 1000);
  TempDir dir(build_dir);
  for (int dither : {RAVO_DITHER_THRESHOLD, RAVO_DITHER_FLOYD_STEINBERG}) {
    const std::string name = dither == RAVO_DITHER_THRESHOLD ? "Threshold" : "FloydSteinberg";
    const Filtered trimmed = filter(dir, {page}, "Dither=" + name);
    ExpectedJob content;
    // The content is rows 300 to 599, blank stretch included. Its picture starts at row 300, so
    // error diffusion has to begin there with nothing carried in.
    content.picture(page.grey, 576, 300, 300, dither);
    content.cut();
    EXPECT_TRUE(trimmed.bytes == content.bytes()) << name << ": " << first_difference(trimmed.bytes, content.bytes());

    const Filtered kept = filter(dir, {page}, "BlankRows=Keep Dither=" + name);
    ExpectedJob whole;
    whole.picture(page.grey, 576, 0, 1000, dither);
    whole.cut();
    EXPECT_TRUE(kept.bytes == whole.bytes()) << name << ": " << first_difference(kept.bytes, whole.bytes());
  }

  // A page without ink is no paper at all, and no cut; kept, it is its blank rows and a cut.
  Page white = noise_page(576, 300);
  std::fill(white.grey.begin(), white.grey.end(), 255);
  // With nothing to print, the two bytes of ESC @ are the whole output.
  EXPECT_EQ(filter(dir, {white}, "").bytes, (Bytes{0x1B, 0x40}));
  ExpectedJob blank;
  // The options name no dither, so this also fixes Floyd-Steinberg as the default.
  blank.picture(white.grey, 576, 0, 300, RAVO_DITHER_FLOYD_STEINBERG);
  blank.cut();
  EXPECT_EQ(filter(dir, {white}, "BlankRows=Keep").bytes, blank.bytes());
}

TEST(RasterFilter, CutsAndTheDrawerWhereTheOptionsSay) {
  // Different seeds and heights make swapped or repeated pages show up in the comparison.
  const Page first = noise_page(576, 100, 1), second = noise_page(576, 120, 2);
  // The expected job is written as a list of steps, replayed below in order on an ExpectedJob, so
  // a row reads as the sequence on paper.
  enum Step { page1, page2, cut, drawer_pin2, drawer_pin5 };
  struct Row {
    const char* options;
    std::vector<Step> steps;
    const char* why;
  } rows[] = {
      {"", {page1, page2, cut}, "by default one cut, after the job"},
      {"CutAfter=Page", {page1, cut, page2, cut}, "a cut after each page"},
      {"CutAfter=Never", {page1, page2}, "never cut"},
      {"CashDrawer=BeforeJob", {drawer_pin2, page1, page2, cut}, "the drawer on pin 2 opens before the first page"},
      {"CashDrawer=AfterJob DrawerPin=Pin5 CutAfter=Page",
       {page1, cut, page2, cut, drawer_pin5},
       "the drawer on pin 5 opens after the last cut"},
      {"cutafter=page dither=floydsteinberg", {page1, cut, page2, cut}, "option names and choices in any case"},
  };
  TempDir dir(build_dir);
  for (const Row& row : rows) {
    const Filtered f = filter(dir, {first, second}, row.options);
    EXPECT_EQ(f.run.status, 0) << row.why;
    ExpectedJob expected;
    for (Step step : row.steps) {
      // Each page is a picture call of its own, so dithering errors must not run from the first
      // page into the second.
      if (step == page1) expected.picture(first.grey, 576, 0, 100, RAVO_DITHER_FLOYD_STEINBERG);
      if (step == page2) expected.picture(second.grey, 576, 0, 120, RAVO_DITHER_FLOYD_STEINBERG);
      if (step == cut) expected.cut();
      // The library takes 0 for pin 2 and 1 for pin 5.
      if (step == drawer_pin2) expected.drawer(0);
      if (step == drawer_pin5) expected.drawer(1);
    }
    EXPECT_TRUE(f.bytes == expected.bytes()) << row.why << ": " << first_difference(f.bytes, expected.bytes());
  }
}

// The built PPD with some of its defaults changed, as lpadmin -o NAME-default=CHOICE changes a queue's.
std::string ppd_with_defaults(const TempDir& dir, const std::string& model,
                              const std::vector<std::pair<std::string, std::string>>& defaults) {
  std::ifstream in(ppd_dir / model);
  std::stringstream text;
  text << in.rdbuf();
  std::string ppd = text.str();
  for (const auto& [option, choice] : defaults) {
    const std::string key = "*Default" + option + ": ";
    const std::size_t at = ppd.find(key);
    EXPECT_NE(at, std::string::npos) << key;
    // A missing key has already failed the test; going on would use npos as a position in the
    // text.
    if (at == std::string::npos) continue;
    // Replaces what stands between the key and the end of its line, and leaves the newline in
    // place.
    ppd.replace(at + key.size(), ppd.find('\n', at) - at - key.size(), choice);
  }
  const fs::path path = dir.path() / ("changed-" + model);
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // filter is given its path.
  std::ofstream(path) << ppd;
  return path.string();
}

TEST(RasterFilter, ThePpdGivesTheDefaultsAndThePrintHead) {
  TempDir dir(build_dir);
  // Both values differ from what the filter does without a PPD, one cut after the job and
  // Floyd-Steinberg, so a default that was ignored would show.
  const std::string changed = ppd_with_defaults(dir, "ravo-80mm.ppd", {{"CutAfter", "Page"}, {"Dither", "Threshold"}});
  // An 80 mm page (640 dots) whose printable area starts 11.24 points in: the head's 576 dots from dot 32.
  Page wide = noise_page(640, 80);
  wide.imaging_left = 11.24f;
  // At 203 dpi 215.53 points are 607.7 dots, so the right edge is dot 608, and 608 - 32 = 576.
  wide.imaging_right = 215.53f;
  const Page head = columns(wide, 32, 576);
  {
    // Two pages are needed to tell a cut after each page from one after the job.
    const Filtered f = filter(dir, {wide, wide}, "", changed);
    ExpectedJob expected;
    for (int i = 0; i < 2; ++i) {
      expected.picture(head.grey, 576, 0, 80, RAVO_DITHER_THRESHOLD);
      expected.cut();
    }
    EXPECT_TRUE(f.bytes == expected.bytes()) << "the PPD's defaults: " << first_difference(f.bytes, expected.bytes());
  }
  {
    const Filtered f = filter(dir, {wide, wide}, "CutAfter=Job", changed);
    ExpectedJob expected;
    // The cut follows the job's option while the threshold still comes from the PPD: an option
    // overrides its own default and no other.
    expected.picture(head.grey, 576, 0, 80, RAVO_DITHER_THRESHOLD);
    expected.picture(head.grey, 576, 0, 80, RAVO_DITHER_THRESHOLD);
    expected.cut();
    EXPECT_TRUE(f.bytes == expected.bytes())
        << "the job's option over the PPD's default: " << first_difference(f.bytes, expected.bytes());
  }
  struct Row {
    const char* ppd;
    std::uint32_t width, first, count;
    const char* why;
  } rows[] = {
      {"ravo-58mm.ppd", 464, 40, 384, "58 mm, no printable area given: the head's 384 dots centred"},
      {"ravo-80mm.ppd", 300, 0, 300, "narrower than the head: every dot"},
  };
  for (const Row& row : rows) {
    const Page page = noise_page(row.width, 40);
    const std::string ppd = *row.ppd ? (ppd_dir / row.ppd).string() : "";
    const Filtered f = filter(dir, {page}, "BlankRows=Keep Dither=Threshold", ppd);
    ExpectedJob expected;
    // The expected picture is as wide as the columns kept, so a filter that sent the full page
    // width or padded a narrow page would differ in its row bytes.
    expected.picture(columns(page, row.first, row.count).grey, row.count, 0, 40, RAVO_DITHER_THRESHOLD);
    expected.cut();
    EXPECT_TRUE(f.bytes == expected.bytes()) << row.why << ": " << first_difference(f.bytes, expected.bytes());
  }
}

TEST(RasterFilter, DarknessScalesTheInkBeforeDithering) {
  // With the threshold a grey prints where it is below 128; darkness scales its ink (255 - grey) by 1/2,
  // 3/4, 1, 3/2 or 2, rounded.
  struct Row {
    const char* darkness;
    std::uint8_t grey;
    bool dots;
    const char* why;
  } rows[] = {
      {"Normal", 160, false, "160 stays 160"},
      {"Darker", 160, true, "ink 95 x 3/2 = 143: grey 112"},
      {"Darkest", 200, false, "ink 55 x 2 = 110: grey 145"},
      {"Darkest", 180, true, "ink 75 x 2 = 150: grey 105"},
      {"Normal", 100, true, "100 stays 100"},
      {"Lighter", 100, false, "ink 155 x 3/4 = 116: grey 139"},
      {"Lightest", 60, false, "ink 195 / 2 = 98: grey 157"},
      {"Lightest", 0, true, "black: ink 255 / 2 = 128, grey 127"},
  };
  TempDir dir(build_dir);
  for (const Row& row : rows) {
    // A single level fills the page, so with a threshold every pixel turns out alike and one flag
    // describes the result.
    Page page{64, 8, Bytes(64 * 8, row.grey)};
    // Several rows expect no dots at all; without BlankRows=Keep such a page would be dropped
    // instead of sent as white rows.
    const Filtered f = filter(dir, {page}, std::string("BlankRows=Keep Dither=Threshold Darkness=") + row.darkness);
    ExpectedJob expected;
    // The expected page is pure black or white, so the scaled greys in the table are settled by
    // the filter alone.
    expected.picture(Bytes(64 * 8, row.dots ? 0 : 255), 64, 0, 8, RAVO_DITHER_THRESHOLD);
    expected.cut();
    EXPECT_TRUE(f.bytes == expected.bytes()) << row.darkness << " " << int(row.grey) << ": " << row.why;
  }
}

TEST(RasterFilter, RefusesWhatItCannotPrint) {
  TempDir dir(build_dir);
  Page colour = noise_page(64, 8);
  // Makes write_raster() produce an RGB page with three colours; the grey levels themselves stay
  // the same.
  colour.bits_per_pixel = 24;
  const Filtered f = filter(dir, {colour}, "");
  EXPECT_EQ(f.run.status, 1);
  EXPECT_NE(f.run.err.find("ERROR:"), std::string::npos) << f.run.err;
  // The refusal comes after ESC @ has gone out, unlike the missing file below, which leaves the
  // output empty.
  EXPECT_EQ(f.bytes, (Bytes{0x1B, 0x40})) << "nothing after the initialisation";

  // Five entries, the program included, leave out the options argument.
  EXPECT_EQ(run({filter_path, "1", "user", "title", "1"}).status, 1) << "too few arguments";
  const RunResult missing = run({filter_path, "1", "u", "t", "1", "", (dir.path() / "none.ras").string()});
  EXPECT_EQ(missing.status, 1);
  EXPECT_TRUE(missing.out.empty());
}

// The filter's input on a pipe the test writes, so that SIGTERM comes while the filter waits for rows.
TEST(RasterFilter, SigtermStopsAtABandAndCuts) {
  TempDir dir(build_dir);
  // The header announces 2000 rows but 610 at most are sent, so the page is still unfinished when
  // the signal arrives.
  const Page page = noise_page(576, 2000);
  ::signal(SIGPIPE, SIG_IGN);  // the filter may end before it reads the last rows
  int input[2];
  ASSERT_EQ(::pipe(input), 0);
  // No file argument is given, so the filter reads its standard input, here the pipe's read end.
  Child child = start({filter_path, "7", "user", "title", "1", "Dither=Atkinson"}, {"PPD="}, "", input[0]);
  ::close(input[0]);
  ASSERT_GT(child.pid, 0);
  cups_raster_t* raster = cupsRasterOpen(input[1], CUPS_RASTER_WRITE);
  cups_page_header2_t header{};
  header.HWResolution[0] = header.HWResolution[1] = 203;
  header.cupsWidth = 576;
  header.cupsHeight = page.height;
  header.cupsBitsPerColor = header.cupsBitsPerPixel = 8;
  header.cupsBytesPerLine = 576;
  header.cupsColorSpace = CUPS_CSPACE_W;
  header.cupsNumColors = 1;
  ASSERT_TRUE(cupsRasterWriteHeader2(raster, &header));
  // 600 rows: two bands of 255 go out, 90 rows wait for the third.
  Bytes rows(page.grey.begin(), page.grey.begin() + 600 * 576);
  // The 345600 bytes are more than a pipe usually holds, so this call normally returns once the
  // filter has taken in much of them.
  ASSERT_EQ(cupsRasterWritePixels(raster, rows.data(), static_cast<unsigned>(rows.size())), rows.size());
  // ESC @ is 2 bytes, and each band has an 8-byte head and 255 rows of 576 / 8 = 72 bytes: 2 + 2 *
  // 18368 = 36738.
  const std::size_t two_bands = 2 + 2 * (8 + 72 * 255);
  RunResult early;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Waiting for both bands before the signal fixes how much has been printed. End-of-file or the
  // deadline also leaves the loop, and the size check below then fails.
  while (early.out.size() < two_bands && std::chrono::steady_clock::now() < deadline) {
    char buffer[65536];
    const ssize_t n = ::read(child.out, buffer, sizeof buffer);
    if (n <= 0) break;
    early.out.append(buffer, static_cast<std::size_t>(n));
  }
  // An exact match also shows that the 90 rows left over were held back and not sent as a short
  // band.
  ASSERT_EQ(early.out.size(), two_bands) << "two bands before the signal";
  ::kill(child.pid, SIGTERM);
  // The rows after the signal are not printed; then the input ends, as CUPS's earlier filter ends too.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // The result is not checked: the filter may have gone, and with SIGPIPE ignored the write then
  // fails instead of ending the test.
  cupsRasterWritePixels(raster, rows.data(), 576 * 10);
  cupsRasterClose(raster);
  ::close(input[1]);
  // Passing `early` puts the rest of the output behind the bytes already read, so the result holds
  // the whole stream.
  const RunResult result = finish(child, 20000, early);
  // A cancelled job ends with status 0, not as a failure.
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_NE(result.err.find("cancelled"), std::string::npos) << result.err;

  std::vector<Command> commands;
  std::string error;
  ASSERT_TRUE(split_commands(Bytes(result.out.begin(), result.out.end()), commands, error)) << error;
  // ESC @, two bands and the cut; a third raster command would mean that the waiting rows were
  // printed.
  ASSERT_EQ(commands.size(), 4u);
  EXPECT_EQ(commands[0].kind, Command::initialise);
  EXPECT_EQ(commands[1].rows, 255u);
  EXPECT_EQ(commands[2].rows, 255u);
  EXPECT_EQ(commands[3].kind, Command::cut) << "the paper cut after the last whole band";
  ExpectedJob expected;
  // 510 is two bands of 255 rows. Atkinson passes errors downwards only, so the rows below cannot
  // change these.
  expected.picture(page.grey, 576, 0, 510, RAVO_DITHER_ATKINSON);
  expected.cut();
  EXPECT_TRUE(Bytes(result.out.begin(), result.out.end()) == expected.bytes()) << "the bands are the page's first";
}

}  // namespace
}  // namespace ravo::cups_test
