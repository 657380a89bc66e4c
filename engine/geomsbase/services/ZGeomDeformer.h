// What the renderer's deforming entry asks of a geom whose mesh moves on its own (cloth): it
// steps the geom just before drawing it, with the geom's world transform, and hands it the
// accessors of the geom's render meshes while drawing, so a geom that is not drawn does not
// move. The renderer finds the interface on the geom by a cross cast.
#pragma once

namespace vq {

struct ZMat3;
struct ZVec3;
class ZPrimAccessMesh;

class IGeomDeformer {
 public:
  // Before the geom is drawn, with its world rotation and position.
  virtual void Simulate(const ZMat3& rotation, const ZVec3& position) = 0;
  // While drawing: `meshes` are the accessors of the geom's render meshes (one per mesh; an
  // entry may be null), borrowed for the call.
  virtual void UpdateRenderMeshes(ZPrimAccessMesh* const* meshes, int count) = 0;

 protected:
  ~IGeomDeformer() = default;
};

}  // namespace vq
