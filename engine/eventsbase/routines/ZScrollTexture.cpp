/*
 * Scrolls a texture in one of two ways, chosen by whether a material is set: speeds handed to the
 * material, or a per-frame offset sent through the installed renderer interface. CopyFrom brings
 * in the state, OnInit looks up the message ids, and the start and stop messages then act on
 * whichever way applies.
 */
#include "engine/eventsbase/routines/ZScrollTexture.h"

#include <cmath>

#include "engine/eventsbase/routines/IScrollTextureRender.h"

namespace vq {

VQ_ROUTINE_CLASS(ZScrollTexture, ZSTDOBJ, ScrollTexture, 0, 0x10);

void LinkScrollTexture() {}

namespace scrolltexture {
IScrollTextureRender* s_pRender = nullptr;

float WrapOnce(float x) {
  if (x < 0.0f) return x + 1.0f;
  if (x > 1.0f) return x - 1.0f;
  return x;
}

// fmod keeps the sign of the offset, so scrolling backwards with period 1 gives values such as
// -0.3, which WrapOnce then turns into 0.7 if the base is 0.
float Advance(float offset, float step, float period) {
  offset += step;
  return period != 0.0f ? std::fmod(offset, period) : offset;
}
}  // namespace scrolltexture

// Returns the previous interface so that a caller can put it back.
IScrollTextureRender* SetScrollTextureRender(IScrollTextureRender* render) {
  IScrollTextureRender* previous = scrolltexture::s_pRender;
  scrolltexture::s_pRender = render;
  return previous;
}

IScrollTextureRender* FindScrollTextureRender() { return scrolltexture::s_pRender; }

void ZScrollTexture::CopyFrom(const ZEventBase* source) {
  const auto* o = dynamic_cast<const ZScrollTexture*>(source);
  if (!o) return;
  m_fOffsetU = o->m_fOffsetU;
  m_fOffsetV = o->m_fOffsetV;
  m_fSpeedU = o->m_fSpeedU;
  m_fSpeedV = o->m_fSpeedV;
  m_fBaseU = o->m_fBaseU;
  m_fBaseV = o->m_fBaseV;
  m_fPeriodU = o->m_fPeriodU;
  m_fPeriodV = o->m_fPeriodV;
  m_TransformId = o->m_TransformId;
  m_pMaterial = o->m_pMaterial;
}

void ZScrollTexture::OnInit() {
  m_StartAnimation = eventvalues::MessageId("MSG_StartAnimation");
  m_StopAnimation = eventvalues::MessageId("MSG_StopAnimation");
  if (!m_pMaterial) {
    Stop();
    return;
  }
  m_pMaterial->SetScrollSpeed(m_fSpeedU, m_fSpeedV);
  DisableFrameUpdate();
}

int ZScrollTexture::OnMessage(std::uint16_t message, std::uint32_t /*data*/) {
  // An id that has not been looked up is 0, so message 0 must not reach the comparisons.
  if (message == 0) return 0;
  if (message == m_StartAnimation) {
    if (m_pMaterial) {
      m_pMaterial->SetScrollSpeed(m_fSpeedU, m_fSpeedV);
    } else {
      m_Clock.Start(eventvalues::Now());
      EnableFrameUpdate(false);
    }
  } else if (message == m_StopAnimation) {
    if (m_pMaterial) {
      m_pMaterial->SetScrollSpeed(0.0f, 0.0f);
    } else {
      DisableFrameUpdate();
    }
  }
  return 0;
}

void ZScrollTexture::OnFrameUpdate() {
  const float dt = m_Clock.Step(eventvalues::Now());
  IScrollTextureRender* render = scrolltexture::s_pRender;
  const float u = scrolltexture::WrapOnce(m_fOffsetU + m_fBaseU);
  const float v = scrolltexture::WrapOnce(m_fOffsetV + m_fBaseV);
  // The offset is sent before it advances, so the first update shows the starting offset. Without
  // a renderer, or when it refuses the transform, the event ends.
  if (!render || !render->SetTextureOffset(m_TransformId, u, v)) {
    Stop();
    return;
  }
  m_fOffsetU = scrolltexture::Advance(m_fOffsetU, dt * m_fSpeedU, m_fPeriodU);
  m_fOffsetV = scrolltexture::Advance(m_fOffsetV, dt * m_fSpeedV, m_fPeriodV);
}

}  // namespace vq
