/*
 * Loads a glTF file into ModelData and turns its animation clips into matrices. loadModel() copies
 * nodes, images, materials, skins, meshes and clips in that order, because later stages check
 * their numbers against earlier ones; a broken reference is either refused with an error or
 * replaced by "none". At run time a ModelPose starts from restPose(), is overwritten by
 * sampleClip(), may be mixed by blendPoses(), and goes through nodeMatrices() and then
 * jointMatrices(). The parents-first `order` built while loading is what lets nodeMatrices()
 * finish in a single pass.
 */
#include "host/window/model.h"

#include <stb_image.h>
#include <tiny_gltf.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

namespace vk {
namespace {

// Images go through stb_image ourselves, always as 8-bit RGBA, so every texture uploads alike.
bool decodeImage(tinygltf::Image* image, const int, std::string* err, std::string*, int, int,
                 const unsigned char* bytes, int size, void*) {
  int w = 0, h = 0, n = 0;
  // The final 4 asks for four channels whatever the file holds; n receives the file's own channel
  // count, which is why component is set to 4 below and not to n.
  stbi_uc* px = stbi_load_from_memory(bytes, size, &w, &h, &n, 4);
  if (!px) {
    if (err) *err += std::string("cannot decode image \"") + image->name + "\": " + stbi_failure_reason() + "\n";
    return false;
  }
  image->width = w;
  image->height = h;
  image->component = 4;
  image->bits = 8;
  image->pixel_type = TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE;
  image->image.assign(px, px + size_t(w) * size_t(h) * 4);
  stbi_image_free(px);
  return true;
}

// Multi-byte values are copied with memcpy because p may not be aligned for their type. Normalized
// unsigned values map to [0, 1] and signed ones to [-1, 1]; without the flag the number is
// converted as it is.
float normalizedComponent(const unsigned char* p, int type, bool normalized) {
  switch (type) {
    case TINYGLTF_COMPONENT_TYPE_FLOAT: {
      float f;
      std::memcpy(&f, p, 4);
      return f;
    }
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
      return normalized ? float(*p) / 255.0f : float(*p);
    case TINYGLTF_COMPONENT_TYPE_BYTE: {
      auto v = float(int8_t(*p));
      // The signed range has one extra negative step: -128 / 127 is about -1.008, so it is clamped
      // to -1.
      return normalized ? std::max(v / 127.0f, -1.0f) : v;
    }
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
      uint16_t v;
      std::memcpy(&v, p, 2);
      return normalized ? float(v) / 65535.0f : float(v);
    }
    case TINYGLTF_COMPONENT_TYPE_SHORT: {
      int16_t v;
      std::memcpy(&v, p, 2);
      return normalized ? std::max(float(v) / 32767.0f, -1.0f) : float(v);
    }
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT: {
      uint32_t v;
      std::memcpy(&v, p, 4);
      return float(v);
    }
    default:
      return 0;
  }
}

// Reads an accessor as floats, `want` a element (missing components stay 0). False when the
// accessor points outside its buffer: a broken file is refused, not read past its end.
bool readAccessor(const tinygltf::Model& g, int index, int want, std::vector<float>& out, size_t& count,
                  std::string& error) {
  if (index < 0 || size_t(index) >= g.accessors.size()) {
    error = "an accessor number is out of range";
    return false;
  }
  const tinygltf::Accessor& a = g.accessors[size_t(index)];
  // Set before the early return below, so an accessor without a buffer view still reports its
  // length and yields that many zero elements.
  count = a.count;
  out.assign(a.count * size_t(want), 0.0f);
  if (a.bufferView < 0) return true;  // all zeros (sparse data is not used by our files)
  if (size_t(a.bufferView) >= g.bufferViews.size()) {
    error = "a buffer view number is out of range";
    return false;
  }
  const tinygltf::BufferView& v = g.bufferViews[size_t(a.bufferView)];
  if (v.buffer < 0 || size_t(v.buffer) >= g.buffers.size()) {
    error = "a buffer number is out of range";
    return false;
  }
  const std::vector<unsigned char>& data = g.buffers[size_t(v.buffer)].data;
  const int comps = tinygltf::GetNumComponentsInType(uint32_t(a.type));
  const int csize = tinygltf::GetComponentSizeInBytes(uint32_t(a.componentType));
  const int stride = a.ByteStride(v);
  if (comps <= 0 || csize <= 0 || stride <= 0) {
    error = "an accessor has an unknown type";
    return false;
  }
  const size_t start = v.byteOffset + a.byteOffset;
  if (a.count > 0) {
    // The last element needs only its own bytes, not a full stride. Ten three-float elements at
    // stride 32 end at start + 9 * 32 + 12 = start + 300, so interleaved data that stops right
    // after its last attribute is accepted.
    const size_t end = start + (a.count - 1) * size_t(stride) + size_t(comps * csize);
    if (end > data.size() || end > v.byteOffset + v.byteLength) {
      error = "an accessor reaches past the end of its buffer";
      return false;
    }
  }
  // Extra components in the file are skipped and missing ones keep the zero from assign(), so the
  // output is spaced by `want` whatever the accessor's type.
  const int take = std::min(comps, want);
  for (size_t i = 0; i < a.count; ++i) {
    const unsigned char* p = data.data() + start + i * size_t(stride);
    for (int c = 0; c < take; ++c)
      out[i * size_t(want) + size_t(c)] = normalizedComponent(p + c * csize, a.componentType, a.normalized);
  }
  return true;
}

// Dividing each column by its scale leaves a pure rotation, so no part of s may be zero. The
// branches pick a quaternion component that is well away from zero, since the others are divided
// by it. The identity has trace 3, so k = 4 and w = 1; a half turn about X has trace -1 and takes
// the second branch, where k = 4 and x = 1.
Quat quatFromMatrix(const Mat4& m, Vec3 s) {
  float r[3][3];
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col) r[row][col] = m.at(row, col) / (col == 0 ? s.x : col == 1 ? s.y : s.z);
  float trace = r[0][0] + r[1][1] + r[2][2];
  Quat q;
  if (trace > 0) {
    float k = std::sqrt(trace + 1) * 2;
    q = {0.25f * k, (r[2][1] - r[1][2]) / k, (r[0][2] - r[2][0]) / k, (r[1][0] - r[0][1]) / k};
  } else if (r[0][0] > r[1][1] && r[0][0] > r[2][2]) {
    float k = std::sqrt(1 + r[0][0] - r[1][1] - r[2][2]) * 2;
    q = {(r[2][1] - r[1][2]) / k, 0.25f * k, (r[0][1] + r[1][0]) / k, (r[0][2] + r[2][0]) / k};
  } else if (r[1][1] > r[2][2]) {
    float k = std::sqrt(1 + r[1][1] - r[0][0] - r[2][2]) * 2;
    q = {(r[0][2] - r[2][0]) / k, (r[0][1] + r[1][0]) / k, 0.25f * k, (r[1][2] + r[2][1]) / k};
  } else {
    float k = std::sqrt(1 + r[2][2] - r[0][0] - r[1][1]) * 2;
    q = {(r[1][0] - r[0][1]) / k, (r[0][2] + r[2][0]) / k, (r[1][2] + r[2][1]) / k, 0.25f * k};
  }
  return normalize(q);
}

// A full 16-value matrix takes precedence and is split into translation, rotation and scale,
// because clips animate those parts separately. Otherwise each part the node leaves out keeps
// NodePose's default.
NodePose restOf(const tinygltf::Node& n) {
  NodePose p;
  if (n.matrix.size() == 16) {
    Mat4 m;
    for (int i = 0; i < 16; ++i) m.m[size_t(i)] = float(n.matrix[size_t(i)]);
    p.t = {m.at(0, 3), m.at(1, 3), m.at(2, 3)};
    auto col = [&](int c) { return length(Vec3{m.at(0, c), m.at(1, c), m.at(2, c)}); };
    p.s = {col(0), col(1), col(2)};
    // A column of zero length would make quatFromMatrix() divide by zero, so the rotation then
    // stays at its default.
    if (p.s.x > 0 && p.s.y > 0 && p.s.z > 0) p.r = quatFromMatrix(m, p.s);
    return p;
  }
  if (n.translation.size() == 3) p.t = {float(n.translation[0]), float(n.translation[1]), float(n.translation[2])};
  // glTF stores x, y, z, w while Quat takes w first, hence the index 3 in front.
  if (n.rotation.size() == 4)
    p.r = normalize(Quat{float(n.rotation[3]), float(n.rotation[0]), float(n.rotation[1]), float(n.rotation[2])});
  if (n.scale.size() == 3) p.s = {float(n.scale[0]), float(n.scale[1]), float(n.scale[2])};
  return p;
}

// Gathers separate attribute arrays into interleaved vertices and makes sure there is an index
// list. Positions are required and set the vertex count that the other attributes must match. On
// failure `out` may be partly filled, so the caller has to discard it.
bool readPrimitive(const tinygltf::Model& g, const tinygltf::Primitive& src, int node, int skin, ModelPrimitive& out,
                   std::string& error) {
  auto attr = [&](const char* name) {
    auto it = src.attributes.find(name);
    return it == src.attributes.end() ? -1 : it->second;
  };
  int pos = attr("POSITION");
  if (pos < 0) {
    error = "a mesh has no positions";
    return false;
  }
  std::vector<float> p, n, uv, j, w;
  size_t count = 0, c2 = 0;
  if (!readAccessor(g, pos, 3, p, count, error)) return false;
  // An absent attribute counts as success and leaves its vector empty, which is how the vertex
  // loop knows to use a default. False means the data is there but unusable, with `error` already
  // set.
  auto optional = [&](const char* name, int want, std::vector<float>& v) {
    int a = attr(name);
    if (a < 0) return true;
    if (!readAccessor(g, a, want, v, c2, error)) return false;
    if (c2 != count) {
      error = std::string("a mesh's ") + name + " count differs from its positions";
      return false;
    }
    return true;
  };
  if (!optional("NORMAL", 3, n) || !optional("TEXCOORD_0", 2, uv)) return false;
  if (skin >= 0 && (!optional("JOINTS_0", 4, j) || !optional("WEIGHTS_0", 4, w))) return false;
  out.vertices.resize(count);
  for (size_t i = 0; i < count; ++i) {
    ModelVertex& v = out.vertices[i];
    std::memcpy(v.position, &p[i * 3], sizeof v.position);
    if (!n.empty())
      std::memcpy(v.normal, &n[i * 3], sizeof v.normal);
    else
      v.normal[0] = v.normal[2] = 0, v.normal[1] = 1;
    if (!uv.empty())
      std::memcpy(v.uv, &uv[i * 2], sizeof v.uv);
    else
      v.uv[0] = v.uv[1] = 0;
    std::fill(std::begin(v.joints), std::end(v.joints), 0.0f);
    std::fill(std::begin(v.weights), std::end(v.weights), 0.0f);
    // Joints count only together with weights. If either is absent, both stay zero in the vertex.
    if (!j.empty() && !w.empty()) {
      // Weights are scaled to sum to 1, so 2, 1, 1, 0 becomes 0.5, 0.25, 0.25, 0. When they sum to
      // zero the first joint takes full weight, which avoids a division by zero.
      float sum = 0;
      for (int k = 0; k < 4; ++k) sum += w[i * 4 + size_t(k)];
      for (int k = 0; k < 4; ++k) {
        v.joints[k] = j[i * 4 + size_t(k)];
        v.weights[k] = sum > 0 ? w[i * 4 + size_t(k)] / sum : (k == 0 ? 1.0f : 0.0f);
      }
    }
  }
  if (src.indices >= 0) {
    std::vector<float> idx;
    size_t ni = 0;
    if (!readAccessor(g, src.indices, 1, idx, ni, error)) return false;
    out.indices.reserve(ni);
    for (float f : idx) out.indices.push_back(uint32_t(f));
  } else {
    // Without an index list the vertices are used in file order, three to a triangle.
    for (size_t i = 0; i < count; ++i) out.indices.push_back(uint32_t(i));
  }
  // Integer division drops an incomplete last triangle: 8 indices become 6. triangleCount() can
  // then divide by 3 exactly.
  out.indices.resize(out.indices.size() / 3 * 3);
  for (uint32_t i : out.indices)
    if (i >= count) {
      error = "a mesh's index points past its vertices";
      return false;
    }
  out.material = src.material;
  out.node = node;
  out.skin = skin;
  return true;
}

}  // namespace

// A linear search that returns the first match when names repeat, or -1 when there is none.
int ModelData::findNode(std::string_view name) const {
  for (size_t i = 0; i < nodes.size(); ++i)
    if (nodes[i].name == name) return int(i);
  return -1;
}

int ModelData::findClip(std::string_view name) const {
  for (size_t i = 0; i < clips.size(); ++i)
    if (clips[i].name == name) return int(i);
  return -1;
}

size_t ModelData::triangleCount() const {
  size_t n = 0;
  for (const ModelPrimitive& p : primitives) n += p.indices.size() / 3;
  return n;
}

// Each failing return sets `error` first, and the partly built model is dropped with it.
std::optional<ModelData> loadModel(const std::filesystem::path& path, std::string& error) {
  tinygltf::TinyGLTF loader;
  loader.SetImageLoader(&decodeImage, nullptr);
  tinygltf::Model g;
  std::string err, warn;
  std::error_code ec;
  // The error_code overload reports a failed file query as "not a regular file" instead of
  // throwing.
  if (!std::filesystem::is_regular_file(path, ec)) {
    error = "no model file " + path.string();
    return std::nullopt;
  }
  std::string ext = path.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  // Only the extension decides, in any letter case: .gltf is read as JSON text and everything else
  // as the binary form.
  bool ok = ext == ".gltf" ? loader.LoadASCIIFromFile(&g, &err, &warn, path.string())
                           : loader.LoadBinaryFromFile(&g, &err, &warn, path.string());
  if (!ok) {
    while (!err.empty() && err.back() == '\n') err.pop_back();
    error = path.string() + ": " + (err.empty() ? "not a glTF model" : err);
    return std::nullopt;
  }

  ModelData m;
  m.nodes.resize(g.nodes.size());
  for (size_t i = 0; i < g.nodes.size(); ++i) {
    m.nodes[i].name = g.nodes[i].name;
    m.nodes[i].rest = restOf(g.nodes[i]);
  }
  for (size_t i = 0; i < g.nodes.size(); ++i)
    for (int c : g.nodes[i].children) {
      // A parent that is already set means two nodes claim the same child, or one lists it twice.
      // Refusing that here gives each node at most one parent, which the walk below needs to visit
      // it once.
      if (c < 0 || size_t(c) >= g.nodes.size() || m.nodes[size_t(c)].parent >= 0 || size_t(c) == i) {
        error = path.string() + ": the node tree is broken";
        return std::nullopt;
      }
      m.nodes[size_t(c)].parent = int(i);
    }
  // Parents before children; a cycle leaves nodes unvisited and is refused.
  std::vector<char> seen(m.nodes.size(), 0);
  std::function<void(int)> visit = [&](int n) {
    seen[size_t(n)] = 1;
    m.order.push_back(n);
    for (int c : g.nodes[size_t(n)].children) visit(c);
  };
  // Starting only from parentless nodes guarantees the recursion ends. If nodes 1 and 2 name each
  // other as children, both have a parent, neither is reached, and `order` comes out shorter than
  // `nodes`.
  for (size_t i = 0; i < m.nodes.size(); ++i)
    if (m.nodes[i].parent < 0) visit(int(i));
  if (m.order.size() != m.nodes.size()) {
    error = path.string() + ": the node tree has a loop";
    return std::nullopt;
  }

  for (const tinygltf::Image& im : g.images) {
    ModelImage out;
    if (im.width > 0 && im.height > 0 && im.component == 4 && im.bits == 8 &&
        im.image.size() == size_t(im.width) * size_t(im.height) * 4) {
      out.width = im.width;
      out.height = im.height;
      out.rgba = im.image;
    }
    // An image in an unexpected format is still added, but empty, so that image numbers keep
    // matching the file's. The material loop below checks for empty pixels and then leaves its
    // image unset.
    m.images.push_back(std::move(out));
  }
  for (const tinygltf::Material& mat : g.materials) {
    ModelMaterial out;
    const auto& f = mat.pbrMetallicRoughness.baseColorFactor;
    for (size_t i = 0; i < 4 && i < f.size(); ++i) out.baseColor[i] = float(f[i]);
    int tex = mat.pbrMetallicRoughness.baseColorTexture.index;
    if (tex >= 0 && size_t(tex) < g.textures.size()) {
      // A material names a texture and the texture names an image; only the image number is kept.
      int src = g.textures[size_t(tex)].source;
      if (src >= 0 && size_t(src) < m.images.size() && !m.images[size_t(src)].rgba.empty()) out.image = src;
    }
    out.blend = mat.alphaMode == "BLEND";
    m.materials.push_back(out);
  }
  for (const tinygltf::Skin& s : g.skins) {
    ModelSkin out;
    out.joints = s.joints;
    for (int jn : out.joints)
      if (jn < 0 || size_t(jn) >= m.nodes.size()) {
        error = path.string() + ": a skin names a node that does not exist";
        return std::nullopt;
      }
    // Starts as identity matrices, which remain for any joint the file gives no matrix for.
    out.inverseBind.assign(out.joints.size(), Mat4{});
    if (s.inverseBindMatrices >= 0) {
      std::vector<float> v;
      size_t n = 0;
      if (!readAccessor(g, s.inverseBindMatrices, 16, v, n, error)) {
        error = path.string() + ": " + error;
        return std::nullopt;
      }
      // Both sides are column-major, so the 16 floats are copied straight across. Surplus matrices
      // are ignored.
      for (size_t i = 0; i < n && i < out.joints.size(); ++i)
        std::copy(v.begin() + ptrdiff_t(i * 16), v.begin() + ptrdiff_t(i * 16 + 16), out.inverseBind[i].m.begin());
    }
    m.skins.push_back(std::move(out));
  }
  // Meshes are read once for each node that uses them, because a primitive records its own node
  // and skin. A mesh shared by two nodes is therefore stored twice.
  for (size_t i = 0; i < g.nodes.size(); ++i) {
    const tinygltf::Node& n = g.nodes[i];
    if (n.mesh < 0) continue;
    if (size_t(n.mesh) >= g.meshes.size()) {
      error = path.string() + ": a node names a mesh that does not exist";
      return std::nullopt;
    }
    // A skin number that is out of range, or a skin with more than kMaxJoints joints, becomes -1;
    // readPrimitive() then skips the joint data and the mesh loads unskinned.
    int skin =
        n.skin >= 0 && size_t(n.skin) < m.skins.size() && m.skins[size_t(n.skin)].joints.size() <= size_t(kMaxJoints)
            ? n.skin
            : -1;
    for (const tinygltf::Primitive& p : g.meshes[size_t(n.mesh)].primitives) {
      if (p.mode != TINYGLTF_MODE_TRIANGLES && p.mode != -1) continue;  // points and lines are not drawn
      ModelPrimitive out;
      if (!readPrimitive(g, p, int(i), skin, out, error)) {
        error = path.string() + ": " + error;
        return std::nullopt;
      }
      if (out.material >= int(m.materials.size())) out.material = -1;
      // Done here because readPrimitive() sees only the skin's number, not its joint count. All
      // four joints are checked, even those with zero weight.
      if (skin >= 0)
        for (const ModelVertex& v : out.vertices)
          for (float jn : v.joints)
            if (jn >= float(m.skins[size_t(skin)].joints.size())) {
              error = path.string() + ": a vertex names a joint its skin does not have";
              return std::nullopt;
            }
      m.primitives.push_back(std::move(out));
    }
  }
  for (const tinygltf::Animation& a : g.animations) {
    ModelClip clip;
    clip.name = a.name;
    for (const tinygltf::AnimationChannel& ch : a.channels) {
      // A channel with a bad node or sampler number is skipped and the rest of the clip still
      // loads, whereas an unreadable accessor further down fails the whole file.
      if (ch.target_node < 0 || size_t(ch.target_node) >= m.nodes.size()) continue;
      if (ch.sampler < 0 || size_t(ch.sampler) >= a.samplers.size()) continue;
      ClipChannel out;
      out.node = ch.target_node;
      int width = 3;
      if (ch.target_path == "translation")
        out.path = ClipChannel::Path::Translation;
      else if (ch.target_path == "rotation")
        out.path = ClipChannel::Path::Rotation, width = 4;
      else if (ch.target_path == "scale")
        out.path = ClipChannel::Path::Scale;
      else
        continue;  // morph weights: not drawn
      const tinygltf::AnimationSampler& s = a.samplers[size_t(ch.sampler)];
      // Any interpolation name other than these two is treated as linear.
      out.interp = s.interpolation == "STEP"          ? ClipChannel::Interp::Step
                   : s.interpolation == "CUBICSPLINE" ? ClipChannel::Interp::CubicSpline
                                                      : ClipChannel::Interp::Linear;
      size_t nt = 0, nv = 0;
      if (!readAccessor(g, s.input, 1, out.times, nt, error) ||
          !readAccessor(g, s.output, width, out.values, nv, error)) {
        error = path.string() + ": " + error;
        return std::nullopt;
      }
      // Cubic spline output holds an in-tangent, a value and an out-tangent for each key, so 5
      // keys need 15 elements.
      size_t per = out.interp == ClipChannel::Interp::CubicSpline ? 3 : 1;
      // sampleClip() counts on this: at least one key, and a value for each. Skipping before the
      // next line also keeps a rejected channel from lengthening the clip.
      if (nt == 0 || nv != nt * per) continue;  // a malformed channel is left out
      clip.duration = std::max(clip.duration, out.times.back());
      clip.channels.push_back(std::move(out));
    }
    m.clips.push_back(std::move(clip));
  }
  return m;
}

ModelPose restPose(const ModelData& m) {
  ModelPose p;
  p.local.reserve(m.nodes.size());
  for (const ModelNode& n : m.nodes) p.local.push_back(n.rest);
  return p;
}

namespace {

// Blends component by component and rescales to unit length. q and -q are the same rotation, so b
// is negated when the dot product is negative; otherwise the blend would take the long way and
// could pass close to zero.
Quat nlerp(Quat a, Quat b, float w) {
  float d = a.w * b.w + a.x * b.x + a.y * b.y + a.z * b.z;
  float s = d < 0 ? -1.0f : 1.0f;  // the shorter way round
  return normalize(
      Quat{a.w + (b.w * s - a.w) * w, a.x + (b.x * s - a.x) * w, a.y + (b.y * s - a.y) * w, a.z + (b.z * s - a.z) * w});
}

Vec3 lerp3(Vec3 a, Vec3 b, float w) { return a + (b - a) * w; }

}  // namespace

// Overwrites only the parts that the clip's channels drive; everything else keeps what `pose` held
// before. Start from restPose() if leftovers of an earlier clip must not show through. Time is not
// wrapped, so looping is up to the caller.
void sampleClip(const ModelData& m, const ModelClip& clip, float time, ModelPose& pose) {
  if (pose.local.size() != m.nodes.size()) pose = restPose(m);
  for (const ClipChannel& ch : clip.channels) {
    const size_t width = ch.path == ClipChannel::Path::Rotation ? 4 : 3;
    const bool cubic = ch.interp == ClipChannel::Interp::CubicSpline;
    // A cubic translation has stride 9 and offset 3, so the value of key 2 starts at float 21.
    // Tangents are skipped and cubic channels are blended linearly between their values.
    const size_t stride = cubic ? width * 3 : width, offset = cubic ? width : 0;  // the value, not a tangent
    auto key = [&](size_t k) { return &ch.values[k * stride + offset]; };
    // Finds the first key later than `time`. With keys at 0, 1, 2 and time 1.5, hi = 2, so a = 1,
    // b = 2 and w = 0.5. Before the first key a and b are both 0, and after the last both are 2,
    // so the end values are held.
    size_t hi = size_t(std::upper_bound(ch.times.begin(), ch.times.end(), time) - ch.times.begin());
    size_t a = hi == 0 ? 0 : hi - 1, b = std::min(hi, ch.times.size() - 1);
    float w = 0;
    // Step channels keep w at 0 and so hold key a until the next one is reached. The 1e-6 floor
    // below guards against two keys at the same time.
    if (a != b && ch.interp != ClipChannel::Interp::Step)
      w = (time - ch.times[a]) / std::max(1e-6f, ch.times[b] - ch.times[a]);
    w = std::clamp(w, 0.0f, 1.0f);
    const float *va = key(a), *vb = key(b);
    NodePose& np = pose.local[size_t(ch.node)];
    switch (ch.path) {
      case ClipChannel::Path::Translation:
        np.t = lerp3({va[0], va[1], va[2]}, {vb[0], vb[1], vb[2]}, w);
        break;
      case ClipChannel::Path::Scale:
        np.s = lerp3({va[0], va[1], va[2]}, {vb[0], vb[1], vb[2]}, w);
        break;
      case ClipChannel::Path::Rotation:
        np.r = nlerp(Quat{va[3], va[0], va[1], va[2]}, Quat{vb[3], vb[0], vb[1], vb[2]}, w);
        break;
    }
  }
}

// A weight of 0 gives a and 1 gives b. Poses of different length are cut to the shorter. `out` may
// be a or b itself, since each field is computed only from the same field of the same node.
void blendPoses(const ModelPose& a, const ModelPose& b, float w, ModelPose& out) {
  out.local.resize(std::min(a.local.size(), b.local.size()));
  for (size_t i = 0; i < out.local.size(); ++i) {
    out.local[i].t = lerp3(a.local[i].t, b.local[i].t, w);
    out.local[i].s = lerp3(a.local[i].s, b.local[i].s, w);
    out.local[i].r = nlerp(a.local[i].r, b.local[i].r, w);
  }
}

// Walks `order`, so a parent's matrix is finished before its children multiply by it. Nodes beyond
// the end of a short pose fall back to their rest placement.
void nodeMatrices(const ModelData& m, const ModelPose& pose, std::vector<Mat4>& out) {
  out.assign(m.nodes.size(), Mat4{});
  for (int n : m.order) {
    const NodePose& p = size_t(n) < pose.local.size() ? pose.local[size_t(n)] : m.nodes[size_t(n)].rest;
    Mat4 local = trsMatrix(p.t, p.r, p.s);
    int parent = m.nodes[size_t(n)].parent;
    out[size_t(n)] = parent >= 0 ? out[size_t(parent)] * local : local;
  }
}

// The inverse bind matrix is applied first and takes a vertex into its joint's own space; the node
// matrix then carries it to where the joint is now. `nodes` must come from nodeMatrices() for the
// same model, as it is indexed by node number. An unknown skin gives an empty list.
void jointMatrices(const ModelData& m, int skin, const std::vector<Mat4>& nodes, std::vector<Mat4>& out) {
  out.clear();
  if (skin < 0 || size_t(skin) >= m.skins.size()) return;
  const ModelSkin& s = m.skins[size_t(skin)];
  out.reserve(s.joints.size());
  for (size_t i = 0; i < s.joints.size(); ++i) out.push_back(nodes[size_t(s.joints[i])] * s.inverseBind[i]);
}

}  // namespace vk
