// The Android bridge's own contract: what the modelled classes hold, what starting a chooser
// writes and calls, the one error for everything not modelled and for every call while the bridge
// is unavailable, and handles that are references (released once, never resolving again).
#include "platform/android/bridge.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/engine/engine_core.h"
#include "platform/services/services.h"

using namespace vk::android;

namespace {

// A bridge whose trace lines are collected.
struct BridgeFixture : ::testing::Test {
  std::vector<std::string> trace;
  Bridge bridge{[this](std::string_view line) { trace.emplace_back(line); }};
};

// Starts a share sheet titled `title` over an intent with the given text extras; every handle it
// made is released again.
void startSheet(Bridge& bridge, const std::string& title,
                const std::vector<std::pair<std::string_view, std::string>>& extras) {
  ClassRef intentClass = bridge.findClass(kIntentClass);
  LocalRef intent(bridge, bridge.newObject(intentClass));
  for (const auto& [name, value] : extras) bridge.call(intent.get(), "putExtra", {std::string(name), value});
  LocalRef chooser(bridge, bridge.callStatic(intentClass, "createChooser", {intent, title}));
  LocalRef activity(bridge, bridge.getStatic(bridge.findClass(kPlayerClass), "currentActivity"));
  bridge.call(activity.get(), "startActivity", {chooser});
}

// Runs `call`, which must raise BridgeError; its message.
std::string bridgeError(const std::function<void()>& call) {
  try {
    call();
  } catch (const BridgeError& e) {
    return e.what();
  }
  return "(no BridgeError)";
}

// The sheet reaches the trace first and the hook after, with each part as it was put: a quote or
// backslash is escaped in the trace line and kept as it is for the hook.
TEST_F(BridgeFixture, StartingAChooserTracesTheSheetThenCallsTheHook) {
  std::vector<ShareSheet> offered;
  std::size_t linesAtHook = 0;
  bridge.setShareHook([&](const ShareSheet& s) {
    linesAtHook = trace.size();
    offered.push_back(s);
  });

  startSheet(bridge, "Share Via",
             {{kExtraSubject, "Var\"nok\\"}, {kExtraTitle, "TITLE"}, {kExtraText, "https://play.example/app?id=1"}});

  ASSERT_EQ(trace.size(), 1u);
  EXPECT_EQ(trace[0],
            R"(share.chooser "Share Via" subject="Var\"nok\\" title="TITLE" text="https://play.example/app?id=1")");
  EXPECT_EQ(linesAtHook, 1u);
  ASSERT_EQ(offered.size(), 1u);
  EXPECT_EQ(offered[0].title, "Share Via");
  EXPECT_EQ(offered[0].subject, "Var\"nok\\");
  EXPECT_EQ(offered[0].extraTitle, "TITLE");
  EXPECT_EQ(offered[0].text, "https://play.example/app?id=1");
  EXPECT_EQ(bridge.liveHandles(), 0u);

  // A part not put is empty; a bridge without a trace still calls the hook.
  Bridge quiet;
  quiet.setShareHook([&](const ShareSheet& s) { offered.push_back(s); });
  startSheet(quiet, "", {{kExtraText, "only text"}});
  ASSERT_EQ(offered.size(), 2u);
  EXPECT_EQ(offered[1].subject, "");
  EXPECT_EQ(offered[1].extraTitle, "");
  EXPECT_EQ(offered[1].text, "only text");
}

// The hook's own failure is not the bridge's: it passes through as it was thrown, after the
// trace line, and the handles of the routine that started the sheet are still released.
TEST_F(BridgeFixture, AFailingShareHookPassesItsErrorThrough) {
  bridge.setShareHook([](const ShareSheet&) { throw std::logic_error("clipboard gone"); });
  EXPECT_THROW(startSheet(bridge, "T", {{kExtraText, "x"}}), std::logic_error);
  EXPECT_EQ(trace.size(), 1u);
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
      {"unknown class handle", [&] { bridge.getStatic(ClassRef{99}, "ACTION_SEND"); }, "on an unknown class handle"},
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

// Unavailable, every call fails the same way and makes nothing; the handle calls (release,
// liveHandles, className) still work, so cleanup paths run. Back on, handles made before work.
TEST_F(BridgeFixture, AnUnavailableBridgeFailsEveryCallUntilItIsBack) {
  EXPECT_TRUE(bridge.available()) << "a bridge starts available";
  ClassRef intentClass = bridge.findClass(kIntentClass);
  ObjectRef intent = bridge.newObject(intentClass);
  ObjectRef dropped = bridge.newObject(intentClass);
  ObjectRef activity = std::get<ObjectRef>(bridge.getStatic(bridge.findClass(kPlayerClass), "currentActivity"));
  bridge.call(intent, "putExtra", {std::string(kExtraText), std::string("kept")});
  LocalRef chooser(bridge, bridge.callStatic(intentClass, "createChooser", {intent, std::string("t")}));
  bridge.setAvailable(false);
  EXPECT_FALSE(bridge.available());

  const std::pair<const char*, std::function<void()>> calls[] = {
      {"findClass", [&] { bridge.findClass(kIntentClass); }},
      {"getStatic", [&] { bridge.getStatic(intentClass, "ACTION_SEND"); }},
      {"newObject", [&] { bridge.newObject(intentClass); }},
      {"callStatic",
       [&] {
         bridge.callStatic(intentClass, "createChooser", {intent, std::string("t")});
       }},
      {"call", [&] { bridge.call(intent, "setType", {std::string("t")}); }},
      {"startActivity", [&] { bridge.call(activity, "startActivity", {chooser}); }},
  };
  std::size_t handles = bridge.liveHandles();
  for (const auto& [what, call] : calls)
    EXPECT_NE(bridgeError(call).find("not available on this device"), std::string::npos) << what;
  EXPECT_EQ(bridge.liveHandles(), handles);
  EXPECT_TRUE(trace.empty());

  EXPECT_EQ(bridge.className(intent), "android.content.Intent");
  bridge.release(dropped);
  EXPECT_EQ(bridge.liveHandles(), handles - 1);
  EXPECT_EQ(bridge.className(dropped), "");

  bridge.setAvailable(true);
  bridge.call(activity, "startActivity", {chooser});
  ASSERT_EQ(trace.size(), 1u);
  EXPECT_EQ(trace[0], R"(share.chooser "t" subject="" title="" text="kept")");
}

// A LocalRef drops its handle exactly once, however it ends: at the end of its scope, by reset,
// by being assigned over; a moved-from one drops nothing. Taking a value that is not an object is
// a BridgeError that holds nothing.
TEST(AndroidBridge, ALocalRefReleasesItsHandleExactlyOnce) {
  Bridge bridge;
  ClassRef intentClass = bridge.findClass(kIntentClass);
  {
    LocalRef a(bridge, bridge.newObject(intentClass));
    EXPECT_EQ(bridge.liveHandles(), 1u);
  }
  EXPECT_EQ(bridge.liveHandles(), 0u);

  LocalRef first(bridge, bridge.newObject(intentClass));
  ObjectRef handle = first.get();
  LocalRef moved(std::move(first));
  EXPECT_EQ(first.get(), ObjectRef{});
  EXPECT_EQ(moved.get(), handle);
  first.reset();  // the moved-from ref holds nothing to drop
  EXPECT_EQ(bridge.className(handle), "android.content.Intent");

  LocalRef other(bridge, bridge.newObject(intentClass));
  ObjectRef otherHandle = other.get();
  other = std::move(moved);  // drops what `other` held, takes `moved`'s
  EXPECT_EQ(bridge.className(otherHandle), "");
  EXPECT_EQ(bridge.className(handle), "android.content.Intent");
  EXPECT_EQ(bridge.liveHandles(), 1u);
  other.reset();
  EXPECT_EQ(bridge.liveHandles(), 0u);
  other.reset();  // twice is harmless
  LocalRef{}.reset();

  for (const Value& notAnObject : {Value(Null{}), Value(std::int32_t{3}), Value(std::string("x"))})
    EXPECT_NE(bridgeError([&] {
                LocalRef r(bridge, notAnObject);
              }).find(std::string("expected an object, got ") + kindName(notAnObject)),
              std::string::npos);
  bridge.release(ObjectRef{});  // the null handle: nothing to drop
  EXPECT_EQ(bridge.liveHandles(), 0u);
}

// Game code reaches the running engine's bridge: none without an engine, a fresh available one
// for each engine, writing to that engine's trace, and never the window's share hook headless.
TEST(AndroidBridge, EachEngineHasItsOwnBridgeOnItsTrace) {
  EXPECT_NE(bridgeError([] { currentBridge(); }).find("no engine is running"), std::string::npos);

  int windowShares = 0;
  ShareHook saved = windowShareHook();
  windowShareHook() = [&](const ShareSheet&) { ++windowShares; };
  {
    vk::Engine engine{vk::EngineOptions{}};
    vk::installServices(engine);
    Bridge& bridge = currentBridge();
    EXPECT_TRUE(bridge.available());
    startSheet(bridge, "Share Via", {{kExtraText, "x"}});
    int sheets = 0;
    for (const auto& l : engine.trace().lines()) sheets += l.text.rfind("share.chooser \"Share Via\"", 0) == 0;
    EXPECT_EQ(sheets, 1);
    bridge.setAvailable(false);
  }
  {
    vk::Engine engine{vk::EngineOptions{}};
    vk::installServices(engine);
    EXPECT_TRUE(currentBridge().available()) << "the last engine's switch does not carry over";
  }
  windowShareHook() = saved;
  EXPECT_EQ(windowShares, 0);
  EXPECT_NE(bridgeError([] { currentBridge(); }).find("no engine is running"), std::string::npos);
}

TEST(AndroidBridge, QuoteWordEscapesWhatTheDriverReadsBack) {
  EXPECT_EQ(quoteWord(""), R"("")");
  EXPECT_EQ(quoteWord(R"(a "b" \c)"), R"("a \"b\" \\c")");
  EXPECT_EQ(quoteWord("two\nlines"), R"("two\nlines")");
}

}  // namespace
