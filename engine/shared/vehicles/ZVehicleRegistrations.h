// What the vehicles add to the engine's start-up tables: their five geom classes and their
// named messages. The rows register themselves during static initialisation; a program that
// links the vehicles as a static library calls LinkVehicles so the linker keeps them.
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

}  // namespace vq
