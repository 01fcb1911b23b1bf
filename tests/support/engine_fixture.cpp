// The probe's reflected members, registered once for every test that loads the engine scenes.
#include "support/engine_fixture.h"

namespace vktest {

void ProbeComponent::describe(vk::ClassBuilder<ProbeComponent>& c) {
  c.field("label", &ProbeComponent::label)
      .field("survive", &ProbeComponent::survive)
      .field("ticks", &ProbeComponent::ticks)
      .method("ping", &ProbeComponent::ping)
      .method("pong", &ProbeComponent::pong)
      .method("fail", &ProbeComponent::fail)
      .method("takesInt", &ProbeComponent::takesInt)
      .staticInstance(&ProbeComponent::instance);
}

}  // namespace vktest

VK_REGISTER_COMPONENT_AS(vktest::ProbeComponent, "ProbeComponent")
