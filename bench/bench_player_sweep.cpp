// A player's sweep frame in a box world against the same sweeps done with Bullet.
//
//   BoxWorldSweepFrame   the collision part of one player frame, shaped as the player's
//                        root-motion step takes it: the world's query taken, placed around the
//                        move (half the move + the player's half size + (25, 50, 25)) and
//                        gathered, the move of 35 units cut into 4 swept steps of 8.75 units
//                        (ZCollisionQuery::MoveBox, each from where the last one stopped), the
//                        query given back. The world: 1,000 turned boxes (half sizes 20 to 80)
//                        over a floor, in a square of 4,000 units; the player's box is
//                        (35, 100, 35) half, 1 unit above the floor, moving level.
//   BulletSweepFrame     the same 4 steps with btCollisionWorld::convexSweepTest of a
//                        btBoxShape of the player's half size (closest hit, each step from where
//                        the last one stopped) over the same boxes and floor as btBoxShape
//                        objects in a btDbvtBroadphase, their bounds computed once.
//   MoveModeFrame        the whole frame of the move mode on top of the first: the query taken
//                        and gathered as above, ZMovementBaseMove::Move walking forward at 35
//                        units a frame (input, turn, gravity, the swept steps, the ground), then
//                        SelectAnimation (the walk phase by the distance covered). Its time less
//                        BoxWorldSweepFrame's is the mode's own logic.
// 64 frames from different free starting points in different directions, the same on both
// sides, one thread. Where a step meets a box, Bullet stops at the hit while MoveBox goes on
// sliding along the face (up to 5 faces): the box world does more work on those steps; the
// counter "hit steps" says how many there are.
#include <benchmark/benchmark.h>
#include <btBulletCollisionCommon.h>

#include <cmath>
#include <memory>
#include <random>
#include <string_view>
#include <vector>

#include "bench/BenchBulletBoxes.h"
#include "engine/collision/ZBoxCollisionWorld.h"
#include "engine/geomsextend/player/ZMovementBaseMove.h"
#include "engine/geomsextend/player/ZMovementFlags.h"
#include "engine/geomsextend/player/ZMovementPlayer.h"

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

std::vector<SweepFrame> MakeSweepFrames(const ZBoxCollisionWorld& world) {
  std::mt19937 random(99);
  std::uniform_real_distribution<float> coord(-kField, kField);
  std::uniform_real_distribution<float> angle(-3.1415927f, 3.1415927f);
  std::vector<SweepFrame> frames;
  while (int(frames.size()) < kFrames) {
    const ZVec3 start{coord(random), 101.0f, coord(random)};
    bool free = true;
    for (int i = 0; i < world.GetBoxCount() && free; ++i) {
      ZVec3 n;
      free = BoxPenetration(ZBoxCollisionWorld::SolidOf(world.GetBox(i)), start, kHalf, n) <= 0.0f;
    }
    if (!free) continue;
    const float a = angle(random);
    frames.push_back({start, ZVec3{std::sin(a) * kMove, 0.0f, std::cos(a) * kMove}});
  }
  return frames;
}


void BM_BoxWorldSweepFrame(benchmark::State& state) {
  ZBoxCollisionWorld world;
  for (const SweepBox& b : MakeSweepBoxes()) world.AddBox(b.rotation, b.centre, b.half, nullptr, 1);
  const std::vector<SweepFrame> frames = MakeSweepFrames(world);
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
BENCHMARK(BM_BoxWorldSweepFrame);

void BM_BulletSweepFrame(benchmark::State& state) {
  const std::vector<SweepBox> boxes = MakeSweepBoxes();
  std::vector<SweepFrame> frames;
  {
    ZBoxCollisionWorld world;
    for (const SweepBox& b : boxes) world.AddBox(b.rotation, b.centre, b.half, nullptr, 1);
    frames = MakeSweepFrames(world);
  }
  bench::BulletBoxWorld anchor;
  for (const SweepBox& b : boxes) anchor.AddBox(b.rotation, b.centre, b.half);
  anchor.Finish();
  btCollisionWorld& bullet = anchor.World();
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

void BM_MoveModeFrame(benchmark::State& state) {
  ZBoxCollisionWorld world;
  for (const SweepBox& b : MakeSweepBoxes()) world.AddBox(b.rotation, b.centre, b.half, nullptr, 1);
  const std::vector<SweepFrame> frames = MakeSweepFrames(world);
  BenchPlayer player;
  ZMovementBaseMove move(&player, movement::kMoveMode);
  move.ResolveAnimationIds();
  // The facing of each frame: walking (-forward) goes along its move.
  std::vector<ZMat3> facings;
  for (const SweepFrame& f : frames) {
    ZVec3 back{-f.move.x, 0.0f, -f.move.z};
    ZMat3 facing;
    ZMat3::SetFromDirection(facing, &back, nullptr);
    facings.push_back(facing);
  }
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

}  // namespace
}  // namespace vq
