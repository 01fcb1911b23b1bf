#include "host/window/renderer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <unordered_map>

#include "host/window/font.h"
#include "host/window/gl_api.h"
#include "host/window/model.h"
#include "host/window/model_library.h"

namespace vk {
namespace {

// Shader bodies use only what GLSL 3.30 and GLSL ES 3.00 share; the header picks the dialect.
constexpr const char* kDesktopHeader = "#version 330 core\n";
constexpr const char* kGlesHeader = "#version 300 es\nprecision highp float;\nprecision highp sampler2DShadow;\n";

// Shapes and unskinned model parts, every copy of one mesh in one draw: each instance brings its
// own placement and colour (a model part's colour times its copy's tint). Shapes have no
// texture coordinates and sample the white texture.
constexpr const char* kInstancedVs = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
layout(location = 5) in vec4 iModel0;
layout(location = 6) in vec4 iModel1;
layout(location = 7) in vec4 iModel2;
layout(location = 8) in vec4 iModel3;
layout(location = 9) in vec4 iColor;
uniform mat4 uViewProj;
uniform mat4 uLightViewProj;
out vec3 vNormal;
out vec3 vWorld;
flat out vec4 vColor;  // one colour a copy or a part
out vec2 vUv;
out vec3 vShadow;
void main() {
  vec4 world = mat4(iModel0, iModel1, iModel2, iModel3) * vec4(aPos, 1.0);
  // The cofactor matrix turns normals as the placement's inverse transpose does, up to a scale
  // and a sign (the fragment shader normalises, and lights the side facing the eye).
  mat3 m = mat3(iModel0.xyz, iModel1.xyz, iModel2.xyz);
  vNormal = mat3(cross(m[1], m[2]), cross(m[2], m[0]), cross(m[0], m[1])) * aNormal;
  vWorld = world.xyz;
  vColor = iColor;
  vUv = aUv;
  vShadow = (uLightViewProj * world).xyz * 0.5 + 0.5;
  gl_Position = uViewProj * world;
}
)";

// Skinned and blended model parts, one draw each. Skinning runs here: each vertex blends up to
// four joint matrices.
constexpr const char* kModelVs = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
layout(location = 3) in vec4 aJoints;
layout(location = 4) in vec4 aWeights;
uniform mat4 uViewProj;
uniform mat4 uModel;
uniform mat3 uNormalMat;
uniform vec4 uColor;
uniform float uSkinned;
uniform mat4 uJoints[48];
uniform mat4 uLightViewProj;
out vec3 vNormal;
out vec3 vWorld;
flat out vec4 vColor;  // one colour a copy or a part
out vec2 vUv;
out vec3 vShadow;
void main() {
  mat4 skin = mat4(1.0);
  if (uSkinned > 0.5) {
    skin = aWeights.x * uJoints[int(aJoints.x + 0.5)] + aWeights.y * uJoints[int(aJoints.y + 0.5)] +
           aWeights.z * uJoints[int(aJoints.z + 0.5)] + aWeights.w * uJoints[int(aJoints.w + 0.5)];
  }
  vec4 world = uModel * (skin * vec4(aPos, 1.0));
  vNormal = uNormalMat * (mat3(skin) * aNormal);
  vWorld = world.xyz;
  vColor = uColor;
  vUv = aUv;
  vShadow = (uLightViewProj * world).xyz * 0.5 + 0.5;
  gl_Position = uViewProj * world;
}
)";

constexpr const char* kLitFs = R"(
in vec3 vNormal;
in vec3 vWorld;
flat in vec4 vColor;
in vec2 vUv;
in vec3 vShadow;
uniform vec3 uEye;
uniform vec3 uLightDir;
uniform vec3 uLightColor;
uniform vec3 uSkyLight;
uniform vec3 uGroundLight;
uniform vec3 uFogColor;
uniform vec2 uFog;  // start, density
uniform sampler2D uBaseTex;
uniform sampler2DShadow uShadow;
uniform float uShadowOn;
out vec4 fragColor;
// Linear light to display (sRGB) colour. The curve's pow costs a software renderer more than all
// the lighting; in square and fourth roots it follows the curve to within a sixth of a display
// step.
vec3 toDisplay(vec3 c) {
  c = clamp(c, 0.0, 1.0);
  vec3 r2 = sqrt(c), r4 = sqrt(r2);
  vec3 curve = -0.078628272 + 0.306517657 * r4 + 0.823708455 * r2 - 0.052050668 * c;
  return mix(c * 12.92, curve, step(vec3(0.0031308), c));
}
// Model textures hold display (sRGB) colours in plain RGBA8, which a software renderer filters
// far faster than an sRGB texture; this turns them linear, to within a tenth of a display step
// and exactly at black and white.
vec3 textureToLinear(vec3 c) {
  vec3 curve = 0.00102856808 + c * (0.0291295331 + c * (0.55465960 + c * (0.538306111 - c * 0.123123811)));
  return mix(c * (1.0 / 12.92), curve, step(vec3(0.04045), c));
}
float sunShadow(float facing) {
  if (uShadowOn < 0.5) return 1.0;
  vec3 s = vShadow;
  if (s.x <= 0.0 || s.y <= 0.0 || s.x >= 1.0 || s.y >= 1.0 || s.z >= 1.0) return 1.0;
  // Steeper faces need a larger bias against self-shadowing stripes. One filtered tap compares
  // 2 x 2 texels: a soft edge a texel wide (about 5 cm), for a quarter of the cost of four.
  float z = s.z - (0.0006 + 0.0025 * (1.0 - facing));
  return texture(uShadow, vec3(s.xy, z));
}
void main() {
  // Light the side that faces the eye: planes are seen from both sides, and the handedness
  // flip between the game's axes and OpenGL's makes the winding no guide.
  vec3 n = normalize(vNormal);
  vec3 toEye = uEye - vWorld;
  float eyeDistance = length(toEye);
  vec3 view = toEye / max(eyeDistance, 1e-6);
  if (dot(n, view) < 0.0) n = -n;
  vec4 texel = texture(uBaseTex, vUv);
  vec4 base = vColor * vec4(textureToLinear(texel.rgb), texel.a);
  float facing = max(dot(n, -uLightDir), 0.0);
  float sun = facing > 0.0 ? facing * sunShadow(facing) : 0.0;
  vec3 hemi = mix(uGroundLight, uSkyLight, n.y * 0.5 + 0.5);
  // A soft highlight (Blinn-Phong, exponent 24 by squaring) so dark metal reads as metal, not
  // as a hole.
  vec3 h = normalize(view - uLightDir);
  float s2 = max(dot(n, h), 0.0);
  s2 *= s2;
  float s8 = s2 * s2;
  s8 *= s8;
  float shine = sun > 0.0 ? s8 * s8 * s8 * 0.18 : 0.0;
  vec3 c = base.rgb * (hemi + uLightColor * sun) + uLightColor * shine * sun;
  float fog = 1.0 - exp(-max(eyeDistance - uFog.x, 0.0) * uFog.y);
  c = mix(c, uFogColor, fog);
  fragColor = vec4(toDisplay(c), base.a);
}
)";

constexpr const char* kDepthFs = R"(
out vec4 fragColor;
void main() { fragColor = vec4(1.0); }
)";

constexpr const char* kLineVs = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec4 aColor;
uniform mat4 uViewProj;
out vec4 vColor;
void main() {
  vColor = aColor;
  gl_Position = uViewProj * vec4(aPos, 1.0);
}
)";

constexpr const char* kLineFs = R"(
in vec4 vColor;
out vec4 fragColor;
void main() { fragColor = vColor; }
)";

constexpr const char* kUiVs = R"(
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
uniform vec2 uScreen;
uniform float uDepth;
out vec2 vUv;
out vec4 vColor;
void main() {
  vUv = aUv;
  vColor = aColor;
  gl_Position = vec4(aPos.x / uScreen.x * 2.0 - 1.0, 1.0 - aPos.y / uScreen.y * 2.0, uDepth, 1.0);
}
)";

constexpr const char* kUiFs = R"(
in vec2 vUv;
in vec4 vColor;
uniform sampler2D uAtlas;
uniform int uPicture;  // 1: an RGBA picture tinted by the colour; 0: the glyph atlas's coverage
out vec4 fragColor;
void main() {
  vec4 t = texture(uAtlas, vUv);
  fragColor = uPicture == 1 ? vColor * t : vec4(vColor.rgb, vColor.a * t.r);
}
)";

// Rectangles and circles: their colour alone. Sampling the glyph atlas's white texel for them
// cost the software renderer about half of all its 2D drawing.
constexpr const char* kSolidFs = R"(
in vec2 vUv;
in vec4 vColor;
out vec4 fragColor;
void main() { fragColor = vColor; }
)";

// Puts back the shadow cache's depths over rectangles of the shadow map, on the GPU: copied
// there by the CPU (a blit), each rectangle cost the software renderer's calling thread a wait
// for its raster threads, half a millisecond a frame in a fire fight. Rectangles come in
// normalised device coordinates; the cache is read texel for texel, without comparison.
constexpr const char* kRestoreVs = R"(
layout(location = 0) in vec2 aPos;
void main() { gl_Position = vec4(aPos, 0.0, 1.0); }
)";

constexpr const char* kRestoreFs = R"(
uniform highp sampler2D uCache;
out vec4 fragColor;
void main() {
  gl_FragDepth = texelFetch(uCache, ivec2(gl_FragCoord.xy), 0).r;
  fragColor = vec4(1.0);
}
)";

struct Instance {
  float model[16];
  float color[4];
};

struct LineVertex {
  float pos[3];
  float color[4];
};

struct UiVertex {
  float x, y, u, v;
  float color[4];
};

// A run of 2D vertices drawn with one texture (or none), at one depth; a layer is one run or
// several (text between rectangles, or a picture, splits it).
constexpr GLuint kSolid = ~GLuint(0);
struct Layer {
  float planeDistance = 0;
  size_t first = 0, count = 0;  // UI vertices
  GLuint picture = 0;           // 0: the glyph atlas; kSolid: plain colour
};

// A sphere round a mesh's vertices, in the mesh's own frame.
struct Bounds {
  Vec3 centre;
  float radius = 0;
};

Vec3 positionOf(const MeshVertex& v) { return v.position; }
Vec3 positionOf(const ModelVertex& v) { return {v.position[0], v.position[1], v.position[2]}; }

template <class V>
Bounds boundsOf(const std::vector<V>& vertices) {
  if (vertices.empty()) return {};
  Vec3 lo = positionOf(vertices[0]), hi = lo;
  for (const V& v : vertices) {
    Vec3 p = positionOf(v);
    lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
    hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
  }
  return {(lo + hi) * 0.5f, length(hi - lo) * 0.5f};
}

// +1 when a mesh is closed and its triangles wind counter-clockwise seen from outside, -1 when
// clockwise, 0 when it is open or not wound one way throughout: such a mesh shows both sides.
// Closed means every edge, by where its ends lie, is met by exactly one other triangle, running
// the other way; triangles with two corners in one place (a sphere's poles) have no area and
// are passed over.
template <class V, class I>
int facingOf(const std::vector<V>& vertices, const std::vector<I>& indices) {
  if (indices.size() < 12 || indices.size() % 3) return 0;
  std::unordered_map<uint64_t, uint32_t> points;  // quantised position -> its number
  std::vector<uint32_t> point(vertices.size());
  for (size_t i = 0; i < vertices.size(); ++i) {
    Vec3 p = positionOf(vertices[i]);
    auto q = [](float x) { return uint64_t(std::llround(double(x) * 1e4)) & 0x1fffff; };
    uint64_t key = q(p.x) | q(p.y) << 21 | q(p.z) << 42;
    point[i] = points.emplace(key, uint32_t(points.size())).first->second;
  }
  std::unordered_map<uint64_t, int> edges;  // directed, by point numbers
  double volume = 0;
  for (size_t t = 0; t < indices.size(); t += 3) {
    size_t k[3] = {size_t(indices[t]), size_t(indices[t + 1]), size_t(indices[t + 2])};
    if (k[0] >= vertices.size() || k[1] >= vertices.size() || k[2] >= vertices.size()) return 0;
    if (point[k[0]] == point[k[1]] || point[k[1]] == point[k[2]] || point[k[2]] == point[k[0]]) continue;
    for (int e = 0; e < 3; ++e) {
      uint32_t a = point[k[e]], b = point[k[(e + 1) % 3]];
      if (++edges[uint64_t(a) << 32 | b] > 1) return 0;
    }
    Vec3 a = positionOf(vertices[k[0]]), b = positionOf(vertices[k[1]]), c = positionOf(vertices[k[2]]);
    volume += double(dot(a, cross(b, c)));
  }
  for (const auto& [edge, n] : edges)
    if (!edges.count(edge >> 32 | edge << 32)) return 0;
  return volume > 0 ? 1 : volume < 0 ? -1 : 0;
}

// Where an affine matrix's inverse takes the origin: for a skin's inverse bind matrix, its joint's
// place in the bind pose.
Vec3 affineOrigin(const Mat4& a) {
  // -A^-1 t. The normal matrix is A^-1 transposed, so A^-1's rows are its columns; a singular A
  // gives zeros, and so the origin.
  std::array<float, 9> n = normalMatrix(a);
  Vec3 t{a.at(0, 3), a.at(1, 3), a.at(2, 3)};
  return Vec3{n[0] * t.x + n[1] * t.y + n[2] * t.z, n[3] * t.x + n[4] * t.y + n[5] * t.z,
              n[6] * t.x + n[7] * t.y + n[8] * t.z} *
         -1.0f;
}

// The sign of the determinant of a matrix's upper 3 x 3 (column by column): -1 when it mirrors.
int handedness(const float* m) {
  float d =
      m[0] * (m[5] * m[10] - m[9] * m[6]) - m[4] * (m[1] * m[10] - m[9] * m[2]) + m[8] * (m[1] * m[6] - m[5] * m[2]);
  return d < 0 ? -1 : 1;
}

// The box a view-projection matrix maps onto [-1, 1] (a perspective view's frustum, the sun's
// orthographic box) as six planes from its rows, each scaled to give distances in metres.
struct Frustum {
  float planes[6][4] = {};
  explicit Frustum(const Mat4& vp = Mat4{}) {
    for (int k = 0; k < 3; ++k)
      for (int side = 0; side < 2; ++side) {
        float sign = side ? -1.0f : 1.0f, *p = planes[k * 2 + side];
        for (int col = 0; col < 4; ++col) p[col] = vp.at(3, col) + sign * vp.at(k, col);
        float n = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
        for (int col = 0; col < 4; ++col) p[col] = n > 0 ? p[col] / n : 0;
      }
  }
  float distance(int plane, Vec3 c) const {
    const float* p = planes[plane];
    return p[0] * c.x + p[1] * c.y + p[2] * c.z + p[3];
  }
  // Whether a sphere reaches into the box.
  bool reaches(Vec3 c, float r) const {
    for (int i = 0; i < 6; ++i)
      if (distance(i, c) < -r) return false;
    return true;
  }
  // Whether a sphere moved from `c` to `c + sweep` reaches into it on the way.
  bool reachesSwept(Vec3 c, float r, Vec3 sweep) const {
    for (int i = 0; i < 6; ++i)
      if (distance(i, c) < -r && distance(i, c + sweep) < -r) return false;
    return true;
  }
};

// A run of copies in the frame's instance buffer: one instanced draw.
struct Run {
  size_t first = 0;
  GLsizei count = 0;
};

// A copy waiting to be drawn, with its squared distance from the eye to sort by.
struct Queued {
  float distance;
  Instance in;
};

// A shadow caster inside the sun's box: `key` names the mesh and where it stands, `settled`
// says it has stood there for a few frames, `shows` that its shadow can fall in view.
struct Candidate {
  uint64_t key;
  bool settled, shows;
  int hand;
  Vec3 centre;  // its bounding sphere in the world
  float radius;
  Instance in;
};

// This frame's copies of one mesh (a shape, or an unskinned opaque model part): those in the
// camera's view, nearest first, and those inside the sun's box, which cast into the shadow map:
// drawn into it this frame (`casting`), or into the cache of settled casters when that is
// redrawn (`caching`). Each list knows whether its copies all mirror the mesh (-1) or none does
// (1); 2: some do.
struct Copies {
  std::vector<Queued> seen;
  std::vector<Candidate> candidates;
  std::vector<Instance> casting, caching;
  Run seenRun, castingRun, cachingRun;
  int seenHand = 0, castingHand = 0, cachingHand = 0;
  void clear() {
    seen.clear();
    candidates.clear();
    casting.clear();
    caching.clear();
    seenHand = castingHand = cachingHand = 0;
  }
};

// Names a copy by its mesh and its placement, bit for bit: a copy that moves gets a new name.
uint64_t copyKey(uint64_t mesh, const float* model) {
  uint64_t h = 0x9e3779b97f4a7c15ull ^ mesh;
  for (int i = 0; i < 16; ++i) {
    uint32_t bits = 0;
    std::memcpy(&bits, &model[i], sizeof bits);
    h ^= bits;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 32;
  }
  return h;
}

void noteHand(int& list, int hand) { list = list == 0 || list == hand ? hand : 2; }

struct MeshBuffers {
  GLuint vao = 0, vbo = 0, ibo = 0;
  GLsizei indexCount = 0;
  Bounds bounds;
  int facing = 0;  // facingOf()
};

// A model may carry a lower-detail copy of a skinned body, on a node named with kFarSuffix: it
// is drawn, and casts, in place of the full body when the character is far.
enum class Detail : uint8_t { Always, Near, Far };
constexpr std::string_view kFarSuffix = "_far";

struct GpuPart {
  GLuint vao = 0, vbo = 0, ibo = 0;
  GLsizei indexCount = 0;
  int node = -1, skin = -1;
  float color[4] = {1, 1, 1, 1};
  GLuint texture = 0;  // 0: the white one
  bool blend = false;
  Bounds bounds;     // in its node's frame
  int facing = 0;    // facingOf()
  size_t batch = 0;  // unskinned and opaque: its place among the renderer's batches
  Detail detail = Detail::Always;
};

struct GpuModel {
  std::vector<GpuPart> parts;
  std::vector<ModelSkin> skins;
  // How far a skinned part's vertex lies from any joint it follows, in the bind pose: posed, the
  // mesh stays within that of its joints (0: no skinned part).
  float skinReach = 0;
  std::vector<GLuint> textures;
  // For the shadow pass, which needs no materials: the opaque parts that follow one skin as one
  // mesh, one draw a character instead of one a material (`merged` parts are left out there).
  struct ShadowMesh {
    GLuint vao = 0, vbo = 0, ibo = 0;
    GLsizei indexCount = 0;
    int skin = 0, facing = 0;
    Detail detail = Detail::Always;
  };
  std::vector<ShadowMesh> shadowMeshes;
  std::vector<bool> merged;  // by part
};

// The unskinned opaque model part whose copies a batch gathers.
struct PartBatch {
  int model = 0, part = 0;
  Copies copies;
};

struct ModelDraw {
  int model = 0;
  Mat4 world;
  std::vector<Mat4> nodes;
  float tint[4] = {1, 1, 1, 1};
  bool castShadows = true;
  bool skinSeen = true, skinCasting = true;  // its skinned parts reach into the view, cast into it
  bool skinBounded = false;                  // and they lie within this sphere
  bool far = false;                          // a metre spans fewer than kFarPixelsPerMetre
  Vec3 skinCentre;
  float skinRadius = 0;
};

struct ProgramUniforms {
  GLuint program = 0;
  GLint viewProj = -1, eye = -1, lightDir = -1, lightColor = -1, skyLight = -1, groundLight = -1, fogColor = -1,
        fog = -1, baseTex = -1, shadow = -1, lightViewProj = -1, shadowTexel = -1, shadowOn = -1;
  GLint model = -1, normalMat = -1, color = -1, skinned = -1, joints = -1;  // models only
};

constexpr int kAtlasSize = 1024;  // a few dozen sizes of Latin text fit; memory counts on phones
constexpr int kShadowSize = 1024;
// A character is drawn with its far body when a metre at its centre spans fewer pixels than this:
// what the far body leaves out stands at most 2.5 cm proud of the rest (a nose; a helmet's
// facets 1 cm), under one pixel at that scale.
constexpr float kFarPixelsPerMetre = 40;
constexpr float kShadowRadius = 24;  // metres around the middle of the view that get shadows
// The sun's box moves in steps of this many shadow-map texels (about 2 m), so that its cached
// casters stay valid while the camera moves within a step; it is that much wider than the
// shadows need, half a step each side, to keep them covered between steps.
constexpr int kShadowStep = 40;
constexpr float kShadowBoxRadius = kShadowRadius * float(kShadowSize) / float(kShadowSize - kShadowStep);
// Frames a caster has to stand still before it goes into the cache: things that move (a door,
// a gun in a hand) are drawn every frame instead of redrawing the cache every frame.
constexpr int kSettleFrames = 3;
// How deep the sun's box is along the sunlight: from 64 m before the middle of the view's
// shadows to 44 m beyond it.
constexpr float kSunReach = 2 * kShadowRadius + 60;

float toLinear(float c) {
  c = std::clamp(c, 0.0f, 1.0f);
  return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}

GLuint compile(GLenum type, const std::string& src, std::string& error) {
  GLuint s = gl::CreateShader(type);
  const char* text = src.c_str();
  gl::ShaderSource(s, 1, &text, nullptr);
  gl::CompileShader(s);
  GLint ok = 0;
  gl::GetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[1024] = {};
    gl::GetShaderInfoLog(s, sizeof log, nullptr, log);
    error = std::string("shader does not compile: ") + log;
    gl::DeleteShader(s);
    return 0;
  }
  return s;
}

GLuint program(const char* header, const char* vs, const char* fs, std::string& error) {
  GLuint v = compile(GL_VERTEX_SHADER, std::string(header) + vs, error);
  if (!v) return 0;
  GLuint f = compile(GL_FRAGMENT_SHADER, std::string(header) + fs, error);
  if (!f) {
    gl::DeleteShader(v);
    return 0;
  }
  GLuint p = gl::CreateProgram();
  gl::AttachShader(p, v);
  gl::AttachShader(p, f);
  gl::LinkProgram(p);
  gl::DeleteShader(v);
  gl::DeleteShader(f);
  GLint ok = 0;
  gl::GetProgramiv(p, GL_LINK_STATUS, &ok);
  if (!ok) {
    char log[1024] = {};
    gl::GetProgramInfoLog(p, sizeof log, nullptr, log);
    error = std::string("shaders do not link: ") + log;
    gl::DeleteProgram(p);
    return 0;
  }
  return p;
}

ProgramUniforms uniformsOf(GLuint p) {
  ProgramUniforms u;
  u.program = p;
  auto at = [p](const char* n) { return gl::GetUniformLocation(p, n); };
  u.viewProj = at("uViewProj");
  u.eye = at("uEye");
  u.lightDir = at("uLightDir");
  u.lightColor = at("uLightColor");
  u.skyLight = at("uSkyLight");
  u.groundLight = at("uGroundLight");
  u.fogColor = at("uFogColor");
  u.fog = at("uFog");
  u.baseTex = at("uBaseTex");
  u.shadow = at("uShadow");
  u.lightViewProj = at("uLightViewProj");
  u.shadowTexel = at("uShadowTexel");
  u.shadowOn = at("uShadowOn");
  u.model = at("uModel");
  u.normalMat = at("uNormalMat");
  u.color = at("uColor");
  u.skinned = at("uSkinned");
  u.joints = at("uJoints");
  return u;
}

void attrib(GLuint index, GLint size, GLsizei stride, size_t offset, GLuint divisor = 0) {
  gl::EnableVertexAttribArray(index);
  gl::VertexAttribPointer(index, size, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(offset));
  if (divisor) gl::VertexAttribDivisor(index, divisor);
}

// The texture bound to GL_TEXTURE_2D gets `rgba` and every smaller level down to 1 x 1, each
// texel the average of the 2 x 2 above it, in linear light for sRGB data. Made here rather than
// by glGenerateMipmap, which a software renderer runs as a render pass per level.
void uploadMipmapped(GLenum format, int width, int height, const uint8_t* rgba, bool srgb) {
  static const auto decode = [] {
    std::array<float, 256> d{};
    for (int i = 0; i < 256; ++i) d[size_t(i)] = toLinear(float(i) / 255);
    return d;
  }();
  static const auto halfway = [] {  // the linear value halfway between two display steps
    std::array<float, 255> h{};
    for (int i = 0; i < 255; ++i) h[size_t(i)] = toLinear((float(i) + 0.5f) / 255);
    return h;
  }();
  gl::PixelStorei(GL_UNPACK_ALIGNMENT, 1);
  gl::TexImage2D(GL_TEXTURE_2D, 0, GLint(format), width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
  std::vector<uint8_t> above(rgba, rgba + size_t(width) * size_t(height) * 4), below;
  int w = width, h = height;
  for (int level = 1; w > 1 || h > 1; ++level) {
    int nw = std::max(1, w / 2), nh = std::max(1, h / 2);
    below.resize(size_t(nw) * size_t(nh) * 4);
    for (int y = 0; y < nh; ++y)
      for (int x = 0; x < nw; ++x) {
        size_t rows[2] = {size_t(std::min(2 * y, h - 1)) * size_t(w), size_t(std::min(2 * y + 1, h - 1)) * size_t(w)};
        size_t cols[2] = {size_t(std::min(2 * x, w - 1)), size_t(std::min(2 * x + 1, w - 1))};
        uint8_t* out = &below[(size_t(y) * size_t(nw) + size_t(x)) * 4];
        for (int c = 0; c < 4; ++c) {
          auto texel = [&](int i) { return above[(rows[i / 2] + cols[i % 2]) * 4 + size_t(c)]; };
          if (srgb && c < 3) {
            float v = (decode[texel(0)] + decode[texel(1)] + decode[texel(2)] + decode[texel(3)]) / 4;
            out[c] = uint8_t(std::upper_bound(halfway.begin(), halfway.end(), v) - halfway.begin());
          } else {
            out[c] = uint8_t((texel(0) + texel(1) + texel(2) + texel(3) + 2) / 4);
          }
        }
      }
    gl::TexImage2D(GL_TEXTURE_2D, level, GLint(format), nw, nh, 0, GL_RGBA, GL_UNSIGNED_BYTE, below.data());
    above.swap(below);
    w = nw;
    h = nh;
  }
}

Mat4 orthoMatrix(float radius, float nearZ, float farZ) {
  Mat4 p;
  p.at(0, 0) = 1 / radius;
  p.at(1, 1) = 1 / radius;
  p.at(2, 2) = -2 / (farZ - nearZ);
  p.at(2, 3) = -(farZ + nearZ) / (farZ - nearZ);
  return p;
}

}  // namespace

struct Renderer::Impl {
  ProgramUniforms lit, model, litDepth, modelDepth;  // instanced copies; skinned and blended parts
  GLuint lineProgram = 0, uiProgram = 0, solidProgram = 0, restoreProgram = 0;
  GLuint restoreVao = 0, restoreVbo = 0, restoreSampler = 0;
  GLint restoreCache = -1;
  std::vector<float> restoreVertices;
  GLint lineViewProj = -1, uiScreen = -1, uiDepth = -1, uiAtlas = -1, uiPicture = -1;
  GLint solidScreen = -1, solidDepth = -1;
  MeshBuffers meshes[kShapeCount];
  GLuint instanceVbo = 0;  // every instanced draw's copies of the frame, uploaded at once
  GLuint lineVao = 0, lineVbo = 0, uiVao = 0, uiVbo = 0, skyVao = 0, skyVbo = 0;
  std::vector<LineVertex> skyVertices;
  GLuint atlasTexture = 0, whiteTexture = 0;
  GLuint fbo = 0, colorRb = 0, depthRb = 0;        // the finished frame, when offscreen()
  GLuint msFbo = 0, msColorRb = 0, msDepthRb = 0;  // drawn into with multisampling
  int fboWidth = 0, fboHeight = 0;                 // their storage's size
  int sampleCount = 1;
  bool keepFrames = false;
  int windowWidth = 0, windowHeight = 0;  // 0: not told
  GLuint finishedIn = 0;                  // the framebuffer the last frame ended in
  bool software = false;                  // Mesa's llvmpipe and the like
  GLuint shadowFbo = 0, shadowTex = 0;
  // The shadow map of the settled casters: the sun and the compound stand still, so it is drawn
  // again only when the sun's box steps or a cached caster moves or goes, and each frame starts
  // from a copy of it with only what moves drawn on top.
  GLuint cacheFbo = 0, cacheTex = 0;
  bool cacheValid = false, cacheRedraw = false;
  Mat4 cacheLightViewProj;
  std::vector<uint64_t> cacheKeys;                     // sorted: the copies drawn into it
  std::unordered_map<uint64_t, int> casterAges, ages;  // frames each caster has stood still
  std::vector<uint64_t> frameKeys;
  // The shadow map holds the cache but where last frame's moving casters were drawn over it:
  // only those texels are copied back from the cache (all of it, once, copied 0.5 ms a frame
  // under the software renderer). `marked` gathers this frame's.
  struct Texels {
    int x0, y0, x1, y1;
  };
  std::vector<Texels> dirty, marked;
  bool dirtyAll = true, markedAll = false;
  int fbWidth = 0, fbHeight = 0;
  bool haveFrame = false;

  std::unique_ptr<Font> font, titleFont;
  std::unique_ptr<GlyphAtlas> atlas;
  std::vector<GLuint> pictures;  // by handle
  std::vector<GpuModel> gpuModels;
  std::unique_ptr<ModelLibrary> library;

  int width = 1, height = 1;
  Rgba clear;
  bool sky = false;  // a camera was set this frame: the sky shows behind the world
  ViewCamera camera;
  Light light;
  Mat4 viewProj, proj, lightViewProj;
  Frustum viewBox, sunBox;
  int viewHand = 1, lightHand = 1;                 // handedness() of the camera's and the sun's view
  std::vector<Instance> instances[kShapeCount];    // opaque
  std::vector<Instance> translucent[kShapeCount];  // alpha below 1: blended after the opaque ones
  std::vector<ModelDraw> modelDraws;
  Copies shapeCopies[kShapeCount];
  Run translucentRuns[kShapeCount];
  std::vector<PartBatch> batches;     // one per unskinned opaque part of every model
  std::vector<uint32_t> batchOrder;   // those with copies in view, nearest first
  std::vector<float> batchNearest;    // by batch: its nearest copy's squared distance
  std::vector<Instance> frameCopies;  // what instanceVbo receives
  std::vector<Mat4> jointScratch;
  std::vector<std::pair<Vec3, float>> jointSpheres;
  int unflushed = 0;  // triangles handed over since the last flush
  std::vector<LineVertex> lines;
  std::vector<UiVertex> ui;
  std::vector<Layer> layers;
  FrameStats stats, building;

  // Frames are drawn straight into the window's back buffer unless they must outlive the swap,
  // be resolved from samples first, or are not the window's size. Copying a finished frame to
  // the window cost the software renderer a wait for every raster thread and then a pass over
  // every pixel.
  bool offscreen() const { return keepFrames || sampleCount > 1 || width != windowWidth || height != windowHeight; }

  void ensureFramebuffer() {
    if (fbWidth != width || fbHeight != height) haveFrame = false;
    fbWidth = width;
    fbHeight = height;
    if (!offscreen() || (fbo && fboWidth == width && fboHeight == height)) return;
    fboWidth = width;
    fboHeight = height;
    if (!fbo) {
      gl::GenFramebuffers(1, &fbo);
      gl::GenRenderbuffers(1, &colorRb);
      gl::GenRenderbuffers(1, &depthRb);
    }
    gl::BindRenderbuffer(GL_RENDERBUFFER, colorRb);
    gl::RenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    gl::BindRenderbuffer(GL_RENDERBUFFER, depthRb);
    gl::RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
    gl::BindFramebuffer(GL_FRAMEBUFFER, fbo);
    gl::FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colorRb);
    gl::FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depthRb);
    if (sampleCount > 1) {
      if (!msFbo) {
        gl::GenFramebuffers(1, &msFbo);
        gl::GenRenderbuffers(1, &msColorRb);
        gl::GenRenderbuffers(1, &msDepthRb);
      }
      gl::BindRenderbuffer(GL_RENDERBUFFER, msColorRb);
      gl::RenderbufferStorageMultisample(GL_RENDERBUFFER, sampleCount, GL_RGBA8, width, height);
      gl::BindRenderbuffer(GL_RENDERBUFFER, msDepthRb);
      gl::RenderbufferStorageMultisample(GL_RENDERBUFFER, sampleCount, GL_DEPTH_COMPONENT24, width, height);
      gl::BindFramebuffer(GL_FRAMEBUFFER, msFbo);
      gl::FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, msColorRb);
      gl::FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, msDepthRb);
      if (gl::CheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) sampleCount = 1;  // draw without
    }
    gl::BindFramebuffer(GL_FRAMEBUFFER, 0);
  }

  // Two depth maps of one format (a depth blit between them needs that): the one sampled, and
  // the cache it starts from.
  static void makeDepthMap(GLuint& tex, GLuint& fbo) {
    gl::GenTextures(1, &tex);
    gl::BindTexture(GL_TEXTURE_2D, tex);
    gl::TexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, kShadowSize, kShadowSize, 0, GL_DEPTH_COMPONENT,
                   GL_UNSIGNED_INT, nullptr);
    gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    gl::GenFramebuffers(1, &fbo);
    gl::BindFramebuffer(GL_FRAMEBUFFER, fbo);
    gl::FramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, tex, 0);
    GLenum none = GL_NONE;
    gl::DrawBuffers(1, &none);
    gl::ReadBuffer(GL_NONE);
    gl::BindFramebuffer(GL_FRAMEBUFFER, 0);
  }

  // The dirty rectangles of the bound shadow map drawn again with the cache's depths (see
  // kRestoreFs). Leaves the depth test as the casters want it, not their program.
  void restoreFromCache(FrameStats& st) {
    restoreVertices.clear();
    for (const Texels& t : dirty) {
      float x0 = float(t.x0) / kShadowSize * 2 - 1, x1 = float(t.x1) / kShadowSize * 2 - 1;
      float y0 = float(t.y0) / kShadowSize * 2 - 1, y1 = float(t.y1) / kShadowSize * 2 - 1;
      restoreVertices.insert(restoreVertices.end(), {x0, y0, x1, y0, x1, y1, x0, y0, x1, y1, x0, y1});
    }
    if (restoreVertices.empty()) return;
    gl::UseProgram(restoreProgram);
    gl::Uniform1i(restoreCache, 2);
    gl::ActiveTexture(GL_TEXTURE2);
    gl::BindTexture(GL_TEXTURE_2D, cacheTex);
    gl::BindSampler(2, restoreSampler);
    gl::Disable(GL_POLYGON_OFFSET_FILL);
    gl::DepthFunc(GL_ALWAYS);
    gl::BindVertexArray(restoreVao);
    gl::BindBuffer(GL_ARRAY_BUFFER, restoreVbo);
    gl::BufferData(GL_ARRAY_BUFFER, GLsizeiptr(restoreVertices.size() * sizeof(float)), restoreVertices.data(),
                   GL_STREAM_DRAW);
    gl::DrawArrays(GL_TRIANGLES, 0, GLsizei(restoreVertices.size() / 2));
    ++st.drawCalls;
    gl::BindSampler(2, 0);
    gl::BindTexture(GL_TEXTURE_2D, 0);
    gl::ActiveTexture(GL_TEXTURE0);
    gl::DepthFunc(GL_LEQUAL);
    gl::Enable(GL_POLYGON_OFFSET_FILL);
  }

  void ensureShadowMap() {
    if (shadowFbo) return;
    makeDepthMap(shadowTex, shadowFbo);
    makeDepthMap(cacheTex, cacheFbo);
  }

  void uploadAtlas() {
    auto [first, last] = atlas->dirtyRows();
    if (first == last) return;
    gl::BindTexture(GL_TEXTURE_2D, atlasTexture);
    gl::PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl::TexSubImage2D(GL_TEXTURE_2D, 0, 0, first, atlas->size(), last - first, GL_RED, GL_UNSIGNED_BYTE,
                      atlas->pixels().data() + size_t(first) * size_t(atlas->size()));
    atlas->markClean();
  }

  // A quad or triangle with nothing to show is left out: blended at an alpha under half a step
  // of 8 bits it would leave every pixel as it was, at the cost of reading and writing each (the
  // gameplay canvases hold a clear full-screen panel and a clear look pad over half the screen;
  // the combat effects' innermost bands fade below it).
  static constexpr float kInvisible = 0.5f / 255;
  void quad(float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1, Rgba c) {
    if (!(c.a >= kInvisible)) return;
    UiVertex a{x0, y0, u0, v0, {c.r, c.g, c.b, c.a}}, b{x1, y0, u1, v0, {c.r, c.g, c.b, c.a}};
    UiVertex d{x1, y1, u1, v1, {c.r, c.g, c.b, c.a}}, e{x0, y1, u0, v1, {c.r, c.g, c.b, c.a}};
    ui.insert(ui.end(), {a, b, d, a, d, e});
    ++building.quads2d;
  }

  void solidQuad(float x0, float y0, float x1, float y1, Rgba c) {
    float w = atlas ? atlas->whiteU() : 0;
    quad(x0, y0, x1, y1, w, w, w, w, c);
  }

  void solidTriangle(float ax, float ay, float bx, float by, float cx, float cy, Rgba c) {
    if (!(c.a >= kInvisible)) return;
    float w = atlas ? atlas->whiteU() : 0;
    ui.push_back({ax, ay, w, w, {c.r, c.g, c.b, c.a}});
    ui.push_back({bx, by, w, w, {c.r, c.g, c.b, c.a}});
    ui.push_back({cx, cy, w, w, {c.r, c.g, c.b, c.a}});
  }

  // The current layer, drawing with `picture` (0: the atlas) from here on.
  void ensureLayer(GLuint picture = 0) {
    if (layers.empty()) layers.push_back(Layer{0, ui.size(), 0, picture});
    Layer& l = layers.back();
    if (l.picture == picture) return;
    if (l.first == ui.size()) {
      l.picture = picture;
      return;
    }
    l.count = ui.size() - l.first;
    layers.push_back(Layer{l.planeDistance, ui.size(), 0, picture});
  }

  float layerDepth(float distance) const {
    if (distance <= 0) return 0;
    float n = camera.nearZ, f = camera.farZ;
    float d = std::clamp(distance, n, f);
    // The NDC depth of a point `d` before the camera under perspectiveMatrix().
    float z = (-(f + n) / (n - f) * d + 2 * f * n / (n - f)) / d;
    return std::clamp(z, -1.0f, 1.0f);
  }

  void updateCamera() {
    if (!(camera.nearZ > 0)) camera.nearZ = 0.01f;
    if (!(camera.farZ > camera.nearZ)) camera.farZ = camera.nearZ + 1000;
    float fov = std::clamp(camera.fovY, 1.0f, 179.0f);
    proj = perspectiveMatrix(fov, float(width) / float(height), camera.nearZ, camera.farZ);
    Mat4 view = viewMatrix(camera.position, camera.rotation);
    viewHand = handedness(view.m.data());
    viewProj = proj * view;
    viewBox = Frustum(viewProj);
  }

  // The sky's two colours (display colours): the background overhead, and a paler horizon,
  // as much paler as the background is bright (a black sky stays black).
  void skyColors(float zenith[3], float horizon[3]) const {
    float c[3] = {clear.r, clear.g, clear.b};
    float bright = std::max({c[0], c[1], c[2]});
    for (int i = 0; i < 3; ++i) {
      zenith[i] = std::clamp(c[i], 0.0f, 1.0f);
      horizon[i] = zenith[i] + (1 - zenith[i]) * 0.42f * std::clamp(bright, 0.0f, 1.0f);
    }
  }

  // The sky's colour where the camera looks through (nx, ny) in normalised device coordinates:
  // by how far above the horizon that is, the horizon's colour at and below it.
  Rgba skyColour(float nx, float ny) const {
    float zen[3], hor[3];
    skyColors(zen, hor);
    Vec3 f, r, u;
    skyBasis(f, r, u);
    Vec3 d = normalize(f + r * nx + u * ny);
    float t = std::clamp(d.y / 0.45f, 0.0f, 1.0f);
    t = t * t * (3 - 2 * t);
    return {hor[0] + (zen[0] - hor[0]) * t, hor[1] + (zen[1] - hor[1]) * t, hor[2] + (zen[2] - hor[2]) * t, 1};
  }

  // The sky where the view looks above the horizon (below it the frame is cleared to the
  // horizon's colour): a grid over the screen, each cell clipped to the horizon's line, its
  // corners coloured by skyColour() and the colours between them interpolated. Worked out per
  // pixel, the sky cost the software renderer about a tenth of a frame; across cells of 30 x 160
  // pixels the interpolation stays within a display step of it.
  void queueSky() {
    skyVertices.clear();
    Vec3 f, r, u;
    skyBasis(f, r, u);
    auto above = [&](float x, float y) { return f.y + x * r.y + y * u.y; };
    constexpr int kRows = 24, kColumns = 8;
    for (int row = 0; row < kRows; ++row)
      for (int col = 0; col < kColumns; ++col) {
        float x0 = -1 + 2 * float(col) / kColumns, x1 = -1 + 2 * float(col + 1) / kColumns;
        float y0 = -1 + 2 * float(row) / kRows, y1 = -1 + 2 * float(row + 1) / kRows;
        const float cell[4][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
        float kept[8][2];
        int n = 0;
        for (int i = 0; i < 4; ++i) {
          const float *a = cell[i], *b = cell[(i + 1) % 4];
          float ha = above(a[0], a[1]), hb = above(b[0], b[1]);
          if (ha > 0) {
            kept[n][0] = a[0];
            kept[n++][1] = a[1];
          }
          if ((ha > 0) != (hb > 0)) {
            float k = ha / (ha - hb);
            kept[n][0] = a[0] + (b[0] - a[0]) * k;
            kept[n++][1] = a[1] + (b[1] - a[1]) * k;
          }
        }
        auto vertex = [&](int i) {
          Rgba c = skyColour(kept[i][0], kept[i][1]);
          return LineVertex{{kept[i][0], kept[i][1], 1}, {c.r, c.g, c.b, 1}};
        };
        for (int i = 1; i + 1 < n; ++i) skyVertices.insert(skyVertices.end(), {vertex(0), vertex(i), vertex(i + 1)});
      }
  }

  void skyBasis(Vec3& forward, Vec3& right, Vec3& up) const {
    Quat q = normalize(camera.rotation);
    float tanY = std::tan(std::clamp(camera.fovY, 1.0f, 179.0f) * kDegToRad * 0.5f);
    float tanX = tanY * float(width) / float(height);
    forward = q.rotate({0, 0, 1});
    right = q.rotate({1, 0, 0}) * tanX;
    up = q.rotate({0, 1, 0}) * tanY;
  }

  // The sun's view: an orthographic box around the middle of what the camera sees, its centre
  // snapped to steps of whole shadow-map texels (kShadowStep), along the sunlight too: shadow
  // edges do not crawl as the camera moves, and the cached casters' depths stay valid until the
  // box steps.
  void updateLightView() {
    Vec3 dir = normalize(light.direction);
    Vec3 forward = normalize(camera.rotation).rotate({0, 0, 1});
    Vec3 flat = normalize(Vec3{forward.x, 0, forward.z});
    if (!isFinite(flat) || length(flat) < 0.5f) flat = {0, 0, 0};
    Vec3 centre = camera.position + flat * (kShadowRadius * 0.6f);
    Quat q = lookRotation(dir);
    Vec3 right = q.rotate({1, 0, 0}), up = q.rotate({0, 1, 0});
    float step = 2 * kShadowBoxRadius / float(kShadowSize) * float(kShadowStep);
    auto snap = [step](float v) { return std::round(v / step) * step; };
    centre = right * snap(dot(centre, right)) + up * snap(dot(centre, up)) + dir * snap(dot(centre, dir));
    float back = kSunReach - kShadowRadius - 20;
    Mat4 view = viewMatrix(centre - dir * back, q);
    lightHand = handedness(view.m.data());
    lightViewProj = orthoMatrix(kShadowBoxRadius, 0.5f, kSunReach) * view;
    sunBox = Frustum(lightViewProj);
  }

  void setLitUniforms(const ProgramUniforms& u, const Mat4& vp, bool withShadow) {
    gl::UseProgram(u.program);
    gl::UniformMatrix4fv(u.viewProj, 1, GL_FALSE, vp.m.data());
    if (u.eye < 0) return;  // a depth-only program
    float zen[3], hor[3];
    skyColors(zen, hor);
    gl::Uniform3f(u.eye, camera.position.x, camera.position.y, camera.position.z);
    gl::Uniform3f(u.lightDir, light.direction.x, light.direction.y, light.direction.z);
    gl::Uniform3f(u.lightColor, light.color.r, light.color.g, light.color.b);
    gl::Uniform3f(u.skyLight, light.sky.r, light.sky.g, light.sky.b);
    gl::Uniform3f(u.groundLight, light.ground.r, light.ground.g, light.ground.b);
    gl::Uniform3f(u.fogColor, toLinear(hor[0]), toLinear(hor[1]), toLinear(hor[2]));
    gl::Uniform2f(u.fog, light.fogStart, sky ? std::max(0.0f, light.fogDensity) : 0.0f);
    gl::Uniform1i(u.baseTex, 0);
    gl::Uniform1i(u.shadow, 1);
    gl::UniformMatrix4fv(u.lightViewProj, 1, GL_FALSE, lightViewProj.m.data());
    gl::Uniform1f(u.shadowOn, withShadow ? 1.0f : 0.0f);
  }

  // Where a copy goes this frame: among those drawn if its sphere reaches into the camera's
  // view, among the shadow casters if it reaches into the sun's box. Whatever lies outside
  // would cost its vertices and then be clipped whole. `mesh` names its mesh for copyKey().
  void sortCopy(const Instance& in, const Bounds& b, bool casts, uint64_t mesh, Copies& to) {
    const float* m = in.model;  // column by column
    Vec3 c{m[0] * b.centre.x + m[4] * b.centre.y + m[8] * b.centre.z + m[12],
           m[1] * b.centre.x + m[5] * b.centre.y + m[9] * b.centre.z + m[13],
           m[2] * b.centre.x + m[6] * b.centre.y + m[10] * b.centre.z + m[14]};
    float stretch = 0;
    for (int col = 0; col < 3; ++col)
      stretch = std::max(stretch,
                         m[col * 4] * m[col * 4] + m[col * 4 + 1] * m[col * 4 + 1] + m[col * 4 + 2] * m[col * 4 + 2]);
    float r = b.radius * std::sqrt(stretch);
    int hand = handedness(m);
    if (viewBox.reaches(c, r)) {
      // By the far side of its sphere: what is large (the ground, the buildings) goes after the
      // small things before it, whose pixels then hide its own from the shader.
      float far = length(c - camera.position) + r;
      to.seen.push_back({far * far, in});
      noteHand(to.seenHand, hand);
    }
    // A caster counts when it lies in the sun's box; drawn this frame, when its shadow, as far
    // as the box reaches along the sunlight, can fall somewhere the camera sees; drawn into the
    // cache, wherever in the box it falls (the cache outlives this view).
    if (!casts) return;
    uint64_t key = copyKey(mesh, m);
    auto was = casterAges.find(key);
    int age = ages.emplace(key, was == casterAges.end() ? 1 : was->second + 1).first->second;
    if (sunBox.reaches(c, r))
      to.candidates.push_back(
          {key, age >= kSettleFrames, viewBox.reachesSwept(c, r, light.direction * kSunReach), hand, c, r, in});
  }

  // Notes the shadow-map texels a caster drawn this frame covers: its sphere seen from the sun,
  // a few texels wider for the slope bias and rounding.
  void markDrawn(Vec3 c, float r) {
    const Mat4& p = lightViewProj;
    float x = p.at(0, 0) * c.x + p.at(0, 1) * c.y + p.at(0, 2) * c.z + p.at(0, 3);
    float y = p.at(1, 0) * c.x + p.at(1, 1) * c.y + p.at(1, 2) * c.z + p.at(1, 3);
    float k = r / kShadowBoxRadius;
    auto texel = [](float ndc, int more) {
      float t = (ndc * 0.5f + 0.5f) * float(kShadowSize) + float(more);
      return int(std::clamp(t, 0.0f, float(kShadowSize)));
    };
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(k)) {
      markedAll = true;
      return;
    }
    Texels t{texel(x - k, -3), texel(y - k, -3), texel(x + k, 4), texel(y + k, 4)};
    if (t.x1 > t.x0 && t.y1 > t.y0) marked.push_back(t);
  }

  // Whether the cache of settled casters holds this frame's: drawn again when the sun's box has
  // stepped, a caster in it has moved or gone, or another has settled. Then every caster goes to
  // the cache or to this frame's own list.
  void settleShadowCache(FrameStats& st) {
    std::vector<Copies*> lists;
    for (Copies& c : shapeCopies) lists.push_back(&c);
    for (PartBatch& b : batches) lists.push_back(&b.copies);
    frameKeys.clear();
    bool newlySettled = false;
    for (Copies* c : lists)
      for (const Candidate& k : c->candidates) {
        frameKeys.push_back(k.key);
        if (k.settled && !std::binary_search(cacheKeys.begin(), cacheKeys.end(), k.key)) newlySettled = true;
      }
    std::sort(frameKeys.begin(), frameKeys.end());
    cacheRedraw = !cacheValid || cacheLightViewProj.m != lightViewProj.m || newlySettled ||
                  !std::includes(frameKeys.begin(), frameKeys.end(), cacheKeys.begin(), cacheKeys.end());
    if (cacheRedraw) {
      cacheKeys.clear();
      for (Copies* c : lists)
        for (const Candidate& k : c->candidates)
          if (k.settled) cacheKeys.push_back(k.key);
      std::sort(cacheKeys.begin(), cacheKeys.end());
      cacheLightViewProj = lightViewProj;
      cacheValid = true;
    }
    for (Copies* c : lists)
      for (const Candidate& k : c->candidates) {
        if (std::binary_search(cacheKeys.begin(), cacheKeys.end(), k.key)) {
          if (cacheRedraw) {
            c->caching.push_back(k.in);
            noteHand(c->cachingHand, k.hand);
          } else {
            ++st.cachedCasters;
          }
        } else if (k.shows) {
          c->casting.push_back(k.in);
          noteHand(c->castingHand, k.hand);
          markDrawn(k.centre, k.radius);
        }
      }
    casterAges.swap(ages);
    ages.clear();
  }

  // A skinned model's parts follow its joints: a sphere round the posed joints, widened by how far
  // its vertices lie from them, decides whether they are drawn and cast shadows this frame.
  void placeSkins(ModelDraw& d, bool shadows) {
    const GpuModel& gm = gpuModels[size_t(d.model)];
    // Without skins it has no such parts (its own go to the batches): it neither moves in the
    // shadow map nor dirties it.
    d.skinSeen = d.skinCasting = !gm.skins.empty();
    if (gm.skins.empty()) return;
    Vec3 lo{1e30f, 1e30f, 1e30f}, hi = -lo;
    std::vector<std::pair<Vec3, float>>& joints = jointSpheres;
    joints.clear();
    for (const ModelSkin& skin : gm.skins)
      for (size_t k = 0; k < skin.joints.size(); ++k) {
        Mat4 posed = d.world * d.nodes[size_t(skin.joints[k])];
        Mat4 moves = posed * skin.inverseBind[k];
        float stretch = 0;
        for (int col = 0; col < 3; ++col)
          stretch = std::max(stretch, moves.at(0, col) * moves.at(0, col) + moves.at(1, col) * moves.at(1, col) +
                                          moves.at(2, col) * moves.at(2, col));
        Vec3 p{posed.at(0, 3), posed.at(1, 3), posed.at(2, 3)};
        joints.push_back({p, gm.skinReach * std::sqrt(stretch)});
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
      }
    if (joints.empty()) return;
    Vec3 c = (lo + hi) * 0.5f;
    float r = 0;
    for (const auto& [p, reach] : joints) r = std::max(r, length(p - c) + reach);
    if (!isFinite(c) || !std::isfinite(r)) return;
    d.skinSeen = viewBox.reaches(c, r);
    d.skinCasting = shadows && sunBox.reaches(c, r) && viewBox.reachesSwept(c, r, light.direction * kSunReach);
    d.skinBounded = true;
    d.skinCentre = c;
    d.skinRadius = r;
    float distance = dot(c - camera.position, normalize(camera.rotation).rotate({0, 0, 1}));
    d.far = distance > 0 && float(height) / (2 * distance * cameraTanY()) < kFarPixelsPerMetre;
  }

  float cameraTanY() const { return std::tan(std::clamp(camera.fovY, 1.0f, 179.0f) * kDegToRad * 0.5f); }
  static bool drawnAt(Detail detail, bool far) { return detail == Detail::Always || (detail == Detail::Far) == far; }

  Run append(const std::vector<Instance>& list) {
    Run run{frameCopies.size(), GLsizei(list.size())};
    frameCopies.insert(frameCopies.end(), list.begin(), list.end());
    return run;
  }

  Run append(std::vector<Queued>& list) {
    std::sort(list.begin(), list.end(), [](const Queued& a, const Queued& b) { return a.distance < b.distance; });
    Run run{frameCopies.size(), GLsizei(list.size())};
    for (const Queued& q : list) frameCopies.push_back(q.in);
    return run;
  }

  // Sorts the frame's shapes and unskinned opaque model parts into their copies in view and
  // their shadow casters, and hands every list to the GPU in one upload.
  void queueCopies(bool shadows, FrameStats& st) {
    marked.clear();
    markedAll = false;
    for (int s = 0; s < kShapeCount; ++s) {
      shapeCopies[s].clear();
      for (const Instance& in : instances[s]) sortCopy(in, meshes[s].bounds, shadows, uint64_t(s), shapeCopies[s]);
    }
    for (ModelDraw& d : modelDraws) placeSkins(d, shadows);
    for (PartBatch& b : batches) b.copies.clear();
    for (const ModelDraw& d : modelDraws) {
      const GpuModel& gm = gpuModels[size_t(d.model)];
      for (const GpuPart& part : gm.parts) {
        if (part.blend || (part.skin >= 0 && size_t(part.skin) < gm.skins.size())) continue;
        Mat4 model = d.world;
        if (part.node >= 0 && size_t(part.node) < d.nodes.size()) model = d.world * d.nodes[size_t(part.node)];
        Instance in;
        std::copy(model.m.begin(), model.m.end(), in.model);
        for (int i = 0; i < 4; ++i) in.color[i] = part.color[i] * d.tint[i];
        sortCopy(in, part.bounds, shadows && d.castShadows, kShapeCount + part.batch, batches[part.batch].copies);
      }
    }
    if (shadows) settleShadowCache(st);
    // Near to far, copies and batches alike: hidden pixels then fail the depth test before
    // they are shaded, which a software renderer skips.
    frameCopies.clear();
    for (int s = 0; s < kShapeCount; ++s) {
      shapeCopies[s].seenRun = append(shapeCopies[s].seen);
      shapeCopies[s].castingRun = append(shapeCopies[s].casting);
      shapeCopies[s].cachingRun = append(shapeCopies[s].caching);
    }
    batchOrder.clear();
    batchNearest.assign(batches.size(), 0);
    for (uint32_t i = 0; i < batches.size(); ++i) {
      Copies& c = batches[i].copies;
      c.seenRun = append(c.seen);
      c.castingRun = append(c.casting);
      c.cachingRun = append(c.caching);
      if (c.seen.empty()) continue;
      batchNearest[i] = c.seen.front().distance;
      batchOrder.push_back(i);
    }
    std::stable_sort(batchOrder.begin(), batchOrder.end(),
                     [&](uint32_t a, uint32_t b) { return batchNearest[a] < batchNearest[b]; });
    // Far to near: translucent shapes blend over one another in order.
    Vec3 eye = camera.position;
    auto dist = [&](const Instance& i) {
      Vec3 d{i.model[12] - eye.x, i.model[13] - eye.y, i.model[14] - eye.z};
      return dot(d, d);
    };
    for (int s = 0; s < kShapeCount; ++s) {
      auto& list = translucent[s];
      std::sort(list.begin(), list.end(), [&](const Instance& a, const Instance& b) { return dist(a) > dist(b); });
      translucentRuns[s] = append(list);
    }
    if (frameCopies.empty()) return;
    gl::BindBuffer(GL_ARRAY_BUFFER, instanceVbo);
    gl::BufferData(GL_ARRAY_BUFFER, GLsizeiptr(frameCopies.size() * sizeof(Instance)), frameCopies.data(),
                   GL_STREAM_DRAW);
  }

  // A software renderer bins a whole scene on this thread before its raster threads start on
  // any of it: handed over in slices of a few thousand triangles, the threads raster one slice
  // while this thread bins the next. (A GPU needs no such help, and a tiled one would pay for
  // it with a store and reload of every tile.)
  void pace(int triangles) {
    if (!software || (unflushed += triangles) < 3000) return;
    gl::Flush();
    unflushed = 0;
  }

  // One instanced draw: the mesh's vertices, its copies' placements from the frame's buffer.
  // Back faces of a closed mesh are hidden behind its front ones, in the camera's view and in
  // the sun's alike: left out, they cost neither the triangle setup nor their pixels.
  // `facing` is the mesh's facingOf(), `hand` its copies' handedness(), `viewHand` the view's.
  void cullBackFaces(int facing, int hand, int viewHand) {
    if (!facing || hand == 2) {
      gl::Disable(GL_CULL_FACE);
      return;
    }
    gl::Enable(GL_CULL_FACE);
    gl::CullFace(GL_BACK);
    gl::FrontFace(facing * hand * viewHand > 0 ? GL_CCW : GL_CW);
  }

  void drawRun(GLuint vao, GLsizei indexCount, GLenum indexType, Run run) {
    gl::BindVertexArray(vao);
    gl::BindBuffer(GL_ARRAY_BUFFER, instanceVbo);
    size_t base = run.first * sizeof(Instance);
    for (int c = 0; c < 4; ++c)
      attrib(GLuint(5 + c), 4, sizeof(Instance), base + offsetof(Instance, model) + size_t(c) * 16, 1);
    attrib(9, 4, sizeof(Instance), base + offsetof(Instance, color), 1);
    gl::DrawElementsInstanced(GL_TRIANGLES, indexCount, indexType, nullptr, run.count);
    pace(run.count * indexCount / 3);
  }

  // The shapes of one pass, one draw per kind: in view, casting shadows this frame or into the
  // cache, or translucent.
  enum class Pass { Seen, Casting, Caching, Translucent };
  void drawShapes(Pass pass, FrameStats& st) {
    for (int s = 0; s < kShapeCount; ++s) {
      const Copies& c = shapeCopies[s];
      Run run = pass == Pass::Seen      ? c.seenRun
                : pass == Pass::Casting ? c.castingRun
                : pass == Pass::Caching ? c.cachingRun
                                        : translucentRuns[s];
      if (!run.count) continue;
      // Translucent shapes show their far side through the near one.
      if (pass == Pass::Translucent)
        cullBackFaces(0, 1, 1);
      else if (pass == Pass::Seen)
        cullBackFaces(meshes[s].facing, c.seenHand, viewHand);
      else
        cullBackFaces(meshes[s].facing, pass == Pass::Casting ? c.castingHand : c.cachingHand, lightHand);
      drawRun(meshes[s].vao, meshes[s].indexCount, GL_UNSIGNED_SHORT, run);
      ++st.drawCalls;
      if (pass == Pass::Casting || pass == Pass::Caching) {
        st.shadowCasters += run.count;
      } else {
        st.shapes += run.count;
        st.triangles += run.count * meshes[s].indexCount / 3;
      }
    }
  }

  // Every batch with copies for this pass as one instanced draw: in view nearest first, or
  // the shadow casters of this frame or of the cache.
  void drawBatches(Pass pass, FrameStats& st) {
    bool shadowPass = pass != Pass::Seen;
    size_t n = shadowPass ? batches.size() : batchOrder.size();
    for (size_t k = 0; k < n; ++k) {
      const PartBatch& b = batches[shadowPass ? k : batchOrder[k]];
      Run run = pass == Pass::Casting   ? b.copies.castingRun
                : pass == Pass::Caching ? b.copies.cachingRun
                                        : b.copies.seenRun;
      if (!run.count) continue;
      const GpuPart& part = gpuModels[size_t(b.model)].parts[size_t(b.part)];
      if (shadowPass)
        cullBackFaces(part.facing, pass == Pass::Casting ? b.copies.castingHand : b.copies.cachingHand, lightHand);
      else
        cullBackFaces(part.facing, b.copies.seenHand, viewHand);
      if (!shadowPass) {
        gl::ActiveTexture(GL_TEXTURE0);
        gl::BindTexture(GL_TEXTURE_2D, part.texture ? part.texture : whiteTexture);
      }
      drawRun(part.vao, part.indexCount, GL_UNSIGNED_INT, run);
      ++st.drawCalls;
      if (shadowPass) {
        st.shadowCasters += run.count;
      } else {
        st.models += run.count;
        st.triangles += run.count * part.indexCount / 3;
      }
    }
  }

  // Every queued skinned or blended model part of the wanted kind, one draw each; `shadowPass`
  // takes only the shadow casters.
  // Uploads a skin's joint matrices in this pose, unless the last draw had the same.
  const ModelDraw* jointsOf = nullptr;
  int jointsSkin = -1;
  void uploadJoints(const ProgramUniforms& u, const ModelDraw& d, const GpuModel& gm, int s) {
    if (jointsOf == &d && jointsSkin == s) return;
    jointsOf = &d;
    jointsSkin = s;
    jointScratch.clear();
    const ModelSkin& skin = gm.skins[size_t(s)];
    for (size_t i = 0; i < skin.joints.size(); ++i)
      jointScratch.push_back(d.nodes[size_t(skin.joints[i])] * skin.inverseBind[i]);
    if (!jointScratch.empty())
      gl::UniformMatrix4fv(u.joints, GLsizei(jointScratch.size()), GL_FALSE, jointScratch[0].m.data());
  }

  void drawModels(const ProgramUniforms& u, bool shadowPass, bool blendPass, FrameStats& st) {
    jointsOf = nullptr;  // a new program: its joints are not set yet
    for (const ModelDraw& d : modelDraws) {
      if (shadowPass && !d.castShadows) continue;
      const GpuModel& gm = gpuModels[size_t(d.model)];
      if (shadowPass && d.skinCasting) {
        for (const GpuModel::ShadowMesh& sm : gm.shadowMeshes) {
          if (!drawnAt(sm.detail, d.far)) continue;
          uploadJoints(u, d, gm, sm.skin);
          gl::UniformMatrix4fv(u.model, 1, GL_FALSE, d.world.m.data());
          gl::Uniform1f(u.skinned, 1.0f);
          cullBackFaces(sm.facing, handedness(d.world.m.data()), lightHand);
          gl::BindVertexArray(sm.vao);
          gl::DrawElements(GL_TRIANGLES, sm.indexCount, GL_UNSIGNED_INT, nullptr);
          pace(sm.indexCount / 3);
          ++st.drawCalls;
          ++st.shadowCasters;
        }
      }
      for (size_t k = 0; k < gm.parts.size(); ++k) {
        const GpuPart& part = gm.parts[k];
        if (!shadowPass && part.blend != blendPass) continue;
        if (shadowPass && (part.blend || gm.merged[k])) continue;
        bool skinned = part.skin >= 0 && size_t(part.skin) < gm.skins.size();
        if (!skinned && !part.blend) continue;  // drawn with its copies in a batch
        if (!drawnAt(part.detail, d.far)) continue;
        if (skinned && !(shadowPass ? d.skinCasting : d.skinSeen)) continue;
        Mat4 model = d.world;
        if (skinned) {
          uploadJoints(u, d, gm, part.skin);
        } else if (part.node >= 0 && size_t(part.node) < d.nodes.size()) {
          model = d.world * d.nodes[size_t(part.node)];
        }
        gl::UniformMatrix4fv(u.model, 1, GL_FALSE, model.m.data());
        gl::Uniform1f(u.skinned, skinned ? 1.0f : 0.0f);
        cullBackFaces(part.blend ? 0 : part.facing, handedness(model.m.data()), shadowPass ? lightHand : viewHand);
        if (!shadowPass) {
          auto n = normalMatrix(model);
          gl::UniformMatrix3fv(u.normalMat, 1, GL_FALSE, n.data());
          float c[4] = {part.color[0] * d.tint[0], part.color[1] * d.tint[1], part.color[2] * d.tint[2],
                        part.color[3] * d.tint[3]};
          gl::Uniform4fv(u.color, 1, c);
          gl::ActiveTexture(GL_TEXTURE0);
          gl::BindTexture(GL_TEXTURE_2D, part.texture ? part.texture : whiteTexture);
        }
        gl::BindVertexArray(part.vao);
        gl::DrawElements(GL_TRIANGLES, part.indexCount, GL_UNSIGNED_INT, nullptr);
        pace(part.indexCount / 3);
        ++st.drawCalls;
        if (shadowPass) {
          ++st.shadowCasters;
        } else {
          ++st.models;
          st.triangles += part.indexCount / 3;
        }
      }
    }
  }
};

std::unique_ptr<Renderer> Renderer::create(bool gles, std::unique_ptr<Font> font, std::string& error) {
  auto m = std::make_unique<Impl>();
  const char* header = gles ? kGlesHeader : kDesktopHeader;
  struct Want {
    GLuint* out;
    const char* vs;
    const char* fs;
  };
  GLuint litProg = 0, modelProg = 0, litDepth = 0, modelDepth = 0;
  Want wants[] = {{&litProg, kInstancedVs, kLitFs},    {&modelProg, kModelVs, kLitFs},
                  {&litDepth, kInstancedVs, kDepthFs}, {&modelDepth, kModelVs, kDepthFs},
                  {&m->lineProgram, kLineVs, kLineFs}, {&m->uiProgram, kUiVs, kUiFs},
                  {&m->solidProgram, kUiVs, kSolidFs}, {&m->restoreProgram, kRestoreVs, kRestoreFs}};
  for (Want& w : wants) {
    *w.out = program(header, w.vs, w.fs, error);
    if (!*w.out) {
      for (Want& o : wants)
        if (*o.out) gl::DeleteProgram(*o.out);
      return nullptr;
    }
  }
  m->lit = uniformsOf(litProg);
  m->model = uniformsOf(modelProg);
  m->litDepth = uniformsOf(litDepth);
  m->modelDepth = uniformsOf(modelDepth);
  m->lineViewProj = gl::GetUniformLocation(m->lineProgram, "uViewProj");
  m->uiScreen = gl::GetUniformLocation(m->uiProgram, "uScreen");
  m->uiDepth = gl::GetUniformLocation(m->uiProgram, "uDepth");
  m->uiAtlas = gl::GetUniformLocation(m->uiProgram, "uAtlas");
  m->uiPicture = gl::GetUniformLocation(m->uiProgram, "uPicture");
  m->solidScreen = gl::GetUniformLocation(m->solidProgram, "uScreen");
  m->solidDepth = gl::GetUniformLocation(m->solidProgram, "uDepth");
  m->restoreCache = gl::GetUniformLocation(m->restoreProgram, "uCache");

  gl::GenBuffers(1, &m->instanceVbo);
  for (int s = 0; s < kShapeCount; ++s) {
    Mesh mesh = buildMesh(Shape(s));
    MeshBuffers& b = m->meshes[s];
    gl::GenVertexArrays(1, &b.vao);
    gl::BindVertexArray(b.vao);
    gl::GenBuffers(1, &b.vbo);
    gl::BindBuffer(GL_ARRAY_BUFFER, b.vbo);
    gl::BufferData(GL_ARRAY_BUFFER, GLsizeiptr(mesh.vertices.size() * sizeof(MeshVertex)), mesh.vertices.data(),
                   GL_STATIC_DRAW);
    attrib(0, 3, sizeof(MeshVertex), offsetof(MeshVertex, position));
    attrib(1, 3, sizeof(MeshVertex), offsetof(MeshVertex, normal));
    gl::GenBuffers(1, &b.ibo);
    gl::BindBuffer(GL_ELEMENT_ARRAY_BUFFER, b.ibo);
    gl::BufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(mesh.indices.size() * sizeof(uint16_t)), mesh.indices.data(),
                   GL_STATIC_DRAW);
    b.indexCount = GLsizei(mesh.indices.size());
    b.bounds = boundsOf(mesh.vertices);
    b.facing = facingOf(mesh.vertices, mesh.indices);
  }

  gl::GenVertexArrays(1, &m->lineVao);
  gl::BindVertexArray(m->lineVao);
  gl::GenBuffers(1, &m->lineVbo);
  gl::BindBuffer(GL_ARRAY_BUFFER, m->lineVbo);
  attrib(0, 3, sizeof(LineVertex), offsetof(LineVertex, pos));
  attrib(1, 4, sizeof(LineVertex), offsetof(LineVertex, color));

  gl::GenVertexArrays(1, &m->restoreVao);
  gl::BindVertexArray(m->restoreVao);
  gl::GenBuffers(1, &m->restoreVbo);
  gl::BindBuffer(GL_ARRAY_BUFFER, m->restoreVbo);
  attrib(0, 2, 2 * sizeof(float), 0);
  // The cache is a comparing depth texture; read through this sampler it gives its depths.
  gl::GenSamplers(1, &m->restoreSampler);
  gl::SamplerParameteri(m->restoreSampler, GL_TEXTURE_COMPARE_MODE, GL_NONE);
  gl::SamplerParameteri(m->restoreSampler, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  gl::SamplerParameteri(m->restoreSampler, GL_TEXTURE_MAG_FILTER, GL_NEAREST);

  gl::GenVertexArrays(1, &m->skyVao);
  gl::BindVertexArray(m->skyVao);
  gl::GenBuffers(1, &m->skyVbo);
  gl::BindBuffer(GL_ARRAY_BUFFER, m->skyVbo);
  attrib(0, 3, sizeof(LineVertex), offsetof(LineVertex, pos));
  attrib(1, 4, sizeof(LineVertex), offsetof(LineVertex, color));

  gl::GenVertexArrays(1, &m->uiVao);
  gl::BindVertexArray(m->uiVao);
  gl::GenBuffers(1, &m->uiVbo);
  gl::BindBuffer(GL_ARRAY_BUFFER, m->uiVbo);
  attrib(0, 2, sizeof(UiVertex), offsetof(UiVertex, x));
  attrib(1, 2, sizeof(UiVertex), offsetof(UiVertex, u));
  attrib(2, 4, sizeof(UiVertex), offsetof(UiVertex, color));
  gl::BindVertexArray(0);

  m->font = std::move(font);
  Font* f = m->font.get();
  m->atlas = std::make_unique<GlyphAtlas>(
      kAtlasSize, [f](char32_t cp, int px, GlyphBitmap& out) { return f && f->rasterize(cp, px, out); },
      [f](int px) {
        if (f) return f->metrics(px);
        return FontMetrics{float(px) * 0.8f, float(px) * 0.2f, float(px) * 1.2f};
      });
  gl::GenTextures(1, &m->atlasTexture);
  gl::BindTexture(GL_TEXTURE_2D, m->atlasTexture);
  gl::PixelStorei(GL_UNPACK_ALIGNMENT, 1);
  gl::TexImage2D(GL_TEXTURE_2D, 0, GL_R8, kAtlasSize, kAtlasSize, 0, GL_RED, GL_UNSIGNED_BYTE,
                 m->atlas->pixels().data());
  m->atlas->markClean();
  gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);

  const uint8_t white[4] = {255, 255, 255, 255};
  gl::GenTextures(1, &m->whiteTexture);
  gl::BindTexture(GL_TEXTURE_2D, m->whiteTexture);
  gl::TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
  gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);

  // Multisampling (4x) when the driver offers it, else frames are drawn without. A software
  // renderer offers it too, but there it costs more than half the frame (5 ms at 1280 x 720
  // under llvmpipe) and 30 MB, so it is left off there unless VARNOK_MSAA=4 asks for it
  // (VARNOK_MSAA=0 turns it off anywhere).
  GLint maxSamples = 0;
  gl::GetIntegerv(GL_MAX_SAMPLES, &maxSamples);
  const char* name = reinterpret_cast<const char*>(gl::GetString(GL_RENDERER));
  std::string rendererName = name ? name : "";
  bool software = rendererName.find("llvmpipe") != std::string::npos ||
                  rendererName.find("softpipe") != std::string::npos ||
                  rendererName.find("swrast") != std::string::npos;
  const char* want = std::getenv("VARNOK_MSAA");
  bool msaa = want && *want ? std::atoi(want) >= 2 : !software;
  m->sampleCount = msaa && maxSamples >= 4 ? 4 : 1;
  m->software = software;
  m->ensureShadowMap();
  if (gl::GetError() != GL_NO_ERROR) {
    error = "the OpenGL driver refused the renderer's buffers";
    return nullptr;
  }
  auto r = std::unique_ptr<Renderer>(new Renderer(std::move(m)));
  r->impl_->library = std::make_unique<ModelLibrary>(*r);
  return r;
}

Renderer::Renderer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Renderer::~Renderer() {
  Impl& m = *impl_;
  m.library.reset();
  for (MeshBuffers& b : m.meshes) {
    gl::DeleteVertexArrays(1, &b.vao);
    gl::DeleteBuffers(1, &b.vbo);
    gl::DeleteBuffers(1, &b.ibo);
  }
  for (GpuModel& gm : m.gpuModels) {
    for (GpuModel::ShadowMesh& sm : gm.shadowMeshes) {
      gl::DeleteVertexArrays(1, &sm.vao);
      gl::DeleteBuffers(1, &sm.vbo);
      gl::DeleteBuffers(1, &sm.ibo);
    }
    for (GpuPart& p : gm.parts) {
      gl::DeleteVertexArrays(1, &p.vao);
      gl::DeleteBuffers(1, &p.vbo);
      gl::DeleteBuffers(1, &p.ibo);
    }
    if (!gm.textures.empty()) gl::DeleteTextures(GLsizei(gm.textures.size()), gm.textures.data());
  }
  GLuint buffers[] = {m.instanceVbo, m.lineVbo, m.uiVbo, m.skyVbo, m.restoreVbo};
  gl::DeleteBuffers(5, buffers);
  GLuint vaos[] = {m.lineVao, m.uiVao, m.skyVao, m.restoreVao};
  gl::DeleteVertexArrays(4, vaos);
  gl::DeleteSamplers(1, &m.restoreSampler);
  GLuint textures[] = {m.atlasTexture, m.whiteTexture, m.shadowTex, m.cacheTex};
  gl::DeleteTextures(4, textures);
  if (!m.pictures.empty()) gl::DeleteTextures(GLsizei(m.pictures.size()), m.pictures.data());
  GLuint fbos[] = {m.fbo, m.msFbo, m.shadowFbo, m.cacheFbo};
  for (GLuint f : fbos)
    if (f) gl::DeleteFramebuffers(1, &f);
  GLuint rbs[] = {m.colorRb, m.depthRb, m.msColorRb, m.msDepthRb};
  for (GLuint rb : rbs)
    if (rb) gl::DeleteRenderbuffers(1, &rb);
  for (GLuint p : {m.lit.program, m.model.program, m.litDepth.program, m.modelDepth.program, m.lineProgram, m.uiProgram,
                   m.solidProgram, m.restoreProgram})
    gl::DeleteProgram(p);
}

void Renderer::beginFrame(int width, int height, Rgba clear) {
  Impl& m = *impl_;
  m.width = std::max(1, width);
  m.height = std::max(1, height);
  m.clear = clear;
  m.sky = false;
  for (auto& list : m.instances) list.clear();
  for (auto& list : m.translucent) list.clear();
  m.modelDraws.clear();
  m.lines.clear();
  m.ui.clear();
  m.layers.clear();
  m.building = FrameStats{};
  if (m.atlas->full()) m.atlas->reset();  // no quad of the last frame is kept: safe to start over
  m.updateCamera();
}

void Renderer::setCamera(const ViewCamera& camera) {
  Impl& m = *impl_;
  m.camera = camera;
  m.sky = true;
  m.updateCamera();
}

void Renderer::setLight(const Light& light) {
  impl_->light = light;
  impl_->light.direction = normalize(light.direction);
}

void Renderer::drawShape(Shape shape, const Mat4& model, Rgba color) {
  Instance in;
  std::copy(model.m.begin(), model.m.end(), in.model);
  // Scene colours are display colours; light adds up in linear terms.
  in.color[0] = toLinear(color.r);
  in.color[1] = toLinear(color.g);
  in.color[2] = toLinear(color.b);
  in.color[3] = std::clamp(color.a, 0.0f, 1.0f);
  (color.a < 1 ? impl_->translucent : impl_->instances)[size_t(shape)].push_back(in);
}

int Renderer::addModel(const ModelData& data) {
  Impl& m = *impl_;
  GpuModel gm;
  gm.skins = data.skins;
  std::vector<GLuint> imageTex(data.images.size(), 0);
  for (size_t i = 0; i < data.images.size(); ++i) {
    const ModelImage& im = data.images[i];
    if (im.rgba.empty()) continue;
    GLuint t = 0;
    gl::GenTextures(1, &t);
    gl::BindTexture(GL_TEXTURE_2D, t);
    // Display colours as they are (the lit shader turns them linear); mipmaps average in linear.
    // Filtered within the nearer mipmap only: blending two levels cost the software renderer 5 %
    // of a frame, and the soft, low-contrast textures show no seam where the level changes.
    uploadMipmapped(GL_RGBA8, im.width, im.height, im.rgba.data(), true);
    gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
    gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    imageTex[i] = t;
    gm.textures.push_back(t);
  }
  for (const ModelPrimitive& p : data.primitives) {
    if (p.indices.empty()) continue;
    GpuPart part;
    part.node = p.node;
    part.skin = p.skin;
    if (p.material >= 0) {
      const ModelMaterial& mat = data.materials[size_t(p.material)];
      std::copy(std::begin(mat.baseColor), std::end(mat.baseColor), part.color);
      if (mat.image >= 0) part.texture = imageTex[size_t(mat.image)];
      part.blend = mat.blend;
    }
    gl::GenVertexArrays(1, &part.vao);
    gl::BindVertexArray(part.vao);
    gl::GenBuffers(1, &part.vbo);
    gl::BindBuffer(GL_ARRAY_BUFFER, part.vbo);
    gl::BufferData(GL_ARRAY_BUFFER, GLsizeiptr(p.vertices.size() * sizeof(ModelVertex)), p.vertices.data(),
                   GL_STATIC_DRAW);
    attrib(0, 3, sizeof(ModelVertex), offsetof(ModelVertex, position));
    attrib(1, 3, sizeof(ModelVertex), offsetof(ModelVertex, normal));
    attrib(2, 2, sizeof(ModelVertex), offsetof(ModelVertex, uv));
    attrib(3, 4, sizeof(ModelVertex), offsetof(ModelVertex, joints));
    attrib(4, 4, sizeof(ModelVertex), offsetof(ModelVertex, weights));
    gl::GenBuffers(1, &part.ibo);
    gl::BindBuffer(GL_ELEMENT_ARRAY_BUFFER, part.ibo);
    gl::BufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(p.indices.size() * sizeof(uint32_t)), p.indices.data(),
                   GL_STATIC_DRAW);
    part.indexCount = GLsizei(p.indices.size());
    part.bounds = boundsOf(p.vertices);
    part.facing = facingOf(p.vertices, p.indices);
    bool skinned = part.skin >= 0 && size_t(part.skin) < gm.skins.size();
    if (skinned) {
      const ModelSkin& skin = gm.skins[size_t(part.skin)];
      std::vector<Vec3> bind(skin.inverseBind.size());
      for (size_t j = 0; j < bind.size(); ++j) bind[j] = affineOrigin(skin.inverseBind[j]);
      for (const ModelVertex& v : p.vertices)
        for (int k = 0; k < 4; ++k) {
          size_t j = size_t(v.joints[k] + 0.5f);
          if (v.weights[k] > 0 && j < bind.size())
            gm.skinReach = std::max(gm.skinReach, length(positionOf(v) - bind[j]));
        }
    }
    if (!skinned && !part.blend) {
      part.batch = m.batches.size();
      PartBatch b;
      b.model = int(m.gpuModels.size());
      b.part = int(gm.parts.size());
      m.batches.push_back(std::move(b));
    }
    gm.parts.push_back(part);
  }
  // A far body: its skin's other parts are then the near body.
  std::vector<bool> farSkin(gm.skins.size(), false);
  for (GpuPart& part : gm.parts) {
    if (part.skin < 0 || size_t(part.skin) >= gm.skins.size() || part.node < 0 ||
        size_t(part.node) >= data.nodes.size())
      continue;
    const std::string& name = data.nodes[size_t(part.node)].name;
    if (name.size() > kFarSuffix.size() &&
        name.compare(name.size() - kFarSuffix.size(), kFarSuffix.size(), kFarSuffix) == 0) {
      part.detail = Detail::Far;
      farSkin[size_t(part.skin)] = true;
    }
  }
  for (GpuPart& part : gm.parts)
    if (part.detail == Detail::Always && part.skin >= 0 && size_t(part.skin) < farSkin.size() &&
        farSkin[size_t(part.skin)])
      part.detail = Detail::Near;
  // The shadow meshes: every skin's opaque parts of one detail together, when they are two or
  // more and cull the same faces (back-face culling is set for a whole draw).
  gm.merged.assign(gm.parts.size(), false);
  for (size_t group = 0; group < gm.skins.size() * 3; ++group) {
    size_t s = group / 3;
    auto detail = Detail(group % 3);
    std::vector<size_t> parts;
    for (size_t k = 0; k < gm.parts.size(); ++k)
      if (gm.parts[k].skin == int(s) && !gm.parts[k].blend && gm.parts[k].detail == detail) parts.push_back(k);
    if (parts.size() < 2) continue;
    bool sameFacing = std::all_of(parts.begin(), parts.end(),
                                  [&](size_t k) { return gm.parts[k].facing == gm.parts[parts[0]].facing; });
    if (!sameFacing) continue;
    std::vector<ModelVertex> vertices;
    std::vector<uint32_t> indices;
    size_t primitive = 0;
    for (const ModelPrimitive& p : data.primitives) {
      if (p.indices.empty()) continue;
      size_t k = primitive++;
      if (std::find(parts.begin(), parts.end(), k) == parts.end()) continue;
      auto base = uint32_t(vertices.size());
      vertices.insert(vertices.end(), p.vertices.begin(), p.vertices.end());
      for (uint32_t i : p.indices) indices.push_back(base + i);
    }
    GpuModel::ShadowMesh sm;
    sm.skin = int(s);
    sm.facing = gm.parts[parts[0]].facing;
    sm.detail = detail;
    gl::GenVertexArrays(1, &sm.vao);
    gl::BindVertexArray(sm.vao);
    gl::GenBuffers(1, &sm.vbo);
    gl::BindBuffer(GL_ARRAY_BUFFER, sm.vbo);
    gl::BufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * sizeof(ModelVertex)), vertices.data(), GL_STATIC_DRAW);
    attrib(0, 3, sizeof(ModelVertex), offsetof(ModelVertex, position));
    attrib(3, 4, sizeof(ModelVertex), offsetof(ModelVertex, joints));
    attrib(4, 4, sizeof(ModelVertex), offsetof(ModelVertex, weights));
    gl::GenBuffers(1, &sm.ibo);
    gl::BindBuffer(GL_ELEMENT_ARRAY_BUFFER, sm.ibo);
    gl::BufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices.size() * sizeof(uint32_t)), indices.data(),
                   GL_STATIC_DRAW);
    sm.indexCount = GLsizei(indices.size());
    gm.shadowMeshes.push_back(sm);
    for (size_t k : parts) gm.merged[k] = true;
  }
  gl::BindVertexArray(0);
  m.gpuModels.push_back(std::move(gm));
  return int(m.gpuModels.size() - 1);
}

void Renderer::drawModel(int handle, const Mat4& world, const std::vector<Mat4>& nodes, Rgba tint, bool castShadows) {
  Impl& m = *impl_;
  if (handle < 0 || size_t(handle) >= m.gpuModels.size()) return;
  ModelDraw d;
  d.model = handle;
  d.world = world;
  d.nodes = nodes;
  d.tint[0] = toLinear(tint.r);
  d.tint[1] = toLinear(tint.g);
  d.tint[2] = toLinear(tint.b);
  d.tint[3] = std::clamp(tint.a, 0.0f, 1.0f);
  d.castShadows = castShadows;
  // Every part needs its node matrix; a short list (a caller's mistake) draws in the rest frame.
  for (const GpuPart& p : m.gpuModels[size_t(handle)].parts)
    if (p.node >= int(d.nodes.size())) d.nodes.resize(size_t(p.node) + 1);
  for (const ModelSkin& s : m.gpuModels[size_t(handle)].skins)
    for (int j : s.joints)
      if (j >= int(d.nodes.size())) d.nodes.resize(size_t(j) + 1);
  m.modelDraws.push_back(std::move(d));
}

ModelLibrary& Renderer::models() { return *impl_->library; }
int Renderer::samples() const { return impl_->sampleCount; }

void Renderer::keepFrames(bool keep) { impl_->keepFrames = keep; }

void Renderer::setWindowSize(int width, int height) {
  impl_->windowWidth = width;
  impl_->windowHeight = height;
}

Rgba Renderer::skyAt(float x, float y) const {
  const Impl& m = *impl_;
  if (!m.sky) return m.clear;
  float nx = (x + 0.5f) / float(m.width) * 2 - 1, ny = 1 - (y + 0.5f) / float(m.height) * 2;
  return m.skyColour(nx, ny);
}

void Renderer::drawLine(Vec3 a, Vec3 b, Rgba c) {
  impl_->lines.push_back({{a.x, a.y, a.z}, {c.r, c.g, c.b, c.a}});
  impl_->lines.push_back({{b.x, b.y, b.z}, {c.r, c.g, c.b, c.a}});
}

void Renderer::drawWireBox(const Mat4& model, Rgba color) {
  Vec3 p[8];
  for (int i = 0; i < 8; ++i)
    p[i] = transformPoint(model, {i & 1 ? 0.5f : -0.5f, i & 2 ? 0.5f : -0.5f, i & 4 ? 0.5f : -0.5f});
  for (int i = 0; i < 8; ++i)
    for (int bit : {1, 2, 4})
      if (!(i & bit)) drawLine(p[i], p[i | bit], color);
}

void Renderer::beginLayer(float planeDistance) {
  Impl& m = *impl_;
  if (!m.layers.empty() && m.layers.back().count == 0 && m.layers.back().first == m.ui.size()) {
    m.layers.back().planeDistance = planeDistance;  // an empty layer is simply re-purposed
    return;
  }
  if (!m.layers.empty()) m.layers.back().count = m.ui.size() - m.layers.back().first;
  m.layers.push_back(Layer{planeDistance, m.ui.size(), 0, 0});
}

void Renderer::fillRect(const Rect& r, Rgba color) {
  impl_->ensureLayer(kSolid);
  impl_->solidQuad(r.x, r.y, r.x + r.width, r.y + r.height, color);
}

void Renderer::fillGradient(const Rect& r, Rgba from, Rgba to, bool across) {
  Impl& m = *impl_;
  if (!(from.a >= Impl::kInvisible) && !(to.a >= Impl::kInvisible)) return;
  m.ensureLayer(kSolid);
  float x0 = r.x, y0 = r.y, x1 = r.x + r.width, y1 = r.y + r.height, w = m.atlas ? m.atlas->whiteU() : 0;
  Rgba c[4] = {from, across ? to : from, to, across ? from : to};  // clockwise from the top left
  auto v = [&](float x, float y, Rgba k) { return UiVertex{x, y, w, w, {k.r, k.g, k.b, k.a}}; };
  UiVertex a = v(x0, y0, c[0]), b = v(x1, y0, c[1]), d = v(x1, y1, c[2]), e = v(x0, y1, c[3]);
  m.ui.insert(m.ui.end(), {a, b, d, a, d, e});
  ++m.building.quads2d;
}

void Renderer::strokeRect(const Rect& r, Rgba color, float t) {
  Impl& m = *impl_;
  m.ensureLayer(kSolid);
  t = std::max(0.0f, std::min({t, r.width / 2, r.height / 2}));
  float x0 = r.x, y0 = r.y, x1 = r.x + r.width, y1 = r.y + r.height;
  m.solidQuad(x0, y0, x1, y0 + t, color);
  m.solidQuad(x0, y1 - t, x1, y1, color);
  m.solidQuad(x0, y0 + t, x0 + t, y1 - t, color);
  m.solidQuad(x1 - t, y0 + t, x1, y1 - t, color);
}

void Renderer::fillCircle(float cx, float cy, float radius, Rgba color) {
  Impl& m = *impl_;
  m.ensureLayer(kSolid);
  int segments = std::clamp(int(radius), 12, 64);
  for (int i = 0; i < segments; ++i) {
    float a0 = 2 * kPi * float(i) / float(segments), a1 = 2 * kPi * float(i + 1) / float(segments);
    m.solidTriangle(cx, cy, cx + radius * std::cos(a0), cy + radius * std::sin(a0), cx + radius * std::cos(a1),
                    cy + radius * std::sin(a1), color);
  }
}

void Renderer::strokeCircle(float cx, float cy, float radius, Rgba color, float t) {
  Impl& m = *impl_;
  m.ensureLayer(kSolid);
  int segments = std::clamp(int(radius), 12, 64);
  float r0 = std::max(0.0f, radius - t);
  for (int i = 0; i < segments; ++i) {
    float a0 = 2 * kPi * float(i) / float(segments), a1 = 2 * kPi * float(i + 1) / float(segments);
    float c0 = std::cos(a0), s0 = std::sin(a0), c1 = std::cos(a1), s1 = std::sin(a1);
    m.solidTriangle(cx + r0 * c0, cy + r0 * s0, cx + radius * c0, cy + radius * s0, cx + radius * c1, cy + radius * s1,
                    color);
    m.solidTriangle(cx + r0 * c0, cy + r0 * s0, cx + radius * c1, cy + radius * s1, cx + r0 * c1, cy + r0 * s1, color);
  }
}

void Renderer::drawText(const Rect& box, std::string_view utf8, const TextOptions& options, Rgba color) {
  Impl& m = *impl_;
  if (!m.font || utf8.empty()) return;
  m.ensureLayer();
  const float inv = 1.0f / float(m.atlas->size());
  for (const GlyphQuad& q : layoutText(*m.atlas, utf8, TextBox{box.x, box.y, box.width, box.height}, options)) {
    const AtlasGlyph& g = *q.glyph;
    m.quad(q.x, q.y, q.x + q.width, q.y + q.height, float(g.x) * inv, float(g.y) * inv, float(g.x + g.width) * inv,
           float(g.y + g.height) * inv, color);
  }
}

float Renderer::textWidth(std::string_view utf8, int size) {
  return impl_->font ? measureText(*impl_->atlas, utf8, size) : 0;
}

void Renderer::setTitleFont(std::unique_ptr<Font> font) {
  Impl& m = *impl_;
  if (!font || !m.font || m.titleFont) return;  // titles fall back to the body face
  m.titleFont = std::move(font);
  Font* f = m.titleFont.get();
  m.atlas->addFace([f](char32_t cp, int px, GlyphBitmap& out) { return f->rasterize(cp, px, out); },
                   [f](int px) { return f->metrics(px); });
}

int Renderer::addPicture(int width, int height, const uint8_t* rgba) {
  if (width <= 0 || height <= 0 || !rgba) return -1;
  Impl& m = *impl_;
  GLuint t = 0;
  gl::GenTextures(1, &t);
  gl::BindTexture(GL_TEXTURE_2D, t);
  // Plain RGBA, not sRGB: 2D colours reach the screen as given, and so do pictures. Mipmaps:
  // icons are drawn well below their size.
  uploadMipmapped(GL_RGBA8, width, height, rgba, false);
  gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
  gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  m.pictures.push_back(t);
  return int(m.pictures.size()) - 1;
}

void Renderer::drawPicture(const Rect& r, int handle, Rgba tint) {
  Impl& m = *impl_;
  if (handle < 0 || size_t(handle) >= m.pictures.size()) return;
  m.ensureLayer(m.pictures[size_t(handle)]);
  m.quad(r.x, r.y, r.x + r.width, r.y + r.height, 0, 0, 1, 1, tint);
}

bool Renderer::hasFont() const { return impl_->font != nullptr; }

void Renderer::endFrame() {
  Impl& m = *impl_;
  FrameStats& st = m.building;
  m.ensureFramebuffer();

  // The sun's shadow map: opaque shapes and shadow-casting models inside the sun's box, depth
  // only. It starts from the cache of settled casters (drawn again first when it has to be),
  // and what moves is drawn on top.
  bool shadows = m.sky && m.light.shadows;
  if (shadows) m.updateLightView();
  m.queueCopies(shadows, st);
  GLuint shadowMap = m.shadowTex;
  if (shadows) {
    gl::Viewport(0, 0, kShadowSize, kShadowSize);
    gl::DepthMask(GL_TRUE);
    gl::ClearDepthf(1);
    gl::Enable(GL_DEPTH_TEST);
    gl::DepthFunc(GL_LEQUAL);
    gl::Disable(GL_BLEND);
    gl::Disable(GL_CULL_FACE);
    gl::Enable(GL_POLYGON_OFFSET_FILL);
    gl::PolygonOffset(1.5f, 2.0f);
    m.setLitUniforms(m.litDepth, m.lightViewProj, false);
    if (m.cacheRedraw) {
      gl::BindFramebuffer(GL_FRAMEBUFFER, m.cacheFbo);
      gl::Clear(GL_DEPTH_BUFFER_BIT);
      m.drawShapes(Impl::Pass::Caching, st);
      m.drawBatches(Impl::Pass::Caching, st);
    }
    bool moving = std::any_of(m.modelDraws.begin(), m.modelDraws.end(),
                              [](const ModelDraw& d) { return d.castShadows && d.skinCasting; });
    for (const Copies& c : m.shapeCopies) moving = moving || !c.casting.empty();
    for (const PartBatch& b : m.batches) moving = moving || !b.copies.casting.empty();
    if (!moving) {
      shadowMap = m.cacheTex;  // nothing to add: sampled as it is
    } else {
      gl::BindFramebuffer(GL_FRAMEBUFFER, m.shadowFbo);
      for (const ModelDraw& d : m.modelDraws)
        if (d.castShadows && d.skinCasting) {
          if (d.skinBounded)
            m.markDrawn(d.skinCentre, d.skinRadius);
          else
            m.markedAll = true;
        }
      size_t area = 0;
      for (const Impl::Texels& t : m.dirty) area += size_t(t.x1 - t.x0) * size_t(t.y1 - t.y0);
      bool whole = m.cacheRedraw || m.dirtyAll || m.dirty.size() > 64 || area > size_t(kShadowSize) * kShadowSize / 4;
      if (m.cacheKeys.empty()) {
        gl::Clear(GL_DEPTH_BUFFER_BIT);
      } else {
        gl::BindFramebuffer(GL_READ_FRAMEBUFFER, m.cacheFbo);
        st.restoredTexels = whole ? kShadowSize * kShadowSize : int(area);
        if (whole) {
          gl::BlitFramebuffer(0, 0, kShadowSize, kShadowSize, 0, 0, kShadowSize, kShadowSize, GL_DEPTH_BUFFER_BIT,
                              GL_NEAREST);
        } else {
          m.restoreFromCache(st);
          m.setLitUniforms(m.litDepth, m.lightViewProj, false);  // the casters' program again
        }
        gl::BindFramebuffer(GL_READ_FRAMEBUFFER, m.shadowFbo);
      }
      m.dirty.swap(m.marked);
      m.dirtyAll = m.markedAll;
      m.drawShapes(Impl::Pass::Casting, st);
      if (!m.modelDraws.empty()) {
        m.drawBatches(Impl::Pass::Casting, st);
        m.setLitUniforms(m.modelDepth, m.lightViewProj, false);
        m.drawModels(m.modelDepth, true, false, st);
      }
    }
    gl::Disable(GL_CULL_FACE);
    gl::Disable(GL_POLYGON_OFFSET_FILL);
  }

  m.finishedIn = m.offscreen() ? m.fbo : 0;
  GLuint target = m.sampleCount > 1 ? m.msFbo : m.finishedIn;
  gl::BindFramebuffer(GL_FRAMEBUFFER, target);
  gl::Viewport(0, 0, m.width, m.height);
  float zen[3], hor[3];
  m.skyColors(zen, hor);
  if (m.sky)
    gl::ClearColor(hor[0], hor[1], hor[2], 1);  // the sky below the horizon
  else
    gl::ClearColor(m.clear.r, m.clear.g, m.clear.b, 1);
  gl::ClearDepthf(1);
  gl::DepthMask(GL_TRUE);
  gl::Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  gl::Enable(GL_DEPTH_TEST);
  gl::DepthFunc(GL_LEQUAL);
  gl::Disable(GL_CULL_FACE);  // open meshes are seen from both sides; the shader lights back faces
  gl::ActiveTexture(GL_TEXTURE1);
  gl::BindTexture(GL_TEXTURE_2D, shadowMap);
  gl::ActiveTexture(GL_TEXTURE0);
  gl::BindTexture(GL_TEXTURE_2D, m.whiteTexture);

  // Opaque things without blending (it costs a read per pixel in software), then the sky where
  // nothing was drawn, then the translucent shapes over them, testing depth but not writing it.
  gl::Disable(GL_BLEND);
  m.setLitUniforms(m.lit, m.viewProj, shadows);
  m.drawShapes(Impl::Pass::Seen, st);
  if (!m.modelDraws.empty()) {
    m.drawBatches(Impl::Pass::Seen, st);
    m.setLitUniforms(m.model, m.viewProj, shadows);
    m.drawModels(m.model, false, false, st);
  }
  gl::Disable(GL_CULL_FACE);
  if (m.sky) {
    m.queueSky();
    if (!m.skyVertices.empty()) {
      const Mat4 screen;  // the vertices are in normalised device coordinates already
      gl::UseProgram(m.lineProgram);
      gl::UniformMatrix4fv(m.lineViewProj, 1, GL_FALSE, screen.m.data());
      gl::DepthMask(GL_FALSE);
      gl::BindVertexArray(m.skyVao);
      gl::BindBuffer(GL_ARRAY_BUFFER, m.skyVbo);
      gl::BufferData(GL_ARRAY_BUFFER, GLsizeiptr(m.skyVertices.size() * sizeof(LineVertex)), m.skyVertices.data(),
                     GL_STREAM_DRAW);
      gl::DrawArrays(GL_TRIANGLES, 0, GLsizei(m.skyVertices.size()));
      ++st.drawCalls;
    }
  }
  gl::Enable(GL_BLEND);
  gl::BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  gl::DepthMask(GL_FALSE);
  gl::ActiveTexture(GL_TEXTURE0);
  gl::BindTexture(GL_TEXTURE_2D, m.whiteTexture);
  m.setLitUniforms(m.lit, m.viewProj, shadows);
  m.drawShapes(Impl::Pass::Translucent, st);
  if (!m.modelDraws.empty()) {
    m.setLitUniforms(m.model, m.viewProj, shadows);
    m.drawModels(m.model, false, true, st);
  }
  gl::Disable(GL_CULL_FACE);
  gl::DepthMask(GL_TRUE);

  // The world is resolved here, depth too: lines and 2D layers go on top without samples (some
  // drivers draw no lines into a multisampled buffer), and a camera-mode canvas still hides
  // behind nearer shapes.
  if (m.sampleCount > 1) {
    if (!m.layers.empty()) m.layers.back().count = m.ui.size() - m.layers.back().first;
    bool needDepth = !m.lines.empty() || std::any_of(m.layers.begin(), m.layers.end(),
                                                     [](const Layer& l) { return l.count && l.planeDistance > 0; });
    gl::BindFramebuffer(GL_READ_FRAMEBUFFER, target);
    gl::BindFramebuffer(GL_DRAW_FRAMEBUFFER, m.fbo);
    gl::BlitFramebuffer(0, 0, m.width, m.height, 0, 0, m.width, m.height,
                        GL_COLOR_BUFFER_BIT | (needDepth ? GL_DEPTH_BUFFER_BIT : 0), GL_NEAREST);
    gl::BindFramebuffer(GL_FRAMEBUFFER, m.fbo);
  }

  if (!m.lines.empty()) {
    gl::UseProgram(m.lineProgram);
    gl::UniformMatrix4fv(m.lineViewProj, 1, GL_FALSE, m.viewProj.m.data());
    gl::BindVertexArray(m.lineVao);
    gl::BindBuffer(GL_ARRAY_BUFFER, m.lineVbo);
    gl::BufferData(GL_ARRAY_BUFFER, GLsizeiptr(m.lines.size() * sizeof(LineVertex)), m.lines.data(), GL_STREAM_DRAW);
    gl::DrawArrays(GL_LINES, 0, GLsizei(m.lines.size()));
    ++st.drawCalls;
    st.lines = int(m.lines.size() / 2);
  }

  if (!m.layers.empty()) m.layers.back().count = m.ui.size() - m.layers.back().first;
  if (!m.ui.empty()) {
    m.uploadAtlas();
    gl::UseProgram(m.uiProgram);
    gl::Uniform2f(m.uiScreen, float(m.width), float(m.height));
    gl::Uniform1i(m.uiAtlas, 0);
    gl::ActiveTexture(GL_TEXTURE0);
    gl::BindTexture(GL_TEXTURE_2D, m.atlasTexture);
    gl::BindVertexArray(m.uiVao);
    gl::BindBuffer(GL_ARRAY_BUFFER, m.uiVbo);
    gl::BufferData(GL_ARRAY_BUFFER, GLsizeiptr(m.ui.size() * sizeof(UiVertex)), m.ui.data(), GL_STREAM_DRAW);
    gl::DepthMask(GL_FALSE);  // a canvas hides nothing drawn after it
    GLuint bound = m.atlasTexture;
    gl::Uniform1i(m.uiPicture, 0);
    gl::UseProgram(m.solidProgram);
    gl::Uniform2f(m.solidScreen, float(m.width), float(m.height));
    bool solid = true;
    for (const Layer& layer : m.layers) {
      if (!layer.count) continue;
      if (layer.planeDistance > 0)
        gl::Enable(GL_DEPTH_TEST);
      else
        gl::Disable(GL_DEPTH_TEST);
      if ((layer.picture == kSolid) != solid) {
        solid = !solid;
        gl::UseProgram(solid ? m.solidProgram : m.uiProgram);
      }
      if (!solid) {
        GLuint want = layer.picture ? layer.picture : m.atlasTexture;
        if (want != bound) {
          gl::BindTexture(GL_TEXTURE_2D, want);
          gl::Uniform1i(m.uiPicture, layer.picture ? 1 : 0);
          bound = want;
        }
      }
      gl::Uniform1f(solid ? m.solidDepth : m.uiDepth, m.layerDepth(layer.planeDistance));
      gl::DrawArrays(GL_TRIANGLES, GLint(layer.first), GLsizei(layer.count));
      ++st.drawCalls;
    }
    gl::DepthMask(GL_TRUE);
  }

  gl::BindVertexArray(0);
  if (m.finishedIn) {
    gl::BindFramebuffer(GL_READ_FRAMEBUFFER, m.fbo);
    gl::BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    gl::BlitFramebuffer(0, 0, m.width, m.height, 0, 0, m.width, m.height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  }
  gl::BindFramebuffer(GL_FRAMEBUFFER, 0);
  m.stats = st;
  m.haveFrame = true;
}

void Renderer::finish() { gl::Finish(); }

const FrameStats& Renderer::stats() const { return impl_->stats; }
int Renderer::frameWidth() const { return impl_->fbWidth; }
int Renderer::frameHeight() const { return impl_->fbHeight; }

bool Renderer::readPixels(std::vector<uint8_t>& rgba, int& width, int& height) const {
  const Impl& m = *impl_;
  if (!m.haveFrame) return false;
  width = m.fbWidth;
  height = m.fbHeight;
  rgba.resize(size_t(width) * size_t(height) * 4);
  gl::BindFramebuffer(GL_READ_FRAMEBUFFER, m.finishedIn);  // 0: the window's back buffer
  gl::PixelStorei(GL_PACK_ALIGNMENT, 1);
  gl::ReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  gl::BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  const size_t stride = size_t(width) * 4;
  for (int y = 0; y < height / 2; ++y)  // OpenGL reads bottom-up: flip in place
    std::swap_ranges(rgba.begin() + ptrdiff_t(size_t(y) * stride), rgba.begin() + ptrdiff_t(size_t(y + 1) * stride),
                     rgba.begin() + ptrdiff_t(size_t(height - 1 - y) * stride));
  for (size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;  // the screen has no transparency
  return true;
}

}  // namespace vk
