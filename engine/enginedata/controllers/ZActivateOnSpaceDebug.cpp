/*
 * Registers the controller class, which adds nothing to its base's behaviour.
 */
#include "engine/enginedata/controllers/ZActivateOnSpaceDebug.h"

#include "engine/geomsbase/classes/ZRoutClassRegistry.h"

namespace vq {

VQ_ROUTINE_CLASS(ZActivateOnSpaceDebug, ZGEOM, ActivateOnSpaceDebug, 0, 0);

void LinkActivateOnSpaceDebug() {}

}  // namespace vq
