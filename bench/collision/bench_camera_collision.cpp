// The camera's collision rays: the five segments the follow camera casts each frame from its
// pivot (one through the wanted camera position and four to the corners of a square around
// it, ZWQ3CameraColi) against 1,000 to 20,000 triangles gathered around them, one-sided, the
// nearest hit of each segment.
//
// Ours: the triangles as gathered blocks in the collision query's buffer (the query's frame
// turned 30 degrees about up), cast as the camera casts them through the query (one pass over
// the blocks for the five segments), and, beside it, five separate RayCast passes.
// Anchors on the same triangles and segments, one thread each:
//   - Bullet: btCollisionWorld::rayTest over one btBvhTriangleMeshShape, back faces filtered;
//   - Embree 3: rtcIntersect1 on one device thread, back faces rejected by an intersection
//     filter (Embree leaves culling to the application at run time).
// Each anchor twice: its tree built once outside the timing (as for a level that stands
// still: the anchors' advantage, since the camera's gathered set changes every frame), and
// built again every frame from the frame's triangles, Embree at its low build quality for
// changing geometry. After the timing every side's answers (hit or not, and where along the
// segment) are checked against ours; a difference fails the benchmark.
#include <benchmark/benchmark.h>

#include <btBulletCollisionCommon.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "engine/geomsbase/services/ZCollisionBase.h"
#include "engine/geomsbase/services/ZCollisionQuery.h"
#include "engine/geomsbase/services/ZGatheredTriangles.h"
#include "engine/zstdlib/math/ZMat.h"

#if defined(VQ_BENCH_HAVE_EMBREE)
#include <embree3/rtcore.h>
#endif

namespace vq::bench {
namespace {

constexpr int kRays = 5;
constexpr float kRadius = 15.0f;
constexpr float kSpread = 1.5f;

// A frame's segments and the triangles gathered around them (world space, engine winding:
// the front normal is (c - a) × (b - a)).
struct Frame {
  explicit Frame(int triangleCount) {
    const ZVec3 pivot{0.0f, 150.0f, 0.0f}, camera{40.0f, 190.0f, -90.0f};
    start = pivot;
    ZVec3 toCamera;
    ZVec3::Sub(toCamera, camera, pivot);
    const float length = ZVec3::Length(toCamera);
    const ZVec3 up{0.0f, 1.0f, 0.0f};
    ZMat3 view;
    ZMat3::SetFromDirection(view, &toCamera, &up);
    ZVec3::ScaleTo(deltas[0], view.row0, length + kRadius);
    const ZVec3 corners[4] = {{kRadius, kRadius, 0}, {-kRadius, kRadius, 0}, {-kRadius, -kRadius, 0},
                              {kRadius, -kRadius, 0}};
    for (int i = 0; i < 4; ++i) {
      ZVec3 p;
      ZMat3::RotateVec(p, corners[i], view);
      ZVec3::AddTo(p, camera);
      ZVec3::Sub(deltas[i + 1], p, pivot);
    }
    ZVec3 lo = pivot, hi = pivot;
    for (const ZVec3& d : deltas) {
      ZVec3 end;
      ZVec3::Add(end, pivot, d);
      ZVec3::Min(lo, end);
      ZVec3::Max(hi, end);
    }
    ZVec3::Add(centre, lo, hi);
    ZVec3::Scale(centre, 0.5f);
    ZVec3::Sub(half, hi, lo);
    ZVec3::Scale(half, 0.5f);
    ZMat3::SetAxisAngle(rotation, 0.5235988f, up);

    // Clutter in the rays' box: small triangles (corners up to kSpread from their centre)
    // facing every way, seeded: about half face the pivot, and the segments cross a few.
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    for (int t = 0; t < triangleCount; ++t) {
      const ZVec3 c{centre.x + unit(rng) * half.x, centre.y + unit(rng) * half.y, centre.z + unit(rng) * half.z};
      for (int k = 0; k < 3; ++k)
        positions.insert(positions.end(), {c.x + kSpread * unit(rng), c.y + kSpread * unit(rng), c.z + kSpread * unit(rng)});
    }
    // And a wall across the view at 0.8 of the way to the camera, facing the pivot, that the
    // segments reach where the clutter lets them: two triangles, 200 units a side.
    ZVec3 wallCentre;
    ZVec3::AddScaled(wallCentre, pivot, toCamera, 0.8f);
    ZVec3 right = view.row2, upAxis = view.row1;
    ZVec3::Scale(right, 100.0f);
    ZVec3::Scale(upAxis, 100.0f);
    const auto corner = [&](float sx, float sy) {
      return ZVec3{wallCentre.x + sx * right.x + sy * upAxis.x, wallCentre.y + sx * right.y + sy * upAxis.y,
                   wallCentre.z + sx * right.z + sy * upAxis.z};
    };
    for (const ZVec3& p : {corner(-1, -1), corner(1, -1), corner(-1, 1), corner(1, -1), corner(1, 1), corner(-1, 1)})
      positions.insert(positions.end(), {p.x, p.y, p.z});
    for (std::uint32_t i = 0; i < std::uint32_t(triangleCount + 2) * 3; ++i) indices.push_back(i);
    positions.push_back(0.0f);  // Embree reads the last vertex 16 bytes at a time
  }

  ZVec3 start{};
  ZVec3 deltas[kRays]{};
  ZVec3 centre{}, half{};
  ZMat3 rotation{};
  std::vector<float> positions;       // three floats a vertex, three vertices a triangle, a spare
  std::vector<std::uint32_t> indices;  // 0, 1, 2, ...
};

Frame& FrameOf(int triangles) {
  static std::unique_ptr<Frame> frames[3];
  const int slot = triangles <= 1000 ? 0 : triangles <= 5000 ? 1 : 2;
  if (!frames[slot]) frames[slot] = std::make_unique<Frame>(triangles);
  return *frames[slot];
}

// A side's answers: each segment's hit fraction, -1 for a miss.
using Answers = std::vector<float>;

// The answers against ours: the same segments hit, within 0.01 units of each other along the
// segment.
void Check(benchmark::State& state, const Frame& f, const Answers& ours, const Answers& theirs) {
  int differ = 0;
  int hits = 0;
  for (int i = 0; i < kRays; ++i) {
    hits += ours[i] >= 0.0f;
    if ((ours[i] < 0.0f) != (theirs[i] < 0.0f)) {
      ++differ;
      continue;
    }
    differ += std::fabs(ours[i] - theirs[i]) * ZVec3::Length(f.deltas[i]) > 0.01f;
  }
  state.counters["hits"] = hits;
  if (differ) state.SkipWithError("the sides answer some segments differently");
}

// --- Ours: the gathered blocks in the query's buffer.
class GatheredFrame final : public ZCollisionBase {
 public:
  explicit GatheredFrame(const Frame& f) {
    // Lists of 32 triangles, the vertices in the query box's frame.
    const std::size_t triangles = f.positions.size() / 9;
    for (std::size_t t0 = 0; t0 < triangles; t0 += gathered::kMaxListTriangles) {
      const std::size_t n = std::min<std::size_t>(gathered::kMaxListTriangles, triangles - t0);
      const std::size_t at = buffer.size();
      buffer.resize(at + gathered::kHeaderSize + n * 3 * gathered::kVertexSize);
      gathered::WriteHeader(&buffer[at], gathered::kListBit | std::uint32_t(n), 0, 0, nullptr);
      for (std::size_t v = 0; v < n * 3; ++v) {
        const float* p = &f.positions[(t0 * 3 + v) * 3];
        ZVec3 local{p[0] - f.centre.x, p[1] - f.centre.y, p[2] - f.centre.z};
        ZMat3::InvRotateVec(local, local, f.rotation);
        gathered::WriteVertex(&buffer[at + gathered::kHeaderSize + v * gathered::kVertexSize], local);
      }
      ++blocks;
    }
    query.Begin(buffer.data(), std::int32_t(buffer.size()));
    query.SetBox(f.rotation, f.centre, f.half);
    query.m_nBlocks = blocks;
  }
  ~GatheredFrame() override { query.End(); }

  std::vector<std::uint8_t> buffer;
  std::int32_t blocks = 0;
  ZCollisionQuery query{*this};
};

Answers FanAnswers(ZCollisionQuery& q, const Frame& f) {
  ZCollisionHit hits[kRays];
  const std::uint32_t hit = q.RayCastFan(hits, f.start, f.deltas, kRays, false);
  Answers out;
  for (int i = 0; i < kRays; ++i) out.push_back(hit & (1u << i) ? hits[i].fraction : -1.0f);
  return out;
}

Answers SeparateAnswers(ZCollisionQuery& q, const Frame& f) {
  Answers out;
  for (const ZVec3& d : f.deltas) {
    ZCollisionHit hit;
    out.push_back(q.RayCast(hit, f.start, d, false) ? hit.fraction : -1.0f);
  }
  return out;
}

void BM_QueryFan(benchmark::State& state) {
  Frame& f = FrameOf(int(state.range(0)));
  GatheredFrame g(f);
  for (auto _ : state) {
    ZCollisionHit hits[kRays];
    benchmark::DoNotOptimize(g.query.RayCastFan(hits, f.start, f.deltas, kRays, false));
    benchmark::DoNotOptimize(hits);
  }
  state.SetItemsProcessed(state.iterations() * kRays);
  Check(state, f, FanAnswers(g.query, f), SeparateAnswers(g.query, f));
}

void BM_QuerySeparateRays(benchmark::State& state) {
  Frame& f = FrameOf(int(state.range(0)));
  GatheredFrame g(f);
  for (auto _ : state) {
    for (const ZVec3& d : f.deltas) {
      ZCollisionHit hit;
      benchmark::DoNotOptimize(g.query.RayCast(hit, f.start, d, false));
      benchmark::DoNotOptimize(hit);
    }
  }
  state.SetItemsProcessed(state.iterations() * kRays);
  Check(state, f, FanAnswers(g.query, f), SeparateAnswers(g.query, f));
}

// --- Bullet. Its triangles wound the other way round (its front is (b - a) × (c - a)), so that
// filtering its back faces keeps the same faces as our one-sided test.
struct BulletMesh {
  explicit BulletMesh(const Frame& f) : indices(f.indices) {
    for (std::size_t t = 0; t < indices.size(); t += 3) std::swap(indices[t + 1], indices[t + 2]);
  }
  std::vector<std::uint32_t> indices;
};

class BulletWorld {
 public:
  BulletWorld(const Frame& f, BulletMesh& mesh)
      : m_Mesh(int(mesh.indices.size() / 3), reinterpret_cast<int*>(mesh.indices.data()), 12,
               int(f.positions.size() / 3), const_cast<float*>(f.positions.data()), 12),
        m_Shape(&m_Mesh, true) {
    m_Object.setCollisionShape(&m_Shape);
    m_World.addCollisionObject(&m_Object);
    m_World.updateAabbs();
  }
  ~BulletWorld() { m_World.removeCollisionObject(&m_Object); }

  Answers Cast(const Frame& f) {
    Answers out;
    for (const ZVec3& d : f.deltas) {
      const btVector3 from(f.start.x, f.start.y, f.start.z);
      const btVector3 to(f.start.x + d.x, f.start.y + d.y, f.start.z + d.z);
      btCollisionWorld::ClosestRayResultCallback result(from, to);
      result.m_flags = btTriangleRaycastCallback::kF_FilterBackfaces;
      m_World.rayTest(from, to, result);
      out.push_back(result.hasHit() ? float(result.m_closestHitFraction) : -1.0f);
    }
    return out;
  }

 private:
  btTriangleIndexVertexArray m_Mesh;
  btBvhTriangleMeshShape m_Shape;
  btCollisionObject m_Object;
  btDefaultCollisionConfiguration m_Configuration;
  btCollisionDispatcher m_Dispatcher{&m_Configuration};
  btDbvtBroadphase m_Broadphase;
  btCollisionWorld m_World{&m_Dispatcher, &m_Broadphase, &m_Configuration};
};

void BM_BulletBuiltOnce(benchmark::State& state) {
  Frame& f = FrameOf(int(state.range(0)));
  BulletMesh mesh(f);
  BulletWorld world(f, mesh);
  for (auto _ : state) benchmark::DoNotOptimize(world.Cast(f));
  state.SetItemsProcessed(state.iterations() * kRays);
  GatheredFrame g(f);
  Check(state, f, FanAnswers(g.query, f), world.Cast(f));
}

void BM_BulletBuiltEachFrame(benchmark::State& state) {
  Frame& f = FrameOf(int(state.range(0)));
  BulletMesh mesh(f);
  for (auto _ : state) {
    BulletWorld world(f, mesh);
    benchmark::DoNotOptimize(world.Cast(f));
  }
  state.SetItemsProcessed(state.iterations() * kRays);
  GatheredFrame g(f);
  BulletWorld world(f, mesh);
  Check(state, f, FanAnswers(g.query, f), world.Cast(f));
}

#if defined(VQ_BENCH_HAVE_EMBREE)
// Rejects a hit on a back face: Embree's geometric normal Ng = (v1 - v0) × (v2 - v0) faces
// the ray's origin on our front faces (whose normal is its negative), so a hit whose ray runs
// along Ng comes from behind.
void RejectBackFaces(const RTCFilterFunctionNArguments* args) {
  const RTCRay ray = rtcGetRayFromRayN(args->ray, args->N, 0);
  const RTCHit hit = rtcGetHitFromHitN(args->hit, args->N, 0);
  if (ray.dir_x * hit.Ng_x + ray.dir_y * hit.Ng_y + ray.dir_z * hit.Ng_z <= 0.0f) args->valid[0] = 0;
}

class EmbreeScene {
 public:
  EmbreeScene(RTCDevice device, const Frame& f, RTCBuildQuality quality) {
    m_Scene = rtcNewScene(device);
    rtcSetSceneBuildQuality(m_Scene, quality);
    RTCGeometry mesh = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_TRIANGLE);
    rtcSetGeometryBuildQuality(mesh, quality);
    // The vertex buffer is read 16 bytes at a time: the frame's positions carry a spare float.
    rtcSetSharedGeometryBuffer(mesh, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3, f.positions.data(), 0, 12,
                               f.positions.size() / 3);
    rtcSetSharedGeometryBuffer(mesh, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3, f.indices.data(), 0, 12,
                               f.indices.size() / 3);
    rtcSetGeometryIntersectFilterFunction(mesh, RejectBackFaces);
    rtcCommitGeometry(mesh);
    rtcAttachGeometry(m_Scene, mesh);
    rtcReleaseGeometry(mesh);
    rtcCommitScene(m_Scene);
  }
  ~EmbreeScene() { rtcReleaseScene(m_Scene); }

  Answers Cast(const Frame& f) {
    RTCIntersectContext context;
    rtcInitIntersectContext(&context);
    Answers out;
    for (const ZVec3& d : f.deltas) {
      RTCRayHit rh;
      rh.ray.org_x = f.start.x, rh.ray.org_y = f.start.y, rh.ray.org_z = f.start.z;
      rh.ray.dir_x = d.x, rh.ray.dir_y = d.y, rh.ray.dir_z = d.z;
      rh.ray.tnear = 0.0f;
      rh.ray.tfar = 1.0f;
      rh.ray.time = 0.0f;
      rh.ray.mask = 0xFFFFFFFFu;
      rh.ray.id = 0;
      rh.ray.flags = 0;
      rh.hit.geomID = RTC_INVALID_GEOMETRY_ID;
      rh.hit.instID[0] = RTC_INVALID_GEOMETRY_ID;
      rtcIntersect1(m_Scene, &context, &rh);
      out.push_back(rh.hit.geomID != RTC_INVALID_GEOMETRY_ID ? rh.ray.tfar : -1.0f);
    }
    return out;
  }

 private:
  RTCScene m_Scene;
};

RTCDevice EmbreeDevice() {
  static RTCDevice device = rtcNewDevice("threads=1");
  return device;
}

void BM_EmbreeBuiltOnce(benchmark::State& state) {
  Frame& f = FrameOf(int(state.range(0)));
  EmbreeScene scene(EmbreeDevice(), f, RTC_BUILD_QUALITY_MEDIUM);
  for (auto _ : state) benchmark::DoNotOptimize(scene.Cast(f));
  state.SetItemsProcessed(state.iterations() * kRays);
  GatheredFrame g(f);
  Check(state, f, FanAnswers(g.query, f), scene.Cast(f));
}

void BM_EmbreeBuiltEachFrame(benchmark::State& state) {
  Frame& f = FrameOf(int(state.range(0)));
  for (auto _ : state) {
    EmbreeScene scene(EmbreeDevice(), f, RTC_BUILD_QUALITY_LOW);
    benchmark::DoNotOptimize(scene.Cast(f));
  }
  state.SetItemsProcessed(state.iterations() * kRays);
  GatheredFrame g(f);
  EmbreeScene scene(EmbreeDevice(), f, RTC_BUILD_QUALITY_LOW);
  Check(state, f, FanAnswers(g.query, f), scene.Cast(f));
}
#endif

void Sizes(benchmark::internal::Benchmark* b) {
  for (int n : {1000, 5000, 20000}) b->Arg(n);
}

BENCHMARK(BM_QueryFan)->Apply(Sizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_QuerySeparateRays)->Apply(Sizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BulletBuiltOnce)->Apply(Sizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BulletBuiltEachFrame)->Apply(Sizes)->Unit(benchmark::kMicrosecond);
#if defined(VQ_BENCH_HAVE_EMBREE)
BENCHMARK(BM_EmbreeBuiltOnce)->Apply(Sizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EmbreeBuiltEachFrame)->Apply(Sizes)->Unit(benchmark::kMicrosecond);
#endif

}  // namespace
}  // namespace vq::bench
