// The item model's enumerations, shared by templates, items and their states, each with its
// value-name table for the property serialiser (the table's type name first in the list of
// registered enumerations, ItemEnumDescriptors).
#pragma once

#include <cstdint>

#include "engine/serializerlib/ISerializerStream.h"

namespace vq {

// An item is in exactly one state; the values are bits so that a state geom can stand for
// several of them.
enum ITEMSTATE : std::uint32_t {
  IS_NORMAL = 0x01,
  IS_HIDE = 0x02,
  IS_SHOW = 0x04,
  IS_ACTIVATE = 0x08,
  IS_ACTIVATE2 = 0x10,
  IS_EXTRA1 = 0x20,
  IS_EXTRA2 = 0x40,
  IS_LASTITEM = 0x80,
  IS_FORCE32 = 0x7FFFFFFF,
};

// How an item is carried.
enum ITEMHANDS : std::int32_t { IH_NONE = 0, IH_ONEHANDED = 1, IH_TWOHANDED = 2, IH_FORCE32 = 0x7FFFFFFF };

enum ITEMSIZE : std::int32_t { ITEMSIZE_SMALL = 0, ITEMSIZE_LARGE = 1, ITEMSIZE_FORCE32 = 0x7FFFFFFF };

enum WEAPONTYPE : std::int32_t {
  WT_PISTOL = 0,
  WT_REVOLVER = 1,
  WT_SUBMACHINEGUN = 2,
  WT_MACHINEGUN = 3,
  WT_RIFLE = 4,
  WT_PUMPGUN = 5,
  WT_SHOTGUN = 6,
  WT_ROCKETLAUNCHER = 7,
  WT_KNIFE = 8,
  WT_PIANO = 9,
  WT_OTHER = 10,
  WT_GRENADE = 11,
  WT_MOLOTOV = 12,
  WT_CLOSECOMBAT = 13,
  WT_FORCE32 = 0x7FFFFFFF,
};

// Fire modes, as a bit set of the modes a weapon allows.
enum WEAPONOPERATION : std::uint32_t {
  WO_MANUAL = 0x01,
  WO_SEMIAUTO = 0x02,
  WO_FULLAUTO = 0x04,
  WO_FULLAUTO3 = 0x08,
  WO_FORCE32 = 0x7FFFFFFF,
};

enum eDamageType : std::int32_t { LETHAL = 0, TRANQUILIZING = 1 };

// Where a state's copy goes.
enum ITEMDEST : std::int32_t { ID_ITEM = 0, ID_PARENT = 1, ID_OWNER = 2, ID_ROOT = 3, ID_FORCE32 = 0x7FFFFFFF };

// One registered enumeration: its type name and its value names.
struct ZItemEnumType {
  const char* typeName;
  const ZEnumDescriptor* descriptor;
};

// The seven enumerations, in the order above.
const ZItemEnumType* ItemEnumTypes(int& count);
const ZEnumDescriptor& ItemStateNames();
const ZEnumDescriptor& ItemHandsNames();
const ZEnumDescriptor& ItemSizeNames();
const ZEnumDescriptor& WeaponTypeNames();
const ZEnumDescriptor& WeaponOperationNames();
const ZEnumDescriptor& DamageTypeNames();
const ZEnumDescriptor& ItemDestNames();

}  // namespace vq
