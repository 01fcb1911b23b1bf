#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/android/bridge.h"

using namespace vk::android;

namespace {

// A bridge whose trace lines are collected, plus the share routine as the game runs it.
struct BridgeFixture : ::testing::Test {
  std::vector<std::string> trace;
  Bridge bridge{[this](std::string_view line) { trace.emplace_back(line); }};

  void share(const std::string& subject, const std::string& body) {
    ClassRef intentClass = bridge.findClass(kIntentClass);
    LocalRef intent(bridge, bridge.newObject(intentClass));
    bridge.call(intent.get(), "setAction", {bridge.getStatic(intentClass, "ACTION_SEND")});
    bridge.call(intent.get(), "setType", {std::string("text/plain")});
    bridge.call(intent.get(), "putExtra", {bridge.getStatic(intentClass, "EXTRA_SUBJECT"), subject});
    bridge.call(intent.get(), "putExtra", {bridge.getStatic(intentClass, "EXTRA_TITLE"), std::string("TITLE")});
    bridge.call(intent.get(), "putExtra", {bridge.getStatic(intentClass, "EXTRA_TEXT"), body});
    LocalRef activity(bridge, bridge.getStatic(bridge.findClass(kPlayerClass), "currentActivity"));
    LocalRef chooser(bridge, bridge.callStatic(intentClass, "createChooser", {intent, std::string("Share Via")}));
    bridge.call(activity.get(), "startActivity", {chooser});
  }
};

TEST_F(BridgeFixture, ShareWritesOneChooserLineAndCallsTheHookAndDropsItsHandles) {
  std::vector<ShareSheet> offered;
  bridge.setShareHook([&](const ShareSheet& s) { offered.push_back(s); });

  share("Var\"nok\\", "https://play.example/app?id=1");

  ASSERT_EQ(trace.size(), 1u);
  EXPECT_EQ(trace[0],
            R"(share.chooser "Share Via" subject="Var\"nok\\" title="TITLE" text="https://play.example/app?id=1")");
  ASSERT_EQ(offered.size(), 1u);
  EXPECT_EQ(offered[0].subject, "Var\"nok\\");
  EXPECT_EQ(offered[0].text, "https://play.example/app?id=1");
  EXPECT_EQ(bridge.liveHandles(), 0u);
}

TEST(AndroidBridge, StaticFieldsCarryAndroidsOwnValues) {
  Bridge bridge;
  ClassRef intent = bridge.findClass("android.content.Intent");
  const std::pair<const char*, const char*> fields[] = {
      {"ACTION_SEND", "android.intent.action.SEND"},
      {"EXTRA_SUBJECT", "android.intent.extra.SUBJECT"},
      {"EXTRA_TITLE", "android.intent.extra.TITLE"},
      {"EXTRA_TEXT", "android.intent.extra.TEXT"},
  };
  for (auto [field, value] : fields) EXPECT_EQ(std::get<std::string>(bridge.getStatic(intent, field)), value) << field;
}

TEST(AndroidBridge, TheChooserKeepsItsIntentAfterTheIntentHandleIsReleased) {
  std::vector<std::string> trace;
  Bridge bridge([&](std::string_view line) { trace.emplace_back(line); });
  ClassRef intentClass = bridge.findClass(kIntentClass);
  ObjectRef intent = bridge.newObject(intentClass);
  bridge.call(intent, "putExtra", {std::string(kExtraText), std::string("first")});
  bridge.call(intent, "putExtra", {std::string(kExtraText), std::string("second")});  // replaces
  Value chooser = bridge.callStatic(intentClass, "createChooser", {intent, std::string("Pick")});
  bridge.release(intent);

  Value activity = bridge.getStatic(bridge.findClass(kPlayerClass), "currentActivity");
  bridge.call(std::get<ObjectRef>(activity), "startActivity", {chooser});
  ASSERT_EQ(trace.size(), 1u);
  EXPECT_EQ(trace[0], R"(share.chooser "Pick" subject="" title="" text="second")");
}

TEST(AndroidBridge, ReleasedHandleStaysDeadAfterItsSlotIsReused) {
  Bridge bridge;
  ClassRef intentClass = bridge.findClass(kIntentClass);
  ObjectRef first = bridge.newObject(intentClass);
  bridge.release(first);
  bridge.release(first);  // twice is harmless
  ObjectRef second = bridge.newObject(intentClass);

  EXPECT_EQ(second.slot, first.slot);
  EXPECT_EQ(bridge.className(first), "");
  EXPECT_EQ(bridge.className(second), "android.content.Intent");
  EXPECT_THROW(bridge.call(first, "setType", {std::string("text/plain")}), BridgeError);
  EXPECT_NO_THROW(bridge.call(second, "setType", {std::string("text/plain")}));
}

TEST(AndroidBridge, EachReadOfTheActivityIsItsOwnHandleToTheSameActivity) {
  Bridge bridge;
  ClassRef player = bridge.findClass(kPlayerClass);
  ObjectRef a = std::get<ObjectRef>(bridge.getStatic(player, "currentActivity"));
  ObjectRef b = std::get<ObjectRef>(bridge.getStatic(player, "currentActivity"));
  EXPECT_NE(a, b);
  bridge.release(a);
  EXPECT_EQ(bridge.className(b), "android.app.Activity");
  // the field still hands out the activity after every handle is gone
  bridge.release(b);
  EXPECT_EQ(bridge.className(std::get<ObjectRef>(bridge.getStatic(player, "currentActivity"))), "android.app.Activity");
}

// Every way of asking for something the bridge does not model, and what the message must name.
TEST_F(BridgeFixture, UnknownMembersAndBadArgumentsRaiseBridgeErrorAndChangeNothing) {
  ClassRef intentClass = bridge.findClass(kIntentClass);
  ObjectRef intent = bridge.newObject(intentClass);
  ObjectRef plain = bridge.newObject(intentClass);
  bridge.call(plain, "setAction", {std::string(kActionSend)});
  ObjectRef activity = std::get<ObjectRef>(bridge.getStatic(bridge.findClass(kPlayerClass), "currentActivity"));
  ObjectRef released = bridge.newObject(intentClass);
  bridge.release(released);

  struct Case {
    const char* what;
    std::function<void()> call;
    const char* message;
  };
  const Case cases[] = {
      {"unknown class", [&] { bridge.findClass("android.content.Intnet"); }, "class not found: android.content.Intnet"},
      {"unknown static field", [&] { bridge.getStatic(intentClass, "ACTION_VIEW"); },
       "has no static field ACTION_VIEW"},
      {"unknown method", [&] { bridge.call(intent, "setData", {std::string("x")}); }, "has no method setData(String)"},
      {"wrong argument kinds",
       [&] {
         bridge.call(intent, "putExtra", {std::int32_t{1}, std::string("x")});
       },
       "has no method putExtra(int, String)"},
      {"constructor with arguments", [&] { bridge.newObject(intentClass, {true}); }, "has no constructor (boolean)"},
      {"no constructor at all", [&] { bridge.newObject(bridge.findClass(kPlayerClass)); }, "has no constructor ()"},
      {"static called as instance",
       [&] {
         bridge.call(intent, "createChooser", {intent, std::string("t")});
       },
       "has no method createChooser(Object, String)"},
      {"instance called as static", [&] { bridge.callStatic(intentClass, "setType", {std::string("t")}); },
       "has no static method setType(String)"},
      {"chooser of a non-intent",
       [&] {
         bridge.callStatic(intentClass, "createChooser", {activity, std::string("t")});
       },
       "needs an android.content.Intent, got android.app.Activity"},
      {"chooser of null",
       [&] {
         bridge.callStatic(intentClass, "createChooser", {Null{}, std::string("t")});
       },
       "null or released object"},
      {"released receiver", [&] { bridge.call(released, "setType", {std::string("t")}); }, "null or released object"},
      {"start a plain intent", [&] { bridge.call(activity, "startActivity", {plain}); },
       "no activity modelled for action \"android.intent.action.SEND\""},
      {"null extra name",
       [&] {
         bridge.call(intent, "putExtra", {Null{}, std::string("x")});
       },
       "needs a name"},
  };
  std::size_t handles = bridge.liveHandles();
  for (const Case& c : cases) {
    try {
      c.call();
      ADD_FAILURE() << c.what << ": no error";
    } catch (const BridgeError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.what << ": " << e.what();
    }
  }
  EXPECT_EQ(bridge.liveHandles(), handles);
  EXPECT_TRUE(trace.empty());
}

TEST_F(BridgeFixture, AnUnavailableBridgeFailsEveryCallUntilItIsBack) {
  ClassRef intentClass = bridge.findClass(kIntentClass);
  ObjectRef intent = bridge.newObject(intentClass);
  bridge.setAvailable(false);

  EXPECT_THROW(bridge.findClass(kIntentClass), BridgeError);
  EXPECT_THROW(bridge.getStatic(intentClass, "ACTION_SEND"), BridgeError);
  EXPECT_THROW(bridge.newObject(intentClass), BridgeError);
  EXPECT_THROW(bridge.callStatic(intentClass, "createChooser", {intent, std::string("t")}), BridgeError);
  EXPECT_THROW(bridge.call(intent, "setType", {std::string("t")}), BridgeError);
  try {
    share("S", "X");
    ADD_FAILURE() << "share went through";
  } catch (const BridgeError& e) {
    EXPECT_NE(std::string(e.what()).find("not available"), std::string::npos) << e.what();
  }
  EXPECT_TRUE(trace.empty());

  bridge.setAvailable(true);
  share("S", "X");
  EXPECT_EQ(trace.size(), 1u);
}

TEST(AndroidBridge, QuoteWordEscapesWhatTheDriverReadsBack) {
  EXPECT_EQ(quoteWord(""), R"("")");
  EXPECT_EQ(quoteWord(R"(a "b" \c)"), R"("a \"b\" \\c")");
  EXPECT_EQ(quoteWord("two\nlines"), R"("two\nlines")");
}

}  // namespace
