/*
 * Supplies only the class's registry entry; the settings are plain data members.
 */
#include "engine/geomsbase/ZLoader_Sequence_Setup.h"

#include "engine/geomsbase/ZSceneGeomClasses.h"

namespace vq {

ZGeomClassEntry& ZLoader_Sequence_Setup::StaticClassEntry() { return geomclass::ZLoader_Sequence_Setup; }

}  // namespace vq
