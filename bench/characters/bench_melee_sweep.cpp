// The close-combat blow's sweep: a weapon's hit segment with its radius through the bones of the
// characters in front of the player, against Bullet's convex cast of the same shapes.
//
//   MeleeSweep/N         64 swings (the weapon table's segments and radii, the player turned a
//                        little each swing) through N characters of 20 bones each (a standing
//                        skeleton, each joint moved up to 5 units, the character turned and
//                        placed 90 to 200 units ahead; no swing starts within reach of a bone):
//                        per character the segment taken into
//                        its space and SweepSegmentThroughBones over its 19 bone segments (the
//                        blow's own code, ZMeleeSweep.cpp), the nearest met kept.
//   BulletConvexCast/N   the same swings as btCollisionWorld::convexSweepTest of a btSphereShape
//                        (radius r - 5) from the segment's start to its end through a
//                        btDbvtBroadphase world of the same bones as btCapsuleShape objects
//                        (radius 5, along each bone), every hit gathered by a result callback:
//                        met exactly when the bone's segment comes within r of the weapon's.
// One thread each. Both sides must meet the same characters on every swing (a bit mask per
// swing, compared in each benchmark: an error when they differ); counter "hits" counts the
// characters met over the 64 swings. Bullet's side has its bones in world space already (no
// per-character transform; a game would move them each frame) and culls characters through its
// broadphase; the sweep takes every character's 19 bones in closed form.
#include <benchmark/benchmark.h>
#include <btBulletCollisionCommon.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "engine/zstdlib/math/ZMat.h"
#include "engine/zstdlib/math/ZVec.h"
#include "velmor3/characters/zvelmor3actions/closecombat/ZMeleeSweep.h"

namespace vq {
namespace {

constexpr int kBones = 20;
constexpr int kSwings = 64;
constexpr float kCapsuleRadius = 5.0f;

// A standing skeleton in object space (y up, facing -z): root, pelvis, spine, neck, head, both
// arms from the chest, both legs from the pelvis.
constexpr float kRest[kBones][3] = {
    {0, 0, 0},      {0, 95, 0},     {0, 110, 0},    {0, 130, 0},    {0, 150, 0},   {0, 170, 0},   {-10, 145, 0},
    {-20, 145, 0},  {-22, 115, 0},  {-24, 90, 0},   {10, 145, 0},   {20, 145, 0},  {22, 115, 0},  {24, 90, 0},
    {-10, 92, 0},   {-11, 50, 0},   {-11, 8, 0},    {10, 92, 0},    {11, 50, 0},   {11, 8, 0}};
constexpr std::uint8_t kParents[kBones] = {255, 0, 1, 2, 3, 4, 3, 6, 7, 8, 3, 10, 11, 12, 1, 14, 15, 1, 17, 18};

// The weapon table's segments (player space) and radii.
struct Weapon {
  ZVec3 start, end;
  float radius;
};
const Weapon kWeapons[] = {
    {{43, 112, -48}, {-56, 157, -59}, 40},   {{-64, 81, 0}, {35, 164, -64}, 40},  {{0, 135, -10}, {0, 135, -100}, 10},
    {{-65, 135, 0}, {40, 100, -100}, 40},    {{60, 110, -20}, {-30, 140, -135}, 40},
    {{-100, 135, 20}, {40, 110, -150}, 40},  {{-45, 90, -75}, {0, 120, -195}, 15},
    {{-35, 70, 0}, {5, 110, -130}, 15},      {{-45, 135, 40}, {14, 130, -100}, 40},
    {{-90, 125, -20}, {30, 130, -140}, 40}};

struct Character {
  ZMat3 rotation;
  ZVec3 origin;
  std::array<ZVec3, kBones> joints;  // object space
};

struct Swing {
  ZVec3 start, end;
  float radius;
};

ZMat3 TurnY(float angle) {
  ZMat3 m;
  ZMat3::SetIdentity(m);
  const float c = std::cos(angle), s = std::sin(angle);
  m.row0 = ZVec3{c, 0.0f, -s};
  m.row1 = ZVec3{0.0f, 1.0f, 0.0f};
  m.row2 = ZVec3{s, 0.0f, c};
  return m;
}

struct Scene {
  std::vector<Character> characters;
  std::vector<Swing> swings;
};

// A swing that starts within its radius of a character's bone, or that passes within half a
// unit of its radius of one, is drawn again (its start pulled back along it, the player turned
// anew): a convex cast reports no shape it starts in, and the two sides round differently at
// the very edge. Both then answer the same question.
bool SwingIsClean(const Swing& swing, const std::vector<Character>& characters) {
  for (const Character& c : characters) {
    ZVec3 a, b;
    ZVec3::Sub(a, swing.start, c.origin);
    ZVec3::Sub(b, swing.end, c.origin);
    ZVec3::InvRotateByMat3(a, c.rotation);
    ZVec3::InvRotateByMat3(b, c.rotation);
    for (int k = 1; k < kBones; ++k) {
      const ZVec3& p = c.joints[kParents[k]];
      const ZVec3& q = c.joints[std::size_t(k)];
      if (std::sqrt(ClosestSegmentSegment(a, a, p, q).distanceSq) <= swing.radius + 0.5f) return false;
      if (std::fabs(std::sqrt(ClosestSegmentSegment(a, b, p, q).distanceSq) - swing.radius) < 0.5f) return false;
    }
  }
  return true;
}

Scene MakeScene(int count) {
  std::mt19937 rng(77u + unsigned(count));
  std::uniform_real_distribution<float> jitter(-5.0f, 5.0f);
  std::uniform_real_distribution<float> turn(-3.14159f, 3.14159f);
  std::uniform_real_distribution<float> ahead(90.0f, 200.0f);
  std::uniform_real_distribution<float> aside(-100.0f, 100.0f);
  std::uniform_real_distribution<float> playerTurn(-0.6f, 0.6f);
  Scene scene;
  for (int i = 0; i < count; ++i) {
    Character c;
    c.rotation = TurnY(turn(rng));
    c.origin = ZVec3{aside(rng), 0.0f, -ahead(rng)};
    for (int b = 0; b < kBones; ++b)
      c.joints[std::size_t(b)] = ZVec3{kRest[b][0] + jitter(rng), kRest[b][1] + jitter(rng), kRest[b][2] + jitter(rng)};
    scene.characters.push_back(c);
  }
  for (int i = 0; i < kSwings; ++i) {
    const Weapon& w = kWeapons[std::size_t(i) % std::size(kWeapons)];
    Swing s{w.start, w.end, w.radius};
    for (int attempt = 0; attempt < 200; ++attempt) {
      const ZMat3 player = TurnY(playerTurn(rng));
      s = Swing{w.start, w.end, w.radius};
      // Half the swings reach further, as the player steps in.
      if (i % 2) {
        s.start.z -= 40.0f;
        s.end.z -= 40.0f;
      }
      // The start drawn back along the swing, a fifth of its length a try, up to twice.
      ZVec3 back;
      ZVec3::Sub(back, s.start, s.end);
      ZVec3::AddScaledTo(s.start, back, 0.2f * float(attempt % 11));
      ZVec3::RotateByMat3(s.start, player);
      ZVec3::RotateByMat3(s.end, player);
      if (SwingIsClean(s, scene.characters)) break;
    }
    scene.swings.push_back(s);
  }
  return scene;
}

// The blow's side: per character the segment into its space, then its bones in closed form.
std::uint32_t SweepSwing(const Scene& scene, const Swing& swing, float& nearest) {
  std::uint32_t mask = 0;
  nearest = 1.0f;
  for (std::size_t i = 0; i < scene.characters.size(); ++i) {
    const Character& c = scene.characters[i];
    ZVec3 a, b;
    ZVec3::Sub(a, swing.start, c.origin);
    ZVec3::Sub(b, swing.end, c.origin);
    ZVec3::InvRotateByMat3(a, c.rotation);
    ZVec3::InvRotateByMat3(b, c.rotation);
    MeleeBoneHit hit;
    if (!SweepSegmentThroughBones(a, b, swing.radius, c.joints.data(), kParents, kBones, 2.0f, hit)) continue;
    mask |= 1u << i;
    nearest = std::min(nearest, hit.fraction);
  }
  return mask;
}

btVector3 ToBullet(const ZVec3& v) { return btVector3(v.x, v.y, v.z); }

// Bullet's world of the same bones: one capsule object a bone, along the bone, in world space.
class BulletBones {
 public:
  explicit BulletBones(const Scene& scene)
      : m_Dispatcher(&m_Configuration), m_World(&m_Dispatcher, &m_Broadphase, &m_Configuration) {
    for (std::size_t i = 0; i < scene.characters.size(); ++i) {
      const Character& c = scene.characters[i];
      for (int b = 1; b < kBones; ++b) {
        ZVec3 p = c.joints[kParents[b]];
        ZVec3 q = c.joints[std::size_t(b)];
        ZVec3::RotateByMat3(p, c.rotation);
        ZVec3::RotateByMat3(q, c.rotation);
        ZVec3::Add(p, p, c.origin);
        ZVec3::Add(q, q, c.origin);
        const btVector3 from = ToBullet(p), to = ToBullet(q);
        btVector3 axis = to - from;
        const btScalar length = axis.length();
        axis /= length;
        // The capsule's axis is its local y: a rotation taking y onto the bone.
        const btVector3 y(0, 1, 0);
        btQuaternion turn = btQuaternion::getIdentity();
        const btVector3 cross = y.cross(axis);
        const btScalar dot = y.dot(axis);
        if (cross.length2() > 1e-12f)
          turn = btQuaternion(cross.normalized(), std::acos(std::max<btScalar>(-1, std::min<btScalar>(1, dot))));
        else if (dot < 0)
          turn = btQuaternion(btVector3(1, 0, 0), SIMD_PI);
        m_Shapes.push_back(std::make_unique<btCapsuleShape>(kCapsuleRadius, length));
        auto object = std::make_unique<btCollisionObject>();
        object->setCollisionShape(m_Shapes.back().get());
        object->setWorldTransform(btTransform(turn, (from + to) * 0.5f));
        object->setUserIndex(int(i));
        m_World.addCollisionObject(object.get());
        m_Objects.push_back(std::move(object));
      }
    }
    m_World.updateAabbs();
    for (float radius : {10.0f, 15.0f, 40.0f}) m_Spheres.push_back(std::make_unique<btSphereShape>(radius - kCapsuleRadius));
  }
  ~BulletBones() {
    for (auto& object : m_Objects) m_World.removeCollisionObject(object.get());
  }

  struct MaskCallback final : btCollisionWorld::ConvexResultCallback {
    std::uint32_t mask = 0;
    btScalar nearest = 1;
    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& result, bool) override {
      mask |= 1u << unsigned(result.m_hitCollisionObject->getUserIndex());
      nearest = std::min(nearest, result.m_hitFraction);
      return m_closestHitFraction;  // 1: every hit is reported
    }
  };

  std::uint32_t Sweep(const Swing& swing, float& nearest) {
    const btSphereShape* sphere = swing.radius == 10.0f   ? m_Spheres[0].get()
                                  : swing.radius == 15.0f ? m_Spheres[1].get()
                                                          : m_Spheres[2].get();
    MaskCallback callback;
    m_World.convexSweepTest(sphere, btTransform(btQuaternion::getIdentity(), ToBullet(swing.start)),
                            btTransform(btQuaternion::getIdentity(), ToBullet(swing.end)), callback);
    nearest = float(callback.nearest);
    return callback.mask;
  }

 private:
  btDefaultCollisionConfiguration m_Configuration;
  btCollisionDispatcher m_Dispatcher;
  btDbvtBroadphase m_Broadphase;
  btCollisionWorld m_World;
  std::vector<std::unique_ptr<btCapsuleShape>> m_Shapes;
  std::vector<std::unique_ptr<btSphereShape>> m_Spheres;
  std::vector<std::unique_ptr<btCollisionObject>> m_Objects;
};

// Both sides' masks for every swing, once, outside the timing.
bool SameCharactersMet(const Scene& scene, BulletBones& bullet, int& hits) {
  hits = 0;
  for (const Swing& swing : scene.swings) {
    float a = 0.0f, b = 0.0f;
    const std::uint32_t mine = SweepSwing(scene, swing, a);
    const std::uint32_t theirs = bullet.Sweep(swing, b);
    if (mine != theirs) return false;
    hits += std::popcount(mine);
  }
  return true;
}

void BM_MeleeSweep(benchmark::State& state) {
  const Scene scene = MakeScene(int(state.range(0)));
  BulletBones bullet(scene);
  int hits = 0;
  if (!SameCharactersMet(scene, bullet, hits)) return state.SkipWithError("the sweep meets other characters than Bullet");
  int counted = 0;
  for (auto _ : state) {
    counted = 0;
    for (const Swing& swing : scene.swings) {
      float nearest = 0.0f;
      const std::uint32_t mask = SweepSwing(scene, swing, nearest);
      benchmark::DoNotOptimize(nearest);
      counted += std::popcount(mask);
    }
    benchmark::DoNotOptimize(counted);
  }
  if (counted != hits) return state.SkipWithError("the timed sweeps met another count of characters");
  state.counters["hits"] = double(hits);
  state.counters["bonesPerSwing"] = double(scene.characters.size() * (kBones - 1));
  state.SetItemsProcessed(std::int64_t(state.iterations()) * kSwings);
}
BENCHMARK(BM_MeleeSweep)->Arg(4)->Arg(8);

void BM_BulletConvexCast(benchmark::State& state) {
  const Scene scene = MakeScene(int(state.range(0)));
  BulletBones bullet(scene);
  int hits = 0;
  if (!SameCharactersMet(scene, bullet, hits)) return state.SkipWithError("Bullet meets other characters than the sweep");
  int counted = 0;
  for (auto _ : state) {
    counted = 0;
    for (const Swing& swing : scene.swings) {
      float nearest = 0.0f;
      const std::uint32_t mask = bullet.Sweep(swing, nearest);
      benchmark::DoNotOptimize(nearest);
      counted += std::popcount(mask);
    }
    benchmark::DoNotOptimize(counted);
  }
  if (counted != hits) return state.SkipWithError("the timed casts met another count of characters");
  state.counters["hits"] = double(hits);
  state.counters["bonesPerSwing"] = double(scene.characters.size() * (kBones - 1));
  state.SetItemsProcessed(std::int64_t(state.iterations()) * kSwings);
}
BENCHMARK(BM_BulletConvexCast)->Arg(4)->Arg(8);

}  // namespace
}  // namespace vq
