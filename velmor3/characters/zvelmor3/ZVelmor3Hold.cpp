// ZVelmor3's upper body over what he holds: the hold and recoil animations of the held weapons
// (read by the aim), the carry animations of items and containers (each game template names two,
// resolved once into indices of his carry table), and the hold pose laid over the movement's
// animation every frame.
#include <cstring>

#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/geomsbase/services/ZSceneServices.h"
#include "engine/geomsextend/animation/database/ZAnimDataBase.h"
#include "engine/geomsextend/animation/database/ZAnimHeader.h"
#include "engine/geomsextend/items/ZItemTemplate.h"
#include "engine/zstdlib/text/ZString.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"
#include "velmor3/items/ZWQ3Item.h"
#include "velmor3/items/ZWQ3ItemContainer.h"
#include "velmor3/items/ZWQ3ItemWeapon.h"

namespace vq {

namespace velmor3hold {

// Item types and upgrades the weapon holds tell apart.
constexpr std::int32_t kTypeMp5 = 5;
constexpr std::int32_t kTypeCustomSmg = 6;
constexpr int kUpgradeFullAuto = 15;
constexpr int kUpgradeShortBarrel = 39;
constexpr int kUpgradePistolGrip = 40;

// Whether two animations carry the same name, regardless of case. Without a database to name
// them only the same animation counts.
bool SameAnimationName(const Animation::Header* a, const Animation::Header* b) {
  if (!a || !b) return false;
  if (a == b) return true;
  const ZAnimDataBase* db = ZAnimDataBase::Current();
  const char* nameA = db ? db->GetHeaderName(a) : nullptr;
  const char* nameB = db ? db->GetHeaderName(b) : nullptr;
  return nameA && nameB && CompareNoCase(nameA, nameB) == 0;
}

// Null and weapons of other classes count as lacking the upgrade, so callers need not check first.
bool HasUpgrade(const ZItemWeapon* weapon, int upgrade) {
  return weapon && weapon->IsKindOf<ZWQ3ItemWeapon>() && static_cast<const ZWQ3ItemWeapon*>(weapon)->HasUpgrade(upgrade);
}

}  // namespace velmor3hold

// Picks the hold by falling through from the most special case: hostage, two pistols, two special
// weapon types, the weapon's template, then the base player. Both outputs are cleared first, so an
// early return never leaves values from the caller's last use.
const Animation::Header* ZVelmor3::GetHoldAnimation(const Animation::Header*& recoil, std::uint32_t& holdFlags) {
  using namespace velmor3hold;
  recoil = nullptr;
  holdFlags = 0;
  if (m_pHostage) {
    recoil = FindStarterAnimation("/Human_Shield/UB_Shield_Recoil");
    holdFlags = kHostageHoldMask;
    return FindStarterAnimation("/Human_Shield/UB_Shield_Aim_Hold");
  }
  ZItemWeapon* right = GetRightHandWeapon();
  // Must come before the single-weapon cases, which would otherwise choose a hold for the right
  // pistol alone. Only the right pistol's upgrade decides which recoil is used.
  if (IsDualWieldingPistols()) {
    recoil = FindStarterAnimation(HasUpgrade(right, kUpgradeFullAuto) ? "/FirstPerson/UB_1P_Recoil_DualDuel_Auto"
                                                                      : "/FirstPerson/UB_1P_Recoil_Dual_Duel");
    return FindStarterAnimation("/FirstPerson/UB_1P_Hold_Dual_Duel");
  }
  // A weapon held in the left hand alone gets no hold animation.
  if (!right) return nullptr;
  const std::int32_t type = HandItemType(right);
  // With the short barrel the weapon is not special and goes on to its template's animations
  // below.
  if (type == kTypeMp5 && !HasUpgrade(right, kUpgradeShortBarrel)) {
    recoil = FindStarterAnimation("/FirstPerson/UB_1P_Recoil_Mp5");
    return FindStarterAnimation("/FirstPerson/UB_1P_Hold_MP5");
  }
  // Here the upgrade works the other way round: only with the pistol grip is the special hold
  // used.
  if (type == kTypeCustomSmg && HasUpgrade(right, kUpgradePistolGrip)) {
    recoil = FindStarterAnimation("/FirstPerson/UB_1P_Recoil_CusSMG");
    return FindStarterAnimation("/FirstPerson/UB_1P_Hold_Custom_SMg");
  }
  const ZItemTemplateWeapon* templ = right->GetWeaponTemplate();
  if (!templ || !templ->IsKindOf<ZWQ3ItemTemplateWeapon>()) return ZPlayer::GetHoldAnimation(recoil, holdFlags);
  const auto* game = static_cast<const ZWQ3ItemTemplateWeapon*>(templ);
  // The two ids are independent and a negative one means unset. A template that names a hold but
  // no recoil returns with recoil null.
  if (game->GetAnimationIdB() >= 0) recoil = GetAnimation(ZAnimSlotId(game->GetAnimationIdB()));
  if (game->GetAnimationIdA() >= 0) return GetAnimation(ZAnimSlotId(game->GetAnimationIdA()));
  // The base player's recoil goes into a separate variable so that it cannot overwrite one the
  // template named; it is used only when recoil is still null.
  const Animation::Header* ownRecoil = nullptr;
  const Animation::Header* hold = ZPlayer::GetHoldAnimation(ownRecoil, holdFlags);
  if (!recoil) recoil = ownRecoil;
  return hold;
}

// Walks the scene below the root and resolves the carry names of the item templates it meets.
// GetItemCarryAnims later reads only the indices, so it needs no name search.
void ZVelmor3::ResolveItemCarryAnims() {
  const ZSceneServices* scene = FindSceneServices();
  ZGEOM* rootGeom = scene ? scene->GetRootGeom() : nullptr;
  if (!rootGeom || !rootGeom->IsKindOf<ZGROUP>()) return;
  const auto* root = static_cast<const ZGROUP*>(rootGeom);
  ZBaseGeom* record = root->GetBaseGeom();
  // The walk steps before its first use, so the root itself is not examined, and it ends when the
  // record becomes null.
  for (root->NextDescendant(record); record; root->NextDescendant(record)) {
    ZGEOM* geom = record->GetGeom();
    if (!ZItemTemplate::IsKindOfItemTemplate(geom)) continue;
    if (ZWQ3CarryAnims* carry = CarryAnimsOfTemplate(static_cast<ZItemTemplate*>(geom))) ResolveCarryAnims(*carry);
  }
}

void ZVelmor3::ResolveCarryAnims(ZWQ3CarryAnims& carry) {
  if (!carry.HasNames()) return;
  for (int i = 0; i < ZWQ3CarryAnims::kCount; ++i) {
    // A name with no animation leaves its index as it was.
    const Animation::Header* found = GetAnimationByName(carry.names[i].c_str());
    if (!found) continue;
    // Several entries may hold one animation (the suitcase's twice): the last of them counts.
    for (std::size_t entry = 0; entry < m_aCarryAnims.size(); ++entry)
      if (velmor3hold::SameAnimationName(m_aCarryAnims[entry], found)) carry.indices[i] = std::int32_t(entry);
  }
}

// Both outputs are cleared first, so an item of another class, or one without carry names, gives
// two nulls. The array holds two, so ZWQ3CarryAnims::kCount must not exceed that.
void ZVelmor3::GetItemCarryAnims(const ZItem* item, const Animation::Header* (&out)[2]) {
  out[0] = out[1] = nullptr;
  if (!item || !(item->IsKindOf<ZWQ3Item>() || item->IsKindOf<ZWQ3ItemContainer>())) return;
  const ZWQ3CarryAnims* carry = CarryAnimsOfTemplate(item->GetTemplate());
  if (!carry) return;
  for (int i = 0; i < ZWQ3CarryAnims::kCount; ++i) {
    const std::int32_t index = carry->indices[i];
    // The range test covers names that were never resolved as well as indices past the end of the
    // table; either leaves the output null.
    if (index >= 0 && std::size_t(index) < m_aCarryAnims.size()) out[i] = m_aCarryAnims[std::size_t(index)];
  }
}

// Offers the hold pose in the first slot while it is enabled. The blend flags are given only
// together with a pose.
void ZVelmor3::GetActionForObject(const Animation::Header* (&out)[2], std::uint32_t& playFlags) {
  out[0] = m_bHoldPoseEnabled ? GetHoldPose() : nullptr;
  out[1] = nullptr;
  playFlags = out[0] ? kHoldPoseBlendFlags : 0;
}

// Lays the hold pose over the movement. The phase counts only while he moves or runs; standing
// still, the pose is taken at 0.
void ZVelmor3::UpdateMovementFlags(float phase) {
  const Animation::Header* poses[2] = {nullptr, nullptr};
  std::uint32_t flags = 0;
  GetActionForObject(poses, flags);
  if (const Animation::Header* hold = poses[0]) {
    const float value = (GetStateFlags() & (kStateMoving | kStateRunning)) ? phase : 0.0f;
    // The blend time scales with the animation's own blend-in value: 5 gives 5 * 0.04 = 0.2.
    SetPoseFromAnimation(hold, value, hold->m_fBlendIn * 0.04f, false, flags);
  }
  if (poses[1]) SetPoseFromAnimation(poses[1], 0.0f, 0.0f, false, flags);
}

}  // namespace vq
