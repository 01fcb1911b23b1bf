// Field codecs: how a component's fields travel between scene files, the driver and readers.
// Each field type has a FieldCodec<T> with `load` (scene value, checked in a validate pass with
// no target, then built), `print` (the text `expect field` and `dump scene` show) and, for types
// a driver word can spell, `parse`. makeField turns a member or static into the FieldInfo the
// class builder (registry.h) stores; records (structs with describeRecord) are objects of their
// fields. A kit or the game adds a codec for its own type by specialising FieldCodec.
#pragma once

#include <charconv>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <utility>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/scene_event.h"
#include "platform/engine/value.h"

namespace vk {

struct ClassInfo;

// What a field codec sees while a scene file is checked (validate pass) and then built.
class LoadContext {
 public:
  virtual ~LoadContext() = default;
  virtual bool building() const = 0;
  virtual void error(std::string message) = 0;  // the loader adds file, object path and field
  // Resolves an object path of the scene being loaded. Validate pass: returns a non-null dummy id
  // or reports an error. Build pass: the created object.
  virtual ObjectId object(std::string_view path) = 0;
  // First component on the object at `path` for which `accepts` holds (optionally of the named
  // class); reports an error when there is none.
  virtual ComponentId component(std::string_view path, std::string_view className,
                                const std::function<bool(const ClassInfo&)>& accepts) = 0;
  virtual const ClassInfo* classNamed(std::string_view name) const = 0;
};

struct FieldInfo {
  std::string name;
  bool isStatic = false;
  // False for a field the design keeps to its class: the driver reads it (and may set it, as a
  // tester would), but a scene file that sets it is refused.
  bool fromScene = true;
  // Reads or builds the field from scene data (target is null in the validate pass).
  std::function<void(Component* target, const Value&, LoadContext&)> load;
  std::function<std::string(const Component*)> print;
  // Sets from a driver word; returns an error text, empty on success.
  std::function<std::string(Component*, std::string_view)> setText;
  // Element access for REF[INDEX] and for refs to objects, components and labels.
  std::function<size_t(const Component*)> size;  // arrays only
  std::function<std::string(const Component*, size_t)> printAt;
  std::function<std::string(Component*, size_t, std::string_view)> setTextAt;       // arrays of settable elements
  std::function<ObjectId(const Component*, std::optional<size_t>)> objectAt;        // refs
  std::function<ComponentId(const Component*, std::optional<size_t>)> componentAt;  // refs
  // Scene-wired events: fires the event as its owner would (with its run-time argument absent),
  // for tools that exercise a whole scene (the scene fuzzer).
  std::function<void(Component*)> fire;
};

// A default instance of a registered class, for type tests (which classes a Ref<T> accepts).
const Component& probeOf(const ClassInfo& cls);

std::string formatFloat(double v);          // shortest form: 1, 0.5, -2.25
std::string quoteText(std::string_view s);  // "text" with \" and \\ escaped
std::string objectPathOf(ObjectId id);      // "none" when absent
std::string componentPathOf(ComponentId id);

template <class E>
struct EnumNames;  // specialise: static constexpr std::pair<E, const char*> names[]

template <class T>
struct FieldCodec;

template <class T>
concept Record = requires(T& r) {
  T::describeRecord(std::declval<std::vector<FieldInfo>&>());
};

namespace detail {
template <class T>
struct IsVector : std::false_type {};
template <class T>
struct IsVector<std::vector<T>> : std::true_type {
  using Elem = T;
};
template <class T>
struct IsRef : std::false_type {};
template <class T>
struct IsRef<Ref<T>> : std::true_type {
  using Target = T;
};
template <class T>
struct IsEvent : std::false_type {};
template <class... A>
struct IsEvent<SceneEvent<A...>> : std::true_type {};
}  // namespace detail

template <>
struct FieldCodec<bool> {
  static void load(bool* f, const Value& v, LoadContext& c) {
    if (v.kind != Value::Kind::Bool) return c.error(std::string("expected a boolean, found ") + v.kindName());
    if (f) *f = v.boolean;
  }
  static std::string print(const bool& f) { return f ? "true" : "false"; }
  static std::string parse(bool& f, std::string_view w) {
    if (w == "true")
      f = true;
    else if (w == "false")
      f = false;
    else
      return "expected true or false";
    return {};
  }
};

template <class I>
requires(std::is_integral_v<I> && !std::is_same_v<I, bool>) struct FieldCodec<I> {
  static bool fits(double d) {
    if (!std::isfinite(d) || std::floor(d) != d) return false;
    if constexpr (std::is_same_v<I, uint32_t>)  // layer masks: negative int32 spellings allowed
      return d >= double(std::numeric_limits<int32_t>::min()) && d <= double(std::numeric_limits<uint32_t>::max());
    return d >= double(std::numeric_limits<I>::min()) && d <= double(std::numeric_limits<I>::max());
  }
  static I cast(double d) {
    if constexpr (std::is_same_v<I, uint32_t>) return d < 0 ? I(int32_t(d)) : I(d);
    return I(d);
  }
  static void load(I* f, const Value& v, LoadContext& c) {
    if (v.kind != Value::Kind::Number || !fits(v.number))
      return c.error(std::string("expected an integer in range, found ") + v.kindName());
    if (f) *f = cast(v.number);
  }
  static std::string print(const I& f) { return std::to_string(f); }
  static std::string parse(I& f, std::string_view w) {
    long long x = 0;
    auto [p, ec] = std::from_chars(w.data(), w.data() + w.size(), x);
    if (ec != std::errc() || p != w.data() + w.size() || !fits(double(x))) return "expected an integer in range";
    f = cast(double(x));
    return {};
  }
};

template <>
struct FieldCodec<float> {
  static void load(float* f, const Value& v, LoadContext& c) {
    // Finite as a float too: 1e39 would become infinity.
    if (v.kind != Value::Kind::Number || !std::isfinite(float(v.number)))
      return c.error(std::string("expected a finite number, found ") + v.kindName());
    if (f) *f = float(v.number);
  }
  static std::string print(const float& f) { return formatFloat(f); }
  static std::string parse(float& f, std::string_view w) {
    std::string s(w);
    char* end = nullptr;
    double d = std::strtod(s.c_str(), &end);
    if (s.empty() || *end || !std::isfinite(float(d))) return "expected a finite number";
    f = float(d);
    return {};
  }
};

template <>
struct FieldCodec<std::string> {
  static void load(std::string* f, const Value& v, LoadContext& c) {
    if (v.kind != Value::Kind::String) return c.error(std::string("expected a string, found ") + v.kindName());
    if (f) *f = v.string;
  }
  static std::string print(const std::string& f) { return quoteText(f); }
  static std::string parse(std::string& f, std::string_view w) {
    f = std::string(w);
    return {};
  }
};

class SceneLoad;
// A background scene load that a component keeps: the driver reads it, nothing sets it.
template <>
struct FieldCodec<std::shared_ptr<SceneLoad>> {
  static void load(std::shared_ptr<SceneLoad>*, const Value&, LoadContext& c) {
    c.error("a scene load is made at run time, not set from a scene file");
  }
  // none, or {name: "GamePlay", progress: 0.9, allowSceneActivation: false, isDone: false}
  static std::string print(const std::shared_ptr<SceneLoad>& f);
};

// A text that may be absent (no value yet, as against the empty text): null in a scene file,
// printed as none.
template <>
struct FieldCodec<std::optional<std::string>> {
  static void load(std::optional<std::string>* f, const Value& v, LoadContext& c) {
    if (v.kind == Value::Kind::Null) {
      if (f) f->reset();
      return;
    }
    if (v.kind != Value::Kind::String) return c.error(std::string("expected a string or null, found ") + v.kindName());
    if (f) *f = v.string;
  }
  static std::string print(const std::optional<std::string>& f) { return f ? quoteText(*f) : "none"; }
  static std::string parse(std::optional<std::string>& f, std::string_view w) {
    f = std::string(w);
    return {};
  }
};

template <>
struct FieldCodec<Vec3> {
  static void load(Vec3* f, const Value& v, LoadContext& c) {
    if (v.kind != Value::Kind::Array || v.items.size() != 3) return c.error("expected an array of three numbers");
    float xyz[3];
    for (int i = 0; i < 3; ++i) {
      if (v.items[i].kind != Value::Kind::Number || !std::isfinite(float(v.items[i].number)))
        return c.error("expected an array of three finite numbers");
      xyz[i] = float(v.items[i].number);
    }
    if (f) *f = {xyz[0], xyz[1], xyz[2]};
  }
  static std::string print(const Vec3& f) {
    return "(" + formatFloat(f.x) + ", " + formatFloat(f.y) + ", " + formatFloat(f.z) + ")";
  }
};

template <>
struct FieldCodec<ObjRef> {
  static void load(ObjRef* f, const Value& v, LoadContext& c) {
    if (v.kind == Value::Kind::Null) {
      if (f) *f = ObjRef();
      return;
    }
    if (v.kind != Value::Kind::String) return c.error("expected an object path or null");
    ObjectId id = c.object(v.string);
    if (f) *f = ObjRef(id);
  }
  static std::string print(const ObjRef& f) { return objectPathOf(f.id()); }
  static ObjectId objectOf(const ObjRef& f) { return f.id(); }
};

template <>
struct FieldCodec<TransformRef> {
  static void load(TransformRef* f, const Value& v, LoadContext& c) {
    ObjRef o;
    FieldCodec<ObjRef>::load(f ? &o : nullptr, v, c);
    if (f) *f = TransformRef(o);
  }
  static std::string print(const TransformRef& f) { return objectPathOf(f.object().id()); }
  static ObjectId objectOf(const TransformRef& f) { return f.object().id(); }
};

template <class T>
struct FieldCodec<Ref<T>> {
  // "path" (first component on it that is a T) or {"object": "path", "component": "Class"}.
  static void load(Ref<T>* f, const Value& v, LoadContext& c) {
    if (v.kind == Value::Kind::Null) {
      if (f) *f = Ref<T>();
      return;
    }
    std::string path, cls;
    if (v.kind == Value::Kind::String)
      path = v.string;
    else if (v.kind == Value::Kind::Object && v.member("object") && v.member("object")->kind == Value::Kind::String) {
      path = v.member("object")->string;
      if (auto* k = v.member("component")) {
        if (k->kind != Value::Kind::String) return c.error("\"component\" must be a class name");
        cls = k->string;
      }
    } else {
      return c.error("expected a component reference: an object path or {\"object\": PATH, \"component\": CLASS}");
    }
    ComponentId id =
        c.component(path, cls, [](const ClassInfo& k) { return dynamic_cast<const T*>(&probeOf(k)) != nullptr; });
    if (f) *f = Ref<T>::fromId(id);
  }
  static std::string print(const Ref<T>& f) { return componentPathOf(f.id()); }
  static ComponentId componentOf(const Ref<T>& f) { return f.id(); }
};

template <class E>
requires std::is_enum_v<E>
struct FieldCodec<E> {
  static void load(E* f, const Value& v, LoadContext& c) {
    if (v.kind == Value::Kind::String)
      for (auto& [e, n] : EnumNames<E>::names)
        if (v.string == n) {
          if (f) *f = e;
          return;
        }
    std::string all;
    for (auto& [e, n] : EnumNames<E>::names) all += std::string(all.empty() ? "" : ", ") + n;
    c.error("expected one of: " + all);
  }
  static std::string print(const E& f) {
    for (auto& [e, n] : EnumNames<E>::names)
      if (e == f) return n;
    return std::to_string(int(f));
  }
  static std::string parse(E& f, std::string_view w) {
    for (auto& [e, n] : EnumNames<E>::names)
      if (w == n) {
        f = e;
        return {};
      }
    return "unknown value";
  }
};

template <class... A>
struct FieldCodec<SceneEvent<A...>> {
  static void load(SceneEvent<A...>* f, const Value& v, LoadContext& c);
  static std::string print(const SceneEvent<A...>& f) { return std::to_string(f.listeners.size()) + " listeners"; }
};

// Loads one listener list; shared by every event type.
std::vector<Listener> loadListeners(const Value& v, LoadContext& c, std::type_index eventArg);

template <class... A>
void FieldCodec<SceneEvent<A...>>::load(SceneEvent<A...>* f, const Value& v, LoadContext& c) {
  auto l = loadListeners(v, c, SceneEvent<A...>::argType());
  if (f) f->listeners = std::move(l);
}

// Plain records (struct with a static describeRecord) are objects of their fields.
void loadRecordFields(void* target, const std::vector<FieldInfo>& fields, const Value& v, LoadContext& c);
std::string printRecordFields(const void* target, const std::vector<FieldInfo>& fields);

template <Record R>
struct FieldCodec<R> {
  static const std::vector<FieldInfo>& fields() {
    static const std::vector<FieldInfo> f = [] {
      std::vector<FieldInfo> v;
      R::describeRecord(v);
      return v;
    }();
    return f;
  }
  static void load(R* f, const Value& v, LoadContext& c) { loadRecordFields(f, fields(), v, c); }
  static std::string print(const R& f) { return printRecordFields(&f, fields()); }
};

template <class E>
struct FieldCodec<std::vector<E>> {
  static void load(std::vector<E>* f, const Value& v, LoadContext& c) {
    if (v.kind != Value::Kind::Array) return c.error(std::string("expected an array, found ") + v.kindName());
    std::vector<E> out(f ? v.items.size() : 0);
    for (size_t i = 0; i < v.items.size(); ++i) FieldCodec<E>::load(f ? &out[i] : nullptr, v.items[i], c);
    if (f) *f = std::move(out);
  }
  static std::string print(const std::vector<E>& f) {
    std::string s = "[";
    for (size_t i = 0; i < f.size(); ++i) s += (i ? ", " : "") + FieldCodec<E>::print(f[i]);
    return s + "]";
  }
};

// Builds a FieldInfo for a value reached through `get` (a member or a static).
template <class F, class Get>
FieldInfo makeField(std::string name, bool isStatic, Get get) {
  FieldInfo fi;
  fi.name = std::move(name);
  fi.isStatic = isStatic;
  fi.load = [get](Component* t, const Value& v, LoadContext& c) { FieldCodec<F>::load(t ? &get(t) : nullptr, v, c); };
  fi.print = [get](const Component* t) { return FieldCodec<F>::print(get(const_cast<Component*>(t))); };
  if constexpr (requires(F & f, std::string_view w) { FieldCodec<F>::parse(f, w); })
    fi.setText = [get](Component* t, std::string_view w) { return FieldCodec<F>::parse(get(t), w); };
  if constexpr (detail::IsEvent<F>::value) {
    fi.fire = [get](Component* t) {
      if constexpr (requires(F & e) { e.invoke(); })
        get(t).invoke();
      else
        get(t).invokeWithoutArgument();
    };
  }
  if constexpr (detail::IsVector<F>::value) {
    using E = typename detail::IsVector<F>::Elem;
    fi.size = [get](const Component* t) { return get(const_cast<Component*>(t)).size(); };
    fi.printAt = [get](const Component* t, size_t i) {
      auto& vec = get(const_cast<Component*>(t));
      if (i >= vec.size()) throw MissingReference("index out of range");
      return FieldCodec<E>::print(vec[i]);
    };
    if constexpr (requires(E & e, std::string_view w) { FieldCodec<E>::parse(e, w); })
      fi.setTextAt = [get](Component* t, size_t i, std::string_view w) -> std::string {
        auto& vec = get(t);
        if (i >= vec.size()) return "index out of range";
        E value = vec[i];  // a copy: std::vector<bool> hands out no reference
        std::string err = FieldCodec<E>::parse(value, w);
        if (err.empty()) vec[i] = std::move(value);
        return err;
      };
    if constexpr (requires(const E& e) { FieldCodec<E>::objectOf(e); })
      fi.objectAt = [get](const Component* t, std::optional<size_t> i) {
        auto& vec = get(const_cast<Component*>(t));
        if (!i || *i >= vec.size()) throw MissingReference("index out of range");
        return FieldCodec<E>::objectOf(vec[*i]);
      };
    if constexpr (requires(const E& e) { FieldCodec<E>::componentOf(e); })
      fi.componentAt = [get](const Component* t, std::optional<size_t> i) {
        auto& vec = get(const_cast<Component*>(t));
        if (!i || *i >= vec.size()) throw MissingReference("index out of range");
        return FieldCodec<E>::componentOf(vec[*i]);
      };
  } else {
    if constexpr (requires(const F& e) { FieldCodec<F>::objectOf(e); })
      fi.objectAt = [get](const Component* t, std::optional<size_t>) {
        return FieldCodec<F>::objectOf(get(const_cast<Component*>(t)));
      };
    if constexpr (requires(const F& e) { FieldCodec<F>::componentOf(e); })
      fi.componentAt = [get](const Component* t, std::optional<size_t>) {
        return FieldCodec<F>::componentOf(get(const_cast<Component*>(t)));
      };
  }
  return fi;
}

// For records: fields of a plain struct, addressed from a void* to the struct.
template <class R, class F>
void recordField(std::vector<FieldInfo>& out, const char* name, F R::*member) {
  out.push_back(makeField<F>(name, false, [member](Component* t) -> F& { return reinterpret_cast<R*>(t)->*member; }));
}

}  // namespace vk
