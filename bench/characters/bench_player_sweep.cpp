// A player's sweep frame in a level's collision world against the same sweeps done with Bullet.
//
//   CollisionWorldSweepFrame
//                        the collision part of one player frame, shaped as the player's
//                        root-motion step takes it: the world's query taken, placed around the
//                        move (half the move + the player's half size + (25, 50, 25)) and
//                        gathered, the move of 35 units cut into 4 swept steps of 8.75 units
//                        (ZCollisionQuery::MoveBox, each from where the last one stopped), the
//                        query given back. The world: 1,000 turned boxes (half sizes 20 to 80)
//                        over a floor, in a square of 4,000 units, each a solid mesh of 12
//                        triangles with its octree, standing in one room; the player's box is
//                        (35, 100, 35) half, 1 unit above the floor, moving level.
//   BulletSweepFrame     the same 4 steps with btCollisionWorld::convexSweepTest of a
//                        btBoxShape of the player's half size (closest hit, each step from where
//                        the last one stopped) over the same boxes and floor as btBoxShape
//                        objects in a btDbvtBroadphase, their bounds computed once.
//   MoveModeFrame        the whole frame of the move mode on top of the first: the query taken
//                        and gathered as above, ZMovementBaseMove::Move walking forward at 35
//                        units a frame (input, turn, gravity, the swept steps, the ground), then
//                        SelectAnimation (the walk phase by the distance covered). Its time less
//                        CollisionWorldSweepFrame's is the mode's own logic.
//   PlayerFrame          one frame of a whole player, ZPlayer::ApplyRootMotionMovement, in the
//                        same world installed as the scene's collision world: the choice among
//                        its four modes, the query taken from the world, placed and gathered,
//                        riding, the move mode's move (walking forward at 35 units a frame,
//                        gravity 3 units a tick: 4 swept steps, each sliding along what it meets,
//                        the steps ending at the first whose end was moved sideways), speed,
//                        contact and the moving-geom flags.
//   BulletSlideFrame     the same move with Bullet's convexSweepTest made to do what the
//                        player's steps do: the same 4 steps of the same move, each a sweep of
//                        the btBoxShape that, on a hit, stops at the hit (backed off 0.01 along
//                        the normal) and sweeps on with what is left of the step along the face
//                        (at most 5 sweeps a step, as MoveBox meets at most 5 faces), the steps
//                        ending at the first whose end was moved sideways; a hit whose normal
//                        points up more than 45 degrees counts as ground.
// 64 frames from different free starting points in different directions, the same on both
// sides, one thread. Where a step meets a box, Bullet stops at the hit while MoveBox goes on
// sliding along the face: the collision world does more work on those steps; the
// counter "hit steps" says how many there are. MoveBox sweeps the ellipsoid whose radii are the
// player's half size, Bullet the box itself, so Bullet's steps meet boxes more often. PlayerFrame carries the player's own work
// beside the sweeps (the mode choice, the query box, the ground and contact), which
// BulletSlideFrame does not do.
#include <benchmark/benchmark.h>
#include <btBulletCollisionCommon.h>

#include <cmath>
#include <memory>
#include <random>
#include <string_view>
#include <vector>

#include "bench/support/BenchBulletBoxes.h"
#include "engine/enginedata/scene/ZSceneContext.h"
#include "engine/geomsbase/buffers/ZGeomBuffer.h"
#include "engine/geomsbase/classes/ZGeomClassRegistry.h"
#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/geomsextend/player/ZMovementBase.h"
#include "engine/geomsextend/player/ZMovementBaseMove.h"
#include "engine/geomsextend/player/ZMovementFlags.h"
#include "engine/geomsextend/player/ZMovementPlayer.h"
#include "engine/geomsextend/player/ZPlayer.h"
#include "tests/engine/collision/CollisionBoxLevel.h"

namespace vq {
namespace {

constexpr int kBoxes = 1000;
constexpr float kField = 2000.0f;
constexpr int kFrames = 64;
constexpr float kMove = 35.0f;
constexpr int kSteps = 4;
const ZVec3 kHalf{35.0f, 100.0f, 35.0f};

struct SweepBox {
  ZMat3 rotation;
  ZVec3 centre, half;
};

struct SweepFrame {
  ZVec3 start, move;
};

std::vector<SweepBox> MakeSweepBoxes() {
  std::mt19937 random(4711);
  std::uniform_real_distribution<float> coord(-kField, kField);
  std::uniform_real_distribution<float> size(20.0f, 80.0f);
  std::uniform_real_distribution<float> angle(-3.1415927f, 3.1415927f);
  std::vector<SweepBox> boxes;
  SweepBox floor;
  ZMat3::SetIdentity(floor.rotation);
  floor.centre = ZVec3{0.0f, -50.0f, 0.0f};
  floor.half = ZVec3{kField + 200.0f, 50.0f, kField + 200.0f};
  boxes.push_back(floor);
  for (int i = 0; i < kBoxes; ++i) {
    SweepBox b;
    ZVec3 axis{std::sin(angle(random)), 1.0f, std::cos(angle(random))};
    ZVec3::Normalize(axis);
    ZMat3::SetAxisAngle(b.rotation, angle(random), axis);
    b.half = ZVec3{size(random), size(random), size(random)};
    b.centre = ZVec3{coord(random), size(random) * 2.0f, coord(random)};
    boxes.push_back(b);
  }
  return boxes;
}

// Starts whose player box stays clear of every box's world extent (the floor's top is below it).
std::vector<SweepFrame> MakeSweepFrames(const std::vector<SweepBox>& boxes) {
  std::mt19937 random(99);
  std::uniform_real_distribution<float> coord(-kField, kField);
  std::uniform_real_distribution<float> angle(-3.1415927f, 3.1415927f);
  std::vector<SweepFrame> frames;
  while (int(frames.size()) < kFrames) {
    const ZVec3 start{coord(random), 101.0f, coord(random)};
    bool free = true;
    for (std::size_t i = 0; i < boxes.size() && free; ++i) {
      ZVec3 extent;
      ZMat3::RotateExtents(extent, boxes[i].rotation, boxes[i].half);
      const ZVec3& c = boxes[i].centre;
      free = std::fabs(start.x - c.x) >= extent.x + kHalf.x || std::fabs(start.y - c.y) >= extent.y + kHalf.y ||
             std::fabs(start.z - c.z) >= extent.z + kHalf.z;
    }
    if (!free) continue;
    const float a = angle(random);
    frames.push_back({start, ZVec3{std::sin(a) * kMove, 0.0f, std::cos(a) * kMove}});
  }
  return frames;
}

// A scene with a root group, the sweep boxes as the level of its collision world (installed as
// the scene's while it lives), and room for a player below the root.
struct SweepLevel {
  SweepLevel() {
    FinaliseSceneClassRegistries();
    context = std::make_unique<ZSceneContext>();
    buffer = std::make_unique<ZGeomBuffer>(2048 * kBaseGeomStride, 0x400000, 0x1000, 0x4000);
    root =
        static_cast<ZGROUP*>(buffer->CreateGeom("ROOT", geomclass::ZGROUP.classConstant, nullptr)->m_pGeom);
    context->SetRootGeom(root);
    level = std::make_unique<test::CollisionBoxLevel>(root, [this](std::int32_t classConstant, const char* name) {
      return buffer->CreateGeom(name, classConstant, nullptr)->m_pGeom;
    });
    for (const SweepBox& b : boxes) level->AddBox(b.rotation, b.centre, b.half);
    built = level->Build();
  }
  ~SweepLevel() {
    level.reset();
    buffer.reset();
    context.reset();
  }
  SweepLevel(const SweepLevel&) = delete;
  SweepLevel& operator=(const SweepLevel&) = delete;

  const std::vector<SweepBox> boxes = MakeSweepBoxes();
  const std::vector<SweepFrame> frames = MakeSweepFrames(boxes);
  std::unique_ptr<ZSceneContext> context;
  std::unique_ptr<ZGeomBuffer> buffer;
  ZGROUP* root = nullptr;
  std::unique_ptr<test::CollisionBoxLevel> level;
  bool built = false;
};

void BM_CollisionWorldSweepFrame(benchmark::State& state) {
  SweepLevel scene;
  if (!scene.built) return state.SkipWithError("the level's payloads were refused");
  ZCollisionWintel& world = scene.level->world;
  const std::vector<SweepFrame>& frames = scene.frames;
  ZMat3 identity;
  ZMat3::SetIdentity(identity);
  std::int64_t hitSteps = 0;
  double travelled = 0.0;
  for (auto _ : state) {
    for (const SweepFrame& f : frames) {
      ZCollisionQuery* query = world.BeginQuery(65600);
      ZVec3 centre;
      ZVec3::AddScaled(centre, f.start, f.move, 0.5f);
      const ZVec3 box{std::fabs(f.move.x) * 0.5f + kHalf.x + 25.0f,
                      std::fabs(f.move.y) * 0.5f + kHalf.y + 50.0f,
                      std::fabs(f.move.z) * 0.5f + kHalf.z + 25.0f};
      query->SetBox(identity, centre, box);
      query->Collect(0x20);
      ZVec3 position = f.start;
      ZVec3 velocity = f.move;
      ZCollisionObject object;
      for (int s = 0; s < kSteps; ++s) {
        ZVec3 target;
        ZVec3::AddScaled(target, position, f.move, 1.0f / float(kSteps));
        if (query->MoveBox(object, position, target, kHalf, velocity)) ++hitSteps;
        position = target;
      }
      travelled += ZVec3::Distance(position, f.start);
      world.EndQuery(query);
    }
  }
  benchmark::DoNotOptimize(travelled);
  state.counters["hit steps/frame"] = double(hitSteps) / double(state.iterations() * kFrames);
  state.counters["travel/frame"] = travelled / double(state.iterations() * kFrames);
  state.SetItemsProcessed(std::int64_t(state.iterations()) * kFrames);
}
BENCHMARK(BM_CollisionWorldSweepFrame);

// The sweep frames, and the same boxes in a Bullet world: the anchors' set-up.
struct BulletSweepScene {
  BulletSweepScene() {
    const std::vector<SweepBox> boxes = MakeSweepBoxes();
    frames = MakeSweepFrames(boxes);
    for (const SweepBox& b : boxes) anchor.AddBox(b.rotation, b.centre, b.half);
    anchor.Finish();
  }
  std::vector<SweepFrame> frames;
  bench::BulletBoxWorld anchor;
};

void BM_BulletSweepFrame(benchmark::State& state) {
  BulletSweepScene scene;
  const std::vector<SweepFrame>& frames = scene.frames;
  btCollisionWorld& bullet = scene.anchor.World();
  btBoxShape player(bench::ToBullet(kHalf));
  std::int64_t hitSteps = 0;
  double travelled = 0.0;
  for (auto _ : state) {
    for (const SweepFrame& f : frames) {
      btVector3 position = bench::ToBullet(f.start);
      const btVector3 step = bench::ToBullet(f.move) / btScalar(kSteps);
      for (int s = 0; s < kSteps; ++s) {
        const btVector3 target = position + step;
        btCollisionWorld::ClosestConvexResultCallback result(position, target);
        bullet.convexSweepTest(&player, btTransform(btQuaternion::getIdentity(), position),
                               btTransform(btQuaternion::getIdentity(), target), result);
        if (result.hasHit()) {
          ++hitSteps;
          position.setInterpolate3(position, target, result.m_closestHitFraction);
        } else {
          position = target;
        }
      }
      travelled += double((position - bench::ToBullet(f.start)).length());
    }
  }
  benchmark::DoNotOptimize(travelled);
  state.counters["hit steps/frame"] = double(hitSteps) / double(state.iterations() * kFrames);
  state.counters["travel/frame"] = travelled / double(state.iterations() * kFrames);
  state.SetItemsProcessed(std::int64_t(state.iterations()) * kFrames);
}
BENCHMARK(BM_BulletSweepFrame);

// The least player the move mode needs: walking, a walk cycle of 35 units a frame at 60 frames
// a second, no footsteps kept.
class BenchPlayer final : public ZMovementPlayer {
 public:
  BenchPlayer() {
    walk.m_nFrames = 25;
    walk.m_vRootDisplacement[2] = -35.0f * 24.0f * 2.4f;  // 35 units a tick
  }
  std::uint32_t GetStateFlags() const override { return movement::kWalk; }
  void ChangeStateFlags(std::uint32_t, std::uint32_t) override {}
  bool IsTalking() const override { return false; }
  bool IsMovementFree() const override { return true; }
  const ZVec3& GetGravity() const override { return gravity; }
  const ZVec3& GetCollisionHalfSize() const override { return kHalf; }
  void SetCollisionHalfSize(const ZVec3&) override {}
  ZCollisionObject& GetCollisionObject() override { return object; }
  void SetOnGround(bool ground) override { onGround = ground; }
  void SetContactMaterial(std::uint32_t) override {}
  int GetOtherPlayers(OtherPlayer*, int) const override { return 0; }
  void SetRunningFootprints(bool) override {}
  void PlaceFootstep(int) override { ++footsteps; }
  const Animation::Header* GetAnimation(ZAnimSlotId id) override { return id == 0 ? &walk : nullptr; }
  ZAnimSlotId LookupAnimationId(const char* name) const override {
    return std::string_view(name) == "/Movement/Walk/Forward" ? 0 : -1;
  }
  bool GetRootMotionTransform(ZMat3&, ZVec3&) override { return false; }
  ZGEOMREF GetMovementGeomRef() const override { return 0; }
  float GetEngineFrameTime() const override { return 1.0f / 60.0f; }
  std::int32_t GetGameTicks() const override { return 0; }
  void RefuseMovementLoad() override {}

  Animation::Header walk{};
  ZVec3 gravity{0.0f, -3.0f, 0.0f};
  ZCollisionObject object;
  bool onGround = false;
  int footsteps = 0;
};

// The facing of each frame: walking (-forward) goes along its move.
std::vector<ZMat3> WalkFacings(const std::vector<SweepFrame>& frames) {
  std::vector<ZMat3> facings;
  for (const SweepFrame& f : frames) {
    ZVec3 back{-f.move.x, 0.0f, -f.move.z};
    ZMat3 facing;
    ZMat3::SetFromDirection(facing, &back, nullptr);
    facings.push_back(facing);
  }
  return facings;
}

void BM_MoveModeFrame(benchmark::State& state) {
  SweepLevel scene;
  if (!scene.built) return state.SkipWithError("the level's payloads were refused");
  ZCollisionWintel& world = scene.level->world;
  const std::vector<SweepFrame>& frames = scene.frames;
  BenchPlayer player;
  ZMovementBaseMove move(&player, movement::kMoveMode);
  move.ResolveAnimationIds();
  const std::vector<ZMat3> facings = WalkFacings(frames);
  ZMat3 identity;
  ZMat3::SetIdentity(identity);
  double travelled = 0.0;
  std::int64_t grounded = 0;
  for (auto _ : state) {
    for (std::size_t i = 0; i < frames.size(); ++i) {
      const SweepFrame& f = frames[i];
      ZCollisionQuery* query = world.BeginQuery(65600);
      ZVec3 centre;
      ZVec3::AddScaled(centre, f.start, f.move, 0.5f);
      const ZVec3 box{std::fabs(f.move.x) * 0.5f + kHalf.x + 25.0f, 3.0f * 0.5f + kHalf.y + 50.0f,
                      std::fabs(f.move.z) * 0.5f + kHalf.z + 25.0f};
      query->SetBox(identity, centre, box);
      query->Collect(0x20);
      move.SetCollisionQuery(query);
      ZMat3 rotation;
      ZVec3 position;
      ZVec3 velocity{0.0f, 0.0f, 0.0f};
      move.Move(facings[i], f.start, rotation, position, velocity);
      const Animation::Header* animation = nullptr;
      std::uint32_t flags = 0;
      move.SelectAnimation(animation, facings[i], f.start, rotation, position, flags);
      move.SetCollisionQuery(nullptr);
      world.EndQuery(query);
      travelled += ZVec3::Distance(position, f.start);
      grounded += player.onGround ? 1 : 0;
    }
  }
  benchmark::DoNotOptimize(travelled);
  state.counters["travel/frame"] = travelled / double(state.iterations() * kFrames);
  state.counters["grounded"] = double(grounded) / double(state.iterations() * kFrames);
  state.SetItemsProcessed(std::int64_t(state.iterations()) * kFrames);
}
BENCHMARK(BM_MoveModeFrame);

// A whole player: walking, its walk cycle 35 units a frame at 60 frames a second, the game
// clock stepping 1/60 s. Everything else is the engine's player.
constexpr std::int32_t kBenchPlayerConstant = 0x7E200091;  // base ZPlayer

class BenchWholePlayer final : public ZPlayer {
  VQ_GEOM_CLASS(BenchWholePlayer)

 public:
  BenchWholePlayer() {
    walk.m_nFrames = 25;
    walk.m_vRootDisplacement[2] = -35.0f * 24.0f * 2.4f;  // 35 units a tick
  }
  void UpdateControls() override {}
  const Animation::Header* GetAnimation(ZAnimSlotId id) override { return id == 0 ? &walk : nullptr; }
  using ZPlayer::LookupAnimationId;
  ZAnimSlotId LookupAnimationId(const char* name) const override {
    return std::string_view(name) == "/Movement/Walk/Forward" ? 0 : -1;
  }
  float GetEngineFrameTime() const override { return 1.0f / 60.0f; }

  Animation::Header walk{};
};

ZGeomClassEntry s_BenchWholePlayer(kBenchPlayerConstant,
                                   ZGeomClassInfo("BenchWholePlayer", sizeof(BenchWholePlayer), "ZPlayer",
                                                  kBenchPlayerConstant),
                                   &CreateGeomOfClass<BenchWholePlayer>);
ZGeomClassEntry& BenchWholePlayer::StaticClassEntry() { return s_BenchWholePlayer; }

// The sweep level with a player below its root, its modes made and their animations resolved,
// walking.
struct PlayerScene : SweepLevel {
  PlayerScene() {
    player = static_cast<BenchWholePlayer*>(root->CreateChildGeom("Player", kBenchPlayerConstant, 0));
    player->CreateMovementModes();
    for (std::int32_t id :
         {ZPlayer::kModeGuide, ZPlayer::kModeMove, ZPlayer::kModeStand, ZPlayer::kModeAnimation})
      player->GetMovementModeById(id)->ResolveAnimationIds();
    player->SetStateFlags(ZPlayer::kStateConstructed | movement::kWalk);
  }

  BenchWholePlayer* player = nullptr;
};

void BM_PlayerFrame(benchmark::State& state) {
  PlayerScene scene;
  if (!scene.built) return state.SkipWithError("the level's payloads were refused");
  const std::vector<SweepFrame>& frames = scene.frames;
  const std::vector<ZMat3> facings = WalkFacings(frames);
  ZPlayer& player = *scene.player;
  double travelled = 0.0;
  std::int64_t grounded = 0;
  for (auto _ : state) {
    for (std::size_t i = 0; i < frames.size(); ++i) {
      const SweepFrame& f = frames[i];
      player.SetDesiredDirection(f.move);
      ZMat3 rotation;
      ZVec3 position;
      ZVec3 velocity{0.0f, 0.0f, 0.0f};
      player.ApplyRootMotionMovement(facings[i], f.start, rotation, position, velocity);
      travelled += ZVec3::Distance(position, f.start);
      grounded += player.IsOnGround() ? 1 : 0;
    }
  }
  benchmark::DoNotOptimize(travelled);
  state.counters["travel/frame"] = travelled / double(state.iterations() * kFrames);
  state.counters["grounded"] = double(grounded) / double(state.iterations() * kFrames);
  state.counters["mode"] = double(player.GetMovementModeId());
  state.SetItemsProcessed(std::int64_t(state.iterations()) * kFrames);
}
BENCHMARK(BM_PlayerFrame);

void BM_BulletSlideFrame(benchmark::State& state) {
  BulletSweepScene scene;
  const std::vector<SweepFrame>& frames = scene.frames;
  btCollisionWorld& bullet = scene.anchor.World();
  btBoxShape body(bench::ToBullet(kHalf));
  constexpr int kMaxSweeps = 5;
  constexpr btScalar kBackOff = 0.01f;
  constexpr btScalar kCorrected = btScalar(1.0 / 8192.0);
  const btScalar groundY = btScalar(std::sqrt(0.5));
  double travelled = 0.0;
  std::int64_t grounded = 0;
  for (auto _ : state) {
    for (const SweepFrame& f : frames) {
      // The player's move this frame: the walk and one tick of gravity (3 units).
      const btVector3 move(f.move.x, -3.0f, f.move.z);
      const btScalar largest =
          std::max(std::fabs(move.x()), std::max(std::fabs(move.y()), std::fabs(move.z())));
      const int steps = std::max(1, int(std::ceil(largest * btScalar(0.1))));
      const btVector3 step = move / btScalar(steps);
      btVector3 position = bench::ToBullet(f.start);
      bool ground = false;
      for (int s = 0; s < steps; ++s) {
        const btVector3 target = position + step;
        btVector3 from = position;
        btVector3 to = target;
        for (int sweep = 0; sweep < kMaxSweeps; ++sweep) {
          btCollisionWorld::ClosestConvexResultCallback result(from, to);
          bullet.convexSweepTest(&body, btTransform(btQuaternion::getIdentity(), from),
                                 btTransform(btQuaternion::getIdentity(), to), result);
          if (!result.hasHit()) {
            from = to;
            break;
          }
          const btVector3 normal = result.m_hitNormalWorld;
          if (normal.y() > groundY) ground = true;
          btVector3 reached;
          reached.setInterpolate3(from, to, result.m_closestHitFraction);
          reached += normal * kBackOff;
          const btVector3 left = to - reached;
          from = reached;
          to = reached + left - normal * left.dot(normal);
        }
        position = from;
        const btScalar dx = position.x() - target.x(), dz = position.z() - target.z();
        if (dx * dx + dz * dz > kCorrected) break;
      }
      travelled += double((position - bench::ToBullet(f.start)).length());
      grounded += ground ? 1 : 0;
    }
  }
  benchmark::DoNotOptimize(travelled);
  state.counters["travel/frame"] = travelled / double(state.iterations() * kFrames);
  state.counters["grounded"] = double(grounded) / double(state.iterations() * kFrames);
  state.SetItemsProcessed(std::int64_t(state.iterations()) * kFrames);
}
BENCHMARK(BM_BulletSlideFrame);

}  // namespace
}  // namespace vq
