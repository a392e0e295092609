// BMP files, read by the library itself: 1, 4 and 8 bits with a palette (8 and 4 also run-length
// encoded), 16 and 32 bits with default or given channel masks, 24 bits; bottom-up and top-down rows;
// the OS/2 core header and the Windows headers up to version 5. Embedded JPEG or PNG data is refused.

#include <algorithm>
#include <array>
#include <memory>
#include <new>

#include "platform/linux/picture_formats.h"
#include "platform/picture_pixels.h"

namespace ravo::platform::posix {

namespace {

// The largest header the reader takes (version 5 is 124 bytes), and the head of the file read at once:
// file header, information header, channel masks and the largest palette.
constexpr std::uint32_t largest_header = 1024;
constexpr std::size_t head_size = 14 + largest_header + 16 + 256 * 4;

enum Compression : std::uint32_t { rgb = 0, rle8 = 1, rle4 = 2, bitfields = 3, alpha_bitfields = 6 };

std::uint32_t u16(const std::uint8_t* p) { return p[0] | (p[1] << 8); }
std::uint32_t u32(const std::uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// A channel given by its mask: where it sits and how many bits it has.
struct Channel {
  std::uint32_t mask = 0;
  int shift = 0;
  int bits = 0;

  static Channel of(std::uint32_t mask) {
    Channel c{mask, 0, 0};
    if (mask == 0) return c;
    while (((mask >> c.shift) & 1) == 0) ++c.shift;
    while (c.shift + c.bits < 32 && ((mask >> (c.shift + c.bits)) & 1) != 0) ++c.bits;
    return c;
  }

  // The channel widened to 8 bits by repeating its bits (5 bits: v << 3 | v >> 2), so 0 and the
  // largest value become 0 and 255.
  std::uint32_t value(std::uint32_t pixel) const {
    if (bits == 0) return 0;  // a mask of zero: the file gives the channel no bits
    const std::uint32_t v = (pixel & mask) >> shift;
    if (bits >= 8) return (v >> (bits - 8)) & 0xFF;
    std::uint32_t wide = 0;
    for (int at = 8 - bits; at > -bits; at -= bits) wide |= at >= 0 ? v << at : v >> -at;
    return wide & 0xFF;
  }
};

struct Header {
  std::int64_t width = 0;
  std::int64_t height = 0;  // negative: rows from the top down
  std::uint32_t bits = 0;
  std::uint32_t compression = rgb;
  std::uint32_t palette_size = 0;
  std::size_t palette_at = 0;
  std::size_t palette_entry = 4;
  std::array<std::uint32_t, 4> masks{};  // red, green, blue, alpha
  bool masks_given = false;
};

bool read_header(FileBytes file, Header& h) {
  if (file.size < 14 + 12) return false;
  const std::uint8_t* info = file.data + 14;
  const std::uint32_t size = u32(info);
  if (size == 12) {  // OS/2 core header: 16-bit sizes, 3-byte palette entries
    h.width = u16(info + 4);
    h.height = u16(info + 6);
    h.bits = u16(info + 10);
    h.palette_entry = 3;
  } else {
    if (size < 40 || size > largest_header || file.size < 14 + std::size_t{size}) return false;
    h.width = static_cast<std::int32_t>(u32(info + 4));
    h.height = static_cast<std::int32_t>(u32(info + 8));
    h.bits = u16(info + 14);
    h.compression = u32(info + 16);
    h.palette_size = u32(info + 32);
  }
  if (u16(info + (size == 12 ? 8 : 12)) != 1) return false;  // planes
  h.palette_at = 14 + std::size_t{size};
  if (h.compression == bitfields || h.compression == alpha_bitfields) {
    const std::size_t count = h.compression == alpha_bitfields ? 4 : 3;
    // Version 2 headers and later hold the masks; the 40-byte header has them after it.
    const std::size_t at = size >= 52 ? 14 + 40 : h.palette_at;
    if (file.size < at + 4 * count) return false;
    for (std::size_t i = 0; i < count; ++i) h.masks[i] = u32(file.data + at + 4 * i);
    if (size >= 56) h.masks[3] = u32(file.data + 14 + 52);
    if (size == 40) h.palette_at += 4 * count;
    h.masks_given = true;
  }
  return true;
}

bool valid_combination(const Header& h) {
  switch (h.compression) {
    case rgb:
      return h.bits == 1 || h.bits == 4 || h.bits == 8 || h.bits == 16 || h.bits == 24 || h.bits == 32;
    case rle8:
      return h.bits == 8 && h.height > 0;
    case rle4:
      return h.bits == 4 && h.height > 0;
    case bitfields:
    case alpha_bitfields:
      return h.bits == 16 || h.bits == 32;
    default:
      return false;  // embedded JPEG or PNG, and unknown methods
  }
}

// The file's bytes one at a time, read in pieces: the run-length codes.
class ByteStream {
 public:
  explicit ByteStream(Source& source) : source_(source) {}
  bool next(std::uint32_t& byte) {
    if (at_ == end_) {
      end_ = source_.read(buffer_.data(), buffer_.size());
      at_ = 0;
      if (end_ == 0) return false;
    }
    byte = buffer_[at_++];
    return true;
  }

 private:
  Source& source_;
  std::array<std::uint8_t, 16 * 1024> buffer_{};
  std::size_t at_ = 0, end_ = 0;
};

class Reader {
 public:
  Reader(Source& source, FileBytes head, const Header& header, Picture& picture)
      : source_(source), head_(head), h_(header), picture_(picture) {}

  bool read_palette() {
    if (h_.bits > 8) return true;
    std::uint32_t count = h_.palette_size == 0 || h_.palette_size > 256u ? 1u << h_.bits : h_.palette_size;
    count = std::min(count, 1u << h_.bits);
    if (h_.palette_at + std::size_t{count} * h_.palette_entry > head_.size) return false;
    const std::uint8_t* entry = head_.data + h_.palette_at;
    // Indexes beyond the palette read as unreadable pixels.
    palette_.fill(unreadable_colour);
    for (std::uint32_t i = 0; i < count; ++i, entry += h_.palette_entry)
      palette_[i] = colour(entry[2], entry[1], entry[0]);
    return true;
  }

  // The file's rows are whole even when the picture keeps only their first columns.
  std::uint64_t stride() const { return (static_cast<std::uint64_t>(h_.width) * h_.bits + 31) / 32 * 4; }

  Decoded read() {
    source_.seek(u32(head_.data + 10));
    if (h_.compression == rle8 || h_.compression == rle4) return read_run_lengths();
    return read_rows();
  }

 private:
  std::uint32_t* row_from_bottom(std::uint32_t n) {
    const bool top_down = h_.height < 0;
    return picture_.row(top_down ? n : picture_.height - 1 - n);
  }

  // Palette indexes of `bits` bits, the first in the high bits of a byte.
  void unpack_indexes(const std::uint8_t* in, std::uint32_t* out, std::uint32_t width) const {
    const std::uint32_t* const palette = palette_.data();
    switch (h_.bits) {
      case 8:
        for (std::uint32_t x = 0; x < width; ++x) out[x] = palette[in[x]];
        break;
      case 4:
        for (std::uint32_t x = 0; x + 1 < width; x += 2, ++in) {
          out[x] = palette[*in >> 4];
          out[x + 1] = palette[*in & 0x0F];
        }
        if (width % 2 != 0) out[width - 1] = palette[*in >> 4];
        break;
      default: {  // 1 bit: eight pixels a byte
        const std::uint32_t full = width / 8;
        for (std::uint32_t i = 0; i < full; ++i, out += 8) {
          const std::uint32_t byte = in[i];
          for (std::uint32_t k = 0; k < 8; ++k) out[k] = palette[(byte >> (7 - k)) & 1];
        }
        for (std::uint32_t k = 0; k < width % 8; ++k) out[k] = palette[(in[full] >> (7 - k)) & 1];
      }
    }
  }

  Decoded read_rows() {
    const std::size_t row_size = static_cast<std::size_t>(stride());
    std::unique_ptr<std::uint8_t[]> row(new (std::nothrow) std::uint8_t[row_size]);
    if (!row) return Decoded::out_of_memory;
    const Channel red = Channel::of(h_.masks_given ? h_.masks[0] : h_.bits == 16 ? 0x7C00 : 0xFF0000);
    const Channel green = Channel::of(h_.masks_given ? h_.masks[1] : h_.bits == 16 ? 0x03E0 : 0x00FF00);
    const Channel blue = Channel::of(h_.masks_given ? h_.masks[2] : h_.bits == 16 ? 0x001F : 0x0000FF);
    // Only an alpha mask the file gives is honoured; the fourth byte of plain 32-bit rows is padding.
    const Channel alpha = Channel::of(h_.masks_given ? h_.masks[3] : 0);
    const std::uint32_t width = picture_.width;
    for (std::uint32_t n = 0; n < picture_.height; ++n) {
      if (!source_.read_exactly(row.get(), row_size)) return Decoded::undecodable;  // truncated
      const std::uint8_t* in = row.get();
      std::uint32_t* out = row_from_bottom(n);
      switch (h_.bits) {
        case 1:
        case 4:
        case 8:
          unpack_indexes(in, out, width);
          break;
        case 24:
          for (std::uint32_t x = 0; x < width; ++x, in += 3) out[x] = colour(in[2], in[1], in[0]);
          break;
        default: {  // 16 and 32 bits through their masks
          const std::uint32_t step = h_.bits / 8;
          for (std::uint32_t x = 0; x < width; ++x, in += step) {
            const std::uint32_t v = step == 2 ? u16(in) : u32(in);
            const std::uint32_t a = alpha.bits == 0 ? 255 : alpha.value(v);
            out[x] = colour_over_white(red.value(v), green.value(v), blue.value(v), a);
          }
        }
      }
    }
    return Decoded::picture;
  }

  // RLE8 and RLE4: runs of one index (two alternating ones in RLE4), literal stretches padded to 16
  // bits, end of row, end of picture, and moves. Pixels no code reaches keep palette entry 0.
  Decoded read_run_lengths() {
    std::fill_n(picture_.pixels.get(), std::size_t{picture_.width} * picture_.height, palette_[0]);
    const bool four = h_.compression == rle4;
    ByteStream data(source_);
    std::uint64_t x = 0, n = 0;  // n counts rows from the bottom
    auto put = [&](std::uint32_t index) {
      if (x < picture_.width && n < picture_.height)
        row_from_bottom(static_cast<std::uint32_t>(n))[x] = palette_[index];
      ++x;
    };
    std::uint32_t count = 0, value = 0;
    while (data.next(count) && data.next(value)) {
      if (count > 0) {
        for (std::uint32_t i = 0; i < count; ++i) put(four ? (i % 2 == 0 ? value >> 4 : value & 0x0F) : value);
      } else if (value == 0) {
        x = 0;
        ++n;
      } else if (value == 1) {
        return Decoded::picture;
      } else if (value == 2) {
        std::uint32_t right = 0, up = 0;
        if (!data.next(right) || !data.next(up)) break;
        x += right;
        n += up;
      } else {
        const std::uint32_t bytes = four ? (value + 1) / 2 : value;
        std::uint32_t byte = 0;
        for (std::uint32_t i = 0; i < value; ++i) {
          if ((!four || i % 2 == 0) && !data.next(byte)) return Decoded::undecodable;
          put(four ? (i % 2 == 0 ? byte >> 4 : byte & 0x0F) : byte);
        }
        if (bytes % 2 != 0 && !data.next(byte)) break;  // literal stretches are padded to 16 bits
      }
      if (n >= picture_.height) return Decoded::picture;
    }
    return Decoded::undecodable;  // the data end before the end-of-picture code
  }

  Source& source_;
  FileBytes head_;
  const Header& h_;
  Picture& picture_;
  std::array<std::uint32_t, 256> palette_{};
};

}  // namespace

Decoded decode_bmp(Source& source, Picture& picture, const PictureLimits& limits) {
  std::array<std::uint8_t, head_size> head{};
  const FileBytes file{head.data(), source.read(head.data(), head.size())};
  Header header;
  if (!read_header(file, header) || !valid_combination(header)) return Decoded::undecodable;
  const std::int64_t rows = header.height < 0 ? -header.height : header.height;
  if (header.width <= 0 || rows <= 0) return Decoded::undecodable;
  const auto width = static_cast<std::uint64_t>(header.width), height = static_cast<std::uint64_t>(rows);
  if (const Decoded fits = check_size(width, height, limits); fits != Decoded::picture) return fits;
  const std::uint64_t offset = u32(file.data + 10);
  if (offset >= source.size()) return Decoded::undecodable;
  // Rows without run lengths fill a known size: a file too short for it is refused before allocating.
  const std::uint64_t stride = (width * header.bits + 31) / 32 * 4;
  const bool run_lengths = header.compression == rle8 || header.compression == rle4;
  if (!run_lengths && stride * height > source.size() - offset) return Decoded::undecodable;
  Picture decoded;
  Reader reader(source, file, header, decoded);
  if (!reader.read_palette()) return Decoded::undecodable;
  const Decoded allocated = allocate_picture(width, height, decoded, limits);
  if (allocated != Decoded::picture) return allocated;
  const Decoded result = reader.read();
  if (result == Decoded::picture) picture = std::move(decoded);
  return result;
}

}  // namespace ravo::platform::posix
