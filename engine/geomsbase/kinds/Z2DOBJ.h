// Z2DOBJ: a flat object (a sprite or a sign) whose box is a cube: the standard object's box
// from its prim, then every half extent raised to the largest of the three, so the object
// stays inside its box whichever way it is turned to face the view. Scene value: "m_b2DFlag".
#pragma once

#include <cstdint>
#include <vector>

#include "engine/geomsbase/geoms/ZSTDOBJ.h"
#include "engine/geomsbase/services/ZScenePropertyTarget.h"
#include "engine/geomsbase/services/ZSceneValueTable.h"

namespace vq {

class Z2DOBJ : public ZSTDOBJ, public IScenePropertyTarget {
  VQ_GEOM_CLASS(Z2DOBJ)

 public:
  bool SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) override;
  // The values SetSceneProperty and SetSceneArray take (ZSceneValueTable.h).
  static const ZSceneValues s_SceneValues;
  void UpdateBounds() override;
  // The events, and the flag of another flat object.
  void CopyFrom(ZGEOM* other) override;

  std::uint8_t m_b2DFlag = 0;
};

}  // namespace vq
