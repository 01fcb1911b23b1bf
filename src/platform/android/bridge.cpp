/*
 * Runs calls made by name against a table of modelled classes and hands out objects as
 * slot-and-generation handles. A Bridge call first checks availability, then resolves the class or
 * object, lets pick choose an overload by argument kinds, and only then runs the method's
 * function, so a mismatch is reported before anything changes. Functions that return an object go
 * through addHandle, and the caller gives that handle back with release, directly or through
 * LocalRef. All state sits in one Runtime per Bridge, whose class table is filled in by the
 * constructor and must not move afterwards, because class ids are positions in it.
 */
#include "platform/android/bridge.h"

#include <algorithm>

#include "platform/android/runtime.h"

namespace vk::android {

const char* kindName(const Value& value) {
  // The case numbers are the positions of the alternatives in Value, so reordering that variant
  // means reordering these cases.
  switch (value.index()) {
    case 0:
      return "null";
    case 1:
      return "boolean";
    case 2:
      return "int";
    case 3:
      return "String";
    default:
      return "Object";
  }
}

std::string quoteWord(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        out += c;
    }
  }
  out += '"';
  return out;
}

// ---- the runtime's tables ---------------------------------------------------------------------

const ClassDef* Runtime::classNamed(std::string_view name) const {
  for (const ClassDef& c : classes)
    if (c.name == name) return &c;
  return nullptr;
}

// The id is the distance from the start of the table, so cls must be an element of classes itself;
// a copy of a ClassDef would give a meaningless id.
ClassRef Runtime::refOf(const ClassDef& cls) const {
  return ClassRef{static_cast<std::uint32_t>(&cls - classes.data())};
}

// The class must already be in the table, as the lookup result is used directly. The object has no
// handle yet and lives only through the returned pointer until addHandle or another owner takes
// it.
ObjectPtr Runtime::make(std::string_view className) {
  auto object = std::make_shared<Object>();
  object->cls = refOf(*classNamed(className));
  return object;
}

// Each call makes a new handle, even for an object that already has one, and each needs its own
// release. A reused slot keeps the generation release gave it: handle {0, 1} is released, slot 0
// moves to generation 2, the next object gets {0, 2}, and {0, 1} still resolves to nothing.
ObjectRef Runtime::addHandle(ObjectPtr object) {
  std::uint32_t slot;
  if (!freeSlots.empty()) {
    slot = freeSlots.back();
    freeSlots.pop_back();
  } else {
    slot = static_cast<std::uint32_t>(slots.size());
    slots.push_back(Slot{nullptr, 1});
  }
  slots[slot].object = std::move(object);
  return ObjectRef{slot, slots[slot].generation};
}

ObjectPtr Runtime::resolve(ObjectRef ref) const {
  if (ref.generation == 0 || ref.slot >= slots.size()) return nullptr;
  const Slot& s = slots[ref.slot];
  return s.generation == ref.generation ? s.object : nullptr;
}

ObjectPtr Runtime::argObject(const Value& arg, std::string_view where) const {
  const auto* ref = std::get_if<ObjectRef>(&arg);
  ObjectPtr object = ref ? resolve(*ref) : nullptr;
  if (!object)
    throw BridgeError("Android bridge: " + std::string(where) +
                      " was given a null or released object (NullPointerException)");
  return object;
}

// ---- dispatch ---------------------------------------------------------------------------------

namespace {

// Matches kinds exactly, with no conversion between int and bool; null fits String and Object
// only.
bool fits(Param p, const Value& v) {
  switch (p) {
    case Param::String:
      return std::holds_alternative<std::string>(v) || std::holds_alternative<Null>(v);
    case Param::Object:
      return std::holds_alternative<ObjectRef>(v) || std::holds_alternative<Null>(v);
    case Param::Int:
      return std::holds_alternative<std::int32_t>(v);
    case Param::Bool:
      return std::holds_alternative<bool>(v);
  }
  return false;
}

std::string signature(std::string_view name, const std::vector<Value>& args) {
  std::string s(name);
  s += '(';
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (i) s += ", ";
    s += kindName(args[i]);
  }
  return s + ')';
}

// The first definition in table order that fits wins, so where null suits two overloads their
// order decides. The returned reference points into the class table.
const MethodDef& pick(const ClassDef& cls, const std::vector<MethodDef>& defs, std::string_view name,
                      const std::vector<Value>& args, const char* what) {
  for (const MethodDef& m : defs) {
    if (m.name != name || m.params.size() != args.size()) continue;
    if (std::equal(m.params.begin(), m.params.end(), args.begin(), fits)) return m;
  }
  throw BridgeError("Android bridge: " + cls.name + " has no " + what + " " + signature(name, args));
}

}  // namespace

Bridge::Bridge(TraceFn trace) : runtime_(std::make_unique<Runtime>()) {
  runtime_->trace = std::move(trace);
  defineAndroidClasses(*runtime_);
}

// Defined here because the header only declares Runtime, and destroying the unique_ptr needs the
// full type.
Bridge::~Bridge() = default;

void Bridge::setAvailable(bool available) { runtime_->available = available; }
bool Bridge::available() const { return runtime_->available; }
void Bridge::setShareHook(ShareHook hook) { runtime_->shareHook = std::move(hook); }

static void requireAvailable(const Runtime& rt, const std::string& what) {
  if (!rt.available) throw BridgeError("Android bridge: not available on this device (" + what + ")");
}

// Checks the range only. A default ClassRef has id 0 and so names the first class in the table,
// not an invalid one.
static const ClassDef& classOf(const Runtime& rt, ClassRef cls, std::string_view what) {
  if (cls.id >= rt.classes.size())
    throw BridgeError("Android bridge: " + std::string(what) + " on an unknown class handle");
  return rt.classes[cls.id];
}

ClassRef Bridge::findClass(std::string_view name) {
  requireAvailable(*runtime_, "findClass " + std::string(name));
  const ClassDef* cls = runtime_->classNamed(name);
  if (!cls) throw BridgeError("Android bridge: class not found: " + std::string(name));
  return runtime_->refOf(*cls);
}

Value Bridge::getStatic(ClassRef cls, std::string_view field) {
  requireAvailable(*runtime_, "static field " + std::string(field));
  const ClassDef& def = classOf(*runtime_, cls, "static field " + std::string(field));
  auto it = def.statics.find(field);
  if (it == def.statics.end())
    throw BridgeError("Android bridge: " + def.name + " has no static field " + std::string(field));
  // An object field takes precedence over the constant and yields a new handle at each read, so
  // reading "currentActivity" twice leaves the caller two handles to release.
  if (it->second.object) return runtime_->addHandle(it->second.object);
  return it->second.value;
}

ObjectRef Bridge::newObject(ClassRef cls, const std::vector<Value>& args) {
  requireAvailable(*runtime_, "new object");
  const ClassDef& def = classOf(*runtime_, cls, "new object");
  const MethodDef& ctor = pick(def, def.constructors, "", args, "constructor");
  // Constructors run without a self and must return an ObjectRef, or this get throws something
  // other than BridgeError.
  return std::get<ObjectRef>(ctor.fn(*runtime_, nullptr, args));
}

Value Bridge::callStatic(ClassRef cls, std::string_view method, const std::vector<Value>& args) {
  requireAvailable(*runtime_, "static method " + std::string(method));
  const ClassDef& def = classOf(*runtime_, cls, "static method " + std::string(method));
  return pick(def, def.staticMethods, method, args, "static method").fn(*runtime_, nullptr, args);
}

Value Bridge::call(ObjectRef object, std::string_view method, const std::vector<Value>& args) {
  requireAvailable(*runtime_, "method " + std::string(method));
  // Holding a shared pointer keeps the object alive for the whole call, even if the method leads
  // to a hook that releases this very handle.
  ObjectPtr self = runtime_->resolve(object);
  if (!self)
    throw BridgeError("Android bridge: method " + std::string(method) +
                      " called on a null or released object (NullPointerException)");
  const ClassDef& def = runtime_->classes[self->cls.id];
  return pick(def, def.methods, method, args, "method").fn(*runtime_, self.get(), args);
}

void Bridge::release(ObjectRef object) {
  // Stale and null handles stop here. Without this check a second release would put the slot on
  // the free list twice, and two later objects would share it.
  if (!runtime_->resolve(object)) return;
  Slot& s = runtime_->slots[object.slot];
  s.object.reset();
  if (++s.generation == 0) s.generation = 1;  // 0 stays the null handle's
  runtime_->freeSlots.push_back(object.slot);
}

// Counts handles, not objects: one object reached through two handles counts twice, and an intent
// held only by its chooser does not count.
std::size_t Bridge::liveHandles() const {
  return static_cast<std::size_t>(
      std::count_if(runtime_->slots.begin(), runtime_->slots.end(), [](const Slot& s) { return s.object != nullptr; }));
}

std::string Bridge::className(ObjectRef object) const {
  ObjectPtr self = runtime_->resolve(object);
  return self ? runtime_->classes[self->cls.id].name : std::string();
}

// ---- LocalRef ---------------------------------------------------------------------------------

LocalRef::LocalRef(Bridge& bridge, const Value& value) : bridge_(&bridge) {
  // Takes over the caller's handle without adding one. Null is refused like any other value that
  // is not an object.
  const auto* ref = std::get_if<ObjectRef>(&value);
  if (!ref) throw BridgeError(std::string("Android bridge: expected an object, got ") + kindName(value));
  ref_ = *ref;
}

LocalRef& LocalRef::operator=(LocalRef&& other) noexcept {
  // A self-move would otherwise release the handle being kept.
  if (this != &other) {
    reset();
    bridge_ = other.bridge_;
    ref_ = other.ref_;
    // Without this, the destructor of other would release the handle this one now holds.
    other.ref_ = {};
  }
  return *this;
}

void LocalRef::reset() {
  // The bridge must outlive the LocalRef. Clearing ref_ afterwards makes a second reset harmless,
  // as release ignores a null handle.
  if (bridge_) bridge_->release(ref_);
  ref_ = {};
}

}  // namespace vk::android
