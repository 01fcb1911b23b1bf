/*
 * Finds a font file on the system and turns its characters into coverage bitmaps through FreeType.
 * The two finders share one search, which takes the first regular file it meets and records the
 * places it tried. A loaded font holds one FreeType library and one face, set to one pixel size at
 * a time, so rasterising and metrics both select their size first. Bitmaps are copied out, because
 * FreeType reuses its glyph slot.
 */
#include "host/window/font.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <array>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>

namespace vk {

namespace {

// The environment's choice, then the known places, then fontconfig's answer to `fcMatch`.
std::optional<std::filesystem::path> lookFor(const char* envName, std::initializer_list<const char*> known,
                                             const char* fcMatch, std::string& tried) {
  namespace fs = std::filesystem;
  // With an error code passed in, the file checks report failure as false instead of throwing.
  std::error_code ec;
  auto usable = [&](const fs::path& p) {
    tried += (tried.empty() ? "" : ", ") + p.string();
    return fs::is_regular_file(p, ec);
  };
  // An environment variable that is set but empty, or that names no regular file, falls through to
  // the known places.
  if (const char* env = std::getenv(envName); env && *env && usable(env)) return fs::path(env);
  for (const char* k : known)
    if (usable(k)) return fs::path(k);
  // A fixed command line, no user input: safe to hand to the shell.
  if (FILE* p = popen(fcMatch, "r")) {
    std::array<char, 1024> buf{};
    // Reads at most 1023 bytes. The format string prints no newline, so the path needs no
    // trimming.
    size_t n = std::fread(buf.data(), 1, buf.size() - 1, p);
    pclose(p);
    std::string found(buf.data(), n);
    tried += ", fc-match";
    if (!found.empty() && fs::is_regular_file(found, ec)) return fs::path(found);
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::filesystem::path> findFont(std::string& tried) {
  return lookFor(
      "VARNOK_FONT",
      {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "/usr/share/fonts/TTF/DejaVuSans.ttf",
       "/usr/share/fonts/dejavu/DejaVuSans.ttf", "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf"},
      "fc-match -f '%{file}' 'DejaVu Sans:style=Book' 2>/dev/null", tried);
}

std::optional<std::filesystem::path> findTitleFont(std::string& tried) {
  auto found = lookFor("VARNOK_TITLE_FONT", {"/usr/share/fonts/opentype/bebas-neue/BebasNeue-Bold.otf"},
                       "fc-match -f '%{file}' 'Bebas Neue:style=Bold' 2>/dev/null", tried);
  // fc-match always answers with something; only the display face itself will do.
  if (found && found->filename().string().rfind("BebasNeue", 0) != 0 && !std::getenv("VARNOK_TITLE_FONT"))
    return std::nullopt;
  return found;
}

struct Font::Impl {
  FT_Library lib = nullptr;
  FT_Face face = nullptr;
  int size = 0;  // pixel size the face is set to

  // The size is recorded only after FreeType accepts it, so a failed change is tried again on the
  // next call.
  bool setSize(int px) {
    if (px == size) return true;
    if (FT_Set_Pixel_Sizes(face, 0, FT_UInt(px)) != 0) return false;
    size = px;
    return true;
  }
};

// Impl has no destructor that frees its handles, so each failure here must release by hand what
// was already opened.
std::unique_ptr<Font> Font::load(const std::filesystem::path& file, std::string& error) {
  auto impl = std::make_unique<Impl>();
  if (FT_Init_FreeType(&impl->lib) != 0) {
    error = "cannot start FreeType";
    return nullptr;
  }
  if (FT_New_Face(impl->lib, file.c_str(), 0, &impl->face) != 0) {
    error = "cannot read the font " + file.string();
    FT_Done_FreeType(impl->lib);
    return nullptr;
  }
  // Callers ask for arbitrary pixel sizes, which a font made of fixed bitmap strikes could not
  // supply.
  if (!FT_IS_SCALABLE(impl->face)) {
    error = "the font " + file.string() + " is not scalable";
    FT_Done_Face(impl->face);
    FT_Done_FreeType(impl->lib);
    return nullptr;
  }
  return std::unique_ptr<Font>(new Font(std::move(impl)));
}

Font::Font(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Font::~Font() {
  // The face belongs to the library, so it goes first.
  FT_Done_Face(impl_->face);
  FT_Done_FreeType(impl_->lib);
}

bool Font::rasterize(char32_t cp, int pixelSize, GlyphBitmap& out) {
  if (!impl_->setSize(pixelSize)) return false;
  FT_UInt index = FT_Get_Char_Index(impl_->face, FT_ULong(cp));
  if (index == 0 && cp != U' ') return false;
  if (FT_Load_Glyph(impl_->face, index, FT_LOAD_DEFAULT) != 0) return false;
  FT_GlyphSlot g = impl_->face->glyph;
  if (FT_Render_Glyph(g, FT_RENDER_MODE_NORMAL) != 0) return false;
  const FT_Bitmap& bm = g->bitmap;
  out.width = int(bm.width);
  out.height = int(bm.rows);
  out.left = g->bitmap_left;
  out.top = g->bitmap_top;
  // FreeType counts in 1/64 pixel: an advance of 832 becomes 13.0.
  out.advance = float(g->advance.x) / 64.0f;
  out.pixels.assign(size_t(out.width) * size_t(out.height), 0);
  for (int y = 0; y < out.height; ++y) {
    // Rows are stepped by pitch, which can exceed the width through padding; the output is packed
    // tight, with width bytes a row.
    const unsigned char* row = bm.buffer + ptrdiff_t(y) * bm.pitch;
    std::copy(row, row + out.width, out.pixels.begin() + ptrdiff_t(y) * out.width);
  }
  return true;
}

FontMetrics Font::metrics(int pixelSize) {
  FontMetrics m;
  if (!impl_->setSize(pixelSize)) return m;
  const FT_Size_Metrics& sm = impl_->face->size->metrics;
  m.ascent = float(sm.ascender) / 64.0f;
  // FreeType's descender is negative below the baseline, so -320 becomes 5.0.
  m.descent = -float(sm.descender) / 64.0f;
  m.lineHeight = float(sm.height) / 64.0f;
  return m;
}

}  // namespace vk
