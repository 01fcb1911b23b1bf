/*
 * Turns UTF-8 text into positioned glyph quads in three stages: decoding to code points, splitting
 * into measured lines, then placing each line by its alignment. Lines are index ranges into the
 * decoded text, so that string must outlive them. Breaking, measuring and placing all take
 * advances from the same atlas at the same clamped size, which keeps the widths in agreement.
 */
#include "host/window/text_layout.h"

#include <algorithm>
#include <cmath>

namespace vk {

std::u32string decodeUtf8(std::string_view s) {
  std::u32string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    // The lead byte's top bits give the number of continuation bytes; -1 marks a byte that cannot
    // start a sequence.
    int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
    if (extra < 0 || i + size_t(extra) >= s.size()) {  // stray byte or cut-off sequence
      out.push_back(U'\uFFFD');
      ++i;
      continue;
    }
    // The mask keeps the lead byte's payload bits. For E2 82 AC it leaves 2, and the loop then
    // makes 0x82 and 0x20AC.
    char32_t cp = extra == 0 ? c : char32_t(c & (0x3F >> extra));
    bool ok = true;
    for (int k = 1; k <= extra; ++k) {
      unsigned char cc = static_cast<unsigned char>(s[i + size_t(k)]);
      if ((cc >> 6) != 2) {
        ok = false;
        break;
      }
      cp = (cp << 6) | (cc & 0x3F);
    }
    static constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    // Rejects overlong forms (C0 80 decodes to 0, below 0x80), surrogates and values past
    // Unicode's end. Only one byte is skipped, so a valid character right after a broken lead byte
    // is still read.
    if (!ok || cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      out.push_back(U'\uFFFD');
      ++i;
      continue;
    }
    out.push_back(cp);
    i += size_t(extra) + 1;
  }
  return out;
}

namespace {

struct Line {
  size_t begin = 0, end = 0;  // code point range, trailing break excluded
  float width = 0;
};

float advanceOf(GlyphAtlas& atlas, char32_t cp, int size, int face) {
  const AtlasGlyph* g = atlas.glyph(cp, size, face);
  return g ? g->advance : 0;
}

std::vector<Line> breakLines(GlyphAtlas& atlas, const std::u32string& text, int size, int face, bool wrap,
                             float maxWidth) {
  std::vector<Line> lines;
  Line cur;
  size_t lastSpace = std::u32string::npos;
  float widthAtSpace = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t cp = text[i];
    if (cp == U'\n') {
      cur.end = i;
      lines.push_back(cur);
      cur = Line{i + 1, i + 1, 0};
      lastSpace = std::u32string::npos;
      continue;
    }
    float a = advanceOf(atlas, cp, size, face);
    // A space may hang past the edge instead of starting a line, and `i > cur.begin` puts at least
    // one character on each wrapped line, however narrow the box.
    if (wrap && maxWidth > 0 && cur.width + a > maxWidth && cp != U' ' && i > cur.begin) {
      if (lastSpace != std::u32string::npos) {  // break at the last space, drop the space
        lines.push_back(Line{cur.begin, lastSpace, widthAtSpace});
        // Letters already passed since the space move to the new line and are measured again. With
        // advances of 10 and a width of 60, "abc defg" breaks at f: "abc" closes at 30, and "de"
        // restarts at 20 before f is added.
        cur.begin = lastSpace + 1;
        cur.width = 0;
        for (size_t k = cur.begin; k < i; ++k) cur.width += advanceOf(atlas, text[k], size, face);
      } else {  // one long word: break inside it
        cur.end = i;
        lines.push_back(cur);
        cur = Line{i, i, 0};
      }
      lastSpace = std::u32string::npos;
    }
    if (cp == U' ') {
      lastSpace = i;
      widthAtSpace = cur.width;
    }
    cur.width += a;
  }
  cur.end = text.size();
  // Pushed even when empty, so there is at least one line and `lines.size() - 1` in `layoutText`
  // cannot wrap around.
  lines.push_back(cur);
  return lines;
}

}  // namespace

std::vector<GlyphQuad> layoutText(GlyphAtlas& atlas, std::string_view utf8, const TextBox& box,
                                  const TextOptions& options) {
  std::vector<GlyphQuad> quads;
  int size = GlyphAtlas::clampSize(options.size);
  std::u32string text = decodeUtf8(utf8);
  FontMetrics m = atlas.metrics(size, options.face);
  float lineH = (m.lineHeight > 0 ? m.lineHeight : float(size)) * options.lineSpacing;
  std::vector<Line> lines = breakLines(atlas, text, size, options.face, options.wrap, box.width);
  float blockH = lineH * float(lines.size() - 1) + m.ascent + m.descent;
  float y0 = box.y;
  if (options.vertical == Align::Center) y0 = box.y + (box.height - blockH) / 2;
  if (options.vertical == Align::End) y0 = box.y + box.height - blockH;
  for (size_t li = 0; li < lines.size(); ++li) {
    const Line& line = lines[li];
    float x = box.x;
    if (options.horizontal == Align::Center) x = box.x + (box.width - line.width) / 2;
    if (options.horizontal == Align::End) x = box.x + box.width - line.width;
    // Whole pixels keep small text crisp.
    float baseline = std::round(y0 + m.ascent + lineH * float(li));
    x = std::round(x);
    for (size_t i = line.begin; i < line.end; ++i) {
      const AtlasGlyph* g = atlas.glyph(text[i], size, options.face);
      if (!g) continue;
      // A glyph without pixels, such as a space, gets no quad but still moves the pen.
      if (g->width > 0 && g->height > 0)
        quads.push_back(GlyphQuad{x + float(g->left), baseline - float(g->top), float(g->width), float(g->height), g});
      x += g->advance;
    }
  }
  return quads;
}

// Clamps the size as `layoutText` does, so the result matches what is laid out without wrapping.
float measureText(GlyphAtlas& atlas, std::string_view utf8, int size, int face) {
  size = GlyphAtlas::clampSize(size);
  std::u32string text = decodeUtf8(utf8);
  float best = 0, cur = 0;
  for (char32_t cp : text) {
    if (cp == U'\n') {
      best = std::max(best, cur);
      cur = 0;
      continue;
    }
    cur += advanceOf(atlas, cp, size, face);
  }
  return std::max(best, cur);
}

}  // namespace vk
