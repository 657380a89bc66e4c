/*
 * Ties the group to its class entry and makes its exchange a no-op both ways.
 */
#include "engine/geomsbase/groups/ZSkipSaveGroup.h"

#include "engine/geomsbase/classes/ZSceneGeomClasses.h"

namespace vq {

ZGeomClassEntry& ZSkipSaveGroup::StaticClassEntry() { return geomclass::ZSkipSaveGroup; }

void ZSkipSaveGroup::Exchange(ISerializerStream* /*stream*/, bool /*writing*/) {}

}  // namespace vq
