// Places the glyphs of a UTF-8 string inside a box: alignment, line breaks and word wrap.
//
// The result is a list of glyph quads in pixels (origin top left, y down) with their atlas
// places; the renderer only copies them into its vertex batch. Invalid UTF-8 bytes show as
// U+FFFD (or '?' when the font lacks it), never cut the string short. "\n" always breaks; with
// wrapping on, lines also break at spaces before they pass the box's width, and a word longer
// than the width breaks where it must.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "host/window/glyph_atlas.h"

namespace vk {

enum class Align : uint8_t { Start, Center, End };

struct TextBox {
  float x = 0, y = 0, width = 0, height = 0;
};

struct TextOptions {
  int size = 24;
  Align horizontal = Align::Start;
  Align vertical = Align::Start;
  bool wrap = false;
  float lineSpacing = 1.0f;
  int face = 0;  // the atlas's font face (GlyphAtlas::addFace); 0 is the body face
};

struct GlyphQuad {
  float x = 0, y = 0, width = 0, height = 0;  // screen pixels
  const AtlasGlyph* glyph = nullptr;
};

std::u32string decodeUtf8(std::string_view s);
std::vector<GlyphQuad> layoutText(GlyphAtlas& atlas, std::string_view utf8, const TextBox& box,
                                  const TextOptions& options);
// Width of the widest line, unwrapped.
float measureText(GlyphAtlas& atlas, std::string_view utf8, int size, int face = 0);

}  // namespace vk
