// The modelled Java side behind the Android bridge: a table of classes, each a list of static
// fields, constructors and methods, and a table of objects reached through generation-checked
// slots. The classes themselves are plain data filled in by defineAndroidClasses; adding a class
// the game needs means adding an entry there, not a new type here.
//
// Only the bridge and the class definitions include this header.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/android/bridge.h"

namespace vk::android {

// One Java object. Only the parts of an intent the game can set are kept; an activity has none.
struct Object {
  ClassRef cls;
  std::string action;
  std::string type;
  std::vector<std::pair<std::string, Value>> extras;  // in put order; a repeated name replaces
  std::shared_ptr<Object> wrapped;                    // a chooser's target intent
};
using ObjectPtr = std::shared_ptr<Object>;

// A parameter's kind. String and Object parameters also take null, as in Java.
enum class Param { String, Object, Int, Bool };

struct Runtime;
// self is null for constructors and static methods; args already match the parameter list.
using MethodFn = Value (*)(Runtime& rt, Object* self, const std::vector<Value>& args);

struct MethodDef {
  std::string name;
  std::vector<Param> params;
  MethodFn fn;
};

struct StaticField {
  Value value;       // a constant
  ObjectPtr object;  // or an object, handed out as a fresh handle at each read
};

struct ClassDef {
  std::string name;
  std::map<std::string, StaticField, std::less<>> statics;
  std::vector<MethodDef> constructors;  // name unused
  std::vector<MethodDef> staticMethods;
  std::vector<MethodDef> methods;
};

struct Slot {
  ObjectPtr object;
  std::uint32_t generation = 0;  // bumped on release, so old handles stop resolving
};

struct Runtime {
  TraceFn trace;
  ShareHook shareHook;
  bool available = true;
  std::vector<ClassDef> classes;
  std::vector<Slot> slots;
  std::vector<std::uint32_t> freeSlots;

  const ClassDef* classNamed(std::string_view name) const;
  ClassRef refOf(const ClassDef& cls) const;
  ObjectPtr make(std::string_view className);
  ObjectRef addHandle(ObjectPtr object);
  ObjectPtr resolve(ObjectRef ref) const;  // null for a null or stale handle
  // The live object behind an Object argument, or a BridgeError naming the method.
  ObjectPtr argObject(const Value& arg, std::string_view where) const;
};

void defineAndroidClasses(Runtime& rt);

}  // namespace vk::android
