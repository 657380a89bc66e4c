/*
 * Builds the world the actor tests run in: animations of known length and travel, a box floor, a
 * navigation mesh with its path service, and static engine settings that are reset when the test
 * ends. The constructor loads the animations, then sets up collision and navigation. On top of
 * that MakeActor makes a character, GiveRoute hands it a ready route, and Tick moves the clock,
 * the walkers and the actor forward in that order.
 */
#include "tests/engine/geomsextend/actor/ActorTestScene.h"

#include <cmath>
#include <cstring>

#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/geomsextend/animation/database/ZAnimDataBase.h"
#include "engine/navigation/ZPathRequestBudget.h"

namespace vq::test {

namespace {
ZGeomClassEntry s_RecordingActor(kRecordingActorConstant,
                                 ZGeomClassInfo("RecordingActor", sizeof(RecordingActor), "ZActor",
                                                kRecordingActorConstant),
                                 &CreateGeomOfClass<RecordingActor>);

std::uint64_t ActorSceneNoTime() { return 0; }

ZAnimResourceDesc::Animation ActorSceneCycle(const std::string& name, int frames, float distance) {
  ZAnimResourceDesc::Animation a = Plain(name, frames);
  // A cycle's travel is stored negated along z, whereas the start and stop transitions set theirs
  // positive.
  a.rootDisplacement[2] = -distance;
  return a;
}
}  // namespace

ZGeomClassEntry& RecordingActor::StaticClassEntry() { return s_RecordingActor; }

ActorTest::ActorTest() {
  ZAnimResourceDesc d;
  ZAnimResourceDesc::AnimationSet set;
  set.name = "Sets\\Hero";
  auto add = [&](ZAnimResourceDesc::Animation a) {
    // Ids count from 1 but the slot refers to the animation by its index from 0, so "Walk", added
    // second, gets id 2 and index 1. Both are read from the size before the animation is pushed;
    // pushing it earlier would shift them.
    const std::int16_t id = std::int16_t(d.animations.size() + 1);
    set.slots.push_back({id, {{0, std::int32_t(d.animations.size())}}});
    d.nameTable.push_back({a.name, id});
    d.animations.push_back(std::move(a));
  };
  add(ActorSceneCycle("Stand", 20, 0.0f));
  ZAnimResourceDesc::Animation walk = ActorSceneCycle("Walk", 25, 100.0f);
  walk.events = {{3, 2000, 0, ""}, {6, 2001, 0, ""}, {18, 2001, 0, ""}};
  add(walk);
  add(ActorSceneCycle("Run", 25, 250.0f));
  ZAnimResourceDesc::Animation start = RootWalk("StartWalk", 30, 2.0f);
  // The travel from first to last frame: 30 frames make 29 steps of 2 units, 58 in all. StopWalk's
  // 11 frames likewise make 10 steps of 3.5, which is 35.
  start.rootDisplacement[2] = 58.0f;
  add(start);
  ZAnimResourceDesc::Animation stop = RootWalk("StopWalk", 11, 3.5f);
  stop.rootDisplacement[2] = 35.0f;
  stop.events = {{0, 2001, 0, ""}};
  add(stop);
  add(Plain("UBWave", 10, Animation::kFlag2UpperBody));
  add(Plain("Full", 10));
  add(Plain("/Weapon/UB_HoldRifle", 12, Animation::kFlag2UpperBody));
  // A quarter turn to the right on the move, its root turning evenly over 21 frames.
  ZAnimResourceDesc::Animation turn;
  turn.name = "TurnRight";
  turn.frames = 21;
  turn.flags = Animation::kFlagRootMotion;
  turn.rawBones = {Animation::kRootBone};
  for (int f = 0; f < 21; ++f) {
    // A quaternion holds half the angle, so the last frame's 45 degrees here is a turn of 90.
    // Dividing by 20 lets frame 20, the last of 21, reach the full turn.
    const float half = 0.25f * 3.14159265f * float(f) / 20.0f;
    turn.rawKeys.insert(turn.rawKeys.end(),
                        {0.0f, std::sin(half), 0.0f, std::cos(half), 0.0f, 0.0f, 2.0f * float(f)});
  }
  add(turn);
  d.sets.push_back(set);
  LoadAnimations(d);

  ZMat3 identity;
  ZMat3::SetIdentity(identity);
  level = std::make_unique<CollisionBoxLevel>(
      root, [this](std::int32_t classConstant, const char* name) { return MakeGeomOf(classConstant, name); });
  // The box is centred at y -10 with a half height of 10, which puts its top at y 0.
  level->AddBox(identity, ZVec3{0.0f, -10.0f, 0.0f}, ZVec3{2000.0f, 10.0f, 2000.0f}, 3);
  EXPECT_TRUE(level->Build());
  UseNavigation(FloorNavigation());
  ZActorMoveSets::ClearMoveSets();
  ZActor::s_fOffscreenStagger = 0.0f;
  // Route searches take no measured time here (a loaded machine must not refuse a test's
  // request), and the shared budget starts afresh at the scene's first frame.
  ZPathRequestBudget::Shared().SetCounter(&ActorSceneNoTime);
  ZPathRequestBudget::Shared().CanRequest(0xFFFFFFFEu);
}

ActorTest::~ActorTest() {
  ZActorMoveSets::ClearMoveSets();
  ZActor::s_fOffscreenStagger = 0.0f;
  ZPathRequestBudget::Shared().SetCounter(nullptr);
}

ZNavMeshSource ActorTest::FloorNavigation() {
  ZNavMeshSource source;
  source.m_Graphs.resize(1);
  source.m_Graphs[0].m_Polygons.push_back({{{-2000, 0, -2000}, {2000, 0, -2000}, {2000, 0, 2000}, {-2000, 0, 2000}}});
  return source;
}

void ActorTest::UseNavigation(const ZNavMeshSource& source) {
  // Taken down in the reverse of the order they are built: the access points to the service and
  // the path finder, and the service refers to the path finder, so neither may go before its user.
  if (access) access->Uninstall();
  access.reset();
  navigation.reset();
  pathFinder.reset();
  std::vector<std::uint8_t> payload;
  std::string error;
  ASSERT_TRUE(ZNavMeshWriter::Build(source, payload, &error)) << error;
  pathFinder = PF4RunTime::ZData::Create(std::move(payload), "the actor test's floor");
  ASSERT_NE(pathFinder, nullptr);
  navigation = std::make_unique<ZMeshPathService>(*pathFinder);
  access = std::make_unique<ZPathFinderAccess>(navigation.get(), pathFinder.get());
  access->Install();
  gameData.data.SetBoidManager(std::make_unique<ZBoidList>());
}

// The route is put together in a buffer on the stack and then stored through the path finder, so
// it may hold no more than kBufferWaypoints points.
void ActorTest::GiveRoute(ZActor* actor, const std::vector<ZVec3>& points) {
  ASSERT_FALSE(points.empty());
  ZNavWaypoint buffer[ZNavPath::kBufferWaypoints];
  ZNavPath local;
  local.SetStorage(buffer, ZNavPath::kBufferWaypoints);
  local.SetInterface(pathFinder.get());
  // Custom point 0 gives every waypoint its height; each waypoint keeps its own x and z.
  ASSERT_NE(local.AddCustomPoint(points[0]), nullptr);
  for (std::size_t i = 1; i < points.size(); ++i) {
    ZNavWaypoint w;
    w.m_Node = kNavWordCustom;
    w.m_X = points[i].x;
    w.m_Z = points[i].z;
    ASSERT_TRUE(local.AppendWaypoint(w));
  }
  actor->ReleaseRoute();
  ASSERT_TRUE(pathFinder->StorePath(local, actor->m_Path));
}

RecordingActor* ActorTest::MakeActor(const ZVec3& position, ZGROUP* parent) {
  // Each call replaces hero, so it refers to the group of the last actor made.
  hero = MakeGroup("Hero", parent ? parent : root);
  ZMat3 identity;
  ZMat3::SetIdentity(identity);
  hero->SetMatrixAndPosition(identity, position);
  ZGEOM* geom = MakeGeomOf(kRecordingActorConstant, "Body");
  EXPECT_TRUE(geom && geom->IsKindOf<ZActor>());
  if (!geom) return nullptr;
  EXPECT_TRUE(hero->AddChild(geom->m_pBaseGeom, 0));
  geom->m_pBaseGeom->SetRenderPrim(skeletonPrim);
  auto* actor = static_cast<RecordingActor*>(geom);
  actor->SetAnimationSet("Sets\\Hero");
  actor->m_NameTable.Locate();
  scene->SetInitStageCount(5);
  hero->RunInitStages();
  actor->ResolveAnimationIds();
  return actor;
}

void ActorTest::Tick(ZActor* actor, float seconds) {
  // Adding a half rounds to the nearest tick: 0.04 seconds is 40.96 ticks and advances 41, where
  // plain truncation would give 40. This holds for steps that are not negative.
  scene->now += EngineTicks(seconds * 1024.0f + 0.5f);
  if (ZBoidList* boids = ZBoidList::Scene()) boids->UpdateAll(seconds);
  actor->OnFrameUpdate();
}

const Animation::Header* ActorTest::AnimByName(const char* name) const {
  for (int i = 0; i < db->GetHeaderCount(); ++i) {
    if (std::strcmp(db->GetHeaderName(i), name) == 0) return db->GetHeader(i);
  }
  return nullptr;
}

int ActorTest::WalkingMoveSet() {
  // Read before the set is created, so the count is the new set's index: 0 when there are no
  // others.
  const int number = ZActorMoveSets::GetMoveSetCount();
  ZMoveSet* set = ZActorMoveSets::CreateMoveSet();
  set->m_nCycles = 3;
  // Cycles are referred to by their index in m_Cycles, here and in the transitions below, so
  // reordering them would change the default from Walk and what each transition joins.
  set->m_DefaultCycle = 1;
  ZActorMoveSets::SetMoveSetCycle(&set->m_Cycles[0], "Stand", 1.0f, 0.0f, 0.0f, 100000.0f);
  ZActorMoveSets::SetMoveSetCycle(&set->m_Cycles[1], "Walk", 1.0f, 0.0f, 0.0f, 100000.0f);
  ZActorMoveSets::SetMoveSetCycle(&set->m_Cycles[2], "Run", 1.0f, 0.0f, 0.0f, 100000.0f);
  set->m_nTransitions = 2;
  ZActorMoveSets::AddMoveSetTransition(&set->m_Transitions[0], 0, 1, "StartWalk", 0.0f, 1.0f);
  ZActorMoveSets::AddMoveSetTransition(&set->m_Transitions[1], 1, 0, "StopWalk", 0.0f, 1.0f);
  return number;
}

}  // namespace vq::test
