/*
 * Paints the simulated adverts over the game's picture and decides what a press on them does. Once
 * a frame update notes when a new full-screen advert id appears; draw turns the time since then
 * into a countdown and records where the close button landed. handlePointer tests presses against
 * that recorded rectangle and reports the outcome to the network. So update has to run before
 * draw, or a new advert would be counted from the previous one's start.
 */
#include "host/window/window_overlays.h"

#include <algorithm>
#include <cmath>

#include "platform/ads/ad_network.h"

namespace vk {

namespace {

// Rebuilds the window size from the UI scale: the 1280 x 720 reference area plus an equal margin
// on both sides. With scale 1 and offsetX 160, sw is 1600, so a centred 320-wide banner starts at
// 640.
Rect bannerRect(const VisibleBanner& b, const UiScale& ui) {
  float w = (b.size == AdSize::Banner ? 320.0f : 300.0f) * ui.scale;
  float h = (b.size == AdSize::Banner ? 50.0f : 250.0f) * ui.scale;
  float sw = 2 * ui.offsetX + 1280 * ui.scale, sh = 2 * ui.offsetY + 720 * ui.scale;
  float left = 0, midX = (sw - w) / 2, right = sw - w, top = 0, midY = (sh - h) / 2, bottom = sh - h;
  switch (b.position) {
    case AdPosition::Top:
      return {midX, top, w, h};
    case AdPosition::Bottom:
      return {midX, bottom, w, h};
    case AdPosition::TopLeft:
      return {left, top, w, h};
    case AdPosition::TopRight:
      return {right, top, w, h};
    case AdPosition::BottomLeft:
      return {left, bottom, w, h};
    case AdPosition::BottomRight:
      return {right, bottom, w, h};
    case AdPosition::Center:
      return {midX, midY, w, h};
  }
  // Reached only if the position holds none of the values above.
  return {midX, top, w, h};
}

bool rewarding(AdKind k) { return k == AdKind::Rewarded || k == AdKind::RewardedInterstitial; }

}  // namespace

void AdOverlay::update(Engine& e) {
  AdNetwork* net = e.service<AdNetwork>();
  auto fs = net ? net->fullScreen() : std::nullopt;
  if (!fs) {
    // Forgetting the id makes the next advert start its own countdown.
    shownId_ = 0;
    return;
  }
  if (fs->id != shownId_) {
    shownId_ = fs->id;
    shownAt_ = e.realTime();
  }
}

void AdOverlay::draw(Engine& e, Renderer& r, const UiScale& ui) {
  AdNetwork* net = e.service<AdNetwork>();
  if (!net) return;
  for (const VisibleBanner& b : net->visibleBanners()) {
    Rect box = bannerRect(b, ui);
    r.fillRect(box, {0.97f, 0.97f, 0.92f, 1});
    r.strokeRect(box, {0.35f, 0.35f, 0.35f, 1}, std::max(1.0f, 2 * ui.scale));
    TextOptions t;
    t.size = int(std::max(8.0f, (b.size == AdSize::Banner ? 18.0f : 24.0f) * ui.scale));
    t.horizontal = t.vertical = Align::Center;
    r.drawText(box, std::string("Test advert ") + std::string(adSizeName(b.size)), t, {0.2f, 0.2f, 0.2f, 1});
  }
  auto fs = net->fullScreen();
  // Emptied before the early return: a zero-sized rectangle contains no point, so no press can hit
  // a button that is no longer drawn.
  closeButton_ = {};
  if (!fs) return;
  float sw = 2 * ui.offsetX + 1280 * ui.scale, sh = 2 * ui.offsetY + 720 * ui.scale;
  r.fillRect({0, 0, sw, sh}, {0.08f, 0.08f, 0.12f, 1});
  double limit = rewarding(fs->kind) ? kRewardSeconds : kInterstitialSeconds;
  // A rewarded advert up for 1.2 s has 3.8 s left and shows "4 s". Rounding up means "0 s" is
  // never shown; the text changes when the time is up.
  double left = std::max(0.0, limit - (e.realTime() - shownAt_));
  TextOptions title;
  title.size = int(48 * ui.scale);
  title.horizontal = title.vertical = Align::Center;
  std::string what = fs->kind == AdKind::Interstitial ? "Advertisement" : "Rewarded advertisement";
  r.drawText(ui.toScreen(0, 220, 1280, 80), what, title, {1, 1, 1, 1});
  TextOptions small = title;
  small.size = int(28 * ui.scale);
  std::string count =
      left > 0 ? (rewarding(fs->kind) ? "Reward in " : "You can skip in ") + std::to_string(int(std::ceil(left))) + " s"
               : (rewarding(fs->kind) ? "Reward earned" : "You can close the advert");
  r.drawText(ui.toScreen(0, 320, 1280, 60), count, small, {0.85f, 0.85f, 0.9f, 1});
  closeButton_ = ui.toScreen(1280 - 90, 20, 70, 70);
  r.fillCircle(closeButton_.x + closeButton_.width / 2, closeButton_.y + closeButton_.height / 2,
               closeButton_.width / 2, {0.9f, 0.9f, 0.9f, 1});
  TextOptions x = title;
  x.size = int(40 * ui.scale);
  r.drawText(closeButton_, "X", x, {0.1f, 0.1f, 0.1f, 1});
}

bool AdOverlay::handlePointer(Engine& e, float x, float y) {
  AdNetwork* net = e.service<AdNetwork>();
  if (!net) return false;
  auto fs = net->fullScreen();
  if (fs) {
    const Rect& c = closeButton_;
    if (x >= c.x && y >= c.y && x < c.x + c.width && y < c.y + c.height) {
      // Uses the same clock and limit as the countdown.
      bool paid = rewarding(fs->kind) && e.realTime() - shownAt_ >= kRewardSeconds;
      e.runHandler("advert", [&] {
        // The reward is reported before the close, inside one handler run.
        if (paid) net->report(fs->kind, AdEvent::EarnedReward);
        net->report(fs->kind, AdEvent::Closed);
      });
    }
    // Presses beside the button are taken too, so none reaches the game underneath.
    return true;
  }
  return false;
}

}  // namespace vk
