// The camera's collision rays: the five segments the follow camera casts each frame from its
// pivot (one through the wanted camera position and four to the corners of a square around
// it, ZWQ3CameraColi) against the 1,000 to 20,000 triangles in the box around them, one-sided,
// the nearest hit of each segment.
//
// The camera's set of triangles is new every frame: it gathers what lies along its rays, and
// the rays move with the player. So each side does per frame what it must to answer five
// segments against the frame's triangles:
//   - ours, as the camera runs it (CastFanAlong): of the triangles inside the query's box (the
//     bounds of the segments, along the world axes), the strip entries that the level mesh's
//     collision octree finds along the segments (up to 17 vertices each, as the scene compiler
//     cuts them) are tested where the mesh holds them, in one pass for the five segments;
//     beside it the same entries gathered into the query's buffer as blocks and one pass over
//     the blocks (CollectAlong, RayCastFan: the answers must be the same bit for bit), the
//     same over every triangle of the box (the gather box tests and sweeps need), and the same
//     gather followed by five separate RayCast passes;
//   - Bullet: btCollisionWorld::rayTest over one btBvhTriangleMeshShape built from the frame's
//     triangles, back faces filtered;
//   - Embree 3: rtcIntersect1 on one device thread over a scene built from the frame's triangles
//     at its low build quality (its setting for changing geometry), back faces rejected by an
//     intersection filter (Embree leaves culling to the application at run time).
// The anchors are handed the frame's triangles as plain arrays without gathering them (their
// advantage); ours reads the level's octree, built once, as a scene package holds it. The
// queries alone are timed too: ours over triangles gathered once, each anchor over its tree
// built once outside the timing (as its users keep a level that never changes), which is the
// anchors' fast path. BM_CameraOverAnchors runs every side by turns in one run and reports
// ours over each. One thread each. After the timing every side's answers (hit or not, and
// where along the segment) are checked against ours; a difference fails the benchmark.
#include <benchmark/benchmark.h>

#include <btBulletCollisionCommon.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <random>
#include <vector>

#include "bench/support/BenchCollisionLevel.h"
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
constexpr int kRibbon = 17;  // vertices of a clutter strip: 15 triangles
// Room for the largest frame's gathered blocks.
constexpr std::int32_t kGatherBytes = 1 << 20;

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
    ZMat3::SetIdentity(rotation);  // the camera's query box lies along the world axes

    // Clutter in the rays' box: strips of kRibbon vertices (up to kSpread from the strip's
    // centre) facing every way, seeded: about half of the triangles face the pivot, and the
    // segments cross a few.
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    for (int t = 0; t + kRibbon - 2 <= triangleCount; t += kRibbon - 2) {
      const ZVec3 c{centre.x + unit(rng) * half.x, centre.y + unit(rng) * half.y, centre.z + unit(rng) * half.z};
      std::vector<ZVec3> strip;
      for (int k = 0; k < kRibbon; ++k)
        strip.push_back(ZVec3{c.x + kSpread * unit(rng), c.y + kSpread * unit(rng), c.z + kSpread * unit(rng)});
      AddStrip(strip);
    }
    // And a wall across the view at 0.8 of the way to the camera, facing the pivot, that the
    // segments reach where the clutter lets them: one strip of two triangles, 200 units a side.
    ZVec3 wallCentre;
    ZVec3::AddScaled(wallCentre, pivot, toCamera, 0.8f);
    ZVec3 right = view.row2, upAxis = view.row1;
    ZVec3::Scale(right, 100.0f);
    ZVec3::Scale(upAxis, 100.0f);
    const auto corner = [&](float sx, float sy) {
      return ZVec3{wallCentre.x + sx * right.x + sy * upAxis.x, wallCentre.y + sx * right.y + sy * upAxis.y,
                   wallCentre.z + sx * right.z + sy * upAxis.z};
    };
    AddStrip({corner(-1, -1), corner(1, -1), corner(-1, 1), corner(1, 1)});
    for (std::uint32_t i = 0; i < std::uint32_t(positions.size() / 3); ++i) indices.push_back(i);
    positions.push_back(0.0f);  // Embree reads the last vertex 16 bytes at a time
  }

  // A strip: its vertices for the level's mesh, and its triangles (the strip rule's winding:
  // odd ones turned round) for the anchors.
  void AddStrip(const std::vector<ZVec3>& strip) {
    strips.push_back(strip);
    for (std::size_t k = 0; k + 2 < strip.size(); ++k) {
      const ZVec3& a = strip[k];
      const ZVec3& b = strip[k + 1];
      const ZVec3& c = strip[k + 2];
      const ZVec3* corners[3] = {&a, &b, &c};
      if (k & 1) std::swap(corners[0], corners[2]);
      for (const ZVec3* p : corners) positions.insert(positions.end(), {p->x, p->y, p->z});
    }
  }

  ZVec3 start{};
  ZVec3 deltas[kRays]{};
  ZVec3 centre{}, half{};
  ZMat3 rotation{};
  std::vector<std::vector<ZVec3>> strips;  // the level's mesh
  std::vector<float> positions;       // three floats a vertex, three vertices a triangle, a spare
  std::vector<std::uint32_t> indices;  // 0, 1, 2, ...
};

Frame& FrameOf(int triangles) {
  static std::unique_ptr<Frame> frames[3];
  const int slot = triangles <= 1000 ? 0 : triangles <= 5000 ? 1 : 2;
  if (!frames[slot]) frames[slot] = std::make_unique<Frame>(triangles);
  return *frames[slot];
}

// A side's answers: each segment's hit fraction, -1 for a miss. A fixed array, so that no side
// allocates in its timed frames (ours writes its hits on the stack).
using Answers = std::array<float, kRays>;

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

// --- Ours: the frame's strips as one strip-mesh prim of the collision world (its vertex
// records, strip index list, strip entries and collision octree, as a scene package holds
// them), gathered by the query's Collect as the world gathers a room's geoms.
class ClutterWorld final : public ZCollisionBase {
 public:
  explicit ClutterWorld(const Frame& f) : m_Meshes(m_World) {
    auto tile = std::make_unique<LevelPrims::Tile>();
    tile->list.push_back(std::uint16_t(f.strips.size()));
    std::uint32_t vertex = 0;
    for (const std::vector<ZVec3>& strip : f.strips) {
      tile->list.push_back(std::uint16_t(strip.size()));
      for (const ZVec3& v : strip) {
        const float record[9] = {v.x, v.y, v.z, 0, 1, 0, 0, 0, 0};
        const std::size_t at = tile->vertices.size();
        tile->vertices.resize(at + collisionprim::kVertexSize);
        std::memcpy(&tile->vertices[at], record, collisionprim::kVertexSize);
        tile->list.push_back(std::uint16_t(vertex++));
      }
    }
    ZOctreeBuilder builder;
    const bool cut = ZCollisionPayloadWriter::ForEachStripRun(
        reinterpret_cast<const std::uint8_t*>(tile->list.data()), std::uint32_t(tile->list.size()),
        tile->vertices.data(), vertex, 1,
        [&](const ZStripEntry& entry, const ZVec3& lo, const ZVec3& hi) {
          const std::uint32_t offset = std::uint32_t(m_Table.size());
          m_Table.resize(offset + 8);
          std::memcpy(&m_Table[offset], &entry.word0, 4);
          std::memcpy(&m_Table[offset + 4], &entry.word1, 4);
          builder.Add(lo, hi, offset);
        },
        nullptr);
    if (!cut || vertex > 65535) std::abort();  // the frame does not fit one prim
    m_World.SetStripTable(m_Table.data(), std::uint32_t(m_Table.size()));
    tile->octreeBlock = builder.Build();
    tile->octree.Attach(tile->octreeBlock.data(), std::uint32_t(tile->octreeBlock.size()), "bench");
    m_Prims.tiles.push_back(std::move(tile));
    m_Meshes.SetPrims(&m_Prims);
  }

  bool GatherTriangles(std::int32_t& blocks, std::uint8_t* buffer, std::int32_t size, const ZMat3& rotation,
                       const ZVec3& centre, const ZVec3& halfExtents, std::uint32_t flags, bool, bool,
                       int) override {
    blocks = 0;
    const std::uint8_t* end = buffer + size;
    const std::uint8_t* write =
        m_Meshes.GatherRecord(buffer, end, blocks, nullptr, 1, ZCollisionBox{rotation, centre, halfExtents}, flags);
    return end - write >= std::ptrdiff_t(gathered::kMaxBlockSize);
  }

  bool GatherTrianglesAlong(std::int32_t& blocks, std::uint8_t* buffer, std::int32_t size, const ZMat3& rotation,
                            const ZVec3& centre, const ZVec3& halfExtents, std::uint32_t flags, const ZVec3& start,
                            const ZVec3* deltas, int count, int) override {
    blocks = 0;
    const std::uint8_t* end = buffer + size;
    const std::uint8_t* write = m_Meshes.GatherRecordAlong(
        buffer, end, blocks, nullptr, 1, ZCollisionBox{rotation, centre, halfExtents}, flags, start, deltas, count);
    return end - write >= std::ptrdiff_t(gathered::kMaxBlockSize);
  }

  bool CastFanAlong(std::uint32_t& hitBits, ZCollisionHit* hits, std::int32_t size, const ZMat3& rotation,
                    const ZVec3& centre, const ZVec3& halfExtents, std::uint32_t flags, const ZVec3& start,
                    const ZVec3* deltas, int count, bool twoSided, int) override {
    hitBits = 0;
    if (size < std::int32_t(gathered::kMaxBlockSize)) return true;
    const ZCollisionBox box{rotation, centre, halfExtents};
    hitBits = ZCollisionMeshes::CastFan(hits, box, start, deltas, count, twoSided, size, *this,
                                        [&](ZCollisionMeshes::Fan& fan) {
                                          m_Meshes.CastFanAlong(fan, nullptr, 1, box, flags, start, deltas, count);
                                        });
    return true;
  }

 private:
  LevelPrims m_Prims;
  ZCollisionWintel m_World;  // its strip table
  ZCollisionMeshes m_Meshes;
  std::vector<std::uint8_t> m_Table;
};

// The camera's query over the world: the box set, the triangles along the segments gathered,
// as Collide does (or, `wholeBox`, every triangle of the box, as a query for box tests and
// sweeps gathers them).
class CameraQuery {
 public:
  explicit CameraQuery(const Frame& f, bool wholeBox = false)
      : m_World(f), m_Buffer(kGatherBytes), m_bWholeBox(wholeBox) {}

  // As the camera casts: the entries along the segments tested where they lie.
  std::uint32_t Cast(const Frame& f, ZCollisionHit* hits) {
    m_Query.Begin(m_Buffer.data(), kGatherBytes);
    m_Query.SetBox(f.rotation, f.centre, f.half);
    const std::uint32_t hit =
        m_Query.CastFanAlong(hits, ZCollisionQuery::kCollectCharacter, f.start, f.deltas, kRays, false);
    m_Query.End();
    return hit;
  }

  ZCollisionQuery& Gather(const Frame& f) {
    m_Query.Begin(m_Buffer.data(), kGatherBytes);
    m_Query.SetBox(f.rotation, f.centre, f.half);
    const bool whole = m_bWholeBox ? m_Query.Collect(ZCollisionQuery::kCollectCharacter)
                                   : m_Query.CollectAlong(ZCollisionQuery::kCollectCharacter, f.start, f.deltas, kRays);
    if (!whole) std::abort();  // the buffer ran short
    return m_Query;
  }
  void Done() { m_Query.End(); }

 private:
  ClutterWorld m_World;
  std::vector<std::uint8_t> m_Buffer;
  bool m_bWholeBox;
  ZCollisionQuery m_Query{m_World};
};

Answers FanAnswers(ZCollisionQuery& q, const Frame& f) {
  ZCollisionHit hits[kRays];
  const std::uint32_t hit = q.RayCastFan(hits, f.start, f.deltas, kRays, false);
  Answers out;
  for (int i = 0; i < kRays; ++i) out[i] = hit & (1u << i) ? hits[i].fraction : -1.0f;
  return out;
}

Answers SeparateAnswers(ZCollisionQuery& q, const Frame& f) {
  Answers out;
  for (int i = 0; i < kRays; ++i) {
    ZCollisionHit hit;
    out[i] = q.RayCast(hit, f.start, f.deltas[i], false) ? hit.fraction : -1.0f;
  }
  return out;
}

// Ours, answered once outside the timing: the fan's answers over the gathered blocks, and the
// separate casts'.
struct OurAnswerSet {
  Answers fan, separate;
};
OurAnswerSet OurAnswersOf(const Frame& f) {
  CameraQuery camera(f);
  ZCollisionQuery& q = camera.Gather(f);
  OurAnswerSet out{FanAnswers(q, f), SeparateAnswers(q, f)};
  camera.Done();
  return out;
}
Answers OurAnswers(const Frame& f) { return OurAnswersOf(f).fan; }

// The camera's cast against the fan over the gathered blocks: every hit the same, bit for bit
// (fraction, point, triangle corners, entry words).
void CheckCastAsGathered(benchmark::State& state, const Frame& f) {
  CameraQuery camera(f);
  ZCollisionHit cast[kRays], fan[kRays];
  const std::uint32_t castBits = camera.Cast(f, cast);
  const std::uint32_t fanBits = camera.Gather(f).RayCastFan(fan, f.start, f.deltas, kRays, false);
  camera.Done();
  bool same = castBits == fanBits;
  for (int i = 0; i < kRays && same; ++i) {
    if (!(castBits & (1u << i))) continue;
    same = std::memcmp(&cast[i].fraction, &fan[i].fraction, sizeof(float)) == 0 &&
           std::memcmp(&cast[i].point, &fan[i].point, sizeof(ZVec3)) == 0 &&
           std::memcmp(cast[i].corners, fan[i].corners, sizeof cast[i].corners) == 0 &&
           cast[i].entryWord0 == fan[i].entryWord0 && cast[i].prim == fan[i].prim;
  }
  if (!same) state.SkipWithError("the camera's cast and the fan over the gathered blocks answer differently");
}

// As the camera runs it: the entries along the segments tested where they lie.
void BM_QueryFan(benchmark::State& state) {
  Frame& f = FrameOf(int(state.range(0)));
  CameraQuery camera(f);
  for (auto _ : state) {
    ZCollisionHit hits[kRays];
    benchmark::DoNotOptimize(camera.Cast(f, hits));
    benchmark::DoNotOptimize(hits);
  }
  state.SetItemsProcessed(state.iterations() * kRays);
  CheckCastAsGathered(state, f);
  const OurAnswerSet ours = OurAnswersOf(f);
  Check(state, f, ours.fan, ours.separate);
}

void QueryFanGathered(benchmark::State& state, bool wholeBox) {
  Frame& f = FrameOf(int(state.range(0)));
  CameraQuery camera(f, wholeBox);
  std::int64_t gathered = 0;
  for (auto _ : state) {
    ZCollisionQuery& q = camera.Gather(f);
    ZCollisionHit hits[kRays];
    benchmark::DoNotOptimize(q.RayCastFan(hits, f.start, f.deltas, kRays, false));
    benchmark::DoNotOptimize(hits);
    gathered = q.GetBlockCount();
    camera.Done();
  }
  state.SetItemsProcessed(state.iterations() * kRays);
  state.counters["blocks"] = double(gathered);
  const OurAnswerSet ours = OurAnswersOf(f);
  Check(state, f, ours.fan, ours.separate);
  if (wholeBox) {
    CameraQuery box(f, true);
    const Answers boxAnswers = FanAnswers(box.Gather(f), f);
    box.Done();
    Check(state, f, ours.fan, boxAnswers);
  }
}
// The triangles along the segments gathered into blocks, the fan over the blocks.
void BM_QueryFanGathered(benchmark::State& state) { QueryFanGathered(state, false); }
// The same over every triangle of the box.
void BM_QueryFanBoxGather(benchmark::State& state) { QueryFanGathered(state, true); }

// Ours without the gather: the fan over triangles gathered once, outside the timing (the query
// alone, to set beside the anchors' queries over trees built once).
void BM_QueryFanGatheredOnce(benchmark::State& state) {
  Frame& f = FrameOf(int(state.range(0)));
  CameraQuery camera(f);
  ZCollisionQuery& q = camera.Gather(f);
  for (auto _ : state) {
    ZCollisionHit hits[kRays];
    benchmark::DoNotOptimize(q.RayCastFan(hits, f.start, f.deltas, kRays, false));
    benchmark::DoNotOptimize(hits);
  }
  const Answers fan = FanAnswers(q, f);
  camera.Done();
  state.SetItemsProcessed(state.iterations() * kRays);
  Check(state, f, OurAnswers(f), fan);
}

void BM_QuerySeparateRays(benchmark::State& state) {
  Frame& f = FrameOf(int(state.range(0)));
  CameraQuery camera(f);
  for (auto _ : state) {
    ZCollisionQuery& q = camera.Gather(f);
    for (const ZVec3& d : f.deltas) {
      ZCollisionHit hit;
      benchmark::DoNotOptimize(q.RayCast(hit, f.start, d, false));
      benchmark::DoNotOptimize(hit);
    }
    camera.Done();
  }
  state.SetItemsProcessed(state.iterations() * kRays);
  const OurAnswerSet ours = OurAnswersOf(f);
  Check(state, f, ours.fan, ours.separate);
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
    for (int i = 0; i < kRays; ++i) {
      const ZVec3& d = f.deltas[i];
      const btVector3 from(f.start.x, f.start.y, f.start.z);
      const btVector3 to(f.start.x + d.x, f.start.y + d.y, f.start.z + d.z);
      btCollisionWorld::ClosestRayResultCallback result(from, to);
      result.m_flags = btTriangleRaycastCallback::kF_FilterBackfaces;
      m_World.rayTest(from, to, result);
      out[i] = result.hasHit() ? float(result.m_closestHitFraction) : -1.0f;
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
  Check(state, f, OurAnswers(f), world.Cast(f));
}

void BM_BulletBuiltEachFrame(benchmark::State& state) {
  Frame& f = FrameOf(int(state.range(0)));
  BulletMesh mesh(f);
  for (auto _ : state) {
    BulletWorld world(f, mesh);
    benchmark::DoNotOptimize(world.Cast(f));
  }
  state.SetItemsProcessed(state.iterations() * kRays);
  BulletWorld world(f, mesh);
  Check(state, f, OurAnswers(f), world.Cast(f));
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
    for (int i = 0; i < kRays; ++i) {
      const ZVec3& d = f.deltas[i];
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
      out[i] = rh.hit.geomID != RTC_INVALID_GEOMETRY_ID ? rh.ray.tfar : -1.0f;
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
  Check(state, f, OurAnswers(f), scene.Cast(f));
}

void BM_EmbreeBuiltEachFrame(benchmark::State& state) {
  Frame& f = FrameOf(int(state.range(0)));
  for (auto _ : state) {
    EmbreeScene scene(EmbreeDevice(), f, RTC_BUILD_QUALITY_LOW);
    benchmark::DoNotOptimize(scene.Cast(f));
  }
  state.SetItemsProcessed(state.iterations() * kRays);
  EmbreeScene scene(EmbreeDevice(), f, RTC_BUILD_QUALITY_LOW);
  Check(state, f, OurAnswers(f), scene.Cast(f));
}
#endif

// Ours and the anchors' queries over trees built once in one run, 16 frames of each in turn,
// each side timed on its own: on a shared machine the sides then meet the same load, and the
// ratios (ours over each anchor) hold where figures from separate runs drift apart. Ours is
// timed as the camera runs it (the cast along the segments) and as the query alone (the fan
// over triangles gathered once). The anchors' trees built every frame are left out here: their
// builds would empty the caches the queries after them find (BM_BulletBuiltEachFrame,
// BM_EmbreeBuiltEachFrame). Answers are checked as above.
void BM_CameraOverAnchors(benchmark::State& state) {
  Frame& f = FrameOf(int(state.range(0)));
  CameraQuery perFrame(f), gatheredOnce(f);
  ZCollisionQuery& once = gatheredOnce.Gather(f);
  BulletMesh mesh(f);
  BulletWorld bullet(f, mesh);
#if defined(VQ_BENCH_HAVE_EMBREE)
  EmbreeScene embree(EmbreeDevice(), f, RTC_BUILD_QUALITY_MEDIUM);
#endif
  enum Side { kOurs, kOursQuery, kBullet, kEmbree, kSides };
  double seconds[kSides] = {};
  // Each side's frames are timed by the processor time of this thread, so a turn taken away by
  // the machine's other work counts for no side; a turn is 16 frames, which keeps the clock's
  // own cost (a system call) out of the figures.
  constexpr int kFramesATurn = 16;
  const auto cpuNow = [] {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
  };
  const auto timed = [&](Side side, auto&& work) {
    const double start = cpuNow();
    for (int i = 0; i < kFramesATurn; ++i) work();
    seconds[side] += cpuNow() - start;
  };
  for (auto _ : state) {
    timed(kOurs, [&] {
      ZCollisionHit hits[kRays];
      benchmark::DoNotOptimize(perFrame.Cast(f, hits));
      benchmark::DoNotOptimize(hits);
    });
    timed(kOursQuery, [&] {
      ZCollisionHit hits[kRays];
      benchmark::DoNotOptimize(once.RayCastFan(hits, f.start, f.deltas, kRays, false));
      benchmark::DoNotOptimize(hits);
    });
    timed(kBullet, [&] { benchmark::DoNotOptimize(bullet.Cast(f)); });
#if defined(VQ_BENCH_HAVE_EMBREE)
    timed(kEmbree, [&] { benchmark::DoNotOptimize(embree.Cast(f)); });
#endif
  }
  const Answers ours = FanAnswers(once, f);
  gatheredOnce.Done();
  Check(state, f, OurAnswers(f), ours);
  CheckCastAsGathered(state, f);
  Check(state, f, ours, bullet.Cast(f));
  const double runs = double(state.iterations()) * kFramesATurn;
  const auto us = [&](Side side) { return 1e6 * seconds[side] / runs; };
  state.counters["ours_us"] = us(kOurs);
  state.counters["ours_query_us"] = us(kOursQuery);
  state.counters["bullet_us"] = us(kBullet);
  // Ours over each anchor's query: below 1 is ahead of it.
  state.counters["frame_over_bullet"] = seconds[kOurs] / seconds[kBullet];
  state.counters["query_over_bullet"] = seconds[kOursQuery] / seconds[kBullet];
#if defined(VQ_BENCH_HAVE_EMBREE)
  Check(state, f, ours, embree.Cast(f));
  state.counters["embree_us"] = us(kEmbree);
  state.counters["frame_over_embree"] = seconds[kOurs] / seconds[kEmbree];
  state.counters["query_over_embree"] = seconds[kOursQuery] / seconds[kEmbree];
#endif
}

void Sizes(benchmark::internal::Benchmark* b) {
  for (int n : {1000, 5000, 20000}) b->Arg(n);
}

BENCHMARK(BM_QueryFan)->Apply(Sizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_QueryFanGathered)->Apply(Sizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_QueryFanBoxGather)->Apply(Sizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_QueryFanGatheredOnce)->Apply(Sizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_QuerySeparateRays)->Apply(Sizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BulletBuiltOnce)->Apply(Sizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BulletBuiltEachFrame)->Apply(Sizes)->Unit(benchmark::kMicrosecond);
#if defined(VQ_BENCH_HAVE_EMBREE)
BENCHMARK(BM_EmbreeBuiltOnce)->Apply(Sizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EmbreeBuiltEachFrame)->Apply(Sizes)->Unit(benchmark::kMicrosecond);
#endif
BENCHMARK(BM_CameraOverAnchors)->Apply(Sizes)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vq::bench
