// A detectable object: its marker (`ActionObject`) is shown while the look detector sees the
// object and hidden when the single pending "Deactivate" timer fires, 0.8 s of game clock after
// the first hit of a showing. Hits while shown keep it shown without restarting the timer, so
// after the look leaves the marker goes within 0 to 0.8 s. The marker's state is set from
// `IsVisible` every frame after movement, overruling anything else that touched it.
//
// On every enable the object moves itself to layer 24 (its children keep theirs), which is the
// layer a detector's mask must hold.
#pragma once

#include "platform/engine/engine.h"

class DetectorTag : public vk::Component {
 public:
  bool IsVisible = false;
  vk::ObjRef ActionObject;
  int NumberTag = 0;  // scene data only

  void onEnable();
  void onLateUpdate();
  void Fade();
  void Deactivate();

  static void describe(vk::ClassBuilder<DetectorTag>& c);
};
