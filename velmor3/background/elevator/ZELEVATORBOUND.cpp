/*
 * Registers the elevator bound as a geom class based on ZSTDOBJ, with its class constant, size and
 * creation function, and hands out that entry as the class's static entry.
 */
#include "velmor3/background/elevator/ZELEVATORBOUND.h"

#include "engine/geomsbase/classes/ZGeomClassRegistry.h"

namespace vq {

namespace geomclass {

ZGeomClassEntry ZELEVATORBOUND(::vq::ZELEVATORBOUND::kClassConstant,
                               ZGeomClassInfo("ZELEVATORBOUND", sizeof(::vq::ZELEVATORBOUND), "ZSTDOBJ",
                                              ::vq::ZELEVATORBOUND::kClassConstant),
                               &CreateGeomOfClass<::vq::ZELEVATORBOUND>);

}  // namespace geomclass

ZGeomClassEntry& ZELEVATORBOUND::StaticClassEntry() { return geomclass::ZELEVATORBOUND; }

}  // namespace vq
