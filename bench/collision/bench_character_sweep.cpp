// One character move resolved against ~500 gathered level triangles, against Bullet's
// convexSweepTest of a sphere over the same triangles.
//
// The level: a 600 x 600 floor of 50-unit quads (288 triangles) and 20 crates of half sizes 20
// to 60 standing on it (five faces each, 200 triangles): 488 triangles, gathered once into the
// query's buffer in list blocks of 32 triangles, as Collect leaves them. 64 characters stand
// 0.5 units above the floor at free spots and each move is 10 units level in its own direction
// and 1 unit down (gravity), as the movement code cuts moves into sweeps of at most 10 units.
// Every iteration resolves one move from its start (the 64 in turn); both sides do the same
// moves, one thread.
//
//   CharacterSweep         ZCollisionQuery::Sweep of the character's ellipsoid (30, 90, 30):
//                          up to 10 push-out passes, each over every gathered triangle, with
//                          the contact list and the velocity.
//   CharacterSweepSphere   the same with radii (30, 30, 30), the shape Bullet sweeps.
//   BulletSphereSweep      btCollisionWorld::convexSweepTest of a btSphereShape of radius 30
//                          from start to target (closest hit) over the same triangles in a
//                          btBvhTriangleMeshShape (its tree built once, in the set-up), in a
//                          btCollisionWorld with a btDbvtBroadphase.
//   BulletSphereSlide      what a character controller built on Bullet does with it: sweep,
//                          and on a hit stop there (0.01 back along the normal) and sweep on
//                          with the rest of the move along the face, at most 10 sweeps, as the
//                          sweep makes at most 10 passes.
// Bullet walks a bounding-volume tree built in advance and stops at the first hit; the sweep
// has no tree over its few hundred triangles and tests them all in each pass, but resolves
// every contact (floor, walls, steps) in the one call. The counters give the share of moves
// that end grounded (or hit something, for the one sweep) and the sweeps the slide made.
#include <benchmark/benchmark.h>
#include <btBulletCollisionCommon.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "engine/geomsbase/services/ZCharacterContacts.h"
#include "engine/geomsbase/services/ZCollisionBase.h"
#include "engine/geomsbase/services/ZCollisionQuery.h"
#include "engine/geomsbase/services/ZGatheredTriangles.h"

namespace {

using vq::ZVec3;

constexpr int kMoves = 64;
constexpr float kRadius = 30.0f;
constexpr float kFloorHalf = 300.0f;

struct Triangle {
  ZVec3 p[3];
};

struct Crate {
  ZVec3 centre, half;
};

struct Move {
  ZVec3 from, to;
};

// The level's triangles and the moves over it, the same for both sides.
struct CharacterLevel {
  std::vector<Triangle> triangles;
  std::vector<Crate> crates;
  Move moves[kMoves];

  void Quad(const ZVec3& a, const ZVec3& b, const ZVec3& c, const ZVec3& d) {
    triangles.push_back({{a, b, d}});
    triangles.push_back({{b, c, d}});
  }

  CharacterLevel() {
    const int cells = 12;
    const float size = 2.0f * kFloorHalf / cells;
    for (int i = 0; i < cells; ++i) {
      for (int j = 0; j < cells; ++j) {
        const float x0 = -kFloorHalf + i * size, z0 = -kFloorHalf + j * size;
        Quad({x0, 0, z0}, {x0 + size, 0, z0}, {x0 + size, 0, z0 + size}, {x0, 0, z0 + size});
      }
    }
    std::mt19937 random(7);
    std::uniform_real_distribution<float> place(-kFloorHalf + 60.0f, kFloorHalf - 60.0f);
    std::uniform_real_distribution<float> extent(20.0f, 60.0f);
    for (int i = 0; i < 20; ++i) {
      const ZVec3 h{extent(random), extent(random), extent(random)};
      const ZVec3 c{place(random), h.y, place(random)};
      crates.push_back({c, h});
      const float x0 = c.x - h.x, x1 = c.x + h.x, y1 = c.y + h.y, z0 = c.z - h.z, z1 = c.z + h.z;
      Quad({x0, y1, z0}, {x1, y1, z0}, {x1, y1, z1}, {x0, y1, z1});
      Quad({x0, 0, z0}, {x0, y1, z0}, {x0, y1, z1}, {x0, 0, z1});
      Quad({x1, 0, z1}, {x1, y1, z1}, {x1, y1, z0}, {x1, 0, z0});
      Quad({x1, 0, z0}, {x1, y1, z0}, {x0, y1, z0}, {x0, 0, z0});
      Quad({x0, 0, z1}, {x0, y1, z1}, {x1, y1, z1}, {x1, 0, z1});
    }
    std::uniform_real_distribution<float> turn(0.0f, 6.2831853f);
    for (Move& move : moves) {
      ZVec3 at;
      do {
        at = ZVec3{place(random), kRadius + 0.5f, place(random)};
      } while (InsideCrate(at));
      const float angle = turn(random);
      move.from = at;
      move.to = ZVec3{at.x + 10.0f * std::cos(angle), at.y - 1.0f, at.z + 10.0f * std::sin(angle)};
    }
  }

  bool InsideCrate(const ZVec3& p) const {
    for (const Crate& c : crates) {
      if (std::fabs(p.x - c.centre.x) < c.half.x + kRadius + 5.0f &&
          std::fabs(p.z - c.centre.z) < c.half.z + kRadius + 5.0f) {
        return true;
      }
    }
    return false;
  }
};

const CharacterLevel& Level() {
  static const CharacterLevel level;
  return level;
}

// The level gathered into a query buffer around the origin, in list blocks of 32.
struct GatheredLevel {
  std::vector<std::uint8_t> buffer;
  std::int32_t blocks = 0;
  vq::ZCollisionBase world;
  vq::ZCollisionQuery query{world};

  GatheredLevel() {
    namespace g = vq::gathered;
    const auto& triangles = Level().triangles;
    buffer.assign(65600, 0);
    std::uint8_t* out = buffer.data();
    for (std::size_t first = 0; first < triangles.size(); first += g::kMaxListTriangles) {
      const std::size_t n = std::min<std::size_t>(g::kMaxListTriangles, triangles.size() - first);
      g::WriteHeader(out, std::uint32_t(n) | g::kListBit, 0, 7, nullptr);
      out += g::kHeaderSize;
      for (std::size_t t = first; t < first + n; ++t) {
        for (const ZVec3& p : triangles[t].p) {
          g::WriteVertex(out, p);
          out += g::kVertexSize;
        }
      }
      ++blocks;
    }
    vq::ZMat3 identity;
    vq::ZMat3::SetIdentity(identity);
    query.Begin(buffer.data(), std::int32_t(buffer.size()));
    query.SetBox(identity, ZVec3{0, 0, 0}, ZVec3{kFloorHalf + 100.0f, 400.0f, kFloorHalf + 100.0f});
    query.m_nBlocks = blocks;
    query.SetTimeStep(0, 1.0f / 60.0f);
  }
  ~GatheredLevel() { query.End(); }
};

void RunCharacterSweep(benchmark::State& state, const ZVec3& radii) {
  GatheredLevel gathered;
  const CharacterLevel& level = Level();
  vq::ZCharacterContacts contacts;
  std::int64_t grounded = 0, moves = 0;
  int i = 0;
  for (auto _ : state) {
    const Move& move = level.moves[i];
    i = (i + 1) % kMoves;
    contacts.m_nContacts = 0;
    contacts.m_bGrounded = true;
    ZVec3 from = move.from;
    from.y = radii.y + 0.5f;
    ZVec3 to{move.to.x, from.y - 1.0f, move.to.z};
    ZVec3 velocity{to.x - from.x, -1.0f, to.z - from.z};
    grounded += gathered.query.Sweep(contacts, from, to, radii, velocity);
    ++moves;
    benchmark::DoNotOptimize(to);
    benchmark::DoNotOptimize(velocity);
  }
  state.counters["triangles"] = double(level.triangles.size());
  state.counters["grounded"] = double(grounded) / double(moves);
  state.SetItemsProcessed(moves);
}

void CharacterSweep(benchmark::State& state) { RunCharacterSweep(state, ZVec3{kRadius, 90.0f, kRadius}); }
void CharacterSweepSphere(benchmark::State& state) { RunCharacterSweep(state, ZVec3{kRadius, kRadius, kRadius}); }

// The same triangles as a Bullet mesh in a collision world.
struct BulletLevel {
  btDefaultCollisionConfiguration configuration;
  btCollisionDispatcher dispatcher{&configuration};
  btDbvtBroadphase broadphase;
  btCollisionWorld world{&dispatcher, &broadphase, &configuration};
  btTriangleMesh mesh;
  std::unique_ptr<btBvhTriangleMeshShape> shape;
  btCollisionObject object;
  btSphereShape sphere{kRadius};

  BulletLevel() {
    for (const Triangle& t : Level().triangles) {
      mesh.addTriangle(btVector3(t.p[0].x, t.p[0].y, t.p[0].z), btVector3(t.p[1].x, t.p[1].y, t.p[1].z),
                       btVector3(t.p[2].x, t.p[2].y, t.p[2].z));
    }
    shape = std::make_unique<btBvhTriangleMeshShape>(&mesh, true);
    object.setCollisionShape(shape.get());
    world.addCollisionObject(&object);
    world.updateAabbs();
  }
  ~BulletLevel() { world.removeCollisionObject(&object); }

  // One closest-hit sweep; the fraction reached and the hit normal.
  float Sweep(const btVector3& from, const btVector3& to, btVector3& normal) {
    btCollisionWorld::ClosestConvexResultCallback result(from, to);
    world.convexSweepTest(&sphere, btTransform(btQuaternion::getIdentity(), from),
                          btTransform(btQuaternion::getIdentity(), to), result);
    if (!result.hasHit()) return 1.0f;
    normal = result.m_hitNormalWorld;
    return result.m_closestHitFraction;
  }
};

btVector3 StartOf(const Move& move) { return btVector3(move.from.x, kRadius + 0.5f, move.from.z); }
btVector3 TargetOf(const Move& move) { return btVector3(move.to.x, kRadius - 0.5f, move.to.z); }

void BulletSphereSweep(benchmark::State& state) {
  BulletLevel bullet;
  const CharacterLevel& level = Level();
  std::int64_t hits = 0, moves = 0;
  int i = 0;
  for (auto _ : state) {
    const Move& move = level.moves[i];
    i = (i + 1) % kMoves;
    btVector3 normal(0, 1, 0);
    const float fraction = bullet.Sweep(StartOf(move), TargetOf(move), normal);
    hits += fraction < 1.0f;
    ++moves;
    benchmark::DoNotOptimize(fraction);
    benchmark::DoNotOptimize(normal);
  }
  state.counters["hit"] = double(hits) / double(moves);
  state.SetItemsProcessed(moves);
}

void BulletSphereSlide(benchmark::State& state) {
  BulletLevel bullet;
  const CharacterLevel& level = Level();
  std::int64_t sweeps = 0, moves = 0;
  int i = 0;
  for (auto _ : state) {
    const Move& move = level.moves[i];
    i = (i + 1) % kMoves;
    btVector3 position = StartOf(move);
    btVector3 target = TargetOf(move);
    for (int pass = 0; pass < 10; ++pass) {
      btVector3 normal(0, 1, 0);
      const float fraction = bullet.Sweep(position, target, normal);
      ++sweeps;
      if (fraction >= 1.0f) {
        position = target;
        break;
      }
      position = position.lerp(target, fraction) + normal * 0.01f;
      btVector3 rest = target - position;
      rest -= normal * rest.dot(normal);
      if (rest.length2() < 1e-6f) break;
      target = position + rest;
    }
    ++moves;
    benchmark::DoNotOptimize(position);
  }
  state.counters["sweeps"] = double(sweeps) / double(moves);
  state.SetItemsProcessed(moves);
}

BENCHMARK(CharacterSweep);
BENCHMARK(CharacterSweepSphere);
BENCHMARK(BulletSphereSweep);
BENCHMARK(BulletSphereSlide);

}  // namespace
