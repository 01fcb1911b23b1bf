// Draws the engine's world as it stands: the 3D view from the main camera, then the canvases.
//
// Generic by design: it draws components, never particular scenes. Every enabled ShapeRenderer
// on an active object is a lit shape; an object without one shows its solid colliders (grey on
// layer 0, a hue per other layer), except the camera's own object and its parents, so a scene
// built for physics is visible as it stands; a character whose Animator has "Cover" set is
// drawn ducked (squashed towards its feet); every active Canvas draws the UI elements below it in
// hierarchy order (an Image is a filled rectangle, a Text a label, a Button without an Image a
// plain grey key) on the 1280 x 720 reference screen, scaled uniformly to the window and
// centred. Canvases go in sortingOrder (then load order); one in camera mode with a live camera
// lies planeDistance before the main camera, so nearer shapes (the menu's gun display) show in
// front of it. Pointers find what they reach with the UI's own hit-test, which stacks the
// elements in this same order.
#pragma once

#include <functional>
#include <vector>

#include "host/window/renderer.h"
#include "platform/engine/engine_core.h"
#include "platform/ui/ui.h"

namespace vk {

// Reference screen to window pixels.
struct UiScale {
  float scale = 1, offsetX = 0, offsetY = 0;
  int width = 1280, height = 720;  // the window's
  static UiScale forWindow(int width, int height);
  // A UI element's rectangle in the window, anchored ones at their corner (layoutRect).
  Rect place(const UiRect& r) const;
  Rect toScreen(float x, float y, float w, float h) const {
    return {offsetX + x * scale, offsetY + y * scale, w * scale, h * scale};
  }
};

struct DrawnButton {
  ComponentId button;
  Rect rect;  // window pixels
};

struct SceneViewOptions {
  float fieldOfView = 0;   // 0: the camera's own
  bool debugDraw = false;  // collider outlines and the components' debug drawing
  ComponentId heldButton;  // drawn pressed
  // Drawn right after each canvas, in its layer (controls drawn by the window itself).
  std::function<void(Renderer&, const UiScale&, GameObject& canvas)> afterCanvas;
  // Drawn last, over every canvas (the ad network's adverts).
  std::function<void(Renderer&, const UiScale&)> overlay;
};

struct SceneView {
  int width = 1280, height = 720;  // the window it was drawn for
  std::vector<DrawnButton> buttons;
  ObjectId cameraObject;  // the main camera's object, null when there is none
};

SceneView drawScene(Engine& engine, Renderer& renderer, int width, int height, const SceneViewOptions& options);

// What a pointer at window pixel (x, y) reaches, through the UI hit-test that the headless
// driver's touches use too (uiHitTest): the topmost element, and the button it presses.
UiHit uiAt(const SceneView& view, float x, float y);
// The button a pointer at (x, y) presses now; null id when the topmost element there is no
// button that can be pressed (a panel's backdrop covers the buttons behind it).
ComponentId buttonAt(Engine& engine, const SceneView& view, float x, float y);

}  // namespace vk
