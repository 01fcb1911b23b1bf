/*
 * Checks the ZK attribute classes, the table that records them and what the class registry holds
 * in the end. The first tests build attributes on their own and compare their fields and their
 * static flags. The table test shows how those flags decide what may be added twice and what a
 * derived table takes over. The registry test looks classes up by name and reads their attributes
 * back, and the last tests run in an engine fixture to cover new components, scene values and
 * random draws.
 */
#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <vector>

#include "platform/engine/engine_core.h"
#include "platform/engine/scene_loader.h"
#include "support/engine_fixture.h"
#include "zk/Test.h"
#include "zk/ZK_AttributeTable.h"
#include "zk/ZK_Comment.h"
#include "zk/ZK_EventWithDelay.h"
#include "zk/ZK_MinMaxRange.h"

namespace {

using ZK::ZK_ClassHeaderAttribute;

TEST(ZkClassHeader, BothFormsAndTheRequiredHeader) {
  ZK_ClassHeaderAttribute a("Auto Shoot Enemies", false);
  // The header is stored in upper case, so expectations are written that way whatever the case of
  // the argument.
  EXPECT_EQ(a.header, "AUTO SHOOT ENEMIES");
  EXPECT_FALSE(a.openClose);
  EXPECT_EQ(a.iconName, "icon_v2");
  EXPECT_FALSE(a.useHelpBox);
  EXPECT_EQ(a.helpBoxText, "");

  // With the header alone, openClose defaults to true. Digits and spaces pass through the
  // upper-casing unchanged.
  ZK_ClassHeaderAttribute plain("mIxEd 2b");
  EXPECT_EQ(plain.header, "MIXED 2B");
  EXPECT_TRUE(plain.openClose);

  // A literal second argument must pick the help-box form, not convert to the bool of the first.
  ZK_ClassHeaderAttribute help("Doc", "Read me");
  EXPECT_TRUE(help.openClose);
  EXPECT_TRUE(help.useHelpBox);
  EXPECT_EQ(help.iconName, "icon_v2");
  EXPECT_EQ(help.helpBoxText, "Read me");  // stored unchanged, not upper-cased
  // A std::string has to select the help-box form just as a literal does.
  ZK_ClassHeaderAttribute help2("Doc", std::string("x"));
  EXPECT_TRUE(help2.useHelpBox);

  static_assert(!std::is_default_constructible_v<ZK_ClassHeaderAttribute>);
  // A null pointer would otherwise be accepted where a const char* is, and std::string must not be
  // built from null. These checks keep such a call from compiling.
  static_assert(!std::is_constructible_v<ZK_ClassHeaderAttribute, std::nullptr_t>);
  static_assert(!std::is_constructible_v<ZK_ClassHeaderAttribute, std::nullptr_t, bool>);
}

TEST(ZkAttributes, ConstructorsStoreTheirArgumentsWithTheDefaults) {
  // The one-argument form: everything but the title must keep its default.
  ZK::ZK_EditorToolbarAttribute tab("Objects");
  EXPECT_EQ(tab.title, "Objects");
  EXPECT_EQ(tab.icon, "");
  EXPECT_FALSE(tab.useIcon);
  EXPECT_FALSE(tab.overrideIcon);
  EXPECT_FALSE(tab.overrideChildOrder);
  EXPECT_EQ(tab.order, 0);
  // The constructor's order differs from the fields': iconName lands in icon, and the fourth
  // argument is overrideIcon.
  ZK::ZK_EditorToolbarAttribute full("T", true, "ico", true, false);
  EXPECT_EQ(full.icon, "ico");
  EXPECT_TRUE(full.useIcon);
  EXPECT_TRUE(full.overrideIcon);
  EXPECT_FALSE(full.overrideChildOrder);

  ZK::ZK_ButtonAttribute button("Fire", "Shoot", typeid(int));
  EXPECT_EQ(button.label, "Fire");
  EXPECT_EQ(button.function, "Shoot");
  EXPECT_EQ(button.id, 0);
  EXPECT_TRUE(button.enabledJustInPlayMode);

  ZK_HelpBoxAttribute help("Note");
  EXPECT_EQ(help.text, "Note");
  EXPECT_EQ(help.lineSpace, 0);
  EXPECT_EQ(help.messageType, ZK_HelpBoxAttribute::MessageType::None);
  // The enumerators' numbers are pinned here and their four-byte size below, so reordering them or
  // changing the underlying type fails this test.
  EXPECT_EQ(int(ZK_HelpBoxAttribute::MessageType::Info), 1);
  EXPECT_EQ(int(ZK_HelpBoxAttribute::MessageType::Warning), 2);
  static_assert(sizeof(ZK_HelpBoxAttribute::MessageType) == 4);

  ZK::ZK_HideInInspectorAttribute hide("useFilter");
  EXPECT_EQ(hide.refbooleanProperty, "useFilter");
  EXPECT_FALSE(hide.invertValue);
  EXPECT_TRUE(ZK::ZK_ReadOnlyAttribute().justInPlayMode);

  ZK_ToggleOptionAttribute toggle;
  EXPECT_EQ(toggle.label, "");
  EXPECT_EQ(toggle.falseValue, "No");
  EXPECT_EQ(toggle.trueValue, "Yes");

  ZK::ZK_MinMaxRangeAttribute range(-1, 4);
  EXPECT_EQ(range.minLimit, -1);
  EXPECT_EQ(range.maxLimit, 4);
}

// Compares the static flags of attribute class A. onFields has no parameter because it must be the
// opposite of onClasses: an attribute goes on classes or on fields, not both. The type's name is
// added to each message, since a failure inside this shared helper would not tell which attribute
// it was about.
template <class A>
void expectFlags(bool repeatable, bool inherited, bool onClasses) {
  EXPECT_EQ(A::repeatable, repeatable) << typeid(A).name();
  EXPECT_EQ(A::inherited, inherited) << typeid(A).name();
  EXPECT_EQ(A::onClasses, onClasses) << typeid(A).name();
  EXPECT_EQ(A::onFields, !onClasses) << typeid(A).name();
}

TEST(ZkAttributes, RepeatableAndInheritedAsDefined) {
  // Of the attributes listed, this is the one that goes on classes. The toolbar and the range are
  // the two that neither repeat nor pass to derived classes.
  expectFlags<ZK_ClassHeaderAttribute>(true, true, true);
  expectFlags<ZK::ZK_EditorToolbarAttribute>(false, false, false);
  expectFlags<ZK::ZK_ButtonAttribute>(true, true, false);
  expectFlags<ZK_HelpBoxAttribute>(true, true, false);
  expectFlags<ZK::ZK_HideInInspectorAttribute>(true, true, false);
  expectFlags<ZK::ZK_ReadOnlyAttribute>(true, true, false);
  expectFlags<ZK_ToggleOptionAttribute>(true, true, false);
  expectFlags<ZK::ZK_MinMaxRangeAttribute>(false, false, false);
  static_assert(std::is_base_of_v<vk::FieldDrawerAttribute, ZK::ZK_ButtonAttribute>);
  static_assert(!std::is_base_of_v<vk::FieldDrawerAttribute, ZK_ClassHeaderAttribute>);
}

TEST(ZkAttributeTable, RepeatsInheritsAndReplaces) {
  ZK::AttributeTable base;
  base.onClass(ZK_ClassHeaderAttribute("Base"))
      .onField("f", ZK::ZK_EditorToolbarAttribute("BaseTab"))  // not inherited
      .onField("f", ZK::ZK_ButtonAttribute("a", "A", typeid(void)))
      .onField("f", ZK::ZK_ButtonAttribute("b", "B", typeid(void)));  // repeatable
  // The field already holds a toolbar record and that attribute is not repeatable, so a second one
  // throws. The two buttons recorded beside it are not affected, as the next line checks.
  EXPECT_THROW(base.onField("f", ZK::ZK_EditorToolbarAttribute("Again")), std::logic_error);
  EXPECT_EQ(base.get<ZK::ZK_ButtonAttribute>("f").size(), 2u);

  // Deriving takes over only the inherited attributes: the class header and both buttons come
  // along, the toolbar tab stays behind.
  ZK::AttributeTable derived = ZK::AttributeTable::derivedFrom(base);
  EXPECT_EQ(derived.get<ZK_ClassHeaderAttribute>().at(0).header, "BASE");
  EXPECT_TRUE(derived.get<ZK::ZK_EditorToolbarAttribute>("f").empty());
  EXPECT_EQ(derived.get<ZK::ZK_ButtonAttribute>("f").size(), 2u);
  derived.onClass(ZK_ClassHeaderAttribute("Derived"));  // repeatable: both
  // One inherited header plus one of its own. A repeatable attribute adds to what was inherited
  // and does not replace it.
  EXPECT_EQ(derived.get<ZK_ClassHeaderAttribute>().size(), 2u);

  // An own non-repeatable record replaces the inherited one, and then cannot repeat.
  ZK::AttributeTable hidden;
  // This attribute is inherited but not repeatable, the one combination in which a derived table's
  // record has to displace the base's.
  hidden.onField("g", vk::HideInInspectorAttribute{});
  ZK::AttributeTable again = ZK::AttributeTable::derivedFrom(hidden);
  again.onField("g", vk::HideInInspectorAttribute{});
  EXPECT_EQ(again.get<vk::HideInInspectorAttribute>("g").size(), 1u);
  // The record on the field is now the table's own, no longer an inherited one, so adding another
  // is a real repeat and throws.
  EXPECT_THROW(again.onField("g", vk::HideInInspectorAttribute{}), std::logic_error);
}

// What the registry must hold for one class: its registered name, then the header as stored in
// upper case, the openClose flag and the icon name.
struct HeaderCase {
  const char* cls;
  const char* header;
  bool openClose;
  const char* icon;
};

TEST(ZkAttributes, ThePackageClassesCarryTheirHeadersInTheRegistry) {
  for (HeaderCase h : {HeaderCase{"ZK_Comment", "COMMENT", false, "icon_v2"},
                       HeaderCase{"ZK_EventWithDelay", "EVENTS WITH DELAY", true, "icon_v2"},
                       HeaderCase{"Test", "CONTROLLER", true, "HealthControllerIcon"},
                       HeaderCase{"ZK_SimpleTrigger", "SIMPLETRIGGER", true, "icon_v2"},
                       HeaderCase{"ZK_SimpleCollision", "SIMPLECOLLISION", true, "icon_v2"}}) {
    const vk::ClassInfo* cls = vk::findClass(h.cls);
    // An assertion that ends the test, because cls is dereferenced on the next line.
    ASSERT_NE(cls, nullptr) << h.cls;
    auto headers = ZK::attributesOf<ZK_ClassHeaderAttribute>(*cls);
    // Exactly one header: a second would mean that the base class contributed one of its own, as
    // headers are both repeatable and inherited. The check also has to stop the test before
    // headers[0] is read.
    ASSERT_EQ(headers.size(), 1u) << h.cls;
    EXPECT_EQ(headers[0].header, h.header);
    EXPECT_EQ(headers[0].openClose, h.openClose);
    EXPECT_EQ(headers[0].iconName, h.icon);
    EXPECT_FALSE(headers[0].useHelpBox);
    EXPECT_EQ(headers[0].helpBoxText, "");
    // The header is also the class's only note. The expected text comes from headerNote itself, so
    // this checks that the note is there and not how it is worded.
    EXPECT_EQ(cls->notes, std::vector<std::string>{ZK::headerNote(headers[0])});
    // Inherited from the base: its presentation fields are hidden everywhere.
    for (const char* f : {"openCloseEvents", "openCloseWindow", "selectedToolbar"})
      EXPECT_EQ(ZK::attributesOf<vk::HideInInspectorAttribute>(*cls, f).size(), 1u) << h.cls << "." << f;
  }
  // Dereferenced without a check because the loop above has already asserted that "Test" is
  // registered.
  const vk::ClassInfo& test = *vk::findClass("Test");
  // The two titles are compared letter for letter and differ only in the final y, so they have to
  // change together with the attributes they mirror.
  EXPECT_EQ(ZK::attributesOf<ZK::ZK_EditorToolbarAttribute>(test, "TestObj").at(0).title, "Visility");
  EXPECT_EQ(ZK::attributesOf<ZK::ZK_EditorToolbarAttribute>(test, "TestObj2").at(0).title, "Visilit");
  EXPECT_EQ(ZK::attributesOf<vk::SerializeFieldAttribute>(*vk::findClass("ZK_EventWithDelay"), "events").size(), 1u);
  // The base class carries no header, and so no note either. This agrees with the single header
  // found on each class above.
  EXPECT_TRUE(vk::findClass("ZK_Behaviour")->notes.empty());
  for (const char* relay : {"ZK_SimpleTrigger", "ZK_SimpleCollision"}) {
    const vk::ClassInfo& cls = *vk::findClass(relay);
    EXPECT_EQ(ZK::attributesOf<vk::HideInInspectorAttribute>(cls, "inCollision").size(), 1u) << relay;
    EXPECT_EQ(cls.requiredComponents, std::vector<std::string>{"BoxCollider"}) << relay;
  }

  vk::ClassInfo bogus;
  bogus.name = "Bogus";
  vk::ClassBuilder<ZK::ZK_Behaviour> builder(bogus);
  // The class has no field called "nothing", so attaching a record to that name must throw. A
  // misspelt field name in a table is thereby reported and not silently dropped.
  EXPECT_THROW(ZK::attach(builder, ZK::AttributeTable().onField("nothing", vk::SerializeFieldAttribute{})),
               std::logic_error);
}

// Adds nothing to the engine fixture and only gives these tests a suite name of their own.
struct ZkEngineTest : vktest::EngineTest {};

TEST_F(ZkEngineTest, ANewBehaviourStartsFoldedOnTheFirstTab) {
  vk::GameObject& o = *vk::createObject("o");
  // Pointers to the base let one loop check the plain behaviour and two derived classes, so a
  // derived constructor that changed these defaults would fail too.
  for (ZK::ZK_Behaviour* b :
       std::initializer_list<ZK::ZK_Behaviour*>{&vk::addComponent<ZK::ZK_Behaviour>(o),
                                                &vk::addComponent<ZK::ZK_Comment>(o), &vk::addComponent<::Test>(o)}) {
    EXPECT_FALSE(b->openCloseEvents);
    EXPECT_FALSE(b->openCloseWindow);
    EXPECT_EQ(b->selectedToolbar, 0);
  }
  // And a scene file can set them, as the inspector stores them.
  auto r = vk::parseSceneText(R"({"name": "S", "objects": [{"name": "A", "components": [
      {"type": "Test", "openCloseWindow": true, "selectedToolbar": 1, "TestObj": 5}]}]})",
                              "zk.json");
  // The variant holds either the scene or an error message. The message is read only when the
  // assertion fails, which matters because std::get throws for the alternative that is not held.
  ASSERT_TRUE(std::holds_alternative<vk::SceneFile>(r)) << std::get<std::string>(r);
  engine.activate(std::get<vk::SceneFile>(r));
  ::Test* t = vk::findFirstComponent<::Test>();
  ASSERT_NE(t, nullptr);
  // The Test added to "o" above has the defaults false and 0, so these values can only come from
  // the component in the scene.
  EXPECT_TRUE(t->openCloseWindow);
  EXPECT_EQ(t->selectedToolbar, 1);
  EXPECT_EQ(t->TestObj, 5);
}

TEST_F(ZkEngineTest, MinMaxRangeDrawsWithinItsBounds) {
  // Equal bounds must give back exactly that value. The extra parentheses keep the comma inside
  // the braces from splitting the macro's arguments.
  EXPECT_EQ((ZK::ZK_MinMaxRange{2.5f, 2.5f}.GetRandomValue()), 2.5f);
  ZK::ZK_MinMaxRange r{-1, 3};
  // Both start beyond the opposite end of the range, so the first draw replaces them both: a draw
  // of 0.5 makes lo and hi 0.5.
  float lo = 10, hi = -10;
  for (int i = 0; i < 2000; ++i) {
    float v = r.GetRandomValue();
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  EXPECT_GE(lo, -1);
  EXPECT_LE(hi, 3);
  // The range is 4 wide, so the 0.1 at each end is one fortieth of it. Of 2000 evenly spread draws
  // about 50 land there, and missing an end altogether is practically impossible.
  EXPECT_LT(lo, -0.9f);  // spread over the range, not stuck
  EXPECT_GT(hi, 2.9f);
}

}  // namespace
