/*
 * Draws characters into fixed printer cells with FreeType and keeps the results. The constructor
 * opens each font file and sizes it once per cell; cell() then looks for the character in the
 * face's own font, next in the fallback, and draws a box when neither gives a glyph. Finished
 * bitmaps stay in a cache shared by all faces, so drawing the same character again is a lookup.
 */
#include "fonts.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>

namespace ravo::vprinter {

CellSize cell_size(Face face) {
  switch (face) {
    case Face::font_a:
      return {12, 24};
    case Face::font_b:
      return {9, 17};
    case Face::cjk:
      return {24, 24};
  }
  return {12, 24};
}

struct Fonts::Impl {
  // Per Face: its own face, then the fallback face sized for the same cell.
  FT_Library library = nullptr;
  // First index 0 is the face's own font and 1 the fallback, second is the Face value; a null
  // entry is a font that was not given or did not open.
  FT_Face faces[2][3] = {};
  int baseline[2][3] = {};
  int pixels[2][3] = {};
};

namespace {

// The em size that makes the face's advance fill the cell width and its whole height fit the cell.
void size_face(FT_Face face, CellSize cell, int& pixels, int& baseline) {
  const double em = face->units_per_EM;
  FT_Load_Char(face, 'M', FT_LOAD_NO_SCALE);
  const double advance = face->glyph->metrics.horiAdvance > 0 ? face->glyph->metrics.horiAdvance / em : 0.6;
  const double height = (face->ascender - face->descender) / em;
  // The tighter of the two limits wins: with an advance of 0.6 em and a height of 1.3 em, a 12x24
  // cell allows 20 by width but 18.46 by height, so 18 pixels.
  double px = std::min(cell.width / advance, cell.height / height);
  pixels = std::max(4, static_cast<int>(std::floor(px)));
  FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixels));
  const double ascent = face->ascender / em * pixels, total = height * pixels;
  // Rows from the cell's top to the baseline, with the spare height split evenly above and below.
  baseline = static_cast<int>(std::lround(ascent + (cell.height - total) / 2));
}

Bitmap box(CellSize cell) {
  Bitmap b(cell.width, cell.height);
  for (int x = 1; x < cell.width - 1; ++x) b.at(x, 2) = b.at(x, cell.height - 3) = 1;
  for (int y = 2; y < cell.height - 2; ++y) b.at(1, y) = b.at(cell.width - 2, y) = 1;
  return b;
}

}  // namespace

Fonts::Fonts(const FontFiles& files) : impl_(std::make_unique<Impl>()) {
  if (FT_Init_FreeType(&impl_->library) != 0) return;
  const std::string* paths[2][3] = {{&files.monospace, &files.monospace, &files.cjk},
                                    {&files.fallback, &files.fallback, &files.fallback}};
  for (int level = 0; level < 2; ++level)
    for (int i = 0; i < 3; ++i) {
      FT_Face face = nullptr;
      // The same file is opened anew for each cell size, since an FT_Face holds one current pixel
      // size.
      if (paths[level][i]->empty() || FT_New_Face(impl_->library, paths[level][i]->c_str(), 0, &face) != 0) continue;
      impl_->faces[level][i] = face;
      size_face(face, cell_size(static_cast<Face>(i)), impl_->pixels[level][i], impl_->baseline[level][i]);
    }
}

Fonts::~Fonts() {
  // Faces go before the library, which owns the memory they are built on.
  for (auto& level : impl_->faces)
    for (FT_Face face : level)
      if (face) FT_Done_Face(face);
  if (impl_->library) FT_Done_FreeType(impl_->library);
}

bool Fonts::loaded(Face face) const { return impl_->faces[0][static_cast<int>(face)] != nullptr; }

bool Fonts::has_glyph(Face face, char32_t code) const {
  for (FT_Face f : {impl_->faces[0][static_cast<int>(face)], impl_->faces[1][static_cast<int>(face)]})
    if (f && FT_Get_Char_Index(f, code) != 0) return true;
  return false;
}

// The reference points into the cache, so it holds only until a later call empties it.
const Bitmap& Fonts::cell(Face which, char32_t code) {
  const std::uint64_t key = (static_cast<std::uint64_t>(which) << 32) | code;
  if (auto it = cache_.find(key); it != cache_.end()) return it->second;
  if (cache_.size() >= 20000) cache_.clear();  // a receipt uses few characters; a stream of every one is kept bounded
  const CellSize size = cell_size(which);
  Bitmap b(size.width, size.height);
  int level = 0;
  FT_Face face = impl_->faces[0][static_cast<int>(which)];
  FT_UInt index = face ? FT_Get_Char_Index(face, code) : 0;
  if (index == 0 && impl_->faces[1][static_cast<int>(which)]) {
    level = 1;
    face = impl_->faces[1][static_cast<int>(which)];
    index = FT_Get_Char_Index(face, code);
  }
  // Tested before the missing-glyph case, so a space no font holds stays blank instead of becoming
  // a box.
  if (code == U' ' || code == 0x3000) {
    // blank cell
  } else if (index == 0 || FT_Load_Glyph(face, index, FT_LOAD_DEFAULT) != 0 ||
             FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0) {
    b = box(size);
  } else {
    const FT_GlyphSlot g = face->glyph;
    const int advance = static_cast<int>(g->advance.x >> 6);
    const int ink = static_cast<int>(g->bitmap.width);
    // A glyph wider than the cell (a full-width one) is narrowed to fit rather than cut off.
    const bool narrow = ink > size.width;
    const int left = narrow ? 0 : g->bitmap_left + std::max(0, (size.width - advance) / 2);
    const int top = impl_->baseline[level][static_cast<int>(which)] - g->bitmap_top;
    for (unsigned row = 0; row < g->bitmap.rows; ++row)
      for (unsigned col = 0; col < g->bitmap.width; ++col) {
        // With 24 columns of ink in a 12-dot cell, columns 22 and 23 both land on 11; dots are
        // only ever set, so either one prints it.
        const int column = narrow ? static_cast<int>(col) * size.width / ink : static_cast<int>(col);
        const int x = left + column, y = top + static_cast<int>(row);
        if (b.inside(x, y) && g->bitmap.buffer[row * g->bitmap.pitch + col] >= 128) b.at(x, y) = 1;
      }
  }
  return cache_.emplace(key, std::move(b)).first->second;
}

}  // namespace ravo::vprinter
