// Light gathering: the lights that reach a geom, as light records in the geom's frame.
#pragma once

#include "engine/drawing/lighting/ZLightRecord.h"

namespace vq {

class ZBaseGeom;
class ZLIGHT;

// Fills up to 12 consecutive records for `geom`: `extra` (when not null) first, then the lights
// of the geom's light list (the low 24 bits of its light word) in list order, skipping lights
// flagged 0x400 or 0x2000, lights whose parent is itself a listed light, and lights whose prim
// does not resolve. The number of records filled (0..12).
int GatherGeomLights(ZLightRecord* records, ZBaseGeom* geom, ZLIGHT* extra);

}  // namespace vq
