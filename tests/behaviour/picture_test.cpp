// DownLogo through the exported Com and Lpt members: the bytes that reach the printer for pictures in
// every lossless form both builds read, held against the pixel-by-pixel reference. The same program
// text runs against the Linux library and against the DLL under Wine, so both builds send the same bytes.

#include <gtest/gtest.h>

#include <future>
#include <string>

#include "RavoPrinterDll.h"
#include "blocks_jpeg.h"
#include "picture_files.h"
#include "picture_reference.h"
#include "printer_line.h"

namespace {

using namespace ravo::testing;

// Writes generated pictures to temporary files, prints them through the exported functions and
// compares the printer's bytes with those the reference computes from the same pixels. The fixture
// holds one COM and one LPT port open, both under id 1, for the DownLogo tests. The unified-handle
// tests open a further line of index 1 beside them and read it while the call is still writing.
// Files that are damaged, absent or too wide must give a fixed result and leave the line silent.
const std::vector<std::uint32_t> mixed = {0x000000, 0xFFFFFF, 0x797979, 0x7A7A7A, 0x7A11FF,
                                          0x7A1200, 0xC8C8C8, 0x0000FF, 0xFF0000, 0xFEFFFF};

class Pictures : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(serial->ready() && parallel->ready());
    // The tests pass the literal id 1, so both opens must return exactly that; a failed assertion
    // here keeps the test body from running.
    ASSERT_EQ(OpenComA(serial->port_name(), 115200), 1);
    ASSERT_EQ(OpenLptA(parallel->port_name()), 1);
  }
  // Runs before the fixture's members are destroyed, so the library lets go of the ports while the
  // lines still exist.
  void TearDown() override {
    CloseCom(0);
    CloseLpt(0);
  }

  // The pictures are small enough for the line to hold their command whole.
  static std::pair<int, ByteVector> send(PrinterLine& line, int (*member)(unsigned short, char*), unsigned short port,
                                         const std::string& path) {
    // The exports take a non-const char*, hence the cast; the pointer goes into the caller's
    // string, which outlives the call. When nothing was sent, the read below ends after 100 ms of
    // silence with an empty vector.
    const int result = member(port, const_cast<char*>(path.c_str()));
    return {result, line.receive_all(100)};
  }

  std::unique_ptr<PrinterLine> serial = serial_line(0), parallel = parallel_line(0);
};

// One test input: the pixels go to the reference, the encoded file goes to the library. The first
// letter of the name selects the file extension, so it has to be B, G or P in keeping with the
// format.
struct Form {
  std::string name;
  TestPicture picture;
  ByteVector file;
};

// Apart from the 8x8 picture, no width here is a multiple of 8, so the last byte of a printed row
// is only partly filled: 37 dots need 5 bytes, with 3 dots left over.
std::vector<Form> forms() {
  const TestPicture plain = pattern_picture(37, 19, mixed, 21);
  const TestPicture two = pattern_picture(33, 17, {0x000000, 0xFFFFFF}, 22);
  TestPicture sixteen = pattern_picture(35, 13, mixed, 23);
  // The reference must see the colours that a 16-bit file can give back, so they are converted
  // before the picture is either encoded or used as the expectation.
  for (auto& c : sixteen.colours) c = bmp16_colour(c);
  TestPicture transparent = pattern_picture(29, 21, mixed, 24);
  transparent.alpha.assign(transparent.colours.size(), 255);
  // The step of 2 runs across row ends, and 29 is odd, so the transparent pixels form a
  // checkerboard: row 0 has columns 0, 2, 4 and so on, while row 1 starts at index 29 and has
  // columns 1, 3, 5.
  for (std::size_t i = 0; i < transparent.colours.size(); i += 2) {
    transparent.colours[i] = 0x000000;  // black colour values under full transparency: blank paper
    transparent.alpha[i] = 0;
  }
  const TestPicture grey = pattern_picture(100, 30, {0x000000, 0x797979, 0x7A7A7A, 0xC8C8C8, 0xFFFFFF}, 25);
  // Where a picture is built twice in one entry, as with seed 26, both calls must yield the same
  // pixels: one copy is the expectation, the other is encoded.
  std::vector<Form> out = {
      {"PNG RGB 37x19", plain, png_file(plain, PngKind::rgb)},
      {"PNG RGBA, transparent over black", transparent, png_file(transparent, PngKind::rgba)},
      {"PNG palette", plain, png_file(plain, PngKind::palette)},
      {"PNG grey 100x30", grey, png_file(grey, PngKind::grey)},
      {"PNG 8x8 black", plain_picture(8, 8, 0), png_file(plain_picture(8, 8, 0), PngKind::rgb)},
      {"PNG 9x25", pattern_picture(9, 25, mixed, 26), png_file(pattern_picture(9, 25, mixed, 26), PngKind::rgb)},
      {"GIF with a transparent index", transparent, gif_file(transparent)},
      {"GIF interlaced", plain, gif_file(plain, true)},
  };
  // Both row orders of a BMP must print alike. Its rows are padded to 4 bytes, and these widths
  // make that count at every depth but 32: 33 pixels of 1 bit take 5 bytes, stored as 8, and 37
  // pixels of 24 bits take 111, stored as 112.
  for (bool top_down : {false, true}) {
    const std::string order = top_down ? " top-down" : " bottom-up";
    out.push_back({"BMP 1" + order, two, bmp_file(two, 1, top_down)});
    // A 4-bit file has room for 16 palette entries; the ten colours of the list fit.
    out.push_back({"BMP 4" + order, plain, bmp_file(plain, 4, top_down)});
    out.push_back({"BMP 8" + order, plain, bmp_file(plain, 8, top_down)});
    out.push_back({"BMP 16" + order, sixteen, bmp_file(sixteen, 16, top_down)});
    out.push_back({"BMP 24" + order, plain, bmp_file(plain, 24, top_down)});
    out.push_back({"BMP 32" + order, plain, bmp_file(plain, 32, top_down)});
  }
  return out;
}

TEST_F(Pictures, DownLogoSendsTheReferenceBytesForEveryLosslessForm) {
  int n = 0;
  for (const Form& form : forms()) {
    SCOPED_TRACE(form.name);
    // The running number gives each form a file of its own.
    const std::string path = write_temp_file("logo" + std::to_string(n++) +
                                                 (form.name[0] == 'B'   ? ".bmp"
                                                  : form.name[0] == 'G' ? ".gif"
                                                                        : ".png"),
                                             form.file);
    // Computed once and held against both ports, so the COM and LPT members must also agree with
    // each other.
    const ByteVector expected = reference::down_logo(form.picture);
    auto [com, com_bytes] = send(*serial, ComDownLogo, 1, path);
    EXPECT_EQ(com, 1);
    EXPECT_EQ(to_hex(com_bytes), to_hex(expected));
    auto [lpt, lpt_bytes] = send(*parallel, LptDownLogo, 1, path);
    EXPECT_EQ(lpt, 1);
    EXPECT_EQ(to_hex(lpt_bytes), to_hex(expected));
  }
}

TEST_F(Pictures, DownLogoOfAJpegKeepsItsSizeAndItsDots) {
  // JPEG is lossy and the decoders may differ by a level; these blocks lie far from the threshold.
  TestPicture blocks = plain_picture(64, 48, 0);
  // Four areas of 32x24 pixels that describe what the embedded JPEG shows. Their edges lie at
  // multiples of 8, the size of a JPEG block, so no block mixes two of the areas.
  for (std::uint32_t y = 0; y < 48; ++y)
    for (std::uint32_t x = 0; x < 64; ++x)
      blocks.colours[y * 64 + x] = y < 24 ? (x < 32 ? 0x000000 : 0x3C3C3C) : (x < 32 ? 0xC8C8C8 : 0xFFFFFF);
  const std::string path = write_temp_file("blocks.jpg", ByteVector(std::begin(blocks_jpeg), std::end(blocks_jpeg)));
  auto [result, bytes] = send(*serial, ComDownLogo, 1, path);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(to_hex(bytes), to_hex(reference::down_logo(blocks)));
}

TEST_F(Pictures, DownLogoRefusesWhatIsNoPictureAndSendsNothing) {
  ByteVector truncated = png_file(pattern_picture(40, 40, mixed, 27), PngKind::rgb);
  // The half that remains still begins like a PNG, so the refusal has to come from the missing
  // data and not from the signature.
  truncated.resize(truncated.size() / 2);
  // The first third of a JPEG: decoded as it is, the missing part would print solid black.
  const ByteVector cut_jpeg(std::begin(blocks_jpeg), std::begin(blocks_jpeg) + sizeof blocks_jpeg / 3);
  ByteVector cut_gif = gif_file(pattern_picture(40, 40, mixed, 28));
  cut_gif.resize(cut_gif.size() / 2);
  ByteVector noise(2048);
  std::uint32_t state = 99;
  // A linear congruential generator with a fixed start: unsigned arithmetic wraps modulo 2^32, and
  // bits 16 to 23 of the state become the byte. The noise is therefore the same on each run.
  for (auto& b : noise) b = static_cast<std::uint8_t>((state = state * 1103515245 + 12345) >> 16);
  // The last entry is a well-formed file refused for its width alone: 600000 / 8 = 75000 units,
  // more than the field can hold.
  const struct {
    const char* what;
    std::string path;
  } cases[] = {
      {"empty path", ""},
      {"missing file", temp_directory() + "/absent.png"},
      {"directory", temp_directory()},
      {"truncated PNG", write_temp_file("truncated.png", truncated)},
      {"truncated JPEG", write_temp_file("truncated.jpg", cut_jpeg)},
      {"truncated GIF", write_temp_file("truncated.gif", cut_gif)},
      {"random bytes", write_temp_file("noise.png", noise)},
      // FS q's width field holds at most 65535 units of 8 dots; the file is 75 kB.
      {"600000 x 1", write_temp_file("wide.bmp", bmp_file(plain_picture(600000, 1, 0), 1, false))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto [result, bytes] = send(*serial, ComDownLogo, 1, c.path);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(to_hex(bytes), "");
  }
}

TEST_F(Pictures, DownLogoToAnUnknownPortSendsNothing) {
  const std::string path = write_temp_file("known.png", png_file(plain_picture(8, 8, 0), PngKind::rgb));
  // The file is printable and one port is open, so id 2 is the sole reason for the 0. The open
  // line is read to show that the command did not go there instead.
  auto [result, bytes] = send(*serial, ComDownLogo, 2, path);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(to_hex(bytes), "");
  auto [lpt, lpt_bytes] = send(*parallel, LptDownLogo, 2, path);
  EXPECT_EQ(lpt, 0);
  EXPECT_EQ(to_hex(lpt_bytes), "");
}

// The handle-addressed prints through a unified handle on a line of their own (the fixture's Com and Lpt
// ports stay open beside it).
struct UnifiedLine {
  const char* name;
  std::unique_ptr<PrinterLine> (*line)(int);
  // Gives the unified handle; the tests require it to be above 0.
  int (*open)(PrinterLine&);
};

// The lambdas capture nothing, which is what lets them convert to plain function pointers.
const UnifiedLine unified_lines[] = {
    {"uni over COM", serial_line, [](PrinterLine& line) { return uniOpenCom(line.port_name(), 115200); }},
    {"uni over LPT", parallel_line, [](PrinterLine& line) { return uniOpenLpt(line.port_name()); }},
};

// The bands of a wide picture can pass what the line holds: the printer reads while the call writes.
template <class Call>
std::pair<int, ByteVector> print_while_receiving(PrinterLine& line, Call call) {
  // The launch policy matters: a deferred call would not start until get(), after the first read
  // had already given up. The callable may capture locals by reference because get() is reached
  // before this function returns.
  auto result = std::async(std::launch::async, call);
  ByteVector bytes = line.receive_all(300);
  const int printed = result.get();
  // The first read ends at 300 ms of silence, which can fall in a pause of a call still at work.
  // Once get() has returned, this second read collects what came after such a pause.
  const ByteVector rest = line.receive_all(100);
  bytes.insert(bytes.end(), rest.begin(), rest.end());
  return {printed, bytes};
}

ByteVector joined(const std::vector<ByteVector>& bands) {
  ByteVector out;
  for (const ByteVector& band : bands) out.insert(out.end(), band.begin(), band.end());
  return out;
}

TEST_F(Pictures, UnifiedPrintsSendTheReferenceBytes) {
  const TestPicture grey = pattern_picture(100, 30, {0x000000, 0x797979, 0x7A7A7A, 0xC8C8C8, 0xFEFEFE, 0xFFFFFF}, 31);
  const TestPicture wide = pattern_picture(700, 24, mixed, 32);
  const TestPicture odd = pattern_picture(37, 19, mixed, 33);
  const TestPicture two = pattern_picture(33, 50, {0x000000, 0xFFFFFF}, 34);
  const struct {
    const char* what;
    // A reference to one of the locals above, which outlive the table.
    const TestPicture& picture;
    std::string path;
  } cases[] = {
      {"PNG grey 100x30", grey, write_temp_file("uni-grey.png", png_file(grey, PngKind::grey))},
      {"BMP 24 700x24", wide, write_temp_file("uni-wide.bmp", bmp_file(wide, 24, false))},
      {"GIF 37x19", odd, write_temp_file("uni-odd.gif", gif_file(odd))},
      {"BMP 1 33x50", two, write_temp_file("uni-two.bmp", bmp_file(two, 1, true))},
  };
  for (const UnifiedLine& kind : unified_lines) {
    SCOPED_TRACE(kind.name);
    // Index 0 of either kind belongs to the fixture, so this line takes index 1.
    auto line = kind.line(1);
    ASSERT_TRUE(line->ready());
    const int handle = kind.open(*line);
    ASSERT_GT(handle, 0);
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what);
      char* path = const_cast<char*>(c.path.c_str());
      auto [bands, band_bytes] = print_while_receiving(*line, [&] { return uniPrintImg1b2a(handle, path); });
      EXPECT_EQ(bands, 1);
      EXPECT_EQ(to_hex(band_bytes), to_hex(joined(reference::column_bands(c.picture))));
      const ByteVector raster = reference::raster(c.picture, reference::threshold_white);
      // These values must not change the output: one raster serves as the expectation for all
      // three.
      for (int third : {0, 2, 3}) {
        SCOPED_TRACE(third);
        auto [printed, bytes] = print_while_receiving(*line, [&] { return uniPrintImg1d76(handle, path, third); });
        EXPECT_EQ(printed, 1);
        EXPECT_EQ(to_hex(bytes), to_hex(raster));
      }
    }
    EXPECT_EQ(uniClose(handle), 1);
  }
}

TEST_F(Pictures, UnifiedPrintsOfTheExamplesHaveTheirSizesAndHeaders) {
  // The counts held against fixed numbers, not only against the reference.
  const std::string grey = write_temp_file("uni-100x30.png", png_file(plain_picture(100, 30, 0x000000), PngKind::rgb));
  const std::string wide = write_temp_file("uni-700x24.bmp", bmp_file(plain_picture(700, 24, 0x000000), 1, false));
  auto line = serial_line(1);
  ASSERT_TRUE(line->ready());
  const int handle = uniOpenCom(line->port_name(), 115200);
  ASSERT_GT(handle, 0);
  auto [raster, raster_bytes] =
      print_while_receiving(*line, [&] { return uniPrintImg1d76(handle, const_cast<char*>(grey.c_str()), 0); });
  EXPECT_EQ(raster, 1);
  // 100 dots take 13 bytes a row, so 30 rows give 390 bytes after a header of 8.
  ASSERT_EQ(raster_bytes.size(), 13u * 30 + 8);
  // Width in bytes and height in rows follow as low byte, high byte: 0D 00 is 13 and 1E 00 is 30.
  EXPECT_EQ(to_hex(ByteVector(raster_bytes.begin(), raster_bytes.begin() + 8)), "1D 76 30 00 0D 00 1E 00");
  // The last byte of the first row: 13 * 8 = 104 dots for 100 pixels, so its low four bits stay 0.
  EXPECT_EQ(raster_bytes[8 + 12], 0xF0) << "the last four dots of a row are blank";

  auto [bands, band_bytes] =
      print_while_receiving(*line, [&] { return uniPrintImg1b2a(handle, const_cast<char*>(wide.c_str())); });
  EXPECT_EQ(bands, 1);
  // A band is 5 header bytes, 640 columns of 3 bytes and a 3-byte feed: 5 + 1920 + 3 = 1928. The
  // 700 pixels are cut to 640, and 24 rows fill one band exactly, yet a second one follows.
  ASSERT_EQ(band_bytes.size(), 2u * 1928) << "640 columns, one band of the picture and one blank";
  EXPECT_EQ(to_hex(ByteVector(band_bytes.begin(), band_bytes.begin() + 5)), "1B 2A 21 80 02");
  // Offset 1925 is the end of the first band's dots: the feed of 0x18 = 24 dots stands there, and
  // the second band's header starts at 1928.
  EXPECT_EQ(to_hex(ByteVector(band_bytes.begin() + 1925, band_bytes.begin() + 1933)), "1B 4A 18 1B 2A 21 80 02");
  // First data byte of the second band. The picture is black throughout, so a 0 cannot stem from
  // it.
  EXPECT_EQ(band_bytes[1928 + 5], 0x00);
  EXPECT_EQ(uniClose(handle), 1);
}

// Cases with several faults at once fix the order of the checks: handle (0), null or blank path
// (-1), missing file (-2), third argument (-3, uniPrintImg1d76 alone), then the content (-6). A
// change of that order alters the results expected here.
TEST_F(Pictures, UnifiedPrintsRefuseInTheirOrderAndSendNothing) {
  ByteVector truncated = png_file(pattern_picture(40, 40, mixed, 35), PngKind::rgb);
  truncated.resize(truncated.size() / 2);
  const std::string good = write_temp_file("uni-good.png", png_file(plain_picture(8, 8, 0), PngKind::rgb));
  const std::string missing = temp_directory() + "/uni-absent.png";
  const std::string broken = write_temp_file("uni-truncated.png", truncated);
  const std::string cut_jpeg = write_temp_file(
      "uni-truncated.jpg", ByteVector(std::begin(blocks_jpeg), std::begin(blocks_jpeg) + sizeof blocks_jpeg / 3));
  const std::string text = write_temp_file("uni-text.png", ByteVector{'n', 'o', ' ', 'p', 'i', 'c'});
  // A path of blanks counts as empty, but a blank before a real name is not trimmed: the file is
  // then not found.
  const std::string blank_good = " " + good, directory = temp_directory();
  auto line = serial_line(1);
  ASSERT_TRUE(line->ready());
  const int handle = uniOpenCom(line->port_name(), 115200);
  ASSERT_GT(handle, 0);
  // The table relies on the number after the open handle naming no port.
  const int unknown = handle + 1;
  const struct {
    const char* what;
    int handle;
    // Points into the strings declared above, which must stay alive and unchanged while the table
    // is in use.
    const char* path;
    int third;
    int b2a;  // uniPrintImg1b2a's result
    int d76;  // uniPrintImg1d76's result
  } cases[] = {
      {"unknown handle, null path", unknown, nullptr, 0, 0, 0},
      {"unknown handle, missing file, bad third argument", unknown, missing.c_str(), 9, 0, 0},
      {"unknown handle, good file", unknown, good.c_str(), 0, 0, 0},
      {"negative handle", -1, good.c_str(), 0, 0, 0},
      {"null path", handle, nullptr, 4, -1, -1},
      {"empty path", handle, "", 0, -1, -1},
      {"blank path", handle, " \t ", 0, -1, -1},
      {"missing file, bad third argument", handle, missing.c_str(), -1, -2, -2},
      {"blank before a good path", handle, blank_good.c_str(), 0, -2, -2},
      {"third argument 4", handle, good.c_str(), 4, 1, -3},
      {"third argument -1, not a picture", handle, broken.c_str(), -1, -6, -3},
      {"truncated PNG", handle, broken.c_str(), 0, -6, -6},
      {"truncated JPEG", handle, cut_jpeg.c_str(), 0, -6, -6},
      {"text", handle, text.c_str(), 0, -6, -6},
      {"directory", handle, directory.c_str(), 0, -6, -6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    char* path = const_cast<char*>(c.path);
    EXPECT_EQ(uniPrintImg1d76(c.handle, path, c.third), c.d76);
    // Emptied between the two calls, so that later bytes can be put down to uniPrintImg1b2a.
    EXPECT_EQ(to_hex(line->receive_all(100)), "");
    const int b2a = uniPrintImg1b2a(c.handle, path);
    EXPECT_EQ(b2a, c.b2a);
    const ByteVector sent = line->receive_all(100);
    if (b2a == 1)  // the third argument is uniPrintImg1d76's alone
      EXPECT_EQ(to_hex(sent), to_hex(joined(reference::column_bands(plain_picture(8, 8, 0)))));
    else
      EXPECT_EQ(to_hex(sent), "");
  }
  EXPECT_EQ(uniClose(handle), 1);
  // The fixture's ports are read once at the end: a byte misdirected by any of the cases would
  // still be waiting there.
  const ByteVector serial_bytes = serial->receive_all(50), parallel_bytes = parallel->receive_all(50);
  EXPECT_EQ(to_hex(serial_bytes), "") << "nothing through the other ports";
  EXPECT_EQ(to_hex(parallel_bytes), "");
}

// The COM and LPT ports are open under id 1 at this time; the USB call with the same id must find
// neither of them.
TEST_F(Pictures, UsbRasterPrintWithoutAnOpenUsbPortSendsNothing) {
  const std::string path = write_temp_file("usb-none.png", png_file(plain_picture(640, 8, 0), PngKind::rgb));
  EXPECT_EQ(usbPrintImg1d76(1, const_cast<char*>(path.c_str()), 0), 0);
  EXPECT_EQ(usbPrintImg1d76(1, nullptr, 9), 0) << "the port id is looked up first";
  EXPECT_EQ(to_hex(serial->receive_all(50)), "");
  EXPECT_EQ(to_hex(parallel->receive_all(50)), "");
}

}  // namespace
