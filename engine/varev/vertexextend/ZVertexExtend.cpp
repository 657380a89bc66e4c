/*
 * Copies the particle positions of a simulated body into the vertices of the meshes its geom is
 * drawn with. ApplyToMesh gathers the positions for one mesh in a buffer reused from mapper to
 * mapper, then writes them in a single locked update. The mappers it walks are filled by
 * InitMappers and dropped by ReleaseMappers; without mappers the loop has nothing to write.
 */
#include "engine/varev/vertexextend/ZVertexExtend.h"

#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/geoms/ZGEOM.h"
#include "engine/system/modules/ZPrimAccess.h"
#include "engine/varev/meshes/ZPhysicsMeshSource.h"

namespace vq {

bool ZVertexExtend::Apply(std::uint16_t body, ZGEOM& geom) { return ApplyToMesh(body, geom); }

bool ZVertexExtend::ApplyToMesh(std::uint16_t body, ZGEOM& geom) {
  if (!HasBody(body) || !m_BodyStates[body].active) return false;
  IPhysicsMeshSource* source = GetPhysicsMeshSource();
  const ZBaseGeom* record = geom.GetBaseGeom();
  if (!source || !record) return false;
  const Varev::ZConstraintBody& b = m_System.GetBody(body);
  const std::uint16_t particles = b.GetParticleCount();
  const int meshes = source->GetMeshCount(record->m_RenderPrim);
  std::vector<ZVec3> positions;
  for (std::size_t i = 0; i < m_Mappers.size(); ++i) {
    if (int(i) >= meshes) return true;
    // Only a copy the object is drawn from is written: the shared prim is every object's.
    ZPrimAccessMesh* mesh = source->GetDrawnMesh(*record, int(i));
    if (!mesh || !mesh->IsEditable()) return false;
    const std::vector<std::uint16_t>& list = m_Mappers[i].particles;
    // The write below starts at vertex 0 and has to cover the whole mesh, so the list needs
    // exactly one particle per vertex.
    if (list.size() != std::size_t(mesh->GetVertexCount())) return false;
    positions.resize(list.size());
    for (std::size_t k = 0; k < list.size(); ++k) {
      // Tested before the mesh is locked, so a bad index leaves this mesh as it was; meshes of
      // earlier mappers are already written.
      if (list[k] >= particles) return false;
      // Particles move in the world; the mesh is drawn in the object's space.
      positions[k] = b.GetParticle(list[k]).position;
      record->WorldToLocalPoint(positions[k]);
    }
    if (positions.empty()) continue;
    mesh->Lock(ZPrimAccess::kLockWrite);
    mesh->SetPositions(0, int(positions.size()), &positions[0].x);
    mesh->Unlock();
  }
  return true;
}

bool ZVertexExtend::InitMappers(const ZExtendMappers& mappers) {
  // A mapper without supplied data keeps an empty list, and data past the count is dropped.
  m_Mappers.assign(mappers.vertexMapperCount, SVertexMapper{});
  for (std::size_t i = 0; i < mappers.vertexMappers.size() && i < m_Mappers.size(); ++i)
    m_Mappers[i].particles = mappers.vertexMappers[i].particles;
  m_nMapperCount = mappers.vertexMapperCount;
  return true;
}

void ZVertexExtend::ReleaseMappers() {
  m_Mappers.clear();
  m_nMapperCount = 0;
}

}  // namespace vq
