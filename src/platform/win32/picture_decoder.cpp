// Picture files on Windows: GDI+ decodes them (a Bitmap from the wide path, its pixels read in bulk with
// LockBits as 32-bit ARGB straight into the picture's rows). GDI+ is started once per process, on the
// first picture, never from DllMain, and left running until the process ends.

#include "platform/picture_decoder.h"

#include <windows.h>
// windows.h first: GDI+ builds on its types.
#include <gdiplus.h>

#include <cwctype>

#include "platform/os_error.h"
#include "platform/picture_pixels.h"

namespace ravo::platform {

PicturePath picture_path(const char* path) {
  if (path == nullptr) return {};
  const int units = MultiByteToWideChar(CP_THREAD_ACP, 0, path, -1, nullptr, 0);
  if (units <= 0) return {};
  PicturePath wide(static_cast<std::size_t>(units), L'\0');
  if (MultiByteToWideChar(CP_THREAD_ACP, 0, path, -1, wide.data(), units) != units) return {};
  wide.resize(static_cast<std::size_t>(units - 1));
  return wide;
}

void trim_leading_white_space(PicturePath& path) {
  std::size_t first = 0;
  while (first < path.size() && std::iswspace(path[first])) ++first;
  path.erase(0, first);
}

bool path_exists(const char* path) {
  // The attributes query answers "is something there", as an existence-only access test would.
  if (path == nullptr) return false;
  if (GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES) return true;
  remember_os_error();
  return false;
}

namespace {

namespace gdi = Gdiplus;

INIT_ONCE gdiplus_once = INIT_ONCE_STATIC_INIT;
bool gdiplus_running = false;

BOOL CALLBACK start_gdiplus(PINIT_ONCE, PVOID, PVOID*) {
  gdi::GdiplusStartupInput input;
  ULONG_PTR token = 0;
  gdiplus_running = gdi::GdiplusStartup(&token, &input, nullptr) == gdi::Ok;
  return TRUE;
}

struct BitmapHolder {
  gdi::GpBitmap* bitmap = nullptr;
  ~BitmapHolder() {
    if (bitmap != nullptr) gdi::DllExports::GdipDisposeImage(bitmap);
  }
};

// 32-bit ARGB words (0xAARRGGBB) to 0x00BBGGRR over white.
void from_argb(Picture& picture) {
  std::uint32_t* pixel = picture.pixels.get();
  std::uint32_t* const end = pixel + std::size_t{picture.width} * picture.height;
  for (; pixel != end; ++pixel) {
    const std::uint32_t v = *pixel;
    *pixel = colour_over_white((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF, v >> 24);
  }
}

// Rows of 24-bit BGR at the start of each 32-bit row, widened in place from the right.
void from_bgr(Picture& picture) {
  for (std::uint32_t y = 0; y < picture.height; ++y) {
    std::uint32_t* row = picture.row(y);
    const auto* bgr = reinterpret_cast<const std::uint8_t*>(row);
    for (std::uint32_t x = picture.width; x-- > 0;) row[x] = colour(bgr[3 * x + 2], bgr[3 * x + 1], bgr[3 * x]);
  }
}

}  // namespace

Decoded decode_picture(const PicturePath& path, Picture& picture, const PictureLimits& limits) {
  InitOnceExecuteOnce(&gdiplus_once, start_gdiplus, nullptr, nullptr);
  if (!gdiplus_running) return Decoded::undecodable;
  BitmapHolder holder;
  SetLastError(0);
  if (gdi::DllExports::GdipCreateBitmapFromFile(path.c_str(), &holder.bitmap) != gdi::Ok) {
    // GDI+ gives a status of its own; the file system's error, when it had one, is still the thread's.
    if (GetLastError() != 0) remember_os_error();
    return Decoded::undecodable;
  }
  UINT width = 0, height = 0;
  if (gdi::DllExports::GdipGetImageWidth(holder.bitmap, &width) != gdi::Ok ||
      gdi::DllExports::GdipGetImageHeight(holder.bitmap, &height) != gdi::Ok)
    return Decoded::undecodable;
  // The size is known before GDI+ decodes a pixel: the limits are checked first.
  const Decoded allocated = allocate_picture(width, height, picture, limits);
  if (allocated != Decoded::picture) return allocated;

  // Pictures stored as 24-bit colour are read as they are, which spares GDI+ a conversion; all others
  // as 32-bit ARGB. Either way straight into the picture's rows (4 bytes a pixel apart).
  gdi::PixelFormat stored = 0;
  gdi::DllExports::GdipGetImagePixelFormat(holder.bitmap, &stored);
  const gdi::PixelFormat format = stored == PixelFormat24bppRGB ? PixelFormat24bppRGB : PixelFormat32bppARGB;
  gdi::BitmapData data{};
  // Only the columns the picture keeps.
  data.Width = picture.width;
  data.Height = height;
  data.Stride = static_cast<INT>(picture.width * 4);
  data.PixelFormat = format;
  data.Scan0 = picture.pixels.get();
  const gdi::GpRect all{0, 0, static_cast<INT>(picture.width), static_cast<INT>(height)};
  if (gdi::DllExports::GdipBitmapLockBits(holder.bitmap, &all, gdi::ImageLockModeRead | gdi::ImageLockModeUserInputBuf,
                                          format, &data) != gdi::Ok) {
    picture = Picture{};
    return Decoded::undecodable;
  }
  gdi::DllExports::GdipBitmapUnlockBits(holder.bitmap, &data);
  if (format == PixelFormat24bppRGB)
    from_bgr(picture);
  else
    from_argb(picture);
  return Decoded::picture;
}

}  // namespace ravo::platform
