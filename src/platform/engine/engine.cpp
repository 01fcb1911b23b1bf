/*
 * Runs the scene: creates, activates, starts, updates and destroys objects and components, and
 * drives their timed calls and routines one frame at a time. Handles hold ids that resolve through
 * the one current engine, and a generation check makes an id go stale once its slot is reused.
 * Call-backs may change the scene while it is being processed, so the code works on copied lists
 * of ids and looks each one up again before use. Destruction has two steps: things are marked and
 * hidden at once, and their memory is freed later by freeDestroyed, which runFrame calls near its
 * end.
 */
#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "platform/engine/engine_core.h"
#include "platform/system/url_opener.h"

namespace vk {

namespace {
// Set by the constructor and cleared by the destructor; outside that span handles resolve to
// nullptr instead of failing.
Engine* gCurrent = nullptr;

// The factor is larger than the highest method index, 65535, so the methods of one component get
// different keys: packed value 2 with method 3 gives 2 * 65537 + 3 = 131077.
uint64_t pendingKey(ComponentId c, uint16_t method) { return c.packed() * 65537u + method; }

// Delays arrive as floats (0.3f is 0.30000001...); snapped to whole microseconds they land on the
// frame a person would expect, and the clocks compare with a tolerance well below a frame.
double snapDelay(double d) { return std::isfinite(d) && d > 0 ? std::round(d * 1e6) / 1e6 : 0.0; }
// In seconds: a tenth of the microsecond step that snapDelay rounds to, so it absorbs rounding in
// the clock sums without merging two different delays.
constexpr double kDueTolerance = 1e-7;
}  // namespace

// ---------------------------------------------------------------- handles

Component* detail::resolveComponent(ComponentId id) {
  // Each check guards the next: the class index must be valid before its pool is touched, and the
  // slot index before its generation is read.
  if (id.isNull() || !gCurrent) return nullptr;
  auto& classes = registeredClasses();
  if (id.classIndex >= classes.size()) return nullptr;
  PoolBase& pool = *classes[id.classIndex]->pool;
  if (id.index >= pool.count() || pool.generation(id.index) != id.generation || pool.state(id.index) == kSlotFree)
    return nullptr;
  Component* c = pool.at(id.index);
  // A component marked destroyed stays in its slot until freeDestroyed, but handles already treat
  // it as gone.
  return c && !c->destroyed_ ? c : nullptr;
}

bool ObjRef::alive() const { return get() != nullptr; }
GameObject* ObjRef::get() const { return gCurrent ? gCurrent->object(id_) : nullptr; }
GameObject& ObjRef::operator*() const {
  GameObject* o = get();
  if (!o) throw MissingReference(id_.isNull() ? "object reference not set" : "object destroyed");
  return *o;
}
Transform* TransformRef::get() const {
  GameObject* o = obj_.get();
  return o ? &o->transform() : nullptr;
}
Transform& TransformRef::operator*() const { return obj_->transform(); }

// ---------------------------------------------------------------- engine

Engine::Engine(EngineOptions options) : opts_(std::move(options)), rng_(opts_.seed), network_(opts_.network) {
  // Throwing here leaves gCurrent with the running engine, because the destructor does not run for
  // an object whose constructor threw.
  if (gCurrent) throw std::logic_error("only one engine may run at a time");
  gCurrent = this;
  prefs_ = PrefStore::inMemory();
}

Engine::~Engine() {
  // Free everything while the engine is still current, so destructors may use handles.
  for (auto& r : routines_) r.handle.destroy();
  routines_.clear();
  // The predicate accepts every root, so objects marked as survivors go too.
  destroyRoots([](const GameObject&) { return true; });
  freeDestroyed();
  // Services go after the components are freed, so component destructors run while the services
  // still exist.
  services_.clear();
  // The class registry is not owned by the engine and outlives it, so its pools must be emptied
  // for the next engine.
  for (ClassInfo* cls : registeredClasses()) cls->pool->reset();
  gCurrent = nullptr;
}

Engine& Engine::current() {
  if (!gCurrent) throw std::logic_error("no engine is running");
  return *gCurrent;
}
Engine* Engine::currentOrNull() { return gCurrent; }

// Hooks of one phase run in the order they were added. runFrame iterates these lists in place, so
// a hook must not add another to the phase that is running.
void Engine::addPhaseHook(Phase phase, std::function<void()> hook) { hooks_[int(phase)].push_back(std::move(hook)); }

void Engine::traceLine(std::string_view kind, std::string_view args) { trace_.write(realTime(), kind, args); }

// Splits a line at its first space into kind and arguments: "volume 0.5" becomes kind "volume"
// with "0.5". The returned function captures this engine and must not outlive it.
TraceFn Engine::traceFn() {
  return [this](std::string_view line) {
    auto sp = line.find(' ');
    if (sp == std::string_view::npos)
      traceLine(line);
    else
      traceLine(line.substr(0, sp), line.substr(sp + 1));
  };
}

void Engine::reportError(std::string_view where, std::string_view what) {
  std::string text(where);
  if (!text.empty()) text += ": ";
  text += what;
  traceLine("error", text);
}

// Turns an exception from a call-back into a traced error, so one failing handler does not stop
// the rest of the frame.
void Engine::runHandler(const char* where, const std::function<void()>& fn) {
  try {
    fn();
  } catch (const std::exception& e) {
    reportError(where, e.what());
  } catch (...) {
    reportError(where, "unknown error");
  }
}

// Must be called from inside a catch block: the bare throw raises the exception being handled
// again to learn its type, and with none in flight it would end the program.
void detail::reportHandlerError(const char* className, const char* phase) {
  std::string where = std::string(className) + " " + phase;
  try {
    throw;
  } catch (const std::exception& e) {
    if (gCurrent) gCurrent->reportError(where, e.what());
  } catch (...) {
    if (gCurrent) gCurrent->reportError(where, "unknown error");
  }
}

void Engine::setTimeScale(float s) {
  // Written as !(s >= 0) so that NaN, for which every comparison is false, is refused as well.
  // Zero is allowed and stops the game clock.
  if (!(s >= 0) || !std::isfinite(s)) throw std::invalid_argument("time scale must be a finite number >= 0");
  timeScale_ = s;
  traceLine("timescale", formatFloat(s));
}

void Engine::setVolume(float v) {
  volume_ = std::clamp(v, 0.0f, 1.0f);
  traceLine("volume", formatFloat(volume_));
}

// A refused address raises UrlError in both modes, before anything is traced or started.
void Engine::openUrl(std::string_view address) {
  if (urlOpener) {
    if (std::string problem = urlProblem(address); !problem.empty()) throw UrlError(problem);
    urlOpener(address);
    traceLine("url.open", address);
    return;
  }
  vk::openUrl(UrlOpener{opts_.headless, "xdg-open", traceFn()}, address);
}

// Sets a flag and traces the first request only; runFrame does not look at the flag, so the
// current frame runs to its end.
void Engine::requestQuit() {
  if (!quit_) traceLine("app.quit");
  quit_ = true;
}

// ---------------------------------------------------------------- objects

GameObject* Engine::object(ObjectId id) const {
  if (id.isNull() || id.index >= objects_.size()) return nullptr;
  const ObjectSlot& s = objects_[id.index];
  // The destroyed_ test hides an object from the moment it is marked, although its slot keeps the
  // memory until freeDestroyed.
  if (s.generation != id.generation || !s.obj || s.obj->destroyed_) return nullptr;
  return s.obj.get();
}

Component* Engine::component(ComponentId id) const { return detail::resolveComponent(id); }

ObjectId Engine::createObject(std::string_view name, ObjectId parent, bool active) {
  refuseWhileWalking("create an object");
  uint32_t index;
  if (!freeObjects_.empty()) {
    index = freeObjects_.back();
    freeObjects_.pop_back();
  } else {
    index = uint32_t(objects_.size());
    objects_.emplace_back();
    // New slots start at a generation no earlier engine handed out, so ids kept in statics
    // from an ended engine never resolve to an object of this one.
    static uint32_t epoch = 0;
    objects_.back().generation = ++epoch;
  }
  ObjectSlot& slot = objects_[index];
  // Raised on each reuse, so ids of the slot's former object stop matching. On wrap-around it
  // skips 0 and goes on from 1.
  slot.generation = slot.generation + 1 == 0 ? 1 : slot.generation + 1;
  slot.obj = std::make_unique<GameObject>();
  // The object is held by pointer, so this reference stays valid when call-backs below create more
  // objects and objects_ grows, whereas slot may not.
  GameObject& o = *slot.obj;
  o.id_ = {index, slot.generation};
  o.name = std::string(name);
  o.transform_.owner_ = &o;
  o.activeSelf_ = active;
  // A null or stale parent id resolves to nullptr, and the object becomes a root.
  GameObject* p = object(parent);
  if (p) {
    o.parent_ = p->id_;
    p->children_.push_back(o.id_);
    o.activeInHierarchy_ = false;
    if (p->activeInHierarchy_ && active && !building_) refreshActive(o, true);
  } else {
    roots_.push_back(o.id_);
    if (active && !building_) refreshActive(o, true);
  }
  return o.id_;
}

Component& Engine::addComponent(GameObject& obj, const ClassInfo& cls) {
  // Required components are added first, so on an active object their onCreate and onEnable run
  // before those of the class that needs them.
  for (const std::string& req : cls.requiredComponents) {
    const ClassInfo* r = findClass(req);
    if (!r) throw std::logic_error("required component class not registered: " + req);
    bool has = false;
    for (ComponentId id : obj.components_)
      if (id.classIndex == r->index && component(id)) has = true;
    if (!has) addComponent(obj, *r);
  }
  uint32_t index = 0;
  Component* c = cls.pool->create(index);
  c->id_ = {index, cls.index, cls.pool->generation(index)};
  c->owner_ = obj.id_;
  // Listed before it goes live, so the component's own onCreate can already find it on the object.
  obj.components_.push_back(c->id_);
  if (obj.activeInHierarchy_ && !building_) componentBecameLive(*c, cls);
  return *c;
}

void Engine::componentBecameLive(Component& c, const ClassInfo& cls) {
  if (!c.created_) {
    // Set before the call, so a handler that switches its own object off and on does not run
    // onCreate a second time.
    c.created_ = true;
    if (cls.onCreate) runHandler(cls.name.c_str(), [&] { cls.onCreate(&c); });
  }
  // onCreate may have destroyed the component or deactivated its object; then onEnable must not
  // follow.
  if (c.destroyed_ || !object(c.owner_) || !object(c.owner_)->activeInHierarchy_) return;
  // A disabled component still gets onCreate above, but no onEnable and no place in the start
  // queue until it is enabled.
  if (c.enabled_ && !c.live_) {
    c.live_ = true;
    if (cls.onEnable) runHandler(cls.name.c_str(), [&] { cls.onEnable(&c); });
    if (!c.started_ && !c.startQueued_) {
      c.startQueued_ = true;
      pendingStart_.push_back(c.id_);
    }
  }
  updateRunnable(c);
}

void Engine::componentLeftLive(Component& c, const ClassInfo& cls) {
  if (c.live_) {
    c.live_ = false;
    if (cls.onDisable) runHandler(cls.name.c_str(), [&] { cls.onDisable(&c); });
  }
  updateRunnable(c);
}

// Must be called after each change of live_, started_ or destroyed_, since the pool's slot state
// is derived from them. A component that is live but not yet started stays kSlotAlive and is not
// runnable.
void Engine::updateRunnable(Component& c) {
  PoolBase& pool = *registeredClasses()[c.id_.classIndex]->pool;
  pool.state(c.id_.index) = (c.live_ && c.started_ && !c.destroyed_) ? kSlotRunnable : kSlotAlive;
}

void Engine::refreshActive(GameObject& obj, bool parentActive) {
  // First the whole subtree takes its new state, then the call-backs run depth first, so that a
  // component's onCreate/onEnable already finds the objects below it active.
  std::vector<ObjectId> changed;
  std::function<void(GameObject&, bool)> mark = [&](GameObject& o, bool parentOn) {
    bool now = parentOn && o.activeSelf_ && !o.destroyed_;
    // If this object's state stays the same, nothing below it can change either, so the walk stops
    // here. An object switched off by its own flag thus shields its subtree when its parent is
    // activated.
    if (now == o.activeInHierarchy_) return;
    o.activeInHierarchy_ = now;
    changed.push_back(o.id_);
    for (ObjectId k : o.children_)
      if (GameObject* child = object(k)) mark(*child, now);
  };
  mark(obj, parentActive);
  // Holds ids rather than pointers, because a call-back may destroy objects that come later in the
  // list.
  for (ObjectId id : changed) {
    GameObject* o = object(id);
    if (!o) continue;
    bool now = o->activeInHierarchy_;                 // a call-back may have changed it again meanwhile
    std::vector<ComponentId> comps = o->components_;  // call-backs may add components
    for (ComponentId cid : comps) {
      Component* c = component(cid);
      if (!c) continue;
      const ClassInfo& cls = *registeredClasses()[cid.classIndex];
      if (now)
        componentBecameLive(*c, cls);
      else
        componentLeftLive(*c, cls);
    }
  }
}

void Engine::setActive(GameObject& obj, bool active) {
  if (obj.activeSelf_ == active) return;
  obj.activeSelf_ = active;
  GameObject* p = object(obj.parent_);
  if (building_) return;
  // Under an inactive parent only the object's own flag changes: its state in the hierarchy stays
  // false, and no call-back runs until the parent is activated.
  refreshActive(obj, p ? p->activeInHierarchy_ : true);
}

void Engine::setEnabled(Component& c, bool enabled) {
  if (c.enabled_ == enabled) return;
  c.enabled_ = enabled;
  GameObject* o = object(c.owner_);
  // A component not yet created just keeps the flag; componentBecameLive reads it when the object
  // first becomes active. Calling setEnabled(false) inside onCreate works the same way, and
  // onEnable is then skipped.
  if (!o || building_ || !o->activeInHierarchy_ || !c.created_) return;
  const ClassInfo& cls = *registeredClasses()[c.id_.classIndex];
  if (enabled)
    componentBecameLive(c, cls);
  else
    componentLeftLive(c, cls);
}

void Engine::setParent(GameObject& child, GameObject* parent) {
  refuseWhileWalking("move an object to another parent");
  ++hierarchyVersion_;
  if (parent) {
    // Starts at the new parent itself, so making an object its own parent is refused too. With B
    // below A, moving A under B walks B, then A, and throws before any list is changed.
    for (GameObject* p = parent; p; p = object(p->parent_))
      if (p == &child) throw std::invalid_argument("an object cannot be its own ancestor");
  }
  auto detach = [&](std::vector<ObjectId>& list) { std::erase(list, child.id_); };
  if (GameObject* old = object(child.parent_))
    detach(old->children_);
  else
    detach(roots_);
  if (parent) {
    child.parent_ = parent->id_;
    parent->children_.push_back(child.id_);
  } else {
    child.parent_ = {};
    roots_.push_back(child.id_);
  }
  // Call-backs run only where the active state really changes; a move between two active parents
  // triggers none.
  if (!building_) refreshActive(child, parent ? parent->activeInHierarchy_ : true);
}

void Engine::markSurvivor(GameObject& obj) {
  GameObject* root = &obj;
  if (object(obj.parent_)) setParent(obj, nullptr);  // only whole root objects survive
  root->survives_ = true;
}

// forEachObject iterates roots_ and the children lists in place, so adding or erasing entries
// during a walk would invalidate its iterators.
void Engine::refuseWhileWalking(const char* change) const {
  if (walking_ > 0)
    throw std::logic_error(std::string("cannot ") + change +
                           " while the object tree is being walked; collect the objects during the walk "
                           "and change them after it");
}

void Engine::forEachObject(const std::function<void(GameObject&)>& fn) const {
  // A counter rather than a flag, so that walks may nest; Done lowers it again even when fn
  // throws.
  ++walking_;
  struct Done {
    int& walking;
    ~Done() { --walking; }
  } done{walking_};
  std::function<void(ObjectId)> walk = [&](ObjectId id) {
    GameObject* o = object(id);
    if (!o || o->destroyed_) return;  // gone, or going with the rest of a scene
    fn(*o);
    for (ObjectId k : o->children_) walk(k);
  };
  for (ObjectId r : roots_) walk(r);
}

void Engine::destroyComponent(Component& c) {
  if (c.destroyed_) return;
  const ClassInfo& cls = *registeredClasses()[c.id_.classIndex];
  componentLeftLive(c, cls);
  // Paired with onCreate: a component whose object was never active gets neither. It runs before
  // destroyed_ is set, so handles to the component still resolve inside the handler.
  if (c.created_ && cls.onDestroy) runHandler(cls.name.c_str(), [&] { cls.onDestroy(&c); });
  c.destroyed_ = true;
  updateRunnable(c);
  if (GameObject* o = object(c.owner_)) std::erase(o->components_, c.id_);
  destroyedComponents_.push_back(c.id_);
}

void Engine::destroyObject(ObjectId id) {
  GameObject* o = object(id);
  if (!o || o->destroyed_) return;
  refuseWhileWalking("destroy an object");
  destroyTree(*o);
  if (GameObject* p = object(o->parent_))
    std::erase(p->children_, id);
  else
    std::erase(roots_, id);
}

// Destroys O and everything below it, leaving O in its parent's list (the caller takes it out,
// once for a whole batch): a scene of many roots is torn down in time linear in its size. The
// children leave O's own list together, at the end.
void Engine::destroyTree(GameObject& o) {
  if (o.destroyed_) return;
  ++hierarchyVersion_;  // whatever remembers a chain of parents must look again
  // Copied because call-backs may edit the list. The parent_ test below then spares a child that a
  // call-back has moved elsewhere in the meantime.
  std::vector<ObjectId> kids = o.children_;
  for (ObjectId k : kids)
    if (GameObject* kid = object(k); kid && kid->parent_ == o.id_) destroyTree(*kid);
  std::erase_if(o.children_, [&](ObjectId k) {
    GameObject* kid = object(k);
    return !kid || kid->destroyed_;
  });
  // The children are gone by now, so onDestroy runs from the bottom of the tree upwards.
  std::vector<ComponentId> comps = o.components_;
  for (ComponentId cid : comps)
    if (Component* c = component(cid)) destroyComponent(*c);
  o.activeInHierarchy_ = false;
  o.destroyed_ = true;
  destroyedObjects_.push_back(o.id_);
}

void Engine::destroyRoots(const std::function<bool(const GameObject&)>& which) {
  refuseWhileWalking("destroy an object");
  std::vector<ObjectId> old = roots_;
  // Checked again for each root, since call-backs of an earlier one may have destroyed it or given
  // it a parent.
  for (ObjectId id : old)
    if (GameObject* o = object(id); o && !o->destroyed_ && !object(o->parent_) && which(*o)) destroyTree(*o);
  std::erase_if(roots_, [&](ObjectId id) {
    GameObject* o = object(id);
    return !o || o->destroyed_;
  });
}

// Frees everything waiting to be freed, not just this object, so raw pointers to things destroyed
// earlier in the frame dangle after this call.
void Engine::destroyNow(ObjectId id) {
  destroyObject(id);
  freeDestroyed();
}

void Engine::freeDestroyed() {
  // Components first: their destructors may still read their object.
  std::vector<ComponentId> comps;
  // Swapped out first, so anything destroyed by a destructor during the loop lands in a fresh list
  // and is freed by a later call.
  comps.swap(destroyedComponents_);
  for (ComponentId id : comps) registeredClasses()[id.classIndex]->pool->release(id.index);
  std::vector<ObjectId> objs;
  objs.swap(destroyedObjects_);
  for (ObjectId id : objs) {
    ObjectSlot& s = objects_[id.index];
    if (s.generation != id.generation || !s.obj) continue;
    s.obj.reset();
    // The generation stays as it is until createObject reuses the slot; until then old ids fail
    // because the slot holds no object.
    freeObjects_.push_back(id.index);
  }
}

// ---------------------------------------------------------------- timed calls and routines

void Engine::invoke(Component& c, std::string_view method, float delay) {
  const ClassInfo& cls = *registeredClasses()[c.id_.classIndex];
  int m = cls.methodIndex(method);
  // Refuses unknown names and handlers that take an argument, because runTimedCalls has only an
  // empty CallArg to pass.
  if (m < 0 || cls.methods[m].arg != ArgKind::None)
    throw std::invalid_argument(cls.name + " has no handler \"" + std::string(method) + "\" to call later");
  const uint64_t key = pendingKey(c.id_, uint16_t(m));
  int& pending = pendingCounts_[key];
  if (pending >= kMaxPendingCallsPerMethod) {
    // insert reports true only for a new key, so a capped method is reported once and further
    // calls are dropped silently.
    if (cappedCalls_.insert(key).second)
      reportError(cls.name + "." + std::string(method),
                  "on " + c.gameObject().path() + " has " + std::to_string(pending) +
                      " calls pending: its events schedule it again faster than it runs (a loop of events?); "
                      "further calls are dropped until some have run");
    return;
  }
  uint32_t slot;
  if (!freeTimedSlots_.empty()) {
    slot = freeTimedSlots_.back();
    freeTimedSlots_.pop_back();
    timedSlots_[slot] = {c.id_, uint16_t(m)};
  } else {
    slot = uint32_t(timedSlots_.size());
    timedSlots_.push_back({c.id_, uint16_t(m)});
  }
  // For a call without delay made at game time 5 during the timed pass, the adjustment below gives
  // 5.0000002, just past that pass's limit of 5.0000001.
  double due = gameTime_ + snapDelay(delay);
  // A call scheduled while the timed calls run never fires in the same pass: one that keeps
  // rescheduling itself with no delay runs once a frame instead of hanging the frame.
  if (runningTimedCalls_) due = std::max(due, gameTime_ + 2 * kDueTolerance);
  timed_.push(due, slot);
  ++pending;
}

bool Engine::isInvoking(const Component& c, std::string_view method) const {
  const ClassInfo& cls = *registeredClasses()[c.id_.classIndex];
  int m = cls.methodIndex(method);
  if (m < 0) return false;
  auto it = pendingCounts_.find(pendingKey(c.id_, uint16_t(m)));
  return it != pendingCounts_.end() && it->second > 0;
}

void Engine::runTimedCalls() {
  runningTimedCalls_ = true;
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{runningTimedCalls_};
  // A small tolerance so that a call due at 3.3 s fires in the frame stamped 3.3 s.
  timed_.popDue(gameTime_ + kDueTolerance, [this](uint64_t slot) {
    // Copied before the slot is handed back, because the handler may call invoke, which can reuse
    // the slot or make timedSlots_ grow.
    TimedCall call = timedSlots_[slot];
    freeTimedSlots_.push_back(uint32_t(slot));
    const uint64_t key = pendingKey(call.target, call.method);
    int left = 0;
    if (auto it = pendingCounts_.find(key); it != pendingCounts_.end() && (left = --it->second) <= 0)
      pendingCounts_.erase(it);
    // The report is armed again only below half the limit, so a count hovering at the limit does
    // not repeat the error on every call.
    if (left < kMaxPendingCallsPerMethod / 2) cappedCalls_.erase(key);
    Component* c = component(call.target);
    // The target was destroyed while the call waited; the call is dropped, with its count already
    // settled above.
    if (!c) return;
    const ClassInfo& cls = *registeredClasses()[call.target.classIndex];
    const MethodInfo& m = cls.methods[call.method];
    std::string where = cls.name + "." + m.name;
    runHandler(where.c_str(), [&] { m.call(c, CallArg{}); });
  });
}

void Engine::startRoutine(Component& c, Routine r) {
  if (!r) return;
  if (c.routines_ >= kMaxRoutinesPerComponent) {
    if (!c.routinesCapped_) {
      c.routinesCapped_ = true;
      const ClassInfo& cls = *registeredClasses()[c.id_.classIndex];
      reportError(cls.name + " routine",
                  "on " + c.gameObject().path() + " holds " + std::to_string(c.routines_) +
                      " waiting routines: its events start them faster than they end (a loop of events "
                      "without delay?); no more start until some have ended");
    }
    return;  // the routine goes with `r`, unstarted
  }
  // From here the entry owns the coroutine: resume destroys it when it ends or fails,
  // resumeRoutines when its owner is gone, and the engine's destructor otherwise.
  Routine::Handle h = r.release();
  RoutineEntry e{c.id_, h, WaitKind::None, 0, frames_};
  // Runs the routine up to its first wait; one that finishes without waiting is never stored or
  // counted.
  if (resume(e)) {
    routines_.push_back(e);
    ++c.routines_;
  }
}

void Engine::routineEnded(ComponentId owner) {
  Component* c = component(owner);
  if (!c) return;
  --c->routines_;
  if (c->routines_ < kMaxRoutinesPerComponent / 2) c->routinesCapped_ = false;
}

bool Engine::resume(RoutineEntry& e) {
  e.handle.resume();
  auto& p = e.handle.promise();
  if (p.error) {
    // Taken from the id rather than from the component, which the routine may have destroyed while
    // it ran.
    const ClassInfo& cls = *registeredClasses()[e.owner.classIndex];
    try {
      std::rethrow_exception(p.error);
    } catch (const std::exception& ex) {
      reportError(cls.name + " routine", ex.what());
    } catch (...) {
      reportError(cls.name + " routine", "unknown error");
    }
    e.handle.destroy();
    return false;
  }
  if (e.handle.done()) {
    e.handle.destroy();
    return false;
  }
  e.wait = p.wait.kind;
  e.startedFrame = frames_;
  double wait = snapDelay(p.wait.seconds);
  // Real-time waits are measured on the real clock, so they still end when a time scale of 0 holds
  // the game clock still.
  e.due = p.wait.kind == WaitKind::RealSeconds ? realTime() + wait : gameTime_ + wait;
  return true;
}

void Engine::resumeRoutines(bool endOfFrame) {
  for (size_t i = 0; i < routines_.size(); ++i) {
    // A copy, written back after resume, because the routine may start others and make routines_
    // reallocate.
    RoutineEntry e = routines_[i];
    if (!e.handle) continue;
    if (!component(e.owner)) {
      e.handle.destroy();
      routines_[i].handle = {};
      continue;
    }
    bool ready = false;
    if (endOfFrame) {
      ready = e.wait == WaitKind::EndOfFrame;
    } else if (e.startedFrame < frames_) {  // every wait lasts at least into the next frame
      switch (e.wait) {
        case WaitKind::GameSeconds:
          ready = e.due <= gameTime_ + kDueTolerance;
          break;
        case WaitKind::RealSeconds:
          ready = e.due <= realTime() + kDueTolerance;
          break;
        case WaitKind::NextFrame:
        case WaitKind::None:
          ready = true;
          break;
        case WaitKind::EndOfFrame:
          break;
      }
    }
    if (!ready) continue;
    bool alive = resume(e);
    routines_[i] = e;
    if (!alive) {
      routines_[i].handle = {};
      routineEnded(e.owner);
    }
  }
  // Finished entries are only emptied during the loop and erased here, so the indices stay valid
  // while routines run.
  std::erase_if(routines_, [](const RoutineEntry& e) { return !e.handle; });
}

void Engine::runStarts() {
  std::vector<ComponentId> batch;
  // Components that go live during these onStart calls queue into the emptied list and start in
  // the next frame.
  batch.swap(pendingStart_);
  for (ComponentId id : batch) {
    Component* c = component(id);
    if (!c) continue;
    // Cleared before the checks, so a component disabled while it waited can be queued again when
    // it is next enabled.
    c->startQueued_ = false;
    if (!c->live_ || c->started_) continue;
    // Set before the call, so an onStart that throws is not tried again and the component still
    // becomes runnable.
    c->started_ = true;
    const ClassInfo& cls = *registeredClasses()[id.classIndex];
    if (cls.onStart) runHandler(cls.name.c_str(), [&] { cls.onStart(c); });
    // Looked up again because onStart may have destroyed the component.
    if (Component* again = component(id)) updateRunnable(*again);
  }
}

// ---------------------------------------------------------------- the frame

void Engine::sortUpdateLists() {
  const auto& classes = registeredClasses();
  // The class count serves as the cache key: the lists are rebuilt only after more classes have
  // been registered.
  if (sortedClasses_ == classes.size()) return;
  sortedClasses_ = classes.size();
  auto before = [](const ClassInfo* a, const ClassInfo* b) {
    return a->updateOrder != b->updateOrder ? a->updateOrder < b->updateOrder : a->name < b->name;
  };
  updaters_.clear();
  lateUpdaters_.clear();
  for (const ClassInfo* cls : classes) {
    if (cls->runsUpdate) updaters_.push_back(cls);
    if (cls->runsLateUpdate) lateUpdaters_.push_back(cls);
  }
  std::sort(updaters_.begin(), updaters_.end(), before);
  std::sort(lateUpdaters_.begin(), lateUpdaters_.end(), before);
}

std::vector<const ClassInfo*> Engine::updateOrder(bool late) {
  sortUpdateLists();
  return late ? lateUpdaters_ : updaters_;
}

// The order of the steps is a contract: timed calls and routines run after the updates and before
// the late updates, so what they move can still be followed in the same frame.
void Engine::runFrame() {
  sortUpdateLists();
  for (auto& h : hooks_[int(Phase::HandOff)]) runHandler("hand-off", h);
  activatePendingLoads();
  // Comes before the updates, so a component queued earlier has had onStart before its first
  // onUpdate; one created during the updates waits for the next frame.
  runStarts();
  for (auto& h : hooks_[int(Phase::Physics)]) runHandler("physics", h);
  for (const ClassInfo* cls : updaters_) cls->pool->runUpdate();
  runTimedCalls();
  resumeRoutines(false);
  for (const ClassInfo* cls : lateUpdaters_) cls->pool->runLateUpdate();
  for (auto& h : hooks_[int(Phase::Draw)]) runHandler("draw", h);
  resumeRoutines(true);
  // Freed after the last handlers of the frame, so pointers to components destroyed during the
  // frame stay usable until here, unless destroyNow is called.
  freeDestroyed();
  ++frames_;
  // Advanced last, so everything in one frame sees the same game time. With a dt of 0.02 and a
  // time scale of 0.5, the clock moves by 0.01.
  gameTime_ += opts_.dt * timeScale_;
}

}  // namespace vk
