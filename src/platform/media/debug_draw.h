// Debug drawing ("gizmos"): outlines that components draw about themselves for the developer,
// such as the volumes of trigger relays.
//
// A component declares `void onDrawGizmos(vk::DebugDraw& d)` and draws in world space, through
// `matrix` (set it to the object's transform to draw in its local space). collectDebugDraw asks
// every enabled component on an active object, in load order; nothing of this changes the game,
// so it may run or not in any frame (the window build runs it while the debug key is on; the
// headless build never does). An error in one component's drawing is reported and skipped.
#pragma once

#include <vector>

#include "platform/engine/engine.h"

namespace vk {

class Engine;

class DebugDraw {
 public:
  struct Box {  // a box in world space: centre and its three half-axes
    Vec3 center, halfX, halfY, halfZ;
    Vec3 color;
    bool solid = false;
    float alpha = 1;  // opacity of a solid box's faces
  };
  struct Line {
    Vec3 a, b, color;
  };

  Vec3 color = {1, 1, 1};  // of what is drawn next
  float alpha = 1;         // opacity of what is drawn next
  struct Matrix {
    Vec3 position;
    Quat rotation;
    Vec3 scale = Vec3::one();
  } matrix;
  void setMatrix(const Transform& t) { matrix = {t.position(), t.rotation(), t.lossyScale()}; }
  void resetMatrix() { matrix = {}; }

  void wireBox(Vec3 center, Vec3 size);
  void solidBox(Vec3 center, Vec3 size);
  void line(Vec3 from, Vec3 to);
  void wireSphere(Vec3 center, float radius);  // three great circles

  const std::vector<Box>& boxes() const { return boxes_; }
  const std::vector<Line>& lines() const { return lines_; }
  void clear();

 private:
  Vec3 toWorld(Vec3 p) const;
  Vec3 axisToWorld(Vec3 v) const;
  std::vector<Box> boxes_;
  std::vector<Line> lines_;
};

void collectDebugDraw(Engine& engine, DebugDraw& out);

}  // namespace vk
