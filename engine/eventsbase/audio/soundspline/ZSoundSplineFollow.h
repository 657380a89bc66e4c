// ZSoundSplineFollow ("ZSNDOBJ_SoundSplineFollow", "SoundSplineFollow"): a sound geom that walks
// along an editor spline or jumps to random places on it.
//
// Scene values: "m_rSpline" (one geom, a ZEditorSpline), "m_eType" (LOOPING, PINGPONG, RANDOM
// or RANDOM_AND_MOVE, by name), "m_fSpeed" (metres a second; at least 0.001), "m_nSteps" (how
// many places a jump chooses from; 0 counts as 1) and "m_bStartWhenPlaying" (a started sound
// counts as playing). At its start the spline is measured in steps of 100 units, and the
// geom stands at its start; at stage 4 it takes the spline's world rotation and moves into
// the room around it.
// LOOPING walks every frame, round to the start when it runs off the end; RANDOM jumps to a
// random step (0 to m_nSteps - 1 step lengths from the start, a step length being the
// spline's length in 100-unit steps over m_nSteps, times 100) each time its sound is not
// playing after it has played; RANDOM_AND_MOVE walks while the sound plays and jumps the same
// way; PINGPONG stays put.
// A spline reference that does not name an editor spline stops the event with a message.
// Saved: the values, then the cursor, the step count, the step length, the jump flag and
// whether it is set up (a restored event is not set up again).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/audio/soundgeom/ZSNDOBJ.h"
#include "engine/eventsbase/services/ZEventValues.h"
#include "engine/geomsbase/events/ZBaseConRout.h"
#include "engine/geomsbase/services/ZScenePropertyTarget.h"
#include "engine/geomsbase/services/ZSceneValueTable.h"
#include "engine/geomsbase/splines/ZSplineCursor.h"

namespace vq {

class ZEditorSpline;

class ZSoundSplineFollow final : public CBaseEvent<ZSNDOBJ>, public IScenePropertyTarget {
 public:
  enum eType : std::int32_t { LOOPING = 0, PINGPONG = 1, RANDOM = 2, RANDOM_AND_MOVE = 3 };
  // Steps counted along a spline at most: a spline longer than this many 100-unit steps is
  // measured only that far.
  static constexpr std::int32_t kMaxSplineSteps = 1 << 20;

  const RTP::cDescriptor* GetPropertyDescriptor() const override;
  bool SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) override;
  bool SetSceneArray(ISerializerStream& stream, std::int32_t key, const std::vector<ZPackedItem>& elements) override;
  static const ZSceneValues s_SceneValues;
  void OnStart() override;
  void OnStage4() override;
  void OnFrameUpdate() override;
  // The editor spline of the reference, or null.
  ZEditorSpline* GetSpline() const;

  ZGEOMREF m_rSpline = 0;
  eType m_eType = LOOPING;
  float m_fSpeed = 1.0f;
  std::uint32_t m_nSteps = 1;
  bool m_bStartWhenPlaying = false;
  ZSplineCursor m_Cursor;
  std::int32_t m_nSplineSteps = 0;
  float m_fStepLength = 0.0f;
  bool m_bNeedsJump = false;
  bool m_bSetUp = false;  // placed at stage 4 (a restored event comes set up)

 private:
  // The owner stands at the cursor (in world space).
  void PlaceOwner(const ZEditorSpline& spline);
  void Move(const ZEditorSpline& spline, float seconds);
  void Jump(const ZEditorSpline& spline);
  bool IsPlaying() const;
  eventvalues::ZFrameClock m_Clock;
};

}  // namespace vq
