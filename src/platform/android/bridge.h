// The bridge to Android platform classes, as the game reaches them: find a class by name, make
// objects with its constructors, read its static fields, call static and instance methods by
// name. On this machine no Java runs; the bridge models the classes the game uses (the share
// intent, its chooser and the engine's player activity) closely enough that the game's code is the
// code it would run on a phone.
//
// Invariants:
// - Everything the bridge does not know (a class, a field, a method or an argument list) raises
//   BridgeError, exactly as every call does while the bridge is unavailable. Nothing else is
//   thrown, and a failed call changes nothing.
// - Handles are references, not owners: releasing a handle drops that reference only; an object
//   lives while a handle or another object (a chooser's wrapped intent, a static field) holds it.
// - A released handle resolves to nothing, even after its slot has been reused.
// - Main thread only, like every engine service the game calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/android/value.h"
#include "platform/engine/trace_sink.h"

namespace vk {
class Engine;
}

namespace vk::android {

// The one error of the bridge; the message names the class, member and arguments involved.
class BridgeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What a started share sheet offers: the chooser's title and the wrapped intent's extras.
struct ShareSheet {
  std::string title;       // the chooser's title ("Share Via")
  std::string subject;     // EXTRA_SUBJECT, empty when not put
  std::string extraTitle;  // EXTRA_TITLE, empty when not put
  std::string text;        // EXTRA_TEXT, empty when not put
};
using ShareHook = std::function<void(const ShareSheet&)>;

struct Runtime;  // the modelled Java side; see runtime.h

class Bridge {
 public:
  // trace receives "share.chooser ..." when a share sheet starts; an empty one writes nothing.
  explicit Bridge(TraceFn trace = {});
  ~Bridge();
  Bridge(const Bridge&) = delete;
  Bridge& operator=(const Bridge&) = delete;

  // An unavailable bridge fails every call below, as on a device without the engine's Java side.
  void setAvailable(bool available);
  bool available() const;
  // Called after the trace line of every share sheet started (the window build puts the text on
  // the clipboard). Exceptions from the hook are the hook's own affair and pass through.
  void setShareHook(ShareHook hook);

  ClassRef findClass(std::string_view name);
  Value getStatic(ClassRef cls, std::string_view field);
  ObjectRef newObject(ClassRef cls, const std::vector<Value>& args = {});
  Value callStatic(ClassRef cls, std::string_view method, const std::vector<Value>& args = {});
  Value call(ObjectRef object, std::string_view method, const std::vector<Value>& args = {});

  // Drops one handle. Releasing a null or already released handle does nothing, so cleanup
  // paths need no bookkeeping of their own.
  void release(ObjectRef object);

  // Introspection for tests and diagnostics; these work while unavailable too.
  std::size_t liveHandles() const;
  std::string className(ObjectRef object) const;  // empty for a stale or null handle

 private:
  std::unique_ptr<Runtime> runtime_;
};

// A handle released when it goes out of scope, so a routine that stops at a failing step still
// drops what it holds.
class LocalRef {
 public:
  LocalRef() = default;
  LocalRef(Bridge& bridge, ObjectRef ref) : bridge_(&bridge), ref_(ref) {}
  LocalRef(Bridge& bridge, const Value& value);  // takes the handle a call returned; BridgeError if not an object
  ~LocalRef() { reset(); }
  LocalRef(LocalRef&& other) noexcept : bridge_(other.bridge_), ref_(other.ref_) { other.ref_ = {}; }
  LocalRef& operator=(LocalRef&& other) noexcept;
  LocalRef(const LocalRef&) = delete;
  LocalRef& operator=(const LocalRef&) = delete;

  ObjectRef get() const { return ref_; }
  operator Value() const { return ref_; }  // pass straight as an argument
  void reset();

 private:
  Bridge* bridge_ = nullptr;
  ObjectRef ref_;
};

// Android's own names, for callers and tests.
inline constexpr std::string_view kIntentClass = "android.content.Intent";
inline constexpr std::string_view kActivityClass = "android.app.Activity";
inline constexpr std::string_view kPlayerClass = "com.varnok.engine.Player";
inline constexpr std::string_view kActionSend = "android.intent.action.SEND";
inline constexpr std::string_view kActionChooser = "android.intent.action.CHOOSER";
inline constexpr std::string_view kExtraSubject = "android.intent.extra.SUBJECT";
inline constexpr std::string_view kExtraTitle = "android.intent.extra.TITLE";
inline constexpr std::string_view kExtraText = "android.intent.extra.TEXT";
inline constexpr std::string_view kExtraIntent = "android.intent.extra.INTENT";

// The running engine's bridge, for game code. Each engine has its own, which starts available;
// with no engine running this raises BridgeError as an unavailable bridge does. The window build
// reaches the same object as the engine service Bridge to set the share hook.
Bridge& currentBridge();

// The share hook that every engine with a window gives its bridge (headless engines give none).
// The window back-end sets it when it is linked in, to offer the shared text on the clipboard.
ShareHook& windowShareHook();

// Gives `engine` its own bridge, with the window's share hook unless it is headless (called by
// installServices, platform/services.h).
void installBridge(Engine& engine);

// The trace's quoted word: wrapped in double quotes, with `"` and `\` escaped by a backslash
// (and line breaks and tabs as \n, \r, \t, so one effect stays one trace line).
std::string quoteWord(std::string_view text);

}  // namespace vk::android
