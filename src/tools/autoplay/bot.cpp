#include "tools/autoplay/bot.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/ads/ad_service.h"
#include "platform/fps_kit/player_input.h"
#include "platform/ui/ui.h"

namespace vk {

namespace {

// Scene paths of what the bot presses and reads. They are the scenes' own names, as a tester
// writing a driver script would spell them.
namespace menu {
constexpr const char* kMain = "Canvas/MainMenu/MainPanel";
constexpr const char* kTrain = "Canvas/MainMenu/TrainPanel";
constexpr const char* kLevels = "Canvas/MainMenu/LevelPanel";
constexpr const char* kStore = "Canvas/MainMenu/StorePanel";
constexpr const char* kLoading = "Canvas/LoadingPanel";
constexpr const char* kSettings = "Canvas/SettingsPanel";
constexpr const char* kQuit = "Canvas/QuitPanel";
constexpr const char* kCoins = "Canvas/MainMenu/CoinBar/Coins";
constexpr int kGuns = 6;
constexpr int kButtonsPerPage = 6;
}  // namespace menu

namespace play {
constexpr const char* kComplete = "Panels/Level Complete Panel";
constexpr const char* kFail = "Panels/Level Fail Panel";
constexpr const char* kPause = "Panels/Pause Panel";
constexpr const char* kLoading = "Panels/Loading Panel";
constexpr const char* kPauseButton = "UI Canvas/Pause Button";
constexpr const char* kCamera = "FPS Player/FPS Camera";
constexpr const char* kDeathSound = "FPS Player/Death Sound";
constexpr int kEnemies = 5;
}  // namespace play

std::string cat(std::string_view a, std::string_view b) { return std::string(a) + "/" + std::string(b); }

int toInt(const std::string& s) {
  char* end = nullptr;
  long v = std::strtol(s.c_str(), &end, 10);
  return s.empty() || *end ? -1 : int(v);
}

float wrapDegrees(float a) {
  while (a > 180) a -= 360;
  while (a < -180) a += 360;
  return a;
}

bool fullScreenAdUp() {
  try {
    return adNetwork().fullScreen().has_value();
  } catch (const std::exception&) {
    return false;  // no ad network in this build: nothing can cover the screen
  }
}

}  // namespace

Bot::Bot(Driver& driver, Ledger& ledger, uint64_t seed)
    : driver_(driver), ledger_(ledger), rng_(seed ^ 0x9e3779b97f4a7c15ull) {}

bool Bot::shown(std::string_view path) const {
  GameObject* o = objectAtPath(path);
  return o && o->activeInHierarchy();
}

std::string Bot::label(std::string_view path) const {
  GameObject* o = objectAtPath(path);
  Text* t = o ? labelOf(*o) : nullptr;
  return t ? t->text : std::string();
}

void Bot::tap(std::string_view path) {
  std::string line = "tap \"";
  line += path;
  line += "\"";
  driver_.execute(line);
}

void Bot::frames(int n) { driver_.runFrames(uint64_t(n)); }

void Bot::idle(int n) {
  playerInput() = {};
  frames(n);
}

void Bot::step(bool finishing) {
  Engine& e = driver_.engine();
  if (ledger_.tally().scenesStarted != sceneStarts_) {
    sceneStarts_ = ledger_.tally().scenesStarted;
    scene_ = e.activeScene();
    newScene();
  }
  // Nothing can be pressed while an advert covers the screen; once it has gone the player looks
  // for a moment before pressing on, as the reward comes a little later.
  if (fullScreenAdUp()) {
    adWasUp_ = true;
    return idle(6);
  }
  if (adWasUp_) {
    adWasUp_ = false;
    return idle(30);
  }
  if (scene_ == "MainMenu") return menu(finishing);
  if (scene_ == "GamePlay") return gameplay(finishing);
  boot();
}

void Bot::newScene() {
  playerInput() = {};
  inGunPanel_ = inLevelPanel_ = false;
  if (scene_ == "MainMenu") {
    extras_ = below(3);
    gunBackTaken_ = levelBackTaken_ = false;
  } else if (scene_ == "GamePlay") {
    doubles_ = 0;
    doublesWanted_ = chance(0.3) ? (chance(0.15) ? 2 : 1) : 0;
    skipTried_ = panelSeen_ = false;
    double now = driver_.engine().realTime();
    dieAt_ = chance(0.1) ? now + 1 + 5 * uniform() : -1;
    pauseAt_ = chance(0.12) ? now + 1 + 4 * uniform() : -1;
    target_.clear();
  }
}

void Bot::boot() { idle(30); }

// ---------------------------------------------------------------- menu

void Bot::menu(bool finishing) {
  if (shown(menu::kLoading)) return idle(30);
  if (shown(menu::kQuit)) return tap(cat(menu::kQuit, finishing ? "Yes" : "No"));
  if (shown(menu::kSettings)) {
    if (!settingsToggled_ && chance(0.4)) {
      settingsToggled_ = true;
      // Whichever of the two sound buttons shows.
      return tap(cat(menu::kSettings, shown(cat(menu::kSettings, "Mute")) ? "Mute" : "Sound"));
    }
    if (!privacyTapped_ && chance(0.2)) {
      privacyTapped_ = true;
      return tap(cat(menu::kSettings, "Privacy"));
    }
    return tap(cat(menu::kSettings, "Close"));
  }
  if (shown(menu::kStore)) {
    if (storeOffers_ > 0 && !finishing) {
      --storeOffers_;
      int offer = 1 + below(3);
      ledger_.askedFor(offer == 1 ? Reward::FreeCoins : offer == 2 ? Reward::TwoGuns : Reward::AllGuns);
      tap(cat(menu::kStore, "Offer" + std::to_string(offer)));
      return idle(6);
    }
    return tap(cat(menu::kStore, "Close"));
  }
  bool inTrain = shown(menu::kTrain), inLevels = shown(menu::kLevels);
  if (!inTrain) inGunPanel_ = false;
  if (!inLevels) inLevelPanel_ = false;
  if (inTrain) return gunPanel();
  if (inLevels) return levelPanel();
  if (!shown(menu::kMain)) return idle(6);
  if (finishing) return tap(cat(menu::kMain, "Quit"));
  if (extras_ > 0) {
    --extras_;
    switch (below(7)) {
      case 0:
      case 1:
        storeOffers_ = 1 + below(2);
        return tap(cat(menu::kMain, "Store"));
      case 2:
        ledger_.askedFor(Reward::FreeCoins);
        return tap(cat(menu::kMain, "FreeCoins"));
      case 3:
        settingsToggled_ = privacyTapped_ = false;
        return tap(cat(menu::kMain, "Settings"));
      case 4: return tap(cat(menu::kMain, "Quit"));
      case 5: return tap(cat(menu::kMain, chance(0.5) ? "Rate" : "MoreGames"));
      default: return tap(cat(menu::kMain, "Share"));
    }
  }
  tap(cat(menu::kMain, "Play"));
}

// Pages once round the guns, buying what the coins allow (and now and then asking an advert for
// one), then comes back to the best gun owned, or now and then to any owned one, and chooses it.
void Bot::gunPanel() {
  if (!inGunPanel_) {
    inGunPanel_ = true;
    gunScan_ = menu::kGuns;
    bestGun_ = 0;
    gunSteps_ = 0;
    gunAdTried_ = false;
    pickRandomGun_ = chance(0.2);
    randomGun_ = -1;
    if (!gunBackTaken_ && chance(0.05)) {
      gunBackTaken_ = true;
      return tap(cat(menu::kTrain, "Back"));
    }
  }
  ++gunSteps_;
  int gun = -1;
  for (int i = 0; i < menu::kGuns; ++i)
    if (shown(cat(menu::kTrain, "Specs/Spec" + std::to_string(i + 1)))) gun = i;
  bool owned = shown(cat(menu::kTrain, "Select"));
  if (!owned && shown(cat(menu::kTrain, "Purchase"))) {
    int coins = toInt(label(menu::kCoins)), price = toInt(label(cat(menu::kTrain, "Price")));
    if (price >= 0 && coins >= price) return tap(cat(menu::kTrain, "Purchase"));
    if (!gunAdTried_ && shown(cat(menu::kTrain, "PurchaseAd")) && chance(0.15)) {
      gunAdTried_ = true;
      ledger_.askedFor(Reward::ShownGun);
      tap(cat(menu::kTrain, "PurchaseAd"));
      return idle(6);
    }
    if (chance(0.03)) return tap(cat(menu::kTrain, "Purchase"));  // and see the notice
  }
  if (owned && gun >= 0) {
    bestGun_ = std::max(bestGun_, gun);
    if (pickRandomGun_ && (randomGun_ < 0 || chance(0.3))) randomGun_ = gun;
  }
  if (gunScan_ > 0) {
    --gunScan_;
    return tap(cat(menu::kTrain, chance(0.85) ? "Next" : "Previous"));
  }
  int want = pickRandomGun_ && randomGun_ >= 0 ? randomGun_ : bestGun_;
  if (owned && (gun == want || gunSteps_ > 4 * menu::kGuns)) return tap(cat(menu::kTrain, "Select"));
  tap(cat(menu::kTrain, "Next"));
}

// Finds the next open level: the highest button whose lock is not shown, paging forward while a
// whole page is open and back when a page opens locked; now and then replays an earlier one.
void Bot::levelPanel() {
  if (!inLevelPanel_) {
    inLevelPanel_ = true;
    levelTarget_ = 0;
    levelSteps_ = 0;
    if (!levelBackTaken_ && chance(0.03)) {
      levelBackTaken_ = true;
      return tap(cat(menu::kLevels, "Back"));
    }
  }
  ++levelSteps_;
  int first = -1, last = -1, highestOpen = -1, highestOpenButton = -1;
  std::vector<int> open;
  for (int i = 0; i < menu::kButtonsPerPage; ++i) {
    std::string button = cat(menu::kLevels, "Levels/Level" + std::to_string(i + 1));
    int n = toInt(label(cat(button, "Label")));
    if (i == 0) first = n;
    last = n;
    if (!shown(cat(button, "Lock"))) {
      highestOpen = n;
      highestOpenButton = i;
      open.push_back(i);
    }
  }
  auto press = [&](int i) {
    tap(cat(menu::kLevels, "Levels/Level" + std::to_string(i + 1)));
  };
  if (levelTarget_ == 0) {
    if (highestOpen == last && shown(cat(menu::kLevels, "NextPage"))) return tap(cat(menu::kLevels, "NextPage"));
    if (highestOpen < 0 && shown(cat(menu::kLevels, "PreviousPage"))) {
      levelTarget_ = first - 1;
      return tap(cat(menu::kLevels, "PreviousPage"));
    }
    levelTarget_ = highestOpen;
  }
  if (levelTarget_ >= first && levelTarget_ <= last) {
    if (!open.empty() && open.size() > 1 && chance(0.1)) return press(open[size_t(below(int(open.size())))]);
    int i = levelTarget_ - first;
    if (i == highestOpenButton || !shown(cat(menu::kLevels, "Levels/Level" + std::to_string(i + 1) + "/Lock")))
      return press(i);
  }
  if (levelTarget_ < first && shown(cat(menu::kLevels, "PreviousPage"))) return tap(cat(menu::kLevels, "PreviousPage"));
  if (levelTarget_ > last) return tap(cat(menu::kLevels, "NextPage"));
  // The target is locked after all (the page was read before a change): take the highest open.
  if (highestOpenButton >= 0) return press(highestOpenButton);
  tap(cat(menu::kLevels, "PreviousPage"));
}

// ---------------------------------------------------------------- gameplay

void Bot::gameplay(bool finishing) {
  if (shown(play::kLoading)) return idle(30);
  if (shown(play::kComplete)) {
    playerInput() = {};
    if (!panelSeen_) {
      panelSeen_ = true;  // the panel has just come up: look at it first
      return idle(20);
    }
    if (!finishing && doubles_ < doublesWanted_) {
      ++doubles_;
      ledger_.askedFor(Reward::DoubleCoins);
      tap(cat(play::kComplete, "Double Coins"));
      return idle(6);
    }
    double r = uniform();
    if (finishing || r > 0.8) return tap(cat(play::kComplete, "Home"));
    if (r < 0.65) {
      ledger_.tappedNext();
      return tap(cat(play::kComplete, "Next"));
    }
    return tap(cat(play::kComplete, "Restart"));
  }
  if (shown(play::kFail)) {
    playerInput() = {};
    if (!panelSeen_) {
      panelSeen_ = true;  // the panel has just come up: look at it first
      return idle(20);
    }
    if (finishing) return tap(cat(play::kFail, "Home"));
    if (!skipTried_ && chance(0.45)) {
      skipTried_ = true;
      ledger_.askedFor(Reward::SkipLevel);
      tap(cat(play::kFail, "Skip Level"));
      return idle(6);
    }
    return tap(cat(play::kFail, chance(0.6) ? "Restart" : "Home"));
  }
  if (shown(play::kPause)) {
    playerInput() = {};
    double r = uniform();
    if (finishing) return tap(cat(play::kPause, "Home"));
    if (r < 0.7) return tap(cat(play::kPause, "Resume"));
    if (r < 0.8) return tap(cat(play::kPause, "Restart"));
    if (r < 0.9) return tap(cat(play::kPause, "Home"));
    if (!skipTried_) {
      skipTried_ = true;
      ledger_.askedFor(Reward::SkipLevel);
      tap(cat(play::kPause, "Skip Level"));
      return idle(6);
    }
    return tap(cat(play::kPause, "Resume"));
  }
  fight();
}

void Bot::fight() {
  Engine& e = driver_.engine();
  double now = e.realTime();
  bool canPause = shown(play::kPauseButton);
  if (pauseAt_ >= 0 && now >= pauseAt_ && canPause) {
    pauseAt_ = -1;
    playerInput() = {};
    return tap(play::kPauseButton);
  }
  GameObject* camera = objectAtPath(play::kCamera);
  std::string target;
  GameObject* body = nullptr;
  Vec3 aimAt;
  for (int i = 1; i <= play::kEnemies && !body; ++i) {
    std::string path = "Enemies/Enemy " + std::to_string(i);
    if (!shown(path)) continue;
    // The torso when the enemy has one, else chest height above where it stands.
    if ((body = objectAtPath(path + "/Torso"))) {
      aimAt = body->transform().position();
    } else if ((body = objectAtPath(path))) {
      aimAt = body->transform().position() + Vec3{0, 1.2f, 0};
    }
    target = path;
  }
  // Dead (the death sound plays while the view fades): nothing to do but wait for the panel.
  if (!camera || !camera->activeInHierarchy() || !body || shown(play::kDeathSound)) return idle(6);
  if (dieAt_ >= 0 && now >= dieAt_ && canPause) {
    dieAt_ = -1;  // on purpose, with an enemy still standing
    playerInput() = {};
    driver_.execute("die");
    return frames(1);
  }
  if (target != target_) {
    target_ = target;
    targetSince_ = now;
  }
  PlayerInput& in = playerInput();
  Vec3 from = camera->transform().position();
  Vec3 f = camera->transform().forward();
  Vec3 d = aimAt - from;
  float flat = std::sqrt(d.x * d.x + d.z * d.z);
  float yawErr = wrapDegrees(std::atan2(d.x, d.z) * kRadToDeg - std::atan2(f.x, f.z) * kRadToDeg);
  float pitchErr = -std::atan2(d.y, flat) * kRadToDeg - (-std::asin(std::clamp(f.y, -1.0f, 1.0f)) * kRadToDeg);
  in.lookX = std::clamp(yawErr / 8, -1.0f, 1.0f);
  in.lookY = std::clamp(-pitchErr / 8, -1.0f, 1.0f);
  in.fire = std::abs(yawErr) < 1.5f && std::abs(pitchErr) < 1.5f;
  // Something in the way for long: step sideways, one way then the other.
  double stuck = now - targetSince_;
  in.moveX = stuck > 15 ? (int(stuck / 4) % 2 ? 1.0f : -1.0f) : 0.0f;
  in.moveZ = stuck > 15 ? 0.5f : 0.0f;
  frames(1);
}

}  // namespace vk
