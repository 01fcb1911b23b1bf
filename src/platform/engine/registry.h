// The component registry: every component class declares its fields (for scene files, `set` and
// `expect field`), its handlers and operations (for bindings, timed calls and `call`), its static
// instance, and notes for inspectors. Each class does so in a static `describe` function and
// registers itself with VK_REGISTER_COMPONENT in its .cpp file:
//
//   void GameManager::describe(vk::ClassBuilder<GameManager>& c) {
//     c.field("completeSound", &GameManager::completeSound)
//      .method("OnPauseClick", &GameManager::OnPauseClick)
//      .staticField("totalEnemies", &GameManager::totalEnemies)
//      .staticInstance(&GameManager::instance);
//   }
//   VK_REGISTER_COMPONENT(GameManager)
//
// This file holds the class records, the builder and registration; how each field type is read
// and printed (the field codecs) is in field_codecs.h.
#pragma once

#include <any>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/field_codecs.h"
#include "platform/engine/pool.h"
#include "platform/engine/scene_event.h"

namespace vk {

class Collider;
struct Collision;
class DebugDraw;
struct ClassInfo;

struct MethodInfo {
  std::string name;
  ArgKind arg = ArgKind::None;
  std::type_index dynamicType = typeid(void);
  std::function<void(Component*, const CallArg&)> call;
};

// What one of a class's handlers fires at once, or after no delay, when it runs: listener lists
// read from the component's entry in a scene file, each with the name messages show for it.
// `arg` is the listener's fixed argument (an entry's index, say), or null for "any argument":
// then every list the handler could fire. The scene loader follows these from listener to
// handler to refuse a file whose events would call one another without end.
struct FiredList {
  std::string name;  // "onClick", "events[2].onDoEvent"
  const Value* listeners;
};
using FiresFn = std::function<void(const Value& component, const Value* arg, std::vector<FiredList>& out)>;
struct Firing {
  std::string method;
  FiresFn lists;
};

struct ClassInfo {
  std::string name;
  uint16_t index = 0;
  std::unique_ptr<PoolBase> pool;
  std::vector<FieldInfo> fields;
  std::vector<MethodInfo> methods;
  std::function<ComponentId()> staticInstance;  // empty when the class keeps none
  std::vector<std::string> notes;               // shown by `dump scene` (class headers...)
  std::vector<std::any> attributes;             // inspector metadata records
  std::vector<std::string> requiredComponents;  // added with this one when missing
  std::vector<Firing> firings;                  // which handlers fire which of its events
  std::function<const Component&()> probe;      // a default instance, for type tests
  bool runsUpdate = false, runsLateUpdate = false;
  int updateOrder = UpdateOrder::kDefault;  // where its update and late update run (engine.h)

  // Life-cycle call-backs, null when the class has none.
  void (*onCreate)(Component*) = nullptr;
  void (*onEnable)(Component*) = nullptr;
  void (*onDisable)(Component*) = nullptr;
  void (*onStart)(Component*) = nullptr;
  void (*onDestroy)(Component*) = nullptr;
  void (*onTriggerEnter)(Component*, Collider&) = nullptr;
  void (*onTriggerExit)(Component*, Collider&) = nullptr;
  void (*onCollisionEnter)(Component*, Collision&) = nullptr;
  void (*onCollisionExit)(Component*, Collision&) = nullptr;
  void (*onDrawGizmos)(Component*, DebugDraw&) = nullptr;

  const FieldInfo* field(std::string_view n) const {
    for (auto& f : fields)
      if (f.name == n) return &f;
    return nullptr;
  }
  int methodIndex(std::string_view n) const {
    for (size_t i = 0; i < methods.size(); ++i)
      if (methods[i].name == n) return int(i);
    return -1;
  }
};

// All registered classes, in registration order.
std::vector<ClassInfo*>& registeredClasses();
const ClassInfo* findClass(std::string_view name);
const ClassInfo& classOf(ComponentId id);
template <class T>
const ClassInfo& classInfoOf();  // the class registered for exactly T

// ---------------------------------------------------------------- class builder

namespace detail {
// Handlers may be members of a base class; a result (whether a hit killed, say) is dropped.
template <class T, class Sig>
struct MethodBinder;
template <class T, class B, class R>
requires std::is_base_of_v<B, T>
struct MethodBinder<T, R (B::*)()> {
  static constexpr ArgKind kind = ArgKind::None;
  static void call(R (B::*fn)(), T* t, const CallArg&) { (t->*fn)(); }
};
template <class T, class B, class R>
requires std::is_base_of_v<B, T>
struct MethodBinder<T, R (B::*)(int)> {
  static constexpr ArgKind kind = ArgKind::Int;
  static void call(R (B::*fn)(int), T* t, const CallArg& a) { (t->*fn)(a.i); }
};
template <class T, class B, class R>
requires std::is_base_of_v<B, T>
struct MethodBinder<T, R (B::*)(bool)> {
  static constexpr ArgKind kind = ArgKind::Bool;
  static void call(R (B::*fn)(bool), T* t, const CallArg& a) { (t->*fn)(a.b); }
};
template <class T, class B, class R>
requires std::is_base_of_v<B, T>
struct MethodBinder<T, R (B::*)(float)> {
  static constexpr ArgKind kind = ArgKind::Float;
  static void call(R (B::*fn)(float), T* t, const CallArg& a) { (t->*fn)(a.f); }
};
template <class T, class B, class R>
requires std::is_base_of_v<B, T>
struct MethodBinder<T, R (B::*)(const std::string&)> {
  static constexpr ArgKind kind = ArgKind::String;
  static void call(R (B::*fn)(const std::string&), T* t, const CallArg& a) { (t->*fn)(a.s); }
};

// What a contact handler takes: Collider& (trigger contacts) or Collision& (collisions).
template <class Sig>
struct ContactArg;
template <class B, class A>
struct ContactArg<void (B::*)(A&)> {
  using Base = B;
  using type = A;
};
}  // namespace detail

enum class ContactPhase { Enter, Exit };

template <class T>
class ClassBuilder {
 public:
  explicit ClassBuilder(ClassInfo& info) : info_(info) {}

  template <class F, class B>
  requires std::is_base_of_v<B, T> ClassBuilder& field(const char* name, F B::*member) {
    info_.fields.push_back(
        makeField<F>(name, false, [member](Component* c) -> F& { return static_cast<T*>(c)->*member; }));
    return *this;
  }
  // A field the class keeps to itself: the driver can name it, a scene file cannot set it.
  template <class F, class B>
  requires std::is_base_of_v<B, T> ClassBuilder& privateField(const char* name, F B::*member) {
    field(name, member);
    info_.fields.back().fromScene = false;
    return *this;
  }
  template <class F>
  ClassBuilder& staticField(const char* name, F* ptr) {
    info_.fields.push_back(makeField<F>(name, true, [ptr](Component*) -> F& { return *ptr; }));
    return *this;
  }
  template <class Fn>
  ClassBuilder& method(const char* name, Fn fn) {
    using Binder = detail::MethodBinder<T, Fn>;
    MethodInfo m;
    m.name = name;
    m.arg = Binder::kind;
    m.call = [fn](Component* c, const CallArg& a) { Binder::call(fn, static_cast<T*>(c), a); };
    info_.methods.push_back(std::move(m));
    return *this;
  }
  // A method that takes an event's run-time argument (a collider, a collision record...).
  template <class A, class B>
  requires std::is_base_of_v<B, T> ClassBuilder& eventMethod(const char* name, void (B::*fn)(A&)) {
    MethodInfo m;
    m.name = name;
    m.arg = ArgKind::Dynamic;
    m.dynamicType = typeid(A);
    m.call = [fn](Component* c, const CallArg& a) {
      // An event fired with its argument absent still calls the listener, which cannot use it.
      if (!a.dynamic) throw std::invalid_argument("the event's argument is absent");
      (static_cast<T*>(c)->*fn)(*static_cast<A*>(a.dynamic));
    };
    info_.methods.push_back(std::move(m));
    return *this;
  }
  template <class B>
  ClassBuilder& staticInstance(Ref<B>* ptr) {
    info_.staticInstance = [ptr] { return ptr->id(); };
    return *this;
  }
  // The handler METHOD fires the event field EVENT at once (a button's press, its onClick).
  ClassBuilder& fires(const char* method, const char* event) {
    std::string field = event;
    info_.firings.push_back({method, [field](const Value& component, const Value*, std::vector<FiredList>& out) {
                               if (const Value* l = component.member(field)) out.push_back({field, l});
                             }});
    return *this;
  }
  // The same when what fires depends on the component's entry or the listener's argument.
  ClassBuilder& fires(const char* method, FiresFn lists) {
    info_.firings.push_back({method, std::move(lists)});
    return *this;
  }
  ClassBuilder& requireComponent(const char* className) {
    info_.requiredComponents.push_back(className);
    return *this;
  }
  ClassBuilder& note(std::string line) {
    info_.notes.push_back(std::move(line));
    return *this;
  }
  ClassBuilder& attribute(std::any record) {
    info_.attributes.push_back(std::move(record));
    return *this;
  }
  // A field whose codec the class writes itself, e.g. a run-time record that `expect field`
  // prints and scene files may not set.
  ClassBuilder& customField(FieldInfo f) {
    info_.fields.push_back(std::move(f));
    return *this;
  }
  const std::string& name() const { return info_.name; }
  bool hasField(std::string_view field) const { return info_.field(field) != nullptr; }
  // Binds one of the engine's contact call-backs to a method of any name. Registration binds the
  // methods onTriggerEnter/onTriggerExit/onCollisionEnter/onCollisionExit by name; a class that
  // already uses those names for fields (scene-wired events, say) names its handlers here. The
  // handler's argument picks the kind: Collider& for trigger contacts, Collision& for collisions.
  //   c.onContact<&Relay::OnTriggerEnter>(vk::ContactPhase::Enter);
  template <auto Fn>
  ClassBuilder& onContact(ContactPhase phase) {
    using Sig = detail::ContactArg<decltype(Fn)>;
    using A = typename Sig::type;
    static_assert(std::is_base_of_v<typename Sig::Base, T>, "the handler is not a member of this class");
    static_assert(std::is_same_v<A, Collider> || std::is_same_v<A, Collision>,
                  "a contact handler takes Collider& (trigger) or Collision& (collision)");
    void (*call)(Component*, A&) = [](Component* c, A& a) { (static_cast<T*>(c)->*Fn)(a); };
    if constexpr (std::is_same_v<A, Collider>)
      (phase == ContactPhase::Enter ? info_.onTriggerEnter : info_.onTriggerExit) = call;
    else
      (phase == ContactPhase::Enter ? info_.onCollisionEnter : info_.onCollisionExit) = call;
    return *this;
  }
  // The raw record, for the engine's own services; components use the calls above.
  ClassInfo& info() { return info_; }

 private:
  ClassInfo& info_;
};

ClassInfo& addClass(std::string name, std::type_index type, std::unique_ptr<PoolBase> pool);
const ClassInfo* classForType(std::type_index type);

template <class T>
void fieldEnabled(ClassBuilder<T>& b) {
  FieldInfo fi;
  fi.name = "enabled";
  fi.load = [](Component* c, const Value& v, LoadContext& ctx) {
    bool e = true;
    FieldCodec<bool>::load(&e, v, ctx);
    if (c) c->setEnabled(e);
  };
  fi.print = [](const Component* c) { return std::string(c->enabled() ? "true" : "false"); };
  fi.setText = [](Component* c, std::string_view w) {
    bool e = false;
    std::string err = FieldCodec<bool>::parse(e, w);
    if (err.empty()) c->setEnabled(e);
    return err;
  };
  b.info().fields.push_back(std::move(fi));
}

template <class T>
bool registerComponent(const char* name) {
  ClassInfo& info = addClass(name, typeid(T), std::make_unique<Pool<T>>());
  info.probe = []() -> const Component& {
    static const T* probe = new T();  // a default instance for type tests, never freed
    return *probe;
  };
  if constexpr (requires(T & t) { t.onCreate(); }) info.onCreate = [](Component* c) { static_cast<T*>(c)->onCreate(); };
  if constexpr (requires(T & t) { t.onEnable(); }) info.onEnable = [](Component* c) { static_cast<T*>(c)->onEnable(); };
  if constexpr (requires(T & t) { t.onDisable(); })
    info.onDisable = [](Component* c) { static_cast<T*>(c)->onDisable(); };
  if constexpr (requires(T & t) { t.onStart(); }) info.onStart = [](Component* c) { static_cast<T*>(c)->onStart(); };
  if constexpr (requires(T & t) { t.onDestroy(); })
    info.onDestroy = [](Component* c) { static_cast<T*>(c)->onDestroy(); };
  if constexpr (requires(T & t, Collider & o) { t.onTriggerEnter(o); })
    info.onTriggerEnter = [](Component* c, Collider& o) { static_cast<T*>(c)->onTriggerEnter(o); };
  if constexpr (requires(T & t, Collider & o) { t.onTriggerExit(o); })
    info.onTriggerExit = [](Component* c, Collider& o) { static_cast<T*>(c)->onTriggerExit(o); };
  if constexpr (requires(T & t, Collision & o) { t.onCollisionEnter(o); })
    info.onCollisionEnter = [](Component* c, Collision& o) { static_cast<T*>(c)->onCollisionEnter(o); };
  if constexpr (requires(T & t, Collision & o) { t.onCollisionExit(o); })
    info.onCollisionExit = [](Component* c, Collision& o) { static_cast<T*>(c)->onCollisionExit(o); };
  if constexpr (requires(T & t, DebugDraw & d) { t.onDrawGizmos(d); })
    info.onDrawGizmos = [](Component* c, DebugDraw& d) { static_cast<T*>(c)->onDrawGizmos(d); };
  info.runsUpdate = requires(T & t) { t.onUpdate(); };
  info.runsLateUpdate = requires(T & t) { t.onLateUpdate(); };
  if constexpr (requires { T::updateOrder; }) info.updateOrder = T::updateOrder;
  ClassBuilder<T> b(info);
  fieldEnabled(b);
  if constexpr (requires { T::describe(b); }) T::describe(b);
  return true;
}

template <class T>
const ClassInfo& classInfoOf() {
  static const ClassInfo* info = classForType(typeid(T));
  if (!info) throw MissingReference(std::string("component class not registered: ") + typeid(T).name());
  return *info;
}

#define VK_CONCAT2(a, b) a##b
#define VK_CONCAT(a, b) VK_CONCAT2(a, b)
#define VK_REGISTER_COMPONENT_AS(T, NAME) \
  [[maybe_unused]] static const bool VK_CONCAT(vk_registered_, __LINE__) = ::vk::registerComponent<T>(NAME);
#define VK_REGISTER_COMPONENT(T) VK_REGISTER_COMPONENT_AS(T, #T)

}  // namespace vk
