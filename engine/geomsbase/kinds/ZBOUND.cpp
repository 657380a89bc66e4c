#include "engine/geomsbase/kinds/ZBOUND.h"

#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/classes/ZSceneGeomClasses.h"

namespace vq {

ZGeomClassEntry& ZBOUND::StaticClassEntry() { return geomclass::ZBOUND; }

namespace {

// The flag that keeps a record out of the rooms' draw lists (a light's "switched off").
constexpr std::uint32_t kOutOfDrawLists = kGeomSwitchedOff;
constexpr std::uint32_t kDroppedCategories = 0x1u | 0x2u;

}  // namespace

bool ZBOUND::PostLoad(ISerializerStream* /*stream*/) {
  m_pBaseGeom->ChangeFlags(kOutOfDrawLists, kDroppedCategories);
  return true;
}

}  // namespace vq
