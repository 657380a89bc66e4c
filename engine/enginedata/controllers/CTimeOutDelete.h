// CTimeOutDelete ("TimeOutDelete"): a controller that removes its geom a set time after it
// starts.
//
// Properties: "m_fDelay" (seconds of game time, default 2.0), "m_bStartAtInit" (true: the
// count starts when the scene starts; false: it waits for its start message or an Arm call),
// "m_iStartMessage" (the message id that starts or restarts the count, 0 = none), "m_iAction"
// (1: delete the geom; 0: disable it and, when it is an element of a ZAllocMany pool, give it
// back to its pool; any other value: nothing). Armed, it checks once per frame (not while
// paused); when game time has reached the deadline it logs what it does and acts once. A
// delay below zero or not a number acts at the first frame; one that runs past the range of
// game ticks never acts.
// Deleting the geom deletes this controller with it.
// Saved with a scene's state: the delay, the action and the deadline (game ticks, -1 while not
// armed).
#pragma once

#include <cstdint>

#include "engine/geomsbase/events/ZBaseConRout.h"
#include "engine/geomsbase/services/ZScenePropertyTarget.h"
#include "engine/geomsbase/services/ZSceneValueTable.h"

namespace vq {

class CTimeOutDelete final : public CBaseEvent<ZGEOM>, public IScenePropertyTarget {
 public:
  const RTP::cDescriptor* GetPropertyDescriptor() const override;
  void OnStart() override;
  void OnFrameUpdate() override;
  int OnMessage(std::uint16_t message, std::uint32_t data) override;
  bool SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) override;
  // The values SetSceneProperty and SetSceneArray take (ZSceneValueTable.h).
  static const ZSceneValues s_SceneValues;
  // Starts (or restarts) the count now and turns the per-frame check on.
  void Arm();

  float m_fDelay = 2.0f;
  bool m_bStartAtInit = true;
  std::int32_t m_iAction = 1;
  std::int32_t m_iStartMessage = 0;
  EngineTicks m_Deadline = -1;
};

// Keeps the class's registration linked into programs that use the scene database.
void LinkTimeOutDelete();

}  // namespace vq
