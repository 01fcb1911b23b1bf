/*
 * Camera and player are captured at creation and tested each frame, so a scene without either
 * leaves the detector idle. The cast itself is shared with auto-fire through castViewRay. The
 * detector only raises a tag's flag and requests its timer; the tag shows and hides its own
 * marker.
 */
#include "combat/Detector.h"

#include "combat/DetectorTag.h"
#include "combat/ViewRay.h"
#include "platform/engine/attributes.h"
#include "platform/fps_kit/fps_player.h"

void Detector::onCreate() {
  mainCamTransform = sceneMainCamera();
  player = findComponent<vk::FpsPlayer>();
}

void Detector::onLateUpdate() {
  vk::Transform* cam = mainCamTransform.get();
  vk::FpsPlayer* p = player.get();
  if (!cam || !p) return;
  auto hit = castViewRay(*cam, p->transform(), Range, layerMask);
  // No hit and a hit without an object both end as null here, before the remembered name or a tag
  // is touched.
  vk::GameObject* target = hit ? hit->hitObject.get() : nullptr;
  if (!target) return;
  CurrentHitObject = target->name;
  if (DetectorTag* tag = target->findComponent<DetectorTag>()) {
    // The flag is raised on every frame of the look, so if the tag's timer clears it meanwhile,
    // the next hit raises it again and Fade starts a new timer.
    tag->IsVisible = true;
    tag->Fade();
  }
}

const ZK::AttributeTable& Detector::attributes() {
  static const ZK::AttributeTable t = ZK::AttributeTable::derivedFrom(ZK_Behaviour::attributes())
                                          .onClass(ZK::ZK_ClassHeaderAttribute("Detect Objects", false, "icon_v2"))
                                          .onField("Objects", ZK::ZK_EditorToolbarAttribute("Objects"))
                                          .onField("Refrences", vk::SpaceAttribute(5))
                                          .onField("Range", ZK::ZK_EditorToolbarAttribute("Settings"));
  return t;
}

void Detector::describe(vk::ClassBuilder<Detector>& c) {
  describeBehaviour(c);
  c.field("Objects", &Detector::Objects)
      .field("Refrences", &Detector::Refrences)
      .field("Range", &Detector::Range)
      .field("layerMask", &Detector::layerMask)
      .field("mainCamTransform", &Detector::mainCamTransform)
      .field("player", &Detector::player)
      .field("CurrentHitObject", &Detector::CurrentHitObject);
  ZK::attach(c, attributes());
}

VK_REGISTER_COMPONENT(Detector)
