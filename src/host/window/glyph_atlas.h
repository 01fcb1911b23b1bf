// One coverage texture holding every glyph drawn so far, at every size asked for.
//
// All 2D drawing (rectangles and text) samples this single image, so the whole UI of a frame
// can go out in one draw call. The top-left 4x4 texels are solid white: rectangles sample there.
// Glyphs are rasterised on first use and packed on shelves; a glyph never moves once placed,
// so quads laid out earlier in the frame stay valid. When the image is full, new glyphs come
// back as missing (drawn as nothing) rather than evicting ones in use; the renderer then calls
// reset() before the next frame (a window resized through many sizes), and the glyphs in use
// come back on first use. dirtyRows() tells the renderer which rows to upload.
#pragma once

#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

#include "host/window/font.h"

namespace vk {

struct AtlasGlyph {
  int x = 0, y = 0, width = 0, height = 0;  // place in the atlas, texels
  int left = 0, top = 0;
  float advance = 0;
};

class GlyphAtlas {
 public:
  using Rasterizer = std::function<bool(char32_t, int, GlyphBitmap&)>;
  using MetricsFn = std::function<FontMetrics(int)>;
  static constexpr int kMinSize = 4, kMaxSize = 256;

  // `rasterize` and `metrics` are face 0.
  GlyphAtlas(int size, Rasterizer rasterize, MetricsFn metrics);
  // Another font face sharing the image (a display face for titles); returns its number.
  int addFace(Rasterizer rasterize, MetricsFn metrics);
  int faceCount() const { return int(faces_.size()); }

  // Null when the font lacks the glyph and '?' too, or the atlas is full. Sizes are clamped;
  // an unknown face is face 0.
  const AtlasGlyph* glyph(char32_t cp, int pixelSize, int face = 0);
  FontMetrics metrics(int pixelSize, int face = 0);
  static int clampSize(int pixelSize);

  int size() const { return size_; }
  const std::vector<uint8_t>& pixels() const { return pixels_; }
  float whiteU() const { return 2.0f / float(size_); }  // centre of the white block
  bool full() const { return full_; }
  // Rows [first, last) changed since the last markClean(); first == last when nothing did.
  std::pair<int, int> dirtyRows() const { return {dirtyFirst_, dirtyLast_}; }
  void markClean() { dirtyFirst_ = dirtyLast_ = 0; }
  void reset();  // forgets every glyph; pointers from glyph() are invalid afterwards

 private:
  bool place(const GlyphBitmap& bm, AtlasGlyph& out);
  struct Face {
    Rasterizer rasterize;
    MetricsFn metrics;
  };
  int size_;
  std::vector<Face> faces_;
  std::vector<uint8_t> pixels_;
  std::unordered_map<uint64_t, AtlasGlyph> glyphs_;  // key: face << 48 | size << 32 | code point
  std::unordered_map<uint64_t, bool> missing_;
  std::unordered_map<int, FontMetrics> metrics_;  // key: face << 16 | size
  int shelfX_ = 0, shelfY_ = 0, shelfH_ = 0;
  bool full_ = false;
  int dirtyFirst_ = 0, dirtyLast_ = 0;
};

}  // namespace vk
