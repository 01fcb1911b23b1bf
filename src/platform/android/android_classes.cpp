// The Android classes the game reaches through the bridge, as data: android.content.Intent (what
// a share needs of it), android.app.Activity (startActivity) and the engine's player class, whose
// static "currentActivity" is the one running activity.
//
// Android's builder methods (setAction, setType, putExtra) return their intent; here they return
// null so that a caller who ignores the result holds no extra handle.
#include <string>

#include "platform/android/runtime.h"

namespace vk::android {
namespace {

// The overload is matched before a method runs, so for a String parameter only null reaches the
// fallback. The result refers either to the static string or into v itself, so it must not outlive
// the argument list.
const std::string& stringArg(const Value& v) {
  static const std::string empty;
  const auto* s = std::get_if<std::string>(&v);
  return s ? *s : empty;  // null reads as the empty string
}

// Reads one extra as text for the share sheet. Names are unique within extras, so the first match
// decides: the int 5 reads as "5", the bool true as "true", and a stored null gives the same empty
// string as a name that was not put.
std::string extraText(const Object& intent, std::string_view name) {
  for (const auto& [key, value] : intent.extras) {
    if (key != name) continue;
    if (const auto* s = std::get_if<std::string>(&value)) return *s;
    if (const auto* i = std::get_if<std::int32_t>(&value)) return std::to_string(*i);
    if (const auto* b = std::get_if<bool>(&value)) return *b ? "true" : "false";
    return {};
  }
  return {};
}

// Shared by the three putExtra overloads. Of their second parameters only String accepts null, so
// putExtra("a", null) goes through that overload and stores a Null value under the name instead of
// removing the entry.
void putExtra(Object& intent, const std::vector<Value>& args) {
  if (std::holds_alternative<Null>(args[0]))
    throw BridgeError("Android bridge: android.content.Intent putExtra needs a name, got null");
  const std::string& name = std::get<std::string>(args[0]);
  for (auto& [key, value] : intent.extras) {
    if (key == name) {
      // Overwriting in place keeps names unique, which extraText relies on, and keeps the first
      // put's position: "a"=1, "b"=2, "a"=3 ends as a=3, b=2.
      value = args[1];
      return;
    }
  }
  intent.extras.emplace_back(name, args[1]);
}

// Narrows an Object argument to an intent. argObject has already refused null and stale handles,
// so what remains is a live object of the wrong class, such as the activity, and the error names
// that class.
ObjectPtr intentArg(Runtime& rt, const Value& arg, std::string_view where) {
  ObjectPtr object = rt.argObject(arg, where);
  if (rt.classes[object->cls.id].name != kIntentClass)
    throw BridgeError("Android bridge: " + std::string(where) + " needs an android.content.Intent, got " +
                      rt.classes[object->cls.id].name);
  return object;
}

ClassDef intentClass() {
  ClassDef c;
  c.name = std::string(kIntentClass);
  c.statics = {
      {"ACTION_SEND", {std::string(kActionSend), nullptr}},
      {"ACTION_CHOOSER", {std::string(kActionChooser), nullptr}},
      {"EXTRA_SUBJECT", {std::string(kExtraSubject), nullptr}},
      {"EXTRA_TITLE", {std::string(kExtraTitle), nullptr}},
      {"EXTRA_TEXT", {std::string(kExtraText), nullptr}},
      {"EXTRA_INTENT", {std::string(kExtraIntent), nullptr}},
  };
  c.constructors = {
      {"",
       {},
       [](Runtime& rt, Object*, const std::vector<Value>&) -> Value { return rt.addHandle(rt.make(kIntentClass)); }},
  };
  c.staticMethods = {
      {"createChooser",
       {Param::Object, Param::String},
       [](Runtime& rt, Object*, const std::vector<Value>& args) -> Value {
         ObjectPtr target = intentArg(rt, args[0], "android.content.Intent.createChooser");
         ObjectPtr chooser = rt.make(kIntentClass);
         chooser->action = std::string(kActionChooser);
         // The title goes into the chooser's own extras, separate from an EXTRA_TITLE on the
         // target; startActivity reports both. A null title is stored as the empty string.
         chooser->extras.emplace_back(std::string(kExtraTitle), stringArg(args[1]));
         // The chooser shares the target and does not copy it. Extras put on the target later
         // still show when the chooser starts, and releasing the target's handle leaves the intent
         // alive for as long as the chooser is.
         chooser->wrapped = std::move(target);
         return rt.addHandle(std::move(chooser));
       }},
  };
  c.methods = {
      {"setAction",
       {Param::String},
       [](Runtime&, Object* self, const std::vector<Value>& args) -> Value {
         self->action = stringArg(args[0]);
         return Null{};
       }},
      {"setType",
       {Param::String},
       [](Runtime&, Object* self, const std::vector<Value>& args) -> Value {
         self->type = stringArg(args[0]);
         return Null{};
       }},
      {"putExtra",
       {Param::String, Param::String},
       [](Runtime&, Object* self, const std::vector<Value>& args) -> Value {
         putExtra(*self, args);
         return Null{};
       }},
      {"putExtra",
       {Param::String, Param::Int},
       [](Runtime&, Object* self, const std::vector<Value>& args) -> Value {
         putExtra(*self, args);
         return Null{};
       }},
      {"putExtra",
       {Param::String, Param::Bool},
       [](Runtime&, Object* self, const std::vector<Value>& args) -> Value {
         putExtra(*self, args);
         return Null{};
       }},
      {"getAction",
       {},
       [](Runtime&, Object* self, const std::vector<Value>&) -> Value {
         // Never set, set to null and set to "" are all stored as an empty string, so all three
         // read back as null.
         return self->action.empty() ? Value(Null{}) : Value(self->action);
       }},
      {"getType",
       {},
       [](Runtime&, Object* self, const std::vector<Value>&) -> Value {
         return self->type.empty() ? Value(Null{}) : Value(self->type);
       }},
      {"getStringExtra",
       {Param::String},
       [](Runtime&, Object* self, const std::vector<Value>& args) -> Value {
         // Only a string value counts: an int or bool extra under this name gives null here,
         // although extraText would turn it into text.
         for (const auto& [key, value] : self->extras)
           if (key == stringArg(args[0]) && std::holds_alternative<std::string>(value)) return value;
         return Null{};
       }},
  };
  return c;
}

// Starting a chooser is the one activity start this machine models: it is the share sheet.
Value startActivity(Runtime& rt, Object*, const std::vector<Value>& args) {
  // The pointer returned by intentArg is gone after this statement. The reference stays good
  // because the slot behind args[0] still owns the object while the extras are read.
  const Object& intent = *intentArg(rt, args[0], "android.app.Activity.startActivity");
  // Both tests are needed: setAction can give a plain intent the chooser action, and that intent
  // has no wrapped target to read below.
  if (intent.action != kActionChooser || !intent.wrapped)
    throw BridgeError("Android bridge: android.app.Activity.startActivity: no activity modelled for action \"" +
                      intent.action + "\" (only share choosers start here)");
  // The sheet holds copies of the strings, so a share hook that releases the intent handles does
  // not disturb what it was given.
  ShareSheet sheet;
  sheet.title = extraText(intent, kExtraTitle);
  sheet.subject = extraText(*intent.wrapped, kExtraSubject);
  sheet.extraTitle = extraText(*intent.wrapped, kExtraTitle);
  sheet.text = extraText(*intent.wrapped, kExtraText);
  if (rt.trace)
    rt.trace("share.chooser " + quoteWord(sheet.title) + " subject=" + quoteWord(sheet.subject) +
             " title=" + quoteWord(sheet.extraTitle) + " text=" + quoteWord(sheet.text));
  if (rt.shareHook) rt.shareHook(sheet);
  return Null{};
}

ClassDef activityClass() {
  ClassDef c;
  c.name = std::string(kActivityClass);
  c.methods = {{"startActivity", {Param::Object}, startActivity}};
  return c;
}

// "currentActivity" needs the activity class in the table first, so it is filled in afterwards.
ClassDef playerClass() {
  ClassDef c;
  c.name = std::string(kPlayerClass);
  return c;
}

}  // namespace

void defineAndroidClasses(Runtime& rt) {
  // The table must be complete before make runs, since make looks the class up by name. A class's
  // position here is also its id, so the order has to stay fixed once handles or objects exist.
  rt.classes = {intentClass(), activityClass(), playerClass()};
  ObjectPtr activity = rt.make(kActivityClass);
  // The static field is an owner of the activity, so the object outlives every handle that
  // getStatic hands out for it.
  for (ClassDef& c : rt.classes)
    if (c.name == kPlayerClass) c.statics["currentActivity"] = StaticField{Null{}, activity};
}

}  // namespace vk::android
