/*
 * Supplies the camera lookup and the ray cast that the aiming components share.
 */
#include "combat/ViewRay.h"

#include "platform/ui/ui.h"

vk::TransformRef sceneMainCamera() {
  vk::Camera* cam = vk::mainCamera();
  return vk::TransformRef(cam ? cam->gameObject().ref() : vk::ObjRef());
}

std::optional<vk::HitRay> castViewRay(const vk::Transform& camera, const vk::Transform& player, float range,
                                      uint32_t mask) {
  vk::Vec3 reference = player.position() + player.up() * 0.8f;
  vk::Vec3 from = camera.position();
  // With the camera 3 units from the reference point, the ray starts 3 ahead and a range of 50
  // ends 53 from the camera.
  float d = vk::distance(from, reference);
  vk::Vec3 forward = camera.forward();
  return vk::castHitRay(from + forward * d, forward, range, mask);
}
