// What a scene object looks like on screen: one of four plain shapes in one colour.
//
// The window back-end draws every enabled ShapeRenderer on an active object with the object's
// world position, rotation and scale, lit by one sun; the headless back-end draws nothing, so
// scene files carry their looks the same way in both. Shape sizes at scale 1: box 1 x 1 x 1,
// sphere 1 across, capsule 1 across and 2 tall along the object's up axis, plane 10 x 10 facing
// up. An alpha below 1 blends with what is behind it.
#pragma once

#include "platform/engine/engine.h"

namespace vk {

enum class PrimitiveShape { Box, Sphere, Capsule, Plane };
template <>
struct EnumNames<PrimitiveShape> {
  static constexpr std::pair<PrimitiveShape, const char*> names[] = {{PrimitiveShape::Box, "Box"},
                                                                     {PrimitiveShape::Sphere, "Sphere"},
                                                                     {PrimitiveShape::Capsule, "Capsule"},
                                                                     {PrimitiveShape::Plane, "Plane"}};
};

class ShapeRenderer : public Component {
 public:
  PrimitiveShape shape = PrimitiveShape::Box;
  Vec3 color = {0.8f, 0.8f, 0.8f};  // a display (sRGB) colour, 0..1 per channel
  float alpha = 1;
  static void describe(ClassBuilder<ShapeRenderer>& c);
};

}  // namespace vk
