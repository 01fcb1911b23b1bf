/*
 * Each handler turns its argument into text and passes it to note(), which alone updates both
 * fields and writes the trace line.
 */
#include "platform/physics/probe.h"

#include "platform/engine/engine_core.h"
#include "platform/physics/physics.h"

namespace vk {

void Probe::note(std::string arg) {
  ++count;
  last = arg;
  // The space is added only when there is an argument, so call() traces the bare object name with
  // no trailing blank.
  Engine::current().traceLine("probe", gameObject().name + (arg.empty() ? "" : " " + arg));
}

void Probe::call() { note({}); }
void Probe::callInt(int value) { note(std::to_string(value)); }
void Probe::callBool(bool value) { note(value ? "true" : "false"); }
void Probe::callCollider(Collider& other) { note(other.gameObject().path()); }

// callCollider is bound with eventMethod, unlike the other handlers, because its collider comes
// from the event.
void Probe::describe(ClassBuilder<Probe>& c) {
  c.field("count", &Probe::count)
      .field("last", &Probe::last)
      .method("call", &Probe::call)
      .method("callInt", &Probe::callInt)
      .method("callBool", &Probe::callBool)
      .eventMethod("callCollider", &Probe::callCollider);
}

VK_REGISTER_COMPONENT(Probe)

}  // namespace vk
