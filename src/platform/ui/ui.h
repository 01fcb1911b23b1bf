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

class UiRect : public Component {
 public:
  float x = 0, y = 0, width = 100, height = 30;
  static void describe(ClassBuilder<UiRect>& c);
};

class Image : public Component {
 public:
  Vec3 color = {1, 1, 1};
  float alpha = 1;
  static void describe(ClassBuilder<Image>& c);
};

// A text label. `text` is what it shows.
class Text : public Component {
 public:
  std::string text;
  float fontSize = 24;
  Vec3 color = {0, 0, 0};
  std::string alignment = "center";  // left, center, right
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

// The label an object shows: its own Text, else its first child's.
Text* labelOf(GameObject& object);

}  // namespace vk
