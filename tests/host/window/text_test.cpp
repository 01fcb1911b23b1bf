/*
 * Checks text layout, UTF-8 decoding, the glyph atlas and font loading. Most tests put a made-up
 * rasteriser behind a real atlas, so positions can be worked out by hand from a fixed 10 pixel
 * advance and 12 pixel line height. Text goes through layoutText, which takes its glyphs from the
 * atlas and returns one quad for each visible glyph. The last test uses a font installed on the
 * machine and fails if none is found.
 */
#include <gtest/gtest.h>

#include "host/window/font.h"
#include "host/window/text_layout.h"

namespace {

// Every glyph is a 6x8 block advancing 10 pixels; the font lacks '#'. Metrics: ascent 8,
// descent 2, line height 12.
vk::GlyphAtlas fakeAtlas(int size = 256) {
  // The atlas takes two callbacks: one draws a glyph, the other gives the metrics. Both ignore the
  // pixel size, so layout numbers hold at whatever size is asked for.
  return vk::GlyphAtlas(
      size,
      [](char32_t cp, int, vk::GlyphBitmap& out) {
        // Returning false marks the glyph as missing, which sends the atlas to its '?' substitute.
        if (cp == U'#') return false;
        bool space = cp == U' ';
        // A space has no pixels but still advances 10, so it moves the next glyph without adding a
        // quad.
        out.width = space ? 0 : 6;
        out.height = space ? 0 : 8;
        out.left = 0;
        // Top equals the ascent, so a quad's y is exactly the top of its line and tests can read
        // line positions from it.
        out.top = 8;
        out.advance = 10;
        // 200 differs from the white block's 255, so a glyph drawn over that block would show up
        // in the pixel checks.
        out.pixels.assign(size_t(out.width * out.height), 200);
        return true;
      },
      [](int) {
        return vk::FontMetrics{8, 2, 12};
      });
}

std::vector<float> xs(const std::vector<vk::GlyphQuad>& q) {
  std::vector<float> out;
  for (auto& g : q) out.push_back(g.x);
  return out;
}

TEST(TextLayout, AlignsInsideTheBox) {
  vk::GlyphAtlas atlas = fakeAtlas();
  // The free space is 80 x 40. Center adds half of it, 10 + 40 = 50 and 20 + 20 = 40; End adds all
  // of it, giving 90 and 60.
  struct Case {
    vk::Align h, v;
    float firstX, firstY;
  };
  // "ab" is 20 wide and 10 tall (ascent + descent) in a 100 x 50 box at (10, 20).
  for (const Case& c : {Case{vk::Align::Start, vk::Align::Start, 10, 20},
                        {vk::Align::Center, vk::Align::Center, 50, 40},
                        {vk::Align::End, vk::Align::End, 90, 60}}) {
    vk::TextOptions o;
    o.horizontal = c.h;
    o.vertical = c.v;
    auto q = vk::layoutText(atlas, "ab", {10, 20, 100, 50}, o);
    ASSERT_EQ(q.size(), 2u);
    EXPECT_EQ(q[0].x, c.firstX);
    EXPECT_EQ(q[0].y, c.firstY);
    EXPECT_EQ(q[1].x, c.firstX + 10);
  }
}

TEST(TextLayout, WrapsAtSpacesBreaksLongWordsAndHonoursNewlines) {
  vk::GlyphAtlas atlas = fakeAtlas();
  vk::TextOptions o;
  o.wrap = true;
  // Box 55 wide: five glyphs fit per line; a space may hang past the edge.
  auto q = vk::layoutText(atlas, "ab cd efghij\nk", {0, 0, 55, 100}, o);
  std::vector<float> lineOf;
  for (auto& g : q) lineOf.push_back(g.y);
  // ab cd | efghi | j | k
  ASSERT_EQ(q.size(), 11u);
  // The jump from 10 to 30 is the space, which has no quad. "efghij" needs 60 pixels, so it starts
  // a new line and still has to break before 'j'.
  EXPECT_EQ(xs(q), (std::vector<float>{0, 10, 30, 40, 0, 10, 20, 30, 40, 0, 0}));
  EXPECT_EQ(lineOf, (std::vector<float>{0, 0, 0, 0, 12, 12, 12, 12, 12, 24, 36}));

  o.wrap = false;
  EXPECT_EQ(vk::layoutText(atlas, "ab cd efghij", {0, 0, 55, 100}, o).back().y, 0);
  // The width is that of the widest line, five glyphs, not the sum of both lines.
  EXPECT_EQ(vk::measureText(atlas, "abc\nabcde", 24), 50);
}

TEST(TextLayout, BadBytesAndMissingGlyphsShowAsSubstitutes) {
  EXPECT_EQ(vk::decodeUtf8("a\xC3\xA9"), U"a\u00E9");
  EXPECT_EQ(vk::decodeUtf8("\xE2\x82\xAC"), U"\u20AC");
  // Each undecodable byte becomes one U+FFFD and decoding goes on at the next byte, so 'y'
  // survives.
  EXPECT_EQ(vk::decodeUtf8("x\xFFy"), U"x\uFFFDy");
  EXPECT_EQ(vk::decodeUtf8("\xC3"), U"\uFFFD");                      // cut off
  EXPECT_EQ(vk::decodeUtf8("\xC0\xAF"), U"\uFFFD\uFFFD");            // overlong slash
  EXPECT_EQ(vk::decodeUtf8("\xED\xA0\x80"), U"\uFFFD\uFFFD\uFFFD");  // surrogate

  vk::GlyphAtlas atlas = fakeAtlas();
  const vk::AtlasGlyph* q = atlas.glyph(U'?', 24);
  EXPECT_EQ(atlas.glyph(U'#', 24), q);
  EXPECT_EQ(atlas.glyph(U'a', 24), atlas.glyph(U'a', 24));  // cached, placed once
  // The fake draws the same bitmap at both sizes, so different entries mean the size is part of
  // the cache key.
  EXPECT_NE(atlas.glyph(U'a', 24), atlas.glyph(U'a', 30));
  EXPECT_EQ(vk::layoutText(atlas, "a#b", {0, 0, 100, 100}, {}).size(), 3u);
}

TEST(GlyphAtlas, AFullAtlasDropsNewGlyphsButKeepsOldOnes) {
  vk::GlyphAtlas atlas = fakeAtlas(32);  // room for a handful of 7x9 cells
  const vk::AtlasGlyph* first = atlas.glyph(U'a', 24);
  ASSERT_TRUE(first);
  int placed = 1;
  // A 32 x 32 atlas has 1024 pixels and a cell takes 63, so at most 16 letters fit and the
  // alphabet must overflow. A glyph that finds no room comes back null.
  for (char32_t c = U'b'; c <= U'z'; ++c) placed += atlas.glyph(c, 24) != nullptr;
  EXPECT_TRUE(atlas.full());
  EXPECT_LT(placed, 26);
  EXPECT_EQ(atlas.glyph(U'a', 24), first);
  EXPECT_EQ(atlas.pixels()[0], 255);  // the white block is intact
  auto [lo, hi] = atlas.dirtyRows();
  EXPECT_EQ(lo, 0);
  EXPECT_GT(hi, 8);

  atlas.markClean();
  // Marking clean first means the full dirty range seen below can only come from reset.
  atlas.reset();  // between frames: room again, the white block kept, everything to upload
  EXPECT_FALSE(atlas.full());
  EXPECT_TRUE(atlas.glyph(U'z', 24));
  EXPECT_EQ(atlas.pixels()[0], 255);
  EXPECT_EQ(atlas.dirtyRows(), (std::pair<int, int>{0, 32}));
}

TEST(Font, DebianFontIsFoundAndDrawsLetters) {
  std::string tried;
  auto path = vk::findFont(tried);
  ASSERT_TRUE(path) << "looked at " << tried;
  std::string error;
  auto font = vk::Font::load(*path, error);
  ASSERT_TRUE(font) << error;
  vk::GlyphBitmap a;
  ASSERT_TRUE(font->rasterize(U'A', 32, a));
  EXPECT_GT(a.width, 10);
  EXPECT_GT(a.advance, 10);
  int ink = 0;
  // Counts pixels above half coverage, so a blank or very faint bitmap fails even when its size is
  // right.
  for (uint8_t v : a.pixels) ink += v > 128;
  EXPECT_GT(ink, 30);
  EXPECT_GT(font->metrics(32).lineHeight, 32);

  EXPECT_FALSE(vk::Font::load("/nonexistent/font.ttf", error));
  EXPECT_NE(error.find("/nonexistent/font.ttf"), std::string::npos);
}

}  // namespace
