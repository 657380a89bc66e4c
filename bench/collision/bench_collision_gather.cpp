// Gathering the triangles around a moving box into a 64 KB buffer on a generated level
// (BenchCollisionLevel.h, about 100,000 and 1,000,000 triangles): the collision world's gather
// (the layer octree over the tiles, each tile's mesh octree, trimmed strip copies into gathered
// blocks) against a btDbvt over the same triangles' boxes queried with the box's bounds
// (btDbvt::collideTV), whose triangle callback copies each triangle found into the same kind of
// buffer, turned into the box's frame. The box (half extents 60, 90, 60, turned 30 degrees about
// up) walks across the level at ground height, 512 steps a pass. Both sides count the triangles
// they hand over; the gather trims strips to the triangles that may touch the box, so it hands
// over fewer.
#include <benchmark/benchmark.h>

#include <btBulletCollisionCommon.h>
#include <BulletCollision/BroadphaseCollision/btDbvt.h>

#include <cstring>
#include <memory>
#include <vector>

#include "bench/support/BenchCollisionLevel.h"
#include "engine/geomsbase/services/ZGatheredTriangles.h"

namespace vq::bench {
namespace {

constexpr std::int32_t kBufferSize = 65536;
constexpr int kSteps = 512;

struct Walk {
  ZMat3 rotation;
  ZVec3 half{60.0f, 90.0f, 60.0f};
  std::vector<ZVec3> centres;
};

struct Level {
  Level(int tilesX, int tilesZ) : level(tilesX, tilesZ) {
    ZMat3::SetAxisAngle(walk.rotation, 0.5235988f, ZVec3{0.0f, 1.0f, 0.0f});
    for (int i = 0; i < kSteps; ++i) {
      const float t = float(i) / float(kSteps);
      const float x = 50.0f + t * (level.SizeX() - 100.0f), z = 50.0f + t * (level.SizeZ() - 100.0f);
      walk.centres.push_back(ZVec3{x, CollisionLevel::Height(x, z), z});
    }
  }
  CollisionLevel level;
  Walk walk;
};

Level& LevelOf(int size) {
  static std::unique_ptr<Level> levels[2];
  if (!levels[size]) levels[size] = size == 0 ? std::make_unique<Level>(4, 3) : std::make_unique<Level>(16, 8);
  return *levels[size];
}

std::int64_t TrianglesIn(const std::uint8_t* buffer, std::int32_t blocks) {
  std::int64_t n = 0;
  for (std::int32_t i = 0; i < blocks; ++i) {
    const gathered::ZGatheredBlock block(buffer);
    n += block.TriangleCount();
    buffer = block.Next();
  }
  return n;
}

void BM_CollisionWorldGather(benchmark::State& state) {
  Level& l = LevelOf(int(state.range(0)));
  std::vector<std::uint8_t> buffer(kBufferSize);
  std::int64_t triangles = 0;
  std::size_t boxes = 0;
  for (auto _ : state) {
    triangles = 0;
    for (const ZVec3& centre : l.walk.centres) {
      const std::int32_t blocks = l.level.Gather(buffer.data(), kBufferSize, l.walk.rotation, centre, l.walk.half);
      triangles += TrianglesIn(buffer.data(), blocks);
    }
    boxes += l.walk.centres.size();
    benchmark::DoNotOptimize(triangles);
  }
  state.SetItemsProcessed(std::int64_t(boxes));
  state.counters["triangles_per_box"] = double(triangles) / double(l.walk.centres.size());
}

// The anchor: a btDbvt with one leaf per triangle (its box; data = the triangle's index).
class DbvtLevel {
 public:
  explicit DbvtLevel(const CollisionLevel& level) : m_Level(level) {
    for (std::size_t t = 0; t < level.indices.size() / 3; ++t) {
      btVector3 lo(1e30f, 1e30f, 1e30f), hi(-1e30f, -1e30f, -1e30f);
      for (int k = 0; k < 3; ++k) {
        const float* p = &level.positions[3 * level.indices[3 * t + k]];
        const btVector3 v(p[0], p[1], p[2]);
        lo.setMin(v);
        hi.setMax(v);
      }
      m_Tree.insert(btDbvtVolume::FromMM(lo, hi), reinterpret_cast<void*>(t));
    }
    m_Tree.optimizeTopDown();
  }

  // Every triangle whose box meets the query box's bounds, its corners turned into the box's
  // frame and appended to the buffer as list blocks of at most 32 triangles; the triangles.
  std::int64_t Gather(std::uint8_t* buffer, std::int32_t size, const ZMat3& rotation, const ZVec3& centre,
                      const ZVec3& half) {
    ZVec3 extent;
    ZMat3::RotateExtents(extent, rotation, half);
    struct Copy : btDbvt::ICollide {
      const CollisionLevel* level;
      const ZMat3* rotation;
      ZVec3 centre;
      std::uint8_t* block = nullptr;
      std::uint8_t* write;
      const std::uint8_t* end;
      std::uint32_t inBlock = 0;
      std::int64_t triangles = 0;
      void Process(const btDbvtNode* leaf) override {
        if (!block || inBlock == gathered::kMaxListTriangles) {
          if (end - write < std::ptrdiff_t(gathered::kMaxBlockSize)) return;
          block = write;
          gathered::WriteHeader(block, gathered::kListBit, 0, 0, nullptr);
          write += gathered::kHeaderSize;
          inBlock = 0;
        }
        const std::size_t t = reinterpret_cast<std::size_t>(leaf->data);
        for (int k = 0; k < 3; ++k) {
          const float* p = &level->positions[3 * level->indices[3 * t + k]];
          ZVec3 v{p[0] - centre.x, p[1] - centre.y, p[2] - centre.z};
          ZMat3::InvRotateVec(v, v, *rotation);
          gathered::WriteVertex(write, v);
          write += gathered::kVertexSize;
        }
        gathered::WriteU32(block, ++inBlock | gathered::kListBit);
        ++triangles;
      }
    } copy;
    copy.level = &m_Level;
    copy.rotation = &rotation;
    copy.centre = centre;
    copy.write = buffer;
    copy.end = buffer + size;
    const btDbvtVolume box = btDbvtVolume::FromCE(btVector3(centre.x, centre.y, centre.z),
                                                  btVector3(extent.x, extent.y, extent.z));
    m_Tree.collideTV(m_Tree.m_root, box, copy);
    return copy.triangles;
  }

 private:
  const CollisionLevel& m_Level;
  btDbvt m_Tree;
};

void BM_BulletDbvtGather(benchmark::State& state) {
  Level& l = LevelOf(int(state.range(0)));
  static std::unique_ptr<DbvtLevel> trees[2];
  auto& tree = trees[state.range(0)];
  if (!tree) tree = std::make_unique<DbvtLevel>(l.level);
  std::vector<std::uint8_t> buffer(kBufferSize);
  std::int64_t triangles = 0;
  std::size_t boxes = 0;
  for (auto _ : state) {
    triangles = 0;
    for (const ZVec3& centre : l.walk.centres)
      triangles += tree->Gather(buffer.data(), kBufferSize, l.walk.rotation, centre, l.walk.half);
    boxes += l.walk.centres.size();
    benchmark::DoNotOptimize(triangles);
  }
  state.SetItemsProcessed(std::int64_t(boxes));
  state.counters["triangles_per_box"] = double(triangles) / double(l.walk.centres.size());
}

BENCHMARK(BM_CollisionWorldGather)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BulletDbvtGather)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vq::bench
