// ZScrollTexture ("ZSTDOBJ_ScrollTexture", "ScrollTexture"): scrolls a texture of its object.
//
// With a material record the renderer scrolls the material by itself: the event hands it the
// speeds at init, "MSG_StartAnimation" hands them again and "MSG_StopAnimation" gives it 0.
// Without one the event sets the offset of a texture transform every frame: the offset plus
// the base, per axis wrapped once into [0, 1]; then the offset moves on by speed × frame time,
// wrapped by the period when the period is not 0. An event without a material record ends at
// init, as one loaded from a scene does: it reads no scene values, its state comes only from
// CopyFrom.
#pragma once

#include <cstdint>

#include "engine/eventsbase/services/ZEventValues.h"
#include "engine/geomsbase/events/ZBaseConRout.h"

namespace vq {

class IScrollMaterial;

class ZScrollTexture final : public CBaseEvent<ZGEOM> {
 public:
  void OnInit() override;
  void OnFrameUpdate() override;
  int OnMessage(std::uint16_t message, std::uint32_t data) override;
  void CopyFrom(const ZEventBase* source) override;

  float m_fOffsetU = 0.0f, m_fOffsetV = 0.0f;
  float m_fSpeedU = 0.0f, m_fSpeedV = 0.0f;  // units per second
  float m_fBaseU = 0.0f, m_fBaseV = 0.0f;
  float m_fPeriodU = 0.0f, m_fPeriodV = 0.0f;  // 0 = the offset grows without wrapping
  std::uint32_t m_TransformId = 0;              // the renderer's texture transform
  IScrollMaterial* m_pMaterial = nullptr;       // borrowed from the renderer, or null

 private:
  std::uint16_t m_StartAnimation = 0;
  std::uint16_t m_StopAnimation = 0;
  eventvalues::ZFrameClock m_Clock;
};

void LinkScrollTexture();

}  // namespace vq
