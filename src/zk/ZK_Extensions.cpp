#include "zk/ZK_Extensions.h"

#include <cmath>

namespace ZK {

namespace {
void setLayerTree(vk::GameObject& obj, int layer) {
  obj.setLayer(layer);
  vk::Transform& t = obj.transform();
  for (size_t i = 0; i < t.childCount(); ++i) setLayerTree(t.child(i).gameObject(), layer);
}
}  // namespace

void ZK_Extensions::SetLayerRecursively(vk::GameObject& obj, int layer) {
  if (layer < 0 || layer > 31)
    throw std::invalid_argument("SetLayerRecursively: layer " + std::to_string(layer) + " is not in 0..31");
  setLayerTree(obj, layer);
}

void ZK_Extensions::SetLayerRecursively(vk::ObjRef obj, int layer) {
  require(obj.get(), "SetLayerRecursively", "obj");
  SetLayerRecursively(*obj, layer);
}

bool ZK_Extensions::ContainsLayer(uint32_t layermask, int layer) {
  uint32_t k = uint32_t(layer) & 31u;
  return layermask == (layermask | (uint32_t{1} << k));
}

void ZK_Extensions::SetActiveChildren(vk::GameObject& gameObjet, bool value) {
  vk::Transform& t = gameObjet.transform();
  // Collect first: activating a child runs call-backs that may change the child list.
  std::vector<vk::ObjRef> children;
  for (size_t i = 0; i < t.childCount(); ++i) children.push_back(t.child(i).gameObject().ref());
  for (vk::ObjRef c : children)
    if (c) c->setActive(value);
}

void ZK_Extensions::SetActiveChildren(vk::ObjRef gameObjet, bool value) {
  require(gameObjet.get(), "SetActiveChildren", "gameObjet");
  SetActiveChildren(*gameObjet, value);
}

vk::Transform* ZK_Extensions::FindChildByNameRecursive(vk::Transform& me, const std::string& name) {
  if (me.gameObject().name == name) return &me;
  for (size_t i = 0; i < me.childCount(); ++i)
    if (vk::Transform* found = FindChildByNameRecursive(me.child(i), name)) return found;
  return nullptr;
}

bool ZK_Extensions::isChild(vk::Transform& me, vk::TransformRef target) {
  vk::Transform* t = target.get();
  if (!t) return false;
  return FindChildByNameRecursive(me, t->gameObject().name) == t;
}

bool ZK_Extensions::isChild(vk::TransformRef me, vk::TransformRef target) {
  require(me.get(), "isChild", "me");
  return isChild(*me, target);
}

vk::Vec3 ZK_Extensions::NormalizeAngle(vk::Vec3 e) {
  auto once = [](float c) { return c > 180 ? c - 360 : (c < -180 ? c + 360 : c); };
  return {once(e.x), once(e.y), once(e.z)};
}

vk::Vec3 ZK_Extensions::Difference(vk::Vec3 vector, vk::Vec3 otherVector) { return otherVector - vector; }

float ZK_Extensions::ClampAngle(float angle, float min, float max) {
  if (!std::isfinite(angle)) throw std::invalid_argument("ClampAngle: the angle is not a finite number");
  // Folding by one turn at a time lands in (0, 360] from above and [-360, 0) from below. Up to
  // 2^24 a float holds every whole number, so each step of that fold is exact and the steps can
  // be taken all at once in double. Beyond it a float no longer moves by 360 at a time, and
  // whole turns are taken off with fmod.
  constexpr double kExact = 16777216.0;
  double a = angle;
  if (std::fabs(a) <= kExact) {
    if (a > 360) a -= 360 * std::ceil((a - 360) / 360);
    if (a < -360) a += 360 * std::ceil((-360 - a) / 360);
    angle = float(a);
  } else {
    angle = float(std::fmod(a, 360.0));
  }
  if (angle < min) return min;
  if (angle > max) return max;
  return angle;
}

vk::Vec3 ZK_Extensions::BoxSize(const vk::BoxCollider& boxCollider) {
  return vk::scale(boxCollider.transform().lossyScale(), boxCollider.size);
}

vk::Vec3 ZK_Extensions::BoxSize(vk::Ref<vk::BoxCollider> boxCollider) {
  require(boxCollider.get(), "BoxSize", "boxCollider");
  return BoxSize(*boxCollider);
}

}  // namespace ZK
