// ZSpin ("ZGEOM_Spin", "Spin"): turns its geom steadily about a fixed axis.
//
// Scene values: "m_vSpin" (degrees per 1/60 s about x, y and z, in the geom's own frame) and
// "m_bFrameUpdates" (true turns the per-frame updates on, false off). At init the spin is turned
// into radians in the parent's frame; the axis is the spin's direction, and each row of the
// geom's matrix keeps the angle it had to the axis: after every step the rows are put back on
// their cones about the axis and the matrix is made orthonormal again, so rounding never lets
// the geom wobble off its axis.
// Messages: 2054 (render entry made) starts the per-frame updates, 2053 stops them;
// "MSG_StartAnimation" starts a run (the per-frame updates too when the geom's record has flag
// 0x1000); "MSG_StopAnimation" lets it turn on for 2 s (2048 ticks), then stops the updates.
#pragma once

#include <cstdint>

#include "engine/eventsbase/services/ZEventValues.h"
#include "engine/geomsbase/events/ZBaseConRout.h"
#include "engine/geomsbase/services/ZScenePropertyTarget.h"
#include "engine/geomsbase/services/ZSceneValueTable.h"
#include "engine/zstdlib/math/ZMat.h"

namespace vq {

class ZSpin final : public CBaseEvent<ZGEOM>, public IScenePropertyTarget {
 public:
  void OnInit() override;
  void OnFrameUpdate() override;
  int OnMessage(std::uint16_t message, std::uint32_t data) override;
  bool SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) override;
  bool SetSceneArray(ISerializerStream& stream, std::int32_t key, const std::vector<ZPackedItem>& elements) override;
  static const ZSceneValues s_SceneValues;
  // Saved games keep the spin, the three run flags, the start time and whether it turns.
  const RTP::cDescriptor* GetPropertyDescriptor() const override;
  // After a saved game: the clock measures from now, and an event made afresh for the save
  // takes its axis from the saved spin.
  void Load(ISerializerStream* stream) override;

  // Puts every row back on its cone about the axis, then rebuilds an orthonormal matrix from
  // row 0 (direction) and row 1 (up hint).
  void Correct(ZMat3& matrix) const;
  // True requests per-frame updates, false stops them.
  void SetFrameUpdates(bool on);

  ZVec3 m_vSpin{};  // scene: degrees per 1/60 s; after init radians in the parent's frame
  bool m_bStopping = false;
  bool m_bStarting = false;
  bool m_bRunning = false;
  EngineTicks m_StartTime = 0;

 private:
  // Axis from the spin; each row's cosine and sine to it from the geom's matrix.
  void TakeAxis();
  ZVec3 m_vAxis{};         // unit spin axis in the parent's frame
  float m_fCos[3] = {};    // per row: cosine of its angle to the axis
  float m_fSin[3] = {};    // and the sine
  std::uint16_t m_StartAnimation = 0;
  std::uint16_t m_StopAnimation = 0;
  eventvalues::ZFrameClock m_Clock;
};

void LinkSpin();

}  // namespace vq
