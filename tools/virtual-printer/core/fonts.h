#pragma once
// Character cells drawn with FreeType from packaged outline fonts: font A 12×24 and font B 9×17 from a
// monospace face, double-byte characters 24×24 from a CJK face. A character the face lacks (Hebrew,
// half-width katakana, a few Arabic letters) comes from a face that covers the whole BMP. Cells are kept
// once drawn.

#include <memory>
#include <string>
#include <unordered_map>

#include "bitmap.h"

namespace ravo::vprinter {

enum class Face : int { font_a = 0, font_b = 1, cjk = 2 };

struct FontFiles {
  std::string monospace = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
  std::string cjk = "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc";
  std::string fallback = "/usr/share/fonts/opentype/unifont/unifont.otf";
};

struct CellSize {
  int width;
  int height;
};
CellSize cell_size(Face face);

class Fonts {
 public:
  explicit Fonts(const FontFiles& files = {});
  ~Fonts();
  Fonts(const Fonts&) = delete;
  Fonts& operator=(const Fonts&) = delete;

  // The cell for a character; a character no face has (or a face that did not load) gives an outlined box.
  // The reference holds until the next call.
  const Bitmap& cell(Face face, char32_t code);
  bool loaded(Face face) const;
  // Whether the face or its fallback draws the character (otherwise it is drawn as a box).
  bool has_glyph(Face face, char32_t code) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::unordered_map<std::uint64_t, Bitmap> cache_;
};

}  // namespace ravo::vprinter
