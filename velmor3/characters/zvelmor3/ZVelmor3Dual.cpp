// The player's dual weapons: a pistol pickup of the pair type (item type 3) stands for two
// custom pistols (type 2) held one in each hand. Each pair template has one record with its
// two instances, made once under the player's group and reused, and the rounds each instance
// had when the pair was last put away, so that a pair taken out again starts from them.
// While the pair is in the hands, m_pDualPartner is the pickup weapon; while it is put away,
// the pickup weapon carries the pair's rounds.
#include <cstdint>
#include <string>

#include "common/basic/ZLog.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/geomsextend/items/ZItem.h"
#include "engine/geomsextend/items/ZItemTemplateWeapon.h"
#include "engine/geomsextend/items/ZItemWeapon.h"
#include "velmor3/background/inventory/CInventory.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"
#include "velmor3/items/ZWQ3ItemWeapon.h"

namespace vq {

namespace velmor3dual {

constexpr std::int32_t kTypeCustomPistol = 2;
constexpr std::int32_t kActionDestroyDualWeapons = 0x10000037;

// Resolves the reference afresh on each call and gives null when it names no geom or one that is
// not a weapon. The pair code keeps references, not pointers, and relies on this test to notice an
// instance that is gone.
ZItemWeapon* WeaponOf(ZGEOMREF ref) {
  ZGEOM* geom = GetGeomFromRef(ref);
  return geom && geom->IsKindOf<ZItemWeapon>() ? static_cast<ZItemWeapon*>(geom) : nullptr;
}

std::int32_t RoundsOf(const ZItemWeapon* weapon) {
  return weapon ? std::int32_t(weapon->m_RoundsInClip) : 0;
}

}  // namespace velmor3dual


ZVelmor3::SDualWeaponPair* ZVelmor3::FindDualWeaponPair(ZGEOMREF weaponTemplate) {
  for (int i = 0; i < m_nDualWeaponPairs; ++i)
    if (m_aDualWeaponPairs[i].weaponTemplate == weaponTemplate) return &m_aDualWeaponPairs[i];
  return nullptr;
}

// Finds the record by a weapon in hand rather than by template. An empty reference, as from an
// empty hand, is turned away first so that it cannot match a slot not filled yet.
ZVelmor3::SDualWeaponPair* ZVelmor3::FindDualPairOf(ZGEOMREF instance) {
  if (!instance) return nullptr;
  for (int i = 0; i < m_nDualWeaponPairs; ++i)
    if (m_aDualWeaponPairs[i].first == instance || m_aDualWeaponPairs[i].second == instance)
      return &m_aDualWeaponPairs[i];
  return nullptr;
}

// Finds or makes the record of the template, then fills its two slots. When it gives up inside the
// loop or before it, both outputs are still null from the first line, so a caller never gets half
// a pair that way.
bool ZVelmor3::GetDualWeaponPair(ZItemTemplateWeapon* weaponTemplate, ZItemWeapon*& first, ZItemWeapon*& second) {
  first = second = nullptr;
  if (!weaponTemplate) return false;
  const ZGEOMREF templRef = GetRefFromGeom(weaponTemplate);
  SDualWeaponPair* pair = FindDualWeaponPair(templRef);
  if (!pair) {
    // The new record is written at index m_nDualWeaponPairs, so the count must be below the
    // capacity before anything is stored.
    if (m_nDualWeaponPairs >= kMaxDualWeaponPairs) {
      Log("Player: %d dual weapon pairs are held already; the pair of \"%s\" is refused", kMaxDualWeaponPairs,
          weaponTemplate->GetBaseGeom()->GetDisplayName());
      return false;
    }
    SDualWeaponPair made;
    made.weaponTemplate = templRef;
    // The record is registered before its instances exist. If making one fails below, the next
    // call finds this record and fills what is missing instead of using up another place.
    m_aDualWeaponPairs[m_nDualWeaponPairs++] = made;
    pair = &m_aDualWeaponPairs[m_nDualWeaponPairs - 1];
  }
  // An instance deleted elsewhere is made again.
  ZGROUP* group = m_pBaseGeom->GetParentGroup();
  // The loop runs over the addresses of the slots, so that a new reference lands in the record
  // itself. A slot with a living weapon is left alone, and the remembered rounds are not touched.
  for (ZGEOMREF* slot : {&pair->first, &pair->second}) {
    if (velmor3dual::WeaponOf(*slot)) continue;
    // Without a parent group nothing is created, and the null item ends in the same refusal as a
    // template that makes no weapon.
    ZItem* item = group ? weaponTemplate->CreateItem(group, kItemCreateTag, false, false) : nullptr;
    if (!item || !item->IsKindOf<ZItemWeapon>()) {
      Log("Player: the dual weapon template \"%s\" makes no weapon", weaponTemplate->GetBaseGeom()->GetDisplayName());
      return false;
    }
    // The mark is read by EntryEquipper::Clips, which gives a marked instance the same four basic
    // clips as a custom pistol.
    if (item->IsKindOf<ZWQ3ItemWeapon>()) static_cast<ZWQ3ItemWeapon*>(item)->m_bDualInstance = true;
    *slot = GetRefFromGeom(item);
  }
  first = velmor3dual::WeaponOf(pair->first);
  second = velmor3dual::WeaponOf(pair->second);
  return first && second;
}

// With keepFirst the first instance stays where it is, which PutAwayDualSecond uses to empty the
// left hand alone. A template without a record, a null reference included, changes nothing, so
// callers may pass the 0 they have when no pair was found.
void ZVelmor3::DetachDualWeaponPair(ZGEOMREF weaponTemplate, bool keepFirst) {
  const SDualWeaponPair* pair = FindDualWeaponPair(weaponTemplate);
  if (!pair) return;
  // An instance still in a hand leaves the hand first; held by nobody, it leaves his
  // inventory too (the pickup weapon stands for the pair there).
  auto detach = [this](ZGEOMREF ref) {
    if (ref && GetRefFromGeom(GetRightHandItem()) == ref) AttachToRightHand(0);
    if (ref && GetRefFromGeom(GetLeftHandItem()) == ref) AttachToLeftHand(0);
    if (ZItemWeapon* weapon = velmor3dual::WeaponOf(ref)) {
      weapon->SetState(IS_HIDE);
      // The reference is looked up again after the state change, and the holder is cleared only
      // while it still names this weapon.
      if (GetGeomFromRef(ref) == weapon) weapon->SetHolder(0, nullptr, true, true);
      if (ContainsItem(ref)) SendMessageTo(this, RemoveItemFromInventoryMessage(), ref);
    }
  };
  if (!keepFirst) detach(pair->first);
  detach(pair->second);
}

// Overwrites the remembered count with what is in the clip now, so it has to run before the clip
// is emptied. The remembered counts are targets for the next loading, not a stock of their own:
// the real rounds lie in the pickup's clip and in the ammunition item. A weapon that is not in
// this pair is ignored.
void ZVelmor3::StoreDualRounds(ZGEOMREF weaponTemplate, ZItemWeapon* instance) {
  SDualWeaponPair* pair = FindDualWeaponPair(weaponTemplate);
  const ZGEOMREF ref = GetRefFromGeom(instance);
  if (!pair || !ref) return;
  if (pair->first == ref) pair->firstRounds = velmor3dual::RoundsOf(instance);
  if (pair->second == ref) pair->secondRounds = velmor3dual::RoundsOf(instance);
}

std::int32_t ZVelmor3::GetDualRounds(ZGEOMREF weaponTemplate, const ZItemWeapon* instance) {
  const SDualWeaponPair* pair = FindDualWeaponPair(weaponTemplate);
  const ZGEOMREF ref = GetRefFromGeom(instance);
  if (!pair || !ref) return 0;
  if (pair->first == ref) return pair->firstRounds;
  if (pair->second == ref) return pair->secondRounds;
  return 0;
}

// Deals the pickup's rounds out to the two instances. The remembered counts say how many each
// should get, the pickup's clip and the carried ammunition say how many there are, and what is
// left over goes to the ammunition. The caller sets the instances' clips from a and b.
void ZVelmor3::SplitDualAmmo(ZItemWeapon* weapon, ZItemWeapon* first, std::int32_t& a, ZItemWeapon* second,
                             std::int32_t& b) {
  a = b = 0;
  if (!weapon || !first) return;
  ZItemTemplateWeapon* pairTemplate = first->GetWeaponTemplate();
  const ZGEOMREF templRef = GetRefFromGeom(pairTemplate);
  const std::int32_t r = velmor3dual::RoundsOf(weapon);
  a = GetDualRounds(templRef, first);
  b = second ? GetDualRounds(templRef, second) : 0;
  // Uneven counts are levelled, with an odd round going to the first: 7 and 4 make 11, so b
  // becomes 5 and a becomes 6.
  if (second && a != b) {
    const std::int32_t sum = a + b;
    b = sum / 2;
    a = b + sum % 2;
  }
  ZItemAmmo* ammo = pairTemplate ? FindAmmoForWeapon(first) : nullptr;
  // The pickup holds less than wanted, so the ammunition makes up the rest. Wanting 11 with 8 in
  // the pickup and 30 carried, the total is 38 and 27 stay carried. With 2 carried the total is
  // 10: the ammunition goes to 0 and each instance gets 5.
  if (r < a + b) {
    const std::int32_t total = r + (ammo ? std::int32_t(ammo->GetRounds()) : 0);
    if (total < a + b) {
      if (ammo) ammo->SetRounds(0);
      b = total / 2;
      a = total - b;
    } else if (ammo) {
      ammo->SetRounds(std::uint32_t(total - (a + b)));
    }
  } else {
    // The pickup covers the wanted rounds, and the surplus needs an ammunition item to go into:
    // with 20 in the pickup and 11 wanted, 9 are added to it.
    if (!ammo && pairTemplate) {
      ammo = CreateAmmoItem(*this, *pairTemplate);
      if (ammo) AddItem(GetRefFromGeom(ammo));
    }
    if (ammo) ammo->SetRounds(ammo->GetRounds() + std::uint32_t(r - (a + b)));
  }
  // The rounds now belong to the instances and the ammunition. Left in the pickup, they would be
  // counted twice when CollectPairRounds adds the instances' rounds to it.
  weapon->SetRoundsInClip(0);
}

// The template of a custom pistol he carries comes before the one from the weapons group.
// EntryEquipper asks here too, so equipping and drawing choose the pair by the same rule. The
// callers check for null.
ZItemTemplateWeapon* ZVelmor3::FindPairPistolTemplate() {
  if (ZItem* carried = FindItemByType(velmor3dual::kTypeCustomPistol); carried && carried->IsKindOf<ZItemWeapon>())
    return static_cast<ZItemWeapon*>(carried)->GetWeaponTemplate();
  return FindWeaponTemplateByType(m_rWeaponsGroup, velmor3dual::kTypeCustomPistol);
}

bool ZVelmor3::TakeDualPair(ZItemWeapon* pickup, bool atOnce) {
  if (!pickup || !IsPistolPickup(pickup)) return false;
  if (IsSuitcase(GetLeftHandItem(), false)) return TakeDualPairFromSuitcase(pickup, atOnce);
  PutAwayBoth();
  ZItemTemplateWeapon* pistol = FindPairPistolTemplate();
  if (!pistol) {
    Log("Player: no custom pistol template for the pistol pair \"%s\"", pickup->GetBaseGeom()->GetDisplayName());
    return false;
  }
  if (GetDraggedBody() != 0) EndDrag(nullptr);
  ZItemWeapon* first = nullptr;
  ZItemWeapon* second = nullptr;
  if (!GetDualWeaponPair(pistol, first, second)) return false;
  // Set only once both instances exist, so a failure above does not name this pickup as the
  // partner.
  m_pDualPartner = GetRefFromGeom(pickup);
  // At once, the instances go straight into the hands and must be made visible here, since
  // DetachDualWeaponPair left them in IS_HIDE. Otherwise the two item actions bring them in. The
  // rounds are dealt out right away in both cases.
  if (atOnce) {
    AttachToRightHand(GetRefFromGeom(first));
    AttachToLeftHand(GetRefFromGeom(second));
    first->SetState(IS_NORMAL);
    second->SetState(IS_NORMAL);
  } else {
    DoItemAction(kActGetRight, GetRefFromGeom(first));
    DoItemAction(kActGetLeft, GetRefFromGeom(second));
  }
  std::int32_t a = 0, b = 0;
  SplitDualAmmo(pickup, first, a, second, b);
  first->SetRoundsInClip(std::uint32_t(a));
  second->SetRoundsInClip(std::uint32_t(b));
  return true;
}

// The rounds of the pair's instances go back into the record and onto the partner weapon.
static void CollectPairRounds(ZVelmor3& player, ZGEOMREF templRef, ZItemWeapon* first, ZItemWeapon* second,
                              ZItemWeapon* partner) {
  // Adding to the partner's clip works because SplitDualAmmo emptied it: 6 and 5 in the hands
  // bring it from 0 to 11. A null instance is skipped and keeps its remembered count. The
  // instances' own clips are left as they are, and TakeDualPair overwrites them next time.
  std::int32_t sum = 0;
  for (ZItemWeapon* instance : {first, second}) {
    if (!instance) continue;
    player.StoreDualRounds(templRef, instance);
    sum += velmor3dual::RoundsOf(instance);
  }
  if (partner) partner->SetRoundsInClip(partner->m_RoundsInClip + std::uint32_t(sum));
}

bool ZVelmor3::PutAwayDual(bool atOnce) {
  ZItemWeapon* partner = velmor3dual::WeaponOf(m_pDualPartner);
  // With the pickup gone there is nothing to carry the rounds, so the link is cleared and the
  // hands are left alone.
  if (!partner) {
    m_pDualPartner = 0;
    return false;
  }
  // While another action runs nothing has changed yet, and the call can be repeated later.
  if (GetCurrentActionId() != 0) return false;
  ZItemWeapon* right = GetRightHandWeapon();
  ZItemWeapon* left = GetLeftHandWeapon();
  if (IsSuitcase(GetLeftHandItem(), false) && right && !left) return PutAwayDualFirst(right, atOnce);
  // Either hand can lead to the record, so a pair with one instance left in the hands is still
  // found.
  const SDualWeaponPair* pair = FindDualPairOf(GetRefFromGeom(right));
  if (!pair) pair = FindDualPairOf(GetRefFromGeom(left));
  const ZGEOMREF templRef = pair ? pair->weaponTemplate : 0;
  CollectPairRounds(*this, templRef, right, left, partner);
  if (atOnce) {
    AttachToRightHand(0);
    AttachToLeftHand(0);
    m_bItemStoredRight = m_bItemStoredLeft = true;
    DetachDualWeaponPair(templRef, false);
  } else {
    DoItemAction(kActPutRight, 0);
    if (left) DoItemAction(kActPutLeft, 0);
    if (ZLnkAction* destroy = CreateAction(velmor3dual::kActionDestroyDualWeapons)) StartAction(destroy);
  }
  // The link is cut here even when the put-away actions were only just started. The rounds were
  // collected above, so nothing later needs the partner.
  m_pDualPartner = 0;
  return true;
}

// Reached from PutAwayDual when the left hand holds a suitcase. A refused call is logged, changes
// nothing and still returns true. The second instance is passed on as null, so its remembered
// count survives.
bool ZVelmor3::PutAwayDualFirst(ZItem* rightWeapon, bool atOnce) {
  if (!rightWeapon || !rightWeapon->IsKindOf<ZWQ3ItemWeapon>() || IsCustomPistolGeom(GetLeftHandItem())) {
    Log("Player: the first half of a pistol pair is put away only from the right hand, beside no pistol");
    return true;
  }
  auto* weapon = static_cast<ZItemWeapon*>(rightWeapon);
  const SDualWeaponPair* pair = FindDualPairOf(GetRefFromGeom(weapon));
  const ZGEOMREF templRef = pair ? pair->weaponTemplate : 0;
  CollectPairRounds(*this, templRef, weapon, nullptr, velmor3dual::WeaponOf(m_pDualPartner));
  if (atOnce) {
    AttachToRightHand(0);
    DetachDualWeaponPair(templRef, false);
  } else {
    DoItemAction(kActPutRight, 0);
    if (ZLnkAction* destroy = CreateAction(velmor3dual::kActionDestroyDualWeapons)) StartAction(destroy);
  }
  m_pDualPartner = 0;
  m_bItemStoredRight = true;
  return true;
}

// Puts away the left pistol alone while the right one stays out. m_pDualPartner therefore remains
// set, and PutAwayDual can later collect the right pistol's rounds through it. As in
// PutAwayDualFirst, a refusal returns true.
bool ZVelmor3::PutAwayDualSecond(ZItem* leftWeapon, bool atOnce) {
  if (!leftWeapon || !leftWeapon->IsKindOf<ZItemWeapon>() || !IsCustomPistolGeom(GetRightHandItem())) {
    Log("Player: the second half of a pistol pair is put away only beside its pistol");
    return true;
  }
  auto* weapon = static_cast<ZItemWeapon*>(leftWeapon);
  const SDualWeaponPair* pair = FindDualPairOf(GetRefFromGeom(weapon));
  const ZGEOMREF templRef = pair ? pair->weaponTemplate : 0;
  StoreDualRounds(templRef, weapon);
  // The left pistol's rounds go to the carried ammunition and not into the pickup's clip: 30
  // carried and 5 in the pistol make 35.
  if (ZItemAmmo* ammo = FindAmmoForWeapon(velmor3dual::WeaponOf(m_pDualPartner)))
    ammo->SetRounds(ammo->GetRounds() + std::uint32_t(velmor3dual::RoundsOf(weapon)));
  if (atOnce) {
    AttachToLeftHand(0);
    DetachDualWeaponPair(templRef, true);
  } else {
    DoItemAction(kActPutLeft, 0);
    if (ZLnkAction* destroy = CreateAction(velmor3dual::kActionDestroyDualWeapons)) StartAction(destroy);
  }
  m_bItemStoredLeft = true;
  return true;
}

// The pair leaves the hands at once and the partner weapon comes into the right hand.
ZItemWeapon* ZVelmor3::ReleaseDualPairToPartner() {
  ZItemWeapon* partner = velmor3dual::WeaponOf(m_pDualPartner);
  ZItemWeapon* right = GetRightHandWeapon();
  const SDualWeaponPair* pair = FindDualPairOf(GetRefFromGeom(right));
  const ZGEOMREF templRef = pair ? pair->weaponTemplate : 0;
  CollectPairRounds(*this, templRef, right, nullptr, partner);
  // The instances leave the hands before the partner is attached, so that the right hand is free
  // for it.
  DetachDualWeaponPair(templRef, false);
  if (partner) {
    AttachToRightHand(GetRefFromGeom(partner));
    partner->SetState(IS_NORMAL);
  }
  m_pDualPartner = 0;
  m_bItemStoredRight = true;
  // Null tells DropDualPair and ThrowDualPair that there is no weapon to let go of, though the
  // pair has been detached all the same.
  return partner;
}

// What is dropped is the pickup with the collected rounds. The instances stay behind, hidden, for
// the next pair of this template.
void ZVelmor3::DropDualPair() {
  if (ReleaseDualPairToPartner()) DoItemAction(kActDropRight, 0);
}

void ZVelmor3::ThrowDualPair() {
  if (ZItem* partner = ReleaseDualPairToPartner()) StartThrowItem(partner);
}

}  // namespace vq
