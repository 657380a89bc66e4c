// Picking the window object under a screen point, as the window manager does every frame:
// the window tree's hit test (a root window group, 50 window groups of 100 window objects
// each, 5,000 objects of one sprite, boxes aligned left-top, depths from 0 to 9) against a
// flat scan over the same 5,000 boxes in a std::vector (screen-space min and max, depth,
// reference, listed in the tree's order), which knows nothing of groups, frames or
// alignment: its advantage. Both take the same rule: strictly inside, the smallest depth
// wins, the earlier one on a tie. The same 256 points on both sides; the tree's hits are
// checked against the scan's in every iteration (a disagreement is an error), the scan's are
// consumed. One thread each.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/enginedata/scene/ZSceneContext.h"
#include "engine/geomsbase/buffers/ZGeomBuffer.h"
#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/zwindows/ZWindowClasses.h"
#include "engine/zwindows/objects/ZWINGROUP.h"
#include "engine/zwindows/objects/ZWINOBJ.h"

namespace vq {
namespace {

constexpr int kGroups = 50;
constexpr int kPerGroup = 100;
constexpr int kPoints = 256;

struct FlatBox {
  float minX, minY, maxX, maxY;
  float depth;
  ZGEOMREF ref;
};

struct Scene {
  Scene() {
    LinkWindowClasses();
    FinaliseSceneClassRegistries();
    context = std::make_unique<ZSceneContext>();
    buffer = std::make_unique<ZGeomBuffer>(6000 * kBaseGeomStride, 0x800000, 0x10000, 0x20000);
    root = static_cast<ZWINGROUP*>(buffer->CreateGeom("ROOT", ZWINGROUP::kClassConstant, nullptr)->m_pGeom);
    context->SetRootGeom(root);
    std::uint32_t seed = 12345;
    const auto next = [&seed](std::uint32_t range) {
      seed = seed * 1664525u + 1013904223u;
      return (seed >> 8) % range;
    };
    for (int g = 0; g < kGroups; ++g) {
      auto* group = static_cast<ZWINGROUP*>(root->CreateChildGeom("group", ZWINGROUP::kClassConstant, 0));
      const float gx = float(next(1000)), gy = float(next(600));
      group->SetPosition(ZVec3{gx, gy, 0.0f});
      for (int i = 0; i < kPerGroup; ++i) {
        auto* obj = static_cast<ZWINOBJ*>(group->CreateChildGeom("obj", ZWINOBJ::kClassConstant, 0));
        obj->AllocSprites(1, 1);
        primsprite::ZSprite2DRecord& s = obj->m_pSprites[0];
        s.width = float(8 + next(120));
        s.height = float(8 + next(60));
        s.position = ZVec3{s.width * 0.5f, -s.height * 0.5f, 0.0f};
        obj->m_pBlocks[0] = {1, 0, obj->m_pSprites};
        obj->SetStateMask(0x01);
        obj->UpdateBounds();
        obj->SetPosition(float(next(300)), float(next(200)), float(next(10)));
      }
    }
    // The boxes in the tree's own order (its child lists'), so that ties go the same way.
    for (ZBaseGeom* g = root->GetFirstChild(); g; g = g->GetNextSibling()) {
      const ZVec3& gp = g->m_vPosition;
      for (ZBaseGeom* r = static_cast<ZGROUP*>(g->GetGeom())->GetFirstChild(); r; r = r->GetNextSibling()) {
        const float cx = gp.x + r->m_vPosition.x + r->GetCenter().x, cy = gp.y + r->m_vPosition.y + r->GetCenter().y;
        flat.push_back({cx - r->GetSize().x, cy - r->GetSize().y, cx + r->GetSize().x, cy + r->GetSize().y,
                        gp.z + r->m_vPosition.z, r->GetRef()});
      }
    }
    for (int p = 0; p < kPoints; ++p) points.push_back(ZVec3{float(next(1400)) + 0.25f, float(next(860)) + 0.25f, 0});
    for (const ZVec3& p : points) expected.push_back(FlatPick(p));
  }
  ~Scene() {
    buffer.reset();
    context.reset();
  }
  ZGEOMREF FlatPick(const ZVec3& p) const {
    float best = 1e38f;
    ZGEOMREF ref = 0;
    for (const FlatBox& b : flat) {
      if (p.x > b.minX && p.x < b.maxX && p.y > b.minY && p.y < b.maxY && b.depth < best) {
        best = b.depth;
        ref = b.ref;
      }
    }
    return ref;
  }

  std::unique_ptr<ZSceneContext> context;
  std::unique_ptr<ZGeomBuffer> buffer;
  ZWINGROUP* root = nullptr;
  std::vector<FlatBox> flat;
  std::vector<ZVec3> points;
  std::vector<ZGEOMREF> expected;
};

Scene& GetScene() {
  static Scene scene;
  return scene;
}

void BM_Pick_WindowTree(benchmark::State& state) {
  Scene& s = GetScene();
  ZMat3 identity;
  ZMat3::SetIdentity(identity);
  int hits = 0;
  for (auto _ : state) {
    for (int i = 0; i < kPoints; ++i) {
      ZWinPickRecord pick;
      s.root->HitTestChildren(pick, s.points[std::size_t(i)], identity);
      if (pick.ref != s.expected[std::size_t(i)]) {
        state.SkipWithError("the window tree and the flat scan picked different objects");
        return;
      }
      hits += pick.ref != 0;
    }
  }
  benchmark::DoNotOptimize(hits);
  state.SetItemsProcessed(state.iterations() * kPoints);
  state.counters["hit_points"] = double(hits) / double(std::max<std::int64_t>(1, state.iterations()));
}
BENCHMARK(BM_Pick_WindowTree);

void BM_Pick_FlatBoxes(benchmark::State& state) {
  Scene& s = GetScene();
  int hits = 0;
  for (auto _ : state) {
    for (int i = 0; i < kPoints; ++i) {
      const ZGEOMREF ref = s.FlatPick(s.points[std::size_t(i)]);
      benchmark::DoNotOptimize(ref);
      hits += ref != 0;
    }
  }
  state.SetItemsProcessed(state.iterations() * kPoints);
  state.counters["hit_points"] = double(hits) / double(std::max<std::int64_t>(1, state.iterations()));
}
BENCHMARK(BM_Pick_FlatBoxes);

}  // namespace
}  // namespace vq
