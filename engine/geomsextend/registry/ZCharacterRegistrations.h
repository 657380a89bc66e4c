// What the character framework adds to the engine's start-up tables, in one place: its geom
// classes, its routine classes, its named messages, its input-action handles and one constant.
// Everything here registers itself during static initialisation, in this file's order; a
// program that links the framework as a static library calls LinkCharacterRegistrations so
// the linker keeps it.
//
// Each geom class's code, when it lands, fills in its row's object size, create function and
// value table here and answers StaticClassEntry() with its row. Rows without code yet carry
// name, base and constant only: they take part in the class tree and the class tests, and the
// scene load stands in for them (ZStandInGeoms.h). ZPlayer is abstract: the class tests know
// it, no loader makes one.
//
// The framework's pools live with the code that allocates from them: ZLnkAction's action pool
// and the animation channels' callback pool (ActiveAnimation::CallbackPool).
#pragma once

#include <cstdint>

#include "engine/geomsbase/classes/ZGeomClassRegistry.h"
#include "engine/system/input/ZActionHandle.h"
#include "engine/zstdlib/text/ZMessageId.h"

namespace vq {

namespace geomclass {

extern ZGeomClassEntry ZLinkBase;
extern ZGeomClassEntry ZActionArbiter;
extern ZGeomClassEntry ZActor;
extern ZGeomClassEntry ZCTRLIKLNKOBJ;
extern ZGeomClassEntry ZIKLNKOBJ;
extern ZGeomClassEntry ZItemTemplate;
extern ZGeomClassEntry ZItemTemplateWeapon;
extern ZGeomClassEntry ZItemTemplateAmmo;
extern ZGeomClassEntry ZItemTemplateContainer;
extern ZGeomClassEntry ZItem;
extern ZGeomClassEntry ZItemWeapon;
extern ZGeomClassEntry ZItemAmmo;
extern ZGeomClassEntry ZItemContainer;
extern ZGeomClassEntry ZLNKOBJ;
extern ZGeomClassEntry ZSpeedTestLnkObj;
extern ZGeomClassEntry ZCastLnkObj;
extern ZGeomClassEntry ZLNKWHANDS;
extern ZGeomClassEntry ZPlayer;

// The number of rows above.
constexpr int kCharacterGeomClassCount = 18;

}  // namespace geomclass

// A routine class of the framework: the words of its ZROUTCLASSINFO record. The event class
// registers it under both names with VQ_ROUTINE_CLASS and these values (ZItemState.cpp,
// ZWeaponTest.cpp).
struct ZCharacterRoutineClass {
  const char* fullName;
  const char* shortName;
  const char* ownerName;
  std::int32_t classNumber;
  std::uint32_t initialFlags;
};

constexpr ZCharacterRoutineClass kCharacterRoutineClasses[] = {
    {"ZGEOM_ItemState", "ItemState", "ZGEOM", 0, 0x2a0},
    {"ZGEOM_ItemStateProjectile", "ItemStateProjectile", "ZGEOM", 0, 0x2a0},
    {"ZGROUP_WeaponTest", "WeaponTest", "ZGROUP", 0, 0x30},
};

// The framework's named messages, in registration order; ids are resolved when a scene
// loads.
namespace charmsg {

extern ZMessageId PathResponse;
extern ZMessageId CanPenetrate;
extern ZMessageId PATHREQUEST;
extern ZMessageId PATHFINISHED;
extern ZMessageId PATHCANCELED;
extern ZMessageId PATHCANCELEDLOCKEDDOOR;
extern ZMessageId PATHERROR;
extern ZMessageId PATHOPENDOOR;
extern ZMessageId CAM_ENTERCAMERA;
extern ZMessageId PATHNOTIFY;
extern ZMessageId EnterView;
extern ZMessageId LeaveView;
extern ZMessageId MSG_REMOVEITEMFROMINVENTORY;
extern ZMessageId MSG_ADDITEMTOINVENTORY;
extern ZMessageId MSG_CALCMATS;
extern ZMessageId MSG_DROPITEM;
extern ZMessageId MSG_USEITEM;
extern ZMessageId MSG_PICKUPITEM;
extern ZMessageId MSG_CANPICKUPITEM;
extern ZMessageId MSG_ENTERITEMRANGE;
extern ZMessageId MSG_LEAVEITEMRANGE;
extern ZMessageId MSG_RELOADWEAPON;
extern ZMessageId MSG_SOUNDNOTIFYSTARTED;
extern ZMessageId MSG_SOUNDNOTIFYSTOPPED;
extern ZMessageId MSG_SOUNDMETASTREAMREADY;

constexpr int kCount = 25;

}  // namespace charmsg

// The input actions the items and the linked test objects read. Their key bindings are among
// the program's default binding texts (ZActionMapDefaults.cpp: "DebugAlways" binds spawn,
// variant_up and variant_down).
namespace charaction {

extern ZActionHandle MenuUp;
extern ZActionHandle MenuDown;
extern ZActionHandle Fire;
extern ZActionHandle Reload;
extern ZActionHandle Chamber;
extern ZActionHandle spawn;
extern ZActionHandle variant_up;
extern ZActionHandle variant_down;

}  // namespace charaction

// 1.5 x 2^23 (bit pattern 0x4b400000): added to a float of magnitude below 2^22, it leaves the
// value rounded to the nearest integer in the low mantissa bits.
constexpr float kFloatToIntRounding = 12582912.0f;

// Keeps this file's registrations linked into a program.
void LinkCharacterRegistrations();

}  // namespace vq
