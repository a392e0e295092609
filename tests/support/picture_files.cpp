/*
 * Builds PNG, BMP and GIF files as byte vectors from a picture of 0x00BBGGRR colours. The writers
 * share helpers for little-endian and big-endian numbers and a palette builder that also gives
 * each pixel its index. No real compression is done: PNG data goes into stored deflate blocks, and
 * GIF pixels go out as literal codes with regular clears. The finished bytes can be written to a
 * per-process temporary directory, which is made on first use.
 */
#include "picture_files.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <stdexcept>

namespace ravo::testing {

namespace {

void put16le(ByteVector& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void put32le(ByteVector& out, std::uint32_t v) {
  put16le(out, v & 0xFFFF);
  put16le(out, v >> 16);
}
void put32be(ByteVector& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// The CRC-32 that PNG uses, one bit at a time: it starts from all ones and is inverted at the end.
// The term 0u - (crc & 1) is either 0 or all ones, so the polynomial is applied only when the bit
// shifted out is 1.
std::uint32_t crc32(const std::uint8_t* data, std::size_t size) {
  std::uint32_t crc = 0xFFFFFFFF;
  for (std::size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  return ~crc;
}

void chunk(ByteVector& out, const char* type, const ByteVector& body) {
  png_chunk(out, type, body, static_cast<std::uint32_t>(body.size()));
}

// A zlib stream of stored blocks.
ByteVector stored_zlib(const ByteVector& raw) {
  ByteVector out{0x78, 0x01};
  std::size_t at = 0;
  // The test comes last, so empty input still gives one final block of length 0. For 70000 bytes
  // the first block holds 65535 and starts with 0, the second holds 4465 and starts with 1 to mark
  // the end.
  do {
    const std::size_t n = std::min<std::size_t>(65535, raw.size() - at);
    out.push_back(at + n == raw.size() ? 1 : 0);
    put16le(out, static_cast<std::uint32_t>(n));
    // A stored block repeats its length as a complement, and a decoder rejects the block if the
    // two disagree.
    put16le(out, static_cast<std::uint32_t>(~n & 0xFFFF));
    out.insert(out.end(), raw.begin() + static_cast<std::ptrdiff_t>(at),
               raw.begin() + static_cast<std::ptrdiff_t>(at + n));
    at += n;
  } while (at < raw.size());
  // Adler-32 of the uncompressed bytes closes the stream, big-endian, unlike the block lengths. A
  // single zero byte leaves a = 1 and b = 1, stored as 00 01 00 01.
  std::uint32_t a = 1, b = 0;
  for (std::uint8_t byte : raw) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  put32be(out, (b << 16) | a);
  return out;
}

std::uint8_t alpha_of(const TestPicture& p, std::size_t i) { return p.alpha.empty() ? 255 : p.alpha[i]; }

// The distinct colours in order of first use, and each pixel's index.
std::vector<std::uint32_t> palette_of(const TestPicture& p, std::vector<std::uint32_t>& indexes) {
  std::vector<std::uint32_t> palette;
  std::map<std::uint32_t, std::uint32_t> index_of;
  indexes.clear();
  for (std::uint32_t c : p.colours) {
    // emplace leaves an existing entry alone, so a repeated colour keeps its first index: colours
    // A, B, A give the palette A, B and the indexes 0, 1, 0.
    auto [it, added] = index_of.emplace(c, static_cast<std::uint32_t>(palette.size()));
    if (added) palette.push_back(c);
    indexes.push_back(it->second);
  }
  return palette;
}

std::uint32_t red(std::uint32_t c) { return c & 0xFF; }
std::uint32_t green(std::uint32_t c) { return (c >> 8) & 0xFF; }
std::uint32_t blue(std::uint32_t c) { return (c >> 16) & 0xFF; }

}  // namespace

void png_chunk(ByteVector& out, const char* type, const ByteVector& body, std::uint32_t declared_length) {
  put32be(out, declared_length);
  const std::size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), body.begin(), body.end());
  // The CRC covers the type and the body but not the length, so it still matches the bytes written
  // when declared_length claims something else.
  put32be(out, crc32(out.data() + start, out.size() - start));
}

TestPicture plain_picture(std::uint32_t width, std::uint32_t height, std::uint32_t colour) {
  return TestPicture{width, height, std::vector<std::uint32_t>(std::size_t{width} * height, colour), {}};
}

// The hash depends only on x, y and seed, and unsigned arithmetic wraps in a defined way, so the
// same arguments give the same picture on each run. The palette must not be empty, because the
// hash is reduced modulo its size.
TestPicture pattern_picture(std::uint32_t width, std::uint32_t height, const std::vector<std::uint32_t>& palette,
                            std::uint32_t seed) {
  TestPicture p{width, height, {}, {}};
  p.colours.reserve(std::size_t{width} * height);
  for (std::uint32_t y = 0; y < height; ++y)
    for (std::uint32_t x = 0; x < width; ++x) {
      std::uint32_t h = (x * 0x9E3779B1u) ^ (y * 0x85EBCA77u) ^ (seed * 0xC2B2AE3Du);
      h ^= h >> 15;
      h *= 0x2C1B3C6Du;
      h ^= h >> 12;
      p.colours.push_back(palette[h % palette.size()]);
    }
  return p;
}

ByteVector png_file(const TestPicture& p, PngKind kind) {
  std::vector<std::uint32_t> indexes;
  const std::vector<std::uint32_t> palette = palette_of(p, indexes);
  const bool indexed = kind == PngKind::palette || kind == PngKind::palette_with_transparency;
  // An index is stored in one byte, so 256 colours are the limit.
  if (indexed && palette.size() > 256) throw std::invalid_argument("too many colours for a palette PNG");
  const std::uint8_t colour_type = kind == PngKind::rgb ? 2 : kind == PngKind::rgba ? 6 : kind == PngKind::grey ? 0 : 3;
  const std::size_t channels = kind == PngKind::rgb ? 3 : kind == PngKind::rgba ? 4 : 1;

  ByteVector out{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  ByteVector header;
  put32be(header, p.width);
  put32be(header, p.height);
  header.insert(header.end(), {8, colour_type, 0, 0, 0});
  chunk(out, "IHDR", header);
  if (indexed) {
    ByteVector plte, trns;
    for (std::uint32_t c : palette)
      plte.insert(plte.end(), {static_cast<std::uint8_t>(red(c)), static_cast<std::uint8_t>(green(c)),
                               static_cast<std::uint8_t>(blue(c))});
    chunk(out, "PLTE", plte);
    if (kind == PngKind::palette_with_transparency) {
      // The first colour of the palette is fully transparent.
      trns.push_back(0);
      // One entry is enough: palette entries beyond the end of tRNS count as opaque.
      chunk(out, "tRNS", trns);
    }
  }
  ByteVector raw;
  // Each row is a filter byte and its pixels, so three RGB pixels take 10 bytes.
  raw.reserve((std::size_t{p.width} * channels + 1) * p.height);
  for (std::uint32_t y = 0; y < p.height; ++y) {
    raw.push_back(0);  // filter: none
    for (std::uint32_t x = 0; x < p.width; ++x) {
      const std::size_t i = std::size_t{y} * p.width + x;
      const std::uint32_t c = p.colours[i];
      switch (kind) {
        case PngKind::grey:
          raw.push_back(static_cast<std::uint8_t>(red(c)));
          break;
        case PngKind::palette:
        case PngKind::palette_with_transparency:
          raw.push_back(static_cast<std::uint8_t>(indexes[i]));
          break;
        default:
          raw.insert(raw.end(), {static_cast<std::uint8_t>(red(c)), static_cast<std::uint8_t>(green(c)),
                                 static_cast<std::uint8_t>(blue(c))});
          if (kind == PngKind::rgba) raw.push_back(alpha_of(p, i));
      }
    }
  }
  chunk(out, "IDAT", stored_zlib(raw));
  chunk(out, "IEND", {});
  return out;
}

std::uint32_t bmp16_colour(std::uint32_t c) {
  auto widen = [](std::uint32_t v8) {
    // Copying the top bits into the low ones keeps the full range: 255 stays 255 and 0 stays 0,
    // while 200 becomes 25 and then 200 | 6 = 206.
    const std::uint32_t v = v8 >> 3;
    return (v << 3) | (v >> 2);
  };
  return widen(red(c)) | (widen(green(c)) << 8) | (widen(blue(c)) << 16);
}

ByteVector bmp_file(const TestPicture& p, int bits, bool top_down) {
  std::vector<std::uint32_t> indexes;
  const std::vector<std::uint32_t> palette = bits <= 8 ? palette_of(p, indexes) : std::vector<std::uint32_t>{};
  if (bits <= 8 && palette.size() > (1u << bits)) throw std::invalid_argument("too many colours for the bit depth");
  // The colour table is written at its full size, with black in the unused entries, because the
  // pixel offset below counts on it.
  const std::uint32_t palette_entries = bits <= 8 ? 1u << bits : 0;
  // Rows are padded to a multiple of four bytes: 3 pixels at 24 bits are 72 bits, and (72 + 31) /
  // 32 * 4 gives 12 bytes.
  const std::uint64_t stride = (std::uint64_t{p.width} * static_cast<std::uint32_t>(bits) + 31) / 32 * 4;
  // File header, info header and four bytes per colour: the pixels of a 1-bit picture start at 62.
  const std::uint32_t offset = 14 + 40 + 4 * palette_entries;
  const std::uint64_t size = offset + stride * p.height;

  ByteVector out{'B', 'M'};
  put32le(out, static_cast<std::uint32_t>(size));
  put32le(out, 0);
  put32le(out, offset);
  put32le(out, 40);
  put32le(out, p.width);
  // A negative height tells the reader that rows run from the top. It must agree with the choice
  // of y in the row loop below.
  put32le(out, top_down ? static_cast<std::uint32_t>(-static_cast<std::int64_t>(p.height)) : p.height);
  put16le(out, 1);
  put16le(out, static_cast<std::uint32_t>(bits));
  put32le(out, 0);  // uncompressed
  put32le(out, static_cast<std::uint32_t>(stride * p.height));
  put32le(out, 2835);
  put32le(out, 2835);
  put32le(out, palette_entries);
  put32le(out, 0);
  for (std::uint32_t i = 0; i < palette_entries; ++i) {
    const std::uint32_t c = i < palette.size() ? palette[i] : 0;
    out.insert(out.end(), {static_cast<std::uint8_t>(blue(c)), static_cast<std::uint8_t>(green(c)),
                           static_cast<std::uint8_t>(red(c)), 0});
  }
  out.reserve(static_cast<std::size_t>(size));
  for (std::uint32_t n = 0; n < p.height; ++n) {
    const std::uint32_t y = top_down ? n : p.height - 1 - n;
    ByteVector row(static_cast<std::size_t>(stride), 0);
    for (std::uint32_t x = 0; x < p.width; ++x) {
      const std::size_t i = std::size_t{y} * p.width + x;
      const std::uint32_t c = p.colours[i];
      switch (bits) {
        case 1:
        case 4:
        case 8: {
          const std::uint32_t per_byte = 8 / static_cast<std::uint32_t>(bits);
          // The leftmost pixel takes the highest bits of its byte. At 4 bits x = 0 shifts by 4 and
          // x = 1 by 0; at 1 bit x = 0 shifts by 7.
          const std::uint32_t shift = 8 - static_cast<std::uint32_t>(bits) * (x % per_byte + 1);
          row[x / per_byte] = static_cast<std::uint8_t>(row[x / per_byte] | (indexes[i] << shift));
          break;
        }
        case 16: {
          // Red sits in the highest of the three 5-bit fields and bit 15 stays 0, so pure red is
          // 0x7C00, stored as 00 7C.
          const std::uint32_t v = ((red(c) >> 3) << 10) | ((green(c) >> 3) << 5) | (blue(c) >> 3);
          row[2 * x] = static_cast<std::uint8_t>(v);
          row[2 * x + 1] = static_cast<std::uint8_t>(v >> 8);
          break;
        }
        default: {
          // At 32 bits the fourth byte is left at the 0 the row was filled with.
          const std::size_t at = x * static_cast<std::size_t>(bits / 8);
          row[at] = static_cast<std::uint8_t>(blue(c));
          row[at + 1] = static_cast<std::uint8_t>(green(c));
          row[at + 2] = static_cast<std::uint8_t>(red(c));
        }
      }
    }
    out.insert(out.end(), row.begin(), row.end());
  }
  return out;
}

ByteVector gif_file(const TestPicture& p, bool interlaced) {
  std::vector<std::uint32_t> indexes;
  std::vector<std::uint32_t> palette = palette_of(p, indexes);
  // Transparent pixels get an index of their own, after the colours.
  const bool any_transparent = std::any_of(p.alpha.begin(), p.alpha.end(), [](std::uint8_t a) { return a == 0; });
  const std::uint32_t transparent = static_cast<std::uint32_t>(palette.size());
  if (any_transparent) palette.push_back(0);
  // Codes 128 and 129 are the clear and end codes, so indexes must stay below 128. The colours of
  // transparent pixels still count here, even if no other pixel uses them.
  if (palette.size() > 128) throw std::invalid_argument("too many colours for the test's GIF writer");
  for (std::size_t i = 0; i < indexes.size(); ++i)
    if (!p.alpha.empty() && p.alpha[i] == 0) indexes[i] = transparent;

  ByteVector out{'G', 'I', 'F', '8', '9', 'a'};
  put16le(out, p.width);
  put16le(out, p.height);
  out.insert(out.end(), {0xF6, 0, 0});  // global colour table of 128 entries
  for (std::uint32_t i = 0; i < 128; ++i) {
    const std::uint32_t c = i < palette.size() ? palette[i] : 0;
    out.insert(out.end(), {static_cast<std::uint8_t>(red(c)), static_cast<std::uint8_t>(green(c)),
                           static_cast<std::uint8_t>(blue(c))});
  }
  // The control block that names the transparent index has to precede the image it applies to.
  if (any_transparent) out.insert(out.end(), {0x21, 0xF9, 4, 0x01, 0, 0, static_cast<std::uint8_t>(transparent), 0});
  out.push_back(0x2C);
  put16le(out, 0);
  put16le(out, 0);
  put16le(out, p.width);
  put16le(out, p.height);
  out.push_back(interlaced ? 0x40 : 0);
  if (interlaced) {
    std::vector<std::uint32_t> ordered;
    // Each pair is a pass's first row and its step. With 10 rows the stored order is 0, 8, then 4,
    // then 2, 6, then 1, 3, 5, 7, 9.
    for (auto [first, step] : {std::pair{0u, 8u}, {4u, 8u}, {2u, 4u}, {1u, 2u}})
      for (std::uint32_t y = first; y < p.height; y += step)
        ordered.insert(ordered.end(), indexes.begin() + std::ptrdiff_t{y} * p.width,
                       indexes.begin() + std::ptrdiff_t{y + 1} * p.width);
    indexes = ordered;
  }
  // LZW with a minimum code size of 7: every pixel a literal 8-bit code, a clear code before the table
  // would grow the codes to 9 bits.
  const std::uint32_t clear = 128, end = 129;
  ByteVector data;
  std::uint32_t bits = 0, count = 0;
  // Codes are packed from the lowest bit up. As each is exactly 8 bits wide, the buffer is empty
  // again after every call and nothing needs flushing after the end code.
  auto emit = [&](std::uint32_t code) {
    bits |= code << count;
    count += 8;
    while (count >= 8) {
      data.push_back(static_cast<std::uint8_t>(bits));
      bits >>= 8;
      count -= 8;
    }
  };
  emit(clear);
  std::uint32_t since_clear = 0;
  for (std::uint32_t index : indexes) {
    emit(index);
    // A decoder adds a table entry for each code after the first one since a clear. 125 literals
    // therefore add 124 entries, 130 to 253, which stays short of the point where codes widen to 9
    // bits.
    if (++since_clear == 125) {
      emit(clear);
      since_clear = 0;
    }
  }
  emit(end);
  out.push_back(7);
  // Image data travels in sub-blocks of at most 255 bytes, each led by its length; the length 0
  // after the loop ends them.
  for (std::size_t at = 0; at < data.size(); at += 255) {
    const std::size_t n = std::min<std::size_t>(255, data.size() - at);
    out.push_back(static_cast<std::uint8_t>(n));
    out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(at),
               data.begin() + static_cast<std::ptrdiff_t>(at + n));
  }
  out.push_back(0);
  out.push_back(0x3B);
  return out;
}

std::string temp_directory() {
  // One directory per process (test cases run as processes side by side), removed when it ends.
  struct Directory {
    std::filesystem::path path;
    Directory() {
      std::random_device random;
      const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
      path = std::filesystem::temp_directory_path() /
             ("ravo-pictures-" + std::to_string(random()) + "-" + std::to_string(stamp));
      std::filesystem::create_directories(path);
    }
    ~Directory() {
      // An exception leaving a destructor would end the program, so a failed removal is passed
      // over.
      std::error_code ignored;
      std::filesystem::remove_all(path, ignored);
    }
  };
  // Made on the first call, even if several threads arrive at once, and destroyed at normal exit.
  static const Directory directory;
  return directory.path.string();
}

// Using a name twice in one process overwrites the earlier file.
std::string write_temp_file(const std::string& name, const ByteVector& bytes) {
  const std::string path = (std::filesystem::path(temp_directory()) / name).string();
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) throw std::runtime_error("cannot write " + path);
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // fclose stands first so that the file is closed even after a short write. It can also report a
  // failure that shows up only when buffered data is flushed.
  if (std::fclose(file) != 0 || !written) throw std::runtime_error("cannot write " + path);
  return path;
}

}  // namespace ravo::testing
