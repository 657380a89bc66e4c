// A 32 x 32 cloth sheet pinned along one edge against the same sheet as a Bullet soft body.
//
//   Cloth        one step of 0.02 s of the sheet (ZCloth::Simulate at a frame of exactly one
//                step): gravity and damping, 4 rounds over its 1,984 distance constraints, the
//                pinned reset and the duplicate copy; no wind and no collision.
//   BulletCloth  the same 1,024 particles and 1,984 links as a btSoftBody patch (no diagonal
//                links) in a btSoftRigidDynamicsWorld with nothing else in it, 4 position
//                iterations, the first row pinned (mass 0), one stepSimulation(0.02, 0) a step;
//                lengths in metres (our units / 100), gravity the same 15 m/s².
// Both sheets start flat and swing down; every 500 steps both start again (untimed). One thread.
// Items are particle steps: particles x steps.
#include <BulletSoftBody/btDefaultSoftBodySolver.h>
#include <BulletSoftBody/btSoftBodyHelpers.h>
#include <BulletSoftBody/btSoftBodyRigidBodyCollisionConfiguration.h>
#include <BulletSoftBody/btSoftRigidDynamicsWorld.h>
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <cstring>
#include <memory>
#include <vector>

#include "bench/support/BenchBulletSoftWorld.h"
#include "bench/support/BenchScene.h"
#include "bench/support/BenchSteps.h"
#include "engine/enginedata/database/ZEngineDataBase.h"
#include "engine/enginedata/package/ZScenePackageWriter.h"
#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/system/interface/ZSysInterface.h"
#include "engine/varev/cloth/ZCloth.h"
#include "engine/varev/cloth/ZClothDataWriter.h"

namespace vq {
namespace {

constexpr int kSide = 32;
constexpr float kSpacing = 10.0f;
constexpr int kResetSteps = 500;
constexpr std::int32_t kClothClass = 0x2000f6;

struct ClothScene {
  ClothScene() {
    LinkCloth();
    FinaliseSceneClassRegistries();
    ZSceneDesc desc;
    ZSceneGeomDesc cloth;
    cloth.name = "Sheet";
    cloth.classConstant = kClothClass;
    ZSceneGeomDesc pin;
    pin.name = "Pin";
    pin.classConstant = geomclass::ZSTDOBJ.classConstant;
    desc.geoms = {cloth, pin};
    if (!bench::LoadBenchScene(db, desc)) return;
    ZGROUP* root = db.GetRoot();
    ZGEOM* pinGeom = nullptr;
    for (ZBaseGeom* c = root->GetFirstChild(); c; c = c->GetNextSibling()) {
      if (std::strcmp(c->GetName(), "Sheet") == 0) sheet = dynamic_cast<ZCloth*>(c->GetGeom());
      if (std::strcmp(c->GetName(), "Pin") == 0) pinGeom = c->GetGeom();
    }
    if (!sheet || !pinGeom) return;
    pinGeom->GetBaseGeom()->SetPosition(ZVec3{kSide * kSpacing * 0.5f, 0.0f, 0.0f});
    pinGeom->GetBaseGeom()->SetCenter(ZVec3{0, 0, 0});
    pinGeom->GetBaseGeom()->SetSize(ZVec3{kSide * kSpacing, 5.0f, 2.0f});
    block = WriteClothData(MakeClothSheet(kSide, kSide, kSpacing));
    sheet->m_nIterations = 4;
    sheet->m_fGravityScale = 1500.0f;
    sheet->m_fDamping = 0.02f;
    sheet->m_fStiffness = 0.5f;
    if (!sheet->SetClothData(block.data(), std::uint32_t(block.size()))) return;
    sheet->SetPinGeoms({pinGeom->GetBaseGeom()->GetRef()});
    sheet->InitCloth(true);
    Reset();
    ok = sheet->GetBoundRow() != ZCloth::kNoRow;
  }
  // The row is bound again (settled from rest) at the next call.
  void Reset() {
    sheet->InitCloth(false);
    Step();
  }
  void Step() {
    // A frame of exactly one step: the accumulator is emptied first.
    sheet->m_fAccumulator = 0.0f;
    now += 21;
    sys.Timer().m_lGameTicks = now;
    sys.Timer().m_lFrameTime = 21;
    ZMat3 r;
    ZVec3 p;
    sheet->GetBaseGeom()->GetWorldTransform(r, p);
    sheet->Simulate(r, p);
  }

  ZSysInterface sys{nullptr};
  ZEngineDataBase db{"bench"};
  std::vector<std::uint8_t> block;
  ZCloth* sheet = nullptr;
  EngineTicks now = 1000;
  bool ok = false;
};


void BM_Cloth(benchmark::State& state) {
  ClothScene scene;
  if (!scene.ok) {
    state.SkipWithError("the cloth scene did not load");
    return;
  }
  bench::RunSteps(state, scene, kResetSteps);
  const std::vector<ZVec3> p = scene.sheet->GetPositions();
  state.counters["last_row_y"] = p.empty() ? 0.0 : double(p.back().y);
}

struct BulletClothScene : bench::BulletSoftWorld {
  BulletClothScene() : BulletSoftWorld(15.0f) { Reset(); }
  void Reset() {
    if (sheet) {
      world.removeSoftBody(sheet.get());
      sheet.reset();
    }
    const float side = (kSide - 1) * kSpacing * 0.01f;
    sheet.reset(btSoftBodyHelpers::CreatePatch(*info, btVector3(0, 0, 0), btVector3(side, 0, 0),
                                               btVector3(0, 0, side), btVector3(side, 0, side), kSide, kSide,
                                               0, false));
    sheet->m_cfg.piterations = 4;
    sheet->m_cfg.kDP = 0.02f;
    sheet->setTotalMass(float(kSide * kSide));
    for (int x = 0; x < kSide; ++x) sheet->setMass(x, 0.0f);
    world.addSoftBody(sheet.get());
  }
  void Step() { world.stepSimulation(0.02f, 0); }

  std::unique_ptr<btSoftBody> sheet;
};

void BM_BulletCloth(benchmark::State& state) {
  BulletClothScene scene;
  bench::RunSteps(state, scene, kResetSteps);
  state.counters["links"] = double(scene.sheet->m_links.size());
  state.counters["last_row_y"] = double(scene.sheet->m_nodes[kSide * kSide - 1].m_x.y()) * 100.0;
}

BENCHMARK(BM_Cloth)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BulletCloth)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vq
