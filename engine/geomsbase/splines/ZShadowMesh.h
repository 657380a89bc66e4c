// ZShadowMesh, the geom of a shadow mesh. As a geom it only supplies its bounds: the box of the
// mesh its prim handle names, else the standard object's default box (centre 0, half size 50,
// radius 51).
#pragma once

#include "engine/geomsbase/services/ZGeomDescription.h"
#include "engine/geomsbase/geoms/ZSTDOBJ.h"

namespace vq {

class ZShadowMesh : public ZSTDOBJ, public IGeomDescription {
  VQ_GEOM_CLASS(ZShadowMesh)

 public:
  void UpdateBounds() override;
  // The bounds: "center=X,Y,Z half=X,Y,Z radius=R".
  void DescribeSelf(std::string& out) const override;
};

}  // namespace vq
