/*
 * Binds the model component's settings to field names and registers the class, leaving loading and
 * drawing to the back-end.
 */
#include "platform/media/model_renderer.h"

namespace vk {

void ModelRenderer::describe(ClassBuilder<ModelRenderer>& c) {
  c.field("model", &ModelRenderer::model)
      .field("tint", &ModelRenderer::tint)
      .field("castShadows", &ModelRenderer::castShadows)
      .field("clip", &ModelRenderer::clip)
      .field("bone", &ModelRenderer::bone);
}

VK_REGISTER_COMPONENT(ModelRenderer)

}  // namespace vk
