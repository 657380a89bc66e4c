// TimeOutDelete: a controller that removes its geom a set time after it starts.
//
// Properties: "m_fDelay" (seconds of game time, default 2.0), "m_bStartAtInit" (true: the
// count starts when the scene starts; false: it waits for an Arm call), "m_iAction" (1: delete
// the geom; 0: hide it). It checks once per frame; when game time has passed the deadline it
// logs what it does and acts once. Deleting the geom deletes this controller with it.
// Saved with a scene's state: the delay, the action and the deadline (game ticks, -1 while not
// armed).
#pragma once

#include <cstdint>

#include "engine/geomsbase/ZScenePropertyTarget.h"
#include "engine/geomsbase/ZBaseConRout.h"

namespace vq {

class ZTimeOutDelete final : public CBaseEvent<ZGEOM>, public IScenePropertyTarget {
 public:
  const RTP::cDescriptor* GetPropertyDescriptor() const override;
  void OnStart() override;
  void OnFrameUpdate() override;
  bool SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) override;
  // Starts the count now.
  void Arm();

  float m_fDelay = 2.0f;
  bool m_bStartAtInit = true;
  std::int32_t m_iAction = 1;
  EngineTicks m_Deadline = -1;
};

// Keeps the class's registration linked into programs that use the scene database.
void LinkTimeOutDelete();

}  // namespace vq
