#include "platform/ui/ui.h"

#include <algorithm>
#include <vector>

#include "platform/engine/engine_core.h"

namespace vk {

void Canvas::describe(ClassBuilder<Canvas>& c) {
  c.field("renderMode", &Canvas::renderMode)
      .field("worldCamera", &Canvas::worldCamera)
      .field("sortingOrder", &Canvas::sortingOrder)
      .field("planeDistance", &Canvas::planeDistance);
}

void UiRect::describe(ClassBuilder<UiRect>& c) {
  c.field("x", &UiRect::x)
      .field("y", &UiRect::y)
      .field("width", &UiRect::width)
      .field("height", &UiRect::height)
      .field("anchor", &UiRect::anchor);
}

UiBox layoutRect(const UiRect& r, int width, int height) {
  const float w = float(width), h = float(height);
  const float scale = std::min(w / 1280, h / 720);
  UiBox b{0, 0, r.width * scale, r.height * scale};
  const float margin = kUiSafeMargin * scale;
  switch (r.anchor) {
    case UiAnchor::None:
      b.x = (w - 1280 * scale) / 2 + r.x * scale;
      b.y = (h - 720 * scale) / 2 + r.y * scale;
      break;
    case UiAnchor::TopLeft:
      b.x = margin + r.x * scale;
      b.y = margin + r.y * scale;
      break;
    case UiAnchor::TopRight:
      b.x = w - margin - r.x * scale - b.width;
      b.y = margin + r.y * scale;
      break;
    case UiAnchor::BottomLeft:
      b.x = margin + r.x * scale;
      b.y = h - margin - r.y * scale - b.height;
      break;
    case UiAnchor::BottomRight:
      b.x = w - margin - r.x * scale - b.width;
      b.y = h - margin - r.y * scale - b.height;
      break;
  }
  return b;
}

void Image::describe(ClassBuilder<Image>& c) {
  c.field("color", &Image::color)
      .field("alpha", &Image::alpha)
      .field("raycastTarget", &Image::raycastTarget)
      .field("sprite", &Image::sprite);
}

void Text::describe(ClassBuilder<Text>& c) {
  c.field("text", &Text::text)
      .field("fontSize", &Text::fontSize)
      .field("color", &Text::color)
      .field("alignment", &Text::alignment)
      .field("font", &Text::font);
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
  c.field("onClick", &Button::onClick)
      .field("interactable", &Button::interactable)
      .method("press", &Button::press)
      .fires("press", "onClick");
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

ScreenFit ScreenFit::of(float width, float height) {
  constexpr float kRefWidth = 1280, kRefHeight = 720;
  ScreenFit f;
  f.scale = std::min(width / kRefWidth, height / kRefHeight);
  if (!(f.scale > 0)) f.scale = 1;  // an empty screen: keep the arithmetic finite
  f.offsetX = (width - kRefWidth * f.scale) / 2;
  f.offsetY = (height - kRefHeight * f.scale) / 2;
  return f;
}

namespace {

template <class T>
T* enabledOn(const GameObject& o) {
  T* c = o.findComponent<T>();
  return c && c->enabled() ? c : nullptr;
}

// Walks one canvas's elements in the order they are drawn, remembering the last one under the
// point: the last drawn is the one on top.
struct HitWalk {
  float x, y;         // screen pixels
  int width, height;  // the screen's
  GameObject* top = nullptr;

  void element(GameObject& o) {
    if (!o.activeInHierarchy()) return;
    if (UiRect* r = enabledOn<UiRect>(o)) {
      Image* image = enabledOn<Image>(o);
      bool catches = enabledOn<Button>(o) || (image && image->raycastTarget);
      if (catches && layoutRect(*r, width, height).contains(x, y)) top = &o;  // anchored ones at their corner
    }
    Transform& t = o.transform();
    for (size_t i = 0; i < t.childCount(); ++i) {
      GameObject& child = t.child(i).gameObject();
      if (!enabledOn<Canvas>(child)) element(child);  // a nested canvas stacks on its own
    }
  }
};

}  // namespace

UiHit uiHitTest(float x, float y, int width, int height) {
  std::vector<std::pair<int, GameObject*>> canvases;  // in load order
  Engine::current().forEachObject([&](GameObject& o) {
    if (!o.activeInHierarchy()) return;
    if (Canvas* c = enabledOn<Canvas>(o)) canvases.push_back({c->sortingOrder, &o});
  });
  std::stable_sort(canvases.begin(), canvases.end(), [](auto& a, auto& b) { return a.first < b.first; });
  UiHit hit;
  for (auto& [order, canvas] : canvases) {
    HitWalk walk{x, y, width, height};
    walk.element(*canvas);
    if (walk.top) hit.element = walk.top;
  }
  if (!hit.element) return hit;
  for (Transform* t = &hit.element->transform(); t; t = t->parent()) {
    GameObject& o = t->gameObject();
    if (Button* b = o.findComponent<Button>()) {
      if (b->isActiveAndEnabled() && b->interactable) hit.button = b;
      break;
    }
    if (enabledOn<Canvas>(o)) break;  // the press does not leave the element's canvas
  }
  return hit;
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
