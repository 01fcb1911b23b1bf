// By-name messages: calling a registered no-argument handler of a given name on every component
// of one scene object that has one (disabled components too, as a message is not an update).
// An error that escapes one receiver is traced and dropped, and the next receiver still runs.
#pragma once

#include <string_view>

#include "platform/engine/object.h"

namespace vk {

// Returns how many components received the message.
int sendMessage(GameObject& target, std::string_view method);

}  // namespace vk
