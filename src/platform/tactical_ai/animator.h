// The engine's animator: an animation state machine reduced to what the game drives, named
// boolean parameters. Setting a parameter that was never declared adds it (a state machine asset
// would declare it; here the scene may list the starting values). The window build may read the
// parameters to pose the model; headless runs only store them.
//
// `body` names the transform that carries the character's body (the tactical kit's gun looks for
// the soldier's cover state there); when unset, the animator's own object is the body.
#pragma once

#include <string>
#include <vector>

#include "platform/engine/engine.h"

namespace vk {

struct AnimatorBool {
  std::string name;
  bool value = false;
  static void describeRecord(std::vector<FieldInfo>& f) {
    recordField(f, "name", &AnimatorBool::name);
    recordField(f, "value", &AnimatorBool::value);
  }
};

class Animator : public Component {
 public:
  std::vector<AnimatorBool> parameters;  // in declaration order; names are unique
  TransformRef body;                     // the body transform; none: this object
  int changes = 0;                       // parameter writes that changed a value

  void setBool(std::string_view name, bool value);
  bool getBool(std::string_view name) const;  // false for a parameter never set
  Transform& bodyTransform() const;

  static void describe(ClassBuilder<Animator>& c);
};

}  // namespace vk
