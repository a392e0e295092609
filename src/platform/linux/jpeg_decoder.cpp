// JPEG through libjpeg-turbo, read from the file in pieces, straight into the picture's rows as RGBX
// (CMYK files converted here). A file whose data end early is no picture: libjpeg would fill the rest
// with grey and go on.

#include <cstdio>  // jpeglib.h needs FILE and size_t first

#include <jpeglib.h>

#include <algorithm>
#include <bit>
#include <csetjmp>
#include <memory>

#include "platform/linux/picture_formats.h"
#include "platform/picture_pixels.h"

namespace ravo::platform::posix {

namespace {

static_assert(std::endian::native == std::endian::little, "pixels are read as little-endian words");

struct ErrorManager {
  jpeg_error_mgr standard;
  std::jmp_buf jump;
};

[[noreturn]] void leave(j_common_ptr info) { std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1); }
void quiet(j_common_ptr) {}

// The file in pieces of a fixed size. At its end the reader hands libjpeg an end-of-image marker, as
// libjpeg's own readers do, and notes that the data ended early.
struct Reader {
  jpeg_source_mgr manager;
  Source* source;
  bool ended_early = false;
  JOCTET buffer[64 * 1024];
};

Reader& reader_of(j_decompress_ptr info) { return *reinterpret_cast<Reader*>(info->src); }

void start(j_decompress_ptr) {}
void finish(j_decompress_ptr) {}

boolean fill(j_decompress_ptr info) {
  Reader& reader = reader_of(info);
  std::size_t got = reader.source->read(reader.buffer, sizeof reader.buffer);
  if (got == 0) {
    reader.ended_early = true;
    reader.buffer[0] = 0xFF;  // EOI
    reader.buffer[1] = JPEG_EOI;
    got = 2;
  }
  reader.manager.next_input_byte = reader.buffer;
  reader.manager.bytes_in_buffer = got;
  return TRUE;
}

void skip(j_decompress_ptr info, long count) {
  Reader& reader = reader_of(info);
  if (count <= 0) return;
  const auto wanted = static_cast<std::size_t>(count);
  if (wanted <= reader.manager.bytes_in_buffer) {
    reader.manager.next_input_byte += wanted;
    reader.manager.bytes_in_buffer -= wanted;
    return;
  }
  reader.source->seek(reader.source->position() + (wanted - reader.manager.bytes_in_buffer));
  reader.manager.bytes_in_buffer = 0;
}

// Adobe's CMYK JPEGs store the inks inverted, which is what nearly every CMYK file is.
void from_inverted_cmyk(std::uint32_t* row, std::uint32_t count) {
  for (std::uint32_t x = 0; x < count; ++x) {
    const std::uint32_t v = row[x], k = v >> 24;
    row[x] =
        colour(((v & 0xFF) * k + 127) / 255, (((v >> 8) & 0xFF) * k + 127) / 255, (((v >> 16) & 0xFF) * k + 127) / 255);
  }
}

// Kept apart from anything with a destructor: a libjpeg error returns here by longjmp.
Decoded read_jpeg(jpeg_decompress_struct& info, ErrorManager& errors, Reader& reader, Picture& picture,
                  const PictureLimits& limits, std::unique_ptr<std::uint32_t[]>& scratch) {
  if (setjmp(errors.jump)) return Decoded::undecodable;
  jpeg_create_decompress(&info);
  info.src = &reader.manager;
  if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK || reader.ended_early) return Decoded::undecodable;
  const Decoded fits = check_size(info.image_width, info.image_height, limits);
  if (fits != Decoded::picture) return fits;
  // Progressive files keep every coefficient until the last scan: no more than the picture's own pixels
  // (a 4:2:0 colour file needs less), so that a header alone cannot claim more.
  info.mem->max_memory_to_use = static_cast<long>(std::uint64_t{info.image_width} * info.image_height * 4 + (16 << 20));
  const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
  info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBX;
  const Decoded allocated = allocate_picture(info.image_width, info.image_height, picture, limits);
  if (allocated != Decoded::picture) return allocated;
  jpeg_start_decompress(&info);
  if (info.output_width != info.image_width || info.output_height != picture.height || info.output_components != 4 ||
      reader.ended_early)
    return Decoded::undecodable;
  // A picture cropped to its first columns is read a whole row at a time through one row of scratch.
  const bool cropped = picture.width < info.output_width;
  if (cropped) {
    scratch.reset(new (std::nothrow) std::uint32_t[info.output_width]);
    if (!scratch) return Decoded::out_of_memory;
  }
  // RGBX rows are done as libjpeg writes them (the fourth byte is no part of a colour); CMYK rows are
  // converted a row behind, when libjpeg has long finished writing them: reading a row just written
  // stalls on the stores still under way.
  const std::uint32_t width = picture.width;
  while (info.output_scanline < info.output_height) {
    const JDIMENSION y = info.output_scanline;
    auto* samples = reinterpret_cast<JSAMPROW>(cropped ? scratch.get() : picture.row(y));
    if (jpeg_read_scanlines(&info, &samples, 1) != 1 || reader.ended_early) return Decoded::undecodable;
    if (cropped) std::copy_n(scratch.get(), width, picture.row(y));
    if (cmyk && y > 0) from_inverted_cmyk(picture.row(y - 1), width);
  }
  if (cmyk) from_inverted_cmyk(picture.row(picture.height - 1), width);
  jpeg_finish_decompress(&info);
  return reader.ended_early ? Decoded::undecodable : Decoded::picture;
}

}  // namespace

Decoded decode_jpeg(Source& source, Picture& picture, const PictureLimits& limits) {
  jpeg_decompress_struct info{};
  ErrorManager errors{};
  info.err = jpeg_std_error(&errors.standard);
  errors.standard.error_exit = leave;
  errors.standard.output_message = quiet;
  auto reader = std::make_unique<Reader>();
  reader->manager.init_source = start;
  reader->manager.fill_input_buffer = fill;
  reader->manager.skip_input_data = skip;
  reader->manager.resync_to_restart = jpeg_resync_to_restart;
  reader->manager.term_source = finish;
  reader->source = &source;
  std::unique_ptr<std::uint32_t[]> scratch;
  const Decoded result = read_jpeg(info, errors, *reader, picture, limits, scratch);
  jpeg_destroy_decompress(&info);
  return result;
}

}  // namespace ravo::platform::posix
