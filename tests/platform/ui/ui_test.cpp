/*
 * Checks how a point on the screen is turned into the interface element that receives it. The hit
 * tests load one scene of overlapping canvases and ask vk::uiHitTest about a point in each column,
 * comparing both the element that catches the touch and the button it would press. The ScreenFit
 * test covers the scaling and centring that map a window of another shape onto the 1280 by 720
 * reference screen.
 */
#include "platform/ui/ui.h"

#include <gtest/gtest.h>

#include "support/scene_fixture.h"

namespace {

// Two stacks of canvases over buttons: each column of the reference screen is one case of what
// covers a button and what does not.
constexpr const char* kScene = R"({"name": "Hits", "objects": [
  {"name": "Front", "components": [{"type": "Canvas", "sortingOrder": 5}], "children": [
    {"name": "Backdrop", "components": [{"type": "UiRect", "x": 0, "y": 0, "width": 100, "height": 50},
                                        {"type": "Image", "alpha": 0.5}]},
    {"name": "Glass", "components": [{"type": "UiRect", "x": 100, "y": 0, "width": 100, "height": 100},
                                     {"type": "Image", "alpha": 0, "raycastTarget": false}]},
    {"name": "Words", "components": [{"type": "UiRect", "x": 200, "y": 0, "width": 100, "height": 100},
                                     {"type": "Text", "text": "a caption"}]},
    {"name": "Dead Key", "components": [{"type": "UiRect", "x": 300, "y": 0, "width": 100, "height": 100},
                                        {"type": "Button", "interactable": false}]},
    {"name": "Card", "components": [{"type": "UiRect", "x": 400, "y": 0, "width": 100, "height": 100},
                                    {"type": "Button"}],
     "children": [{"name": "Face", "components": [{"type": "UiRect", "x": 400, "y": 0, "width": 100, "height": 100},
                                                  {"type": "Image"}]}]},
    {"name": "Hidden", "active": false,
     "components": [{"type": "UiRect", "x": 500, "y": 0, "width": 100, "height": 100}, {"type": "Image"}]},
    {"name": "Low", "components": [{"type": "Canvas", "sortingOrder": -1}], "children": [
      {"name": "Sheet", "components": [{"type": "UiRect", "x": 600, "y": 0, "width": 100, "height": 100},
                                       {"type": "Image"}]}]}
  ]},
  {"name": "Back", "components": [{"type": "Canvas"}], "children": [
    {"name": "A", "components": [{"type": "UiRect", "x": 0, "y": 0, "width": 100, "height": 100}, {"type": "Button"}]},
    {"name": "B", "components": [{"type": "UiRect", "x": 100, "y": 0, "width": 100, "height": 100}, {"type": "Button"}]},
    {"name": "C", "components": [{"type": "UiRect", "x": 200, "y": 0, "width": 100, "height": 100}, {"type": "Button"}]},
    {"name": "D", "components": [{"type": "UiRect", "x": 300, "y": 0, "width": 100, "height": 100}, {"type": "Button"}]},
    {"name": "F", "components": [{"type": "UiRect", "x": 500, "y": 0, "width": 100, "height": 100}, {"type": "Button"}]},
    {"name": "G", "components": [{"type": "UiRect", "x": 600, "y": 0, "width": 100, "height": 100}, {"type": "Button"}]},
    {"name": "H", "components": [{"type": "UiRect", "x": 700, "y": 0, "width": 100, "height": 100}, {"type": "Button"}]}
  ]},
  {"name": "Same Order", "components": [{"type": "Canvas"}], "children": [
    {"name": "Cover", "components": [{"type": "UiRect", "x": 700, "y": 0, "width": 100, "height": 100},
                                     {"type": "Image"}]}]}
]})";

struct HitTest : vktest::SceneTest {
  // Turns a null object into "none", so the table below can state a miss as plain text.
  std::string pathOf(const vk::GameObject* o) { return o ? o->path() : "none"; }
  // Gives the path of the button's own object, which can be a parent of the element that was hit.
  std::string buttonOf(const vk::UiHit& h) { return h.button ? h.button->gameObject().path() : "none"; }
};

TEST_F(HitTest, OnlyTheTopmostElementUnderThePointGetsIt) {
  load(kScene);
  frames(1);
  // The element is what catches the touch and the button is what it would press. They differ when
  // an image sits on a button's child, and when a button is not interactable.
  struct Case {
    float x, y;
    const char* element;
    const char* button;
    const char* why;
  };
  // Points are in reference units, because a 1280 by 720 window has scale 1 and no offset. At (50,
  // 25) both Backdrop and A contain the point, and sortingOrder 5 wins although Back comes later
  // in the scene. At (50, 75) only A does, as Backdrop is 50 high. At (650, 50) Sheet's own canvas
  // has order -1, so it falls behind G even though its parent canvas has 5.
  const Case cases[] = {
      {50, 25, "Front/Backdrop", "none", "a backdrop on a canvas sorted higher covers a button loaded before it"},
      {50, 75, "Back/A", "Back/A", "below the backdrop's edge the button is reached"},
      {150, 50, "Back/B", "Back/B", "an image that is no raycast target lets the touch through"},
      {250, 50, "Back/C", "Back/C", "text alone catches nothing"},
      {350, 50, "Front/Dead Key", "none", "a button that cannot be pressed still takes the touch"},
      {450, 50, "Front/Card/Face", "Front/Card", "an image on a button's child presses that button"},
      {550, 50, "Back/F", "Back/F", "an inactive cover covers nothing"},
      {650, 50, "Back/G", "Back/G", "a nested canvas stacks by its own sorting order"},
      {750, 50, "Same Order/Cover", "none", "canvases of one order stack in load order"},
      {850, 50, "none", "none", "no element: the world"},
      {99.9f, 49.9f, "Front/Backdrop", "none", "the rectangle holds its inner edge"},
  };
  for (const Case& c : cases) {
    vk::UiHit hit = vk::uiHitTest(c.x, c.y, 1280, 720);
    EXPECT_EQ(pathOf(hit.element), c.element) << c.why;
    EXPECT_EQ(buttonOf(hit), c.button) << c.why;
  }
  // A button switched off is no element at all: what lies under it is reached.
  on<vk::Button>("Front/Card").setEnabled(false);
  // Face's image still catches the touch, but the button on its parent is disabled, so the hit has
  // an element and no button. Back has no button in this column that could be reached instead.
  EXPECT_EQ(buttonOf(vk::uiHitTest(450, 50, 1280, 720)), "none");
  EXPECT_EQ(pathOf(vk::uiHitTest(450, 50, 1280, 720).element), "Front/Card/Face");
}

TEST(ScreenFit, FitsTheReferenceScreenScaledAndCentred) {
  struct Case {
    float w, h, scale, offsetX, offsetY;
  };
  // The scale is the smaller of width / 1280 and height / 720, and the space left over is split
  // evenly. For 1000 by 1000 that is min(0.78125, 1.389) = 0.78125; the picture is 562.5 high, so
  // (1000 - 562.5) / 2 = 218.75 lies above it. For 2560 by 720 the height limits the scale to 1,
  // leaving 640 on each side.
  for (Case c : {Case{1280, 720, 1, 0, 0}, Case{640, 360, 0.5f, 0, 0}, Case{1000, 1000, 0.78125f, 0, 218.75f},
                 Case{2560, 720, 1, 640, 0}}) {
    vk::ScreenFit f = vk::ScreenFit::of(c.w, c.h);
    EXPECT_FLOAT_EQ(f.scale, c.scale) << c.w << "x" << c.h;
    EXPECT_FLOAT_EQ(f.offsetX, c.offsetX) << c.w << "x" << c.h;
    EXPECT_FLOAT_EQ(f.offsetY, c.offsetY) << c.w << "x" << c.h;
    // A screen point and its reference point are the same place.
    EXPECT_FLOAT_EQ(f.toReferenceX(f.offsetX + 640 * f.scale), 640);
    // The reference centre must come back unchanged: at 1000 by 1000, 360 lands on 218.75 + 281.25
    // = 500, the middle of the window.
    EXPECT_FLOAT_EQ(f.toReferenceY(f.offsetY + 360 * f.scale), 360);
  }
}

}  // namespace
