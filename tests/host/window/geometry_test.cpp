/*
 * Checks the matrix and mesh helpers with numbers that can be worked out by hand. World points go
 * through projection times view, a normal is held against its stretched tangent, and built meshes
 * are measured along the positive axes.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "host/window/mat4.h"
#include "host/window/shapes.h"

namespace {

TEST(Geometry, CameraLooksAlongItsForwardAxis) {
  vk::Quat yaw90 = vk::fromEuler({0, 90, 0});  // turned to face +X
  vk::Mat4 vp = vk::perspectiveMatrix(60, 1, 0.5f, 100) * vk::viewMatrix({1, 2, 3}, yaw90);
  vk::Vec3 ahead = vk::transformPoint(vp, {11, 2, 3});  // 10 in front, dead centre
  EXPECT_NEAR(ahead.x, 0, 1e-5);
  EXPECT_NEAR(ahead.y, 0, 1e-5);
  EXPECT_GT(ahead.z, -1);
  EXPECT_LT(ahead.z, 1);
  vk::Vec3 above = vk::transformPoint(vp, {11, 4, 3});
  EXPECT_GT(above.y, 0);
  vk::Vec3 right = vk::transformPoint(vp, {11, 2, 1});  // camera's right is world -Z now
  EXPECT_GT(right.x, 0);
  vk::Mat4 p = vk::perspectiveMatrix(60, 1, 0.5f, 100);
  // View space looks down -Z: the near distance 0.5 lands at depth -1 and the far distance 100 at
  // 1.
  EXPECT_NEAR(vk::transformPoint(p, {0, 0, -0.5f}).z, -1, 1e-5);
  EXPECT_NEAR(vk::transformPoint(p, {0, 0, -100}).z, 1, 1e-4);
}

TEST(Geometry, NormalsStayPerpendicularUnderStretching) {
  // Before the turn, the stretch makes the tangent (4,-1,0) and the inverse scale makes the normal
  // (0.25,1,0), so the dot product is 1 - 1 = 0. Scaling the normal like a point would give 16 - 1
  // = 15.
  vk::Mat4 m = vk::trsMatrix({0, 0, 0}, vk::fromEuler({0, 0, 45}), {4, 1, 1});
  // A slanted face of a unit cube: tangent (1,-1,0), normal (1,1,0).
  vk::Vec3 t = vk::transformPoint(m, {1, -1, 0});
  auto n = vk::normalMatrix(m);
  // Multiplying by (1,1,0) adds the first two columns; the matrix is stored column by column.
  vk::Vec3 nn{n[0] + n[3], n[1] + n[4], n[2] + n[5]};
  EXPECT_NEAR(vk::dot(t, nn), 0, 1e-4);
  auto flat = vk::normalMatrix(vk::trsMatrix({}, {}, {0, 1, 1}));  // zero scale: no NaN
  for (float v : flat) EXPECT_TRUE(std::isfinite(v));
}

TEST(Geometry, ShapesHaveTheirConventionalSizes) {
  struct Case {
    vk::Shape shape;
    vk::Vec3 half;
  };
  for (const Case& c : {Case{vk::Shape::Box, {0.5f, 0.5f, 0.5f}},
                        {vk::Shape::Sphere, {0.5f, 0.5f, 0.5f}},
                        {vk::Shape::Capsule, {0.5f, 1, 0.5f}},
                        {vk::Shape::Plane, {5, 0, 5}}}) {
    vk::Mesh m = vk::buildMesh(c.shape);
    vk::Vec3 hi{-1e9f, -1e9f, -1e9f};
    for (auto& v : m.vertices) {
      hi = {std::max(hi.x, v.position.x), std::max(hi.y, v.position.y), std::max(hi.z, v.position.z)};
      EXPECT_NEAR(vk::length(v.normal), 1, 1e-4);
    }
    EXPECT_NEAR(hi.x, c.half.x, 1e-4) << int(c.shape);
    EXPECT_NEAR(hi.y, c.half.y, 1e-4) << int(c.shape);
    EXPECT_NEAR(hi.z, c.half.z, 1e-4) << int(c.shape);
    ASSERT_EQ(m.indices.size() % 3, 0u);
    for (auto i : m.indices) ASSERT_LT(i, m.vertices.size());
  }
}

}  // namespace
