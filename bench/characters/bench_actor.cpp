// Actors walking routes of the path finder on a navigation mesh against Detour's crowd on the
// same floor (bench/support/BenchDetourCrowd.h).
//
//   ActorFullUpdate          one actor's frame in view, so a full update every frame: the
//                            walkers' steering step (the boid list, once a frame), the
//                            throttle, the program and its follow-path state, the gait (start
//                            and stop transitions carried by their root motion, the walk cycle
//                            posed at its phase, speed control, turning), ground contact
//                            against the collision world, the head's look-around, the upper body, and
//                            the drawn frame's bone pass (the cycles' channel tracks solved into
//                            bones, their bone tracks on the hand prop bones). An arrival asks
//                            the path finder for the route back (ZActor::RequestPathTo).
//   DetourCrowdFrame/1       dtCrowd::update for one agent, the anchor of ActorFullUpdate.
//   ActorFullFrame/50        50 actors in view: a full update of each and its bone pass, every
//                            frame. 50 is as many routes as the path finder stores at once
//                            (ZNavPathPool's arrays), so as many actors as can walk at once.
//   DetourCrowdFrame/50      dtCrowd::update for 50 agents with the same starts and targets,
//                            every agent every frame: the anchor of ActorFullFrame.
//   ActorThrottledFrame/50   the same 50 actors off screen, as the game runs them: each makes
//                            a full update about every 0.5 s (staggered) and the cheap step in
//                            the frames between, and none is drawn. No crowd run does this
//                            work; it shows what the throttle saves against ActorFullFrame.
//
// Both sides walk at 150 units a second (the actors' walk cycle carries its root 150 units a
// second; the crowd's agents have that top speed) in frames of 1/30 s, back and forth along
// the same trips, update every agent or actor in every frame of a pair compared, and sum the
// positions they reach (consumed). items/s counts agent or actor updates; arrivals/1k counts
// trips ended per 1000 updates (outside the timing): a side whose walkers stall shows fewer.
// What remains different: an actor animates, poses and grounds its body and runs its program,
// and steers round its neighbours, which the crowd does not: the crowd (as BenchDetourCrowd.h
// sets it up) only gathers each agent's neighbours and pushes overlapping agents apart, with no
// obstacle avoidance and no separation. Both plan over a mesh of the floor. One thread; the path request
// budget is the actors' own (measured with the processor's counter).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/BenchChannelTracks.h"
#include "bench/support/BenchDetourCrowd.h"
#include "tests/engine/collision/CollisionBoxLevel.h"
#include "tests/support/VqLinkedRenderer.h"
#include "tests/support/VqScopedRandom.h"
#include "engine/drawing/prim/ZPrimControlWintel.h"
#include "engine/enginedata/scene/ZSceneContext.h"
#include "engine/geomsbase/buffers/ZGeomBuffer.h"
#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/geomsextend/actor/ZActor.h"
#include "engine/geomsextend/animation/database/ZAnimDataBase.h"
#include "engine/geomsextend/animation/database/ZAnimResourceWriter.h"
#include "engine/geomsextend/animation/skeleton/ZStandardSkeleton.h"
#include "engine/geomsextend/animation/tracks/AnimTrackEncoder.h"
#include "engine/geomsextend/registry/ZCharacterRegistrations.h"
#include "engine/boids/ZBoidList.h"
#include "engine/boids/ZHumanBoid.h"
#include "engine/enginedata/gamedata/ZGameData.h"
#include "engine/enginedata/gamedata/ZGameStats.h"
#include "engine/navigation/ZPathFinderAccess.h"
#include "engine/navigation/ZPathRequestBudget.h"
#include "engine/navigation/pf4/ZMeshPathService.h"
#include "engine/navigation/search/ZNavPathPool.h"
#include "engine/system/modules/ZGameDataFactoryBase.h"
#include "engine/system/modules/ZRenderModule.h"

namespace vq {
namespace {

using benchcrowd::kFrame;
using benchcrowd::kSpeed;
using benchcrowd::Trip;

// Actors walking at once: one stored route each, and the path finder's route pools hold this
// many routes (the trips here need the smallest arrays).
constexpr int kActors = ZNavPathPool::kArrayCount[0] + ZNavPathPool::kArrayCount[1] + ZNavPathPool::kArrayCount[2];

class ActorBenchRender final : public ZRenderModule {
 public:
  ZPrimControlBase* GetPrimControl() override { return &prims; }
  std::uint32_t AddSkinned(std::unique_ptr<ZSkeletonPrim> skeleton) { return prims.AddSkinnedModel(skeleton.get()); }
  ZPrimControlWintel prims;
};

class ActorBenchClock final : public ZSceneContext {
 public:
  EngineTicks GetGameTime() const override { return now; }
  EngineTicks now = 1000;
};

// Bone tracks on the two hand prop bones (standard ids 58 and 59): a turn and a small shift.
std::vector<std::uint8_t> ActorBenchBoneStream(int frames) {
  std::vector<Animation::TrackKeys> tracks;
  for (int id : {58, 59}) {
    Animation::TrackKeys t;
    t.id = id;
    t.kind = 4;
    t.bits = 12;
    for (int f = 0; f < frames; ++f) {
      const float a = 0.2f * std::sin(0.25f * float(f + id));
      t.rotations.push_back(ZQuat{0.0f, std::sin(a), 0.0f, std::cos(a)});
      t.values.insert(t.values.end(), {2.0f * std::sin(0.3f * float(f)), 1.0f, 0.5f});
    }
    tracks.push_back(t);
  }
  std::vector<std::uint8_t> out;
  std::string why;
  if (!Animation::EncodeTrackStream(tracks, frames, &out, &why)) std::abort();
  return out;
}

// A cycle of `frames` frames whose root goes `distance` units along the character's forward
// (-z) over the cycle, with channel and bone tracks.
ZAnimResourceDesc::Animation ActorBenchCycle(const char* name, int frames, float distance, int seed) {
  ZAnimResourceDesc::Animation a;
  a.name = name;
  a.frames = std::int16_t(frames);
  a.rootDisplacement[2] = -distance;
  a.channelStream = benchtracks::ChannelStream(frames, seed);
  a.boneStream = ActorBenchBoneStream(frames);
  return a;
}

// A start or stop transition: its root moves `distance` along the forward axis over `frames`
// frames (raw root keys), which carry the body while it plays.
ZAnimResourceDesc::Animation ActorBenchTransition(const char* name, int frames, float distance) {
  ZAnimResourceDesc::Animation a;
  a.name = name;
  a.frames = std::int16_t(frames);
  a.rawBones = {Animation::kRootBone};
  for (int f = 0; f < frames; ++f) {
    a.rawKeys.insert(a.rawKeys.end(), {0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, distance * float(f) / float(frames - 1)});
  }
  a.rootDisplacement[2] = distance;
  return a;
}

// A scene of `count` actors standing at their trips' starts on the floor, with the standard
// skeleton, a move set of a stand and a walk cycle (25 frames, 150 units: 150 a second), the
// floor boxes as solid meshes of a collision world (ground contact) and the path service on a
// mesh of their tops. Each actor has asked for the route to its trip's end.
class ActorBenchScene {
 public:
  ActorBenchScene(int count, bool inView) : m_Trips(benchcrowd::MakeTrips(count)) {
    LinkLinkedObjects();
    LinkCharacterRegistrations();
    FinaliseSceneClassRegistries();
    m_pPreviousModule = g_pRenderModule;
    g_pRenderModule = &m_Render;
    m_Prim = m_Render.AddSkinned(std::make_unique<ZSkeletonPrim>(MakeStandardSkeleton()));
    m_Renderer = std::make_unique<test::LinkedRenderer>(m_Render.prims);

    ZAnimResourceDesc d;
    ZAnimResourceDesc::AnimationSet set;
    set.name = "Sets\\Bench";
    for (const auto& a : {ActorBenchCycle("Stand", 20, 0.0f, 0), ActorBenchCycle("Walk", 25, kSpeed, 5),
                          ActorBenchTransition("StartWalk", 30, 60.0f), ActorBenchTransition("StopWalk", 11, 35.0f)}) {
      const std::int16_t id = std::int16_t(d.animations.size() + 1);
      set.slots.push_back({id, {{0, std::uint16_t(d.animations.size())}}});
      d.nameTable.push_back({a.name, id});
      d.animations.push_back(a);
    }
    d.sets.push_back(set);
    std::string error;
    WriteAnimResource(d, &m_Anm, &error);
    m_Db.LoadResource(m_Anm.data(), m_Anm.size(), &error);

    ZMat3 identity;
    ZMat3::SetIdentity(identity);
    m_Access.Install();
    m_pPreviousGameData = g_pGameData;
    g_pGameData = &m_GameData;
    m_GameData.SetBoidManager(std::make_unique<ZBoidList>());

    ZActorMoveSets::ClearMoveSets();
    ZActor::s_fOffscreenStagger = 0.0f;
    m_MoveSet = ZActorMoveSets::GetMoveSetCount();
    ZMoveSet* moves = ZActorMoveSets::CreateMoveSet();
    moves->m_nCycles = 2;
    moves->m_DefaultCycle = 1;
    ZActorMoveSets::SetMoveSetCycle(&moves->m_Cycles[0], "Stand", 1.0f, 0.0f, 0.0f, 100000.0f);
    ZActorMoveSets::SetMoveSetCycle(&moves->m_Cycles[1], "Walk", 1.0f, 0.0f, 0.0f, 100000.0f);
    moves->m_nTransitions = 2;
    ZActorMoveSets::AddMoveSetTransition(&moves->m_Transitions[0], 0, 1, "StartWalk", 0.0f, 1.0f);
    ZActorMoveSets::AddMoveSetTransition(&moves->m_Transitions[1], 1, 0, "StopWalk", 0.0f, 1.0f);

    m_Context = std::make_unique<ActorBenchClock>();
    // Each scene's clock starts again at the same time: a frame the shared route budget
    // remembers from the scene before (spent past its limit on a loaded machine) would refuse
    // the set-up's request of that frame.
    ZPathRequestBudget::Shared().Reset();
    const std::uint32_t records = std::uint32_t(count * 4 + 64) * kBaseGeomStride;
    m_Buffer = std::make_unique<ZGeomBuffer>(records, std::uint32_t(count + 16) * 0x8000u, 0x10000, 0x4000);
    m_Root = static_cast<ZGROUP*>(m_Buffer->CreateGeom("ROOT", geomclass::ZGROUP.classConstant, nullptr)->m_pGeom);
    m_Context->SetRootGeom(m_Root);
    m_Context->SetInitStageCount(5);
    // The floor boxes, solid meshes of the level's collision world (installed while it lives).
    m_Level = std::make_unique<test::CollisionBoxLevel>(m_Root, [this](std::int32_t classConstant, const char* name) {
      return m_Buffer->CreateGeom(name, classConstant, nullptr)->m_pGeom;
    });
    for (const benchcrowd::FloorBox& b : benchcrowd::FloorBoxes()) m_Level->AddBox(identity, b.centre, b.half, 3);
    m_bFloorBuilt = m_Level->Build();
    for (int i = 0; i < count; ++i) {
      const Trip& t = m_Trips[std::size_t(i)];
      auto* group = static_cast<ZGROUP*>(
          m_Root->CreateChildGeom(("G" + std::to_string(i)).c_str(), geomclass::ZGROUP.classConstant, 0));
      group->SetMatrixAndPosition(identity, t.from);
      auto* actor = static_cast<ZActor*>(group->CreateChildGeom("Body", ZActor::kClassConstant, 0));
      actor->GetBaseGeom()->SetRenderPrim(m_Prim);
      actor->SetAnimationSet("Sets\\Bench");
      actor->m_NameTable.Locate();
      group->RunInitStages();
      actor->ResolveAnimationIds();
      if (inView) actor->GetBaseGeom()->m_Flags |= ZActor::kRecordInView;
      actor->ApplyMoveSet(m_MoveSet, 1, false);
      m_Actors.push_back(actor);
      m_Forward.push_back(true);
      // The set-up's requests fall in a frame each, so the shared budget serves them all.
      ++m_Context->now;
      actor->RequestPathTo(t.to, nullptr);
    }
  }
  ~ActorBenchScene() {
    m_Actors.clear();
    m_Level.reset();
    m_Buffer.reset();
    m_Context.reset();
    m_Access.Uninstall();
    g_pGameData = m_pPreviousGameData;
    ZActorMoveSets::ClearMoveSets();
    m_Renderer.reset();
    g_pRenderModule = m_pPreviousModule;
  }

  bool Ready() const {
    if (!m_bFloorBuilt) return false;
    for (const ZActor* a : m_Actors)
      if (!a->HasRoute()) return false;
    return !m_Actors.empty() && m_Actors.size() == m_Trips.size();
  }
  int Count() const { return int(m_Actors.size()); }
  std::int64_t Arrivals() const { return m_nArrivals; }

  // The frame's clock and the walkers' step, as the game runs it before the actors' updates.
  void AdvanceClock() {
    m_Context->now += EngineTicks(kFrame * 1024.0f + 0.5f);
    ZBoidList::Scene()->UpdateAll(kFrame);
  }
  // The drawn frame's bone pass over every actor (as the renderer runs it for what it draws).
  int UpdateBones() { return m_Renderer->UpdateBones(kFrame, std::int32_t(m_Context->now), ++m_nFrame); }

  // One actor's frame (the clock advanced for the frame); the sum of its position. A finished
  // route asks for the way back; a refused request (the frame's budget spent) is asked again
  // next frame.
  float Update(int index) {
    ZActor& a = *m_Actors[std::size_t(index)];
    a.OnFrameUpdate();
    if (!a.HasRoute()) {
      const Trip& t = m_Trips[std::size_t(index)];
      const bool forward = !m_Forward[std::size_t(index)];
      if (a.RequestPathTo(forward ? t.to : t.from, nullptr) == 2) {
        m_Forward[std::size_t(index)] = forward;
        ++m_nArrivals;
      }
    }
    const ZVec3& p = a.GetBoid()->GetTracker();
    return p.x + p.z;
  }

 private:
  std::vector<Trip> m_Trips;
  // The walkers draw random numbers (a small step parts two on one point); the game's system
  // interface installs the source, here a fixed sequence.
  test::ScopedFixedRandom m_Random;
  ActorBenchRender m_Render;
  ZRenderModule* m_pPreviousModule = nullptr;
  std::unique_ptr<test::LinkedRenderer> m_Renderer;
  std::uint32_t m_Prim = 0;
  std::vector<std::uint8_t> m_Anm;
  ZAnimDataBase m_Db;
  std::unique_ptr<PF4RunTime::ZData> m_pPathFinder = benchcrowd::FloorPathFinder();
  ZMeshPathService m_Navigation{*m_pPathFinder};
  ZPathFinderAccess m_Access{&m_Navigation, m_pPathFinder.get()};
  ZGameData m_GameData;  // g_pGameData while the scene lives: it owns the walkers' boid list
  ZGameData* m_pPreviousGameData = nullptr;
  int m_MoveSet = 0;
  std::unique_ptr<ActorBenchClock> m_Context;
  std::unique_ptr<ZGeomBuffer> m_Buffer;
  ZGROUP* m_Root = nullptr;
  std::unique_ptr<test::CollisionBoxLevel> m_Level;
  bool m_bFloorBuilt = false;
  std::vector<ZActor*> m_Actors;
  std::vector<bool> m_Forward;
  std::int64_t m_nArrivals = 0;
  int m_nFrame = 0;
};

void ActorFullUpdate(benchmark::State& state) {
  ActorBenchScene scene(1, true);
  if (!scene.Ready()) {
    state.SkipWithError("the actor's scene or its first route could not be made");
    return;
  }
  for (auto _ : state) {
    scene.AdvanceClock();
    benchmark::DoNotOptimize(scene.Update(0));
    benchmark::DoNotOptimize(scene.UpdateBones());
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["arrivals/1k"] = double(scene.Arrivals()) * 1000.0 / double(state.iterations());
}
BENCHMARK(ActorFullUpdate);

void ActorFrame(benchmark::State& state, bool inView) {
  ActorBenchScene scene(int(state.range(0)), inView);
  if (!scene.Ready()) {
    state.SkipWithError("the actors' scene or their first routes could not be made");
    return;
  }
  std::int64_t posed = 0;
  for (auto _ : state) {
    scene.AdvanceClock();
    float sum = 0.0f;
    for (int i = 0; i < scene.Count(); ++i) sum += scene.Update(i);
    benchmark::DoNotOptimize(sum);
    if (inView) posed += scene.UpdateBones();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.counters["arrivals/1k"] = double(scene.Arrivals()) * 1000.0 / double(state.iterations() * state.range(0));
  // Actors whose bones the drawn frame updated, per frame: all of them in view.
  state.counters["posed/frame"] = double(posed) / double(state.iterations());
}
void ActorThrottledFrame(benchmark::State& state) { ActorFrame(state, false); }
void ActorFullFrame(benchmark::State& state) { ActorFrame(state, true); }
BENCHMARK(ActorThrottledFrame)->Arg(kActors);
BENCHMARK(ActorFullFrame)->Arg(kActors);

void DetourCrowdFrame(benchmark::State& state) { benchcrowd::RunDetourCrowdFrames(state); }
BENCHMARK(DetourCrowdFrame)->Arg(1)->Arg(kActors);

}  // namespace
}  // namespace vq
