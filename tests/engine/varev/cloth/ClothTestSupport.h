// Cloth blocks made field by field as content stores them, and a scene that steps cloth geoms
// the way the renderer's deforming entry does.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/system/interface/ZSysInterface.h"
#include "engine/varev/cloth/ZCloth.h"
#include "tests/engine/geomsbase/SceneTestFixtures.h"

namespace vq::test {

constexpr std::int32_t kClothClass = 0x2000f6;
constexpr std::int32_t kTieClass = 0x20011c;
constexpr std::int32_t kPlantClass = 0x2000fd;

// Little-endian writer of a block.
struct BlockWriter {
  std::vector<std::uint8_t> bytes;
  void U16(std::uint16_t v) { Raw(&v, 2); }
  void U32(std::uint32_t v) { Raw(&v, 4); }
  void F32(float v) { Raw(&v, 4); }
  void Raw(const void* p, std::size_t n) {
    const auto* b = static_cast<const std::uint8_t*>(p);
    bytes.insert(bytes.end(), b, b + n);
  }
};

struct ClothSpec {
  std::vector<ZVec3> rest;
  std::vector<ZClothConstraint> constraints;
  std::vector<std::uint16_t> duplicates;  // pairs
  std::vector<std::uint16_t> triangles;   // three per triangle
  std::uint32_t rows = 1;
};

// Byte offsets of the parts of a block made by MakeBlock.
struct BlockLayout {
  std::uint32_t constraints = 0, duplicates = 0, triangles = 0, rowTable = 0;
};

inline std::vector<std::uint8_t> MakeBlock(const ClothSpec& s, BlockLayout* layout = nullptr) {
  BlockWriter w;
  const auto n = std::uint32_t(s.rest.size());
  w.U32(0);
  w.F32(0.0f);
  w.U32(1);  // one mesh record
  w.U32(n);
  w.U32(std::uint32_t(s.constraints.size()));
  w.U32(std::uint32_t(s.duplicates.size()));
  w.U32(std::uint32_t(s.triangles.size() / 3));
  w.U32(0), w.U32(0);  // the mesh record
  for (const ZVec3& p : s.rest) w.F32(p.x), w.F32(p.y), w.F32(p.z);
  for (std::uint32_t i = 0; i < n; ++i) w.F32(1.0f);
  for (std::uint32_t i = 0; i < n; ++i) w.F32(1.0f);
  BlockLayout l;
  l.constraints = std::uint32_t(w.bytes.size());
  for (const ZClothConstraint& c : s.constraints) w.U16(c.a), w.U16(c.b), w.F32(c.w), w.F32(c.k1), w.F32(c.k2);
  l.duplicates = std::uint32_t(w.bytes.size());
  for (std::uint16_t d : s.duplicates) w.U16(d);
  l.triangles = std::uint32_t(w.bytes.size());
  for (std::uint16_t t : s.triangles) w.U16(t);
  while (w.bytes.size() % 4) w.bytes.push_back(0xCD);
  l.rowTable = std::uint32_t(w.bytes.size());
  for (std::uint32_t r = 0; r < s.rows; ++r) {
    w.U32(r * 24 * n);
    w.U32(0);
    w.U32(0xDEADBEEF);  // a stored owner means nothing at run time
    w.F32(0.0f);
  }
  w.bytes.resize(w.bytes.size() + std::size_t(s.rows) * 24 * n, 0);
  if (layout) *layout = l;
  return w.bytes;
}

// A sheet of nx x nz particles `spacing` apart in the x-z plane at y = 0, joined to its
// neighbours along both axes, two triangles a cell.
inline ClothSpec MakeSheet(int nx, int nz, float spacing, std::uint32_t rows = 1) {
  ClothSpec s;
  s.rows = rows;
  auto at = [nx](int x, int z) { return std::uint16_t(z * nx + x); };
  for (int z = 0; z < nz; ++z)
    for (int x = 0; x < nx; ++x) s.rest.push_back(ZVec3{x * spacing, 0.0f, z * spacing});
  const float k2 = spacing * spacing;
  for (int z = 0; z < nz; ++z)
    for (int x = 0; x < nx; ++x) {
      if (x + 1 < nx) s.constraints.push_back({at(x, z), at(x + 1, z), 0.5f, 0.0f, k2});
      if (z + 1 < nz) s.constraints.push_back({at(x, z), at(x, z + 1), 0.5f, 0.0f, k2});
      if (x + 1 < nx && z + 1 < nz) {
        for (std::uint16_t i : {at(x, z), at(x + 1, z), at(x, z + 1)}) s.triangles.push_back(i);
        for (std::uint16_t i : {at(x + 1, z), at(x + 1, z + 1), at(x, z + 1)}) s.triangles.push_back(i);
      }
    }
  return s;
}

struct ClothSystem : ZSysInterface {
  ClothSystem() : ZSysInterface(nullptr) {}
};

class ClothTest : public SceneTest {
 protected:
  ClothTest() : SceneTest(Sizes()) {
    LinkCloth();
    sys = std::make_unique<ClothSystem>();
    sys->SetRandomSeed(4321, __FILE__, __LINE__);
    scene->SetInitStageCount(0);
    root = MakeRoot();
    SetTime(1000, 41);
  }
  ~ClothTest() override {
    root = nullptr;
    buffer.reset();
  }
  static SceneSizes Sizes() {
    SceneSizes sizes;
    sizes.geomBytes = 0x10000;
    return sizes;
  }

  // A cloth of the class on `block` with the settings a scene would give, initialised.
  ZCloth* MakeCloth(std::vector<std::uint8_t>& block, const std::vector<ZGEOMREF>& pins = {},
                    std::int32_t cls = kClothClass, float gravityScale = 1500.0f, std::uint32_t iterations = 8) {
    auto* cloth = static_cast<ZCloth*>(MakeGeomOf(cls, "cloth"));
    EXPECT_NE(cloth, nullptr);
    EXPECT_TRUE(root->AddChild(cloth->m_pBaseGeom, 0));
    cloth->m_nIterations = iterations;
    cloth->m_fGravityScale = gravityScale;
    cloth->m_fDamping = 0.1f;
    cloth->m_fStiffness = 0.5f;  // elasticity: half of each correction a round
    cloth->PostLoad();
    EXPECT_TRUE(cloth->SetClothData(block.data(), std::uint32_t(block.size())));
    cloth->SetPinGeoms(pins);
    cloth->InitCloth(true);
    return cloth;
  }
  // A standard object whose box (half size) sits at the position.
  TestGeom* MakeBox(const ZVec3& position, const ZVec3& halfSize, const char* name = "box") {
    TestGeom* box = MakeChild(name, root);
    box->m_pBaseGeom->SetPosition(position);
    box->m_pBaseGeom->SetCenter(ZVec3{0, 0, 0});
    box->m_pBaseGeom->SetSize(halfSize);
    return box;
  }
  void SetTime(EngineTicks now, EngineTicks frame) {
    scene->now = now;
    sys->Timer().m_lGameTicks = now;
    sys->Timer().m_lFrameTime = frame;
  }
  // One drawn frame of 41 ticks (two steps) for each cloth, at its world transform.
  void Frame(std::initializer_list<ZCloth*> cloths) {
    SetTime(scene->now + 41, 41);
    for (ZCloth* c : cloths) {
      ZMat3 r;
      ZVec3 p;
      c->m_pBaseGeom->GetWorldTransform(r, p);
      c->Simulate(r, p);
    }
  }
  void Frames(ZCloth* cloth, int n) {
    for (int i = 0; i < n; ++i) Frame({cloth});
  }

  std::unique_ptr<ClothSystem> sys;
  ZGROUP* root = nullptr;
};

}  // namespace vq::test
