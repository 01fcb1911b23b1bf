// What a scene object looks like when a plain shape is not enough: a model file (glTF binary,
// under the assets folder, e.g. "models/gun_1.glb") drawn with the object's world position,
// rotation and scale.
//
// The window back-end loads every model a scene names when the scene loads, so play never waits
// for a file; the headless back-end loads nothing and draws nothing, so a run's trace is the same
// in both. An object with a ModelRenderer shows neither its own colliders nor those of the
// objects below it (its hit boxes): the model is what the player sees. What a character's model
// plays (idle, walk, cover, fire, hit, death) follows the character's own state; other models play
// `clip` when they have it (a dead body plays "death" once and stays down), else stand still.
// `bone` hangs the model on a joint of the nearest model above it (a gun in a soldier's hand):
// the object's local placement then counts from that joint.
#pragma once

#include <string>

#include "platform/engine/engine.h"

namespace vk {

class ModelRenderer : public Component {
 public:
  std::string model;      // asset path, "/"-separated, relative to the assets folder
  Vec3 tint = {1, 1, 1};  // multiplies the model's own colours
  bool castShadows = true;
  std::string clip;  // played when no character drives the model; empty: rest pose
  std::string bone;  // a joint of the model above to hang on; empty: none
  static void describe(ClassBuilder<ModelRenderer>& c);
};

}  // namespace vk
