// The share button of the main menu: a press opens Android's share sheet, titled "Share Via",
// offering the game's title as subject and its store page as text.
//
// Each press runs its own one-frame routine, so two quick presses open two sheets. The routine
// has no guard of its own: when the Android bridge fails at a step, the routine ends there and
// the engine's error line tells why; the menu goes on. Nothing is stored, nothing reported back.
#pragma once

#include <string>

#include "platform/engine/engine.h"

class ShareBtn : public vk::Component {
 public:
  void OnAndroidTextSharingClick();

  static void describe(vk::ClassBuilder<ShareBtn>& c);

 private:
  vk::Routine ShareAndroidText();

  std::string subject = "Varnok";
  // Its own store-page address, separate from the menu's rate link.
  std::string body = "https://play.google.com/store/apps/details?id=com.varnok.game";
};
