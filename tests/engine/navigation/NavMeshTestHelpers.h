// Shared by the navigation mesh and search tests: payloads from sources, and locations.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/navigation/mesh/ZNavMesh.h"
#include "engine/navigation/mesh/ZNavMeshWriter.h"

namespace vq::test {

inline std::vector<std::uint8_t> NavPayload(const ZNavMeshSource& source) {
  std::vector<std::uint8_t> out;
  std::string error;
  EXPECT_TRUE(ZNavMeshWriter::Build(source, out, &error)) << error;
  return out;
}

inline void NavBind(ZNavMesh& mesh, const ZNavMeshSource& source) {
  std::string error;
  ASSERT_TRUE(mesh.Bind(NavPayload(source), "test", &error)) << error;
}

// The location on the floor under (x, z): inside, with the floor height; graph -1 off the mesh.
inline ZNavLocation NavAt(const ZNavMesh& mesh, float x, float z) {
  ZNavLocation at;
  at.m_vPos = {x, 0.0f, z};
  for (int g = 0; g < mesh.GetGraphCount(); ++g) {
    const int c = mesh.ComponentAt(g, x, z);
    if (c < 0) continue;
    at.m_Graph = std::int16_t(g);
    at.m_Component = std::int16_t(c);
    at.m_Inside = 1;
    at.m_vPos.y = mesh.GetFloorHeight(c, x, z);
    break;
  }
  return at;
}

}  // namespace vq::test
