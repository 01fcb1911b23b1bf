#include "host/window/renderer.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "host/window/font.h"
#include "host/window/gl_api.h"

namespace vk {
namespace {

// Shader bodies use only what GLSL 3.30 and GLSL ES 3.00 share; the header picks the dialect.
constexpr const char* kDesktopHeader = "#version 330 core\n";
constexpr const char* kGlesHeader = "#version 300 es\nprecision mediump float;\n";

constexpr const char* kMeshVs = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec4 iModel0;
layout(location = 3) in vec4 iModel1;
layout(location = 4) in vec4 iModel2;
layout(location = 5) in vec4 iModel3;
layout(location = 6) in vec3 iNormal0;
layout(location = 7) in vec3 iNormal1;
layout(location = 8) in vec3 iNormal2;
layout(location = 9) in vec4 iColor;
uniform mat4 uViewProj;
out vec3 vNormal;
out vec3 vToEye;
out vec4 vColor;
uniform vec3 uEye;
void main() {
  mat4 model = mat4(iModel0, iModel1, iModel2, iModel3);
  vec4 world = model * vec4(aPos, 1.0);
  vNormal = mat3(iNormal0, iNormal1, iNormal2) * aNormal;
  vToEye = uEye - world.xyz;
  vColor = iColor;
  gl_Position = uViewProj * world;
}
)";

constexpr const char* kMeshFs = R"(
in vec3 vNormal;
in vec3 vToEye;
in vec4 vColor;
uniform vec3 uLightDir;
uniform vec3 uLightColor;
uniform float uAmbient;
out vec4 fragColor;
void main() {
  // Light the side that faces the eye: planes are seen from both sides, and the handedness
  // flip between the game's axes and OpenGL's makes the winding no guide.
  vec3 n = normalize(vNormal);
  if (dot(n, vToEye) < 0.0) n = -n;
  float diffuse = max(dot(n, -uLightDir), 0.0);
  vec3 lit = vColor.rgb * (uAmbient + (1.0 - uAmbient) * diffuse * uLightColor);
  fragColor = vec4(lit, vColor.a);
}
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
out vec4 fragColor;
void main() { fragColor = vec4(vColor.rgb, vColor.a * texture(uAtlas, vUv).r); }
)";

struct Instance {
  float model[16];
  float normal[9];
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

struct Layer {
  float planeDistance = 0;
  size_t first = 0, count = 0;  // UI vertices
};

struct MeshBuffers {
  GLuint vao = 0, vbo = 0, ibo = 0;
  GLsizei indexCount = 0;
};

constexpr int kAtlasSize = 1024;  // a few dozen sizes of Latin text fit; memory counts on phones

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

void attrib(GLuint index, GLint size, GLsizei stride, size_t offset, GLuint divisor = 0) {
  gl::EnableVertexAttribArray(index);
  gl::VertexAttribPointer(index, size, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(offset));
  if (divisor) gl::VertexAttribDivisor(index, divisor);
}

}  // namespace

struct Renderer::Impl {
  GLuint meshProgram = 0, lineProgram = 0, uiProgram = 0;
  GLint meshViewProj = -1, meshEye = -1, meshLightDir = -1, meshLightColor = -1, meshAmbient = -1;
  GLint lineViewProj = -1, uiScreen = -1, uiDepth = -1, uiAtlas = -1;
  MeshBuffers meshes[kShapeCount];
  GLuint instanceVbo = 0;
  GLuint lineVao = 0, lineVbo = 0, uiVao = 0, uiVbo = 0;
  GLuint atlasTexture = 0;
  GLuint fbo = 0, colorRb = 0, depthRb = 0;
  int fbWidth = 0, fbHeight = 0;
  bool haveFrame = false;

  std::unique_ptr<Font> font;
  std::unique_ptr<GlyphAtlas> atlas;

  int width = 1, height = 1;
  Rgba clear;
  ViewCamera camera;
  Light light;
  Mat4 viewProj, proj;
  std::vector<Instance> instances[kShapeCount];    // opaque
  std::vector<Instance> translucent[kShapeCount];  // alpha below 1: blended after the opaque ones
  std::vector<LineVertex> lines;
  std::vector<UiVertex> ui;
  std::vector<Layer> layers;
  FrameStats stats, building;

  void ensureFramebuffer() {
    if (fbo && fbWidth == width && fbHeight == height) return;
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
    fbWidth = width;
    fbHeight = height;
    haveFrame = false;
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

  void quad(float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1, Rgba c) {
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
    float w = atlas ? atlas->whiteU() : 0;
    ui.push_back({ax, ay, w, w, {c.r, c.g, c.b, c.a}});
    ui.push_back({bx, by, w, w, {c.r, c.g, c.b, c.a}});
    ui.push_back({cx, cy, w, w, {c.r, c.g, c.b, c.a}});
  }

  void ensureLayer() {
    if (layers.empty()) layers.push_back(Layer{0, ui.size(), 0});
  }

  float layerDepth(float distance) const {
    if (distance <= 0) return 0;
    float n = camera.nearZ, f = camera.farZ;
    float d = std::clamp(distance, n, f);
    // The NDC depth of a point `d` before the camera under perspectiveMatrix().
    float z = (-(f + n) / (n - f) * d + 2 * f * n / (n - f)) / d;
    return std::clamp(z, -1.0f, 1.0f);
  }
};

std::unique_ptr<Renderer> Renderer::create(bool gles, std::unique_ptr<Font> font, std::string& error) {
  auto m = std::make_unique<Impl>();
  const char* header = gles ? kGlesHeader : kDesktopHeader;
  m->meshProgram = program(header, kMeshVs, kMeshFs, error);
  if (m->meshProgram) m->lineProgram = program(header, kLineVs, kLineFs, error);
  if (m->lineProgram) m->uiProgram = program(header, kUiVs, kUiFs, error);
  if (!m->uiProgram) {
    if (m->meshProgram) gl::DeleteProgram(m->meshProgram);
    if (m->lineProgram) gl::DeleteProgram(m->lineProgram);
    return nullptr;
  }
  m->meshViewProj = gl::GetUniformLocation(m->meshProgram, "uViewProj");
  m->meshLightDir = gl::GetUniformLocation(m->meshProgram, "uLightDir");
  m->meshEye = gl::GetUniformLocation(m->meshProgram, "uEye");
  m->meshLightColor = gl::GetUniformLocation(m->meshProgram, "uLightColor");
  m->meshAmbient = gl::GetUniformLocation(m->meshProgram, "uAmbient");
  m->lineViewProj = gl::GetUniformLocation(m->lineProgram, "uViewProj");
  m->uiScreen = gl::GetUniformLocation(m->uiProgram, "uScreen");
  m->uiDepth = gl::GetUniformLocation(m->uiProgram, "uDepth");
  m->uiAtlas = gl::GetUniformLocation(m->uiProgram, "uAtlas");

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
    gl::BindBuffer(GL_ARRAY_BUFFER, m->instanceVbo);
    for (int c = 0; c < 4; ++c) attrib(GLuint(2 + c), 4, sizeof(Instance), offsetof(Instance, model) + size_t(c) * 16, 1);
    for (int c = 0; c < 3; ++c) attrib(GLuint(6 + c), 3, sizeof(Instance), offsetof(Instance, normal) + size_t(c) * 12, 1);
    attrib(9, 4, sizeof(Instance), offsetof(Instance, color), 1);
  }

  gl::GenVertexArrays(1, &m->lineVao);
  gl::BindVertexArray(m->lineVao);
  gl::GenBuffers(1, &m->lineVbo);
  gl::BindBuffer(GL_ARRAY_BUFFER, m->lineVbo);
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
  gl::TexImage2D(GL_TEXTURE_2D, 0, GL_R8, kAtlasSize, kAtlasSize, 0, GL_RED, GL_UNSIGNED_BYTE, m->atlas->pixels().data());
  m->atlas->markClean();
  gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  if (gl::GetError() != GL_NO_ERROR) {
    error = "the OpenGL driver refused the renderer's buffers";
    return nullptr;
  }
  return std::unique_ptr<Renderer>(new Renderer(std::move(m)));
}

Renderer::Renderer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Renderer::~Renderer() {
  Impl& m = *impl_;
  for (MeshBuffers& b : m.meshes) {
    gl::DeleteVertexArrays(1, &b.vao);
    gl::DeleteBuffers(1, &b.vbo);
    gl::DeleteBuffers(1, &b.ibo);
  }
  GLuint buffers[] = {m.instanceVbo, m.lineVbo, m.uiVbo};
  gl::DeleteBuffers(3, buffers);
  GLuint vaos[] = {m.lineVao, m.uiVao};
  gl::DeleteVertexArrays(2, vaos);
  gl::DeleteTextures(1, &m.atlasTexture);
  if (m.fbo) {
    gl::DeleteFramebuffers(1, &m.fbo);
    GLuint rbs[] = {m.colorRb, m.depthRb};
    gl::DeleteRenderbuffers(2, rbs);
  }
  gl::DeleteProgram(m.meshProgram);
  gl::DeleteProgram(m.lineProgram);
  gl::DeleteProgram(m.uiProgram);
}

void Renderer::beginFrame(int width, int height, Rgba clear) {
  Impl& m = *impl_;
  m.width = std::max(1, width);
  m.height = std::max(1, height);
  m.clear = clear;
  for (auto& list : m.instances) list.clear();
  for (auto& list : m.translucent) list.clear();
  m.lines.clear();
  m.ui.clear();
  m.layers.clear();
  m.building = FrameStats{};
  if (m.atlas->full()) m.atlas->reset();  // no quad of the last frame is kept: safe to start over
  setCamera(m.camera);
}

void Renderer::setCamera(const ViewCamera& camera) {
  Impl& m = *impl_;
  m.camera = camera;
  if (!(m.camera.nearZ > 0)) m.camera.nearZ = 0.01f;
  if (!(m.camera.farZ > m.camera.nearZ)) m.camera.farZ = m.camera.nearZ + 1000;
  float fov = std::clamp(m.camera.fovY, 1.0f, 179.0f);
  m.proj = perspectiveMatrix(fov, float(m.width) / float(m.height), m.camera.nearZ, m.camera.farZ);
  m.viewProj = m.proj * viewMatrix(camera.position, camera.rotation);
}

void Renderer::setLight(const Light& light) {
  impl_->light = light;
  impl_->light.direction = normalize(light.direction);
}

void Renderer::drawShape(Shape shape, const Mat4& model, Rgba color) {
  Instance in;
  std::copy(model.m.begin(), model.m.end(), in.model);
  auto n = normalMatrix(model);
  std::copy(n.begin(), n.end(), in.normal);
  in.color[0] = color.r; in.color[1] = color.g; in.color[2] = color.b; in.color[3] = color.a;
  (color.a < 1 ? impl_->translucent : impl_->instances)[size_t(shape)].push_back(in);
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
  m.layers.push_back(Layer{planeDistance, m.ui.size(), 0});
}

void Renderer::fillRect(const Rect& r, Rgba color) {
  impl_->ensureLayer();
  impl_->solidQuad(r.x, r.y, r.x + r.width, r.y + r.height, color);
}

void Renderer::strokeRect(const Rect& r, Rgba color, float t) {
  Impl& m = *impl_;
  m.ensureLayer();
  t = std::max(0.0f, std::min({t, r.width / 2, r.height / 2}));
  float x0 = r.x, y0 = r.y, x1 = r.x + r.width, y1 = r.y + r.height;
  m.solidQuad(x0, y0, x1, y0 + t, color);
  m.solidQuad(x0, y1 - t, x1, y1, color);
  m.solidQuad(x0, y0 + t, x0 + t, y1 - t, color);
  m.solidQuad(x1 - t, y0 + t, x1, y1 - t, color);
}

void Renderer::fillCircle(float cx, float cy, float radius, Rgba color) {
  Impl& m = *impl_;
  m.ensureLayer();
  int segments = std::clamp(int(radius), 12, 64);
  for (int i = 0; i < segments; ++i) {
    float a0 = 2 * kPi * float(i) / float(segments), a1 = 2 * kPi * float(i + 1) / float(segments);
    m.solidTriangle(cx, cy, cx + radius * std::cos(a0), cy + radius * std::sin(a0), cx + radius * std::cos(a1),
                    cy + radius * std::sin(a1), color);
  }
}

void Renderer::strokeCircle(float cx, float cy, float radius, Rgba color, float t) {
  Impl& m = *impl_;
  m.ensureLayer();
  int segments = std::clamp(int(radius), 12, 64);
  float r0 = std::max(0.0f, radius - t);
  for (int i = 0; i < segments; ++i) {
    float a0 = 2 * kPi * float(i) / float(segments), a1 = 2 * kPi * float(i + 1) / float(segments);
    float c0 = std::cos(a0), s0 = std::sin(a0), c1 = std::cos(a1), s1 = std::sin(a1);
    m.solidTriangle(cx + r0 * c0, cy + r0 * s0, cx + radius * c0, cy + radius * s0, cx + radius * c1, cy + radius * s1, color);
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
    m.quad(q.x, q.y, q.x + q.width, q.y + q.height, float(g.x) * inv, float(g.y) * inv,
           float(g.x + g.width) * inv, float(g.y + g.height) * inv, color);
  }
}

float Renderer::textWidth(std::string_view utf8, int size) {
  return impl_->font ? measureText(*impl_->atlas, utf8, size) : 0;
}

bool Renderer::hasFont() const { return impl_->font != nullptr; }

void Renderer::endFrame() {
  Impl& m = *impl_;
  FrameStats& st = m.building;
  m.ensureFramebuffer();
  gl::BindFramebuffer(GL_FRAMEBUFFER, m.fbo);
  gl::Viewport(0, 0, m.width, m.height);
  gl::ClearColor(m.clear.r, m.clear.g, m.clear.b, 1);
  gl::ClearDepthf(1);
  gl::DepthMask(GL_TRUE);
  gl::Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  gl::Enable(GL_DEPTH_TEST);
  gl::DepthFunc(GL_LEQUAL);
  gl::Disable(GL_CULL_FACE);  // planes are seen from both sides; the shader lights back faces
  gl::Enable(GL_BLEND);
  gl::BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

  gl::UseProgram(m.meshProgram);
  gl::UniformMatrix4fv(m.meshViewProj, 1, GL_FALSE, m.viewProj.m.data());
  gl::Uniform3f(m.meshLightDir, m.light.direction.x, m.light.direction.y, m.light.direction.z);
  gl::Uniform3f(m.meshEye, m.camera.position.x, m.camera.position.y, m.camera.position.z);
  gl::Uniform3f(m.meshLightColor, m.light.color.r, m.light.color.g, m.light.color.b);
  gl::Uniform1f(m.meshAmbient, std::clamp(m.light.ambient, 0.0f, 1.0f));
  // Opaque shapes without blending (it costs a read per pixel in software), then the
  // translucent ones over them, testing depth but not writing it.
  for (int pass = 0; pass < 2; ++pass) {
    if (pass == 0) gl::Disable(GL_BLEND); else { gl::Enable(GL_BLEND); gl::DepthMask(GL_FALSE); }
    for (int s = 0; s < kShapeCount; ++s) {
      auto& list = pass == 0 ? m.instances[s] : m.translucent[s];
      if (list.empty()) continue;
      // Opaque near to far, so hidden pixels fail the depth test before shading; translucent
      // far to near, so they blend over one another in order.
      Vec3 eye = m.camera.position;
      auto dist = [&](const Instance& i) {
        Vec3 d{i.model[12] - eye.x, i.model[13] - eye.y, i.model[14] - eye.z};
        return dot(d, d);
      };
      if (pass == 0)
        std::sort(list.begin(), list.end(), [&](const Instance& a, const Instance& b) { return dist(a) < dist(b); });
      else
        std::sort(list.begin(), list.end(), [&](const Instance& a, const Instance& b) { return dist(a) > dist(b); });
      gl::BindVertexArray(m.meshes[s].vao);
      gl::BindBuffer(GL_ARRAY_BUFFER, m.instanceVbo);
      gl::BufferData(GL_ARRAY_BUFFER, GLsizeiptr(list.size() * sizeof(Instance)), list.data(), GL_STREAM_DRAW);
      gl::DrawElementsInstanced(GL_TRIANGLES, m.meshes[s].indexCount, GL_UNSIGNED_SHORT, nullptr, GLsizei(list.size()));
      ++st.drawCalls;
      st.shapes += int(list.size());
      st.triangles += int(list.size()) * m.meshes[s].indexCount / 3;
    }
  }
  gl::DepthMask(GL_TRUE);
  gl::Enable(GL_BLEND);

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
    for (const Layer& layer : m.layers) {
      if (!layer.count) continue;
      if (layer.planeDistance > 0) gl::Enable(GL_DEPTH_TEST); else gl::Disable(GL_DEPTH_TEST);
      gl::Uniform1f(m.uiDepth, m.layerDepth(layer.planeDistance));
      gl::DrawArrays(GL_TRIANGLES, GLint(layer.first), GLsizei(layer.count));
      ++st.drawCalls;
    }
    gl::DepthMask(GL_TRUE);
  }

  gl::BindVertexArray(0);
  gl::BindFramebuffer(GL_READ_FRAMEBUFFER, m.fbo);
  gl::BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  gl::BlitFramebuffer(0, 0, m.width, m.height, 0, 0, m.width, m.height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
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
  gl::BindFramebuffer(GL_READ_FRAMEBUFFER, m.fbo);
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
