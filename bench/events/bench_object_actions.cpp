// The object-action controller's frame against re-sorting every object by distance each frame.
//
// A loaded scene holds 1,024 objects, each with one ZAction, spread over a square of 16,000
// units a side, and a character that walks a circle through them (the same step each frame on
// both sides); the level's ZActionController has one evaluator for the character.
//
//   Controller  ZActionController::OnFrameUpdate: the most due band re-sorted (its objects'
//               distances measured, each moved at most one band), then a fifth of band 0
//               evaluated for the character from the rotating cursor.
//   SortAll     the anchor: every object's distance measured each frame (the same
//               ZGEOM::DistanceToPoint from the action's geom), the 1,024 {distance, action}
//               pairs sorted with std::sort, and a fifth of the objects nearer than 500
//               evaluated from a rotating cursor with the same ZAction::Evaluate.
// Both sides evaluate through the same call (each evaluation asks the character with
// CanOperateObject, which a counting event on the character takes); the evaluations per frame
// are reported as a counter on both. The controller's bands lag the walk by a few frames by
// design, so its count may differ slightly. One thread.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "engine/enginedata/database/ZEngineDataBase.h"
#include "engine/enginedata/package/ZScenePackageWriter.h"
#include "engine/eventsbase/actions/ZAction.h"
#include "engine/eventsbase/actions/ZActionController.h"
#include "engine/eventsbase/actions/ZActionMessages.h"
#include "engine/geomsbase/buffers/ZEventBuffer.h"
#include "engine/geomsbase/buffers/ZGeomBuffer.h"
#include "engine/geomsbase/classes/ZRoutClassRegistry.h"
#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "engine/geomsbase/events/ZBaseConRout.h"
#include "engine/geomsbase/geoms/ZGEOM.h"
#include "engine/system/interface/ZSysInterface.h"

namespace vq {
namespace {

std::uint64_t g_asked = 0;

class AskedCounter : public CBaseEvent<ZGEOM> {
 public:
  int OnMessage(std::uint16_t message, std::uint32_t) override {
    if (actionmsg::Is(message, actionmsg::CanOperateObject)) ++g_asked;
    return 0;
  }
};

}  // namespace

VQ_ROUTINE_CLASS(AskedCounter, ZGEOM, BenchActionAskedCounter, 0, 0x20);

namespace {

constexpr std::int32_t kObjectClass = 0x200002;
constexpr int kObjects = 1024;
constexpr float kHalfSide = 8000.0f;
constexpr float kWalkRadius = 3000.0f;
constexpr float kStep = 0.002f;  // radians of the circle a frame (6 units)

struct ActionScene {
  ActionScene() {
    LinkObjectActions();
    FinaliseSceneClassRegistries();
    ZSceneDesc desc;
    for (int i = 0; i <= kObjects; ++i) {
      ZSceneGeomDesc object;
      object.name = i == kObjects ? "walker" : "O" + std::to_string(i);
      object.classConstant = kObjectClass;
      desc.geoms.push_back(object);
    }
    ZScenePackageFiles files;
    std::string error;
    if (!WriteScenePackageFiles("bench", desc, files, error) || !db.LoadScene("bench", std::move(files))) return;
    std::vector<ZGEOM*> geoms;
    for (ZGEOMREF ref : db.LoadedRefs()) {
      ZGEOM* geom = db.GetGeomBuffer()->GetGeom(ref);
      if (geom && !geom->IsKindOf(&geomclass::ZGROUP)) geoms.push_back(geom);
    }
    if (geoms.size() != kObjects + 1) return;
    std::mt19937 random(5);
    std::uniform_real_distribution<float> spread(-kHalfSide, kHalfSide);
    ZMat3 identity;
    ZMat3::SetIdentity(identity);
    for (int i = 0; i < kObjects; ++i) {
      geoms[std::size_t(i)]->SetMatrixAndPosition(identity, ZVec3{spread(random), 0.0f, spread(random)});
      ZAction* action = SetupGeomAction(geoms[std::size_t(i)], "Use", nullptr, AT_BUTTON, 0, 0, 0, 0);
      if (!action) return;
      actions.push_back(action->GetRef());
    }
    walker = geoms.back();
    ZEventBase* counter = FindRoutClass(GetRoutClassRegistry(), "ZGEOM_BenchActionAskedCounter")->Create();
    if (!walker->AttachEvent(counter) || !AdvanceEventToStage(counter, kEventRunning, true)) return;
    controller = GetActionController(false);
    if (!controller || controller->Master().Count() != kObjects) return;
    controller->AddEvaluator(GetRefFromGeom(walker));
    ok = true;
  }
  void Walk() {
    angle += kStep;
    ZMat3 identity;
    ZMat3::SetIdentity(identity);
    walker->SetMatrixAndPosition(identity, ZVec3{kWalkRadius * std::cos(angle), 0.0f, kWalkRadius * std::sin(angle)});
  }

  ZSysInterface sys{nullptr};
  ZEngineDataBase db{"bench"};
  std::vector<ZEVENTREF> actions;
  ZGEOM* walker = nullptr;
  ZActionController* controller = nullptr;
  float angle = 0.0f;
  bool ok = false;
};

// The anchor's state: the pairs it sorts and its cursor over the near ones.
struct SortAll {
  std::vector<std::pair<float, ZEVENTREF>> sorted;
  std::uint32_t cursor = 0;

  void Frame(ActionScene& scene) {
    ZVec3 from;
    scene.walker->GetWorldPosition(from);
    sorted.clear();
    for (ZEVENTREF ref : scene.actions) {
      ZAction* action = GetActionFromRef(ref);
      if (action) sorted.push_back({action->GetOwnerGeom()->DistanceToPoint(from), ref});
    }
    std::sort(sorted.begin(), sorted.end());
    const int n = int(std::lower_bound(sorted.begin(), sorted.end(), std::pair<float, ZEVENTREF>{500.0f, 0}) -
                      sorted.begin());
    if (n == 0) return;
    const int count = (n + 4) / 5;
    const int start = int(cursor % std::uint32_t(n));
    cursor = std::uint32_t(start + count);
    for (int i = 0; i < count; ++i)
      if (ZAction* action = GetActionFromRef(sorted[std::size_t((start + i) % n)].second))
        action->Evaluate(scene.walker);
  }
};

void BM_ControllerFrame(benchmark::State& state) {
  ActionScene scene;
  if (!scene.ok) {
    state.SkipWithError("the scene did not build");
    return;
  }
  for (int i = 0; i < 200; ++i) {  // let the bands settle
    scene.Walk();
    scene.controller->OnFrameUpdate();
  }
  g_asked = 0;
  for (auto _ : state) {
    scene.Walk();
    scene.controller->OnFrameUpdate();
  }
  state.counters["evaluated/frame"] = double(g_asked) / double(state.iterations());
  state.SetItemsProcessed(std::int64_t(state.iterations()) * kObjects);
}
BENCHMARK(BM_ControllerFrame);

void BM_SortAllEveryFrame(benchmark::State& state) {
  ActionScene scene;
  if (!scene.ok) {
    state.SkipWithError("the scene did not build");
    return;
  }
  SortAll anchor;
  for (int i = 0; i < 200; ++i) {
    scene.Walk();
    anchor.Frame(scene);
  }
  g_asked = 0;
  for (auto _ : state) {
    scene.Walk();
    anchor.Frame(scene);
  }
  state.counters["evaluated/frame"] = double(g_asked) / double(state.iterations());
  state.SetItemsProcessed(std::int64_t(state.iterations()) * kObjects);
}
BENCHMARK(BM_SortAllEveryFrame);

}  // namespace
}  // namespace vq
