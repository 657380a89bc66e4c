/*
 * Holds the value-name tables of the item enumerations and hands them out as constant data. Each
 * entry array is wrapped in a descriptor, and kTypes pairs that descriptor with the enumeration's
 * type name. ItemEnumTypes gives out the whole list for code that goes through the enumerations,
 * while the getters below it each give one descriptor for code that already knows which it needs.
 */
#include "engine/geomsextend/items/ZItemEnums.h"

#include <iterator>

namespace vq {

namespace itemenums {

// The numbers repeat the enumerators of ZItemEnums.h and nothing ties the two together, so a value
// must be changed in both places. Each state is a single bit, so a combination such as 0x03 has no
// entry of its own here.
const ZEnumEntry kItemState[] = {{0x01, "IS_NORMAL"},    {0x02, "IS_HIDE"},       {0x04, "IS_SHOW"},
                                 {0x08, "IS_ACTIVATE"},  {0x10, "IS_ACTIVATE2"},  {0x20, "IS_EXTRA1"},
                                 {0x40, "IS_EXTRA2"},    {0x80, "IS_LASTITEM"},   {0x7FFFFFFF, "IS_FORCE32"}};
const ZEnumEntry kItemHands[] = {
    {0, "IH_NONE"}, {1, "IH_ONEHANDED"}, {2, "IH_TWOHANDED"}, {0x7FFFFFFF, "IH_FORCE32"}};
const ZEnumEntry kItemSize[] = {{0, "ITEMSIZE_SMALL"}, {1, "ITEMSIZE_LARGE"}, {0x7FFFFFFF, "ITEMSIZE_FORCE32"}};
const ZEnumEntry kWeaponType[] = {
    {0, "WT_PISTOL"},   {1, "WT_REVOLVER"},      {2, "WT_SUBMACHINEGUN"}, {3, "WT_MACHINEGUN"},
    {4, "WT_RIFLE"},    {5, "WT_PUMPGUN"},       {6, "WT_SHOTGUN"},       {7, "WT_ROCKETLAUNCHER"},
    {8, "WT_KNIFE"},    {9, "WT_PIANO"},         {10, "WT_OTHER"},        {11, "WT_GRENADE"},
    {12, "WT_MOLOTOV"}, {13, "WT_CLOSECOMBAT"},  {0x7FFFFFFF, "WT_FORCE32"}};
const ZEnumEntry kWeaponOperation[] = {
    {0x01, "WO_MANUAL"}, {0x02, "WO_SEMIAUTO"}, {0x04, "WO_FULLAUTO"}, {0x08, "WO_FULLAUTO3"}, {0x7FFFFFFF, "WO_FORCE32"}};
const ZEnumEntry kDamageType[] = {{0, "LETHAL"}, {1, "TRANQUILIZING"}};
const ZEnumEntry kItemDest[] = {
    {0, "ID_ITEM"}, {1, "ID_PARENT"}, {2, "ID_OWNER"}, {3, "ID_ROOT"}, {0x7FFFFFFF, "ID_FORCE32"}};

// The entry count comes from the array itself, so a name added above is picked up without a change
// here: kItemStateD counts 9 entries, kDamageTypeD 2.
const ZEnumDescriptor kItemStateD{kItemState, int(std::size(kItemState)), 4};
const ZEnumDescriptor kItemHandsD{kItemHands, int(std::size(kItemHands)), 4};
const ZEnumDescriptor kItemSizeD{kItemSize, int(std::size(kItemSize)), 4};
const ZEnumDescriptor kWeaponTypeD{kWeaponType, int(std::size(kWeaponType)), 4};
const ZEnumDescriptor kWeaponOperationD{kWeaponOperation, int(std::size(kWeaponOperation)), 4};
const ZEnumDescriptor kDamageTypeD{kDamageType, int(std::size(kDamageType)), 4};
const ZEnumDescriptor kItemDestD{kItemDest, int(std::size(kItemDest)), 4};

// Listed in the order in which the header declares the enumerations; a new one needs its entries,
// its descriptor and a line here.
const ZItemEnumType kTypes[] = {{"ITEMSTATE", &kItemStateD},         {"ITEMHANDS", &kItemHandsD},
                                {"ITEMSIZE", &kItemSizeD},           {"WEAPONTYPE", &kWeaponTypeD},
                                {"WEAPONOPERATION", &kWeaponOperationD}, {"eDamageType", &kDamageTypeD},
                                {"ITEMDEST", &kItemDestD}};

}  // namespace itemenums

// The count is output only: whatever the caller had in it is overwritten.
const ZItemEnumType* ItemEnumTypes(int& count) {
  count = int(std::size(itemenums::kTypes));
  return itemenums::kTypes;
}
const ZEnumDescriptor& ItemStateNames() { return itemenums::kItemStateD; }
const ZEnumDescriptor& ItemHandsNames() { return itemenums::kItemHandsD; }
const ZEnumDescriptor& ItemSizeNames() { return itemenums::kItemSizeD; }
const ZEnumDescriptor& WeaponTypeNames() { return itemenums::kWeaponTypeD; }
const ZEnumDescriptor& WeaponOperationNames() { return itemenums::kWeaponOperationD; }
const ZEnumDescriptor& DamageTypeNames() { return itemenums::kDamageTypeD; }
const ZEnumDescriptor& ItemDestNames() { return itemenums::kItemDestD; }

}  // namespace vq
