// ZVelmor3's animation set: its members resolved on the player's skeleton when his animation
// ids are resolved, the carry table built from them, and the hit reactions.
#include <cstring>
#include <string>

#include "common/basic/ZLog.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"
#include "velmor3/levelcontrol/ZProfileData.h"

namespace vq {

ZAnimSlotId ZVelmor3::s_aHitAnimIds[kVelmor3HitAnimCount] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};

namespace velmor3anims {

// The mission in which a body may be thrown over a 75 cm edge.
constexpr int kThrowOver75Mission = 12;

}  // namespace velmor3anims

void ZVelmor3::ResolveAnimationIds() {
  ZPlayer::ResolveAnimationIds();
  ResolvePlayerAnimations();
}

void ZVelmor3::ResolvePlayerAnimations() {
  m_aSetAnims.assign(std::size_t(kVelmor3AnimMemberCount), nullptr);
  std::string missing;
  int missingCount = 0;
  for (int i = 0; i < kVelmor3AnimMemberCount; ++i) {
    const ZVelmor3AnimMember& member = kVelmor3AnimMembers[i];
    if (!member.path || member.rule == kVelmor3AnimById) continue;
    if (member.rule == kVelmor3AnimMission12OrFreePlay && ZProfileData::IsCampaignRun() &&
        ZProfileData::GetCurrentMission() != velmor3anims::kThrowOver75Mission)
      continue;
    const Animation::Header* animation = GetAnimationByName(member.path);
    if (!animation && member.fallback) animation = GetAnimationByName(member.fallback);
    if (!animation) {
      if (missingCount++ == 0) missing = member.path;
      continue;
    }
    m_aSetAnims[std::size_t(i)] = animation;
  }
  // The level's data is outside input: a member it lacks plays nothing, and the log says so
  // once for the player rather than once for every member.
  if (missingCount > 0) {
    std::string path;
    GetPathName(path, false);
    Log("Player %s: %d animations of the player's set are missing from the level's data (the first: \"%s\"); "
        "they play nothing",
        path.c_str(), missingCount, missing.c_str());
  }
  for (int i = 0; i < kVelmor3AnimIdCount; ++i) LookupAnimationId(&m_aSetAnimIds[i], kVelmor3AnimIdPaths[i]);
  m_aSetAnimIds[kVelmor3AnimIdCount] = -1;
  BuildCarryAnimTable();
}

void ZVelmor3::BuildCarryAnimTable() {
  m_aCarryAnims.assign(std::size_t(kVelmor3CarryAnimCount), nullptr);
  for (int i = 0; i < kVelmor3CarryAnimCount; ++i) {
    const char* path = kVelmor3CarryAnimPaths[i];
    if (!path) continue;
    // A short name goes through the character's own query, which resolves none of them.
    m_aCarryAnims[std::size_t(i)] = path[0] == '/' ? GetSetAnimation(path) : GetAnimationByName(path);
  }
  ResolveItemCarryAnims();
}

const Animation::Header* ZVelmor3::GetSetAnimation(const char* path) const {
  if (!path) return nullptr;
  for (int i = 0; i < kVelmor3AnimMemberCount && std::size_t(i) < m_aSetAnims.size(); ++i) {
    const char* member = kVelmor3AnimMembers[i].path;
    if (member && std::strcmp(member, path) == 0 && kVelmor3AnimMembers[i].rule != kVelmor3AnimById)
      return m_aSetAnims[std::size_t(i)];
  }
  return nullptr;
}

const Animation::Header* ZVelmor3::GetSetMember(int member) const {
  return member >= 0 && std::size_t(member) < m_aSetAnims.size() ? m_aSetAnims[std::size_t(member)] : nullptr;
}

ZAnimSlotId ZVelmor3::GetSetAnimationId(int index) const {
  return index >= 0 && index <= kVelmor3AnimIdCount ? m_aSetAnimIds[index] : ZAnimSlotId(-1);
}

void ZVelmor3::ResolveHitAnimations() {
  for (int i = 0; i < kVelmor3HitAnimCount; ++i) LookupAnimationId(&s_aHitAnimIds[i], kVelmor3HitAnimPaths[i]);
}

int ZVelmor3::ChooseHitIndex(std::uint8_t bodyPart, bool front, bool crouchedAndStill) {
  // Indices into kVelmor3HitAnimPaths.
  enum { kHeadFront, kTorsoFront, kTorsoBack, kLeftShoulderFront, kLeftShoulderBack, kRightShoulderFront,
         kRightShoulderBack, kLeftLegFront, kLeftLegBack, kRightLegFront, kRightLegBack };
  // A crouched player standing still has no leg to be knocked from under him.
  if (crouchedAndStill && (bodyPart == 6 || bodyPart == 9)) return kTorsoFront;
  switch (bodyPart) {
    case 0:
    case 1: return front ? kTorsoFront : kTorsoBack;
    case 2: return front ? kHeadFront : kTorsoBack;
    case 5: return front ? kLeftShoulderFront : kLeftShoulderBack;
    case 6: return front ? kLeftLegFront : kLeftLegBack;
    case 8: return front ? kRightShoulderFront : kRightShoulderBack;
    case 9: return front ? kRightLegFront : kRightLegBack;
    default: return kTorsoBack;
  }
}

ZAnimSlotId ZVelmor3::ChooseHitAnimation(std::uint8_t bodyPart, bool front) const {
  const bool crouched = (m_nStanceFlags & kStanceCrouchedAny) != 0;
  const bool still = (GetStateFlags() & kStateStandingStill) != 0;
  return s_aHitAnimIds[ChooseHitIndex(bodyPart, front, crouched && still)];
}

}  // namespace vq
