// A TrueType font from the system, rasterised by FreeType.
//
// Nothing is shipped with the game: findFont() looks for the font at run time, first in the
// VARNOK_FONT environment variable, then at Debian's known places for DejaVu Sans
// (fonts-dejavu-core), then by asking fontconfig's fc-match. A Font turns one code point at one
// pixel size into an 8-bit coverage bitmap; caching and packing are the glyph atlas's job.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vk {

// The font file to use, or nothing; `tried` lists the places looked at (for the error).
std::optional<std::filesystem::path> findFont(std::string& tried);
// The titles' display face (Bebas Neue Bold, fonts-bebas-neue): VARNOK_TITLE_FONT, Debian's
// place for it, then fc-match; nothing when it is not installed (titles then use the body face).
std::optional<std::filesystem::path> findTitleFont(std::string& tried);

struct GlyphBitmap {
  int width = 0, height = 0;
  int left = 0, top = 0;        // pen to bitmap's top-left: right, and up from the baseline
  float advance = 0;            // pen movement in pixels
  std::vector<uint8_t> pixels;  // width*height coverage, rows top to bottom
};

struct FontMetrics {
  float ascent = 0, descent = 0, lineHeight = 0;  // pixels; descent is positive below the baseline
};

class Font {
 public:
  static std::unique_ptr<Font> load(const std::filesystem::path& file, std::string& error);
  ~Font();
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  // False when the font has no glyph for `cp` (the caller draws a substitute).
  bool rasterize(char32_t cp, int pixelSize, GlyphBitmap& out);
  FontMetrics metrics(int pixelSize);

  struct Impl;

 private:
  explicit Font(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace vk
