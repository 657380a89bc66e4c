/*
 * Ties a climbing state to the scene's movement guides through two static references, so whichever
 * climbing state runs sees the same active and previous guide. A state picks a guide with
 * FindGuide or a search of its own, then makes it active through SetActiveGuide or one of the
 * Begin functions, which play the animation first. References turn back into pointers only through
 * GuideOf, so callers must expect null at each use. Load and Save share Serialize, which checks
 * loaded references against the scene before storing them.
 */
#include "velmor3/characters/zvelmor3movement/ZWQ3MovementGuideTools.h"

#include "common/basic/ZLog.h"
#include "engine/serializerlib/ISerializerStream.h"
#include "engine/serializerlib/ZSerializeHelpers.h"
#include "velmor3/background/guides/MovementGuideCandidates.h"
#include "velmor3/background/guides/ZWQ3VelmorMovementGuide.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"

namespace vq {

ZGEOMREF ZWQ3MovementGuideTools::s_rActiveGuide = 0;
ZGEOMREF ZWQ3MovementGuideTools::s_rPreviousGuide = 0;

namespace guidetools {

// The kind test must precede the cast, because a reference, above all one read from a save, can
// name a geom of another kind. Zero, a reference without a geom and a geom of the wrong kind all
// give null.
ZWQ3VelmorMovementGuide* GuideOf(ZGEOMREF ref) {
  ZGEOM* geom = ref ? GetGeomFromRef(ref) : nullptr;
  return geom && geom->IsKindOf<ZWQ3VelmorMovementGuide>() ? static_cast<ZWQ3VelmorMovementGuide*>(geom) : nullptr;
}

// A saved guide reference: none, or a movement guide of the scene; anything else is logged
// and taken as none.
ZGEOMREF CheckedGuideRef(std::int32_t saved, const char* field) {
  if (saved == 0) return 0;
  if (GuideOf(ZGEOMREF(saved))) return ZGEOMREF(saved);
  Log("Save game: the player's climb names no movement guide in \"%s\"; it loads as none", field);
  return 0;
}

// A climb needs its guide and its animation; either missing is logged.
bool CanBegin(const ZWQ3VelmorMovementGuide* guide, const Animation::Header* animation) {
  if (!guide) {
    Log("Player: a climb without its movement guide does not start\n");
    return false;
  }
  if (!animation) {
    Log("Player: a climb on the guide \"%s\" without its animation does not start\n",
        guide->m_pBaseGeom->GetDisplayName());
    return false;
  }
  return true;
}

}  // namespace guidetools

ZWQ3MovementGuideTools::ZWQ3MovementGuideTools(ZVelmor3* player) : m_pVelmor(player) { ClearGuides(); }

ZWQ3VelmorMovementGuide* ZWQ3MovementGuideTools::GetActiveGuide() { return guidetools::GuideOf(s_rActiveGuide); }

ZWQ3VelmorMovementGuide* ZWQ3MovementGuideTools::GetPreviousGuide() {
  return guidetools::GuideOf(s_rPreviousGuide);
}

void ZWQ3MovementGuideTools::ClearGuides() { s_rActiveGuide = s_rPreviousGuide = 0; }

void ZWQ3MovementGuideTools::MakeActive(ZWQ3VelmorMovementGuide* guide) {
  s_rPreviousGuide = s_rActiveGuide;
  s_rActiveGuide = GetRefFromGeom(guide);
}

// A second call in a row empties the previous reference too, since it moves the 0 down.
void ZWQ3MovementGuideTools::ReleaseActiveGuide() {
  s_rPreviousGuide = s_rActiveGuide;
  s_rActiveGuide = 0;
}

ZWQ3VelmorMovementGuide* ZWQ3MovementGuideTools::FindGuide(const ZVec3& position, float reach) const {
  const MovementGuideCandidates* candidates = m_pVelmor->GetGuideFinder();
  if (!candidates) return nullptr;
  // Only the nearest candidate goes on to the extent test. If it fails there the result is null,
  // even when a guide farther off would pass.
  ZWQ3VelmorMovementGuide* guide =
      FindNearestMovementGuide(*candidates, position, eAnyGuide, reach, kFindGuideAngle, nullptr, GetActiveGuide());
  if (!guide || !guide->IsWithinExtents(guide->WorldToLocal(position), kFindGuideMargin)) return nullptr;
  return guide;
}

void ZWQ3MovementGuideTools::SetActiveGuide(ZWQ3VelmorMovementGuide* guide, const ZMat3& rotation,
                                            const ZVec3& position, ZMat3& newRotation, ZVec3& newPosition) {
  MakeActive(guide);
  newRotation = rotation;
  newPosition = position;
}

bool ZWQ3MovementGuideTools::BeginGuideAnimation(ZWQ3VelmorMovementGuide* guide, const Animation::Header* animation,
                                                 const ZMat3& rotation, ZMat3& newRotation, const ZVec3& position,
                                                 ZVec3& newPosition) {
  if (!guidetools::CanBegin(guide, animation)) return false;
  m_pVelmor->PlayAnimationDefault(animation, kGuidePlayFlags);
  SetActiveGuide(guide, rotation, position, newRotation, newPosition);
  return true;
}

bool ZWQ3MovementGuideTools::BeginGuideAnimationRange(ZWQ3VelmorMovementGuide* guide,
                                                      const Animation::Header* animation, const ZMat3& rotation,
                                                      ZMat3& newRotation, const ZVec3& position, ZVec3& newPosition,
                                                      float from, float to) {
  if (!guidetools::CanBegin(guide, animation)) return false;
  const float last = float(animation->m_nFrames - 1);
  // Negating the whole condition refuses a NaN bound as well. With 30 frames the last one is 29,
  // so 0 to 29 plays and 0 to 30 does not.
  if (!(from >= 0.0f && from <= to && to <= last)) {
    Log("Player: a climb over frames %g to %g of an animation of %d frames does not start\n", double(from),
        double(to), int(animation->m_nFrames));
    return false;
  }
  m_pVelmor->PlayAnimation(animation, kGuidePlayFlags, from, to, 1.0f);
  SetActiveGuide(guide, rotation, position, newRotation, newPosition);
  return true;
}

bool ZWQ3MovementGuideTools::IsMovingToward(const ZVec3& direction, float cosLimit) const {
  ZVec3 velocity = m_pVelmor->GetVelocity();
  // Must come before the velocity is normalised, as a near-zero vector has no usable direction.
  // The negated test also stops a NaN length.
  if (!(ZVec3::Length(velocity) >= kMinSpeed)) return false;
  ZVec3 way = direction;
  if (!(ZVec3::Normalize(way) > 0.0f)) return false;
  ZVec3::Normalize(velocity);
  // Both vectors have unit length here, so the dot product is the cosine of the angle between
  // them. Velocity (3, 0, 4) against direction (1, 0, 0) gives 3 / 5 = 0.6, which fails a limit of
  // 0.819 (35 degrees).
  return ZVec3::Dot(way, velocity) >= cosLimit;
}

// --- Saved state

void ZWQ3MovementGuideTools::Load(ISerializerStream* stream) { Serialize(stream); }

void ZWQ3MovementGuideTools::Save(ISerializerStream* stream) { Serialize(stream); }

void ZWQ3MovementGuideTools::Serialize(ISerializerStream* stream) {
  if (!stream || stream->Channel() != 1) return;
  ISerializerStream& s = *stream;
  std::int32_t active = std::int32_t(s_rActiveGuide);
  std::int32_t previous = std::int32_t(s_rPreviousGuide);
  ZVec3 speed = m_vVelmorLastSpeed;
  const bool okActive = SerializeKeyedInt(s, "m_pActiveGuide", active);
  const bool okPrevious = SerializeKeyedInt(s, "m_pPreviousGuide", previous);
  const bool okSpeed = SerializeKeyedFloats(s, "m_vVelmorLastSpeed", &speed.x, 3);
  if (s.IsWriting()) return;
  // The check looks the reference up among the live geoms, so the scene's guides must exist before
  // a load runs, or a good reference becomes 0. A key that could not be read gives 0 without a log
  // line.
  s_rActiveGuide = okActive ? guidetools::CheckedGuideRef(active, "m_pActiveGuide") : 0;
  s_rPreviousGuide = okPrevious ? guidetools::CheckedGuideRef(previous, "m_pPreviousGuide") : 0;
  if (!okSpeed || !ZVec3::IsFinite(speed)) {
    Log("Save game: the player's climb speed is missing or not a number; it loads as zero");
    speed = ZVec3{0.0f, 0.0f, 0.0f};
  }
  m_vVelmorLastSpeed = speed;
}

}  // namespace vq
