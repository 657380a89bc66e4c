// The player's bookkeeping around the engine's item actions (see the header).
#include "velmor3/characters/zvelmor3actions/items/ZVelmorItemActions.h"

#include "common/basic/ZAssert.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsextend/hands/ZIKHAND.h"
#include "engine/geomsextend/hands/ZLNKWHANDS.h"
#include "engine/geomsextend/hands/actions/ZItemActionSupport.h"
#include "engine/geomsextend/items/ZItem.h"
#include "engine/geomsextend/items/ZItemTemplate.h"
#include "engine/geomsextend/items/ZItemWeapon.h"
#include "velmor3/background/itemwatch/ZItemWatch.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"
#include "velmor3/gui/ZOSD.h"
#include "velmor3/levelcontrol/ZWQ3LevelControl.h"
#include "velmor3/velmor3/ZWQ3GameData.h"

namespace vq {

namespace velmoritemactions {

constexpr std::int32_t kTypeCustomPistol = 2;
constexpr std::int32_t kTypeDualPistolHalf = 3;

// Null for no character or one that is not the player; callers then skip the player's share of the
// bookkeeping.
ZVelmor3* PlayerOf(ZLNKWHANDS* character) {
  return character && character->IsKindOf<ZVelmor3>() ? static_cast<ZVelmor3*>(character) : nullptr;
}

// The HUD shows the weapon whose item type the template's name gives.
void ShowWeaponOfTemplate(ZOSD& hud, const ZItem& item) {
  const ZItemTemplate* templ = item.GetTemplate();
  if (!templ) return;
  // Without game data the type passed on is -1; an item without a template leaves the HUD as it
  // was.
  const std::int32_t type = g_pGameData ? g_pGameData->GetItemTypeByName(templ->GetBaseGeom()->GetDisplayName()) : -1;
  hud.ShowWeapon(type);
}

}  // namespace velmoritemactions

using namespace velmoritemactions;

bool ZVelmorActionGetItem::OnAnimationEvent() {
  // The HUD is told before the engine's step, and that step's result decides what is returned.
  if (ZOSD* hud = CurrentHud())
    if (ZItem* item = GetItem()) ShowWeaponOfTemplate(*hud, *item);
  return ZActionGetItem::OnAnimationEvent();
}

bool ZVelmorActionPutItem::OnAnimationEvent() {
  if (ZOSD* hud = CurrentHud()) {
    // Read before the engine's step at the end, while the item is still in the hand.
    ZItem* item = itemaction::HandItem(m_pHand);
    VQ_ASSERT_MSG(item != nullptr, "ZVelmorActionPutItem: the hand holds no item");
    if (item) {
      if (GetActionId() == ZLNKWHANDS::kActPutRight) hud->HideWeapon();
      ZVelmor3* player = PlayerOf(m_pCharacter);
      // A weapon put away from the left hand skips this block, so the remembered type and the
      // crosshair stay.
      if (item->IsKindOf<ZItemWeapon>() && m_pHand == m_pCharacter->GetRightHandIK()) {
        ZWQ3GameData* data = ZWQ3GameData::Get();
        if (data && data->m_pLevelControl) data->m_pLevelControl->OnItemPut(item);
        hud->ShowCrosshair(false);
        std::int32_t type = ZVelmor3::HandItemType(item);
        // A single pistol of type 2 is remembered as 3 when he has a pair.
        if (type == kTypeCustomPistol && player && player->HasDualWeapons()) type = kTypeDualPistolHalf;
        // When the HUD already remembers a pair and he is still wielding it, the type is left
        // alone, so putting one half away does not overwrite 3.
        const bool keepDual = hud->m_nCurrentWeapon == kTypeDualPistolHalf && player && player->IsDualWieldingPistols();
        if (!keepDual) hud->m_nCurrentWeapon = type;
      }
      if (GetActionId() == ZLNKWHANDS::kActPutLeft && player) player->m_bDualWieldPaused = 0;
    }
  }
  return ZActionPutItem::OnAnimationEvent();
}

bool ZVelmorActionPickupItem::OnAnimationEvent() {
  // The engine's result is dropped: each path below returns false.
  ZActionPickupItem::OnAnimationEvent();
  ZItem* item = GetItem();
  ZIKHAND* hand = GetActionId() == ZLNKWHANDS::kActPickupLeft ? m_pCharacter->GetLeftHandIK()
                                                                : m_pCharacter->GetRightHandIK();
  // The item may exist without having reached the hand, so the hand itself is compared with it.
  if (!item || itemaction::HandItem(hand) != item) return false;
  if (GetActionId() == ZLNKWHANDS::kActPickupRight)
    if (ZOSD* hud = CurrentHud()) hud->ShowHeldItem(GetRefFromGeom(item));
  if (ZVelmor3* player = PlayerOf(m_pCharacter)) player->OnItemTaken(item);
  return false;
}

bool ZVelmorActionDropItem::OnAnimationEvent() {
  ZItem* item = itemaction::HandItem(m_pHand);
  VQ_ASSERT_MSG(item != nullptr, "ZVelmorActionDropItem: the hand holds no item");
  if (!item) return ZActionDropItem::OnAnimationEvent();
  if (ZOSD* hud = CurrentHud()) hud->HideHeldItem(GetRefFromGeom(item));
  // Taken before the engine's step so that the watch can be looked up afterwards without relying
  // on the old pointer.
  const ZGEOMREF ref = GetRefFromGeom(item);
  const bool done = ZActionDropItem::OnAnimationEvent();
  if (ZGEOM* dropped = GetGeomFromRef(ref))
    if (ZItemWatch* watch = FindItemWatch(dropped)) watch->NotifyPutAway(m_pCharacter);
  return done;
}

bool ZVelmorActionSwapItems::OnAnimationEvent() {
  // The engine's step first: the HUD shows what the right hand holds after the swap, not the
  // item that is leaving it.
  const bool done = ZActionSwapItems::OnAnimationEvent();
  if (ZOSD* hud = CurrentHud()) {
    ZItem* right = itemaction::HandItem(m_pRightHand);
    // An empty right hand and an item without a template both clear the HUD's weapon.
    if (right && right->GetTemplate())
      ShowWeaponOfTemplate(*hud, *right);
    else
      hud->HideWeapon();
  }
  return done;
}

void ZVelmorActionReloadItem::OnEnd() {
  if (ZVelmor3* player = PlayerOf(GetCharacter())) {
    // With a dual pair, the end of the right hand's reload leaves the pending flag set; with a
    // single weapon either hand clears it.
    if (!player->IsDualWieldingPistols() || GetActionId() == ZLNKWHANDS::kActReloadLeft) player->m_bReloadPending = false;
    player->m_bDualWieldPaused = 0;
  }
  ZActionReloadItem::OnEnd();
}

}  // namespace vq
