#include "host/window/shapes.h"

#include <cmath>

namespace vk {
namespace {

Mesh box() {
  Mesh m;
  const Vec3 normals[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  for (const Vec3& n : normals) {
    // Two axes spanning the face, chosen so (u, v, n) is a consistent frame.
    Vec3 u = std::fabs(n.y) > 0.5f ? Vec3{1, 0, 0} : Vec3{0, 1, 0};
    Vec3 v = cross(n, u);
    auto base = uint16_t(m.vertices.size());
    for (auto [a, b] : {std::pair{-1, -1}, {1, -1}, {1, 1}, {-1, 1}})
      m.vertices.push_back({(n + u * float(a) + v * float(b)) * 0.5f, n});
    m.indices.insert(m.indices.end(),
                     {base, uint16_t(base + 1), uint16_t(base + 2), base, uint16_t(base + 2), uint16_t(base + 3)});
  }
  return m;
}

// A sphere of radius 0.5 whose upper half is lifted by `lift` and lower half lowered by it:
// lift 0 is the sphere, lift 0.5 the capsule (the stretched equator band is its cylinder).
Mesh roundShape(float lift) {
  Mesh m;
  const int rings = 6, segments = 16;  // rings per half: round enough at game distances, cheap in software
  const float r = 0.5f;
  for (int half = 0; half < 2; ++half) {
    for (int i = 0; i <= rings; ++i) {
      // half 0: from the north pole to the equator; half 1: equator to the south pole.
      float phi = kPi * 0.5f * float(i + half * rings) / float(rings);
      float y = std::cos(phi), ring = std::sin(phi);
      for (int j = 0; j <= segments; ++j) {
        float theta = 2 * kPi * float(j) / float(segments);
        Vec3 n{ring * std::sin(theta), y, ring * std::cos(theta)};
        Vec3 p = n * r;
        p.y += half == 0 ? lift : -lift;
        m.vertices.push_back({p, n});
      }
    }
  }
  const int perRing = segments + 1;
  auto quadStrip = [&](int ringA, int ringB) {
    for (int j = 0; j < segments; ++j) {
      auto a = uint16_t(ringA * perRing + j), b = uint16_t(ringB * perRing + j);
      m.indices.insert(m.indices.end(), {a, b, uint16_t(a + 1), uint16_t(a + 1), b, uint16_t(b + 1)});
    }
  };
  for (int half = 0; half < 2; ++half)
    for (int i = 0; i < rings; ++i) quadStrip(half * (rings + 1) + i, half * (rings + 1) + i + 1);
  quadStrip(rings, rings + 1);  // the band between the halves (empty for a sphere)
  return m;
}

Mesh plane() {
  Mesh m;
  for (auto [a, b] : {std::pair{-1, -1}, {1, -1}, {1, 1}, {-1, 1}})
    m.vertices.push_back({{5.0f * float(a), 0, 5.0f * float(b)}, {0, 1, 0}});
  m.indices = {0, 2, 1, 0, 3, 2};
  return m;
}

}  // namespace

Mesh buildMesh(Shape s) {
  switch (s) {
    case Shape::Box:
      return box();
    case Shape::Sphere:
      return roundShape(0);
    case Shape::Capsule:
      return roundShape(0.5f);
    case Shape::Plane:
      return plane();
  }
  return {};
}

}  // namespace vk
