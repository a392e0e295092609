#include "picture_hostile.h"

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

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
  png_chunk(out, "IDAT", {0x78, 0x01, 0x00, 0x04, 0x00, 0xFB, 0xFF, 0x00, 0x00, 0x00, 0x00}, 11);
  png_chunk(out, "IEND", {}, 0);
  return out;
}

// 1 x 2^28 pixels, every row complete: 512 MiB of zero rows deflated to half a megabyte.
ByteVector tall_valid_png() {
  z_stream z{};
  if (deflateInit2(&z, 9, Z_DEFLATED, 15, 9, Z_RLE) != Z_OK) throw std::runtime_error("deflateInit2");
  const ByteVector zeros(1 << 20, 0);
  ByteVector compressed(1 << 20);
  ByteVector data;
  const std::uint64_t raw = std::uint64_t{2} << 28;  // a filter byte and a pixel per row
  for (std::uint64_t done = 0; done < raw; done += zeros.size()) {
    z.next_in = const_cast<Bytef*>(zeros.data());
    z.avail_in = static_cast<uInt>(zeros.size());
    const int flush = done + zeros.size() >= raw ? Z_FINISH : Z_NO_FLUSH;
    do {
      z.next_out = compressed.data();
      z.avail_out = static_cast<uInt>(compressed.size());
      deflate(&z, flush);
      data.insert(data.end(), compressed.data(), compressed.data() + (compressed.size() - z.avail_out));
    } while (z.avail_out == 0);
  }
  deflateEnd(&z);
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
  if (fd < 0 || ::ftruncate(fd, off_t{1} << 32) != 0) throw std::runtime_error("cannot extend " + path);
  ::close(fd);
  return path;
}

// A 24-bit BMP header claiming 16384 x 16384 pixels over no data.
ByteVector empty_bmp() {
  ByteVector out = bmp_file(plain_picture(1, 1, 0), 24, false);
  for (int i = 0; i < 4; ++i) {
    out[18 + i] = static_cast<std::uint8_t>(16384 >> (8 * i));
    out[22 + i] = static_cast<std::uint8_t>(16384 >> (8 * i));
  }
  return out;
}

}  // namespace

ByteVector truncated_jpeg() {
  ByteVector whole = jpeg_file(plain_picture(384, 400, 0xFFFFFF), JpegKind::rgb, 90);
  whole.resize(whole.size() / 3);
  return whole;
}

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
