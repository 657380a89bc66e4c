// ZSoundVolumetricSource ("ZSNDOBJ_SoundVolumetricSource", "SoundVolumetricSource"): a sound
// geom's sound filling a box around the geom (half-extents along the geom's own axes).
//
// A positional instance (category 0) is moved each frame to the point of the box nearest the
// listener, and plays relative to the listener at its ear while the listener is inside. A
// non-positional one is given its volume and pan: inside, the inside attenuation (or silence
// when the box is not audible inside); outside, at distance d from the box, full volume up to
// second size / π, then 3 × k dB per doubling of (d + ref − s2) / ref (a plane), beyond
// largest size / π 6 × k dB per doubling (a line) on top of the plane's share, at most
// 100 dB, faded by cos(d × π/2 / max) towards a maximum distance; the pan grows with the same
// log terms. A change between inside and outside ramps the volume over the smoothing time in
// 0.04 s steps (no ramp when the box is audible inside at 0 dB).
//
// Scene values: "m_fSizeX", "m_fSizeY", "m_fSizeZ" (units, at least 10), "m_bAudibleInside",
// "m_fInsideAttenuation" (dB, made non-negative), "m_fSmoothingTime" (s, at least 0.1),
// "m_fReferenceDistance" (m, 0 is 1), "m_fAttenuationFactor" and "m_fPanFactor" (made
// non-negative), "m_fMaxDistance" (m, 0 none) and "m_bReserved" (kept, not read).
// Each frame needs a sound engine, an instance and a listener. While the started instance is
// below the volume the event asked for last (a fade-in of its own), the event leaves the
// volume alone and sets only the pan. Saved: the values, then the working state in the order
// of the members below.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/audio/soundgeom/ZSNDOBJ.h"
#include "engine/geomsbase/events/ZBaseConRout.h"
#include "engine/geomsbase/services/ZScenePropertyTarget.h"
#include "engine/geomsbase/services/ZSceneValueTable.h"
#include "engine/zstdlib/math/ZMat.h"

namespace vq {

class ZSoundInstance;

class ZSoundVolumetricSource final : public CBaseEvent<ZSNDOBJ>, public IScenePropertyTarget {
 public:
  static constexpr float kMinSize = 10.0f;
  static constexpr float kMinSmoothing = 0.1f;
  static constexpr float kStepSeconds = 0.04f;

  const RTP::cDescriptor* GetPropertyDescriptor() const override;
  bool SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) override;
  static const ZSceneValues s_SceneValues;
  void OnStart() override;
  void OnFrameUpdate() override;

  // Half-extent along axis 0 (x), 1 (y) or 2 (z), in units; set, at least kMinSize.
  float GetSize(int axis) const { return m_afSize[axis]; }
  void SetSize(int axis, float size);

  float m_afSize[3] = {kMinSize, kMinSize, kMinSize};
  bool m_bAudibleInside = true;
  float m_fInsideAttenuation = 0.0f;   // dB
  float m_fSmoothingTime = 1.0f;       // s
  float m_fReferenceDistance = 1.0f;   // m
  float m_fAttenuationFactor = 1.0f;
  float m_fPanFactor = 1.0f;
  float m_fMaxDistance = 0.0f;         // m; 0 none
  bool m_bReserved = false;

  // --- working state
  bool m_bInside = false;
  bool m_bWasInside = false;           // the mode at the last smoothing step
  bool m_bSmoothing = true;
  std::int32_t m_nSteps = 0;           // steps of the ramp taken
  float m_fStepTime = kStepSeconds;
  float m_fLastStep = 0.0f;            // game seconds
  float m_fRampStart = 0.0f;
  float m_fRampDelta = 0.0f;
  float m_fLargest = 0.0f;             // units
  float m_fSecond = 0.0f;              // the larger of the other two sizes
  float m_fNearTerm = 0.0f;            // log2((ref + second / π) / ref)
  float m_fFarTerm = 0.0f;             // log2((ref + largest / π) / ref)
  ZMat3 m_mRotation{};                 // the owner's world transform at the start
  ZVec3 m_vPosition{};
  float m_fTargetVolume = 0.0f;        // 0..1
  float m_fSetVolume = 0.0f;           // the volume it asked for last, 0..1
  float m_fPan = 0.0f;                 // device sense
  bool m_bFollowVolume = true;
  std::int32_t m_iCategory = 2;
  bool m_bSetUp = false;               // set up at its start (a restored event comes set up)

 private:
  // The target volume and pan of a non-positional instance for a listener outside the box at
  // `ear`, `nearest` the box's nearest point (world space) at distance d > 0.
  void AimOutside(const ZVec3& ear, const ZVec3& right, const ZVec3& nearest, float d);
  void SmoothingStep(ZSoundInstance& instance);
  // Sets volume and pan (the volume only while it follows) and remembers the volume.
  void Apply(ZSoundInstance& instance, float volume, float pan);
};

}  // namespace vq
