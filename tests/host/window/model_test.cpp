// Models read through tinygltf and posed on the CPU; no display needed. The tests write their
// own tiny skinned model (arm_model.h).
#include "host/window/model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "host/window/arm_model.h"
#include "host/window/model_library.h"
#include "support/temp_dir.h"

namespace {

// Where the skinned vertex at (0, 2, 0) lands: joint matrices applied as the vertex shader does.
vk::Vec3 skinnedTip(const vk::ModelData& m, const vk::ModelPose& pose) {
  std::vector<vk::Mat4> nodes, joints;
  vk::nodeMatrices(m, pose, nodes);
  vk::jointMatrices(m, m.primitives[0].skin, nodes, joints);
  return vk::transformPoint(joints[1], {0, 2, 0});
}

void expectNear(vk::Vec3 a, vk::Vec3 b, float tol = 1e-3f) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}

struct ModelFile : ::testing::Test {
  vktest::TempDir dir{"varnok_model_test"};
  std::filesystem::path arm(const std::string& clip = "wave") {
    auto p = dir.path / (clip + ".glb");
    vktest::writeArm(p, clip);
    return p;
  }
};

TEST_F(ModelFile, ASkinnedClipBendsTheVerticesOnItsJoint) {
  std::string error;
  auto m = vk::loadModel(arm(), error);
  ASSERT_TRUE(m) << error;
  ASSERT_EQ(m->primitives.size(), 1u);
  EXPECT_EQ(m->primitives[0].skin, 0);
  EXPECT_EQ(m->findNode("Forearm"), 1);
  ASSERT_EQ(m->findClip("wave"), 0);
  EXPECT_FLOAT_EQ(m->clips[0].duration, 1);

  vk::ModelPose pose = vk::restPose(*m);
  expectNear(skinnedTip(*m, pose), {0, 2, 0});  // the bind pose: the mesh as modelled
  // A quarter turn about Z at the elbow (one up) swings the tip from straight up to -X.
  vk::sampleClip(*m, m->clips[0], 1, pose);
  expectNear(skinnedTip(*m, pose), {-1, 1, 0});
  vk::sampleClip(*m, m->clips[0], 0.5f, pose);  // halfway: 45 degrees
  expectNear(skinnedTip(*m, pose), {-std::sqrt(0.5f), 1 + std::sqrt(0.5f), 0});
  vk::sampleClip(*m, m->clips[0], 7, pose);  // past the last key: held there
  expectNear(skinnedTip(*m, pose), {-1, 1, 0});
}

TEST_F(ModelFile, ClipsLoopOrHoldAndSwitchesCrossFade) {
  std::string error;
  auto wave = vk::loadModel(arm(), error);
  auto death = vk::loadModel(arm("death"), error);
  ASSERT_TRUE(wave && death) << error;
  EXPECT_FLOAT_EQ(vk::clipTime(wave->clips[0], 2.25), 0.25f);  // loops
  EXPECT_FLOAT_EQ(vk::clipTime(death->clips[0], 2.25), 1.0f);  // plays once, lies still
  EXPECT_FLOAT_EQ(vk::clipTime(death->clips[0], -1), 0.0f);

  // From the rest pose into the clip's last frame: halfway through the fade the elbow is
  // halfway between (the tip at 45 degrees), and after the fade it is all the clip.
  vk::ClipPlayer p;
  p.reset(-1, 10);
  p.play(0, 11);
  vk::ModelPose out, scratch;
  p.pose(*death, 11 + vk::kFadeSeconds / 2 + 5, out, scratch);  // long after: the held last frame
  expectNear(skinnedTip(*death, out), {-1, 1, 0});
  p.reset(-1, 10);
  p.play(0, 11);
  // Keep the clip at its end while the fade runs: start it a second earlier.
  p.start = 10;
  p.pose(*death, 11 + vk::kFadeSeconds / 2, out, scratch);
  expectNear(skinnedTip(*death, out), {-std::sqrt(0.5f), 1 + std::sqrt(0.5f), 0}, 2e-2f);
  p.play(0, 12);  // the same clip again: no new fade, no restart
  EXPECT_EQ(p.start, 10);
}

TEST_F(ModelFile, BrokenFilesAreRefusedWithAReason) {
  std::string error;
  EXPECT_FALSE(vk::loadModel(dir.path / "absent.glb", error));
  EXPECT_NE(error.find("absent.glb"), std::string::npos) << error;

  auto good = arm();
  std::ifstream in(good, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  for (size_t keep : {size_t(0), size_t(11), bytes.size() / 2, bytes.size() - 8}) {
    auto cut = dir.path / ("cut" + std::to_string(keep) + ".glb");
    std::ofstream(cut, std::ios::binary) << bytes.substr(0, keep);
    error.clear();
    EXPECT_FALSE(vk::loadModel(cut, error)) << keep << " bytes";
    EXPECT_FALSE(error.empty());
  }
  auto text = dir.path / "text.glb";
  std::ofstream(text) << "not a model at all";
  EXPECT_FALSE(vk::loadModel(text, error));
}

TEST(ShippedModels, EveryModelLoadsWithItsPromisedNodesAndClips) {
  namespace fs = std::filesystem;
  int seen = 0;
  for (const auto& e : fs::directory_iterator(fs::path(VARNOK_ASSETS) / "models")) {
    if (e.path().extension() != ".glb") continue;
    ++seen;
    std::string error;
    auto m = vk::loadModel(e.path(), error);
    ASSERT_TRUE(m) << error;
    EXPECT_GT(m->triangleCount(), 0u) << e.path();
    std::string stem = e.path().stem().string();
    if (stem.rfind("gun_", 0) == 0) {
      EXPECT_GE(m->findNode("Muzzle"), 0) << stem;
    }
    if (stem == "soldier" || stem == "enemy") {
      EXPECT_GE(m->findNode("Hand_R"), 0) << stem;
      for (const char* clip : {"idle", "walk", "cover", "fire", "hit", "death"})
        EXPECT_GE(m->findClip(clip), 0) << stem << " " << clip;
      bool skinned = false;
      for (const auto& p : m->primitives) skinned = skinned || p.skin >= 0;
      EXPECT_TRUE(skinned) << stem;
    }
  }
  EXPECT_GT(seen, 0);
}

}  // namespace
