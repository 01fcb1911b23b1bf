// Models from glTF files (binary .glb or text .gltf with embedded or neighbouring buffers), read
// through tinygltf, their images decoded through stb_image, and their animations sampled.
//
// Everything here stays in the file's own frame (right-handed, +Y up, front +Z): the renderer
// mirrors X once, in the matrix that places a model in the (left-handed) world, so neither the
// vertices nor the animation keys are converted one by one. Nothing here needs OpenGL, so the
// loading and the sampling are tested without a display.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "host/window/mat4.h"

namespace vk {

struct ModelVertex {
  float position[3];
  float normal[3];
  float uv[2];
  float joints[4];   // joint numbers within the primitive's skin, as floats for the shader
  float weights[4];  // sum to 1 on a skinned primitive, all 0 on a static one
};

struct ModelPrimitive {
  std::vector<ModelVertex> vertices;
  std::vector<uint32_t> indices;  // triangles
  int material = -1;
  int node = -1;  // the node carrying the mesh (its placement, for unskinned primitives)
  int skin = -1;
};

struct ModelMaterial {
  float baseColor[4] = {1, 1, 1, 1};  // linear, as glTF states factors
  int image = -1;                     // base colour image (sRGB), -1 for none
  bool blend = false;                 // alphaMode BLEND
};

struct ModelImage {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;
};

struct NodePose {
  Vec3 t{0, 0, 0};
  Quat r{};
  Vec3 s{1, 1, 1};
};

struct ModelNode {
  std::string name;
  int parent = -1;
  NodePose rest;
};

struct ModelSkin {
  std::vector<int> joints;  // node numbers
  std::vector<Mat4> inverseBind;
};

struct ClipChannel {
  enum class Path : uint8_t { Translation, Rotation, Scale };
  enum class Interp : uint8_t { Linear, Step, CubicSpline };
  int node = -1;
  Path path = Path::Translation;
  Interp interp = Interp::Linear;
  std::vector<float> times;   // seconds, rising
  std::vector<float> values;  // 3 or 4 floats a key; cubic splines keep in-tangent, value, out-tangent
};

struct ModelClip {
  std::string name;
  float duration = 0;
  std::vector<ClipChannel> channels;
};

struct ModelData {
  std::vector<ModelNode> nodes;
  std::vector<int> order;  // node numbers, every parent before its children
  std::vector<ModelPrimitive> primitives;
  std::vector<ModelMaterial> materials;
  std::vector<ModelImage> images;
  std::vector<ModelSkin> skins;
  std::vector<ModelClip> clips;

  int findNode(std::string_view name) const;
  int findClip(std::string_view name) const;
  size_t triangleCount() const;
};

// The most joints a skin may have: their matrices go to the vertex shader as one uniform array,
// and 48 of them leave room for the other uniforms within OpenGL ES 3.0's least promise (256
// vectors).
constexpr int kMaxJoints = 48;

// Reads a model; on failure returns nothing and says why in `error`.
std::optional<ModelData> loadModel(const std::filesystem::path& path, std::string& error);

// Every node's local placement.
struct ModelPose {
  std::vector<NodePose> local;
};

ModelPose restPose(const ModelData& m);
// Sets the nodes the clip animates to their values at `time` (clamped to the clip's keys).
void sampleClip(const ModelData& m, const ModelClip& clip, float time, ModelPose& pose);
// out = a where w = 0, b where w = 1 (translations and scales blend linearly, rotations by the
// shorter way).
void blendPoses(const ModelPose& a, const ModelPose& b, float w, ModelPose& out);
// Each node's placement in the model's frame.
void nodeMatrices(const ModelData& m, const ModelPose& pose, std::vector<Mat4>& out);
// The matrices a skin's vertices are drawn with, given the node matrices: joint * inverse bind.
void jointMatrices(const ModelData& m, int skin, const std::vector<Mat4>& nodes, std::vector<Mat4>& out);

// The mirror between the file's right-handed frame and the world's left-handed one (X flips).
inline Mat4 mirrorX() {
  Mat4 s;
  s.at(0, 0) = -1;
  return s;
}

}  // namespace vk
