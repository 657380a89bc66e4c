// Segment queries on a generated level (BenchCollisionLevel.h) of about 100,000 and 1,000,000
// triangles: the collision world's mesh walk (a layer octree over the tiles, each tile's mesh
// octree over its strip entries, the strips' triangles) against Embree 3's rtcIntersect1 on one
// thread and Bullet's btCollisionWorld::rayTest over one btBvhTriangleMeshShape, on the same
// triangles and the same segments, all two-sided, nearest hit only. Short segments (50 units
// from just above the ground) and level-crossing ones (edge to edge at hill height). Each side
// counts its hits and sums its fractions (counters); after the timing each side's answer for
// every segment is checked against another side's (the collision world against Bullet, the
// others against the collision world), and any difference fails the benchmark.
#include <benchmark/benchmark.h>

#include <btBulletCollisionCommon.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "bench/support/BenchCollisionLevel.h"

#if defined(VQ_BENCH_HAVE_EMBREE)
#include <embree3/rtcore.h>
#endif

namespace vq::bench {
namespace {

struct Segment {
  ZVec3 start, delta;
};

struct Level {
  explicit Level(int tilesX, int tilesZ) : level(tilesX, tilesZ) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int i = 0; i < 4096; ++i) {
      const float x = unit(rng) * level.SizeX(), z = unit(rng) * level.SizeZ();
      const ZVec3 start{x, CollisionLevel::Height(x, z) + 5.0f + 55.0f * unit(rng), z};
      ZVec3 d{unit(rng) - 0.5f, unit(rng) - 0.7f, unit(rng) - 0.5f};
      ZVec3::Normalize(d);
      ZVec3::Scale(d, 50.0f);
      shortSegments.push_back({start, d});
      const float h0 = -60.0f + 180.0f * unit(rng), h1 = -60.0f + 180.0f * unit(rng);
      const ZVec3 from{0.0f, h0, unit(rng) * level.SizeZ()};
      const ZVec3 to{level.SizeX(), h1, unit(rng) * level.SizeZ()};
      ZVec3 delta;
      ZVec3::Sub(delta, to, from);
      crossingSegments.push_back({from, delta});
    }
  }
  CollisionLevel level;
  std::vector<Segment> shortSegments, crossingSegments;
};

Level& LevelOf(int size) {
  // About 100,000 triangles (12 tiles) and about 1,000,000 (128 tiles).
  static std::unique_ptr<Level> levels[2];
  if (!levels[size]) levels[size] = size == 0 ? std::make_unique<Level>(4, 3) : std::make_unique<Level>(16, 8);
  return *levels[size];
}

const std::vector<Segment>& SegmentsOf(Level& l, int kind) { return kind == 0 ? l.shortSegments : l.crossingSegments; }

// Every segment through `test` (segment, fraction out) → hit, each pass; the hits and fraction
// sum of the last pass go to the counters.
template <class Test>
void RunSegments(benchmark::State& state, Level& l, Test&& test) {
  const std::vector<Segment>& segments = SegmentsOf(l, int(state.range(1)));
  std::int64_t hits = 0;
  double fractions = 0.0;
  std::size_t rays = 0;
  for (auto _ : state) {
    hits = 0;
    fractions = 0.0;
    for (const Segment& s : segments) {
      float fraction = 1.0f;
      if (test(s, fraction)) {
        ++hits;
        fractions += fraction;
      }
    }
    rays += segments.size();
    benchmark::DoNotOptimize(hits);
  }
  state.SetItemsProcessed(std::int64_t(rays));
  state.counters["triangles"] = double(l.level.TriangleCount());
  state.counters["hits"] = double(hits);
  state.counters["fraction_sum"] = fractions;
}

// Each segment's answer through `test`: its hit fraction, or -1 for a miss.
template <class Test>
std::vector<float> Answers(const std::vector<Segment>& segments, Test&& test) {
  std::vector<float> out;
  out.reserve(segments.size());
  for (const Segment& s : segments) {
    float fraction = 1.0f;
    out.push_back(test(s, fraction) ? fraction : -1.0f);
  }
  return out;
}

// A side's answers against the other side's, segment by segment (after the timing): the same
// segments hit, at points within kAgree units along the segment of each other (float rounding
// at the level's coordinates, up to about 10,000, differs between the sides' tests).
constexpr double kAgree = 0.05;

void CheckAnswers(benchmark::State& state, const std::vector<Segment>& segments, const std::vector<float>& ours,
                  const std::vector<float>& theirs) {
  int differ = 0;
  double worst = 0.0;
  for (std::size_t i = 0; i < ours.size(); ++i) {
    if ((ours[i] < 0.0f) != (theirs[i] < 0.0f)) {
      ++differ;
      continue;
    }
    const ZVec3& d = segments[i].delta;
    const double apart = std::abs(double(ours[i]) - double(theirs[i])) * std::sqrt(double(ZVec3::Dot(d, d)));
    worst = std::max(worst, apart);
    differ += apart > kAgree;
  }
  state.counters["disagree"] = differ;
  state.counters["max_apart"] = worst;
  if (differ) state.SkipWithError("the two sides answer some segments differently");
}

bool WorldTest(Level& l, const Segment& s, float& fraction) {
  ZCollisionHit hit;
  if (!l.level.LineTest(hit, s.start, s.delta)) return false;
  fraction = hit.fraction;
  return true;
}

std::vector<float> BulletAnswers(Level& l, int size, int kind);

void BM_CollisionWorld(benchmark::State& state) {
  Level& l = LevelOf(int(state.range(0)));
  auto test = [&](const Segment& s, float& fraction) { return WorldTest(l, s, fraction); };
  RunSegments(state, l, test);
  const std::vector<Segment>& segments = SegmentsOf(l, int(state.range(1)));
  CheckAnswers(state, segments, Answers(segments, test), BulletAnswers(l, int(state.range(0)), int(state.range(1))));
}

class BulletLevel {
 public:
  explicit BulletLevel(CollisionLevel& level)
      : m_Mesh(int(level.indices.size() / 3), reinterpret_cast<int*>(level.indices.data()), 12,
               int(level.positions.size() / 3), level.positions.data(), 12),
        m_Shape(&m_Mesh, true) {
    m_Object.setCollisionShape(&m_Shape);
    m_World.addCollisionObject(&m_Object);
    m_World.updateAabbs();
  }
  ~BulletLevel() { m_World.removeCollisionObject(&m_Object); }
  btCollisionWorld& World() { return m_World; }

 private:
  btTriangleIndexVertexArray m_Mesh;
  btBvhTriangleMeshShape m_Shape;
  btCollisionObject m_Object;
  btDefaultCollisionConfiguration m_Configuration;
  btCollisionDispatcher m_Dispatcher{&m_Configuration};
  btDbvtBroadphase m_Broadphase;
  btCollisionWorld m_World{&m_Dispatcher, &m_Broadphase, &m_Configuration};
};

BulletLevel& BulletOf(Level& l, int size) {
  static std::unique_ptr<BulletLevel> bullets[2];
  auto& bullet = bullets[size];
  if (!bullet) bullet = std::make_unique<BulletLevel>(l.level);
  return *bullet;
}

bool BulletTest(BulletLevel& bullet, const Segment& s, float& fraction) {
  const btVector3 from(s.start.x, s.start.y, s.start.z);
  const btVector3 to(s.start.x + s.delta.x, s.start.y + s.delta.y, s.start.z + s.delta.z);
  btCollisionWorld::ClosestRayResultCallback result(from, to);
  bullet.World().rayTest(from, to, result);
  fraction = float(result.m_closestHitFraction);
  return result.hasHit();
}

std::vector<float> BulletAnswers(Level& l, int size, int kind) {
  BulletLevel& bullet = BulletOf(l, size);
  return Answers(SegmentsOf(l, kind), [&](const Segment& s, float& fraction) { return BulletTest(bullet, s, fraction); });
}

void BM_Bullet(benchmark::State& state) {
  Level& l = LevelOf(int(state.range(0)));
  BulletLevel& bullet = BulletOf(l, int(state.range(0)));
  auto test = [&](const Segment& s, float& fraction) { return BulletTest(bullet, s, fraction); };
  RunSegments(state, l, test);
  CheckAnswers(state, SegmentsOf(l, int(state.range(1))), Answers(SegmentsOf(l, int(state.range(1))), test),
               Answers(SegmentsOf(l, int(state.range(1))),
                       [&](const Segment& s, float& fraction) { return WorldTest(l, s, fraction); }));
}

#if defined(VQ_BENCH_HAVE_EMBREE)
class EmbreeLevel {
 public:
  explicit EmbreeLevel(CollisionLevel& level) : m_Positions(level.positions) {
    m_Positions.push_back(0.0f);  // the vertex buffer is read 16 bytes at a time
    m_Device = rtcNewDevice("threads=1");
    m_Scene = rtcNewScene(m_Device);
    RTCGeometry mesh = rtcNewGeometry(m_Device, RTC_GEOMETRY_TYPE_TRIANGLE);
    rtcSetSharedGeometryBuffer(mesh, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3, m_Positions.data(), 0, 12,
                               level.positions.size() / 3);
    rtcSetSharedGeometryBuffer(mesh, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3, level.indices.data(), 0, 12,
                               level.indices.size() / 3);
    rtcCommitGeometry(mesh);
    rtcAttachGeometry(m_Scene, mesh);
    rtcReleaseGeometry(mesh);
    rtcCommitScene(m_Scene);
  }
  ~EmbreeLevel() {
    rtcReleaseScene(m_Scene);
    rtcReleaseDevice(m_Device);
  }
  RTCScene Scene() const { return m_Scene; }

 private:
  std::vector<float> m_Positions;
  RTCDevice m_Device;
  RTCScene m_Scene;
};

void BM_Embree(benchmark::State& state) {
  Level& l = LevelOf(int(state.range(0)));
  static std::unique_ptr<EmbreeLevel> embrees[2];
  auto& embree = embrees[state.range(0)];
  if (!embree) embree = std::make_unique<EmbreeLevel>(l.level);
  RTCIntersectContext context;
  rtcInitIntersectContext(&context);
  auto test = [&](const Segment& s, float& fraction) {
    RTCRayHit rh;
    rh.ray.org_x = s.start.x, rh.ray.org_y = s.start.y, rh.ray.org_z = s.start.z;
    rh.ray.dir_x = s.delta.x, rh.ray.dir_y = s.delta.y, rh.ray.dir_z = s.delta.z;
    rh.ray.tnear = 0.0f;
    rh.ray.tfar = 1.0f;
    rh.ray.time = 0.0f;
    rh.ray.mask = 0xFFFFFFFFu;
    rh.ray.id = 0;
    rh.ray.flags = 0;
    rh.hit.geomID = RTC_INVALID_GEOMETRY_ID;
    rh.hit.instID[0] = RTC_INVALID_GEOMETRY_ID;
    rtcIntersect1(embree->Scene(), &context, &rh);
    fraction = rh.ray.tfar;
    return rh.hit.geomID != RTC_INVALID_GEOMETRY_ID;
  };
  RunSegments(state, l, test);
  CheckAnswers(state, SegmentsOf(l, int(state.range(1))), Answers(SegmentsOf(l, int(state.range(1))), test),
               Answers(SegmentsOf(l, int(state.range(1))),
                       [&](const Segment& s, float& fraction) { return WorldTest(l, s, fraction); }));
}
#endif

// Arguments: level (0: ~100,000 triangles, 1: ~1,000,000), segments (0: short, 1: crossing).
void Sizes(benchmark::internal::Benchmark* b) {
  for (int size : {0, 1})
    for (int kind : {0, 1}) b->Args({size, kind});
}

BENCHMARK(BM_CollisionWorld)->Apply(Sizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Bullet)->Apply(Sizes)->Unit(benchmark::kMicrosecond);
#if defined(VQ_BENCH_HAVE_EMBREE)
BENCHMARK(BM_Embree)->Apply(Sizes)->Unit(benchmark::kMicrosecond);
#endif

}  // namespace
}  // namespace vq::bench
