// A collision world stand-in for triangle caches (ZFastBoxColi): a flat floor of two
// triangles facing up at a given height, 2000 units square around the origin, whatever box is
// asked. Installed as the box-triangle provider while the object lives.
#pragma once

#include <cstdint>
#include <cstring>

#include "engine/zstdlib/math/ZFastBoxColi.h"

namespace vq::test {

class ScopedFloorTriangles final : public ZBoxTriangleProvider {
 public:
  explicit ScopedFloorTriangles(float height = 0.0f) : m_fHeight(height) {
    m_pPrevious = SetBoxTriangleProvider(this);
  }
  ~ScopedFloorTriangles() override { SetBoxTriangleProvider(m_pPrevious); }
  ScopedFloorTriangles(const ScopedFloorTriangles&) = delete;
  ScopedFloorTriangles& operator=(const ScopedFloorTriangles&) = delete;

  std::uint32_t CollectTrianglesInBox(std::uint32_t* buffer, std::uint32_t, const ZMat3& rotation,
                                      const ZVec3& centre, const ZVec3&, std::uint32_t) override {
    const float h = m_fHeight;
    const ZVec3 world[6] = {{-1000, h, -1000}, {1000, h, -1000}, {-1000, h, 1000},
                            {1000, h, -1000},  {1000, h, 1000},  {-1000, h, 1000}};
    const std::uint32_t header[6] = {0x80000000u | 2u, 0, 0, 0, 7, 0};
    std::memcpy(buffer, header, sizeof header);
    for (int i = 0; i < 6; ++i) {
      ZVec3 local;
      ZVec3::Sub(local, world[i], centre);
      ZMat3::InvRotateVec(local, local, rotation);
      std::memcpy(buffer + 6 + 3 * i, &local, sizeof local);
    }
    return 1;
  }
  Owner DescribeOwner(std::uint32_t word) override { return Owner{word, true, false}; }

 private:
  float m_fHeight;
  ZBoxTriangleProvider* m_pPrevious;
};

}  // namespace vq::test
