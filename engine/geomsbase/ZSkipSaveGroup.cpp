/*
 * Gives the group an empty Exchange, so it neither writes nor reads any fields itself.
 */
#include "engine/geomsbase/ZSkipSaveGroup.h"

#include "engine/geomsbase/ZSceneGeomClasses.h"

namespace vq {

ZGeomClassEntry& ZSkipSaveGroup::StaticClassEntry() { return geomclass::ZSkipSaveGroup; }

void ZSkipSaveGroup::Exchange(ISerializerStream* /*stream*/, bool /*writing*/) {}

}  // namespace vq
