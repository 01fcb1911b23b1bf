/*
 * Makes shape, colour and opacity available as named fields and registers the component by class
 * name.
 */
#include "platform/media/shape_renderer.h"

namespace vk {

void ShapeRenderer::describe(ClassBuilder<ShapeRenderer>& c) {
  c.field("shape", &ShapeRenderer::shape).field("color", &ShapeRenderer::color).field("alpha", &ShapeRenderer::alpha);
}

VK_REGISTER_COMPONENT(ShapeRenderer)

}  // namespace vk
