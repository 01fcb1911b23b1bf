/*
 * Keeps the process-wide table of component classes and turns the listeners of scene files into
 * calls on those classes. Registration through addClass fills the table; lookups by name, type or
 * component id read it. loadListeners reduces a scene entry to a target id and a method index, and
 * callListener later applies that index to the target's class record, so a class's method list
 * must keep its order once listeners are loaded. Nested events share per-thread state that ends
 * runaway chains. The remaining functions load and print plain records, values and paths.
 */
#include "platform/engine/registry.h"

#include <cstdio>
#include <unordered_map>

#include "platform/engine/compat.h"
#include "platform/engine/engine_core.h"

namespace vk {

namespace {
// The raw pointers in byType, and those in registeredClasses(), point at records held by owned.
// Each record is a separate allocation, so growth of the vector does not move it.
struct TypeMap {
  std::unordered_map<std::type_index, ClassInfo*> byType;
  std::vector<std::unique_ptr<ClassInfo>> owned;  // freed at exit, after every engine has ended
};
// A function-local static is built on first use, so registrations running during static
// initialisation of other source files find it ready whatever their order.
TypeMap& typeMap() {
  static TypeMap m;
  return m;
}
}  // namespace

std::vector<ClassInfo*>& registeredClasses() {
  static std::vector<ClassInfo*> classes;
  return classes;
}

// A class's index is its position in registeredClasses(), which classOf relies on, so entries must
// never be removed or reordered. Only the name is checked for duplicates: a type registered under
// a second name gets a second record, and its type entry then points to the newer one.
ClassInfo& addClass(std::string name, std::type_index type, std::unique_ptr<PoolBase> pool) {
  auto& classes = registeredClasses();
  for (ClassInfo* c : classes)
    if (c->name == name) {
      std::fprintf(stderr, "component class registered twice: %s\n", name.c_str());
      std::abort();
    }
  auto* info = typeMap().owned.emplace_back(std::make_unique<ClassInfo>()).get();
  info->name = std::move(name);
  info->index = uint16_t(classes.size());
  info->pool = std::move(pool);
  // The pool borrows the characters of info->name, so this must follow the move into it, and the
  // name must not change afterwards.
  info->pool->className = info->name.c_str();
  classes.push_back(info);
  typeMap().byType[type] = info;
  return *info;
}

const ClassInfo* classForType(std::type_index type) {
  auto it = typeMap().byType.find(type);
  return it == typeMap().byType.end() ? nullptr : it->second;
}

const ClassInfo* findClass(std::string_view name) {
  for (ClassInfo* c : registeredClasses())
    if (c->name == name) return c;
  return nullptr;
}

const ClassInfo& classOf(ComponentId id) { return *registeredClasses().at(id.classIndex); }

const Component& probeOf(const ClassInfo& cls) { return cls.probe(); }

// Testing for zero first makes negative zero print as "0" too. Narrowing to float keeps a stored
// 0.1f from printing the extra digits it gains when widened to double.
std::string formatFloat(double v) {
  if (v == 0) return "0";
  char buf[64];
  // Shortest round-trip form of the float the game stores.
  char* end = compat::shortestFloat(buf, buf + sizeof buf, float(v));
  if (!end) return std::to_string(v);
  return std::string(buf, end);
}

// Escapes only quotes and backslashes, so a"b becomes "a\"b"; line breaks and other control
// characters pass through unchanged.
std::string quoteText(std::string_view s) {
  std::string out = "\"";
  for (char ch : s) {
    if (ch == '"' || ch == '\\') out += '\\';
    out += ch;
  }
  return out + "\"";
}

std::string objectPathOf(ObjectId id) {
  Engine* e = Engine::currentOrNull();
  GameObject* o = e ? e->object(id) : nullptr;
  return o ? o->path() : "none";
}

std::string componentPathOf(ComponentId id) {
  Component* c = detail::resolveComponent(id);
  if (!c) return "none";
  return c->gameObject().path() + "#" + classOf(id).name;
}

// A malformed entry is reported and skipped while the others load in file order. An entry whose
// argument does not suit its handler is reported but still added, with the default value in place.
std::vector<Listener> loadListeners(const Value& v, LoadContext& c, std::type_index eventArg) {
  std::vector<Listener> out;
  if (v.kind != Value::Kind::Array) {
    c.error("expected an array of listeners");
    return out;
  }
  for (const Value& item : v.items) {
    const Value* obj = item.member("object");
    const Value* method = item.member("method");
    if (item.kind != Value::Kind::Object || !obj || obj->kind != Value::Kind::String || !method ||
        method->kind != Value::Kind::String) {
      c.error("a listener needs \"object\" (a path) and \"method\" (a handler name)");
      continue;
    }
    std::string cls;
    if (const Value* k = item.member("component")) {
      if (k->kind != Value::Kind::String) {
        c.error("\"component\" must be a class name");
        continue;
      }
      cls = k->string;
    }
    std::string name = method->string;
    const Value* arg = item.member("arg");
    const ClassInfo* owner = nullptr;
    // The predicate both restricts the match to classes that have the handler and records the
    // class it accepted, whose method index is needed below.
    ComponentId target = c.component(obj->string, cls, [&](const ClassInfo& k) {
      if (k.methodIndex(name) < 0) return false;
      owner = &k;
      return true;
    });
    if (!owner) continue;  // the context reported it
    Listener l;
    l.target = target;
    const MethodInfo& m = owner->methods[owner->methodIndex(name)];
    l.method = uint16_t(owner->methodIndex(name));
    l.fixed.kind = m.arg;
    switch (m.arg) {
      case ArgKind::None:
        if (arg) c.error("handler " + name + " takes no argument");
        break;
      case ArgKind::Int:
        if (!arg || arg->kind != Value::Kind::Number || !arg->integral)
          c.error("handler " + name + " needs an integer \"arg\"");
        else
          l.fixed.i = int32_t(arg->number);
        break;
      case ArgKind::Bool:
        if (!arg || arg->kind != Value::Kind::Bool)
          c.error("handler " + name + " needs a boolean \"arg\"");
        else
          l.fixed.b = arg->boolean;
        break;
      case ArgKind::Float:
        if (!arg || arg->kind != Value::Kind::Number)
          c.error("handler " + name + " needs a number \"arg\"");
        else
          l.fixed.f = float(arg->number);
        break;
      case ArgKind::String:
        if (!arg || arg->kind != Value::Kind::String)
          c.error("handler " + name + " needs a string \"arg\"");
        else
          l.fixed.s = arg->string;
        break;
      case ArgKind::Dynamic:
        if (m.dynamicType != eventArg) c.error("handler " + name + " takes an argument this event does not carry");
        l.passesEventArg = true;
        break;
    }
    out.push_back(std::move(l));
  }
  return out;
}

namespace {
// Scene-wired events may fire one another (a button whose click presses another button, an event
// with no delay that fires the next). A chain that comes back to where it began would recurse
// until the stack ran out, so listener calls nest at most this deep; past it the rest of the
// chain is dropped with one error line, and the frame goes on.
constexpr int kMaxListenerDepth = 64;
// Two depths are needed because listenerDepth drops as soon as the deepest call returns. Without
// chainCut, the remaining listeners of the outer events would then start the loop again; it stays
// set until firingDepth is back to zero.
thread_local int listenerDepth = 0;
thread_local int firingDepth = 0;
thread_local bool chainCut = false;  // the limit was hit: nothing more runs until the chain unwinds
}  // namespace

detail::EventFiring::EventFiring() { ++firingDepth; }
detail::EventFiring::~EventFiring() {
  if (--firingDepth == 0) chainCut = false;  // the outermost event is done: the next one starts afresh
}

void detail::callListener(const Listener& l, void* eventArg, std::type_index eventArgType) {
  Engine* e = Engine::currentOrNull();
  Component* target = resolveComponent(l.target);
  if (!e || !target) return;  // a destroyed listener is skipped
  if (chainCut) return;
  // The outermost call sees depth 0 and the 64th nested one sees 63, so both run; the 65th sees 64
  // and cuts the chain.
  if (listenerDepth >= kMaxListenerDepth) {
    chainCut = true;
    const ClassInfo& cls = classOf(l.target);
    e->reportError("scene event", cls.name + "." + cls.methods.at(l.method).name + " on " +
                                      target->gameObject().path() + " is fired again " +
                                      std::to_string(kMaxListenerDepth) +
                                      " listeners deep: its events call one another in a loop; the rest of "
                                      "this chain is dropped");
    return;
  }
  ++listenerDepth;
  // A destructor restores the depth on every way out, including the early return below and an
  // exception.
  struct Unwind {
    ~Unwind() { --listenerDepth; }
  } unwind;
  const ClassInfo& cls = classOf(l.target);
  const MethodInfo& m = cls.methods.at(l.method);
  // Works on a copy because the listener is const and the event's argument is valid for this call
  // only.
  CallArg arg = l.fixed;
  if (l.passesEventArg) {
    // An event fired without its argument still passes its type, so it gets past this test with a
    // null pointer, and the method's wrapper then throws, naming the absence.
    if (eventArgType != m.dynamicType) return;  // an argument of another kind never reaches it
    arg.dynamic = eventArg;
    arg.dynamicType = eventArgType;
  }
  std::string where = cls.name + "." + m.name;
  e->runHandler(where.c_str(), [&] { m.call(target, arg); });
}

// Members the record does not list are reported and skipped, and fields the file omits keep their
// present values. The cast only fits the loaders' signature: the address arrives unchanged, so
// they must know the record's real type.
void loadRecordFields(void* target, const std::vector<FieldInfo>& fields, const Value& v, LoadContext& c) {
  if (v.kind != Value::Kind::Object) return c.error(std::string("expected an object, found ") + v.kindName());
  for (const Value& value : v.members) {
    const FieldInfo* f = nullptr;
    for (auto& fi : fields)
      if (fi.name == value.key) f = &fi;
    if (!f) {
      c.error("unknown field \"" + value.key + "\"");
      continue;
    }
    f->load(static_cast<Component*>(target), value, c);
  }
}

std::string FieldCodec<std::shared_ptr<SceneLoad>>::print(const std::shared_ptr<SceneLoad>& f) {
  if (!f) return "none";
  return "{name: " + quoteText(f->name()) + ", progress: " + formatFloat(f->progress()) +
         ", allowSceneActivation: " + (f->allowSceneActivation ? "true" : "false") +
         ", isDone: " + (f->isDone() ? "true" : "false") + "}";
}

// Fields appear in declaration order with a separator before all but the first, as in {x: 1, y:
// 2}; an empty list gives {}.
std::string printRecordFields(const void* target, const std::vector<FieldInfo>& fields) {
  std::string s = "{";
  for (size_t i = 0; i < fields.size(); ++i)
    s += (i ? ", " : "") + fields[i].name + ": " + fields[i].print(static_cast<const Component*>(target));
  return s + "}";
}

}  // namespace vk
