// ZWQ3ActionControl: the player's action control, the fourth mixin of the player character:
// it maps the operations that level objects offer to the player's action types and performs
// them. It saves nothing.
//
// This is a stand-in until the action control exists: it keeps the character found in front
// of the player each frame, never has an action type chosen and performs none.
#pragma once

#include "engine/geomsbase/buffers/ZSceneRefs.h"

namespace vq {

class ISerializerStream;

class ZWQ3ActionControl {
 public:
  ZWQ3ActionControl() = default;
  virtual ~ZWQ3ActionControl() = default;
  ZWQ3ActionControl(const ZWQ3ActionControl&) = delete;
  ZWQ3ActionControl& operator=(const ZWQ3ActionControl&) = delete;

  virtual void Load(ISerializerStream*) {}
  virtual void Save(ISerializerStream*) {}

  // The action type chosen for the best offered operation; 0 (none) in the stand-in.
  int GetChosenActionType() const { return 0; }
  // True when the control handled the type itself; the stand-in handles none.
  bool PerformAction(int type) {
    (void)type;
    return false;
  }

  ZGEOMREF m_rActorInFront = 0;  // the character the player's probe found in front of him
};

}  // namespace vq
