// ZVertexExtend: a dynamics extension that drives mesh vertices, one particle per vertex
// through its vertex mappers: mapper i moves mesh i of the object's prim, vertex k to the
// position of particle k of its list. The meshes written are the editable copies the object is
// drawn from (IPhysicsMeshSource::GetDrawnMesh), never the scene's shared prims. It collides with
// nothing and ignores collisions and tears. The scene's dynamics block gives vertex extensions
// empty mappers, so until mapper data reaches them they move no vertex.
#pragma once

#include <vector>

#include "engine/varev/dynamicsextend/ZDynamicsExtend.h"

namespace vq {

class ZVertexExtend final : public ZDynamicsExtend {
 public:
  // ApplyToMesh.
  bool Apply(std::uint16_t body, ZGEOM& geom) override;
  // Writes an active body's particles into the meshes the geom is drawn with, taken into the
  // geom's space, mapper by mapper; the walk ends with true at the first mapper past the prim's
  // meshes. False (the mapper's mesh untouched) for an inactive body, a mesh not drawn from an
  // editable copy, a mapper whose vertex count is not the mesh's, or one naming a particle the
  // body does not have.
  bool ApplyToMesh(std::uint16_t body, ZGEOM& geom);
  const std::vector<SVertexMapper>& GetMappers() const { return m_Mappers; }

 protected:
  bool InitMappers(const ZExtendMappers& mappers) override;
  void ReleaseMappers() override;
  const ZFastBoxColi* GetCollision(std::uint16_t, ZGEOM&) override { return nullptr; }
  void OnCollision(std::uint16_t, ZGEOM&) override {}
  void OnTear(std::uint16_t, ZGEOM&) override {}

 private:
  std::vector<SVertexMapper> m_Mappers;
};

}  // namespace vq
