// The scene graph on its two hot paths:
//   - moving 10,000 geoms under a three-level group tree and reading back their world
//     transforms, against a flat array of the same local transforms recomposed level by level
//     by a plain loop (the matrix products are the limit). The scene's geom control is the
//     installed scene hook (the scene context installs it), so with queue:1 every move is
//     queued and re-placed once a frame by the control's flush, as the world tick does it (the
//     queue of 128 also flushes when full; static leaves grow their ancestors' bounds); the
//     counter queued_per_frame counts the moves queued in the last frame. queue:0 turns the
//     control off, leaving the transforms alone: the flat array's work. The flat array has no
//     queue, bounds or flush at all: its advantage with queue:1;
//   - a message sent to a group of 1,000 geoms with one attached event each, against a loop of
//     virtual calls reaching the same geoms and events.
// One thread on both sides; every result is consumed.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/enginedata/scene/ZSceneContext.h"
#include "engine/geomsbase/events/ZBaseConRout.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/events/ZEventBase.h"
#include "engine/geomsbase/buffers/ZEventBuffer.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/geomsbase/buffers/ZGeomBuffer.h"
#include "engine/geomsbase/classes/ZRoutClassRegistry.h"
#include "engine/geomsbase/classes/ZSceneGeomClasses.h"

namespace vq {
namespace {

class BenchGeom : public ZGEOM {
  VQ_GEOM_CLASS(BenchGeom)

 public:
  void UpdateBounds() override { m_pBaseGeom->UpdateBoundsFromPrim(true); }
  int OnMessage(std::uint32_t message, std::uint32_t data) override {
    received += message + data;
    return 0;
  }
  std::uint32_t received = 0;
};
constexpr std::int32_t kBenchGeomConstant = 0x7D200101;
ZGeomClassEntry s_BenchGeom(kBenchGeomConstant,
                            ZGeomClassInfo("BenchGeom", sizeof(BenchGeom), "ZSTDOBJ", kBenchGeomConstant),
                            &CreateGeomOfClass<BenchGeom>);
ZGeomClassEntry& BenchGeom::StaticClassEntry() { return s_BenchGeom; }

class BenchEvent : public CBaseEvent<ZGEOM> {
 public:
  int OnMessage(std::uint16_t message, std::uint32_t data) override {
    received += message + data;
    return 0;
  }
  std::uint32_t received = 0;
};
VQ_ROUTINE_CLASS(BenchEvent, ZGEOM, BenchCount, 0, 0);

constexpr int kFanOut = 10;  // three levels of 10 groups, 10 geoms under each of the last
constexpr int kGeoms = kFanOut * kFanOut * kFanOut * kFanOut;
constexpr int kReceivers = 1000;

ZMat3 RotationY(float radians) {
  ZMat3 m;
  ZMat3::SetAxisAngle(m, radians, ZVec3{0.0f, 1.0f, 0.0f});
  return m;
}

struct Scene {
  Scene() {
    FinaliseSceneClassRegistries();
    context = std::make_unique<ZSceneContext>();
    context->SetEventStage(5);
    buffer = std::make_unique<ZGeomBuffer>(16000 * kBaseGeomStride, 0x400000, 0x10000, 0x20000);
    root = Group("ROOT", nullptr);
    context->SetRootGeom(root);
    // The tree: every group turned and moved a little, so the products are real.
    int n = 0;
    for (int a = 0; a < kFanOut; ++a) {
      ZGROUP* ga = Group("a", root);
      Place(ga->GetBaseGeom(), n++);
      for (int b = 0; b < kFanOut; ++b) {
        ZGROUP* gb = Group("b", ga);
        Place(gb->GetBaseGeom(), n++);
        for (int c = 0; c < kFanOut; ++c) {
          ZGROUP* gc = Group("c", gb);
          Place(gc->GetBaseGeom(), n++);
          for (int d = 0; d < kFanOut; ++d) {
            ZBaseGeom* record = gc->CreateChildGeom("leaf", kBenchGeomConstant, 0)->GetBaseGeom();
            Place(record, n++);
            leaves.push_back(record);
          }
        }
      }
    }
    receivers = Group("receivers", root);
    for (int i = 0; i < kReceivers; ++i) {
      auto* g = static_cast<BenchGeom*>(receivers->CreateChildGeom("r", kBenchGeomConstant, 0));
      auto* e = static_cast<BenchEvent*>(g->AddEvent("BenchCount"));
      receiverGeoms.push_back(g);
      receiverEvents.push_back(e);
    }
    sender = static_cast<BenchGeom*>(root->CreateChildGeom("sender", kBenchGeomConstant, 0));
  }
  ~Scene() {
    buffer.reset();
    context.reset();
  }
  ZGROUP* Group(const char* name, ZGROUP* parent) {
    if (!parent)
      return static_cast<ZGROUP*>(
          buffer->CreateGeom(name, geomclass::ZGROUP.classConstant, nullptr)->m_pGeom);
    return static_cast<ZGROUP*>(parent->CreateChildGeom(name, geomclass::ZGROUP.classConstant, 0));
  }
  static void Place(ZBaseGeom* r, int n) {
    r->SetMatrixAndPosition(RotationY(0.001f * float(n % 97)), ZVec3{float(n % 13), 0.5f, float(n % 7)});
  }
  std::unique_ptr<ZSceneContext> context;
  std::unique_ptr<ZGeomBuffer> buffer;
  ZGROUP* root = nullptr;
  ZGROUP* receivers = nullptr;
  BenchGeom* sender = nullptr;
  std::vector<ZBaseGeom*> leaves;
  std::vector<BenchGeom*> receiverGeoms;
  std::vector<BenchEvent*> receiverEvents;
};

Scene& GetScene() {
  static Scene scene;
  return scene;
}

// Scene graph: set each leaf's position, then read its world transform through its groups;
// with the queue, the frame ends with the geom control's flush.
void BM_MoveAndReadWorld_SceneGraph(benchmark::State& state) {
  Scene& s = GetScene();
  ZEngineGeomControl& control = s.context->GeomControl();
  const bool queue = state.range(0) != 0;
  if (&GetSceneHooks() != &control) {
    state.SkipWithError("the geom control is not the installed scene hook");
    return;
  }
  control.Update();
  control.SetEnabled(queue);
  float t = 0.0f;
  std::uint64_t queued = 0;  // moves queued in the last frame
  for (auto _ : state) {
    t += 0.25f;
    float sum = 0.0f;
    queued = 0;
    int before = control.QueuedCount();
    for (ZBaseGeom* r : s.leaves) {
      r->SetPosition(ZVec3{t, 1.0f, 2.0f});
      const int now = control.QueuedCount();
      queued += now > before ? std::uint64_t(now - before) : (now < before ? std::uint64_t(now) : 0);
      before = now;
      ZMat3 m;
      ZVec3 p;
      r->GetWorldTransform(m, p);
      sum += p.x + m.row0.z;
    }
    control.Update();
    benchmark::DoNotOptimize(sum);
  }
  control.SetEnabled(true);
  state.counters["queued_per_frame"] = double(queued);
  state.SetItemsProcessed(state.iterations() * kGeoms);
}
BENCHMARK(BM_MoveAndReadWorld_SceneGraph)->ArgName("queue")->Arg(1)->Arg(0);

// The same transforms in a flat array with parent indices; the world transform recomposed by
// the same per-level rotate-and-translate as the records use.
struct FlatNode {
  ZMat3 rotation;
  ZVec3 position;
  int parent;
};

void BM_MoveAndReadWorld_FlatArray(benchmark::State& state) {
  Scene& s = GetScene();
  std::vector<FlatNode> nodes;
  std::vector<int> leafIndex;
  // Copy the scene's transforms: parents before children.
  std::vector<std::pair<const ZBaseGeom*, int>> seen;
  auto indexOf = [&](const ZBaseGeom* r, auto&& self) -> int {
    for (auto& [rec, idx] : seen) {
      if (rec == r) return idx;
    }
    const int parent = r->m_pParent ? self(r->m_pParent, self) : -1;
    nodes.push_back({r->m_mRotation, r->m_vPosition, parent});
    seen.push_back({r, int(nodes.size()) - 1});
    return int(nodes.size()) - 1;
  };
  for (ZBaseGeom* r : s.leaves) leafIndex.push_back(indexOf(r, indexOf));
  float t = 0.0f;
  for (auto _ : state) {
    t += 0.25f;
    float sum = 0.0f;
    for (int i : leafIndex) {
      nodes[std::size_t(i)].position = ZVec3{t, 1.0f, 2.0f};
      ZMat3 m = nodes[std::size_t(i)].rotation;
      ZVec3 p = nodes[std::size_t(i)].position;
      for (int up = nodes[std::size_t(i)].parent; up >= 0; up = nodes[std::size_t(up)].parent) {
        const FlatNode& n = nodes[std::size_t(up)];
        ZMat3::RotateRowsByMat3(m, n.rotation);
        ZMat3::RotateVec(p, p, n.rotation);
        ZVec3::AddTo(p, n.position);
      }
      sum += p.x + m.row0.z;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kGeoms);
}
BENCHMARK(BM_MoveAndReadWorld_FlatArray);

// A message delivered to the group: the group, then each of its 1,000 geoms and their events.
void BM_MessageToGroup_SceneGraph(benchmark::State& state) {
  Scene& s = GetScene();
  const ZGEOMREF target = GetRefFromGeom(s.receivers);
  for (auto _ : state) {
    benchmark::DoNotOptimize(s.sender->DeliverMessageToRef(target, 7, 1));
  }
  benchmark::DoNotOptimize(s.receiverGeoms[0]->received + s.receiverEvents[0]->received);
  state.SetItemsProcessed(state.iterations() * kReceivers);
}
BENCHMARK(BM_MessageToGroup_SceneGraph);

// The same receivers reached by a plain loop of virtual calls: each geom's OnMessage and its
// event's OnMessage.
void BM_MessageToGroup_VirtualLoop(benchmark::State& state) {
  Scene& s = GetScene();
  std::vector<ZGEOM*> geoms(s.receiverGeoms.begin(), s.receiverGeoms.end());
  std::vector<ZEventBase*> events(s.receiverEvents.begin(), s.receiverEvents.end());
  for (auto _ : state) {
    for (std::size_t i = 0; i < geoms.size(); ++i) {
      geoms[i]->OnMessage(7, 1);
      events[i]->OnMessage(7, 1);
    }
    benchmark::ClobberMemory();
  }
  benchmark::DoNotOptimize(s.receiverGeoms[0]->received + s.receiverEvents[0]->received);
  state.SetItemsProcessed(state.iterations() * kReceivers);
}
BENCHMARK(BM_MessageToGroup_VirtualLoop);

}  // namespace
}  // namespace vq

BENCHMARK_MAIN();
