/*
 * Defines the static objects that make vehicles known to the engine: the message ids that vehicle
 * code compares against, and one class entry per vehicle kind with its size, base name, class id
 * and factory. The StaticClassEntry functions lead from a class back to its entry. LinkVehicles
 * gives a program a symbol to call, which makes the linker take this object file, and its static
 * objects, out of a static library.
 */
#include "engine/shared/vehicles/ZVehicleRegistrations.h"

#include "engine/shared/vehicles/base/ZDriving.h"
#include "engine/shared/vehicles/base/ZSailing.h"
#include "engine/shared/vehicles/base/ZVehicle.h"
#include "engine/shared/vehicles/base/ZVehicleMessages.h"
#include "engine/shared/vehicles/boats/ZBoat.h"
#include "engine/shared/vehicles/cars/ZCar.h"

namespace vq {

namespace vehiclemsg {

// ZVehicle::OnMessage tests incoming messages against the ids of PATHFINISHED and ProjectileHit.
ZMessageId PATHFINISHED("PATHFINISHED");
ZMessageId ProjectileHit("ProjectileHit");
ZMessageId DamageInfo("DamageInfo");

}  // namespace vehiclemsg

namespace geomclass {

// name, object size, base, class id; every vehicle reads the vehicle's scene values.
ZGeomClassEntry ZVehicle(::vq::ZVehicle::kClassConstant,
                         ZGeomClassInfo("ZVehicle", sizeof(::vq::ZVehicle), "ZLinkBase",
                                        ::vq::ZVehicle::kClassConstant)
                             .WithSceneValues(::vq::ZVehicle::s_SceneValues),
                         &CreateGeomOfClass<::vq::ZVehicle>);
// The base is given by name, so these strings must follow the C++ inheritance: ZCar, ZDriving,
// ZVehicle, ZLinkBase. Inside this namespace the entries hide the classes of the same name, hence
// the ::vq:: prefix.
ZGeomClassEntry ZDriving(::vq::ZDriving::kClassConstant,
                         ZGeomClassInfo("ZDriving", sizeof(::vq::ZDriving), "ZVehicle",
                                        ::vq::ZDriving::kClassConstant)
                             .WithSceneValues(::vq::ZVehicle::s_SceneValues),
                         &CreateGeomOfClass<::vq::ZDriving>);
ZGeomClassEntry ZCar(::vq::ZCar::kClassConstant,
                     ZGeomClassInfo("ZCar", sizeof(::vq::ZCar), "ZDriving", ::vq::ZCar::kClassConstant)
                         .WithSceneValues(::vq::ZVehicle::s_SceneValues),
                     &CreateGeomOfClass<::vq::ZCar>);
ZGeomClassEntry ZSailing(::vq::ZSailing::kClassConstant,
                         ZGeomClassInfo("ZSailing", sizeof(::vq::ZSailing), "ZVehicle",
                                        ::vq::ZSailing::kClassConstant)
                             .WithSceneValues(::vq::ZVehicle::s_SceneValues),
                         &CreateGeomOfClass<::vq::ZSailing>);
ZGeomClassEntry ZBoat(::vq::ZBoat::kClassConstant,
                      ZGeomClassInfo("ZBoat", sizeof(::vq::ZBoat), "ZSailing", ::vq::ZBoat::kClassConstant)
                          .WithSceneValues(::vq::ZVehicle::s_SceneValues),
                      &CreateGeomOfClass<::vq::ZBoat>);

}  // namespace geomclass

// The geomclass:: prefix is needed because a bare ZVehicle here means the class, not its entry.
ZGeomClassEntry& ZVehicle::StaticClassEntry() { return geomclass::ZVehicle; }
ZGeomClassEntry& ZDriving::StaticClassEntry() { return geomclass::ZDriving; }
ZGeomClassEntry& ZCar::StaticClassEntry() { return geomclass::ZCar; }
ZGeomClassEntry& ZSailing::StaticClassEntry() { return geomclass::ZSailing; }
ZGeomClassEntry& ZBoat::StaticClassEntry() { return geomclass::ZBoat; }

void LinkVehicles() { InstallVehicleScriptHooks(); }

}  // namespace vq
