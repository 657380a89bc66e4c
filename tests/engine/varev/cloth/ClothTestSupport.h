// A scene that steps cloth geoms the way the renderer's deforming entry does.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/system/interface/ZSysInterface.h"
#include "engine/varev/cloth/ZCloth.h"
#include "engine/varev/cloth/ZClothDataWriter.h"
#include "tests/engine/geomsbase/SceneTestFixtures.h"

namespace vq::test {

constexpr std::int32_t kClothClass = 0x2000f6;
constexpr std::int32_t kTieClass = 0x20011c;
constexpr std::int32_t kPlantClass = 0x2000fd;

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
                    std::int32_t cls = kClothClass, float gravityScale = 1500.0f,
                    std::uint32_t iterations = 8) {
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
  // One drawn frame for each cloth, at its world transform: 41 ticks are two steps, 21 one.
  void Frame(std::initializer_list<ZCloth*> cloths, EngineTicks ticks = 41) {
    SetTime(scene->now + ticks, ticks);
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
