// DownLogo through the exported Com and Lpt members: the bytes that reach the printer for pictures in
// every lossless form both builds read, held against the pixel-by-pixel reference. The same program
// text runs against the Linux library and against the DLL under Wine, so both builds send the same bytes.

#include <gtest/gtest.h>

#include <string>

#include "RavoPrinterDll.h"
#include "blocks_jpeg.h"
#include "picture_files.h"
#include "picture_reference.h"
#include "printer_line.h"

namespace {

using namespace ravo::testing;

const std::vector<std::uint32_t> mixed = {0x000000, 0xFFFFFF, 0x797979, 0x7A7A7A, 0x7A11FF,
                                          0x7A1200, 0xC8C8C8, 0x0000FF, 0xFF0000, 0xFEFFFF};

class Pictures : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(serial->ready() && parallel->ready());
    ASSERT_EQ(OpenComA(serial->port_name(), 115200), 1);
    ASSERT_EQ(OpenLptA(parallel->port_name()), 1);
  }
  void TearDown() override {
    CloseCom(0);
    CloseLpt(0);
  }

  // The pictures are small enough for the line to hold their command whole.
  static std::pair<int, ByteVector> send(PrinterLine& line, int (*member)(unsigned short, char*), unsigned short port,
                                         const std::string& path) {
    const int result = member(port, const_cast<char*>(path.c_str()));
    return {result, line.receive_all(100)};
  }

  std::unique_ptr<PrinterLine> serial = serial_line(0), parallel = parallel_line(0);
};

struct Form {
  std::string name;
  TestPicture picture;
  ByteVector file;
};

std::vector<Form> forms() {
  const TestPicture plain = pattern_picture(37, 19, mixed, 21);
  const TestPicture two = pattern_picture(33, 17, {0x000000, 0xFFFFFF}, 22);
  TestPicture sixteen = pattern_picture(35, 13, mixed, 23);
  for (auto& c : sixteen.colours) c = bmp16_colour(c);
  TestPicture transparent = pattern_picture(29, 21, mixed, 24);
  transparent.alpha.assign(transparent.colours.size(), 255);
  for (std::size_t i = 0; i < transparent.colours.size(); i += 2) {
    transparent.colours[i] = 0x000000;  // black colour values under full transparency: blank paper
    transparent.alpha[i] = 0;
  }
  const TestPicture grey = pattern_picture(100, 30, {0x000000, 0x797979, 0x7A7A7A, 0xC8C8C8, 0xFFFFFF}, 25);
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
  for (bool top_down : {false, true}) {
    const std::string order = top_down ? " top-down" : " bottom-up";
    out.push_back({"BMP 1" + order, two, bmp_file(two, 1, top_down)});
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
    const std::string path = write_temp_file("logo" + std::to_string(n++) +
                                                 (form.name[0] == 'B'   ? ".bmp"
                                                  : form.name[0] == 'G' ? ".gif"
                                                                        : ".png"),
                                             form.file);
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
  truncated.resize(truncated.size() / 2);
  ByteVector noise(2048);
  std::uint32_t state = 99;
  for (auto& b : noise) b = static_cast<std::uint8_t>((state = state * 1103515245 + 12345) >> 16);
  const struct {
    const char* what;
    std::string path;
  } cases[] = {
      {"empty path", ""},
      {"missing file", temp_directory() + "/absent.png"},
      {"directory", temp_directory()},
      {"truncated PNG", write_temp_file("truncated.png", truncated)},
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
  auto [result, bytes] = send(*serial, ComDownLogo, 2, path);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(to_hex(bytes), "");
  auto [lpt, lpt_bytes] = send(*parallel, LptDownLogo, 2, path);
  EXPECT_EQ(lpt, 0);
  EXPECT_EQ(to_hex(lpt_bytes), "");
}

}  // namespace
