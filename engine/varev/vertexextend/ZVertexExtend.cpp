#include "engine/varev/vertexextend/ZVertexExtend.h"

namespace vq {

bool ZVertexExtend::Apply(std::uint16_t, ZGEOM&) { return false; }

bool ZVertexExtend::InitMappers(const ZExtendMappers& mappers) {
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
