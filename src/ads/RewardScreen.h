// A screen that offers rewarded adverts, as the ad manager sees it: a few reward flags, each naming
// the reward a pending advert pays, and a handler per flag. The ad manager pays and clears the
// flags through this interface alone, so it never includes the screens, and the screens clear one
// another's flags through it without including each other.
//
// Invariants:
// - Each screen registers itself when it is created, in the slot of its rank, at the same moment
//   it sets its own static instance; the slot then holds the newest screen of that rank, as the
//   static instance does, and is tested for liveness at every use.
// - Paying looks at one screen only: the first live one in rank order, so a live menu shadows the
//   gameplay controller even when none of the menu's flags is set. One call pays at most one flag.
// - Clearing clears every live screen, in rank order, and pays nothing.
#pragma once

#include "platform/engine/engine.h"

class RewardScreen : public vk::Component {
 public:
  // The order in which the dispatch looks at the screens.
  enum class Rank { Menu, Gameplay };

  // Clears the first of this screen's flags that is set, in the screen's own order, then calls
  // that flag's reward handler. Does nothing when no flag is set.
  virtual void payFirstReward() = 0;
  // Sets every flag of this screen to false, calling no handler.
  virtual void clearRewardFlags() = 0;

  static void enlist(Rank rank, RewardScreen* screen);
  static void payFirstLive();  // the reward a routine pays, after its wait
  static void clearAllLive();  // the flag reset: nothing to show, a failed show, a panel opened
};
