/*
 * Checks helper functions for layer masks, angles, shared arrays and lists, and object trees. The
 * mask and angle helpers run over tables of input and expected output, the array helpers are
 * judged by content and by pointer identity, and the tree helpers share a fixture that builds one
 * small hierarchy with a repeated name. The tests also fix how absent input is treated, which
 * differs from helper to helper.
 */
#include "zk/ZK_Extensions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/engine_core.h"
#include "support/engine_fixture.h"

namespace {

using vk::Vec3;
using ZK::ZK_Extensions;

struct LayerCase {
  uint32_t mask;
  int layer;
  bool contains;
};

// A layer outside 0 to 31 wraps instead of failing: 33 & 31 = 1, the bit set in mask 2, and -1 &
// 31 = 31, the top bit.
TEST(ZkExtensions, ContainsLayer) {
  for (LayerCase c : {LayerCase{0x80000000u, 31, true}, LayerCase{0x7FFFFFFFu, 31, false}, LayerCase{0, 0, false},
                      LayerCase{1, 0, true}, LayerCase{1u << 13, 13, true}, LayerCase{1u << 13, 12, false},
                      LayerCase{2, 33, true},  // only the low five bits count
                      LayerCase{0x80000000u, -1, true}, LayerCase{0xFFFFFFFFu, 17, true}})
    EXPECT_EQ(ZK_Extensions::ContainsLayer(c.mask, c.layer), c.contains) << c.mask << " layer " << c.layer;
}

struct AngleCase {
  Vec3 in, out;
};

// At most one turn is added or removed, so 600 becomes 240 and stays above 180. Both -180 and 180
// count as in range and are left alone.
TEST(ZkExtensions, NormalizeAngleFoldsOnce) {
  for (AngleCase c : {AngleCase{{181, -181, 0}, {-179, 179, 0}}, AngleCase{{190, 540, 600}, {-170, 180, 240}},
                      AngleCase{{180, -180, 0}, {180, -180, 0}}, AngleCase{{-540, -190, 359}, {-180, 170, -1}}})
    EXPECT_EQ(ZK_Extensions::NormalizeAngle(c.in), c.out) << c.in.x << " " << c.in.y << " " << c.in.z;
}

struct ClampCase {
  float angle, min, max, out;
};

// Whole turns come off before the limits apply: 725 - 720 = 5, while -400 becomes -40 and is then
// raised to 0. Exactly 360 or -360 is kept, which is why 720 gives 360. Of the large inputs,
// 16777080 is 46603 * 360 and folds to 360; 16777200 is 120 past it and just below 2^24, above
// which floats skip whole numbers.
TEST(ZkExtensions, ClampAngleFoldsByTurnsThenClamps) {
  for (ClampCase c :
       {ClampCase{725, -90, 90, 5}, ClampCase{-400, 0, 90, 0}, ClampCase{360, -400, 400, 360},
        ClampCase{-360, -400, 400, -360}, ClampCase{-725, -400, 400, -5}, ClampCase{1000, 0, 360, 280},
        ClampCase{45, 50, 90, 50}, ClampCase{100, 0, 90, 90}, ClampCase{-10, -20, 20, -10},
        ClampCase{1e9f, -400, 400, 280},  // far out: whole turns, not a hang
        // Whole turns fold to a full turn, not to 0, as far as floats hold whole numbers.
        ClampCase{720, -400, 400, 360}, ClampCase{-720, -400, 400, -360}, ClampCase{369000, -400, 400, 360},
        ClampCase{-369000, -400, 400, -360}, ClampCase{369000, 0, 90, 90}, ClampCase{16777080, -400, 400, 360},
        ClampCase{16777200, -400, 400, 120}, ClampCase{368645.5f, -400, 400, 5.5f}})
    EXPECT_EQ(ZK_Extensions::ClampAngle(c.angle, c.min, c.max), c.out) << c.angle;
  // NaN and infinity have no remainder to fold to, so they are refused rather than clamped.
  EXPECT_THROW(ZK_Extensions::ClampAngle(std::nanf(""), 0, 1), std::invalid_argument);
  EXPECT_THROW(ZK_Extensions::ClampAngle(std::numeric_limits<float>::infinity(), 0, 1), std::invalid_argument);
}

TEST(ZkExtensions, DifferenceIsOtherMinusThis) {
  EXPECT_EQ(ZK_Extensions::Difference({1, 2, 3}, {4, 0, 3}), (Vec3{3, -2, 0}));
}

TEST(ZkExtensions, ArraysAndLists) {
  using Ints = std::vector<int>;
  auto empty = std::make_shared<Ints>();
  auto two = std::make_shared<Ints>(Ints{1, 2});
  ZK::Array<int> joined = ZK_Extensions::Append(empty, two);
  EXPECT_EQ(*joined, (Ints{1, 2}));
  // Shared pointers compare by address and their targets by content: the result must be a new
  // array even when one input is empty.
  EXPECT_NE(joined, two);
  EXPECT_EQ(*ZK_Extensions::Append(two, two), (Ints{1, 2, 1, 2}));
  EXPECT_EQ(*two, (Ints{1, 2}));  // inputs unchanged
  try {
    ZK_Extensions::Append(two, ZK::Array<int>());
    ADD_FAILURE() << "an absent array was appended";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "The appended object cannot be null");
  }
  EXPECT_THROW(ZK_Extensions::Append(ZK::Array<int>(), two), std::invalid_argument);

  // Shared elements stay shared.
  auto shared = std::make_shared<int>(7);
  auto ptrs = std::make_shared<std::vector<std::shared_ptr<int>>>(1, shared);
  EXPECT_EQ(ZK_Extensions::vCopy(ptrs)->at(0), shared);

  // An empty list is handed back as it is, so adding to the result also adds to the source; a list
  // with elements gives a new one.
  EXPECT_EQ(ZK_Extensions::vCopy(empty), empty);  // the very same list
  EXPECT_EQ(ZK_Extensions::vCopy(ZK::List<int>()), nullptr);
  auto one = std::make_shared<Ints>(Ints{9});
  ZK::List<int> copy = ZK_Extensions::vCopy(one);
  EXPECT_NE(copy, one);
  EXPECT_EQ(*copy, *one);

  // Absent input differs by helper: vCopy returns null, vToList an empty list, and vToArray
  // throws.
  ZK::List<int> fromAbsent = ZK_Extensions::vToList(ZK::Array<int>());
  ASSERT_NE(fromAbsent, nullptr);
  EXPECT_TRUE(fromAbsent->empty());
  EXPECT_NE(ZK_Extensions::vToList(two), two);
  EXPECT_EQ(*ZK_Extensions::vToArray(two), *two);
  EXPECT_NE(ZK_Extensions::vToArray(two), two);
  EXPECT_THROW(ZK_Extensions::vToArray(ZK::List<int>()), std::invalid_argument);
}

// Root
//   A
//     A1
//       Deep
//     Dup
//   Dup
//   B
struct ZkHierarchyTest : vktest::EngineTest {
  vk::ObjRef root, a, a1, deep, dupInA, dupInRoot, b;
  ZkHierarchyTest() {
    root = vk::createObject("Root");
    // Each child is attached as it is made, and the search test relies on A, with the Dup inside
    // it, standing ahead of the Dup directly under Root.
    auto child = [](vk::ObjRef parent, const char* name) {
      vk::ObjRef o = vk::createObject(name);
      o->transform().setParent(&parent->transform());
      return o;
    };
    a = child(root, "A");
    a1 = child(a, "A1");
    deep = child(a1, "Deep");
    dupInA = child(a, "Dup");
    dupInRoot = child(root, "Dup");
    b = child(root, "B");
  }
  static vk::TransformRef t(vk::ObjRef o) { return vk::TransformRef(o); }
};

// The search goes by name and stops at the first match; the answer is whether that match is the
// object given. A real descendant is therefore denied when a namesake comes earlier.
TEST_F(ZkHierarchyTest, IsChildFindsTheFirstOfItsNameDepthFirst) {
  vk::Transform& r = root->transform();
  EXPECT_TRUE(ZK_Extensions::isChild(r, t(root)));  // itself included
  EXPECT_TRUE(ZK_Extensions::isChild(r, t(deep)));
  EXPECT_TRUE(ZK_Extensions::isChild(r, t(dupInA)));
  EXPECT_FALSE(ZK_Extensions::isChild(r, t(dupInRoot)));  // A/Dup comes first
  EXPECT_FALSE(ZK_Extensions::isChild(a->transform(), t(b)));
  EXPECT_FALSE(ZK_Extensions::isChild(deep->transform(), t(a)));  // not upwards
  EXPECT_FALSE(ZK_Extensions::isChild(r, vk::TransformRef()));
  vk::destroy(b);
  EXPECT_FALSE(ZK_Extensions::isChild(r, t(b)));  // destroyed reads absent
  EXPECT_THROW(ZK_Extensions::isChild(vk::TransformRef(), t(root)), std::invalid_argument);
}

TEST_F(ZkHierarchyTest, SetLayerRecursivelyCoversTheSubtreeOnly) {
  ZK_Extensions::SetLayerRecursively(a, 31);
  for (vk::ObjRef o : {a, a1, deep, dupInA}) EXPECT_EQ(o->layer(), 31) << o->name;
  for (vk::ObjRef o : {root, dupInRoot, b}) EXPECT_EQ(o->layer(), 0) << o->name;
  // Here a layer outside 0 to 31 is refused, where ContainsLayer wraps it.
  EXPECT_THROW(ZK_Extensions::SetLayerRecursively(root, 32), std::invalid_argument);
  EXPECT_THROW(ZK_Extensions::SetLayerRecursively(root, -1), std::invalid_argument);
  EXPECT_EQ(root->layer(), 0);  // refused before anything changed
  EXPECT_EQ(a->layer(), 31);
  EXPECT_THROW(ZK_Extensions::SetLayerRecursively(vk::ObjRef(), 3), std::invalid_argument);
}

TEST_F(ZkHierarchyTest, SetActiveChildrenTouchesDirectChildrenOnly) {
  a1->setActive(false);
  deep->setActive(false);
  ZK_Extensions::SetActiveChildren(a, true);
  EXPECT_TRUE(a1->activeSelf());
  EXPECT_TRUE(dupInA->activeSelf());
  EXPECT_FALSE(deep->activeSelf());  // grandchild as it was
  ZK_Extensions::SetActiveChildren(root, false);
  EXPECT_TRUE(root->activeSelf());
  for (vk::ObjRef o : {a, dupInRoot, b}) EXPECT_FALSE(o->activeSelf()) << o->name;
  // activeSelf is the object's own flag, so A1 still reads active under the inactive A.
  EXPECT_TRUE(a1->activeSelf());
  EXPECT_THROW(ZK_Extensions::SetActiveChildren(vk::ObjRef(), true), std::invalid_argument);
}

}  // namespace
