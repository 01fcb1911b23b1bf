// The simulated ad network's adverts on screen, over everything the game draws.
//
// Banners show at their sizes (320 x 50, 300 x 250, in reference-screen units so they scale
// with the window) at their positions while the network reports them visible. A full-screen
// advert (interstitial, rewarded, rewarded interstitial) covers the screen with a countdown and
// a close button; the player closes it. A rewarded one pays only when its countdown (5 s, the
// network's own earning time) has run out: closing it earlier closes it without the reward.
// While a full-screen advert shows it takes every press, as a real one does. Without the ad
// network in the build or the engine, nothing is drawn.
#pragma once

#include <cstdint>

#include "host/window/renderer.h"
#include "host/window/scene_view.h"
#include "platform/engine/engine_core.h"

namespace vk {

class AdOverlay {
 public:
  void update(Engine& e);  // once a frame: notes when a full-screen advert appeared
  void draw(Engine& e, Renderer& r, const UiScale& ui);
  // A press at (x, y); true when the adverts took it.
  bool handlePointer(Engine& e, float x, float y);

  static constexpr double kRewardSeconds = 5, kInterstitialSeconds = 3;

 private:
  uint64_t shownId_ = 0;  // the full-screen advert being timed
  double shownAt_ = 0;    // real clock when it appeared
  Rect closeButton_;      // where the close button was drawn
};

}  // namespace vk
