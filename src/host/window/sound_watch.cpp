/*
 * Turns changes in component fields into sounds by comparing each watched value with the one
 * recorded on the previous frame. `update` first sets volume, pause and loops, then reads the
 * current gun into `gun_`, so that a shot found in the walk that follows sounds as that gun. The
 * walk matches components against the rule table and builds a new snapshot, which replaces the old
 * one before `steps` handles the footsteps. `cue` stands outside this path and shares only `gun_`
 * with it.
 */
#include "host/window/sound_watch.h"

#include <cmath>
#include <cstdlib>

#include "host/headless/driver.h"
#include "platform/fps_kit/guns.h"
#include "platform/ui/ui.h"

namespace vk {
namespace {

// Enemies' shots are heard from the enemy: a mid-weight gun, so the player's own stays apart.
constexpr Sound kFoeGun = Sound::GunCarbine;

// Text with no leading number reads as 0, so an empty result from `fieldText` counts as 0 too.
double number(const std::string& s) { return std::strtod(s.c_str(), nullptr); }

// An unregistered class gives null, just as callers expect when there is no live component, so
// they need only one check.
Component* live(const char* className) {
  const ClassInfo* cls = findClass(className);
  return cls ? liveComponentOf(*cls) : nullptr;
}

// The empty string stands for a null component, an unknown class or field, or a field without a
// printer. Comparisons with "true" then fail and `number` gives 0.
std::string fieldText(const Component* c, const char* className, const char* field) {
  const ClassInfo* cls = c ? findClass(className) : nullptr;
  const FieldInfo* f = cls ? cls->field(field) : nullptr;
  return f && f->print ? f->print(c) : std::string();
}

GameObject* objectOf(Engine& e, const Component* c, const char* className, const char* field) {
  const ClassInfo* cls = c ? findClass(className) : nullptr;
  const FieldInfo* f = cls ? cls->field(field) : nullptr;
  return f && f->objectAt ? e.object(f->objectAt(c, std::nullopt)) : nullptr;
}

// Where a point is as the main camera hears it: x right, y up, z ahead.
std::optional<Vec3> fromListener(Vec3 world) {
  // The offset is projected on the camera's own axes. With a camera at (10, 0, 0) whose axes match
  // the world's, a point at (13, 0, 4) becomes (3, 0, 4): 3 to the right, 4 ahead.
  Camera* cam = mainCamera();
  if (!cam) return std::nullopt;
  const Transform& t = cam->transform();
  Vec3 d = world - t.position();
  return Vec3{dot(d, t.right()), dot(d, t.up()), dot(d, t.forward())};
}

// Without a main camera there is nothing to place the sound against, so it plays unplaced instead
// of being dropped.
void playFrom(SoundOut& out, Sound s, const Component& c, float gain) {
  if (auto rel = fromListener(c.transform().position()))
    out.playAt(s, *rel, gain);
  else
    out.play(s, gain);
}

}  // namespace

// A rule's index in this table is half of its key in `last_`, so the table must not be reordered
// once updates have begun, or a value would be compared with another field's.
SoundWatch::SoundWatch(const GameNames& names)
    : rules_{
          {"Weapon", "shotsFired", Change::Rises, Act::PlayerGun},
          {"Weapon", "ammo", Change::EmptiesOrRefills, Act::Reload},
          {"EnemyCharacter", "shotsFired", Change::Rises, Act::FoeShot},
          {"SoldierGun", "shotsFired", Change::Rises, Act::FoeShot},
          {"EnemyCharacter", "hitPoints", Change::Falls, Act::FoeHit},
          {"Soldier", "hitPoints", Change::Falls, Act::FoeHit},
          {"EnemyCharacter", "dead", Change::BecomesTrue, Act::FoeDeath},
          {"Soldier", "dead", Change::BecomesTrue, Act::FoeDeath},
          {"FpsPlayer", "hitPoints", Change::Falls, Act::PlayerHurt},
          {"FpsPlayer", "deathSound", Change::ObjectShown, Act::Plain, Sound::PlayerDeath},
      },
      controller_(names.level.controller),
      pausePanel_(names.level.pausePanel),
      menuScene_(names.scenes.menu) {
  if (controller_.empty()) return;
  if (!names.level.completeSound.empty())
    rules_.push_back({controller_, names.level.completeSound, Change::ObjectShown, Act::Plain, Sound::Complete});
  if (!names.level.failPanel.empty())
    rules_.push_back({controller_, names.level.failPanel, Change::ObjectShown, Act::Plain, Sound::Fail});
}

// Slot 5, for example, asks for `gunSpec(2)` and looks for the sound whose name equals that gun's.
// A negative slot, a null spec or an unmatched name ends at the pistol, as slot 0 does.
Sound SoundWatch::gunSound(int slot) {
  switch (slot) {
    case 1:
      return Sound::GunShotgun;  // the grenade's thump
    case 2:
      return Sound::Knife;
    default:
      break;
  }
  // The menu's guns sound as the gun table says, by the stem of the sound's file.
  if (const GunSpec* gun = slot >= 3 ? gunSpec(slot - 3) : nullptr)
    for (int i = 0; i < kSoundCount; ++i)
      if (soundName(Sound(i)) == gun->sound) return Sound(i);
  return Sound::GunPistol;
}

// A shot cue uses the gun read by the latest `update`, or the pistol if none has run yet.
void SoundWatch::cue(SoundCue c, float gain, SoundOut& out) const {
  Sound s = Sound::Hit;
  switch (c) {
    case SoundCue::Shot:
      s = gun_;
      break;
    case SoundCue::Hit:
      s = Sound::Hit;
      break;
    case SoundCue::EnemyDeath:
      s = Sound::EnemyDeath;
      break;
    case SoundCue::Completion:
      s = Sound::Complete;
      break;
    case SoundCue::Fail:
      s = Sound::Fail;
      break;
    case SoundCue::Click:
      s = Sound::Click;
      break;
    case SoundCue::Reload:
      s = Sound::ReloadIn;
      break;
    case SoundCue::Hurt:
      s = Sound::Hurt;
      break;
    case SoundCue::PlayerDeath:
      s = Sound::PlayerDeath;
      break;
    case SoundCue::Footstep:
      s = Sound::StepA;
      break;
  }
  out.play(s, gain);
}

void SoundWatch::update(Engine& engine, SoundOut& out) {
  // What goes on this frame.
  Component* gm = controller_.empty() ? nullptr : live(controller_.c_str());
  GameObject* pausePanel = objectOf(engine, gm, controller_.c_str(), pausePanel_.c_str());
  float scale = engine.timeScale();
  // Written as a negation so that a negative or NaN scale also counts as paused.
  bool paused = !(scale > 0) || (pausePanel && pausePanel->activeInHierarchy());
  out.setMasterVolume(engine.volume());
  out.setGamePaused(paused);

  Component* player = live("FpsPlayer");
  bool alive = player && fieldText(player, "FpsPlayer", "dead") != "true";
  double hp = number(fieldText(player, "FpsPlayer", "hitPoints"));
  double maxHp = number(fieldText(player, "FpsPlayer", "maxHitPoints"));
  out.setLoop(Sound::Music, !menuScene_.empty() && engine.activeScene() == menuScene_);
  out.setLoop(Sound::Ambient, player != nullptr);
  // The tests above zero keep a missing player or unreadable fields from starting the heartbeat.
  // With a maximum of 100, 29 points beat and 31 do not.
  out.setLoop(Sound::Heartbeat, alive && hp > 0 && maxHp > 0 && hp < kLowHealth * maxHp);
  // The margin below 1 keeps rounding in the time scale from starting the drone, and a scale of 0
  // is a pause, not slow motion.
  out.setLoop(Sound::SlowMotion, scale > 0 && scale < 0.999f);

  if (Component* pw = live("PlayerWeapons"))
    gun_ = gunSound(int(number(fieldText(pw, "PlayerWeapons", "currentSlot"))));

  std::map<std::pair<uint64_t, int>, std::string> seen;  // what is gone is forgotten
  engine.forEachObject([&](GameObject& obj) {
    for (ComponentId id : obj.components()) {
      Component* c = engine.component(id);
      if (!c) continue;
      const ClassInfo& cls = classOf(id);
      for (int r = 0; r < int(rules_.size()); ++r) {
        const Rule& rule = rules_[r];
        if (cls.name != rule.cls) continue;
        const FieldInfo* f = cls.field(rule.field);
        if (!f) continue;
        std::string now;
        if (rule.change == Change::ObjectShown) {
          if (!f->objectAt) continue;
          GameObject* o = engine.object(f->objectAt(c, std::nullopt));
          if (o && o->findComponent<SoundSource>()) continue;  // it plays by itself
          now = o && o->activeInHierarchy() ? "shown" : "hidden";
        } else {
          now = f->print(c);
        }
        auto k = std::pair{id.packed(), r};
        // Recorded before any test on the change, so the next frame compares with this one even
        // when no sound is due.
        seen[k] = now;
        auto it = last_.find(k);
        if (it == last_.end() || it->second == now) continue;
        // For "true" or "shown" both numbers are 0, which is harmless because those kinds of
        // change compare the text.
        double a = number(it->second), b = number(now);
        // A jump from 3 to 5 shots within one frame sounds once. For ammo, 1 to 0 and 0 to 12
        // fire, while 12 to 11 and a top-up from 5 to 12 stay silent.
        bool fire = (rule.change == Change::Rises && b > a) || (rule.change == Change::Falls && b < a) ||
                    (rule.change == Change::BecomesTrue && now == "true") ||
                    (rule.change == Change::ObjectShown && now == "shown") ||
                    (rule.change == Change::EmptiesOrRefills && ((b == 0 && a > 0) || (a == 0 && b > a)));
        if (!fire) continue;
        switch (rule.act) {
          case Act::PlayerGun:
            out.play(gun_, 1);
            break;
          case Act::Reload:
            // A one-round weapon (grenade, knife) has no magazine to change.
            if (number(fieldText(c, rule.cls.c_str(), "magazine")) > 1)
              out.play(b == 0 ? Sound::ReloadOut : Sound::ReloadIn, 1);
            break;
          case Act::FoeShot:
            playFrom(out, kFoeGun, *c, 1);
            break;
          case Act::FoeHit:
            out.play(Sound::Hit, 1);
            break;
          case Act::FoeDeath:
            playFrom(out, Sound::EnemyDeath, *c, 1);
            break;
          case Act::PlayerHurt:
            if (b > 0) out.play(Sound::Hurt, 1);  // the killing hit is the death's sound
            break;
          case Act::Plain:
            out.play(rule.sound, 1);
            break;
        }
      }
    }
  });
  last_.swap(seen);
  steps(engine, out, paused);
}

// Pausing, dying or losing the player clears `havePlayer_`, so the first frame afterwards only
// records a position and ground covered meanwhile yields no step.
void SoundWatch::steps(Engine& engine, SoundOut& out, bool paused) {
  (void)engine;
  Component* player = live("FpsPlayer");
  if (!player || paused || !player->gameObject().activeInHierarchy() ||
      fieldText(player, "FpsPlayer", "dead") == "true") {
    havePlayer_ = false;
    return;
  }
  Vec3 p = player->transform().position();
  if (!havePlayer_) {
    havePlayer_ = true;
    lastPlayer_ = p;
    stride_ = kStride * 0.6f;  // the first step comes soon after setting off
    return;
  }
  Vec3 d = p - lastPlayer_;
  // Stored before the early returns, so after a teleport the next frame measures from the new
  // place.
  lastPlayer_ = p;
  float ground = std::sqrt(d.x * d.x + d.z * d.z);
  if (ground > 3 * kStride) return;    // a respawn or a teleport, not walking
  if (std::fabs(d.y) > 0.02f) return;  // in the air: a jump or a fall
  if (ground < 1e-4f) {
    // Standing still primes the stride to at least 0.96 of 1.6 metres, leaving 0.64 to the next
    // step; progress beyond that is kept.
    stride_ = std::max(stride_, kStride * 0.6f);
    return;
  }
  stride_ += ground;
  if (stride_ >= kStride) {
    // The remainder carries over to keep the pace even: 1.7 leaves 0.1. A total of 3.5 still
    // sounds one step and leaves 0.3.
    stride_ = std::fmod(stride_, kStride);
    out.play(rightFoot_ ? Sound::StepB : Sound::StepA, 1);
    rightFoot_ = !rightFoot_;
  }
}

}  // namespace vk
