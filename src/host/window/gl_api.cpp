/*
 * Defines the OpenGL function pointers and fills them through SDL, walking the shared list in
 * order. Loading stops at the first name without an address, leaving the later pointers as they
 * were.
 */
#include "host/window/gl_api.h"

#include <SDL.h>

namespace vk::gl {

#define VK_GL_DEFINE(type, name) type name = nullptr;
VK_GL_FUNCTIONS(VK_GL_DEFINE)
#undef VK_GL_DEFINE

bool loadGl(std::string& missing) {
#define VK_GL_LOAD(type, name)                                      \
  name = reinterpret_cast<type>(SDL_GL_GetProcAddress("gl" #name)); \
  if (!name) {                                                      \
    missing = "gl" #name;                                           \
    return false;                                                   \
  }
  VK_GL_FUNCTIONS(VK_GL_LOAD)
#undef VK_GL_LOAD
  return true;
}

}  // namespace vk::gl
