#include "platform/ui/ui.h"

#include "platform/engine/engine_core.h"

namespace vk {

void Canvas::describe(ClassBuilder<Canvas>& c) {
  c.field("renderMode", &Canvas::renderMode)
      .field("worldCamera", &Canvas::worldCamera)
      .field("sortingOrder", &Canvas::sortingOrder)
      .field("planeDistance", &Canvas::planeDistance);
}

void UiRect::describe(ClassBuilder<UiRect>& c) {
  c.field("x", &UiRect::x).field("y", &UiRect::y).field("width", &UiRect::width).field("height", &UiRect::height);
}

void Image::describe(ClassBuilder<Image>& c) { c.field("color", &Image::color).field("alpha", &Image::alpha); }

void Text::describe(ClassBuilder<Text>& c) {
  c.field("text", &Text::text)
      .field("fontSize", &Text::fontSize)
      .field("color", &Text::color)
      .field("alignment", &Text::alignment);
}

void Button::press() {
  static int depth = 0;  // a press that one of a press's listeners makes is part of that press
  if (Engine* e = Engine::currentOrNull(); e && depth == 0)
    if (auto* watch = e->service<ButtonPressWatch>(); watch && watch->pressed) watch->pressed(*this);
  struct Nested {
    Nested() { ++depth; }
    ~Nested() { --depth; }
  } nested;
  onClick.invoke();
}

void Button::describe(ClassBuilder<Button>& c) {
  c.field("onClick", &Button::onClick).field("interactable", &Button::interactable).method("press", &Button::press);
}

void Camera::describe(ClassBuilder<Camera>& c) {
  c.field("fieldOfView", &Camera::fieldOfView)
      .field("nearClip", &Camera::nearClip)
      .field("farClip", &Camera::farClip)
      .field("background", &Camera::background);
}

namespace {
// Active itself and below active parents: it is, or is about to be, active in the hierarchy.
bool activeChain(const GameObject& o) {
  for (const Transform* t = &o.transform(); t; t = t->parent())
    if (!t->gameObject().activeSelf() || t->gameObject().destroyed()) return false;
  return true;
}
}  // namespace

// By the active flags rather than by what has joined the world yet: while a scene starts, its
// roots join one after another, and a component created early (the player's aim) must already
// find a camera further down the file.
Camera* mainCamera() {
  Camera* tagged = nullptr;
  Camera* any = nullptr;
  Engine::current().forEachObject([&](GameObject& o) {
    if (tagged || !activeChain(o)) return;
    Camera* cam = o.findComponent<Camera>();
    if (!cam || !cam->enabled()) return;
    if (!any) any = cam;
    if (o.tag == "MainCamera") tagged = cam;
  });
  return tagged ? tagged : any;
}

Text* labelOf(GameObject& object) {
  if (Text* t = object.findComponent<Text>()) return t;
  if (object.transform().childCount() > 0) return object.transform().child(0).gameObject().findComponent<Text>();
  return nullptr;
}

VK_REGISTER_COMPONENT(Canvas)
VK_REGISTER_COMPONENT(UiRect)
VK_REGISTER_COMPONENT(Image)
VK_REGISTER_COMPONENT(Text)
VK_REGISTER_COMPONENT(Button)
VK_REGISTER_COMPONENT(Camera)

}  // namespace vk
