/*
 * Moves the player onto a given transform while one animation plays. StartGuide stores the target,
 * starts the animation and decides once how Move will get there: by the bent root motion, or by
 * StepTowardTarget when there is none to bend. IsActive and OnAnimationEnded clear the active flag
 * when the animation is over, and Leave closes the guidance through EndGuidance. Serialize stores
 * the animation as an index into the resolved guide animations, so ResolveAnimationIds must have
 * run before a load can find it again.
 */
#include "velmor3/characters/zvelmor3movement/ZWQ3MovementGuideToMatPos.h"

#include <cmath>

#include "common/basic/ZLog.h"
#include "engine/geomsextend/animation/controller/ActiveAnimation.h"
#include "engine/geomsextend/animation/database/ZAnimHeader.h"
#include "engine/serializerlib/ISerializerStream.h"
#include "engine/serializerlib/ZSerializeHelpers.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"

namespace vq {

namespace guidetomatpos {

// A rotation read from a save: finite, unit rows at right angles.
bool IsRotation(const ZMat3& m) {
  const ZVec3* rows[3] = {&m.row0, &m.row1, &m.row2};
  // Finiteness is tested first because a NaN would pass both comparisons. A length may differ from
  // 1 by 0.01, and (i + 1) % 3 pairs the rows 0-1, 1-2 and 2-0.
  for (int i = 0; i < 3; ++i) {
    if (!ZVec3::IsFinite(*rows[i]) || std::fabs(ZVec3::Length(*rows[i]) - 1.0f) > 1e-2f) return false;
    if (std::fabs(ZVec3::Dot(*rows[i], *rows[(i + 1) % 3])) > 1e-2f) return false;
  }
  return true;
}

}  // namespace guidetomatpos

ZWQ3MovementGuideToMatPos::ZWQ3MovementGuideToMatPos(ZVelmor3* player)
    : ZMovementBase(player, kMovementId), m_pVelmor(player) {
  ZMat3::SetIdentity(m_mTo);
}

void ZWQ3MovementGuideToMatPos::ResolveAnimationIds() {
  for (int i = 0; i < kGuideAnimationCount; ++i) m_apGuideAnims[i] = m_pVelmor->GetAnimationByName(kGuideAnimations[i]);
}

int ZWQ3MovementGuideToMatPos::GuideAnimationIndex(const Animation::Header* animation) const {
  // Unresolved slots are null, so a null argument would otherwise match one of them.
  if (!animation) return -1;
  for (int i = 0; i < kGuideAnimationCount; ++i)
    if (m_apGuideAnims[i] == animation) return i;
  return -1;
}

// Sets the reached flag after a failed start too, so m_bPosReached says that the guidance is over,
// not that he stands on the spot.
void ZWQ3MovementGuideToMatPos::EndGuidance() {
  m_bGuideActive = false;
  m_bPosReached = true;
}

bool ZWQ3MovementGuideToMatPos::StartGuide(const ZMat3& rotation, const ZVec3& position,
                                           const Animation::Header* animation, float endFrame) {
  m_bGuideActive = true;
  m_mTo = rotation;
  m_vTo = position;
  m_pGuideAnim = animation;
  m_iGuidePlayId = 0;
  m_bPosReached = false;
  m_bSteered = false;
  if (!animation) {
    Log("Player: a guidance to a spot without an animation does not start\n");
    EndGuidance();
    return false;
  }
  const float lastFrame = float(animation->m_nFrames - 1);
  // With 40 frames the last is 39: an endFrame of 0 becomes 39, and the target is to be reached at
  // frame 38. The negated test below also refuses a NaN.
  if (endFrame <= 0.0f) endFrame = lastFrame;
  if (!(endFrame <= lastFrame)) {
    Log("Player: a guidance ending at frame %g of an animation of %d frames does not start\n", double(endFrame),
        int(animation->m_nFrames));
    EndGuidance();
    return false;
  }
  Animation::ActiveAnimation* channel = m_pVelmor->PlayAnimation(animation, kPlayFlags, 0.0f, endFrame, 1.0f);
  if (!channel) {
    EndGuidance();
    return false;
  }
  m_iGuidePlayId = channel->m_iPlayId;
  // An animation without root motion has nothing to bend: the state steers him to the spot
  // itself over the same frames, so that he arrives all the same.
  m_bSteered = !m_pVelmor->AdvanceRootMotion(m_mTo, m_vTo, endFrame - 1.0f);
  m_fLastFrame = 0.0f;
  return true;
}

bool ZWQ3MovementGuideToMatPos::IsActive(const ZMat3&, const ZVec3&, const ZVec3&) {
  // The end of the animation may not have been reported (a stop, a load): the channel decides.
  if (m_bGuideActive && !m_pVelmor->IsActiveAnimationId(m_iGuidePlayId)) m_bGuideActive = false;
  return m_bGuideActive;
}

void ZWQ3MovementGuideToMatPos::Leave() { EndGuidance(); }

void ZWQ3MovementGuideToMatPos::StepTowardTarget(const ZMat3& rotation, const ZVec3& position, ZMat3& newRotation,
                                                  ZVec3& newPosition) {
  const Animation::ActiveAnimation* channel = m_pVelmor->FindActiveAnimation(m_iGuidePlayId);
  if (!channel) return;
  const float frame = channel->m_fFrame;
  // A channel played back from a load (or restarted) starts counting here.
  if (!(m_fLastFrame <= frame)) m_fLastFrame = frame;
  // The share is of the way still left, which keeps the pace even. With an end frame of 31 the
  // target frame is 30: going from 0 to 10 covers 10/30 of the way, from 10 to 20 covers 10/20 of
  // the remaining two thirds, again a third, and from 20 to 30 the rest. With no frames left the
  // share is 1.
  const float remaining = channel->m_fEndFrame - 1.0f - m_fLastFrame;
  const float share = remaining > 0.0f ? std::fmin(1.0f, (frame - m_fLastFrame) / remaining) : 1.0f;
  m_fLastFrame = frame;
  ZMat3::Interpolate(newRotation, rotation, m_mTo, share);
  ZMat3::Orthonormalize(newRotation);
  ZVec3 offset;
  ZVec3::Sub(offset, m_vTo, position);
  ZVec3::AddScaled(newPosition, position, offset, share);
}

std::uint32_t ZWQ3MovementGuideToMatPos::Move(const ZMat3& rotation, const ZVec3& position, ZMat3& newRotation,
                                              ZVec3& newPosition, ZVec3& velocity) {
  if (m_bSteered)
    StepTowardTarget(rotation, position, newRotation, newPosition);
  else
    ApplyRootMotion(rotation, position, newRotation, newPosition);
  // Taken from the unhindered step; the collision resolution, when it is on, receives it together
  // with the new position.
  ZVec3::Sub(velocity, newPosition, position);
  if (!m_bUseSphereColi) return 0;
  return ResolveCollisions(rotation, position, newRotation, newPosition, velocity);
}

void ZWQ3MovementGuideToMatPos::OnAnimationEnded(int channel) {
  if (channel < 0 || channel >= ZLnkAnimController::kChannels || !m_pVelmor->GetController()) return;
  if (m_pGuideAnim && m_pVelmor->GetChannel(channel)->m_pHeader == m_pGuideAnim) m_bGuideActive = false;
}

// --- Saved state

void ZWQ3MovementGuideToMatPos::Serialize(ISerializerStream* stream) {
  ZMovementBase::Serialize(stream);
  ISerializerStream& s = *stream;
  // Reading goes into copies, so that a damaged record leaves the members below untouched; writing
  // takes the same path with the current values.
  bool active = m_bGuideActive, sphere = m_bUseSphereColi, reached = m_bPosReached;
  ZMat3 to = m_mTo;
  ZVec3 at = m_vTo;
  std::int32_t index = GuideAnimationIndex(m_pGuideAnim);
  std::int32_t again = index;
  std::int32_t playId = m_iGuidePlayId;
  bool ok = SerializeKeyedBool(s, "m_bGuideActive", active);
  // The call stands before "&& ok" so that a failed field does not keep the later ones from being
  // processed in their order.
  ok = SerializeKeyedBool(s, "m_bUseSphereColi", sphere) && ok;
  ok = SerializeKeyedFloats(s, "m_mTo", to.Floats(), 9) && ok;
  ok = SerializeKeyedFloats(s, "m_vTo", &at.x, 3) && ok;
  ok = SerializeKeyedBool(s, "m_bPosReached", reached) && ok;
  ok = SerializeKeyedInt(s, "GuideAnim", index) && ok;
  ok = SerializeKeyedInt(s, "n", again) && ok;
  ok = SerializeKeyedInt(s, "m_iGuidePlayId", playId) && ok;
  if (s.IsWriting() || m_bLoadRefused) return;
  // An index from -1 to 3 is accepted, -1 standing for no guide animation.
  if (!ok || s.HasError() || !guidetomatpos::IsRotation(to) || !ZVec3::IsFinite(at) || index < -1 ||
      index >= kGuideAnimationCount || playId < 0) {
    Log("Save game: the player's guidance to a spot is damaged; the load fails");
    m_pPlayer->RefuseMovementLoad();
    m_bLoadRefused = true;
    return;
  }
  m_bGuideActive = active;
  m_bUseSphereColi = sphere;
  m_mTo = to;
  m_vTo = at;
  m_bPosReached = reached;
  m_pGuideAnim = index >= 0 ? m_apGuideAnims[index] : nullptr;
  m_iGuidePlayId = playId;
  // Not saved, so it is worked out again from the animation's root-motion flag.
  m_bSteered = m_pGuideAnim && !(m_pGuideAnim->m_Flags & Animation::kFlagRootMotion);
  m_fLastFrame = -1.0f;
  if (m_bGuideActive && !m_pGuideAnim) {
    Log("Save game: the player's guidance to a spot names no guide animation; it ends");
    EndGuidance();
  }
}

}  // namespace vq
