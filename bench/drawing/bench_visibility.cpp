// View-space visibility: item tests against a camera's planes, and the portal walk.
//
//   Items/Ours/N       N oriented boxes (1,000 or 10,000, random sizes and turns over a
//                      2,000 x 2,000 field) tested one by one against the six planes of a camera
//                      (67 degrees, near 5, far 1,000): sphere then box, four planes a step,
//                      the passing items written out (as a room's array is culled).
//   Items/BulletDbvt/N the same boxes' world bounds in Bullet's dynamic bounding-volume tree,
//                      culled with btDbvt::collideKDOP against the same six planes, the way a
//                      Bullet user culls a frustum. The tree prunes whole subtrees and tests
//                      bounds only (coarser than the oriented box); ours tests every item.
//   Walk/Rooms/200     a chain of 200 rooms, each seen through the portal of the one before
//                      (every portal wider than the frustum that reaches it, so each narrowing
//                      keeps four planes); the figure is per room walked.
//
//   build/bench/bench_visibility --benchmark_min_time=0.3
#include <benchmark/benchmark.h>

#include <BulletCollision/BroadphaseCollision/btDbvt.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "engine/drawing/visibility/ZViewSpace.h"
#include "engine/enginedata/scene/ZSceneContext.h"
#include "engine/geomsbase/buffers/ZGeomBuffer.h"
#include "engine/geomsbase/classes/ZGeomClassRegistry.h"
#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "engine/geomsbase/groups/ZROOM.h"
#include "engine/geomsbase/services/ZCollisionBase.h"

namespace {

using vq::ZMat3;
using vq::ZPlane;
using vq::ZVec3;

// The camera at the origin looking along +z: near, far, left, right, top, bottom (outside when
// normal·p + d > 0).
std::vector<ZPlane> CameraPlanes() {
  const float half = 67.0f * 0.5f * 0.017453292f;
  const float c = std::cos(half), s = std::sin(half);
  return {
      {{0, 0, -1}, 5.0f},      // z < 5 outside
      {{0, 0, 1}, -1000.0f},   // z > 1000 outside
      {{-c, 0, -s}, 0.0f},     // left
      {{c, 0, -s}, 0.0f},      // right
      {{0, c, -s}, 0.0f},      // top
      {{0, -c, -s}, 0.0f},     // bottom
  };
}

std::vector<vq::ZVisibleItem> RandomBoxes(int n) {
  std::mt19937 rng(4711);
  std::uniform_real_distribution<float> pos(-1000.0f, 1000.0f), y(-50.0f, 50.0f), h(0.5f, 8.0f), a(0.0f, 6.2831853f);
  std::vector<vq::ZVisibleItem> items;
  items.resize(std::size_t(n));
  for (auto& item : items) {
    ZMat3::SetAxisAngle(item.m_mRotation, a(rng), ZVec3{0.0f, 1.0f, 0.0f});
    item.m_vPosition = {pos(rng), y(rng), pos(rng)};
    item.m_vCenter = item.m_vPosition;
    item.m_vHalf = {h(rng), h(rng), h(rng)};
    item.m_fRadius = ZVec3::Length(item.m_vHalf);
  }
  return items;
}

void BM_Items_Ours(benchmark::State& state) {
  const auto items = RandomBoxes(int(state.range(0)));
  const auto planes = CameraPlanes();
  vq::ZPlaneSet4 sets[2];
  const int setCount = vq::PackPlaneSets(sets, planes.data(), int(planes.size()));
  std::vector<const vq::ZVisibleItem*> out(items.size());
  int visible = 0;
  for (auto _ : state) {
    bool full = false;
    visible = vq::CullItems(items.data(), int(items.size()), sets, setCount, nullptr, 0, out.data(), int(out.size()), full);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["visible"] = visible;
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Writes out the leaves the cull keeps, as our side writes its passing items.
struct CollectLeaves : btDbvt::ICollide {
  std::vector<const btDbvtNode*> leaves;
  void Process(const btDbvtNode* leaf) override { leaves.push_back(leaf); }
};

void BM_Items_BulletDbvt(benchmark::State& state) {
  const auto items = RandomBoxes(int(state.range(0)));
  btDbvt tree;
  for (const auto& item : items) {
    ZVec3 extent;
    ZMat3::RotateExtents(extent, item.m_mRotation, item.m_vHalf);
    const btVector3 c(item.m_vCenter.x, item.m_vCenter.y, item.m_vCenter.z), e(extent.x, extent.y, extent.z);
    tree.insert(btDbvtVolume::FromCE(c, e), nullptr);
  }
  tree.optimizeTopDown();
  const auto planes = CameraPlanes();
  btVector3 normals[6];
  btScalar offsets[6];
  for (int i = 0; i < 6; ++i) {
    // Bullet keeps what lies on the positive side.
    normals[i] = btVector3(-planes[i].normal.x, -planes[i].normal.y, -planes[i].normal.z);
    offsets[i] = -planes[i].d;
  }
  int visible = 0;
  CollectLeaves policy;
  policy.leaves.reserve(items.size());
  for (auto _ : state) {
    policy.leaves.clear();
    btDbvt::collideKDOP(tree.m_root, normals, offsets, 6, policy);
    visible = int(policy.leaves.size());
    benchmark::DoNotOptimize(policy.leaves.data());
  }
  state.counters["visible"] = visible;
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

class ChainStart final : public vq::ZCollisionBase {
 public:
  int FindRoomsAtPoint(const ZVec3&, vq::ZROOM** out, int capacity) override {
    if (capacity < 1 || !start) return 0;
    out[0] = start;
    return 1;
  }
  vq::ZROOM* start = nullptr;
};

void PutU32(std::vector<std::uint8_t>& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(std::uint8_t(v >> (8 * i)));
}
void PutF32(std::vector<std::uint8_t>& b, float f) {
  std::uint32_t v;
  std::memcpy(&v, &f, 4);
  PutU32(b, v);
}

void BM_Walk_Rooms(benchmark::State& state) {
  const int n = int(state.range(0));
  if (!vq::FinaliseSceneClassRegistries()) {
    state.SkipWithError("class registry");
    return;
  }
  ChainStart world;
  vq::ZCollisionBase* previousWorld = vq::SetCollisionWorld(&world);
  {
    vq::ZSceneContext scene;
    auto buffer = std::make_unique<vq::ZGeomBuffer>(std::uint32_t(n + 16) * vq::kBaseGeomStride,
                                                    std::uint32_t(n + 16) * 1024u, 1u << 16, 0x4000);
    auto* root = static_cast<vq::ZROOM*>(buffer->CreateGeom("ROOT", vq::geomclass::ZROOM.classConstant, nullptr)->m_pGeom);
    scene.SetRootGeom(root);
    std::vector<vq::ZROOM*> rooms;
    std::vector<vq::ZGEOMREF> ids;
    for (int i = 0; i < n; ++i) {
      auto* room = static_cast<vq::ZROOM*>(buffer->CreateGeom("r", vq::geomclass::ZROOM.classConstant, nullptr)->m_pGeom);
      root->AddChild(room->GetBaseGeom(), 0);
      rooms.push_back(room);
      ids.push_back(room->GetBaseGeom()->GetRef());
    }
    // Room i's portal into room i + 1 at z = 10(i + 1), half as wide again as the frustum there.
    std::vector<std::uint8_t> block;
    for (int i = 0; i + 1 < n; ++i) {
      const float z = 10.0f * float(i + 1), h = 0.15f * z;
      const float corners[4][3] = {{-h, -h, z}, {-h, h, z}, {h, h, z}, {h, -h, z}};
      for (const auto& c : corners) {
        for (float f : c) PutF32(block, f);
      }
      PutU32(block, std::uint32_t(i + 2));
      block.insert(block.end(), {0, 0, 0x2, 0});
    }
    scene.SetSceneDataBlock(block.data(), std::uint32_t(block.size()));
    for (int i = 0; i + 1 < n; ++i) {
      rooms[std::size_t(i)]->SetPortalData(std::uint32_t(i) * vq::ZROOM::kPortalRecordSize, 1);
      rooms[std::size_t(i)]->FixupSceneData(ids.data(), std::uint32_t(ids.size()), "bench");
    }
    world.start = rooms[0];
    auto view = std::make_unique<vq::ZViewSpace>();
    view->BeginFrame();
    int walked = 0;
    for (auto _ : state) {
      view->Walk();
      walked = view->GetVisitCount();
      for (int i = 0; i < walked; ++i) view->GetVisit(i).room->m_pVisit = nullptr;
      view->ResetWalk();
    }
    state.counters["rooms"] = walked;
    view.reset();
    vq::ZGEOM::DeleteGeom(root);
    buffer.reset();
  }
  vq::SetCollisionWorld(previousWorld);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

}  // namespace

BENCHMARK(BM_Items_Ours)->Arg(1000)->Arg(10000);
BENCHMARK(BM_Items_BulletDbvt)->Arg(1000)->Arg(10000);
BENCHMARK(BM_Walk_Rooms)->Arg(200);

BENCHMARK_MAIN();
