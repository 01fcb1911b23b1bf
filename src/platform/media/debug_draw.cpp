/*
 * Turns shapes given in the matrix's space into world-space boxes and lines and appends them to
 * two lists. The drawing state is read when a shape is added, so later changes leave earlier
 * shapes alone. Collecting does not clear the lists first.
 */
#include "platform/media/debug_draw.h"

#include <cmath>

#include "platform/engine/engine_core.h"

namespace vk {

Vec3 DebugDraw::toWorld(Vec3 p) const { return matrix.position + matrix.rotation.rotate(scale(p, matrix.scale)); }
Vec3 DebugDraw::axisToWorld(Vec3 v) const { return matrix.rotation.rotate(scale(v, matrix.scale)); }

void DebugDraw::wireBox(Vec3 center, Vec3 size) {
  boxes_.push_back({toWorld(center), axisToWorld({size.x / 2, 0, 0}), axisToWorld({0, size.y / 2, 0}),
                    axisToWorld({0, 0, size.z / 2}), color, false, alpha});
}

void DebugDraw::solidBox(Vec3 center, Vec3 size) {
  wireBox(center, size);
  // wireBox has just appended this box, so back() is the one to fill.
  boxes_.back().solid = true;
}

void DebugDraw::line(Vec3 from, Vec3 to) { lines_.push_back({toWorld(from), toWorld(to), color}); }

void DebugDraw::wireSphere(Vec3 center, float radius) {
  const int n = 24;
  for (int axis = 0; axis < 3; ++axis)
    for (int i = 0; i < n; ++i) {
      auto at = [&](int k) {
        float a = 2 * kPi * float(k) / float(n);
        float c = std::cos(a) * radius, s = std::sin(a) * radius;
        Vec3 p = axis == 0 ? Vec3{0, c, s} : axis == 1 ? Vec3{c, 0, s} : Vec3{c, s, 0};
        return center + p;
      };
      // Both ends pass through the matrix, so uneven scale gives ellipses; 24 steps make each
      // segment 15 degrees.
      line(at(i), at(i + 1));
    }
}

void DebugDraw::clear() {
  boxes_.clear();
  lines_.clear();
}

void collectDebugDraw(Engine& engine, DebugDraw& out) {
  engine.forEachObject([&](GameObject& obj) {
    if (!obj.activeInHierarchy()) return;
    for (ComponentId id : obj.components()) {
      Component* c = engine.component(id);
      if (!c || !c->enabled()) continue;
      const ClassInfo& cls = classOf(id);
      if (!cls.onDrawGizmos) continue;
      // Handlers share one DebugDraw; without this reset one component's colour or matrix would
      // carry into the next.
      out.color = {1, 1, 1};
      out.alpha = 1;
      out.resetMatrix();
      engine.runHandler("debug drawing", [&] { cls.onDrawGizmos(c, out); });
    }
  });
}

}  // namespace vk
