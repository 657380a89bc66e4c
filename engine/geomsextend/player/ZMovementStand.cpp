/*
 * Picks one of four standing animations from the player's state each frame and runs its phase on.
 * The phase is shared by the entries, so a change of stand carries on from the phase reached.
 */
#include "engine/geomsextend/player/ZMovementStand.h"

#include "engine/geomsextend/player/ZMovementFlags.h"
#include "engine/geomsextend/player/ZMovementPlayer.h"

namespace vq {

void ZMovementStand::ResolveAnimationIds() {
  // The names must stay in the order of the Entry enum, which indexes m_Entries.
  static const char* const kNames[kEntryCount] = {"Std_Pose", "/Movement/Stand/Normal", "/Drag/Ambient",
                                                  "/Movement/Sneak/Stand"};
  for (int i = 0; i < kEntryCount; ++i) m_Entries[i].Set(*m_pPlayer, LookupAnimationId(kNames[i]));
}

float ZMovementStand::SelectAnimation(const Animation::Header*& animation, const ZMat3&, const ZVec3&,
                                      const ZMat3&, const ZVec3&, std::uint32_t&) {
  const std::uint32_t flags = m_pPlayer->GetStateFlags();
  ZMovementAnim* entry = &m_Entries[kNormal];
  if (flags & movement::kDrag) {
    entry = &m_Entries[kDrag];
  } else if (!m_pPlayer->IsTalking() && (flags & movement::kSneak)) {
    entry = &m_Entries[kSneak];
  }
  const float frameTime = GetFrameTime();
  // The animation is fetched with the old phase, before it advances.
  animation = entry->GetAnimation(*m_pPlayer, m_fPhase, frameTime);
  m_fPhase = entry->AdvancePhase(m_fPhase, frameTime);
  return m_fPhase;
}

}  // namespace vq
