// The gun table: one data file that the menu's cards and display, and the player's weapon slots,
// all read; a bad file is refused whole, naming the field, and leaves the scenes' own figures.
#include "platform/fps_kit/guns.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "app/game_names.h"
#include "host/headless/driver.h"
#include "menu/GuiManager.h"
#include "platform/engine/scene_loader.h"
#include "platform/fps_kit/player_weapons.h"
#include "platform/fps_kit/weapon.h"
#include "platform/media/model_renderer.h"
#include "support/scene_fixture.h"
#include "support/temp_dir.h"

namespace {

vk::DriverOptions gameScene(const char* scene) {
  vk::DriverOptions o;
  o.names = vk::varnokNames();
  o.engine.sceneDirs = {VARNOK_ASSETS "/scenes"};
  o.startScene = scene;
  o.tracePath = "/dev/null";
  return o;
}

// Asks the direct children in order and takes the first one where a renderer is found. Otherwise
// it gives "none", so a missing model shows as a readable mismatch.
std::string modelUnder(vk::GameObject& o) {
  for (size_t i = 0; i < o.transform().childCount(); ++i)
    if (auto* m = o.transform().child(i).gameObject().findComponent<vk::ModelRenderer>()) return m->model;
  return "none";
}

// Paging through the gun panel: every card names its gun and shows its figures, the price label
// its price, the display its model.
TEST(Guns, EveryMenuCardAgreesWithItsGun) {
  vk::Driver d(gameScene("MainMenu"));
  d.execute("frames 1");
  d.execute("tap Canvas/MainMenu/MainPanel/Play");
  d.execute("frames 1");
  const std::vector<vk::GunSpec>* guns = vk::gunTable();
  ASSERT_NE(guns, nullptr);
  GuiManager& menu = *GuiManager::instance;
  ASSERT_EQ(menu.Train.size(), guns->size());
  ASSERT_EQ(menu.TrainSpecs.size(), guns->size());
  for (size_t i = 0; i < guns->size(); ++i) {
    const vk::GunSpec& g = (*guns)[i];
    SCOPED_TRACE(g.name);
    vk::GameObject& card = *menu.TrainSpecs[i];
    // The panel opens on gun 0 and each pass ends with one tap on Next, so in pass i the card of
    // gun i has to be the one showing. A Next that skipped or repeated a card would fail here.
    ASSERT_TRUE(card.activeInHierarchy());
    auto& gc = card.getComponent<vk::GunCard>();
    EXPECT_EQ(gc.gun, int(i));
    EXPECT_EQ(gc.nameLabel->text, g.name);
    const std::string& stats = gc.statsLabel->text;
    // The space, unit or newline after a figure closes the number: a bare "Damage 3" would also be
    // found in "Damage 30".
    for (std::string figure :
         {"Damage " + vk::formatFloat(g.damage) + " ", "Fire rate " + vk::formatFloat(g.rateOfFire) + "/s",
          "Range " + vk::formatFloat(g.range) + " m", "Magazine " + std::to_string(g.magazine) + "\n",
          "Reload " + vk::formatFloat(g.reloadTime) + " s"})
      EXPECT_NE(stats.find(figure), std::string::npos) << figure << " in " << stats;
    // One label serves all the cards, so it must be read before the tap moves on to the next gun.
    EXPECT_EQ(menu.Text1->text, std::to_string(g.price));
    EXPECT_EQ(modelUnder(*menu.Train[i]), g.model);
    d.execute("tap Canvas/MainMenu/TrainPanel/Next");
  }
}

// The menu's prices are the program's fixed table, and the guns feel different: no two alike.
TEST(Guns, TheTableKeepsThePricesAndNoTwoGunsAreAlike) {
  vk::Driver d(gameScene("MainMenu"));
  d.execute("frames 1");
  const std::vector<vk::GunSpec>* guns = vk::gunTable();
  ASSERT_NE(guns, nullptr);
  ASSERT_EQ(guns->size(), 6u);
  // Indexed by gun number, which is why the table's size is asserted to be 6 first.
  const int prices[] = {0, 2000, 3000, 4000, 5000, 6000};
  for (size_t i = 0; i < guns->size(); ++i) {
    EXPECT_EQ((*guns)[i].price, prices[i]) << i;
    for (size_t j = 0; j < i; ++j) {
      const vk::GunSpec &a = (*guns)[i], &b = (*guns)[j];
      EXPECT_NE(a.sound, b.sound) << a.name << " and " << b.name;
      EXPECT_NE(a.model, b.model) << a.name << " and " << b.name;
      // One shared figure is enough to fail: two guns with equal damage are refused even if their
      // magazines differ. Range and reload time aren't compared, so guns may share those.
      EXPECT_FALSE(a.damage == b.damage || a.rateOfFire == b.rateOfFire || a.magazine == b.magazine)
          << a.name << " and " << b.name << " share a figure";
    }
  }
}

// Slot i + 3 of the player's weapons is menu gun i, with the table's figures and model.
TEST(Guns, EveryWeaponSlotOfAMenuGunFiresAsTheTableSays) {
  vk::Driver d(gameScene("GamePlay"));
  d.execute("frames 1");
  const std::vector<vk::GunSpec>* guns = vk::gunTable();
  ASSERT_NE(guns, nullptr);
  vk::PlayerWeapons& set = *vk::findFirstComponent<vk::PlayerWeapons>();
  // The three slots before the menu guns have no row in the table, so six guns need nine slots. A
  // gun added to the table without a slot in the scene stops here, before the loop can index past
  // the end.
  ASSERT_EQ(set.slots.size(), guns->size() + 3);
  for (size_t i = 0; i < guns->size(); ++i) {
    const vk::GunSpec& g = (*guns)[i];
    SCOPED_TRACE(g.name);
    vk::Weapon& w = *set.slots[i + 3];
    d.engine().setActive(w.gameObject(), true);  // a slot takes its figures when first shown
    EXPECT_FLOAT_EQ(w.damage, g.damage);
    EXPECT_FLOAT_EQ(w.rateOfFire, g.rateOfFire);
    EXPECT_FLOAT_EQ(w.range, g.range);
    EXPECT_EQ(w.magazine, g.magazine);
    EXPECT_FLOAT_EQ(w.reloadTime, g.reloadTime);
    EXPECT_EQ(modelUnder(w.gameObject()), g.model);
  }
}

TEST(Guns, ABadTableIsRefusedNamingTheGunAndTheField) {
  const std::string good =
      R"({"name": "P", "price": 0, "damage": 30, "rateOfFire": 6, "range": 50, "magazine": 12, "reloadTime": 0,)"
      R"( "sound": "gun_pistol", "model": "models/gun_1.glb"})";
  // Edits the second of two otherwise equal guns, so the messages below say gun 1, counting from
  // 0. The text in "from" must occur in the good row: find would otherwise give npos, and replace
  // would throw.
  auto with = [&](const std::string& from, const std::string& to) {
    std::string g = good;
    g.replace(g.find(from), from.size(), to);
    return R"({"guns": [)" + good + ", " + g + "]}";
  };
  struct Case {
    std::string text;
    const char* message;
  };
  // Each message is a fragment looked up in the whole error. The table with "extra" is empty too,
  // yet the unknown key must be reported; likewise renaming "range" leaves that field missing, yet
  // the message must name "reach".
  const Case cases[] = {
      {"[]", "needs a \"guns\" array"},
      {R"({"guns": []})", "lists 0 guns; the menu takes 1 to 6"},
      {R"({"guns": [)" + good + "," + good + "," + good + "," + good + "," + good + "," + good + "," + good + "]}",
       "lists 7 guns"},
      {R"({"guns": [], "extra": 1})", "unknown key \"extra\""},
      {with("\"damage\": 30", "\"damage\": 0"), "gun 1: \"damage\" must be a number above 0"},
      {with("\"magazine\": 12", "\"magazine\": 1.5"), "gun 1: \"magazine\" must be a whole number from 1"},
      {with("\"price\": 0", "\"price\": -5"), "gun 1: \"price\" must be a whole number from 0"},
      {with("\"reloadTime\": 0", "\"reloadTime\": -1"), "gun 1: \"reloadTime\" must be a number above 0 or 0"},
      {with("\"name\": \"P\"", "\"name\": 7"), "gun 1: \"name\" must be a non-empty string"},
      {with(", \"sound\": \"gun_pistol\"", ""), "gun 1: missing \"sound\""},
      {with("\"range\"", "\"reach\""), "gun 1: unknown field \"reach\""},
  };
  for (const Case& c : cases) {
    auto v = vk::parseDataText(c.text, "guns.json");
    // The text has to parse as data first, so that the refusal checked below comes from parseGuns
    // and not from broken syntax.
    ASSERT_TRUE(std::holds_alternative<vk::Value>(v)) << c.text;
    auto r = vk::parseGuns(std::get<vk::Value>(v), "guns.json");
    ASSERT_TRUE(std::holds_alternative<std::string>(r)) << c.text;
    EXPECT_NE(std::get<std::string>(r).find(c.message), std::string::npos) << std::get<std::string>(r);
  }
  // The same helper with a harmless change must pass. Two guns alike in all but name are accepted,
  // so parseGuns itself asks for no differences between guns.
  auto r = vk::parseGuns(std::get<vk::Value>(vk::parseDataText(with("\"P\"", "\"Q\""), "guns.json")), "guns.json");
  ASSERT_TRUE((std::holds_alternative<std::vector<vk::GunSpec>>(r)));
  EXPECT_EQ(std::get<std::vector<vk::GunSpec>>(r)[1].name, "Q");
}

// A scene directory's own data replaces the built-in table; a bad one is traced once and the
// scene's figures stand.
struct GunFileTest : vktest::SceneTest {
  static vk::EngineOptions withScenes(const std::filesystem::path& dir) {
    vk::EngineOptions o = vktest::engineOptions(0.05, 7);
    o.sceneDirs = {VARNOK_ASSETS "/scenes", dir};
    return o;
  }
  vktest::TempDir dir;
  // The base class is built before dir, so the temporary path can't be passed here. The first
  // engine gets a fixed path, and useDir builds the engine that the test really looks at.
  GunFileTest() : vktest::SceneTest(withScenes("/nonexistent")) {}
  void useDir(const std::string& gunsJson) {
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // new engine can read it.
    std::ofstream(dir.path / "guns.json") << gunsJson;
    // Destroys the old engine before the next is made; the assignment alone would build the second
    // while the first still lived.
    engine.reset();
    engine = std::make_unique<vk::Engine>(withScenes(dir.path));
    vk::installServices(*engine);
    load(R"({"name": "Range", "objects": [{"name": "Gun", "components": [
           {"type": "Weapon", "damage": 5, "magazine": 3}, {"type": "MenuGun", "index": 0}]}]})");
    frames(1);
  }
  int errorLines() {
    int n = 0;
    for (auto& l : engine->trace().lines()) n += l.text.rfind("error ", 0) == 0;
    return n;
  }
};

TEST_F(GunFileTest, ALaterScenesFolderReplacesTheTableAndABadOneLeavesTheScenesFigures) {
  useDir(R"({"guns": [{"name": "Nailer", "price": 0, "damage": 7, "rateOfFire": 2, "range": 9, "magazine": 40,
             "reloadTime": 1, "sound": "gun_smg", "model": "models/gun_2.glb"}]})");
  EXPECT_FLOAT_EQ(on<vk::Weapon>("Gun").damage, 7);
  EXPECT_EQ(on<vk::Weapon>("Gun").magazine, 40);
  EXPECT_EQ(errorLines(), 0);

  // Fields are missing after the name, and "price" is the one the error must report. The whole
  // table is refused, so the weapon keeps the 5 and 3 written in the scene.
  useDir(R"({"guns": [{"name": "Nailer"}]})");
  EXPECT_FLOAT_EQ(on<vk::Weapon>("Gun").damage, 5);
  EXPECT_EQ(on<vk::Weapon>("Gun").magazine, 3);
  ASSERT_EQ(errorLines(), 1);
  std::string line;
  for (auto& l : engine->trace().lines())
    if (l.text.rfind("error ", 0) == 0) line = l.text;
  EXPECT_NE(line.find("guns.json: gun 0: missing \"price\""), std::string::npos) << line;
  // Another gun made later reads the same refused table and traces nothing more.
  vk::GameObject& more = *vk::createObject("More");
  vk::addComponent<vk::MenuGun>(more);
  frames(1);
  EXPECT_EQ(errorLines(), 1);
}

}  // namespace
