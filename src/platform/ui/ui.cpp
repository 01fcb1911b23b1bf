#include "platform/ui/ui.h"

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

void Button::press() { onClick.invoke(); }

void Button::describe(ClassBuilder<Button>& c) {
  c.field("onClick", &Button::onClick).field("interactable", &Button::interactable).method("press", &Button::press);
}

void Camera::describe(ClassBuilder<Camera>& c) {
  c.field("fieldOfView", &Camera::fieldOfView)
      .field("nearClip", &Camera::nearClip)
      .field("farClip", &Camera::farClip)
      .field("background", &Camera::background);
}

Camera* mainCamera() {
  Camera* tagged = nullptr;
  Camera* any = nullptr;
  detail::findFirstComponentOf([&](const Component& c) {
    auto* cam = dynamic_cast<const Camera*>(&c);
    if (!cam || !cam->enabled()) return false;
    if (!any) any = const_cast<Camera*>(cam);
    if (cam->gameObject().tag == "MainCamera") {
      tagged = const_cast<Camera*>(cam);
      return true;
    }
    return false;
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
