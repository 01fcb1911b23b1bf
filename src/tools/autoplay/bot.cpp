#include "tools/autoplay/bot.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/ads/ad_service.h"
#include "platform/fps_kit/player_input.h"
#include "platform/physics/physics.h"
#include "platform/ui/ui.h"

namespace vk {

namespace {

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

Bot::Bot(Driver& driver, Ledger& ledger, uint64_t seed, const GameNames& names)
    : driver_(driver), ledger_(ledger), names_(names), rng_(seed ^ 0x9e3779b97f4a7c15ull) {}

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
  if (scene_ == names_.scenes.menu) return menu(finishing);
  if (scene_ == names_.scenes.gameplay) return gameplay(finishing);
  boot();
}

void Bot::newScene() {
  playerInput() = {};
  inGunPanel_ = inLevelPanel_ = false;
  if (scene_ == names_.scenes.menu) {
    extras_ = below(3);
    gunBackTaken_ = levelBackTaken_ = false;
  } else if (scene_ == names_.scenes.gameplay) {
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
  if (shown(names_.menuScreens.loading)) return idle(30);
  if (shown(names_.menuScreens.quit)) return tap(cat(names_.menuScreens.quit, finishing ? "Yes" : "No"));
  if (shown(names_.menuScreens.settings)) {
    if (!settingsToggled_ && chance(0.4)) {
      settingsToggled_ = true;
      // Whichever of the two sound buttons shows.
      return tap(cat(names_.menuScreens.settings, shown(cat(names_.menuScreens.settings, "Mute")) ? "Mute" : "Sound"));
    }
    if (!privacyTapped_ && chance(0.2)) {
      privacyTapped_ = true;
      return tap(cat(names_.menuScreens.settings, "Privacy"));
    }
    return tap(cat(names_.menuScreens.settings, "Close"));
  }
  if (shown(names_.menuScreens.store)) {
    if (storeOffers_ > 0 && !finishing) {
      --storeOffers_;
      int offer = 1 + below(3);
      ledger_.askedFor(offer == 1 ? Reward::FreeCoins : offer == 2 ? Reward::TwoGuns : Reward::AllGuns);
      tap(cat(names_.menuScreens.store, "Offer" + std::to_string(offer)));
      return idle(6);
    }
    return tap(cat(names_.menuScreens.store, "Close"));
  }
  bool inTrain = shown(names_.menuScreens.train), inLevels = shown(names_.menuScreens.levels);
  if (!inTrain) inGunPanel_ = false;
  if (!inLevels) inLevelPanel_ = false;
  if (inTrain) return gunPanel();
  if (inLevels) return levelPanel();
  if (!shown(names_.menuScreens.main)) return idle(6);
  if (finishing) return tap(cat(names_.menuScreens.main, "Quit"));
  if (extras_ > 0) {
    --extras_;
    switch (below(7)) {
      case 0:
      case 1:
        storeOffers_ = 1 + below(2);
        return tap(cat(names_.menuScreens.main, "Store"));
      case 2:
        ledger_.askedFor(Reward::FreeCoins);
        return tap(cat(names_.menuScreens.main, "FreeCoins"));
      case 3:
        settingsToggled_ = privacyTapped_ = false;
        return tap(cat(names_.menuScreens.main, "Settings"));
      case 4:
        return tap(cat(names_.menuScreens.main, "Quit"));
      case 5:
        return tap(cat(names_.menuScreens.main, chance(0.5) ? "Rate" : "MoreGames"));
      default:
        return tap(cat(names_.menuScreens.main, "Share"));
    }
  }
  tap(cat(names_.menuScreens.main, "Play"));
}

// Pages once round the guns, buying what the coins allow (and now and then asking an advert for
// one), then comes back to the best gun owned, or now and then to any owned one, and chooses it.
void Bot::gunPanel() {
  if (!inGunPanel_) {
    inGunPanel_ = true;
    gunScan_ = names_.menuScreens.guns;
    bestGun_ = 0;
    gunSteps_ = 0;
    gunAdTried_ = false;
    pickRandomGun_ = chance(0.2);
    randomGun_ = -1;
    if (!gunBackTaken_ && chance(0.05)) {
      gunBackTaken_ = true;
      return tap(cat(names_.menuScreens.train, "Back"));
    }
  }
  ++gunSteps_;
  int gun = -1;
  for (int i = 0; i < names_.menuScreens.guns; ++i)
    if (shown(cat(names_.menuScreens.train, "Specs/Spec" + std::to_string(i + 1)))) gun = i;
  bool owned = shown(cat(names_.menuScreens.train, "Select"));
  if (!owned && shown(cat(names_.menuScreens.train, "Purchase"))) {
    int coins = toInt(label(names_.menuScreens.coins)), price = toInt(label(cat(names_.menuScreens.train, "Price")));
    if (price >= 0 && coins >= price) return tap(cat(names_.menuScreens.train, "Purchase"));
    if (!gunAdTried_ && shown(cat(names_.menuScreens.train, "PurchaseAd")) && chance(0.15)) {
      gunAdTried_ = true;
      ledger_.askedFor(Reward::ShownGun);
      tap(cat(names_.menuScreens.train, "PurchaseAd"));
      return idle(6);
    }
    if (chance(0.03)) return tap(cat(names_.menuScreens.train, "Purchase"));  // and see the notice
  }
  if (owned && gun >= 0) {
    bestGun_ = std::max(bestGun_, gun);
    if (pickRandomGun_ && (randomGun_ < 0 || chance(0.3))) randomGun_ = gun;
  }
  if (gunScan_ > 0) {
    --gunScan_;
    return tap(cat(names_.menuScreens.train, chance(0.85) ? "Next" : "Previous"));
  }
  int want = pickRandomGun_ && randomGun_ >= 0 ? randomGun_ : bestGun_;
  if (owned && (gun == want || gunSteps_ > 4 * names_.menuScreens.guns))
    return tap(cat(names_.menuScreens.train, "Select"));
  tap(cat(names_.menuScreens.train, "Next"));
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
      return tap(cat(names_.menuScreens.levels, "Back"));
    }
  }
  ++levelSteps_;
  int first = -1, last = -1, highestOpen = -1, highestOpenButton = -1;
  std::vector<int> open;
  for (int i = 0; i < names_.menuScreens.levelButtonsPerPage; ++i) {
    std::string button = cat(names_.menuScreens.levels, "Levels/Level" + std::to_string(i + 1));
    int n = toInt(label(cat(button, "Label")));
    if (i == 0) first = n;
    last = n;
    if (!shown(cat(button, "Lock"))) {
      highestOpen = n;
      highestOpenButton = i;
      open.push_back(i);
    }
  }
  auto press = [&](int i) { tap(cat(names_.menuScreens.levels, "Levels/Level" + std::to_string(i + 1))); };
  if (levelTarget_ == 0) {
    if (highestOpen == last && shown(cat(names_.menuScreens.levels, "NextPage")))
      return tap(cat(names_.menuScreens.levels, "NextPage"));
    if (highestOpen < 0 && shown(cat(names_.menuScreens.levels, "PreviousPage"))) {
      levelTarget_ = first - 1;
      return tap(cat(names_.menuScreens.levels, "PreviousPage"));
    }
    levelTarget_ = highestOpen;
  }
  if (levelTarget_ >= first && levelTarget_ <= last) {
    if (!open.empty() && open.size() > 1 && chance(0.1)) return press(open[size_t(below(int(open.size())))]);
    int i = levelTarget_ - first;
    if (i == highestOpenButton ||
        !shown(cat(names_.menuScreens.levels, "Levels/Level" + std::to_string(i + 1) + "/Lock")))
      return press(i);
  }
  if (levelTarget_ < first && shown(cat(names_.menuScreens.levels, "PreviousPage")))
    return tap(cat(names_.menuScreens.levels, "PreviousPage"));
  if (levelTarget_ > last) return tap(cat(names_.menuScreens.levels, "NextPage"));
  // The target is locked after all (the page was read before a change): take the highest open.
  if (highestOpenButton >= 0) return press(highestOpenButton);
  tap(cat(names_.menuScreens.levels, "PreviousPage"));
}

// ---------------------------------------------------------------- gameplay

void Bot::gameplay(bool finishing) {
  if (shown(names_.playScreens.loading)) return idle(30);
  if (shown(names_.playScreens.complete)) {
    playerInput() = {};
    if (!panelSeen_) {
      panelSeen_ = true;  // the panel has just come up: look at it first
      return idle(20);
    }
    if (!finishing && doubles_ < doublesWanted_) {
      ++doubles_;
      ledger_.askedFor(Reward::DoubleCoins);
      tap(cat(names_.playScreens.complete, "Double Coins"));
      return idle(6);
    }
    double r = uniform();
    if (finishing || r > 0.8) return tap(cat(names_.playScreens.complete, "Home"));
    if (r < 0.65) {
      ledger_.tappedNext();
      return tap(cat(names_.playScreens.complete, "Next"));
    }
    return tap(cat(names_.playScreens.complete, "Restart"));
  }
  if (shown(names_.playScreens.fail)) {
    playerInput() = {};
    if (!panelSeen_) {
      panelSeen_ = true;  // the panel has just come up: look at it first
      return idle(20);
    }
    if (finishing) return tap(cat(names_.playScreens.fail, "Home"));
    if (!skipTried_ && chance(0.45)) {
      skipTried_ = true;
      ledger_.askedFor(Reward::SkipLevel);
      tap(cat(names_.playScreens.fail, "Skip Level"));
      return idle(6);
    }
    return tap(cat(names_.playScreens.fail, chance(0.6) ? "Restart" : "Home"));
  }
  if (shown(names_.playScreens.pause)) {
    playerInput() = {};
    double r = uniform();
    if (finishing) return tap(cat(names_.playScreens.pause, "Home"));
    if (r < 0.7) return tap(cat(names_.playScreens.pause, "Resume"));
    if (r < 0.8) return tap(cat(names_.playScreens.pause, "Restart"));
    if (r < 0.9) return tap(cat(names_.playScreens.pause, "Home"));
    if (!skipTried_) {
      skipTried_ = true;
      ledger_.askedFor(Reward::SkipLevel);
      tap(cat(names_.playScreens.pause, "Skip Level"));
      return idle(6);
    }
    return tap(cat(names_.playScreens.pause, "Resume"));
  }
  fight();
}

void Bot::fight() {
  Engine& e = driver_.engine();
  double now = e.realTime();
  bool canPause = shown(names_.playScreens.pauseButton);
  if (pauseAt_ >= 0 && now >= pauseAt_ && canPause) {
    pauseAt_ = -1;
    playerInput() = {};
    return tap(names_.playScreens.pauseButton);
  }
  GameObject* camera = objectAtPath(names_.playScreens.camera);
  std::string target;
  GameObject* body = nullptr;
  Vec3 aimAt;
  for (int i = 1; i <= names_.playScreens.enemies && !body; ++i) {
    std::string path = names_.playScreens.enemy + std::to_string(i);
    if (!shown(path)) continue;
    // The torso when the enemy has one, else chest height above where it stands.
    if ((body = objectAtPath(cat(path, names_.playScreens.torso)))) {
      aimAt = body->transform().position();
    } else if ((body = objectAtPath(path))) {
      aimAt = body->transform().position() + Vec3{0, 1.2f, 0};
    }
    target = path;
  }
  // Dead (the death sound plays while the view fades): nothing to do but wait for the panel.
  if (!camera || !camera->activeInHierarchy() || !body || shown(names_.playScreens.deathSound)) return idle(6);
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
  steerAround(*camera, target, aimAt);
  frames(1);
}

// When the view of the target is blocked (a crate, a wall, a truck...), walk toward it round
// the obstacle: of the directions nearest to the target's, the first whose way ahead is clear at
// knee and chest height, keeping to one side until the view opens. Walking goes through the
// kit's input only, relative to where the bot faces, so it can keep aiming while it walks.
void Bot::steerAround(GameObject& camera, const std::string& target, Vec3 aimAt) {
  Transform* body = camera.transform().parent();
  if (!body) return;
  GameObject* enemy = objectAtPath(target);
  auto isTarget = [&](const RaycastHit& h) {
    for (Transform* t = &h.collider->transform(); t; t = t->parent())
      if (enemy && t->gameObject().id() == enemy->id()) return true;
    return false;
  };
  Vec3 eye = camera.transform().position(), toAim = aimAt - eye;
  float dist = length(toAim);
  if (dist < 1e-3f) return;
  auto sight = raycast(eye, toAim, dist, ~0u);
  if (!sight || isTarget(*sight)) return;  // in view: stand and shoot
  Vec3 feet = body->position();
  Vec3 want = normalize(Vec3{toAim.x, 0, toAim.z});
  auto clearWay = [&](Vec3 dir) {
    for (float h : {0.5f, 1.2f})
      if (auto hit = raycast(feet + Vec3{0, h, 0}, dir, 1.6f, ~0u); hit && !isTarget(*hit) && !hit->collider->isTrigger)
        return false;
    return true;
  };
  for (float turn : {0.0f, 35.0f, 70.0f, 105.0f, 140.0f, 175.0f})
    for (float side : {steerSide_, -steerSide_}) {
      float a = turn * side * kDegToRad;
      Vec3 dir{want.x * std::cos(a) + want.z * std::sin(a), 0, -want.x * std::sin(a) + want.z * std::cos(a)};
      if (!clearWay(dir)) continue;
      if (turn > 0) steerSide_ = side;
      Vec3 fwd = normalize(Vec3{body->forward().x, 0, body->forward().z});
      Vec3 right = normalize(Vec3{body->right().x, 0, body->right().z});
      PlayerInput& in = playerInput();
      in.moveX = dot(dir, right);
      in.moveZ = dot(dir, fwd);
      return;
    }
}

}  // namespace vk
