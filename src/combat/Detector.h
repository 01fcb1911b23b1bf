// The look detector: once a frame, after all movement, the view ray (`Range` long, testing
// `layerMask`) is cast; the name of what it hits is kept in `CurrentHitObject`, and a hit object
// carrying a DetectorTag is marked visible and told to fade. Nothing hit changes nothing. Tagged
// objects sit on layer 24, so the mask must hold layer 24 for them to be seen.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "zk/ZK_Behaviour.h"

namespace vk {
class FpsPlayer;
}

// Scene data of the detector's "Objects" tab; no code reads it.
struct ObjectsManager {
  std::string Name;
  int Tag = 0;
  static void describeRecord(std::vector<vk::FieldInfo>& f) {
    vk::recordField(f, "Name", &ObjectsManager::Name);
    vk::recordField(f, "Tag", &ObjectsManager::Tag);
  }
};

class Detector : public ZK::ZK_Behaviour {
 public:
  std::vector<ObjectsManager> Objects;
  std::vector<vk::ObjRef> Refrences;
  float Range = 0;
  uint32_t layerMask = 0;
  vk::TransformRef mainCamTransform;
  vk::Ref<vk::FpsPlayer> player;
  std::optional<std::string> CurrentHitObject;  // absent until the ray first hits; then kept while it hits nothing

  void onCreate();
  void onLateUpdate();

  static const ZK::AttributeTable& attributes();
  static void describe(vk::ClassBuilder<Detector>& c);
};
