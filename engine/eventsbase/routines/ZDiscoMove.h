// ZDiscoMove ("ZGEOM_DiscoMove", "DiscoMove"): bobs its geom about the place it started.
//
// Per axis the offset is the mean of two sines whose phases advance by their speeds × 10 per
// second (pair 1 drives x, pair 2 y, pair 3 z); the position is the start position plus the
// amplitude times the offset, per axis. With "face motion" the geom turns to face the way it
// moves; with a look-at geom it faces that geom's centre instead, and stays at its bobbing
// position. Scene values: "m_fSpeed1X", "m_fSpeed1Y", "m_fSpeed2X", "m_fSpeed2Y", "m_fSpeed3X",
// "m_fSpeed3Y", "m_fAmplitudeX", "m_fAmplitudeY", "m_fAmplitudeZ", "m_bFaceMotion",
// "m_rLookAt" (one geom). Messages 2054 and 2053 (render entry made, removed) start and stop
// the per-frame updates.
#pragma once

#include <cstdint>

#include "engine/eventsbase/services/ZEventValues.h"
#include "engine/geomsbase/events/ZBaseConRout.h"
#include "engine/geomsbase/services/ZScenePropertyTarget.h"
#include "engine/geomsbase/services/ZSceneValueTable.h"
#include "engine/zstdlib/math/ZVec.h"

namespace vq {

class ZDiscoMove final : public CBaseEvent<ZGEOM>, public IScenePropertyTarget {
 public:
  void OnInit() override;
  void OnFrameUpdate() override;
  int OnMessage(std::uint16_t message, std::uint32_t data) override;
  bool SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) override;
  bool SetSceneArray(ISerializerStream& stream, std::int32_t key, const std::vector<ZPackedItem>& elements) override;
  static const ZSceneValues s_SceneValues;
  // Saved games keep the nine values, face motion and the look-at geom, and the run: the six
  // phases, the previous and the base position, and whether it moves.
  const RTP::cDescriptor* GetPropertyDescriptor() const override;
  // After a saved game the clock measures from now.
  void Load(ISerializerStream* stream) override;

  // The nine values in their order: speed 1 x, 1 y, 2 x, 2 y, 3 x, 3 y, amplitude x, y, z.
  float GetValue(int index) const { return m_fValues[index]; }
  void SetValue(int index, float value) { m_fValues[index] = value; }

  float m_fValues[9] = {};
  bool m_bFaceMotion = false;
  ZGEOMREF m_rLookAt = 0;

 private:
  float m_fPhases[6] = {};
  ZVec3 m_vPrevious{};
  ZVec3 m_vBase{};
  eventvalues::ZFrameClock m_Clock;
};

void LinkDiscoMove();

}  // namespace vq
