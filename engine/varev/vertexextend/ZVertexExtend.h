// ZVertexExtend: a dynamics extension meant to drive mesh vertices, one particle per vertex
// through its vertex mappers. It collides with nothing and ignores collisions and tears. The
// scene's dynamics block gives vertex extensions empty mappers, so until mapper data reaches
// them they move no vertex.
#pragma once

#include <vector>

#include "engine/varev/dynamicsextend/ZDynamicsExtend.h"

namespace vq {

class ZVertexExtend final : public ZDynamicsExtend {
 public:
  // Nothing is drawn through vertex extensions yet: no mesh is written; false.
  bool Apply(std::uint16_t body, ZGEOM& geom) override;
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
