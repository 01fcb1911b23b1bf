#include "combat/ViewRay.h"

#include "platform/engine/engine_core.h"
#include "platform/ui/ui.h"

namespace {
// Active itself and below active parents: it is, or is about to be, active in the hierarchy.
bool activeChain(const vk::GameObject& o) {
  for (const vk::Transform* t = &o.transform(); t; t = t->parent())
    if (!t->gameObject().activeSelf() || t->gameObject().destroyed()) return false;
  return true;
}
}  // namespace

vk::TransformRef sceneMainCamera() {
  vk::ObjRef tagged, any;
  vk::Engine::current().forEachObject([&](vk::GameObject& o) {
    if (tagged || !activeChain(o)) return;
    vk::Camera* cam = o.findComponent<vk::Camera>();
    if (!cam || !cam->enabled()) return;
    if (!any) any = o.ref();
    if (o.tag == "MainCamera") tagged = o.ref();
  });
  return vk::TransformRef(tagged ? tagged : any);
}

std::optional<vk::HitRay> castViewRay(const vk::Transform& camera, const vk::Transform& player, float range,
                                      uint32_t mask) {
  vk::Vec3 reference = player.position() + player.up() * 0.8f;
  vk::Vec3 from = camera.position();
  float d = vk::distance(from, reference);
  vk::Vec3 forward = camera.forward();
  return vk::castHitRay(from + forward * d, forward, range, mask);
}
