// The player's chamber action (see the header).
#include "velmor3/characters/zvelmor3actions/items/ZVelmorActionChamberItem.h"

#include "common/basic/ZAssert.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/geomsextend/animation/controller/ActiveAnimation.h"
#include "engine/geomsextend/animation/database/ZAnimHeader.h"
#include "engine/geomsextend/animation/linked/ZLNKOBJ.h"
#include "engine/geomsextend/hands/ZLNKWHANDS.h"
#include "engine/geomsextend/hands/actions/ZItemActionSupport.h"
#include "engine/geomsextend/items/ZItemTemplateWeapon.h"
#include "engine/geomsextend/items/ZItemWeapon.h"
#include "engine/serializerlib/ISerializerStream.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"
#include "velmor3/items/ZWQ3ItemWeapon.h"

namespace vq {

namespace chamberitem {

// The weapon model's own chamber animation.
constexpr const char* kModelChamberAnimation = "/Movement/Chamber";

// Null when the weapon has no such part or the part is not animated. Begin then plays nothing and
// chambers the round at once.
ZLNKOBJ* ChamberModel(ZItemWeapon& weapon) {
  ZGEOM* model = weapon.FindByPath("Ground01");
  return model && model->IsKindOf<ZLNKOBJ>() ? static_cast<ZLNKOBJ*>(model) : nullptr;
}

}  // namespace chamberitem

ZVelmorActionChamberItem::ZVelmorActionChamberItem(std::int32_t actionId, ZLNKWHANDS* actor, ZIKHAND* hand)
    : ZLnkAction(actionId), m_pActor(actor), m_pHand(hand) {
  VQ_ASSERT_MSG(actor && hand, "ZVelmorActionChamberItem: no actor or hand");
}

// A pistol pair is tested before the weapon type, so both guns use the handgun animation of this
// action's hand. A missing template and types without a case of their own end up there too.
const Animation::Header* ZVelmorActionChamberItem::SelectPlayerAnimation(ZItemWeapon& weapon) const {
  const ZLNKWHANDS::SharedAnimIds& shared = ZLNKWHANDS::GetSharedAnimationIds();
  // The side comes from comparing hand pointers, not from the action id; a hand that is not the
  // actor's right one counts as left.
  const bool right = m_pHand == m_pActor->GetRightHandIK();
  const ZItemTemplateWeapon* templ = weapon.GetWeaponTemplate();
  const bool dual = m_pActor->IsKindOf<ZVelmor3>() && static_cast<ZVelmor3*>(m_pActor)->IsDualWieldingPistols();
  ZAnimSlotId id = -1;
  if (dual || !templ) {
    id = right ? shared.chamberHandgunRight : shared.chamberHandgunLeft;
  } else {
    switch (templ->GetWeaponType()) {
      case WT_MACHINEGUN:
      case WT_RIFLE:
        id = shared.chamberRifle;
        break;
      case WT_PUMPGUN:
        id = shared.chamberPumpgun;
        break;
      case WT_SHOTGUN:
        id = shared.chamberShotgun;
        break;
      case WT_ROCKETLAUNCHER:
        id = shared.chamberRocketLauncher;
        break;
      case WT_GRENADE:
        id = shared.chamberGrenade;
        break;
      default:
        id = right ? shared.chamberHandgunRight : shared.chamberHandgunLeft;
        break;
    }
  }
  // A negative id means the shared table has no such animation; null makes Begin chamber without
  // one.
  return id < 0 ? nullptr : m_pActor->GetAnimation(id);
}

// Returns true only while an animation is left to wait for. Without a weapon in the hand it ends
// with nothing changed; without an animation or a channel it chambers now and returns
// ChamberDone's false.
bool ZVelmorActionChamberItem::Begin() {
  ZItem* item = itemaction::HandItem(m_pHand);
  if (!item || !item->IsKindOf<ZItemWeapon>()) return false;
  auto* weapon = static_cast<ZItemWeapon*>(item);
  // Kept as a reference, so OnAnimationEvent can find out whether the weapon still exists half an
  // animation later.
  m_rWeapon = GetRefFromGeom(weapon);
  const Animation::Header* anim = nullptr;
  if (ZLNKOBJ* model = chamberitem::ChamberModel(*weapon)) {
    const bool dual = m_pActor->IsKindOf<ZVelmor3>() && static_cast<ZVelmor3*>(m_pActor)->IsDualWieldingPistols();
    // The model's own animation is skipped for a pistol pair; the player's is still selected
    // below.
    if (!dual)
      if (const Animation::Header* own = model->GetAnimationByName(chamberitem::kModelChamberAnimation))
        model->PlayAnimationDefault(own, itemaction::kPlayFlags);
    anim = SelectPlayerAnimation(*weapon);
  }
  // Also reached when there was no model, since anim is then still null.
  if (!anim) return ChamberDone(weapon);
  m_pChannel = m_pActor->PlayAnimationDefault(anim, itemaction::kPlayFlags);
  if (!m_pChannel) return ChamberDone(weapon);
  // Half of the last frame index: a 31-frame animation calls back at frame 15.
  itemaction::AddActionCallback(m_pChannel, float(anim->m_nFrames - 1) * 0.5f);
  // Set only once a callback is due, because ChamberDone is what puts the state back to IS_NORMAL.
  weapon->SetState(ITEMSTATE(kChamberingState));
  return true;
}

bool ZVelmorActionChamberItem::OnAnimationEvent() {
  ZGEOM* geom = GetGeomFromRef(m_rWeapon);
  ChamberDone(geom && geom->IsKindOf<ZItemWeapon>() ? static_cast<ZItemWeapon*>(geom) : nullptr);
  return false;
}

// The shared end of both paths, called directly by Begin or later by OnAnimationEvent. The false
// it returns ends the action in either case.
bool ZVelmorActionChamberItem::ChamberDone(ZItemWeapon* weapon) {
  const ZItemTemplateWeapon* templ = weapon ? weapon->GetWeaponTemplate() : nullptr;
  VQ_ASSERT_MSG(templ && templ->IsFirearm() && weapon->GetAmmoTemplate(),
                "ZVelmorActionChamberItem::ChamberDone: no firearm with a round to chamber");
  if (!weapon) return false;
  weapon->SetTriggerDown(true);
  if (weapon->IsKindOf<ZWQ3ItemWeapon>()) static_cast<ZWQ3ItemWeapon*>(weapon)->m_bNeedsChamber = false;
  weapon->SetState(IS_NORMAL);
  // Sent last, so whoever hears the message finds the weapon already in its normal state.
  itemaction::SendToCharacter(*m_pActor, itemaction::MSG_ChamberDone);
  return false;
}

// The order of the fields is the saved layout. The character comes first because the hand and the
// channel are looked up through it. Everything is read into locals, so a failed load leaves the
// four members as they were.
bool ZVelmorActionChamberItem::Serialize(ISerializerStream& stream, bool saving) {
  if (!ZLnkAction::Serialize(stream, saving)) return false;
  ZLNKWHANDS* actor = m_pActor;
  ZIKHAND* hand = m_pHand;
  ZGEOMREF weapon = m_rWeapon;
  Animation::ActiveAnimation* channel = m_pChannel;
  if (!itemaction::SerializeCharacterRef(stream, "pActor", saving, actor) || !actor ||
      !SerializeHandRef(stream, saving, *actor, hand) || !itemaction::SerializeItemRef(stream, "pItem", weapon) ||
      !SerializeActiveAnimationRef(stream, saving, *actor, channel))
    return false;
  if (!saving) {
    ZGEOM* geom = GetGeomFromRef(weapon);
    // A reference of 0 is accepted as no weapon; any other must resolve to a ZItemWeapon or the
    // load fails.
    if (weapon != 0 && !(geom && geom->IsKindOf<ZItemWeapon>())) return false;
    m_pActor = actor, m_pHand = hand, m_rWeapon = weapon, m_pChannel = channel;
  }
  return true;
}

}  // namespace vq
