// ZEventCameraAtGeom ("ZGEOM_EventCameraAtGeom", "EventCameraAtGeom"): a level object that, on
// "Activate", shows a view from a camera geom in the game's picture-in-picture window for a
// number of seconds.
//
// Scene values: "m_rCameraGeom" (the view's position and orientation), "m_rLookAtGeom" (what
// the view looks at; none: the camera geom's own orientation) and "m_iDuration" (whole seconds;
// 0 keeps the view until something else removes it or the next "Activate").
//
// "Activate" removes the view this object added last, if any, and asks the event camera for a
// new one (type 7 looking at the look-at geom, else type 6); a view granted widens the event
// camera to 90 degrees, a refused one starts no timing. The time runs on the frame time, not
// while the game is paused. The log says when a view is shown, refused and taken away. Saved
// games keep the three values, the elapsed time and the view id.
#pragma once

#include <cstdint>

#include "engine/geomsbase/buffers/ZSceneRefs.h"
#include "engine/geomsbase/events/ZBaseConRout.h"
#include "engine/geomsbase/services/ZScenePropertyTarget.h"
#include "engine/geomsbase/services/ZSceneValueTable.h"

namespace vq {

class ZEventCameraAtGeom final : public CBaseEvent<ZGEOM>, public IScenePropertyTarget {
 public:
  static constexpr float kViewFov = 90.0f;  // degrees

  const RTP::cDescriptor* GetPropertyDescriptor() const override;
  int OnMessage(std::uint16_t message, std::uint32_t data) override;
  void OnFrameUpdate() override;
  bool SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) override;
  bool SetSceneArray(ISerializerStream& stream, std::int32_t key, const std::vector<ZPackedItem>& elements) override;
  static const ZSceneValues s_SceneValues;

  // "Activate" (above).
  void Activate();
  // A frame of `seconds`: the view goes once its duration is over.
  void Step(float seconds);

  ZGEOMREF m_rCameraGeom = 0;
  ZGEOMREF m_rLookAtGeom = 0;     // 0: none
  std::int32_t m_iDuration = 0;   // whole seconds; 0: no end of its own
  float m_fElapsed = 0.0f;        // seconds since the view was asked for
  std::int32_t m_iViewKey = 0;    // the id of the view it added; 0: none
};

// Keeps the class's registration linked into programs that use it.
void LinkEventCameraAtGeom();

}  // namespace vq
