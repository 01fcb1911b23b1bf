// The free functions of engine.h, served by the running engine.
#include <algorithm>

#include "platform/engine/engine_core.h"

namespace vk {

// Like the other forwards here, this goes through Engine::current(), which throws when no engine
// runs, so an engine must exist before the call.
double gameTime() { return Engine::current().gameTime(); }
double realTime() { return Engine::current().realTime(); }
float deltaTime() { return Engine::current().deltaTime(); }
// The configured frame length as it stands; deltaTime() multiplies the same value by the time
// scale.
float unscaledDeltaTime() { return float(Engine::current().options().dt); }
float timeScale() { return Engine::current().timeScale(); }
void setTimeScale(float scale) { Engine::current().setTimeScale(scale); }
uint64_t frameCount() { return Engine::current().frameCount(); }

int32_t prefs::get(std::string_view key, int32_t def) { return Engine::current().prefs().get(key, def); }
bool prefs::has(std::string_view key) { return Engine::current().prefs().has(key); }
void prefs::set(std::string_view key, int32_t value) {
  Engine& e = Engine::current();
  e.prefs().set(key, value);
  e.traceLine("pref", std::string(key) + " " + std::to_string(value));
}

std::shared_ptr<SceneLoad> loadSceneAsync(std::string_view name) { return Engine::current().loadSceneAsync(name); }
std::string activeSceneName() { return Engine::current().activeScene(); }

float randomRange(float lo, float hi) {
  // Shifting by 40 leaves 0 to 16777215, which a float holds exactly; dividing by that same
  // maximum makes t exactly 1 at the top.
  uint64_t x = Engine::current().rng()() >> 40;  // 24 random bits
  float t = float(x) / float((1u << 24) - 1);    // [0, 1], both ends reachable
  return lo + (hi - lo) * t;
}

int randomRange(int lo, int hi) {
  // An empty range returns before drawing, so the seeded sequence does not advance.
  if (hi <= lo) return lo;
  // Widened before subtracting, since the full int range would overflow an int; the span still
  // fits in 32 bits, so x * span fits in 64.
  uint64_t span = uint64_t(int64_t(hi) - int64_t(lo));
  // Lemire's multiply-shift: uniform without a modulo bias worth mentioning at these spans.
  uint64_t x = Engine::current().rng()() >> 32;
  // With lo 3 and hi 7 the span is 4, and x = 2147483648 gives 2, hence 5. As x stays below 2^32,
  // the offset never reaches the span.
  return int(int64_t(lo) + int64_t((x * span) >> 32));
}

bool networkReachable() { return Engine::current().network(); }
void openUrl(std::string_view address) { Engine::current().openUrl(address); }
void quitApplication() { Engine::current().requestQuit(); }
void setSleepTimeoutNever() { Engine::current().traceLine("sleep", "never"); }
float listenerVolume() { return Engine::current().volume(); }
void setListenerVolume(float volume) { Engine::current().setVolume(volume); }
void debugLog(std::string_view text) { Engine::current().traceLine("log", text); }

ObjRef createObject(std::string_view name) { return ObjRef(Engine::current().createObject(name)); }
void destroy(ObjRef object) { Engine::current().destroyObject(object.id()); }
void destroy(Component& component) { Engine::current().destroyComponent(component); }

ObjRef findObject(std::string_view name) {
  ObjRef found;
  Engine& e = Engine::current();
  std::function<bool(ObjectId)> walk = [&](ObjectId id) {
    GameObject* o = e.object(id);
    // An inactive object ends the walk of its whole subtree, even if a child bears the name.
    if (!o || !o->activeInHierarchy()) return false;
    if (o->name == name) {
      found = o->ref();
      return true;
    }
    for (size_t i = 0; i < o->transform().childCount(); ++i)
      if (walk(o->transform().child(i).gameObject().id())) return true;
    return false;
  };
  for (ObjectId r : e.roots())
    if (walk(r)) break;
  return found;
}

Component* detail::findOnObject(const GameObject& object, const std::function<bool(const Component&)>& accepts) {
  // Ids that no longer resolve are skipped; the object's component order decides which match wins.
  for (ComponentId id : object.components())
    if (Component* c = resolveComponent(id); c && accepts(*c)) return c;
  return nullptr;
}

Component* detail::findFirstComponentOf(const std::function<bool(const Component&)>& accepts) {
  Component* found = nullptr;
  // The walk cannot be stopped early, so `!found` keeps the first match and skips later tests.
  // `accepts` must not create, destroy or re-parent objects, which throws during a walk.
  Engine::current().forEachObject([&](GameObject& o) {
    if (!found && o.activeInHierarchy()) found = findOnObject(o, accepts);
  });
  return found;
}

// The addComponent template casts the result to T unchecked, so `cls` must describe that same T.
Component& detail::addComponentOf(GameObject& object, const ClassInfo& cls) {
  return Engine::current().addComponent(object, cls);
}

}  // namespace vk
