// The base of every scene component, and checked references to components.
//
// A component belongs to one scene object and is created, started, updated and destroyed by the
// engine. Call-backs are plain member functions that a class declares when it wants them; the
// registry finds them at compile time (no virtual call per frame):
//
//   onCreate()          when the component is created (before any onStart of its scene)
//   onEnable()          each time it becomes enabled and active in the hierarchy
//   onDisable()         each time it stops being so
//   onStart()           once, before its first frame, when its scene starts or it is created
//   onUpdate()          every frame
//   onLateUpdate()      every frame after all movement
//   onTriggerEnter/Exit(Collider&), onCollisionEnter/Exit(Collision&)   contacts (physics)
//   onDrawGizmos(DebugDraw&)   when the debug drawing is collected
//   onDestroy()         when it is destroyed
//
// The order of the phases within a frame is written once, in engine.h, and so is the order of
// the classes within the update and late-update phases: a class that must run before or after
// most others declares where, with one of the bands below,
//
//   static constexpr int updateOrder = vk::UpdateOrder::kPlayer;
//
// and a class that declares nothing runs at kDefault. Equal orders run by class name.
#pragma once

#include <string>
#include <string_view>

#include "platform/engine/object.h"

namespace vk {

class Routine;

// The bands of updateOrder, lowest first. Gaps leave room for a class between two bands.
struct UpdateOrder {
  static constexpr int kPlayer = -200;         // the player's character: reads input, looks, moves
  static constexpr int kPlayerWeapons = -100;  // the player's guns: fire along the aim just taken
  static constexpr int kDefault = 0;           // enemies, their AI, props, game code
  static constexpr int kFollow = 100;          // follows what moved this frame: weapon sway, cameras
};

namespace detail {
Component* resolveComponent(ComponentId id);  // nullptr when absent
}

// A checked reference to a component of class T (or of a class derived from T).
template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(T* c);              // NOLINT: implicit, as game code assigns `this`
  Ref(std::nullptr_t) {}  // NOLINT
  template <class U, class = std::enable_if_t<std::is_base_of_v<T, U>>>
  Ref(const Ref<U>& o) : id_(o.id()) {}  // NOLINT: upcast

  static Ref fromId(ComponentId id) {
    Ref r;
    r.id_ = id;
    return r;
  }
  ComponentId id() const { return id_; }
  T* get() const { return static_cast<T*>(detail::resolveComponent(id_)); }
  bool alive() const { return get() != nullptr; }
  explicit operator bool() const { return alive(); }
  T& operator*() const {
    T* p = get();
    if (!p) throw MissingReference(id_.isNull() ? "reference not set" : "component destroyed");
    return *p;
  }
  T* operator->() const { return &**this; }
  bool operator==(const Ref& o) const { return id_ == o.id_; }

 private:
  ComponentId id_;
};

class Component {
 public:
  Component() = default;
  Component(const Component&) = delete;
  Component& operator=(const Component&) = delete;
  virtual ~Component() = default;

  ComponentId id() const { return id_; }
  GameObject& gameObject() const;  // valid while the component lives
  ObjRef object() const { return ObjRef(owner_); }
  Transform& transform() const { return gameObject().transform(); }
  const std::string& className() const;

  bool enabled() const { return enabled_; }
  void setEnabled(bool enabled);
  bool isActiveAndEnabled() const;

  template <class T>
  T* findComponent() const {
    return gameObject().template findComponent<T>();
  }
  template <class T>
  T& getComponent() const {
    return gameObject().template getComponent<T>();
  }

  // Timed calls: the engine calls the named method (a registered no-argument handler of this
  // class) after `delay` seconds of the game clock. Each call is its own; none is merged.
  void invoke(std::string_view method, float delay);
  bool isInvoking(std::string_view method) const;

  // Starts a waiting routine owned by this component; it runs at once up to its first wait.
  void startRoutine(Routine routine);

 private:
  friend class Engine;
  friend Component* detail::resolveComponent(ComponentId);
  ComponentId id_;
  ObjectId owner_;
  bool enabled_ = true;
  bool created_ = false;  // onCreate has run
  bool started_ = false;  // onStart has run (or is queued: see Engine)
  bool startQueued_ = false;
  bool live_ = false;            // enabled and active in the hierarchy, as last reported by onEnable
  bool destroyed_ = false;       // marked; freed at the frame's end
  bool routinesCapped_ = false;  // its routines reached the engine's bound (said once)
  uint32_t routines_ = 0;        // waiting routines it owns
};

template <class T>
Ref<T>::Ref(T* c) : id_(c ? static_cast<const Component*>(c)->id() : ComponentId{}) {}

}  // namespace vk
