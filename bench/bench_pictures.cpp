/*
 * Draws photos and logos by formula, encodes them as PNG, BMP and JPEG, and hands out the paths of
 * the saved files. Pixels go from a generator through an encoder to save(), and bench_pictures()
 * runs that chain once per process and keeps the result. Nothing depends on the clock or a random
 * seed, so each run starts from the same pixels.
 */
#include "bench_pictures.h"

#include <png.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include "jpeg_files.h"
#include "picture_files.h"

namespace ravo::bench {

namespace {

using testing::ByteVector;

// A photograph-like picture: smooth light and shade with grain, so that it compresses as photos do.
// Packed RGB rows as a test picture of colours 0x00BBGGRR.
testing::TestPicture as_picture(const std::vector<std::uint8_t>& rgb, std::uint32_t width, std::uint32_t height) {
  testing::TestPicture picture{width, height, std::vector<std::uint32_t>(std::size_t{width} * height), {}};
  // Red lands in the lowest byte: the bytes 10, 20, 30 (hex) become 0x00302010. rgb must hold
  // three bytes for each pixel.
  for (std::size_t i = 0; i < picture.colours.size(); ++i)
    picture.colours[i] = rgb[3 * i] | (std::uint32_t{rgb[3 * i + 1]} << 8) | (std::uint32_t{rgb[3 * i + 2]} << 16);
  return picture;
}

std::vector<std::uint8_t> photo_rgb(std::uint32_t width, std::uint32_t height) {
  std::vector<std::uint8_t> rgb(std::size_t{width} * height * 3);
  std::uint32_t noise = 1;
  for (std::uint32_t y = 0; y < height; ++y)
    for (std::uint32_t x = 0; x < width; ++x) {
      // Unsigned arithmetic wraps modulo 2^32, which this generator relies on. Its lowest bits
      // repeat quickly, so the grain below is taken from bit 8 upwards.
      noise = noise * 1664525 + 1013904223;
      // The weights keep shade within 0 to 1: 0.5 plus or minus 0.35 and 0.15.
      const double shade = 0.5 + 0.35 * std::sin(x / 47.0) * std::cos(y / 91.0) + 0.15 * std::sin((x + y) / 13.0);
      for (int c = 0; c < 3; ++c) {
        const double v = 255 * shade * (0.8 + 0.1 * c) + static_cast<int>((noise >> (8 + 8 * c)) & 15) - 8;
        // Grain adds -8 to 7, so blue can reach 262 and dark spots fall below 0; converting such a
        // double to a byte unclamped would be undefined.
        rgb[(std::size_t{y} * width + x) * 3 + c] = static_cast<std::uint8_t>(std::fmin(255, std::fmax(0, v)));
      }
    }
  return rgb;
}

ByteVector png(const std::vector<std::uint8_t>& pixels, std::uint32_t width, std::uint32_t height, bool grey) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = width;
  image.height = height;
  image.format = grey ? PNG_FORMAT_GRAY : PNG_FORMAT_RGB;
  png_alloc_size_t size = 0;
  // With a null buffer libpng only reports the size needed; the second call does the writing. A
  // row stride of 0 means tightly packed rows.
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr))
    throw std::runtime_error("png size");
  ByteVector out(size);
  if (!png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0, nullptr))
    throw std::runtime_error("png write");
  out.resize(size);
  return out;
}

// A logo: dark bars, a frame and lettering-like blocks on white.
std::vector<std::uint8_t> logo_grey(std::uint32_t width, std::uint32_t height) {
  std::vector<std::uint8_t> grey(std::size_t{width} * height, 255);
  for (std::uint32_t y = 0; y < height; ++y)
    for (std::uint32_t x = 0; x < width; ++x) {
      const bool frame = x < 6 || y < 6 || x >= width - 6 || y >= height - 6;
      // At height 200 the blocks cover rows 61-63, 80-111 and 128-139, in columns 48-71, 96-119
      // and so on.
      const bool letters = y > 60 && y < 140 && (x / 24) % 2 == 0 && (y / 16) % 3 != 1 && x > 40 && x < width - 40;
      if (frame || letters) grey[std::size_t{y} * width + x] = 20;
    }
  return grey;
}

// Kept after the run, so that bench/picture_timing can time the same files on both builds.
std::string save(const std::string& name, const ByteVector& bytes) {
  const auto directory = std::filesystem::temp_directory_path() / "ravo-bench-pictures";
  std::filesystem::create_directories(directory);
  const std::string path = (directory / name).string();
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size())
    throw std::runtime_error(path);
  std::fclose(file);
  return path;
}

}  // namespace

const BenchPictures& bench_pictures() {
  // A static local is initialised once, even with concurrent first calls; if save() or png()
  // throws, the next call tries again.
  static const BenchPictures pictures = [] {
    BenchPictures p;
    p.photo_png = save("photo-576x2000.png", png(photo_rgb(576, 2000), 576, 2000, false));
    p.logo_png = save("logo-576x200.png", png(logo_grey(576, 200), 576, 200, true));
    testing::TestPicture one_bit = testing::plain_picture(384, 120, 0xFFFFFF);
    const auto grey = logo_grey(384, 120);
    // logo_grey yields only 20 and 255, so the threshold of 128 loses nothing: 20 turns black and
    // 255 white.
    for (std::size_t i = 0; i < grey.size(); ++i) one_bit.colours[i] = grey[i] < 128 ? 0x000000 : 0xFFFFFF;
    p.logo_bmp = save("logo-384x120.bmp", testing::bmp_file(one_bit, 1, false));
    p.photo_jpeg = save("photo-576x1000.jpg",
                        testing::jpeg_file(as_picture(photo_rgb(576, 1000), 576, 1000), testing::JpegKind::rgb, 90));
    return p;
  }();
  return pictures;
}

}  // namespace ravo::bench
