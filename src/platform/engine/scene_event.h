// Scene-wired events: an ordered list of listeners set up in a scene file, each a target
// component, one of its registered methods and optionally a fixed argument (none, an int, a bool,
// a float or a string). Firing calls them in list order; a listener bound to a method that takes
// the event's run-time argument receives it. An error that escapes one listener is dropped and
// traced by the engine, and the next listener still runs (each listener is a handler call).
#pragma once

#include <string>
#include <typeindex>
#include <vector>

#include "platform/engine/ids.h"

namespace vk {

enum class ArgKind : uint8_t { None, Int, Bool, Float, String, Dynamic };

struct CallArg {
  ArgKind kind = ArgKind::None;
  int32_t i = 0;
  bool b = false;
  float f = 0;
  std::string s;
  void* dynamic = nullptr;  // run-time argument of an event (Collider&, Collision&...)
  std::type_index dynamicType = typeid(void);
};

struct Listener {
  ComponentId target;
  uint16_t method = 0;  // index into the target class's methods
  bool passesEventArg = false;
  CallArg fixed;
};

namespace detail {
void callListener(const Listener& l, void* eventArg, std::type_index eventArgType);
// Held while an event calls its listeners: events nested in one another form one chain, which
// a loop cuts short as a whole (see callListener).
struct EventFiring {
  EventFiring();
  ~EventFiring();
  EventFiring(const EventFiring&) = delete;
  EventFiring& operator=(const EventFiring&) = delete;
};
}  // namespace detail

template <class... A>
class SceneEvent {
  static_assert(sizeof...(A) <= 1, "a scene-wired event carries at most one run-time argument");

 public:
  std::vector<Listener> listeners;

  bool empty() const { return listeners.empty(); }
  void invoke(A&... arg) const {
    // Copy: a listener may rewire this very event.
    std::vector<Listener> copy = listeners;
    detail::EventFiring firing;
    for (const Listener& l : copy) {
      if constexpr (sizeof...(A) == 0) {
        detail::callListener(l, nullptr, typeid(void));
      } else {
        (detail::callListener(l, const_cast<void*>(static_cast<const void*>(&arg)), typeid(A)), ...);
      }
    }
  }
  // Fires with the run-time argument absent: every listener runs in list order, and one that
  // takes the argument fails (an error line naming it) as a use of an absent value does.
  void invokeWithoutArgument() const requires(sizeof...(A) == 1) {
    std::vector<Listener> copy = listeners;
    detail::EventFiring firing;
    for (const Listener& l : copy) detail::callListener(l, nullptr, argType());
  }
  static std::type_index argType() {
    if constexpr (sizeof...(A) == 0)
      return typeid(void);
    else
      return (std::type_index(typeid(A)), ...);
  }
};

}  // namespace vk
