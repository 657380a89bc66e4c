// The game's player frame, and its movement step against Bullet's kinematic character.
//
//   Velmor3Frame/N       one whole frame of the game's player (ZVelmor3::OnFrameUpdate): the
//                        input sample, the view toggle, the aim, the probe for a character in
//                        front, the engine player's frame (the movement control under the mouse
//                        scheme walking ahead, the mode choice, the query gathered around the
//                        move and the swept steps, placing), the status flags and the vision
//                        entry. The level: a floor and N solid boxes (12 triangles each) within
//                        400 units of him, off his path, and 5 characters (ZWQ3Actor) standing
//                        near. Every 128 frames he is put back at his start (once in 128, in the
//                        timing).
//   Velmor3MoveStep/N    the movement step alone: ZPlayer::ApplyRootMotionMovement of the same
//                        player in the same level, walking ahead from 64 starting points in
//                        turn (the mode choice, the query, the move mode's swept steps with
//                        gravity, ground and contact).
//   BulletKinematicStep/N the same walk with btKinematicCharacterController (a capsule of the
//                        player's radius and height, its ghost object in a btDbvtBroadphase
//                        with the ghost pair callback) over the same boxes as btBoxShape
//                        objects: the controller warped to each starting point, given the same
//                        walk per tick, and stepped once (updateAction) with the same time.
// One thread each. The move distances are compared in the benchmark (counter "travel/frame"
// on both sides; Bullet's run reports an error when its walk parts from the player's step of
// the same run by more than a unit). Bullet's step does less
// than the player's: no mode choice, no animation phase, no contact geom; the player's sweeps
// an ellipsoid of his half size, Bullet a capsule.
#include <benchmark/benchmark.h>
#include <btBulletCollisionCommon.h>
#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <BulletDynamics/Character/btKinematicCharacterController.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/support/BenchBulletBoxes.h"
#include "bench/support/BenchPlayerScene.h"
#include "engine/geomsbase/buffers/ZGeomBuffer.h"
#include "engine/geomsbase/classes/ZGeomClassRegistry.h"
#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/system/input/ZActionManager.h"
#include "engine/system/input/ZInputDevice.h"
#include "engine/system/input/ZSysInput.h"
#include "tests/engine/collision/CollisionBoxLevel.h"
#include "velmor3/characters/wq3actor/ZWQ3Actor.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"

namespace vq {
namespace {

constexpr float kRing = 400.0f;
constexpr float kPath = 90.0f;  // no box within this of the path (x = 0)
constexpr int kStarts = 64;
constexpr EngineTicks kTick = 17;  // 1/60 s in engine ticks
constexpr float kTickSeconds = float(kTick) / 1024.0f;
const ZVec3 kStart{0.0f, 0.0f, 200.0f};

struct Box {
  ZMat3 rotation;
  ZVec3 centre, half;
};

std::vector<Box> MakeBoxes(int count) {
  std::mt19937 random(1234);
  std::uniform_real_distribution<float> coord(-kRing, kRing);
  std::uniform_real_distribution<float> size(15.0f, 40.0f);
  std::uniform_real_distribution<float> angle(-3.1415927f, 3.1415927f);
  std::vector<Box> boxes;
  Box floor;
  ZMat3::SetIdentity(floor.rotation);
  floor.centre = ZVec3{0.0f, -50.0f, 0.0f};
  floor.half = ZVec3{1000.0f, 50.0f, 1000.0f};
  boxes.push_back(floor);
  while (int(boxes.size()) < count + 1) {
    Box b;
    ZMat3::SetAxisAngle(b.rotation, angle(random), ZVec3{0.0f, 1.0f, 0.0f});
    b.half = ZVec3{size(random), size(random), size(random)};
    b.centre = ZVec3{coord(random), b.half.y, coord(random)};
    if (std::fabs(b.centre.x) < kPath + 60.0f) continue;
    boxes.push_back(b);
  }
  return boxes;
}

// The level, the input (a keyboard holding "w" under the player's bindings) and the player.
struct PlayerLevel {
  explicit PlayerLevel(int boxCount) : boxes(MakeBoxes(boxCount)), world(4096, 0x4000) {
    ZGROUP* root = world.root;
    ZGeomBuffer* buffer = world.buffer.get();
    level = std::make_unique<test::CollisionBoxLevel>(root, [buffer](std::int32_t classConstant, const char* name) {
      return buffer->CreateGeom(name, classConstant, nullptr)->m_pGeom;
    });
    for (const Box& b : boxes) level->AddBox(b.rotation, b.centre, b.half);
    built = level->Build();

    input.AddDevice(std::make_unique<ZKeyboardDevice>());
    previous = g_pActionManager;
    g_pActionManager = &manager;
    manager.ParseScript(
        "MoveLeft=hold(kb,a);MoveRight=hold(kb,d);MoveUp=hold(kb,w);MoveDown=hold(kb,s);"
        "MoveHor=- get(MoveRight) get(MoveLeft);MoveVer=- get(MoveUp) get(MoveDown);Run=hold(kb,lshift);");
    ZInputDevice& kb = *input.GetDevice(0);
    kb.SetControlState(kb.FindControl("w"), 1, 0);

    player = world.AddPlayer(kStart);
    if (!player) return;
    for (int i = 0; i < 5; ++i) {
      const float side = i % 2 ? 1.0f : -1.0f;
      // A character places its parent group: each stands in a group of its own.
      auto* guard = static_cast<ZGROUP*>(
          root->CreateChildGeom(("Guard" + std::to_string(i)).c_str(), geomclass::ZGROUP.classConstant, 0));
      guard->m_pBaseGeom->SetPosition(ZVec3{side * (kPath + 20.0f), 0.0f, 150.0f - 60.0f * float(i)});
      auto* actor = static_cast<ZWQ3Actor*>(guard->CreateChildGeom("Body", ZWQ3Actor::kClassConstant, 0));
      if (!actor) continue;
      actor->m_pBaseGeom->SetRenderPrim(world.skeletonPrim);
      guard->RunInitStages();
      actors.push_back(actor);
    }
    player->GetViewTransform(startRotation, startPosition);
  }
  ~PlayerLevel() {
    g_pActionManager = previous;
  }
  PlayerLevel(const PlayerLevel&) = delete;
  PlayerLevel& operator=(const PlayerLevel&) = delete;

  std::vector<Box> boxes;
  bench::PlayerBenchScene world;
  std::unique_ptr<test::CollisionBoxLevel> level;
  bool built = false;
  ZSysInput input;
  ZActionManager manager{false};
  ZActionManager* previous = nullptr;
  ZVelmor3* player = nullptr;
  std::vector<ZWQ3Actor*> actors;
  ZMat3 startRotation;
  ZVec3 startPosition;
};

void BM_Velmor3Frame(benchmark::State& state) {
  PlayerLevel scene(int(state.range(0)));
  if (!scene.built || !scene.player) return state.SkipWithError("the level or the player was refused");
  ZVelmor3& player = *scene.player;
  double travelled = 0.0;
  std::int64_t frames = 0, walking = 0;
  ZVec3 last;
  player.GetWorldPosition(last);
  for (auto _ : state) {
    if (frames % 128 == 0) {
      player.SetWorldTransform(scene.startRotation, scene.startPosition);
      player.GetWorldPosition(last);
    }
    scene.world.context->now += kTick;
    player.OnFrameUpdate();
    ZVec3 at;
    player.GetWorldPosition(at);
    travelled += ZVec3::Distance(at, last);
    last = at;
    walking += (player.GetStateFlags() & 0x1) ? 1 : 0;
    ++frames;
  }
  if (walking != frames) state.SkipWithError("the player did not walk every frame");
  state.counters["travel/frame"] = travelled / double(frames);
  state.counters["actors"] = double(scene.actors.size());
  state.SetItemsProcessed(frames);
}
BENCHMARK(BM_Velmor3Frame)->Arg(10)->Arg(50)->Arg(200);

// Starting points along the path, all walking ahead (-z).
std::vector<ZVec3> MoveStarts(const ZVec3& viewPosition) {
  std::vector<ZVec3> starts;
  for (int i = 0; i < kStarts; ++i) {
    ZVec3 p = viewPosition;
    p.x += float(i % 8) * 10.0f - 35.0f;
    p.z -= float(i / 8) * 40.0f;
    starts.push_back(p);
  }
  return starts;
}

double s_PlayerTravel = -1.0;

void BM_Velmor3MoveStep(benchmark::State& state) {
  PlayerLevel scene(int(state.range(0)));
  if (!scene.built || !scene.player) return state.SkipWithError("the level or the player was refused");
  ZVelmor3& player = *scene.player;
  for (int i = 0; i < 2; ++i) {  // the controls' bits and direction (walking ahead), the frame time
    scene.world.context->now += kTick;
    player.OnFrameUpdate();
  }
  const std::vector<ZVec3> starts = MoveStarts(scene.startPosition);
  double travelled = 0.0;
  std::int64_t steps = 0;
  for (auto _ : state) {
    for (const ZVec3& start : starts) {
      ZMat3 rotation;
      ZVec3 position;
      ZVec3 velocity{0.0f, 0.0f, 0.0f};
      player.ApplyRootMotionMovement(scene.startRotation, start, rotation, position, velocity);
      travelled += std::sqrt((position.x - start.x) * (position.x - start.x) +
                             (position.z - start.z) * (position.z - start.z));
      ++steps;
    }
  }
  s_PlayerTravel = travelled / double(steps);
  state.counters["travel/frame"] = s_PlayerTravel;
  state.SetItemsProcessed(steps);
}
BENCHMARK(BM_Velmor3MoveStep)->Arg(10)->Arg(200);

// Bullet's collision world of the same boxes with the ghost-pair callback the kinematic
// character needs.
struct BulletLevel {
  explicit BulletLevel(int boxCount) {
    broadphase.getOverlappingPairCache()->setInternalGhostPairCallback(&ghostCallback);
    for (const Box& b : MakeBoxes(boxCount)) {
      shapes.push_back(std::make_unique<btBoxShape>(bench::ToBullet(b.half)));
      const ZMat3& r = b.rotation;
      const btMatrix3x3 basis(r.row2.x, r.row1.x, r.row0.x, r.row2.y, r.row1.y, r.row0.y, r.row2.z, r.row1.z,
                              r.row0.z);
      auto object = std::make_unique<btCollisionObject>();
      object->setCollisionShape(shapes.back().get());
      object->setWorldTransform(btTransform(basis, bench::ToBullet(b.centre)));
      world.addCollisionObject(object.get(), btBroadphaseProxy::StaticFilter,
                               btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter);
      objects.push_back(std::move(object));
    }
    ghost.setCollisionShape(&capsule);
    ghost.setCollisionFlags(btCollisionObject::CF_CHARACTER_OBJECT);
    ghost.setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(0.0f, 100.0f, 0.0f)));
    world.addCollisionObject(&ghost, btBroadphaseProxy::CharacterFilter,
                             btBroadphaseProxy::StaticFilter | btBroadphaseProxy::DefaultFilter);
    world.updateAabbs();
  }
  ~BulletLevel() {
    world.removeCollisionObject(&ghost);
    for (auto& object : objects) world.removeCollisionObject(object.get());
  }
  BulletLevel(const BulletLevel&) = delete;
  BulletLevel& operator=(const BulletLevel&) = delete;

  btDefaultCollisionConfiguration configuration;
  btCollisionDispatcher dispatcher{&configuration};
  btDbvtBroadphase broadphase;
  btGhostPairCallback ghostCallback;
  btCollisionWorld world{&dispatcher, &broadphase, &configuration};
  std::vector<std::unique_ptr<btBoxShape>> shapes;
  std::vector<std::unique_ptr<btCollisionObject>> objects;
  // The player's radius 35 and height 200 (130 between the caps).
  btCapsuleShape capsule{35.0f, 130.0f};
  btPairCachingGhostObject ghost;
};

void BM_BulletKinematicStep(benchmark::State& state) {
  BulletLevel level(int(state.range(0)));
  btKinematicCharacterController controller(&level.ghost, &level.capsule, 18.0f);
  controller.setGravity(btVector3(0.0f, -3.0f * 60.0f * 60.0f, 0.0f));
  // The player's walk without animations: one unit a tick.
  const btVector3 walk(0.0f, 0.0f, -1.0f);
  const std::vector<ZVec3> starts = MoveStarts(ZVec3{kStart.x, 100.0f, kStart.z});
  double travelled = 0.0;
  std::int64_t steps = 0;
  for (auto _ : state) {
    for (const ZVec3& start : starts) {
      const btVector3 from = bench::ToBullet(start);
      controller.warp(from);
      controller.setWalkDirection(walk);
      controller.updateAction(&level.world, kTickSeconds);
      const btVector3 to = level.ghost.getWorldTransform().getOrigin();
      travelled += std::sqrt(double((to.x() - from.x()) * (to.x() - from.x()) + (to.z() - from.z()) * (to.z() - from.z())));
      ++steps;
    }
  }
  const double perFrame = travelled / double(steps);
  state.counters["travel/frame"] = perFrame;
  if (s_PlayerTravel >= 0.0 && std::fabs(perFrame - s_PlayerTravel) > 1.0)
    state.SkipWithError("Bullet's walk and the player's parted by more than a unit");
  state.SetItemsProcessed(steps);
}
BENCHMARK(BM_BulletKinematicStep)->Arg(10)->Arg(200);

}  // namespace
}  // namespace vq
