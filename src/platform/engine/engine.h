// The engine as game code sees it: scene objects, components, the registry, routines, and the
// services below (clocks, preferences, scenes, random numbers, device, debug log, lookups).
//
// Frame order (one place for it; the engine tests' probe component records it):
//   1. hand-off: events that other threads handed to the main thread run (ad network...)
//   2. scenes: a finished load whose activation is allowed replaces the active scene
//   3. start: onStart of every component that became runnable since the last frame
//   4. physics: fixed steps on the game clock, then contact call-backs
//   5. update: onUpdate of every runnable component
//   6. timed calls that are due on the game clock, in (due time, scheduling order)
//   7. routines whose wait is over (game seconds, real seconds, next frame)
//   8. late update: onLateUpdate of every runnable component
//   9. draw: debug drawing and, in the window build, rendering
//  10. end of frame: routines waiting for the end of the frame
//  11. destruction: objects and components destroyed during the frame are freed
// Then the clocks advance by one frame: real += dt, game += dt × time scale.
//
// Class order in update (5) and late update (8): classes run one after another, each class's
// components in storage order. Classes are ordered by the updateOrder they declare (component.h:
// UpdateOrder), lowest first, then by class name; nothing else counts, so neither the order of
// registration nor that of object files at link time can change a frame. For a shooter that reads:
// the player's character (input, look, movement), then the player's guns (firing along the aim
// just taken), then everything at the default order (enemies, their AI, props, game code, by
// name), then what follows movement (weapon sway, cameras). A class whose update reads what
// another class's update wrote declares an order after it rather than relying on names.
//
// Lifetimes: onCreate runs when a component's object is first active in the hierarchy (even
// while the component is disabled); onEnable/onDisable follow "enabled and active in the
// hierarchy"; onStart runs once before the component's first update. Destroying marks at once
// (references read absent from then on) and frees at the frame's end.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/engine/component.h"
#include "platform/engine/object.h"
#include "platform/engine/registry.h"
#include "platform/engine/routine.h"
#include "platform/engine/scene_event.h"
#include "platform/store/saturating.h"

namespace vk {

// ---------------------------------------------------------------- clocks
double gameTime();          // seconds of the game clock (follows the time scale)
double realTime();          // seconds of the real clock (does not)
float deltaTime();          // this frame's length on the game clock
float unscaledDeltaTime();  // this frame's length on the real clock
float timeScale();
void setTimeScale(float scale);  // traced as `timescale X`
uint64_t frameCount();

// ---------------------------------------------------------------- preferences
// The persistent key table: case-sensitive keys, 32-bit signed values, absent reads as `def`.
namespace prefs {
int32_t get(std::string_view key, int32_t def = 0);
void set(std::string_view key, int32_t value);  // durable at once; traced as `pref KEY VALUE`
bool has(std::string_view key);
}  // namespace prefs

// Stored coin counts change through saturatingAdd and saturatingMul (platform/store/saturating.h,
// included above), which stop at the 32-bit bounds instead of wrapping round.

// ---------------------------------------------------------------- scenes
// A background scene load. Progress reaches 0.9 once only activation remains; with activation
// allowed the scene then replaces the active one at the start of a frame.
class SceneLoad {
 public:
  float progress() const { return progress_; }
  bool isDone() const { return done_; }
  bool allowSceneActivation = true;
  const std::string& name() const { return name_; }

 private:
  friend class Engine;
  std::string name_;
  float progress_ = 0;
  bool done_ = false;
};
std::shared_ptr<SceneLoad> loadSceneAsync(std::string_view name);  // letter case ignored
std::string activeSceneName();

// ---------------------------------------------------------------- random numbers
// Uniform draws from the engine's seeded generator: floats include both bounds, integers exclude
// the upper one (and give `lo` when hi <= lo).
float randomRange(float lo, float hi);
int randomRange(int lo, int hi);

// ---------------------------------------------------------------- device
bool networkReachable();
void openUrl(std::string_view address);  // http(s):// and market: only; others raise an error
void quitApplication();
void setSleepTimeoutNever();
float listenerVolume();
void setListenerVolume(float volume);

// Writes a line to the debug log (traced as `log TEXT`).
void debugLog(std::string_view text);

// ---------------------------------------------------------------- objects and lookups
ObjRef createObject(std::string_view name);
void destroy(ObjRef object);  // the object, its children and their components
void destroy(Component& component);
ObjRef findObject(std::string_view name);  // first active object of that name, in load order
template <class T>
T* findFirstComponent();  // first T on an active object, in load order
template <class T>
T& addComponent(GameObject& object);

namespace detail {
Component* findFirstComponentOf(const std::function<bool(const Component&)>& accepts);
Component& addComponentOf(GameObject& object, const ClassInfo& cls);
Component* findOnObject(const GameObject& object, const std::function<bool(const Component&)>& accepts);
}  // namespace detail

template <class T>
T* findFirstComponent() {
  return static_cast<T*>(
      detail::findFirstComponentOf([](const Component& c) { return dynamic_cast<const T*>(&c) != nullptr; }));
}
template <class T>
T& addComponent(GameObject& object) {
  return static_cast<T&>(detail::addComponentOf(object, classInfoOf<T>()));
}
template <class T>
T* GameObject::findComponent() const {
  return static_cast<T*>(
      detail::findOnObject(*this, [](const Component& c) { return dynamic_cast<const T*>(&c) != nullptr; }));
}
template <class T>
T& GameObject::getComponent() const {
  T* t = findComponent<T>();
  if (!t) throw MissingReference("missing component on " + name);
  return *t;
}
template <class T>
T& GameObject::addComponent() {
  return vk::addComponent<T>(*this);
}

}  // namespace vk
