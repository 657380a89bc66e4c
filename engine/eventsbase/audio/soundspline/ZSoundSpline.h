// ZSoundSpline ("ZSNDOBJ_SoundSpline", "SoundSpline"): a sound geom's sound spread along one or
// more editor splines, as a river or a road sounds. The event samples the splines once into
// world-space points and each frame sets the volume and the pan of a non-positional instance
// from the listener's distances to them (ZSoundSourceLevel.h has the sums).
//
// Scene values: "m_Splines" (editor splines), "m_fWidth" (m, the spread across the spline and
// the spacing of the points; 0 or less is 1), "m_fAttenuationFactor" (scales every dB of
// attenuation; 0 or less is 1), "m_fPanFactor" (made non-negative) and "m_fMaxDistance" (m;
// points this far or farther are not heard, and the volume fades out towards it; 0: the
// instance's far distance, no fade).
//
// Start: the values are held to their ranges, the half-width is set, a positional instance
// (category 0) is made non-positional (category 3). Stage 4: the instance goes silent and
// centred, the geom takes the first spline's rotation and the position of its start and moves
// into the room around it, and the points are taken 1.5, 2.5, 3.5 ... widths along each
// spline, at most kMaxSamplePoints in all (a width so small that it would ask for more keeps
// the first ones, with a message); a spline shorter than half a width ends the sampling there.
// A spline list that is empty or names a geom that is not an editor spline (or is gone) stops
// the event with a message.
// Each frame (with a sound engine, a listener and an instance) it leaves the volume alone while
// the started instance is below the volume it set last (a fade-in), and sets it otherwise.
// Saved: the values, then the half-width, the points, the volume and pan it set last, whether
// it sets the volume and whether it is set up (a restored event is not set up again).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/audio/soundgeom/ZSNDOBJ.h"
#include "engine/geomsbase/events/ZBaseConRout.h"
#include "engine/geomsbase/services/ZScenePropertyTarget.h"
#include "engine/geomsbase/services/ZSceneValueTable.h"
#include "engine/zstdlib/math/ZVec.h"

namespace vq {

class ZSoundSpline final : public CBaseEvent<ZSNDOBJ>, public IScenePropertyTarget {
 public:
  // Sample points of one event at most, over all its splines.
  static constexpr std::int32_t kMaxSamplePoints = 4096;
  // Instance categories: positional, and the non-positional one a positional instance becomes.
  static constexpr std::int32_t kPositional = 0;
  static constexpr std::int32_t kSpreadCategory = 3;

  ~ZSoundSpline() override;
  const RTP::cDescriptor* GetPropertyDescriptor() const override;
  bool SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) override;
  bool SetSceneArray(ISerializerStream& stream, std::int32_t key, const std::vector<ZPackedItem>& elements) override;
  static const ZSceneValues s_SceneValues;
  void OnStart() override;
  void OnStage4() override;
  void OnFrameUpdate() override;

  std::vector<ZGEOMREF> m_Splines;
  float m_fWidth = 1.0f;               // m
  float m_fAttenuationFactor = 1.0f;
  float m_fPanFactor = 1.0f;
  float m_fMaxDistance = 0.0f;         // m; 0: the instance's far distance
  float m_fHalfWidth = 50.0f;          // units
  std::vector<ZVec3> m_Points;         // world space
  float m_fVolume = 0.0f;              // last set, 0..1
  float m_fPan = 0.0f;                 // last set, device sense
  bool m_bFollowVolume = true;
  bool m_bSetUp = false;               // sampled at stage 4 (a restored event comes set up)

 private:
  // The points of every spline of the list (false, with a message, when one is not an editor
  // spline); the first spline's start places the geom.
  bool Sample();
  void Quit(const char* why);
};

}  // namespace vq
