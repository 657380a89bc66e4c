/*
 * Makes a sound geom sound from a whole box instead of a point. OnStart bounds the scene values
 * and derives the zone terms AimOutside reads. OnFrameUpdate then lets SmoothingStep act on the
 * target the previous frame left, finds the box point nearest the listener and sets the next
 * target. The result either moves the geom (category 0) or becomes volume and pan through Apply.
 * m_bInside, m_fTargetVolume and m_fPan carry the state between frames, so the order of these
 * steps matters.
 */
#include "engine/eventsbase/audio/ZSoundVolumetricSource.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "engine/audio/soundengine/ZDllSound.h"
#include "engine/audio/soundengine/ZSoundInstance.h"
#include "engine/eventsbase/audio/ZSoundSourceLevel.h"
#include "engine/eventsbase/services/ZEventSaveFields.h"
#include "engine/eventsbase/services/ZEventValues.h"
#include "engine/geomsbase/services/ZScenePropertyValues.h"
#include "engine/geomsbase/services/ZSceneServices.h"
#include "engine/zstdlib/math/ZMath.h"

namespace vq {

VQ_ROUTINE_CLASS_WITH_VALUES(ZSoundVolumetricSource, ZSNDOBJ, SoundVolumetricSource, 0, kEventFrameUpdate,
                             &ZSoundVolumetricSource::s_SceneValues);

void LinkSoundVolumetricSource() {}

namespace {

// Indexed by axis: the order must match m_afSize and the element numbers in the property table.
constexpr const char* kSizeNames[3] = {"m_fSizeX", "m_fSizeY", "m_fSizeZ"};

// The clock counts 1024 to the second: 2048 gives 2.0.
float BoxNowSeconds() { return float(eventvalues::Now()) / 1024.0f; }

bool IsRestoringBox() {
  const ZSceneServices* scene = FindSceneServices();
  return scene && scene->IsRestoringSavedGame();
}

// A step count from a float, held to what an int holds (a huge smoothing time from the scene
// data must not overflow the conversion).
std::int32_t WholeSteps(float v) { return v < 1.0e9f ? std::int32_t(v) : 1000000000; }

// Attenuation to linear volume: 0 dB gives 1, 20 dB gives 0.1, 100 dB gives 0.00001.
float VolumeOfLevel(float db) { return std::pow(10.0f, -db / 20.0f); }

}  // namespace

static constexpr ZSceneValue kZSoundVolumetricSourceValueRows[] = {
    {"m_fSizeX", ZSceneValueType::kFloat},
    {"m_fSizeY", ZSceneValueType::kFloat},
    {"m_fSizeZ", ZSceneValueType::kFloat},
    {"m_bAudibleInside", ZSceneValueType::kBool},
    {"m_fInsideAttenuation", ZSceneValueType::kFloat},
    {"m_fSmoothingTime", ZSceneValueType::kFloat},
    {"m_fReferenceDistance", ZSceneValueType::kFloat},
    {"m_fAttenuationFactor", ZSceneValueType::kFloat},
    {"m_fPanFactor", ZSceneValueType::kFloat},
    {"m_fMaxDistance", ZSceneValueType::kFloat},
    {"m_bReserved", ZSceneValueType::kBool},
};
const ZSceneValues ZSoundVolumetricSource::s_SceneValues{kZSoundVolumetricSourceValueRows,
                                                         std::size(kZSoundVolumetricSourceValueRows)};

const RTP::cDescriptor* ZSoundVolumetricSource::GetPropertyDescriptor() const {
  using T = ZSoundVolumetricSource;
  using eventsave::Field;
  using eventsave::FloatElement;
  // The working state is saved with the scene values because OnStart does nothing for an event
  // that is already set up: the derived terms and a ramp under way must come from here.
  static const RTP::cProperty properties[] = {
      FloatElement("m_fSizeX", Field("m_afSize", &T::m_afSize), 0),
      FloatElement("m_fSizeY", Field("m_afSize", &T::m_afSize), 1),
      FloatElement("m_fSizeZ", Field("m_afSize", &T::m_afSize), 2),
      Field("m_bAudibleInside", &T::m_bAudibleInside),
      Field("m_fInsideAttenuation", &T::m_fInsideAttenuation),
      Field("m_fSmoothingTime", &T::m_fSmoothingTime),
      Field("m_fReferenceDistance", &T::m_fReferenceDistance),
      Field("m_fAttenuationFactor", &T::m_fAttenuationFactor),
      Field("m_fPanFactor", &T::m_fPanFactor),
      Field("m_fMaxDistance", &T::m_fMaxDistance),
      Field("m_bReserved", &T::m_bReserved),
      Field("m_bInside", &T::m_bInside),
      Field("m_bWasInside", &T::m_bWasInside),
      Field("m_bSmoothing", &T::m_bSmoothing),
      Field("m_nSteps", &T::m_nSteps),
      Field("m_fStepTime", &T::m_fStepTime),
      Field("m_fLastStep", &T::m_fLastStep),
      Field("m_fRampStart", &T::m_fRampStart),
      Field("m_fRampDelta", &T::m_fRampDelta),
      Field("m_fLargest", &T::m_fLargest),
      Field("m_fSecond", &T::m_fSecond),
      Field("m_fNearTerm", &T::m_fNearTerm),
      Field("m_fFarTerm", &T::m_fFarTerm),
      Field("m_mRotation", &T::m_mRotation),
      Field("m_vPosition", &T::m_vPosition),
      Field("m_fTargetVolume", &T::m_fTargetVolume),
      Field("m_fSetVolume", &T::m_fSetVolume),
      Field("m_fPan", &T::m_fPan),
      Field("m_bFollowVolume", &T::m_bFollowVolume),
      Field("m_iCategory", &T::m_iCategory),
      Field("m_bSetUp", &T::m_bSetUp),
      eventsave::FrameUpdateField<T>(),
  };
  static const RTP::cDescriptor descriptor{ZEventBase::GetPropertyDescriptor(), properties,
                                           int(std::size(properties))};
  return &descriptor;
}

// The comparison is false for a NaN, so it becomes kMinSize, as do infinity and anything smaller:
// 5 gives 10, 250 stays 250. The axis is not checked and must be 0 to 2.
void ZSoundVolumetricSource::SetSize(int axis, float size) {
  m_afSize[axis] = size >= kMinSize && std::isfinite(size) ? size : kMinSize;
}

// Only the sizes are bounded here. The other numbers go into their members as read, and OnStart
// brings them into range. False means an unknown key or a value that could not be read.
bool ZSoundVolumetricSource::SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) {
  for (int axis = 0; axis < 3; ++axis) {
    if (!sceneprop::Is(stream, value.key, kSizeNames[axis])) continue;
    float size = 0.0f;
    if (!sceneprop::AsFloat(value, size)) return false;
    SetSize(axis, size);
    return true;
  }
  std::int32_t flag = 0;
  if (sceneprop::Is(stream, value.key, "m_bAudibleInside")) {
    if (!sceneprop::AsInt(value, flag)) return false;
    m_bAudibleInside = flag != 0;
    return true;
  }
  if (sceneprop::Is(stream, value.key, "m_bReserved")) {
    if (!sceneprop::AsInt(value, flag)) return false;
    m_bReserved = flag != 0;
    return true;
  }
  if (sceneprop::Is(stream, value.key, "m_fInsideAttenuation")) return sceneprop::AsFloat(value, m_fInsideAttenuation);
  if (sceneprop::Is(stream, value.key, "m_fSmoothingTime")) return sceneprop::AsFloat(value, m_fSmoothingTime);
  if (sceneprop::Is(stream, value.key, "m_fReferenceDistance")) return sceneprop::AsFloat(value, m_fReferenceDistance);
  if (sceneprop::Is(stream, value.key, "m_fAttenuationFactor")) return sceneprop::AsFloat(value, m_fAttenuationFactor);
  if (sceneprop::Is(stream, value.key, "m_fPanFactor")) return sceneprop::AsFloat(value, m_fPanFactor);
  if (sceneprop::Is(stream, value.key, "m_fMaxDistance")) return sceneprop::AsFloat(value, m_fMaxDistance);
  return false;
}

void ZSoundVolumetricSource::OnStart() {
  // A restored event starts once its saved state is in: it is set up already.
  if (m_bSetUp || IsRestoringBox()) return;
  for (int axis = 0; axis < 3; ++axis) SetSize(axis, m_afSize[axis]);
  // Written as !(x > 0), here and below, so that a NaN is replaced too.
  if (!(m_fInsideAttenuation > 0.0f)) m_fInsideAttenuation = 0.0f;
  // SmoothingStep divides by this time, so it must stay above 0.
  if (!(m_fSmoothingTime >= kMinSmoothing)) m_fSmoothingTime = kMinSmoothing;
  // A reference distance of 0 (or below) would put every log term at infinity.
  if (!(m_fReferenceDistance > 0.0f)) m_fReferenceDistance = 1.0f;
  if (!(m_fAttenuationFactor > 0.0f)) m_fAttenuationFactor = 0.0f;
  if (!(m_fPanFactor > 0.0f)) m_fPanFactor = 0.0f;
  if (!(m_fMaxDistance > 0.0f)) m_fMaxDistance = 0.0f;

  m_bInside = m_bWasInside = false;
  m_fTargetVolume = 0.0f;
  m_fPan = 0.0f;
  // The 25 below is 1 / 0.04 s. With 1 s of smoothing the count starts at 26, and 26 steps of 0.04
  // s make 1.04 s, beyond the ramp.
  m_fStepTime = kStepSeconds;
  // Audible inside at 0 dB, the box is at full volume on both sides of its surface, so there is no
  // jump to smooth.
  m_bSmoothing = !(m_bAudibleInside && m_fInsideAttenuation == 0.0f);
  // Past the ramp's end: nothing ramps before the first change between inside and outside.
  m_nSteps = WholeSteps(m_fSmoothingTime * 25.0f + 1.0f);
  // Sorted in a copy, as m_afSize must keep its axis order: sizes 300, 100, 200 give largest 300
  // and second 200.
  float sizes[3] = {m_afSize[0], m_afSize[1], m_afSize[2]};
  std::sort(std::begin(sizes), std::end(sizes));
  m_fLargest = sizes[2];
  m_fSecond = sizes[1];
  // Metres to units. With ref 100 and a second size of 314.16, the near term is log2((100 + 100) /
  // 100) = 1.
  const float ref = m_fReferenceDistance * 100.0f;
  m_fNearTerm = std::log2((ref + m_fSecond / kPi) / ref);
  m_fFarTerm = std::log2((ref + m_fLargest / kPi) / ref);
  m_bFollowVolume = true;
  m_fLastStep = BoxNowSeconds();

  ZSNDOBJ* owner = GetOwnerGeom();
  ZSoundInstance* instance = owner ? owner->GetSoundInstance() : nullptr;
  m_iCategory = instance ? instance->m_iCategory : 2;
  // A non-positional sound starts silent and centred; the volume read back below is then what
  // later frames compare with.
  if (instance && m_iCategory != 0) soundlevel::SetVolumeAndPan(*instance, true, 0.0f, 0.0f);
  m_fTargetVolume = m_fSetVolume = instance ? instance->m_afVolume[0] : 0.0f;
  // Kept because a positional source is moved about by OnFrameUpdate, which needs the box's own
  // place again each frame.
  if (owner) owner->GetWorldTransform(m_mRotation, m_vPosition);
  m_bSetUp = true;
}

void ZSoundVolumetricSource::AimOutside(const ZVec3& ear, const ZVec3& right, const ZVec3& nearest, float d) {
  const float maxDistance = m_fMaxDistance * 100.0f;
  // From the maximum distance on the source is silent. Below this point d is less than
  // maxDistance, which keeps the cosine at the end above 0.
  if (maxDistance > 0.0f && !(d < maxDistance)) {
    m_fTargetVolume = 0.0f;
    m_fPan = 0.0f;
    return;
  }
  ZVec3 to;
  ZVec3::Sub(to, nearest, ear);
  const float angle = soundlevel::AngleValue(to, right);
  const float ref = m_fReferenceDistance * 100.0f;
  const float k = m_fAttenuationFactor;
  const float planeStart = m_fSecond / kPi;
  const float lineStart = m_fLargest / kPi;
  float level = 0.0f;
  float panValue = 0.0f;
  // Still at full level, but the pan already grows from 0 at the surface. With ref 100 and
  // planeStart 100, d = 100 gives log2(2) = 1, which is m_fNearTerm, so the pan goes on without a
  // jump into the next zone.
  if (d <= planeStart) {
    panValue = angle * std::log2((ref + d) / ref) * m_fPanFactor;
  } else if (d <= lineStart) {
    // With ref 100, planeStart 100 and k 1, d = 200 gives v = 1 and a level of 3 dB.
    const float v = std::log2((d + ref - planeStart) / ref);
    level = v * k * 3.0f;
    panValue = angle * (v + m_fNearTerm) * m_fPanFactor;
  } else {
    // With ref 100, lineStart 300 (far term 2) and k 1, d = 400 gives v = 1 and a level of 6 + 6 =
    // 12 dB, a volume of about 0.25.
    const float v = std::log2((d + ref - lineStart) / ref);
    level = 6.0f * k * v + 3.0f * k * m_fFarTerm;
    panValue = angle * (v + m_fNearTerm + m_fFarTerm) * m_fPanFactor;
  }
  m_fTargetVolume = VolumeOfLevel(std::min(level, soundlevel::kSilence));
  // The fade factor is 1 at the surface and about 0.71 at half the maximum distance.
  if (maxDistance > 0.0f) m_fTargetVolume *= std::cos(d * (kPi / 2.0f) / maxDistance);
  // The angle value is negative towards the listener's right; the device hears a positive pan
  // on the right.
  m_fPan = -panValue * 100.0f;
}

// The volume is remembered even when it is not passed on, since OnFrameUpdate compares the
// instance with the request.
void ZSoundVolumetricSource::Apply(ZSoundInstance& instance, float volume, float pan) {
  m_fSetVolume = volume;
  soundlevel::SetVolumeAndPan(instance, m_bFollowVolume, volume, pan);
}

void ZSoundVolumetricSource::SmoothingStep(ZSoundInstance& instance) {
  const float now = BoxNowSeconds();
  const float step = now - m_fLastStep;
  // Frames come faster than steps: until more than m_fStepTime has passed nothing changes, and
  // m_fLastStep stays so that the time adds up.
  if (!(step > m_fStepTime)) return;
  // A new ramp starts from the volume the instance has now, so crossing the surface again in the
  // middle of a ramp causes no jump.
  if (m_bInside != m_bWasInside) {
    m_fRampStart = instance.m_afVolume[0];
    m_fRampDelta = m_fTargetVolume - m_fRampStart;
    m_nSteps = 0;
    m_bWasInside = m_bInside;
  }
  m_fLastStep = now;
  const float pan = m_iCategory == 0 ? 0.0f : m_fPan;
  // Time is the step count times the present step, so uneven frames make it an estimate: 10 steps
  // at 0.05 s count as 0.5 s.
  const float elapsed = float(m_nSteps) * step;
  // After the ramp each step passes the target straight on, and the volume follows the listener's
  // distance.
  if (elapsed > m_fSmoothingTime) {
    Apply(instance, m_fTargetVolume, pan);
    return;
  }
  const float ramp = m_fRampStart + elapsed * m_fRampDelta / m_fSmoothingTime;
  // Inside, the target is constant and the ramp runs its full time. Outside, the target moves with
  // the listener while the ramp's slope is fixed, so the ramp lasts only while it is still below
  // the target.
  if (m_bInside || m_fTargetVolume > ramp) {
    Apply(instance, ramp, pan);
    ++m_nSteps;
  } else {
    // Outside, the ramp has come down to the target: the next step ends it.
    m_nSteps = WholeSteps(m_fSmoothingTime / step + 1.0f) + 1;
  }
}

void ZSoundVolumetricSource::OnFrameUpdate() {
  ZSNDOBJ* owner = GetOwnerGeom();
  const ZDllSound* engine = GetSoundEngine();
  ZSoundInstance* instance = owner ? owner->GetSoundInstance() : nullptr;
  if (!engine || !instance) return;
  // Measured against what the event asked for last, not its target: while its own ramp climbs
  // towards the target the instance is below the target too, and must still follow.
  m_bFollowVolume = !((instance->m_uFlags & ZSoundInstance::kStarted) && instance->m_afVolume[0] < m_fSetVolume);
  // Uses the target, pan and inside state of the previous frame; this frame's are worked out
  // below.
  if (m_bSmoothing) SmoothingStep(*instance);
  const ZGEOM* listener = soundlevel::FindListener(*engine);
  if (!listener) return;
  m_iCategory = instance->m_iCategory;
  const bool positional = m_iCategory == 0;
  // The last frame left the geom at the nearest point or at the origin. Without this the box would
  // be measured from there and wander with the listener.
  if (positional) owner->SetWorldTransform(m_mRotation, m_vPosition);

  ZMat3 rotation, listenerRotation;
  ZVec3 origin, ear;
  owner->GetWorldTransform(rotation, origin);
  listener->GetWorldTransform(listenerRotation, ear);
  ZVec3 local;
  // Into the box's own axes, where the test and the clamp work on one axis at a time.
  ZVec3::Sub(local, ear, origin);
  ZMat3::InvRotateVec(local, local, rotation);
  const float at[3] = {local.x, local.y, local.z};
  float nearest[3];
  bool inside = true;
  for (int axis = 0; axis < 3; ++axis) {
    const float size = m_afSize[axis];
    // A listener exactly on the surface counts as inside.
    inside = inside && !(std::fabs(at[axis]) > size);
    // With a half-extent of 100, a coordinate of 250 becomes 100 and −30 stays −30.
    nearest[axis] = std::clamp(at[axis], -size, size);
  }
  m_bInside = inside;
  ZVec3 q{nearest[0], nearest[1], nearest[2]};
  ZMat3::RotateVec(q, q, rotation);
  ZVec3::AddTo(q, origin);

  if (inside) {
    m_fTargetVolume = m_bAudibleInside ? VolumeOfLevel(m_fInsideAttenuation) : 0.0f;
    m_fPan = 0.0f;
  } else if (positional) {
    // The geom's position at the nearest point stands for the distance, so no level is worked out
    // here.
    m_fTargetVolume = 1.0f;
  } else {
    ZVec3 gap;
    ZVec3::Sub(gap, q, ear);
    const float d = std::sqrt(ZVec3::Dot(gap, gap));
    // At the surface itself there is no direction to hear it from: the last aim stands.
    if (d > 0.0f) AimOutside(ear, listenerRotation.row2, q, d);
  }

  if (!positional) {
    // With smoothing on, the next SmoothingStep passes these values on instead.
    if (!m_bSmoothing) Apply(*instance, m_fTargetVolume, m_fPan);
  } else if (inside) {
    // With this flag the zero position below means the listener's ear, not the world's origin. It
    // must be cleared again before a world position is set.
    instance->m_uFlags |= ZSoundInstance::kListenerRelative;
    owner->SetWorldPosition(ZVec3{0.0f, 0.0f, 0.0f});
  } else {
    instance->m_uFlags &= ~ZSoundInstance::kListenerRelative;
    owner->SetWorldPosition(q);
  }
}

}  // namespace vq
