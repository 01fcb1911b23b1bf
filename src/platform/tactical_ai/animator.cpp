/*
 * Keeps named booleans in a list searched from the front, and counts only the writes that alter
 * what a reader would get back.
 */
#include "platform/tactical_ai/animator.h"

namespace vk {

void Animator::setBool(std::string_view name, bool value) {
  for (AnimatorBool& p : parameters)
    if (p.name == name) {
      if (p.value != value) ++changes;
      p.value = value;
      return;
    }
  parameters.push_back({std::string(name), value});
  // An unknown name already reads as false, so adding it as false is no change.
  if (value) ++changes;
}

bool Animator::getBool(std::string_view name) const {
  for (const AnimatorBool& p : parameters)
    if (p.name == name) return p.value;
  return false;
}

Transform& Animator::bodyTransform() const {
  if (Transform* t = body.get()) return *t;
  return transform();
}

void Animator::describe(ClassBuilder<Animator>& c) {
  c.field("parameters", &Animator::parameters).field("body", &Animator::body).field("changes", &Animator::changes);
}

VK_REGISTER_COMPONENT_AS(Animator, "Animator")

}  // namespace vk
