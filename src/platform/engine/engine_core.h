// The engine itself: the object table, the component pools' life cycle, the frame loop, timed
// calls, routines, scenes and the services behind engine.h. Game code never includes this file;
// the driver, the back-ends, the engine's own services and tests do.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/engine/engine.h"
#include "platform/engine/timed_calls.h"
#include "platform/engine/trace.h"
#include "platform/engine/trace_sink.h"
#include "platform/store/pref_store.h"

namespace vk {

struct SceneFile;  // a parsed and checked scene file (scene_loader.h)

struct EngineOptions {
  std::filesystem::path dataDir;                 // empty: preferences in memory only
  std::vector<std::filesystem::path> sceneDirs;  // later directories replace earlier scenes
  uint64_t seed = 1;
  bool network = true;
  std::string adsMode = "auto";
  double dt = 1.0 / 60.0;
  bool headless = true;
};

enum class Phase { HandOff, Physics, Draw, Count };

class Engine {
 public:
  explicit Engine(EngineOptions options);
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  static Engine& current();  // throws when no engine runs
  static Engine* currentOrNull();

  const EngineOptions& options() const { return opts_; }
  Trace& trace() { return trace_; }
  void traceLine(std::string_view kind, std::string_view args = {});
  TraceFn traceFn();  // for services: "KIND ARGS" lines

  // ---- frames
  void runFrame();
  double gameTime() const { return gameTime_; }
  double realTime() const { return double(frames_) * opts_.dt; }
  float deltaTime() const { return float(opts_.dt * timeScale_); }
  float timeScale() const { return timeScale_; }
  void setTimeScale(float s);
  uint64_t frameCount() const { return frames_; }
  bool quitRequested() const { return quit_; }
  void requestQuit();
  // The classes of the update and late-update phases, in the order they run (engine.h).
  std::vector<const ClassInfo*> updateOrder(bool late = false);

  // ---- objects and components
  GameObject* object(ObjectId id) const;
  Component* component(ComponentId id) const;
  ObjectId createObject(std::string_view name, ObjectId parent = {}, bool active = true);
  Component& addComponent(GameObject& obj, const ClassInfo& cls);
  void destroyObject(ObjectId id);
  void destroyComponent(Component& c);
  void setActive(GameObject& obj, bool active);
  void setEnabled(Component& c, bool enabled);
  void setParent(GameObject& child, GameObject* parent);
  void markSurvivor(GameObject& obj);
  // Rises whenever an object changes parent or is destroyed, so a service that remembers the
  // chain of parents above an object knows when to look again.
  uint64_t hierarchyVersion() const { return hierarchyVersion_; }
  const std::vector<ObjectId>& roots() const { return roots_; }
  // Every object in load order (depth first from each root), active or not. While the walk runs
  // the tree may not change: creating, destroying or re-parenting an object throws
  // std::logic_error (collect the objects in the walk and change them after it).
  void forEachObject(const std::function<void(GameObject&)>& fn) const;

  // ---- timed calls and routines
  // Events that start one another after a delay (none included) cannot recurse, but each round
  // can start more than it ends: two entries that each start both again double every round. A
  // component holds at most this many waiting routines, and this many pending timed calls of
  // one method; past it a new one is dropped, with one error line until the count falls back.
  static constexpr uint32_t kMaxRoutinesPerComponent = 1024;
  static constexpr int kMaxPendingCallsPerMethod = 1024;
  void invoke(Component& c, std::string_view method, float delay);
  bool isInvoking(const Component& c, std::string_view method) const;
  void startRoutine(Component& c, Routine r);

  // ---- scenes
  std::shared_ptr<SceneLoad> loadSceneAsync(std::string_view name);
  const std::string& activeScene() const { return activeScene_; }
  // Finds a scene file by name, letter case ignored; empty when there is none.
  std::optional<std::filesystem::path> sceneFile(std::string_view name) const;
  // Finds a data file by its name under assets/data: DIR/../data/NAME or DIR/NAME for each scene
  // directory, a later directory's file replacing an earlier one's (as scenes do); empty when
  // there is none.
  std::optional<std::filesystem::path> dataFile(std::string_view name) const;
  // Loads the scene at once (used for the first scene and by tests); returns an error text.
  std::string startScene(std::string_view name);
  // Builds a checked scene into the world as the active scene.
  void activate(const SceneFile& scene);

  // ---- services
  // The preference table: in memory from the start, the durable store once services open one.
  PrefStore& prefs() { return *prefs_; }
  void setPrefs(std::unique_ptr<PrefStore> p) { prefs_ = std::move(p); }
  std::mt19937_64& rng() { return rng_; }
  bool network() const { return network_; }
  void setNetwork(bool on) { network_ = on; }
  float volume() const { return volume_; }
  void setVolume(float v);
  void openUrl(std::string_view address);
  // Opens a checked address; unset, headless traces only and a window build starts xdg-open.
  // A refused address raises UrlError (platform/system/url_opener.h).
  std::function<void(std::string_view)> urlOpener;

  // Type-indexed services, installed by installServices (platform/services.h) after the engine
  // is made: physics, analytics, ad network, Android bridge.
  template <class S>
  S* service() const {
    auto it = services_.find(typeid(S));
    return it == services_.end() ? nullptr : static_cast<S*>(it->second.get());
  }
  template <class S>
  S& installService(std::shared_ptr<S> s) {
    S& ref = *s;
    services_[typeid(S)] = std::move(s);
    return ref;
  }
  // Hooks that run in a phase of every frame, in the order added.
  void addPhaseHook(Phase phase, std::function<void()> hook);

  // Runs fn as a handler: an error that escapes it is dropped and traced as `error`.
  void runHandler(const char* where, const std::function<void()>& fn);
  void reportError(std::string_view where, std::string_view what);

 private:
  friend Component* detail::resolveComponent(ComponentId);
  struct ObjectSlot {
    std::unique_ptr<GameObject> obj;
    uint32_t generation = 0;
  };
  struct RoutineEntry {
    ComponentId owner;
    Routine::Handle handle;
    WaitKind wait;
    double due;
    uint64_t startedFrame;
  };
  struct TimedCall {
    ComponentId target;
    uint16_t method;
  };

  void refreshActive(GameObject& obj, bool parentActive);
  void componentBecameLive(Component& c, const ClassInfo& cls);
  void componentLeftLive(Component& c, const ClassInfo& cls);
  void updateRunnable(Component& c);
  void createAndEnable(GameObject& obj);
  void runStarts();
  void runTimedCalls();
  void resumeRoutines(bool endOfFrame);
  bool resume(RoutineEntry& e);  // false when the routine ended
  void routineEnded(ComponentId owner);
  void activatePendingLoads();
  void freeDestroyed();
  void destroyNow(ObjectId id);  // scene replacement: immediate
  void destroyTree(GameObject& o);
  // Destroys the roots WHICH accepts (and all below them), then takes them out of the roots at once.
  void destroyRoots(const std::function<bool(const GameObject&)>& which);
  void freeObject(ObjectId id);
  void freeComponent(ComponentId id);
  void sortUpdateLists();  // again whenever a class was registered since the last sort
  void refuseWhileWalking(const char* change) const;

  EngineOptions opts_;
  Trace trace_;
  std::unique_ptr<PrefStore> prefs_;
  std::mt19937_64 rng_;
  bool network_ = true;
  float volume_ = 1;
  float timeScale_ = 1;
  double gameTime_ = 0;
  uint64_t frames_ = 0;
  uint64_t hierarchyVersion_ = 0;
  bool quit_ = false;
  mutable int walking_ = 0;         // forEachObject walks under way
  bool building_ = false;           // a scene is being built: call-backs wait until it is whole
  bool runningTimedCalls_ = false;  // timed calls are running: one scheduled now waits a pass
  friend class SceneBuilder;

  std::vector<ObjectSlot> objects_;
  std::vector<uint32_t> freeObjects_;
  std::vector<ObjectId> roots_;
  std::vector<ObjectId> destroyedObjects_;
  std::vector<ComponentId> destroyedComponents_;
  std::vector<ComponentId> pendingStart_;

  TimedCalls timed_;
  std::vector<TimedCall> timedSlots_;
  std::vector<uint32_t> freeTimedSlots_;
  std::unordered_map<uint64_t, int> pendingCounts_;  // (component, method) -> pending calls
  std::unordered_set<uint64_t> cappedCalls_;         // (component, method) past the bound, said once
  std::vector<RoutineEntry> routines_;

  std::vector<std::shared_ptr<SceneLoad>> loads_;
  std::string activeScene_;
  std::map<std::type_index, std::shared_ptr<void>> services_;
  std::vector<std::function<void()>> hooks_[int(Phase::Count)];
  std::vector<const ClassInfo*> updaters_, lateUpdaters_;
  size_t sortedClasses_ = 0;  // how many registered classes the two lists were sorted from
};

}  // namespace vk
