// Small vector and rotation types shared by the whole engine layer and the game.
//
// Conventions: +X right, +Y up, +Z forward. Euler angles are degrees; a rotation built from
// Euler angles (x, y, z) turns by z about Z, then by x about X, then by y about Y
// (roll, pitch, yaw), so yaw is always about the world's up axis.
#pragma once

#include <cmath>

namespace vk {

constexpr float kPi = 3.14159265358979323846f;
constexpr float kDegToRad = kPi / 180.0f;
constexpr float kRadToDeg = 180.0f / kPi;

struct Vec3 {
  float x = 0, y = 0, z = 0;

  constexpr Vec3 operator+(Vec3 o) const { return {x + o.x, y + o.y, z + o.z}; }
  constexpr Vec3 operator-(Vec3 o) const { return {x - o.x, y - o.y, z - o.z}; }
  constexpr Vec3 operator-() const { return {-x, -y, -z}; }
  constexpr Vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
  constexpr Vec3 operator/(float s) const { return {x / s, y / s, z / s}; }
  constexpr Vec3& operator+=(Vec3 o) {
    x += o.x;
    y += o.y;
    z += o.z;
    return *this;
  }
  constexpr Vec3& operator-=(Vec3 o) {
    x -= o.x;
    y -= o.y;
    z -= o.z;
    return *this;
  }
  constexpr bool operator==(const Vec3&) const = default;

  static constexpr Vec3 zero() { return {0, 0, 0}; }
  static constexpr Vec3 one() { return {1, 1, 1}; }
  static constexpr Vec3 up() { return {0, 1, 0}; }
  static constexpr Vec3 forward() { return {0, 0, 1}; }
  static constexpr Vec3 right() { return {1, 0, 0}; }
};

constexpr Vec3 operator*(float s, Vec3 v) { return v * s; }
constexpr float dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
constexpr Vec3 cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
constexpr Vec3 scale(Vec3 a, Vec3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
inline float length(Vec3 v) { return std::sqrt(dot(v, v)); }
inline float distance(Vec3 a, Vec3 b) { return length(a - b); }
inline Vec3 normalize(Vec3 v) {
  float l = length(v);
  return l > 0 ? v / l : Vec3{};
}
inline bool isFinite(Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Unit quaternion (w + xi + yj + zk).
struct Quat {
  float w = 1, x = 0, y = 0, z = 0;

  static constexpr Quat identity() { return {}; }
  static Quat axisAngle(Vec3 axis, float degrees) {
    Vec3 a = normalize(axis);
    float h = degrees * kDegToRad * 0.5f, s = std::sin(h);
    return {std::cos(h), a.x * s, a.y * s, a.z * s};
  }
  constexpr Quat operator*(Quat o) const {
    return {w * o.w - x * o.x - y * o.y - z * o.z, w * o.x + x * o.w + y * o.z - z * o.y,
            w * o.y - x * o.z + y * o.w + z * o.x, w * o.z + x * o.y - y * o.x + z * o.w};
  }
  constexpr Quat conjugate() const { return {w, -x, -y, -z}; }
  constexpr Vec3 rotate(Vec3 v) const {
    Vec3 u{x, y, z};
    Vec3 t = cross(u, v) * 2.0f;
    return v + t * w + cross(u, t);
  }
  constexpr bool operator==(const Quat&) const = default;
};

inline Quat normalize(Quat q) {
  float l = std::sqrt(q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z);
  return l > 0 ? Quat{q.w / l, q.x / l, q.y / l, q.z / l} : Quat{};
}

inline Quat fromEuler(Vec3 deg) {
  return Quat::axisAngle(Vec3::up(), deg.y) * Quat::axisAngle(Vec3::right(), deg.x) *
         Quat::axisAngle(Vec3::forward(), deg.z);
}

// Euler angles in [0, 360) of a rotation, the inverse of fromEuler.
inline Vec3 toEuler(Quat q) {
  q = normalize(q);
  // Rotation matrix entries needed for the Y-X-Z decomposition.
  float m12 = 2 * (q.y * q.z - q.w * q.x);  // row 1, column 2
  float sx = -m12;
  sx = sx > 1 ? 1 : (sx < -1 ? -1 : sx);
  float ex = std::asin(sx);
  float ey, ez;
  if (std::fabs(sx) < 0.9999f) {
    ey = std::atan2(2 * (q.x * q.z + q.w * q.y), 1 - 2 * (q.x * q.x + q.y * q.y));
    ez = std::atan2(2 * (q.x * q.y + q.w * q.z), 1 - 2 * (q.x * q.x + q.z * q.z));
  } else {
    ey = std::atan2(-2 * (q.x * q.z - q.w * q.y), 1 - 2 * (q.y * q.y + q.z * q.z));
    ez = 0;
  }
  auto wrap = [](float r) {
    float d = r * kRadToDeg;
    d = std::fmod(d, 360.0f);
    if (d < 0) d += 360.0f;
    if (d >= 359.9995f) d = 0;
    return d;
  };
  return {wrap(ex), wrap(ey), wrap(ez)};
}

// Rotation that turns +Z onto `dir` with +Y kept as close to up as possible.
inline Quat lookRotation(Vec3 dir) {
  dir = normalize(dir);
  if (length(dir) == 0) return {};
  float yaw = std::atan2(dir.x, dir.z) * kRadToDeg;
  float pitch = -std::asin(dir.y < -1 ? -1 : (dir.y > 1 ? 1 : dir.y)) * kRadToDeg;
  return fromEuler({pitch, yaw, 0});
}

}  // namespace vk
