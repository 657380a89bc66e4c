// The world tick against a plain loop.
//
//   Tick      a loaded scene of N geoms, one event each: every second event updates every
//             frame, the others are timers of 0.1 s started on spread phases (so about a third
//             of them fire in a frame of 1/30 s). One whole ZEngineDataBase::Tick per frame: the
//             geom control's flush, the scheduler's frame (no entries), the event walk over the
//             nine update lists by priority with its pause, exclusive, owner and init-stage
//             checks and message dispatch, the sound and scene-change steps.
//   Walk      the event walk alone (ZEventLists::Walk) over the same scene.
//   Vector    the limit: the same events in a std::vector, in the walk's order, with the same
//             timer test and next-time step, calling the same virtual updates directly.
// N is 1,000 and 8,000: a scene holds at most 8,192 live events (the event buffer's handle
// slots), so 10,000 cannot be loaded at once. Every update adds one to a counter, consumed
// after the loop; the benchmark checks that both sides made the same number of updates in
// their first frame. One thread.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/enginedata/database/ZEngineDataBase.h"
#include "engine/enginedata/package/ZScenePackageWriter.h"
#include "engine/geomsbase/events/ZBaseConRout.h"
#include "engine/geomsbase/events/ZEventBase.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/geomsbase/buffers/ZGeomBuffer.h"
#include "engine/geomsbase/classes/ZRoutClassRegistry.h"
#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "engine/system/interface/ZSysInterface.h"

namespace vq {
namespace {

std::uint64_t g_updates = 0;

class CountingUpdate : public CBaseEvent<ZGEOM> {
 public:
  void OnFrameUpdate() override { ++g_updates; }
  void OnTimedUpdate() override { ++g_updates; }
};

}  // namespace

VQ_ROUTINE_CLASS(CountingUpdate, ZGEOM, BenchTickCounting, 0, 0);

namespace {

constexpr std::int32_t kObjectClass = 0x200002;
constexpr std::int32_t kGroupClass = 0x100001;

// A scene of `count` objects in groups of 100, one counting event each.
struct TickScene {
  explicit TickScene(int count) {
    FinaliseSceneClassRegistries();
    ZSceneDesc desc;
    for (int g = 0; g < (count + 99) / 100; ++g) {
      ZSceneGeomDesc group;
      group.name = "G" + std::to_string(g);
      group.classConstant = kGroupClass;
      for (int i = g * 100; i < std::min(count, (g + 1) * 100); ++i) {
        ZSceneGeomDesc object;
        object.name = "O" + std::to_string(i);
        object.classConstant = kObjectClass;
        group.children.push_back(object);
      }
      desc.geoms.push_back(group);
    }
    ZScenePackageFiles files;
    std::string error;
    ok = WriteScenePackageFiles("bench", desc, files, error) && db.LoadScene("bench", std::move(files));
    if (!ok) return;
    ZRoutClassEntry* cls = FindRoutClass(GetRoutClassRegistry(), "ZGEOM_BenchTickCounting");
    int made = 0;
    for (ZGEOMREF ref : db.LoadedRefs()) {
      ZGEOM* geom = db.GetGeomBuffer()->GetGeom(ref);
      if (!geom || geom->IsKindOf(&geomclass::ZGROUP)) continue;
      auto* event = static_cast<CountingUpdate*>(cls->Create());
      if (!event || !geom->AttachEvent(event)) break;
      event = static_cast<CountingUpdate*>(AdvanceEventToStage(event, kEventRunning, true));
      if (!event) break;
      if (made % 2 == 0) {
        event->EnableFrameUpdate(false);
      } else {
        event->EnableTimedUpdate(0.1f);
        event->m_NextTime = sys.FrameTime() + (made % 7) * 15;  // spread phases
      }
      ++made;
    }
    ok = made == count;
    // The walk's order: lists 8 down to 0 (all of these are in list 0), head first.
    const ZListNode* head = db.Context().EventLists().Head(0);
    for (ZListNode* n = head->next; n != head; n = n->next) order.push_back(ZEventLists::EventOf(n));
  }
  void NextFrame() {
    ++frame;
    sys.Timer().m_lFrameTime = sys.Timer().m_lGameTicks = std::int32_t(std::int64_t(frame) * 1024 / 30);
  }

  ZSysInterface sys{nullptr};
  ZEngineDataBase db{"bench"};
  std::vector<ZEventBase*> order;
  std::int64_t frame = 0;
  bool ok = false;
};

// The plain loop's frame: the walk's timer rule, the same virtual updates.
void VectorFrame(const std::vector<ZEventBase*>& events, EngineTicks now) {
  for (ZEventBase* event : events) {
    if (event->m_ListFlags & kEventFrameUpdate) event->OnFrameUpdate();
    if ((event->m_ListFlags & kEventTimedUpdate) && now >= event->m_NextTime) {
      event->m_NextTime += EngineTicks(event->m_fInterval * 1024.0f);
      event->OnTimedUpdate();
    }
  }
}

// Updates made by one frame of each kind from the same state (checks the sides match).
bool SameWork(TickScene& scene) {
  std::vector<EngineTicks> saved;
  for (ZEventBase* e : scene.order) saved.push_back(e->m_NextTime);
  scene.NextFrame();
  const std::uint64_t a = g_updates;
  scene.db.Context().EventLists().Walk(scene.sys.FrameTime(), false, nullptr);
  const std::uint64_t walked = g_updates - a;
  for (std::size_t i = 0; i < saved.size(); ++i) scene.order[i]->m_NextTime = saved[i];
  const std::uint64_t b = g_updates;
  VectorFrame(scene.order, scene.sys.FrameTime());
  return walked == g_updates - b && walked > 0;
}

void Finish(benchmark::State& state, std::uint64_t before) {
  benchmark::DoNotOptimize(g_updates);
  state.counters["updates/frame"] = double(g_updates - before) / double(state.iterations());
  state.SetItemsProcessed(std::int64_t(state.iterations()) * state.range(0));
}

// Both sides must do the same work on a scene that built; otherwise the run is skipped.
bool Ready(benchmark::State& state, TickScene& scene) {
  if (scene.ok && SameWork(scene)) return true;
  state.SkipWithError("the scene did not build or the sides differ");
  return false;
}

void BM_Tick(benchmark::State& state) {
  TickScene scene(int(state.range(0)));
  if (!Ready(state, scene)) return;
  const std::uint64_t before = g_updates;
  for (auto _ : state) {
    scene.NextFrame();
    scene.db.Tick(0);
  }
  Finish(state, before);
}
BENCHMARK(BM_Tick)->ArgName("events")->Arg(1000)->Arg(8000);

void BM_Walk(benchmark::State& state) {
  TickScene scene(int(state.range(0)));
  if (!Ready(state, scene)) return;
  ZEventLists& lists = scene.db.Context().EventLists();
  const std::uint64_t before = g_updates;
  for (auto _ : state) {
    scene.NextFrame();
    lists.Walk(scene.sys.FrameTime(), false, nullptr);
  }
  Finish(state, before);
}
BENCHMARK(BM_Walk)->ArgName("events")->Arg(1000)->Arg(8000);

void BM_Vector(benchmark::State& state) {
  TickScene scene(int(state.range(0)));
  if (!Ready(state, scene)) return;
  const std::uint64_t before = g_updates;
  for (auto _ : state) {
    scene.NextFrame();
    VectorFrame(scene.order, scene.sys.FrameTime());
  }
  Finish(state, before);
}
BENCHMARK(BM_Vector)->ArgName("events")->Arg(1000)->Arg(8000);

}  // namespace
}  // namespace vq
