/*
 * Turns a button press into an Android send intent: the click starts a routine that waits for the
 * end of the frame, fills the intent through the Java bridge, wraps it in a chooser and starts
 * that from the player's current activity. The extras go in before the wrapping, so the chooser
 * gets a finished intent.
 */
#include "menu/ShareBtn.h"

#include "platform/android/bridge.h"

void ShareBtn::OnAndroidTextSharingClick() { startRoutine(ShareAndroidText()); }

// Every handle is a LocalRef, so a routine that stops at a failing step still drops what it held.
vk::Routine ShareBtn::ShareAndroidText() {
  using vk::android::LocalRef;
  co_await vk::endOfFrame();

  vk::android::Bridge& bridge = vk::android::currentBridge();
  vk::android::ClassRef intentClass = bridge.findClass("android.content.Intent");
  LocalRef intent(bridge, bridge.newObject(intentClass));
  bridge.call(intent.get(), "setAction", {bridge.getStatic(intentClass, "ACTION_SEND")});
  bridge.call(intent.get(), "setType", {std::string("text/plain")});
  bridge.call(intent.get(), "putExtra", {bridge.getStatic(intentClass, "EXTRA_SUBJECT"), subject});
  bridge.call(intent.get(), "putExtra", {bridge.getStatic(intentClass, "EXTRA_TITLE"), std::string("TITLE")});
  bridge.call(intent.get(), "putExtra", {bridge.getStatic(intentClass, "EXTRA_TEXT"), body});

  vk::android::ClassRef playerClass = bridge.findClass("com.varnok.engine.Player");
  LocalRef activity(bridge, bridge.getStatic(playerClass, "currentActivity"));
  // createChooser is static, so it is called on the class; it returns a second intent, and that
  // one is started.
  LocalRef chooser(bridge, bridge.callStatic(intentClass, "createChooser", {intent, std::string("Share Via")}));
  bridge.call(activity.get(), "startActivity", {chooser});
}

void ShareBtn::describe(vk::ClassBuilder<ShareBtn>& c) {
  c.privateField("subject", &ShareBtn::subject)
      .privateField("body", &ShareBtn::body)
      .method("OnAndroidTextSharingClick", &ShareBtn::OnAndroidTextSharingClick);
}

VK_REGISTER_COMPONENT(ShareBtn)
