/*
 * Makes picture files that strain a decoder's memory: some promise far more data than follows,
 * others are complete but extremely tall or wide. Small ones are put together as byte vectors from
 * the shared PNG and BMP writers; long runs of black come from zlib or from one row written
 * repeatedly, so that the uncompressed picture is never held whole. A separate path lets libpng
 * produce an interlaced picture. The hostile set is written to the temporary directory and
 * returned as a list of names and paths.
 */
#include "picture_hostile.h"

#include <fcntl.h>
#include <png.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "jpeg_files.h"

namespace ravo::testing {

namespace {

const ByteVector png_signature = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

void put32be(ByteVector& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// IHDR of an 8-bit grey picture.
ByteVector grey_header(std::uint32_t width, std::uint32_t height) {
  ByteVector body;
  put32be(body, width);
  put32be(body, height);
  body.insert(body.end(), {8, 0, 0, 0, 0});
  ByteVector out = png_signature;
  png_chunk(out, "IHDR", body, 13);
  return out;
}

// 46 bytes: a 1 x 1 picture whose suggested palette claims 0x7FFFFFF0 bytes and holds five.
ByteVector huge_chunk_png() {
  ByteVector out = grey_header(1, 1);
  png_chunk(out, "sPLT", {'p', 0, 8, 0, 0}, 0x7FFFFFF0);
  out.resize(out.size() - 4);  // the CRC would come after the claimed length
  return out;
}

// 1 x 2^28 pixels: the first rows' data and no more (68 bytes).
ByteVector tall_truncated_png() {
  ByteVector out = grey_header(1, 1u << 28);
  // The stream holds one stored block of 4 bytes that is not marked as the last: two rows of a
  // filter byte and a pixel. Neither a final block nor a checksum follows, though the chunk itself
  // is well formed.
  png_chunk(out, "IDAT", {0x78, 0x01, 0x00, 0x04, 0x00, 0xFB, 0xFF, 0x00, 0x00, 0x00, 0x00}, 11);
  png_chunk(out, "IEND", {}, 0);
  return out;
}

// A zlib stream of `raw` zero bytes: rows of filter 0 and black grey pixels.
ByteVector deflated_zeros(std::uint64_t raw) {
  z_stream z{};
  // Z_RLE looks for matches only at distance one, which is all that a run of equal bytes needs.
  if (deflateInit2(&z, 9, Z_DEFLATED, 15, 9, Z_RLE) != Z_OK) throw std::runtime_error("deflateInit2");
  const ByteVector zeros(1 << 20, 0);
  ByteVector compressed(1 << 20);
  ByteVector data;
  for (std::uint64_t done = 0; done < raw; done += zeros.size()) {
    z.next_in = const_cast<Bytef*>(zeros.data());
    z.avail_in = static_cast<uInt>(zeros.size());
    // Only the last piece is passed with Z_FINISH, which makes zlib write the final block and the
    // checksum.
    const int flush = done + zeros.size() >= raw ? Z_FINISH : Z_NO_FLUSH;
    // A completely filled output buffer may mean that more output is waiting, so deflate runs
    // again until it leaves some room.
    do {
      z.next_out = compressed.data();
      z.avail_out = static_cast<uInt>(compressed.size());
      deflate(&z, flush);
      data.insert(data.end(), compressed.data(), compressed.data() + (compressed.size() - z.avail_out));
    } while (z.avail_out == 0);
  }
  deflateEnd(&z);
  return data;
}

// 1 x 2^28 pixels, every row complete: 512 MiB of zero rows deflated to half a megabyte.
ByteVector tall_valid_png() {
  const ByteVector data = deflated_zeros(std::uint64_t{2} << 28);  // a filter byte and a pixel per row
  ByteVector out = grey_header(1, 1u << 28);
  png_chunk(out, "IDAT", data, static_cast<std::uint32_t>(data.size()));
  png_chunk(out, "IEND", {}, 0);
  return out;
}

// 20 bytes: a 16384 x 16384 logical screen with a two-colour table and no image.
ByteVector empty_screen_gif() {
  return {'G', 'I', 'F', '8', '9', 'a', 0x00, 0x40, 0x00, 0x40, 0x80, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x3B};
}

// A valid 100 x 100 PNG header followed by zeros to 4 GiB, without the zeros on disk.
std::string sparse_png(const std::string& name) {
  const std::string path = write_temp_file(name, grey_header(100, 100));
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  // Growing the file this way leaves a hole that reads as zeros. The shift by 32 needs a 64-bit
  // off_t.
  if (fd < 0 || ::ftruncate(fd, off_t{1} << 32) != 0) throw std::runtime_error("cannot extend " + path);
  ::close(fd);
  return path;
}

// A 24-bit BMP header claiming 16384 x 16384 pixels over no data.
ByteVector empty_bmp() {
  ByteVector out = bmp_file(plain_picture(1, 1, 0), 24, false);
  // Overwrites the little-endian width at offset 18 and height at offset 22 of a 1 x 1 file; 16384
  // becomes 00 40 00 00. The size fields and the single four-byte row stay as they were.
  for (int i = 0; i < 4; ++i) {
    out[18 + i] = static_cast<std::uint8_t>(16384 >> (8 * i));
    out[22 + i] = static_cast<std::uint8_t>(16384 >> (8 * i));
  }
  return out;
}

void put32le(ByteVector& out, std::uint32_t v) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

}  // namespace

std::string wide_black_bmp(const std::string& name, std::uint32_t width, std::uint32_t height) {
  // One bit per pixel, padded to four bytes: a width of 1000 gives (1000 + 31) / 32 * 4 = 128
  // bytes. The size fields are 32 bits wide, so stride * height plus the 62 header bytes must fit
  // in that.
  const std::uint32_t stride = (width + 31) / 32 * 4;
  ByteVector head = {'B', 'M'};
  put32le(head, 14 + 40 + 8 + stride * height);
  put32le(head, 0);
  put32le(head, 14 + 40 + 8);
  put32le(head, 40);
  put32le(head, width);
  put32le(head, height);
  head.insert(head.end(), {1, 0, 1, 0});                       // one plane, 1 bit
  for (int i = 0; i < 6; ++i) put32le(head, i == 4 ? 2 : 0);   // uncompressed; two palette entries
  head.insert(head.end(), {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0});  // index 0 black, 1 white
  const std::string path = (std::filesystem::path(temp_directory()) / name).string();
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) throw std::runtime_error("cannot write " + path);
  bool written = std::fwrite(head.data(), 1, head.size(), file) == head.size();
  const ByteVector row(stride, 0);
  // The same zero row is written each time, so memory grows with the width but not the height. A
  // failed write stops the loop, and the file is still closed before the throw.
  for (std::uint32_t y = 0; y < height && written; ++y) written = std::fwrite(row.data(), 1, stride, file) == stride;
  if (std::fclose(file) != 0 || !written) throw std::runtime_error("cannot write " + path);
  return path;
}

std::string wide_black_png(const std::string& name, std::uint32_t width, std::uint32_t height) {
  // The 64-bit operand keeps the product from wrapping at 32 bits for large pictures.
  const ByteVector data = deflated_zeros((std::uint64_t{width} + 1) * height);
  ByteVector out = grey_header(width, height);
  png_chunk(out, "IDAT", data, static_cast<std::uint32_t>(data.size()));
  png_chunk(out, "IEND", {}, 0);
  return write_temp_file(name, out);
}

ByteVector interlaced_png(const TestPicture& p) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  ByteVector out;
  // libpng hands the address of out back through png_get_io_ptr, so each write appends to the
  // vector.
  png_set_write_fn(
      png, &out,
      [](png_structp s, png_bytep data, png_size_t length) {
        auto& bytes = *static_cast<ByteVector*>(png_get_io_ptr(s));
        bytes.insert(bytes.end(), data, data + length);
      },
      nullptr);
  png_set_IHDR(png, info, p.width, p.height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_ADAM7,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // Adam7 goes over the picture in several passes, so all rows are kept until png_write_png has
  // run. libpng gets only pointers into them, and this vector must not be resized in between.
  std::vector<ByteVector> rows(p.height, ByteVector(std::size_t{p.width} * 4));
  std::vector<png_bytep> pointers;
  for (std::uint32_t y = 0; y < p.height; ++y) {
    for (std::uint32_t x = 0; x < p.width; ++x) {
      const std::uint32_t c = p.at(x, y);
      const std::size_t i = std::size_t{y} * p.width + x;
      const std::uint8_t a = p.alpha.empty() ? 255 : p.alpha[i];
      const std::uint8_t rgba[4] = {static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(c >> 8),
                                    static_cast<std::uint8_t>(c >> 16), a};
      std::copy(rgba, rgba + 4, rows[y].begin() + 4 * std::ptrdiff_t{x});
    }
    pointers.push_back(rows[y].data());
  }
  png_set_rows(png, info, pointers.data());
  png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

ByteVector truncated_jpeg() {
  ByteVector whole = jpeg_file(plain_picture(384, 400, 0xFFFFFF), JpegKind::rgb, 90);
  // The cut is measured in file bytes, not in picture rows.
  whole.resize(whole.size() / 3);
  return whole;
}

// Each call writes the files again under the same names and deflates 512 MiB of zeros for
// tall.png, so it is worth keeping the result.
std::vector<HostileFile> hostile_files() {
  return {
      {"sPLT chunk of 0x7FFFFFF0 bytes", write_temp_file("huge-chunk.png", huge_chunk_png()), true},
      {"4 GiB sparse file after a PNG header", sparse_png("sparse.png"), true},
      {"1 x 2^28 PNG, data cut after a row", write_temp_file("tall-cut.png", tall_truncated_png()), true},
      {"1 x 2^28 PNG, every row", write_temp_file("tall.png", tall_valid_png()), false},
      {"16384 x 16384 GIF without an image", write_temp_file("empty.gif", empty_screen_gif()), true},
      {"16384 x 16384 BMP without pixels", write_temp_file("empty.bmp", empty_bmp()), true},
      {"truncated JPEG", write_temp_file("cut.jpg", truncated_jpeg()), true},
  };
}

}  // namespace ravo::testing
