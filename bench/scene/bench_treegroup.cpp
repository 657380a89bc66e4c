// What the scene root's dynamic index costs a frame through the tree group, against the bare
// quadtree doing the same moves.
//
// The level and the motion are those of bench_spatial (2000 × 2000 units, N boxes of 0.6 to 4
// units stepping each frame). Both sides index the same boxes with the same grid and node
// pool, one thread.
//   Frame/TreeGroup   each record's position is set (the geom control queues it once), then
//                     the frame's queue is handed on: the record's world box is computed from
//                     its transform and its item moved, as in a running scene.
//   Frame/QuadTree    the same boxes computed from plain arrays and moved in the quadtree: the
//                     floor under the tree group's own work.
//
//   build/bench/bench_treegroup --benchmark_min_time=0.5
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

#include "common/basic/ZLog.h"
#include "engine/enginedata/scene/ZSceneContext.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/buffers/ZGeomBuffer.h"
#include "engine/geomsbase/classes/ZGeomClassRegistry.h"
#include "engine/geomsbase/groups/ZROOM.h"
#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "engine/geomsbase/services/ZSceneHooks.h"
#include "engine/geomsbase/spatial/ZQuadTree.h"

namespace {

using vq::ZVec3;

constexpr float kWorld = 1000.0f;
constexpr float kHeight = 30.0f;

struct Motion {
  std::vector<ZVec3> centre, half, velocity;

  explicit Motion(int n) {
    std::mt19937 rng(1234);
    std::uniform_real_distribution<float> pos(-kWorld, kWorld), y(0.0f, kHeight), h(0.3f, 2.0f),
        v(-0.15f, 0.15f);
    for (int i = 0; i < n; ++i) {
      centre.push_back({pos(rng), y(rng), pos(rng)});
      half.push_back({h(rng), h(rng), h(rng)});
      velocity.push_back({v(rng), 0.0f, v(rng)});
    }
  }
  void Step(std::size_t i) {
    ZVec3& c = centre[i];
    ZVec3& v = velocity[i];
    c.x += v.x;
    c.z += v.z;
    if (c.x < -kWorld || c.x > kWorld) v.x = -v.x;
    if (c.z < -kWorld || c.z > kWorld) v.z = -v.z;
  }
};

// Queues each moved record once a frame, as the geom control does.
class FrameQueue final : public vq::ZSceneHooks {
 public:
  bool OnRecordMoved(vq::ZBaseGeom* record) override {
    if (!(record->m_Flags & vq::kGeomQueued)) {
      record->m_Flags |= vq::kGeomQueued;
      queued.push_back(record);
    }
    return true;
  }
  void EndFrame() {
    for (vq::ZBaseGeom* r : queued) {
      r->m_Flags &= ~vq::kGeomQueued;
      r->OnMoved();
    }
    queued.clear();
  }
  std::vector<vq::ZBaseGeom*> queued;
};

void BM_Frame_TreeGroup(benchmark::State& state) {
  const int n = int(state.range(0));
  if (!vq::FinaliseSceneClassRegistries()) {
    state.SkipWithError("class registry");
    return;
  }
  Motion motion(n);
  // Past 510 dynamic records the room lists run out, which the setup logs once per record.
  const vq::LogSink previousSink = vq::SetLogSink([](const char*, void*) {});
  FrameQueue hooks;
  vq::ZSceneHooks* previous = vq::SetSceneHooks(&hooks);
  {
    vq::ZSceneContext scene;
    auto buffer = std::make_unique<vq::ZGeomBuffer>(std::uint32_t(n + 16) * vq::kBaseGeomStride,
                                                    std::uint32_t(n + 16) * 256u, 1u << 16, 0x4000);
    auto* root = static_cast<vq::ZROOM*>(buffer->CreateGeom("ROOT", vq::geomclass::ZROOM.classConstant, nullptr)->m_pGeom);
    scene.SetRootGeom(root);
    root->GetBaseGeom()->SetSize(ZVec3{kWorld, kHeight, kWorld});
    root->SetHasDynamicIndex(true);
    root->BuildDynamicIndex();
    std::vector<vq::ZBaseGeom*> records;
    for (int i = 0; i < n; ++i) {
      vq::ZBaseGeom* r = buffer->CreateGeom("m", vq::geomclass::ZSTDOBJ.classConstant, nullptr);
      r->SetSize(motion.half[std::size_t(i)]);
      r->SetPosition(motion.centre[std::size_t(i)]);
      r->ChangeFlags(0x1, 0);
      r->SetDynamic(true);
      root->AddChild(r, 0);
      records.push_back(r);
    }
    hooks.EndFrame();
    for (auto _ : state) {
      for (std::size_t i = 0; i < records.size(); ++i) {
        motion.Step(i);
        records[i]->SetPosition(motion.centre[i]);
      }
      hooks.EndFrame();
      benchmark::ClobberMemory();
    }
    state.counters["indexed"] = root->GetDynamicIndex()->Count();
    vq::ZGEOM::DeleteGeom(root);
    buffer.reset();
  }
  vq::SetSceneHooks(previous);
  vq::SetLogSink(previousSink);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_Frame_QuadTree(benchmark::State& state) {
  const int n = int(state.range(0));
  Motion motion(n);
  vq::ZQuadTree tree(vq::ZTreeGroup::kIndexNodes);
  // The grid the tree group chooses for this root box (its extent raised to the root's 5000).
  tree.SetOrigin({0.0f, 0.0f, 0.0f});
  tree.SetScale(32000.0f / vq::ZTreeGroup::kRootMinExtent);
  std::vector<vq::ZQuadTreeItem*> ids;
  auto box = [&](std::size_t i, ZVec3& lo, ZVec3& hi) {
    const ZVec3& c = motion.centre[i];
    const ZVec3& h = motion.half[i];
    lo = {c.x - h.x, c.y - h.y, c.z - h.z};
    hi = {c.x + h.x, c.y + h.y, c.z + h.z};
  };
  for (std::size_t i = 0; i < std::size_t(n); ++i) {
    ZVec3 lo, hi;
    box(i, lo, hi);
    ids.push_back(tree.InsertBox(lo, hi, std::uint32_t(i)));
  }
  for (auto _ : state) {
    for (std::size_t i = 0; i < std::size_t(n); ++i) {
      motion.Step(i);
      ZVec3 lo, hi;
      box(i, lo, hi);
      tree.MoveBox(ids[i], lo, hi);
    }
    benchmark::ClobberMemory();
  }
  state.counters["indexed"] = tree.Count();
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_Frame_TreeGroup)->Arg(1000)->Arg(10000);
BENCHMARK(BM_Frame_QuadTree)->Arg(1000)->Arg(10000);

}  // namespace

BENCHMARK_MAIN();
