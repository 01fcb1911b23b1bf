/*
 * Resolves a method name through each component's class record and calls it on those that have it.
 */
#include "platform/fps_kit/send_message.h"

#include <string>
#include <vector>

#include "platform/engine/engine_core.h"

namespace vk {

int sendMessage(GameObject& target, std::string_view method) {
  Engine& e = Engine::current();
  // Copy: a receiver may add or remove components of this very object.
  std::vector<ComponentId> ids = target.components();
  int received = 0;
  for (ComponentId id : ids) {
    Component* c = e.component(id);
    // An earlier receiver may have removed this component.
    if (!c) continue;
    const ClassInfo& cls = classOf(id);
    int m = cls.methodIndex(method);
    // A handler that takes an argument is skipped and not counted.
    if (m < 0 || cls.methods[size_t(m)].arg != ArgKind::None) continue;
    std::string where = cls.name + "." + std::string(method);
    e.runHandler(where.c_str(), [&] { cls.methods[size_t(m)].call(c, CallArg{}); });
    // Counts a receiver even if its handler failed.
    ++received;
  }
  return received;
}

}  // namespace vk
