// ZScatterObj, the geom of a scattered-object field: many small instances that the renderer's
// scatter support draws. As a geom it only supplies its bounds: the box of the field's mesh,
// which the prim control names through two prim records (the scatter prim's first data word
// names a prim whose first data word names the mesh). Without a prim, or when the chain names
// no mesh, the standard object's default box: centre 0, half size 50 and radius 51.
#pragma once

#include "engine/geomsbase/services/ZGeomDescription.h"
#include "engine/geomsbase/geoms/ZSTDOBJ.h"

namespace vq {

class ZScatterObj : public ZSTDOBJ, public IGeomDescription {
  VQ_GEOM_CLASS(ZScatterObj)

 public:
  void UpdateBounds() override;
  // The bounds: "center=X,Y,Z half=X,Y,Z radius=R".
  void DescribeSelf(std::string& out) const override;
};

// Sets the record's box to the mesh box (radius |half size| + 1), or to the default box
// (centre 0, half size 50, radius 51) when `mesh` names none. Shared by the mesh-bounded standard objects.
void SetBoundsFromMesh(ZBaseGeom* record, std::uint32_t mesh, bool haveMesh);
// The record's box as "center=X,Y,Z half=X,Y,Z radius=R".
void DescribeBounds(const ZBaseGeom* record, std::string& out);

}  // namespace vq
