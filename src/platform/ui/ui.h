// The engine's user-interface components: canvases with their two render modes, rectangles,
// images, text labels and buttons, and the camera.
//
// Layout is in canvas units of a 1280 × 720 reference screen with the origin at the top left;
// a UI element's rectangle is the UiRect on its own object. The window back-end scales the
// reference screen to the window; the headless back-end draws nothing.
#pragma once

#include <functional>
#include <string>

#include "platform/engine/engine.h"

namespace vk {

enum class RenderMode { ScreenSpaceOverlay, ScreenSpaceCamera };
template <>
struct EnumNames<RenderMode> {
  static constexpr std::pair<RenderMode, const char*> names[] = {{RenderMode::ScreenSpaceOverlay, "ScreenSpaceOverlay"},
                                                                 {RenderMode::ScreenSpaceCamera, "ScreenSpaceCamera"}};
};

class Camera;

// A canvas draws the UI elements below it: over everything (overlay) or in front of a camera,
// together with the 3D scene (camera mode).
class Canvas : public Component {
 public:
  RenderMode renderMode = RenderMode::ScreenSpaceOverlay;
  Ref<Camera> worldCamera;
  int sortingOrder = 0;
  float planeDistance = 1;
  static void describe(ClassBuilder<Canvas>& c);
};

// Which screen corner a UiRect keeps to. `None` lays it on the reference screen; a corner keeps
// it that far (x, y, in points) from the screen's edges inside the safe margin, whatever the
// screen's shape: the on-screen controls sit under the thumbs on a 20:9 phone and a 4:3 tablet.
enum class UiAnchor { None, TopLeft, TopRight, BottomLeft, BottomRight };
template <>
struct EnumNames<UiAnchor> {
  static constexpr std::pair<UiAnchor, const char*> names[] = {{UiAnchor::None, "None"},
                                                               {UiAnchor::TopLeft, "TopLeft"},
                                                               {UiAnchor::TopRight, "TopRight"},
                                                               {UiAnchor::BottomLeft, "BottomLeft"},
                                                               {UiAnchor::BottomRight, "BottomRight"}};
};

class UiRect : public Component {
 public:
  float x = 0, y = 0, width = 100, height = 30;
  // With a corner, x and y are the gaps between the rect and that corner's two edges (inside the
  // safe margin), and width and height are in points.
  UiAnchor anchor = UiAnchor::None;
  static void describe(ClassBuilder<UiRect>& c);
};

// The safe margin kept clear along every screen edge for anchored rects (rounded corners,
// camera cut-outs, the system's gesture strips), in points.
constexpr float kUiSafeMargin = 24;

// A rectangle on the screen, in pixels from the top left.
struct UiBox {
  float x = 0, y = 0, width = 0, height = 0;
  bool contains(float px, float py) const { return px >= x && py >= y && px < x + width && py < y + height; }
};

// Where `r` lands on a screen of width × height pixels. One point is one reference unit at the
// scale that fits the 1280 × 720 reference screen into it; unanchored rects lie on that
// reference screen, centred; anchored ones keep to their corner of the whole screen.
UiBox layoutRect(const UiRect& r, int width, int height);

// A filled rectangle, or a picture: `sprite` names a PNG under the assets folder (e.g.
// "ui/coin.png"), drawn over the rectangle and tinted by `color` and `alpha`; empty, the
// rectangle is filled with the colour. Headless, nothing is drawn or read. While `raycastTarget`
// is on it catches the pointer: a tap on it goes no further, which is how a panel's backdrop
// keeps the buttons behind it from being pressed.
class Image : public Component {
 public:
  Vec3 color = {1, 1, 1};
  float alpha = 1;
  bool raycastTarget = true;
  std::string sprite;
  static void describe(ClassBuilder<Image>& c);
};

// A text label. `text` is what it shows; `font` picks the face: "title" for headings and big
// buttons (a condensed display face), anything else the body face.
class Text : public Component {
 public:
  std::string text;
  float fontSize = 24;
  Vec3 color = {0, 0, 0};
  std::string alignment = "center";  // left, center, right
  std::string font;
  static void describe(ClassBuilder<Text>& c);
};

// A button: a press fires `onClick`, whose listeners run in list order.
class Button : public Component {
 public:
  SceneEvent<> onClick;
  bool interactable = true;
  void press();  // what a tap does
  static void describe(ClassBuilder<Button>& c);
};

// An engine service that sees every press before its listeners run, however it came (a tap,
// a click, a finger), but not the presses a press's own listeners make: the driver records the
// player's input through it.
struct ButtonPressWatch {
  std::function<void(Button&)> pressed;
};

class Camera : public Component {
 public:
  float fieldOfView = 60;
  float nearClip = 0.1f, farClip = 500;
  Vec3 background = {0.45f, 0.62f, 0.85f};
  static void describe(ClassBuilder<Camera>& c);
};

// The scene's main camera: the first enabled Camera (in load order) on an object tagged
// "MainCamera", else the first enabled Camera at all; only objects whose own and parents' active
// flags are on count. It answers the same while the scene is still starting, so a component may
// take it at its creation. Null when there is none.
Camera* mainCamera();

// How the 1280 × 720 reference screen sits on a real (or virtual) screen: scaled uniformly to
// fit and centred. Both hosts use it, so a point means the same element in a window and headless.
struct ScreenFit {
  float scale = 1, offsetX = 0, offsetY = 0;
  static ScreenFit of(float width, float height);
  float toReferenceX(float px) const { return (px - offsetX) / scale; }
  float toReferenceY(float py) const { return (py - offsetY) / scale; }
};

// What a finger at a point of the screen reaches, as on a phone: the topmost UI element
// there, and only that one. Canvases stack by sortingOrder (ties in load order), the elements of
// one canvas in hierarchy order, later on top; a nested canvas stacks on its own. An element is an
// active object with an enabled UiRect and an enabled Button or an enabled Image whose
// raycastTarget is on; text alone catches nothing.
struct UiHit {
  GameObject* element = nullptr;  // null: no element, the touch reaches the world
  // The button the touch presses: the element's own, else that of its nearest parent in the same
  // canvas (a label with a backing image still presses its button). Null when there is none or
  // it cannot be pressed now (disabled or not interactable): the element still took the touch.
  Button* button = nullptr;
};
UiHit uiHitTest(float x, float y, int width, int height);  // screen pixels, on a width x height screen

// The label an object shows: its own Text, else its first child's.
Text* labelOf(GameObject& object);

}  // namespace vk
