// ActivateOnSpaceDebug: a controller class of geoms that has no behaviour of its own; scenes
// name it, so it exists to be attached (and kept with a scene's state) like any controller.
#pragma once

#include "engine/geomsbase/events/ZBaseConRout.h"

namespace vq {

class ZActivateOnSpaceDebug final : public CBaseEvent<ZGEOM> {};

// Keeps the class's registration linked into programs that use the scene database.
void LinkActivateOnSpaceDebug();

}  // namespace vq
