// In a window there is no Android share sheet to hand the text to, so a started share sheet also
// puts its text on the desktop's clipboard, ready to paste wherever the player wants to send it.
#include <SDL.h>

#include "platform/android/bridge.h"

namespace vk {
namespace {

const bool kRegistered = [] {
  android::windowShareHook() = [](const android::ShareSheet& sheet) {
    if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_SetClipboardText(sheet.text.c_str());
  };
  return true;
}();

}  // namespace
}  // namespace vk
