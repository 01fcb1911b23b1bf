// A tiny skinned model the window tests write for themselves: a two-joint arm (a root and a
// forearm one unit up) whose one triangle hangs on the forearm, with one clip that turns the
// forearm a quarter turn about Z in 1 s.
#pragma once

#include <gtest/gtest.h>
#include <tiny_gltf.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace vktest {

template <class T>
inline int addView(tinygltf::Model& g, const std::vector<T>& data) {
  auto& buf = g.buffers[0].data;
  while (buf.size() % 4) buf.push_back(0);
  tinygltf::BufferView v;
  v.buffer = 0;
  v.byteOffset = buf.size();
  v.byteLength = data.size() * sizeof(T);
  const auto* p = reinterpret_cast<const unsigned char*>(data.data());
  buf.insert(buf.end(), p, p + v.byteLength);
  g.bufferViews.push_back(v);
  return int(g.bufferViews.size() - 1);
}

inline int addAccessor(tinygltf::Model& g, int view, int componentType, int type, size_t count) {
  tinygltf::Accessor a;
  a.bufferView = view;
  a.componentType = componentType;
  a.type = type;
  a.count = count;
  g.accessors.push_back(a);
  return int(g.accessors.size() - 1);
}

// Writes the arm model; `clipName` names its one clip.
inline void writeArm(const std::filesystem::path& path, const std::string& clipName) {
  tinygltf::Model g;
  g.asset.version = "2.0";
  g.buffers.resize(1);
  // Three vertices at the forearm's height, all on joint 1.
  std::vector<float> pos = {0, 1, 0, 1, 1, 0, 0, 2, 0}, nrm = {0, 0, 1, 0, 0, 1, 0, 0, 1};
  std::vector<uint16_t> joints = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}, idx = {0, 1, 2};
  std::vector<float> weights = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  // Inverse binds: the root at the origin, the forearm one up.
  std::vector<float> ibm = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0,  0, 1,
                            1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, -1, 0, 1};
  const float h = std::sqrt(0.5f);
  std::vector<float> times = {0, 1}, turns = {0, 0, 0, 1, 0, 0, h, h};  // x y z w: none, then 90 degrees about Z
  tinygltf::Primitive prim;
  prim.attributes["POSITION"] = addAccessor(g, addView(g, pos), TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC3, 3);
  g.accessors.back().minValues = {0, 1, 0};
  g.accessors.back().maxValues = {1, 2, 0};
  prim.attributes["NORMAL"] = addAccessor(g, addView(g, nrm), TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC3, 3);
  prim.attributes["JOINTS_0"] =
      addAccessor(g, addView(g, joints), TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT, TINYGLTF_TYPE_VEC4, 3);
  prim.attributes["WEIGHTS_0"] =
      addAccessor(g, addView(g, weights), TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC4, 3);
  prim.indices = addAccessor(g, addView(g, idx), TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT, TINYGLTF_TYPE_SCALAR, 3);
  prim.mode = TINYGLTF_MODE_TRIANGLES;
  tinygltf::Mesh mesh;
  mesh.primitives.push_back(prim);
  g.meshes.push_back(mesh);
  tinygltf::Node root, arm, skinned;
  root.name = "Root";
  root.children = {1};
  arm.name = "Forearm";
  arm.translation = {0, 1, 0};
  skinned.name = "Skin";
  skinned.mesh = 0;
  skinned.skin = 0;
  g.nodes = {root, arm, skinned};
  tinygltf::Skin skin;
  skin.joints = {0, 1};
  skin.inverseBindMatrices = addAccessor(g, addView(g, ibm), TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_MAT4, 2);
  g.skins.push_back(skin);
  tinygltf::Animation anim;
  anim.name = clipName;
  tinygltf::AnimationSampler s;
  s.input = addAccessor(g, addView(g, times), TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_SCALAR, 2);
  g.accessors.back().minValues = {0};
  g.accessors.back().maxValues = {1};
  s.output = addAccessor(g, addView(g, turns), TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC4, 2);
  s.interpolation = "LINEAR";
  anim.samplers.push_back(s);
  tinygltf::AnimationChannel ch;
  ch.sampler = 0;
  ch.target_node = 1;
  ch.target_path = "rotation";
  anim.channels.push_back(ch);
  g.animations.push_back(anim);
  g.scenes.push_back({});
  g.scenes[0].nodes = {0, 2};
  tinygltf::TinyGLTF w;
  ASSERT_TRUE(w.WriteGltfSceneToFile(&g, path.string(), true, true, false, true));
}

}  // namespace vktest
