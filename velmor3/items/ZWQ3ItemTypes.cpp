/*
 * Looks up an item type from a fixed table of names by a linear search that ignores case.
 */
#include "velmor3/items/ZWQ3ItemTypes.h"

#include "engine/zstdlib/text/ZString.h"

namespace vq {

namespace itemtypes {

struct ItemTypeName {
  std::int32_t type;
  const char* name;
};

// The known kinds, by their fixed numbers.
constexpr ItemTypeName kItemTypes[] = {
    {1, "Item_LockPick"},
    {2, "Custom_Pistol"},
    {3, "Custom_Pistol_PICKUP"},
    {4, "Custom_SniperRifle"},
    {8, "Equip_Bomb_01"},
    {9, "Equip_BombRemote_01"},
    {38, "CC_FiberWire_01"},
    {47, "CC_StunGun_01"},
    {51, "CC_Syringe_Anastetic_01"},
    {52, "CC_Syringe_HeartAttack_01"},
    {53, "CC_Syringe_Laxative_01"},
    {54, "CC_Syringe_Poison_01"},
    {61, "Suitcase"},
    {96, "Container_RifleFlightcase_01"},
    {105, "Container_Briefcase_01"},
    {114, "Container_Rifle_01"},
    {115, "Food_Aphrodiciac_01"},
    {195, "Container_SuitcaseSniper_01"},
    {265, "Equip_PainKillers_01"},
    {266, "Equip_Binoculars_01"},
    {267, "Equip_Adrenaline_01"},
};

}  // namespace itemtypes

// The whole name has to match, so the order of the rows does not matter: "custom_pistol_pickup"
// gives 3, not the 2 of "Custom_Pistol". No row uses 0, which leaves it free to mean no type.
std::int32_t ItemTypeByName(const char* name) {
  if (!name) return 0;
  for (const itemtypes::ItemTypeName& entry : itemtypes::kItemTypes)
    if (CompareNoCase(entry.name, name) == 0) return entry.type;
  return 0;
}

}  // namespace vq
