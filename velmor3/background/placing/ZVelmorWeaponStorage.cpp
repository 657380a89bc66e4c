/*
 * Keeps the list of weapons that lie in a storage box, as references in m_Stored. Accepts answers
 * whether a weapon may go in, StoreWeapon appends it, and Refresh drops the entries that no longer
 * hold. The list is not corrected by itself when a weapon is taken out, so IsFull and IsStored are
 * only as fresh as the last Refresh.
 */
#include "velmor3/background/placing/ZVelmorWeaponStorage.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "common/basic/ZLog.h"
#include "engine/eventsbase/services/ZEventSaveFields.h"
#include "engine/geomsbase/classes/ZRoutClassRegistry.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/geoms/ZGEOM.h"
#include "engine/geomsextend/items/ZItem.h"
#include "velmor3/background/placing/ZPlaceBomb.h"

namespace vq {

VQ_ROUTINE_CLASS(ZVelmorWeaponStorage, ZGEOM, ZVelmorWeaponStorage, 0, 0);

// The body is empty: the call to it makes the linker take in this object file, and the
// registration above with it.
void LinkPlacing() {}

const RTP::cDescriptor* ZVelmorWeaponStorage::GetPropertyDescriptor() const {
  static const RTP::cProperty kSaved[] = {eventsave::Field("m_Stored", &ZVelmorWeaponStorage::m_Stored)};
  static const RTP::cDescriptor kDescriptor{ZEventBase::GetPropertyDescriptor(), kSaved, int(std::size(kSaved))};
  return &kDescriptor;
}

bool ZVelmorWeaponStorage::IsStored(ZGEOMREF weapon) const {
  return weapon != 0 && std::find(m_Stored.begin(), m_Stored.end(), weapon) != m_Stored.end();
}

bool ZVelmorWeaponStorage::Accepts(const ZItem* weapon, bool dualPair) const {
  return weapon && !dualPair && !IsStored(GetRefFromGeom(weapon)) && !IsFull();
}

void ZVelmorWeaponStorage::Refresh() {
  ZGEOM* owner = GetOwner();
  if (!owner) return;
  ZMat3 rotation;
  ZVec3 origin;
  owner->GetWorldTransform(rotation, origin);
  const ZVec3 centre = owner->GetBaseGeom()->GetCenter();
  const ZVec3 half = owner->GetBaseGeom()->GetSize();
  auto outside = [&](ZGEOMREF ref) {
    ZGEOM* geom = GetGeomFromRef(ref);
    if (!geom || !geom->IsKindOf<ZItem>() || static_cast<ZItem*>(geom)->GetHolderRef() != 0) return true;
    ZVec3 at, local;
    geom->GetWorldPosition(at);
    ZVec3::Sub(at, at, origin);
    // The inverse rotation brings the offset into the box's own axes, so a turned box can be
    // tested one axis at a time. With centre.x 10 and half.x 50, local.x from -40 to 60 counts as
    // inside, both ends included.
    ZMat3::InvRotateVec(local, at, rotation);
    return std::fabs(local.x - centre.x) > half.x || std::fabs(local.y - centre.y) > half.y ||
           std::fabs(local.z - centre.z) > half.z;
  };
  // remove_if moves the kept references to the front in their old order, and erase cuts off the
  // rest.
  m_Stored.erase(std::remove_if(m_Stored.begin(), m_Stored.end(), outside), m_Stored.end());
}

bool ZVelmorWeaponStorage::StoreWeapon(ZItem* weapon) {
  ZGEOM* owner = GetOwner();
  const char* name = owner ? owner->GetBaseGeom()->GetDisplayName() : "(none)";
  if (!weapon) {
    Log("Weapon storage \"%s\": there is no weapon to store\n", name);
    return false;
  }
  if (IsStored(GetRefFromGeom(weapon))) {
    Log("Weapon storage \"%s\": the weapon is stored already\n", name);
    return false;
  }
  if (IsFull()) {
    Log("Weapon storage \"%s\" is full; the weapon is not stored\n", name);
    return false;
  }
  // Only the reference is recorded and the weapon is not moved, so the next Refresh drops it again
  // unless it lies inside the box with no holder.
  m_Stored.push_back(GetRefFromGeom(weapon));
  return true;
}

ZVelmorWeaponStorage* FindWeaponStorage(ZGEOM* geom) {
  return geom ? dynamic_cast<ZVelmorWeaponStorage*>(geom->GetEventByName("ZVelmorWeaponStorage")) : nullptr;
}

}  // namespace vq
