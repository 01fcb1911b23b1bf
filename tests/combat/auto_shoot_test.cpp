// Auto-fire: the aim ray's length and mask (held weapon or unarmed), what counts as an enemy on
// the hit object, the stretch in front of the camera that is never tested, and the missing
// current weapon. The player stands at the origin facing +z; its camera is 1.6 up, so the ray
// starts 0.8 in front of the camera (the distance to the reference point 0.8 up).
#include <string>
#include <vector>

#include "combat/AutoShoot.h"
#include "combat_fixture.h"
#include "platform/fps_kit/fps_player.h"
#include "platform/fps_kit/player_weapons.h"
#include "platform/fps_kit/weapon.h"
#include "zk/ZK_AttributeTable.h"

// The scene text names FireProbe as a component type, so the type must be registered before a
// scene loads. The fixture header, which cover_test.cpp includes too, leaves this to a source
// file.
VK_REGISTER_COMPONENT(FireProbe)

namespace {

struct Weaponry {
  bool armed = false;  // the slot's weapon is held (else: current but not held)
  float range = 100;
  // 8193 is 8192 + 1, bits 13 and 0, so layers 13 and 0 are hit.
  uint32_t hitMask = 8193;
  bool slot = true;  // false: the weapon set has no slot, so no current weapon
};

// Builds the scene text around one gun that carries the probe beside its weapon. The gun object
// exists even when the slot list is empty, so its count can still be read. The player is on layer
// 8, which neither 8193 nor the armed cases' mask contains. `more` holds further objects,
// separated by commas but without a leading one.
std::string playerScene(const Weaponry& w, const std::string& more) {
  std::string gun = R"({"name": "Gun", "components": [{"type": "Weapon", "damage": 0, "held": )" +
                    std::string(w.armed ? "true" : "false") + ", \"range\": " + std::to_string(w.range) +
                    ", \"hitMask\": " + std::to_string(w.hitMask) + R"(}, {"type": "FireProbe"}]})";
  return R"({"name": "Combat", "objects": [
    {"name": "Player", "layer": 8, "components": [
        {"type": "FpsPlayer", "cameraObject": "Player/Cam", "weapons": "Player/Cam/Weapons"},
        {"type": "AutoShoot", "unarmedCrosshairMask": 1}],
     "children": [{"name": "Cam", "tag": "MainCamera", "position": [0, 1.6, 0], "components": [{"type": "Camera"}],
       "children": [{"name": "Weapons", "components": [{"type": "PlayerWeapons", "player": "Player", "slots": [)" +
         std::string(w.slot ? "\"Player/Cam/Weapons/Gun\"" : "") + R"(]}], "children": [)" + gun + R"(]}]}]})" +
         (more.empty() ? "" : ", " + more) + "]}";
}

// A box 1 deep and 2 wide and tall, centred 1.6 up at distance z, on `layer`, with extra components.
std::string box(const std::string& name, float z, int layer, const std::string& comps = "") {
  // The depth of 1 puts the front face half a unit before `z`. An unarmed ray that starts at 0.8
  // and is 50 long ends at 50.8: a box at 50.5 has its face at 50 and is hit, one at 52 has it at
  // 51.5 and is missed.
  return R"({"name": ")" + name + R"(", "layer": )" + std::to_string(layer) + R"(, "position": [0, 1.6, )" +
         std::to_string(z) + R"(], "components": [{"type": "BoxCollider", "size": [2, 2, 1]})" +
         (comps.empty() ? "" : ", " + comps) + "]}";
}

const std::string kCharacter = R"({"type": "EnemyCharacter", "sightRange": 0})";

struct Case {
  const char* what;
  Weaponry weapon;
  std::string targets;
  bool fires;
};

// The parameter is an index into cases(), so each row runs as a test of its own with a fresh
// fixture.
struct AutoShootCases : CombatTest, ::testing::WithParamInterface<int> {};

// In the two rows with a box at 0.5, its depth of 0.2 makes it span 0.4 to 0.6, wholly before the
// ray's start at 0.8. The same box is therefore no obstacle as a wall and no target as an enemy.
std::vector<Case> cases() {
  // 1u << 9 admits layer 9 alone, which 8193 lacks, so boxes on layers 0 and 9 tell the two masks
  // apart. With a range of 30, the front faces at 19.5 and 39.5 lie within and beyond reach.
  Weaponry unarmed, armed{true, 30, 1u << 9, true};
  return {
      {"unarmed: 50 units past the ray's start reaches an enemy at 50", unarmed, box("E", 50.5f, 0, kCharacter), true},
      {"unarmed: an enemy past 50 units is out of range", unarmed, box("E", 52, 0, kCharacter), false},
      {"unarmed: layer 13 is tested", unarmed, box("E", 10, 13, kCharacter), true},
      {"unarmed: other layers are not, whatever the scene set", unarmed, box("E", 10, 9, kCharacter), false},
      {"armed: the weapon's range", armed, box("E", 20, 9, kCharacter), true},
      {"armed: beyond the weapon's range", armed, box("E", 40, 9, kCharacter), false},
      {"armed: the weapon's mask, not the unarmed one", armed, box("E", 20, 0, kCharacter), false},
      {"a hit box counts", unarmed, box("E", 10, 0, R"({"type": "HitBox"})"), true},
      {"a body part counts through its enemy", unarmed,
       box("E", 10, 13, kCharacter) + ", " + box("Part", 5, 13, R"({"type": "BodyPartDamage", "enemy": "E"})"), true},
      {"a body part without an enemy does not", unarmed, box("Part", 5, 13, R"({"type": "BodyPartDamage"})"), false},
      {"...unless the same object carries a hit box", unarmed,
       box("Part", 5, 13, R"({"type": "BodyPartDamage"}, {"type": "HitBox"})"), true},
      {"a body part's empty reference replaces an enemy character on the same object", unarmed,
       box("Part", 5, 13, kCharacter + R"(, {"type": "BodyPartDamage"})"), false},
      {"a wall before the enemy stops the ray", unarmed, box("Wall", 5, 0) + ", " + box("E", 10, 0, kCharacter), false},
      {"a wall nearer than the reference distance is skipped", unarmed,
       R"({"name": "Near", "position": [0, 1.6, 0.5], "components": [{"type": "BoxCollider", "size": [2, 2, 0.2]}]}, )" +
           box("E", 10, 0, kCharacter),
       true},
      {"an enemy nearer than the reference distance is skipped too", unarmed,
       R"({"name": "E", "position": [0, 1.6, 0.5], "components": [{"type": "BoxCollider", "size": [2, 2, 0.2]}, )" +
           kCharacter + "]}",
       false},
  };
}

TEST_P(AutoShootCases, FiresOnlyWhileTheRayRestsOnAnEnemy) {
  const Case c = cases()[size_t(GetParam())];
  load(playerScene(c.weapon, c.targets));
  frames(4);
  // Nothing moves the camera, so the ray gives the same answer in each frame and an enemy draws
  // one message per frame. Exactly 4 also rules out a late first shot or a second message in a
  // frame.
  EXPECT_EQ(on<FireProbe>("Player/Cam/Weapons/Gun").fires, c.fires ? 4 : 0) << c.what;
}
// Range leaves out its upper end, so the indices run from 0 to the last row, and a new row is
// picked up without a change here.
INSTANTIATE_TEST_SUITE_P(Rays, AutoShootCases, ::testing::Range(0, int(cases().size())));

TEST_F(CombatTest, CreationForcesTheUnarmedMaskAndTakesCameraAndPlayer) {
  load(playerScene({}, ""));
  auto& a = on<AutoShoot>("Player");
  // The scene's mask of 1 would accept layer 0 only and lose layer 13.
  EXPECT_EQ(a.unarmedCrosshairMask, 8193u) << "the scene's 1 never takes effect";
  EXPECT_TRUE(a.canUse);
  EXPECT_EQ(a.mainCamTransform.object(), obj("Player/Cam").ref());
  EXPECT_TRUE(a.player.alive());
}

TEST_F(CombatTest, AWeaponSwitchChangesRangeAndMaskInTheNextFrame) {
  // The front face is at 59.5: past the unarmed ray's end at 50.8, but within the range of 80 that
  // the gun gets below.
  load(playerScene({}, box("E", 60, 13, kCharacter)));  // beyond the unarmed 50
  auto& gun = on<vk::Weapon>("Player/Cam/Weapons/Gun");
  auto& probe = on<FireProbe>("Player/Cam/Weapons/Gun");
  frames(2);
  EXPECT_EQ(probe.fires, 0);
  gun.held = true;
  gun.range = 80;
  on<vk::PlayerWeapons>("Player/Cam/Weapons").switchToSlot(0);  // now held: armed
  frames(1);
  EXPECT_EQ(probe.fires, 1);
  // No weapon switch follows this change, so the count stays at 1 only if the mask is read from
  // the weapon again for the next frame.
  gun.hitMask = 1;  // the held weapon's mask no longer holds layer 13
  frames(1);
  EXPECT_EQ(probe.fires, 1);
}

TEST_F(CombatTest, NoCurrentWeaponSendsNothingAndRaisesNothing) {
  Weaponry none;
  none.slot = false;
  // The enemy at 10 on layer 0 would be hit by the unarmed ray, so a count of 0 comes from the
  // missing weapon and not from a missing target.
  load(playerScene(none, box("E", 10, 0, kCharacter)));
  frames(3);
  EXPECT_EQ(on<FireProbe>("Player/Cam/Weapons/Gun").fires, 0);
  EXPECT_FALSE(on<vk::PlayerWeapons>("Player/Cam/Weapons").currentWeapon.alive());
}

TEST_F(CombatTest, InstanceIsFoundLazilyAndAgainAfterItsObjectIsDestroyed) {
  // The reference is static and outlives a single test; clearing it keeps an earlier test's
  // instance out of the checks below.
  AutoShoot::GlobalRefrence = nullptr;
  load(playerScene({}, ""));
  EXPECT_FALSE(AutoShoot::GlobalRefrence.alive()) << "creation does not register it";
  AutoShoot* first = AutoShoot::Instance();
  EXPECT_EQ(first, &on<AutoShoot>("Player"));
  vk::ObjRef other = vk::createObject("Other");
  vk::GameObject& o = *other;
  AutoShoot& second = o.addComponent<AutoShoot>();
  EXPECT_EQ(AutoShoot::Instance(), first) << "a remembered live instance stays";
  // No frame runs between this and the next lookup, so Instance() must already pass over the
  // destroyed object's component and find the second one.
  vk::destroy(obj("Player").ref());
  EXPECT_EQ(AutoShoot::Instance(), &second);
}

// Reads the attributes from the class information alone, so it needs neither the fixture nor a
// scene.
TEST(AutoShootClass, CarriesItsCollapsedHeaderInCapitals) {
  auto headers = ZK::attributesOf<ZK::ZK_ClassHeaderAttribute>(vk::classInfoOf<AutoShoot>());
  ASSERT_EQ(headers.size(), 1u);
  EXPECT_EQ(headers[0].header, "AUTO SHOOT ENEMIES");
  EXPECT_FALSE(headers[0].openClose);
  EXPECT_EQ(headers[0].iconName, "icon_v2");
  EXPECT_FALSE(headers[0].useHelpBox);
}

}  // namespace
