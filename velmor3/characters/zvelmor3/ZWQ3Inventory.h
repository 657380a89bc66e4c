// ZWQ3Inventory: the fifth mixin of the player character, the player's one way to look into
// and add to the items he carries. It has no virtual operations.
//
// The items are held by the player's inventory event ("Inventory", made under
// "ZGEOM_Inventory" when he has none). The mixin keeps the address of that event's item list,
// which it asks the player for with "MSG_GETINVENTORYLISTPTR"; it adds and removes items by
// sending "MSG_ADDITEMTOINVENTORY" and "MSG_REMOVEITEMFROMINVENTORY" to the player, who passes
// them to the event. The event is held by its handle and checked on every use: once it is gone
// the mixin has no list until it asks again.
//
// References in the list may no longer resolve (an item deleted elsewhere): every walk skips
// them; a name look-up says so in the log.
//
// Nothing of the mixin is saved: the list is the event's, saved with it.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/geomsbase/buffers/ZSceneRefs.h"
#include "engine/zstdlib/math/ZVec.h"
#include "velmor3/background/inventory/CInventory.h"

namespace vq {

class ZItem;
class ZItemWeapon;
class ZVelmor3;

class ZWQ3Inventory {
 public:
  // The level's scene variables that name template groups, in the order they are searched.
  static constexpr int kTemplateGroupCount = 4;
  static const char* const kTemplateGroupNames[kTemplateGroupCount];

  // No event, no list.
  ZWQ3Inventory() = default;
  ZWQ3Inventory(const ZWQ3Inventory&) = delete;
  ZWQ3Inventory& operator=(const ZWQ3Inventory&) = delete;

  // Finds or makes the inventory event, resolves "WeaponsGroup" and asks for the list; the
  // cycle starts again at the first item.
  void Init();
  // Asks the player for the list's address again (null when nothing answers).
  void RefreshItemList();
  // The item list; null until asked for, or once its event is gone.
  ZInventoryList* GetItemList();

  // Whether the reference is carried (false without a list).
  bool ContainsItem(ZGEOMREF item);
  // Whether an item made from the template with that reference is carried.
  bool HasItemWithTemplate(ZGEOMREF templ);
  // The first carried item whose own name (or, `byTemplate`, its template's) equals `name`
  // without regard to case, a nameless geom reading "<NONAME>"; 0 when none. Asks for the list
  // when there is none.
  ZGEOMREF FindItemByName(const char* name, bool byTemplate);
  // The first carried game item of that item type; null when none. Asks for the list when
  // there is none.
  ZItem* FindItemByType(std::int32_t type);
  // The rounds of the first carried item of the type of the weapon's first ammunition; 0 when
  // none is carried or the weapon is no game weapon.
  std::int32_t CountAmmoForWeapon(const ZItemWeapon* weapon);
  // Whether a game weapon is carried; with `excludeCovert` the syringes and the fibre wire do
  // not count.
  bool HasWeapon(bool excludeCovert);
  // Sends every carried game weapon not in `keep` (null keeps none) out of the inventory.
  void RemoveWeaponsExcept(const std::vector<ZGEOMREF>* keep);
  // A new item from the template of that name in the level's template groups, given to the
  // player; null when no group holds it, or (unless `allowDuplicate`) when an item of that
  // template is carried already.
  ZItem* AddItemByTemplateName(const char* templateName, bool allowDuplicate);
  // The same for the template of an item type; null, with a log line, for a type outside the
  // item-type table.
  ZItem* AddItemByType(std::int32_t type, bool allowDuplicate);
  // An item is given to the player; a template is made into an item first; null for any other
  // geom.
  ZItem* AddItem(ZGEOMREF ref);
  // Per frame, while the controls are not locked and "CycleInventory" is pressed: selects the
  // carried item at the cycle index, or past the last one puts the hand items away; the index
  // then moves on, back to 0 past the end.
  void CycleInventory();

  // The cycle index: one for the whole program, 0 at start and again whenever a player is set
  // up (Init), so that a level starts its cycle at the first item whatever one played before
  // it in the same process left.
  static std::int32_t s_nCycleIndex;

  ZEVENTREF m_rInventoryEvent = 0;        // the player's "Inventory" event; 0 none
  ZInventoryList* m_pItemList = nullptr;  // that event's list; null until asked for
  ZGEOMREF m_rWeaponsGroup = 0;           // the level's "WeaponsGroup"; 0 none

 private:
  ZVelmor3& Player();
  // Sends a message about an item to the player.
  void SendToPlayer(std::uint16_t message, ZGEOMREF item);
};

// --- Helpers the player and his movement code share.

class ZGEOM;
class ZItemTemplateWeapon;

// The item type of an item or an item template of the game (ordinary, weapon, container,
// ammunition); 0 for null or any other geom.
std::int32_t GetGeomItemType(const ZGEOM* geom);
// The first game weapon template of that item type among the descendants of the group;
// null when none (or no group).
ZItemTemplateWeapon* FindWeaponTemplateByType(ZGEOMREF weaponsGroup, std::int32_t type);
// The point (in the geom's space) clamped axis by axis to the geom's box, centre ± half size.
ZVec3 ClampPointToGeomBounds(const ZGEOM& geom, const ZVec3& point);

class ZItemAmmo;

// A new, empty ammunition item of the weapon template's first ammunition, made in the
// player's group, held by him and hidden (state 2); null, with a log line, when the template
// names no ammunition or the item cannot be made.
ZItemAmmo* CreateAmmoItem(ZVelmor3& player, const ZItemTemplateWeapon& weaponTemplate);

class ZCollisionQuery;

// Postures of the clearance test, kept by its caller.
constexpr std::int32_t kPostureStanding = 0;
constexpr std::int32_t kPostureCrouched = 1;
constexpr std::int32_t kPostureRunning = 2;
// Whether the player's box fits his posture now: half extents (40, 100, 40), 60 high while
// crouched and 82 while running, written to `halfExtents`. Extents equal to
// `previousHalfExtents` test nothing: `posture` follows the player and the answer is false.
// Otherwise the box around `boxCentre`, raised by the height difference, is tested against the
// query's gathered triangles (identity rotation). A free box takes the new posture, moves
// `position` up by the difference and answers true. A hit answers false; when the box grew,
// `blocked` is set and the old posture is forced back on the player (crouched: stance bits
// 0x80020; running: stance bit 0x100000 and state-flag bit 0x400).
bool TestPostureClearance(ZVelmor3& player, ZCollisionQuery& query, ZVec3& position, ZVec3& halfExtents,
                          const ZVec3& boxCentre, const ZVec3& previousHalfExtents, std::int32_t& posture,
                          bool& blocked);

}  // namespace vq
