/*
 * Draws the coloured fades at both ends of a cut-sequence shot. Restart stores the start frame and
 * a copy of the shot; each CustomDraw then subtracts that start from the game clock and asks
 * ColourAt for the colour. The stored keyCount doubles as the running state: Stop sets it to 0,
 * and ColourAt calls Stop itself once nothing is left to draw.
 */
#include "engine/eventsbase/cutsequence/ZFadeFullScreen.h"

#include <algorithm>

#include "engine/eventsbase/services/ZEventValues.h"
#include "engine/geomsbase/classes/ZGeomClassRegistry.h"
#include "engine/geomsbase/services/ZSceneServices.h"
#include "engine/system/modules/ZDrawBufferSimple.h"

namespace vq {

namespace geomclass {
ZGeomClassEntry ZFadeFullScreen(::vq::ZFadeFullScreen::kClassConstant,
                                ZGeomClassInfo("ZFadeFullScreen", sizeof(::vq::ZFadeFullScreen), "ZSTDOBJ",
                                               ::vq::ZFadeFullScreen::kClassConstant),
                                &CreateGeomOfClass<::vq::ZFadeFullScreen>);
}  // namespace geomclass

ZGeomClassEntry& ZFadeFullScreen::StaticClassEntry() { return geomclass::ZFadeFullScreen; }

// The empty body is enough: a call from elsewhere makes the linker take this object file, and the
// static class entry above, out of a static library.
void LinkFadeFullScreen() {}

// 1024 clock units make 25 frames, so a clock of 2048 gives frame 50.
float CutSequenceClockFrames() { return float(eventvalues::Now()) * 25.0f / 1024.0f; }

ZFadeFullScreen::ZFadeFullScreen() = default;

void ZFadeFullScreen::OnInitStage0() {
  ZSTDOBJ::OnInitStage0();
  if (ZSceneServices* scene = FindSceneServices()) scene->SetLevelRef("rFadeFullScreen", GetRefFromGeom(this));
}

void ZFadeFullScreen::Restart(float startFrame, const ZCutSequenceShot& shot) {
  m_fStartFrame = startFrame;
  m_Shot = shot;
}

bool ZFadeFullScreen::ColourAt(float c, std::uint32_t& argb) {
  const float length = float(m_Shot.keyCount);
  const float in = float(m_Shot.fadeIn);
  const float out = float(m_Shot.fadeOut);
  std::uint32_t alpha = 0;
  std::uint32_t colour = 0;
  // The fadeIn test also guards the division, and fade-in wins where the two fades overlap. With
  // fadeIn 50, c = 25 gives alpha 127; with length 100 and fadeOut 20, c = 90 gives 128 in the
  // branch below.
  if (m_Shot.fadeIn > 0 && c >= 0.0f && c <= in) {
    alpha = std::uint32_t(255.0f - c * 255.0f / in);
    colour = m_Shot.fadeInColour;
  } else if (m_Shot.fadeOut > 0 && c >= length - out && c <= length) {
    // At the shot's very end the formula reaches 256, which an 8-bit alpha cannot hold.
    alpha = std::min<std::uint32_t>(255, std::uint32_t((c - (length - out)) * 256.0f / out));
    colour = m_Shot.fadeOutColour;
  } else {
    // Between the two fades nothing is drawn, but the shot must stay active or its fade-out would
    // never come.
    if (c > length || (m_Shot.fadeIn == 0 && m_Shot.fadeOut == 0)) Stop();
    return false;
  }
  argb = alpha << 24 | (colour & 0xFFFFFFu);
  return true;
}

bool ZFadeFullScreen::CustomDraw(ZDrawBufferSimple* draw, const ZCameraView* view) {
  (void)view;
  if (!IsFading()) return false;
  std::uint32_t argb = 0;
  if (!ColourAt(CutSequenceClockFrames() - m_fStartFrame, argb)) return false;
  // A null draw buffer skips only the rectangle; the fade's state has already been brought up to
  // date.
  if (draw) draw->AddRect2D(-2.0f, -2.0f, 200.0f, 400.0f, argb, 1);
  return true;
}

}  // namespace vq
