/*
 * Gives a flat object a cubic box and carries its flag through copying and scene loading. Both the
 * box and the copy build on the standard object's result, so the base call comes first.
 */
#include "engine/geomsbase/kinds/Z2DOBJ.h"

#include <algorithm>
#include <iterator>

#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "engine/geomsbase/services/ZScenePropertyValues.h"

namespace vq {

ZGeomClassEntry& Z2DOBJ::StaticClassEntry() { return geomclass::Z2DOBJ; }

void Z2DOBJ::UpdateBounds() {
  ZSTDOBJ::UpdateBounds();
  const ZVec3& h = m_pBaseGeom->GetSize();
  // Half extents of 2, 5 and 1 all become 5.
  const float largest = std::max({h.x, h.y, h.z});
  m_pBaseGeom->SetSize(ZVec3{largest, largest, largest});
}

void Z2DOBJ::CopyFrom(ZGEOM* other) {
  ZSTDOBJ::CopyFrom(other);
  if (other && other->IsKindOf<Z2DOBJ>()) m_b2DFlag = static_cast<Z2DOBJ*>(other)->m_b2DFlag;
}

static constexpr ZSceneValue kZ2DOBJValueRows[] = {
    {"m_b2DFlag", ZSceneValueType::kInt},
};
const ZSceneValues Z2DOBJ::s_SceneValues{kZ2DOBJValueRows, std::size(kZ2DOBJValueRows)};

// "m_b2DFlag".
bool Z2DOBJ::SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) {
  std::int32_t v = 0;
  // Another key or a value that is not an integer returns false and leaves the flag as it was.
  if (!sceneprop::Is(stream, value.key, "m_b2DFlag") || !sceneprop::AsInt(value, v)) return false;
  m_b2DFlag = std::uint8_t(v);
  return true;
}

}  // namespace vq
