// 4x4 matrices for the renderer, column-major as OpenGL takes them.
//
// The game's world is +X right, +Y up, +Z forward; a camera looks along its own +Z. OpenGL's
// eye space looks along -Z, so viewMatrix() flips Z on the way in: everything left of this file
// speaks the game's convention, everything right of it speaks OpenGL's.
#pragma once

#include <array>

#include "platform/engine/math.h"

namespace vk {

struct Mat4 {
  std::array<float, 16> m{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  float& at(int row, int col) { return m[size_t(col * 4 + row)]; }
  float at(int row, int col) const { return m[size_t(col * 4 + row)]; }
};

inline Mat4 operator*(const Mat4& a, const Mat4& b) {
  Mat4 r;
  for (int c = 0; c < 4; ++c)
    for (int rr = 0; rr < 4; ++rr) {
      float s = 0;
      for (int k = 0; k < 4; ++k) s += a.at(rr, k) * b.at(k, c);
      r.at(rr, c) = s;
    }
  return r;
}

inline Vec3 transformPoint(const Mat4& a, Vec3 p) {
  float x = a.at(0, 0) * p.x + a.at(0, 1) * p.y + a.at(0, 2) * p.z + a.at(0, 3);
  float y = a.at(1, 0) * p.x + a.at(1, 1) * p.y + a.at(1, 2) * p.z + a.at(1, 3);
  float z = a.at(2, 0) * p.x + a.at(2, 1) * p.y + a.at(2, 2) * p.z + a.at(2, 3);
  float w = a.at(3, 0) * p.x + a.at(3, 1) * p.y + a.at(3, 2) * p.z + a.at(3, 3);
  return w != 0 && w != 1 ? Vec3{x / w, y / w, z / w} : Vec3{x, y, z};
}

// Translation * rotation * scale: the usual placement of a scene object.
inline Mat4 trsMatrix(Vec3 t, Quat q, Vec3 s) {
  q = normalize(q);
  Vec3 ax = q.rotate({1, 0, 0}) * s.x, ay = q.rotate({0, 1, 0}) * s.y, az = q.rotate({0, 0, 1}) * s.z;
  Mat4 r;
  r.at(0, 0) = ax.x;
  r.at(1, 0) = ax.y;
  r.at(2, 0) = ax.z;
  r.at(0, 1) = ay.x;
  r.at(1, 1) = ay.y;
  r.at(2, 1) = ay.z;
  r.at(0, 2) = az.x;
  r.at(1, 2) = az.y;
  r.at(2, 2) = az.z;
  r.at(0, 3) = t.x;
  r.at(1, 3) = t.y;
  r.at(2, 3) = t.z;
  return r;
}

// World to OpenGL eye space for a camera at `pos` turned by `rot`.
inline Mat4 viewMatrix(Vec3 pos, Quat rot) {
  Quat inv = normalize(rot).conjugate();
  Vec3 ax = inv.rotate({1, 0, 0}), ay = inv.rotate({0, 1, 0}), az = inv.rotate({0, 0, 1});
  Vec3 t = inv.rotate(-pos);
  Mat4 v;
  v.at(0, 0) = ax.x;
  v.at(1, 0) = ax.y;
  v.at(2, 0) = -ax.z;
  v.at(0, 1) = ay.x;
  v.at(1, 1) = ay.y;
  v.at(2, 1) = -ay.z;
  v.at(0, 2) = az.x;
  v.at(1, 2) = az.y;
  v.at(2, 2) = -az.z;
  v.at(0, 3) = t.x;
  v.at(1, 3) = t.y;
  v.at(2, 3) = -t.z;
  return v;
}

// fovY in degrees (vertical, as the game's cameras state it).
inline Mat4 perspectiveMatrix(float fovY, float aspect, float nearZ, float farZ) {
  float f = 1.0f / std::tan(fovY * kDegToRad * 0.5f);
  Mat4 p;
  p.m.fill(0);
  p.at(0, 0) = f / aspect;
  p.at(1, 1) = f;
  p.at(2, 2) = (farZ + nearZ) / (nearZ - farZ);
  p.at(2, 3) = 2 * farZ * nearZ / (nearZ - farZ);
  p.at(3, 2) = -1;
  return p;
}

// Inverse transpose of the upper 3x3, column-major: turns normals under non-uniform scale.
inline std::array<float, 9> normalMatrix(const Mat4& a) {
  float m00 = a.at(0, 0), m01 = a.at(0, 1), m02 = a.at(0, 2);
  float m10 = a.at(1, 0), m11 = a.at(1, 1), m12 = a.at(1, 2);
  float m20 = a.at(2, 0), m21 = a.at(2, 1), m22 = a.at(2, 2);
  float c00 = m11 * m22 - m12 * m21, c01 = m12 * m20 - m10 * m22, c02 = m10 * m21 - m11 * m20;
  float c10 = m02 * m21 - m01 * m22, c11 = m00 * m22 - m02 * m20, c12 = m01 * m20 - m00 * m21;
  float c20 = m01 * m12 - m02 * m11, c21 = m02 * m10 - m00 * m12, c22 = m00 * m11 - m01 * m10;
  float det = m00 * c00 + m01 * c01 + m02 * c02;
  float inv = std::fabs(det) > 1e-12f ? 1.0f / det : 0.0f;  // a zero scale draws flat, unlit
  // The inverse is the adjugate over det; its transpose is the cofactor matrix itself.
  return {c00 * inv, c10 * inv, c20 * inv, c01 * inv, c11 * inv, c21 * inv, c02 * inv, c12 * inv, c22 * inv};
}

}  // namespace vk
