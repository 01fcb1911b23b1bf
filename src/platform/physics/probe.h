// Probe: a neutral component for test scenes. Scene events are wired to its handlers instead of
// to the game's own, and each call writes one trace line that a script can expect:
//
//   call()                  probe NAME
//   callInt(int)            probe NAME 3
//   callBool(bool)          probe NAME true
//   callCollider(Collider)  probe NAME PATH      (the collider's object; an event argument)
//
// NAME is the probe's object name, so one scene can tell several probes apart. `count` and
// `last` (the argument as traced, empty for none) are there for `expect field`.
//
// It lives with physics because one handler takes a collider; the rest needs the engine only.
#pragma once

#include <string>

#include "platform/engine/engine.h"

namespace vk {

class Collider;

class Probe : public Component {
 public:
  int count = 0;
  std::string last;

  void call();
  void callInt(int value);
  void callBool(bool value);
  void callCollider(Collider& other);
  static void describe(ClassBuilder<Probe>& c);

 private:
  void note(std::string arg);
};

}  // namespace vk
