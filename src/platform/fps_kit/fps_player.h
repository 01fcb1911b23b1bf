// The first-person player: the object "FPS Player" with its camera child (pitch) and, below the
// camera, the weapon rig. It walks, turns and jumps from PlayerInput, keeps hit points, takes
// damage from enemies and dies once.
//
// Death: the death sound object is shown at once and the view fades to black (`fadeImage`, a
// full-screen image whose alpha rises from 0 to 1); `onDeath` fires when the fade (`deathFade`
// seconds of the game clock) is over, and the scene binds the failure panel to it.
// After death the player ignores input and further damage.
#pragma once

#include "platform/engine/engine.h"
#include "platform/physics/character.h"

namespace vk {

class Image;
class Weapon;
class PlayerWeapons;

class FpsPlayer : public Component {
 public:
  static inline Ref<FpsPlayer> instance;  // the live player; set at creation

  float maxHitPoints = 100;
  float hitPoints = 100;
  float moveSpeed = 4;    // units per second at full input
  float lookSpeed = 120;  // degrees per second at full input
  float jumpSpeed = 4.5f;
  float gravity = 9.81f;
  float stepHeight = 0.35f;  // ledges up to this high are walked onto
  float deathFade = 1.5f;    // seconds from death to `onDeath`
  ObjRef cameraObject;       // child that pitches; the weapon rig hangs below it
  ObjRef deathSound;         // shown when the player dies
  Ref<Image> fadeImage;      // the death fade's full-screen image; none: no fade drawn
  Ref<PlayerWeapons> weapons;
  Ref<Weapon> heldWeapon;  // absent when unarmed; PlayerWeapons keeps it in step
  SceneEvent<> onDeath;
  bool dead = false;
  bool grounded() const { return motor_.grounded; }

  void onCreate();
  static constexpr int updateOrder = UpdateOrder::kPlayer;
  void onUpdate();
  // Takes `amount` off the hit points; the hit that reaches 0 or less starts the death.
  void applyDamage(float amount);
  void die();         // lethal damage, as a fall or the driver's `die` would deal
  void deathFaded();  // timed call: the fade is over

  static void describe(ClassBuilder<FpsPlayer>& c);

 private:
  float pitch_ = 0;
  CharacterMotor motor_;
  double diedAt_ = 0;
};

}  // namespace vk
