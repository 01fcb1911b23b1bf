// The meshes of the four drawable shapes, built once at start.
//
// Sizes follow the common engine conventions, so scene files scale them as their authors
// expect: a box is 1 x 1 x 1, a sphere 1 across, a capsule 1 across and 2 tall along Y (two
// half-spheres joined by a cylinder), a plane 10 x 10 in the XZ plane facing +Y. All are centred
// on the origin. Vertices carry unit normals; triangles are indexed.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/engine/math.h"

namespace vk {

enum class Shape : uint8_t { Box, Sphere, Capsule, Plane };
constexpr int kShapeCount = 4;

struct MeshVertex {
  Vec3 position;
  Vec3 normal;
};

struct Mesh {
  std::vector<MeshVertex> vertices;
  std::vector<uint16_t> indices;
};

Mesh buildMesh(Shape s);

}  // namespace vk
