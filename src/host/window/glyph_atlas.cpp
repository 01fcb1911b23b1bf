/*
 * Packs rasterised glyphs into one square coverage image and remembers where each went. A lookup
 * goes from the cache to the face's rasteriser and then to a shelf, a row filled left to right;
 * changed rows are tracked as a half-open range. When room runs out the atlas is marked full, and
 * reset() empties it for refilling.
 */
#include "host/window/glyph_atlas.h"

#include <algorithm>

namespace vk {

GlyphAtlas::GlyphAtlas(int size, Rasterizer rasterize, MetricsFn metrics) : size_(std::max(size, 16)) {
  faces_.push_back({std::move(rasterize), std::move(metrics)});
  reset();
}

int GlyphAtlas::addFace(Rasterizer rasterize, MetricsFn metrics) {
  faces_.push_back({std::move(rasterize), std::move(metrics)});
  return int(faces_.size()) - 1;
}

// Destroys the cached glyphs, so pointers handed out by glyph() must not be used afterwards.
// Metrics are kept, as they do not depend on the image.
void GlyphAtlas::reset() {
  pixels_.assign(size_t(size_) * size_t(size_), 0);
  glyphs_.clear();
  missing_.clear();
  full_ = false;
  shelfY_ = 0;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) pixels_[size_t(y) * size_t(size_) + size_t(x)] = 255;
  shelfX_ = 6;  // keep the white block apart from glyphs so filtering never mixes them
  shelfH_ = 6;
  dirtyFirst_ = 0;
  dirtyLast_ = size_;  // everything changed
}

int GlyphAtlas::clampSize(int pixelSize) { return std::clamp(pixelSize, kMinSize, kMaxSize); }

FontMetrics GlyphAtlas::metrics(int pixelSize, int face) {
  pixelSize = clampSize(pixelSize);
  if (face < 0 || face >= int(faces_.size())) face = 0;
  // Face and size share one key: face 1 at 20 pixels gives 65556.
  int key = face << 16 | pixelSize;
  auto it = metrics_.find(key);
  if (it != metrics_.end()) return it->second;
  FontMetrics m = faces_[size_t(face)].metrics(pixelSize);
  metrics_[key] = m;
  return m;
}

bool GlyphAtlas::place(const GlyphBitmap& bm, AtlasGlyph& out) {
  const int pad = 1;
  // One spare column and row separate neighbours: a 10 by 12 glyph takes 11 by 13.
  int w = bm.width + pad, h = bm.height + pad;
  if (w > size_ || h > size_) return false;
  if (shelfX_ + w > size_) {  // next shelf
    shelfY_ += shelfH_;
    shelfX_ = 0;
    shelfH_ = 0;
  }
  if (shelfY_ + h > size_) return false;
  out.x = shelfX_;
  out.y = shelfY_;
  for (int y = 0; y < bm.height; ++y)
    std::copy_n(bm.pixels.begin() + ptrdiff_t(y) * bm.width, bm.width,
                pixels_.begin() + ptrdiff_t(shelfY_ + y) * size_ + shelfX_);
  if (bm.height > 0) {
    // Equal ends mean nothing is dirty, so the range starts afresh here instead of stretching from
    // its old position.
    if (dirtyFirst_ == dirtyLast_) {
      dirtyFirst_ = shelfY_;
      dirtyLast_ = shelfY_ + bm.height;
    }
    dirtyFirst_ = std::min(dirtyFirst_, shelfY_);
    dirtyLast_ = std::max(dirtyLast_, shelfY_ + bm.height);
  }
  shelfX_ += w;
  shelfH_ = std::max(shelfH_, h);
  return true;
}

const AtlasGlyph* GlyphAtlas::glyph(char32_t cp, int pixelSize, int face) {
  pixelSize = clampSize(pixelSize);
  if (face < 0 || face >= int(faces_.size())) face = 0;
  uint64_t key = (uint64_t(face) << 48) | (uint64_t(pixelSize) << 32) | uint64_t(cp);
  if (auto it = glyphs_.find(key); it != glyphs_.end()) return &it->second;
  // A missing character falls back to the question mark, and a missing question mark to null,
  // which ends the recursion.
  if (missing_.count(key)) return cp == U'?' ? nullptr : glyph(U'?', pixelSize, face);
  GlyphBitmap bm;
  AtlasGlyph g;
  if (!faces_[size_t(face)].rasterize(cp, pixelSize, bm) || bm.width < 0 || bm.height < 0 ||
      bm.pixels.size() != size_t(bm.width) * size_t(bm.height)) {
    missing_[key] = true;
    return cp == U'?' ? nullptr : glyph(U'?', pixelSize, face);
  }
  if (!place(bm, g)) {
    full_ = true;
    return nullptr;  // not remembered as missing: the font has it, only room is lacking
  }
  g.width = bm.width;
  g.height = bm.height;
  g.left = bm.left;
  g.top = bm.top;
  g.advance = bm.advance;
  return &glyphs_.emplace(key, g).first->second;
}

}  // namespace vk
