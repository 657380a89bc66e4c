// What the vehicles add to the engine's start-up tables: their five geom classes and their
// named messages, and the script natives' hooks into cars (ZVehicleHooks). The rows register
// themselves during static initialisation; a program that links the vehicles as a static
// library calls LinkVehicles, which keeps them and installs the hooks.
#pragma once

#include "engine/geomsbase/classes/ZGeomClassRegistry.h"

namespace vq {

namespace geomclass {

extern ZGeomClassEntry ZVehicle;
extern ZGeomClassEntry ZDriving;
extern ZGeomClassEntry ZCar;
extern ZGeomClassEntry ZSailing;
extern ZGeomClassEntry ZBoat;

}  // namespace geomclass

void LinkVehicles();
// Installs the vehicles' answers to the script natives (LinkVehicles does).
void InstallVehicleScriptHooks();

}  // namespace vq
