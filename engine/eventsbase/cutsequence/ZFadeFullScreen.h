// ZFadeFullScreen: a rectangle over the whole screen that fades from a colour at the start of a
// cut-sequence shot and to a colour at its end. The cut-sequence camera hands it each shot
// (Restart); while the shot's length is not 0 it draws every frame, with c the frames since the
// shot began (25 a second):
//   fade in  (length b > 0, 0 <= c <= b):          alpha 255 - c * 255 / b, the fade-in colour
//   fade out (length o > 0, L - o <= c <= L):      alpha (c - (L - o)) * 256 / o, at most 255,
//                                                  the fade-out colour
//   else nothing; past the shot (c > L), or with no fade at all, the fade stops (length 0).
// The rectangle spans (-2, -2) to (200, 400) in the renderer's 2D units. At init the geom
// publishes itself as the level value "rFadeFullScreen".
#pragma once

#include <cstdint>

#include "engine/eventsbase/cutsequence/ZCutSequenceTrack.h"
#include "engine/geomsbase/geoms/ZSTDOBJ.h"

namespace vq {

class ZFadeFullScreen : public ZSTDOBJ {
  VQ_GEOM_CLASS(ZFadeFullScreen)

 public:
  static constexpr std::int32_t kClassConstant = 0x200114;

  ZFadeFullScreen();
  void OnInitStage0() override;
  bool HasCustomDraw() const override { return true; }
  bool CustomDraw(ZDrawBufferSimple* draw, const ZCameraView* view) override;

  // Shot `shot` starts at `startFrame` (in the 25-a-second frames of the game clock).
  void Restart(float startFrame, const ZCutSequenceShot& shot);
  // No more drawing until the next Restart.
  void Stop() { m_Shot.keyCount = 0; }
  bool IsFading() const { return m_Shot.keyCount != 0; }
  // The rectangle's colour (0xAARRGGBB) `c` frames into the shot; false when nothing is drawn
  // (the fade stops when the shot is over or has no fade).
  bool ColourAt(float c, std::uint32_t& argb);

  float m_fStartFrame = 0.0f;
  ZCutSequenceShot m_Shot;
};

// The game clock in 25-a-second frames.
float CutSequenceClockFrames();

void LinkFadeFullScreen();

}  // namespace vq
