// Writes the seed corpus of the fuzz targets: the test fixtures in every form, one directory per decoder.
//   make_seeds DIR   -> DIR/png, DIR/jpeg, DIR/gif, DIR/bmp

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "jpeg_files.h"
#include "picture_files.h"

using namespace ravo::testing;

namespace {

// Ends the whole program with status 1 on a failed open or short write, so an incomplete corpus
// never passes for success.
void save(const std::filesystem::path& path, const ByteVector& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) std::exit(1);
  std::fclose(file);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::filesystem::path root = argv[1];
  // Directories that already exist are fine, and files of the same name are overwritten, so the
  // program can be run again.
  for (const char* d : {"png", "jpeg", "gif", "bmp"}) std::filesystem::create_directories(root / d);
  const std::vector<std::uint32_t> colours = {0x000000, 0xFFFFFF, 0x797979, 0x7A7A7A, 0x7A11FF, 0x0000FF, 0xFF0000};
  const TestPicture pictures[] = {plain_picture(1, 1, 0), pattern_picture(9, 25, colours),
                                  pattern_picture(37, 19, colours), pattern_picture(17, 5, {0x000000, 0xFFFFFF})};
  int n = 0;
  for (const TestPicture& base : pictures) {
    TestPicture p = base;
    const std::string id = std::to_string(n++);
    for (PngKind kind :
         {PngKind::rgb, PngKind::rgba, PngKind::palette, PngKind::palette_with_transparency, PngKind::grey}) {
      // One alpha value per pixel, for the RGBA file alone; cleared after each save so that the
      // later formats start from an opaque picture.
      if (kind == PngKind::rgba) p.alpha.assign(p.colours.size(), 128);
      save(root / "png" / (id + "-" + std::to_string(static_cast<int>(kind)) + ".png"), png_file(p, kind));
      p.alpha.clear();
    }
    save(root / "gif" / (id + ".gif"), gif_file(p));
    save(root / "gif" / (id + "-interlaced.gif"), gif_file(p, true));
    save(root / "jpeg" / (id + ".jpg"), jpeg_file(p));
    save(root / "jpeg" / (id + "-progressive.jpg"), jpeg_file(p, JpegKind::rgb, 75, true));
    save(root / "jpeg" / (id + "-grey.jpg"), jpeg_file(p, JpegKind::grey));
    save(root / "jpeg" / (id + "-cmyk.jpg"), jpeg_file(p, JpegKind::cmyk));
    for (int bits : {1, 4, 8, 16, 24, 32}) {
      for (bool top_down : {false, true}) {
        try {
          // Picture 1 at 8 bits, top-down, becomes 1-8-down.bmp. The file's bytes are built before
          // save opens anything, so a refused depth leaves no empty file behind.
          save(root / "bmp" / (id + "-" + std::to_string(bits) + (top_down ? "-down" : "-up") + ".bmp"),
               bmp_file(p, bits, top_down));
        } catch (const std::invalid_argument&) {
          // more colours than the depth's palette holds
        }
      }
    }
  }
  // Run-length BMPs: RLE8 and RLE4 of 5 x 3 (runs, a literal, a move, end of row, end of picture).
  for (bool four : {false, true}) {
    // In RLE8 the three-byte literal 2, 1, 1 needs a padding 0 to reach an even length; in RLE4
    // its three indices already fill two bytes, 0x21 0x10.
    ByteVector data = four ? ByteVector{3, 0x11, 0, 3, 0x21, 0x10, 0, 0, 0, 2, 2, 0, 1, 0x20, 0, 0, 0, 1}
                           : ByteVector{3, 1, 0, 3, 2, 1, 1, 0, 0, 0, 0, 2, 2, 0, 1, 2, 0, 0, 0, 1};
    // Run-length rows must be stored bottom-up, hence false.
    ByteVector file = bmp_file(plain_picture(5, 3, 0), four ? 4 : 8, false);
    // The pixel data offset is little-endian: 0x36, 0x04 would give 54 + 4 * 256 = 1078. Cutting
    // there keeps headers and palette and drops the uncompressed rows.
    const std::size_t offset = file[10] | (file[11] << 8);
    file.resize(offset);
    file[30] = four ? 2 : 1;  // compression
    file.insert(file.end(), data.begin(), data.end());
    save(root / "bmp" / (four ? "rle4.bmp" : "rle8.bmp"), file);
  }
  return 0;
}
