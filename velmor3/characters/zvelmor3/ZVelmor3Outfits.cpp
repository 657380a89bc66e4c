// The player's outfits: putting one on (the bone attachments move over, the model becomes the
// outfit's "Ground" mesh), the tie that follows, the tests that offer taking clothes from a
// body or a bundle and reaching a body, and whether the held weapons fit the disguise.
//
// A refused outfit (not a disguise, no "Ground", the first-person view) changes nothing: the
// checks all run before the attachments are taken off, so nothing is left behind on a bone.
#include <algorithm>
#include <string_view>

#include "common/basic/ZLog.h"
#include "engine/geomsextend/items/ZItem.h"
#include "engine/geomsextend/items/ZItemTemplate.h"
#include "engine/geomsextend/items/ZItemWeapon.h"
#include "engine/varev/cloth/ZTie.h"
#include "velmor3/background/clothbundle/ZWQ3ClothBundle.h"
#include "velmor3/background/clothbundle/ZWQ3WqAs.h"
#include "velmor3/characters/wq3actor/ZWQ3Actor.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"
#include "velmor3/levelcontrol/ZWQ3LevelControl.h"
#include "velmor3/velmor3/ZWQ3GameData.h"

namespace vq {

namespace velmor3outfits {

// Item types that fit any outfit in the right hand.
constexpr std::int32_t kRemoteTrigger = 9;
constexpr std::int32_t kFibreWire = 38;

ZWQ3WqAs* AsOutfit(ZGEOM* geom) {
  return geom && geom->IsKindOf<ZWQ3WqAs>() ? static_cast<ZWQ3WqAs*>(geom) : nullptr;
}

const char* NameOf(const ZGEOM* geom) { return geom ? geom->GetBaseGeom()->GetDisplayName() : "<none>"; }

// Whether `weapon`'s template is in the outfit's allowed list; an entry that is no item
// template is bad level data, logged and skipped.
bool OutfitAllows(const ZWQ3WqAs& outfit, const ZItem& weapon) {
  const ZGEOMREF wanted = weapon.GetTemplateRef();
  for (ZGEOMREF entry : outfit.m_AllowedItemTemplates) {
    ZGEOM* geom = GetGeomFromRef(entry);
    if (!geom || !geom->IsKindOf<ZItemTemplate>()) {
      Log("Player: outfit \"%s\" allows something that is no item template; skipped\n", NameOf(&outfit));
      continue;
    }
    if (entry == wanted) return true;
  }
  return false;
}

}  // namespace velmor3outfits

using namespace velmor3outfits;

bool ZVelmor3::ChangeOutfit(ZGEOM* outfit) {
  if (IsInFirstPersonCamera()) {
    Log("Player: no change of outfit in the first-person view\n");
    return false;
  }
  if (!AsOutfit(outfit)) {
    Log("Player: \"%s\" is no outfit; the outfit stays\n", NameOf(outfit));
    return false;
  }
  m_rCurrentOutfit = GetRefFromGeom(outfit);
  return ZLNKOBJ::ChangeOutfit(outfit);
}

bool ZVelmor3::ApplyOutfit(ZGEOM* outfitGeom, std::uint32_t levelValue, std::uint32_t sourceValue,
                           const OutfitAttachment* source, int count) {
  m_bSeenStateDirty = true;
  if (!outfitGeom) return false;
  ZWQ3WqAs* outfit = AsOutfit(outfitGeom);
  ZGEOM* ground = outfit ? outfit->FindGround() : nullptr;
  if (outfit && !ground) {
    Log("Player: outfit \"%s\" has no \"Ground\" child; the outfit stays\n", NameOf(outfit));
    return false;
  }
  if (!outfit || IsInFirstPersonCamera()) return ChangeOutfit(outfitGeom);
  if (count < 0 || count > kMaxOutfitAttachments) {
    Log("Player: %d outfit attachments asked for, %d kept\n", count, std::clamp(count, 0, kMaxOutfitAttachments));
    count = std::clamp(count, 0, kMaxOutfitAttachments);
  }

  for (const OutfitAttachment& held : m_aFirstPersonHidden) DetachGeomFromBone(held.geom, held.bone);
  ChangeOutfit(outfit);
  if (source) {
    m_aFirstPersonHidden.assign(source, source + count);
  } else {
    // Without a new list the player's own entries are kept, as many as asked for.
    if (int(m_aFirstPersonHidden.size()) > count) m_aFirstPersonHidden.resize(std::size_t(count));
  }
  const ZVec3 zero{0.0f, 0.0f, 0.0f};
  ZMat3 identity;
  ZMat3::SetIdentity(identity);
  for (const OutfitAttachment& held : m_aFirstPersonHidden)
    if (!AttachGeomToBone(held.geom, held.bone, &zero, &identity))
      Log("Player: outfit attachment %u could not go back on bone %d\n", unsigned(held.geom), int(held.bone));

  // The model draws the outfit's body even where its skeleton could not be remapped.
  const std::uint32_t prim = ground->GetBaseGeom()->m_RenderPrim;
  if (m_pBaseGeom->m_RenderPrim != prim) {
    DestroyRenderEntry();
    m_pBaseGeom->SetRenderPrim(prim);
    CreateRenderEntry();
  }
  m_rCurrentOutfit = GetRefFromGeom(outfit);
  m_nOutfitSourceValue = sourceValue;
  if (ZWQ3GameData* data = ZWQ3GameData::Get())
    if (data->m_pLevelControl) data->m_pLevelControl->OnClothesChanged(levelValue);
  m_bSeenStateDirty = true;
  return true;
}

void ZVelmor3::FindTie() {
  m_pTie = nullptr;
  ZGROUP* group = m_pBaseGeom->GetParentGroup();
  for (ZBaseGeom* child = group ? group->GetFirstChild() : nullptr; child; child = child->GetNextSibling())
    if (ZGEOM* geom = child->GetGeom(); geom && geom->IsKindOf<ZTie>()) m_pTie = static_cast<ZTie*>(geom);
}

void ZVelmor3::UpdateTie() {
  if (!m_pTie) return;
  const bool hidden = (m_nStanceFlags & kStanceHidden) != 0;
  const bool otherOutfit = m_rCurrentOutfit != m_rDefaultOutfit;
  m_pTie->SetFirstHideFlag(IsInFirstPersonCamera() || hidden || otherOutfit);
  m_pTie->SetSecondHideFlag(otherOutfit || hidden);
}

bool ZVelmor3::CanTakeClothesFrom(ZGEOM* owner) {
  if (!owner || m_bChangingClothes || !IsNotDragging()) return false;
  ZVec3 at;
  owner->GetWorldPosition(at);
  m_pBaseGeom->WorldToLocalPoint(at);
  if (at.y > kClothesReachHeight) return false;

  ZGEOMREF candidate = 0;
  if (owner->IsKindOf<ZWQ3Actor>()) {
    const auto* actor = static_cast<const ZWQ3Actor*>(owner);
    if (!(actor->IsDown() || actor->IsDead()) || !actor->m_bClothesAvailable) return false;
    candidate = actor->m_rDisguise;
  } else if (owner->IsKindOf<ZWQ3ClothBundle>()) {
    candidate = static_cast<const ZWQ3ClothBundle*>(owner)->m_rOwner;
  } else {
    return false;
  }
  const ZWQ3WqAs* next = AsOutfit(GetGeomFromRef(candidate));
  if (!next || candidate == m_rCurrentOutfit) return false;
  const ZWQ3WqAs* worn = AsOutfit(GetGeomFromRef(m_rCurrentOutfit));
  if (!worn) {
    Log("Player: he wears no outfit; no clothes can be taken\n");
    return false;
  }
  return next->m_eDressQuality != worn->m_eDressQuality;
}

bool ZVelmor3::CanReachBody(ZGEOM* owner) {
  if (!owner || !owner->IsKindOf<ZWQ3Actor>() || !IsNotDragging()) return false;
  if (QueryMoveSpeed() != 0.0f) return false;
  const auto* actor = static_cast<const ZWQ3Actor*>(owner);
  if (actor->m_bBodyHolder && (!(actor->IsDown() || actor->IsDead()) || (actor->m_nBodyHandling & 0x80u) == 0))
    return false;
  ZVec3 at;
  owner->GetWorldPosition(at);
  m_pBaseGeom->WorldToLocalPoint(at);
  return at.y <= kClothesReachHeight;
}

bool ZVelmor3::HeldItemsFitOutfit() {
  const std::int32_t rightType = HandItemType(GetRightHandItem());
  if (rightType == kRemoteTrigger || rightType == kFibreWire) return true;
  ZItemWeapon* right = GetRightHandWeapon();
  ZItemWeapon* left = GetLeftHandWeapon();
  if (!right && !left) return true;
  const ZWQ3WqAs* outfit = AsOutfit(GetGeomFromRef(m_rCurrentOutfit));
  if (!outfit) return false;
  if (right && !OutfitAllows(*outfit, *right)) return false;
  return !left || OutfitAllows(*outfit, *left);
}

}  // namespace vq
