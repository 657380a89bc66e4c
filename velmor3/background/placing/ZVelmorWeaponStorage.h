// ZVelmorWeaponStorage ("ZGEOM_ZVelmorWeaponStorage", "ZVelmorWeaponStorage"): the weapon
// storage box of the player's hideout or of a guard quarter, an event on the box's geom. The
// player puts the weapon in his right hand into it; the box keeps the weapons that lie inside
// it.
//
// This is the least of the level's weapon storages the player needs: its capacity, the weapons
// stored (saved), the acceptance test, the refresh that forgets the weapons taken out and the
// storing itself.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/geomsbase/buffers/ZSceneRefs.h"
#include "engine/geomsbase/events/ZBaseConRout.h"

namespace vq {

class ZGEOM;
class ZItem;

class ZVelmorWeaponStorage final : public CBaseEvent<ZGEOM> {
 public:
  static constexpr std::int32_t kDefaultCapacity = 8;

  const RTP::cDescriptor* GetPropertyDescriptor() const override;

  // Whether the weapon may go in: not while the player holds a pistol pair (`dualPair`), not
  // when it is stored already or the box is full.
  bool Accepts(const ZItem* weapon, bool dualPair) const;
  // Forgets the stored weapons that are gone, held by someone or no longer inside the box.
  void Refresh();
  // Stores the weapon; false, with a log line, for none, one stored already or a full box.
  bool StoreWeapon(ZItem* weapon);
  bool IsStored(ZGEOMREF weapon) const;
  bool IsFull() const { return std::int32_t(m_Stored.size()) >= m_nCapacity; }

  std::int32_t m_nCapacity = kDefaultCapacity;  // weapons the box holds (level data)
  std::vector<ZGEOMREF> m_Stored;               // saved
};

// The geom's "ZVelmorWeaponStorage" event; null when it has none.
ZVelmorWeaponStorage* FindWeaponStorage(ZGEOM* geom);

}  // namespace vq
