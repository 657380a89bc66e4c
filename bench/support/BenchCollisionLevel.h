// A generated level for the collision benchmarks: hilly ground in square tiles, each tile one
// strip mesh (a strip per row of quads, cut into strip entries of at most 17 vertices) with its
// mesh octree over those entries, and a layer octree over the tiles, as a room holds its static
// geoms. The same triangles are kept as a plain vertex and index array for the anchors.
#pragma once

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/collision/ZCollisionMeshes.h"
#include "engine/collision/ZCollisionPayloadWriter.h"
#include "engine/collision/ZCollisionWintel.h"
#include "engine/geomsbase/spatial/ZOctreeBuilder.h"
#include "engine/geomsbase/spatial/ZOctreeCompiled.h"
#include "engine/system/modules/ZPrimControlBase.h"

namespace vq::bench {

// The level's prims, indexed by handle (tile + 1); mesh octree field = handle.
class LevelPrims final : public ZCollisionPrims {
 public:
  struct Tile {
    std::vector<std::uint8_t> vertices;  // 36-byte records
    std::vector<std::uint16_t> list;     // strip index list
    std::vector<std::uint8_t> octreeBlock;
    ZOctreeCompiled octree;
  };
  bool Describe(std::uint32_t prim, ZCollisionPrim& out) override {
    if (prim == 0 || prim > tiles.size()) return false;
    const Tile& t = *tiles[prim - 1];
    out = ZCollisionPrim{};
    out.type = collisionprim::kTypeStripMesh;
    out.collisionFlags = 0x20;
    out.octree = prim;
    out.vertices = t.vertices.data();
    out.vertexCount = std::uint32_t(t.vertices.size() / collisionprim::kVertexSize);
    out.stripList = reinterpret_cast<const std::uint8_t*>(t.list.data());
    out.stripWords = std::uint32_t(t.list.size());
    return true;
  }
  std::unique_ptr<ZPrimTriangleAccess> CreateAccess(std::uint32_t) override { return nullptr; }
  std::int32_t GetMaterialSurface(std::uint16_t) override { return 1; }
  const ZOctreeCompiled* GetMeshOctree(std::uint32_t field) override {
    return field && field <= tiles.size() ? &tiles[field - 1]->octree : nullptr;
  }
  std::vector<std::unique_ptr<Tile>> tiles;
};

class CollisionLevel {
 public:
  static constexpr int kQuads = 64;        // quads per tile side
  static constexpr float kQuadSize = 10.0f;
  static constexpr float kTileSize = kQuads * kQuadSize;

  // tilesX × tilesZ tiles of 2 × 64 × 64 triangles each.
  CollisionLevel(int tilesX, int tilesZ) : meshes(world), m_TilesX(tilesX), m_TilesZ(tilesZ) {
    std::vector<std::uint8_t> table;
    ZOctreeBuilder layer;
    for (int tz = 0; tz < tilesZ; ++tz)
      for (int tx = 0; tx < tilesX; ++tx) AddTile(tx, tz, table, layer);
    m_Table = table;
    world.SetStripTable(m_Table.data(), std::uint32_t(m_Table.size()));
    for (auto& tile : prims.tiles) tile->octree.Attach(tile->octreeBlock.data(), std::uint32_t(tile->octreeBlock.size()), "bench");
    m_LayerBlock = layer.Build();
    this->layer.Attach(m_LayerBlock.data(), std::uint32_t(m_LayerBlock.size()), "bench");
    meshes.SetPrims(&prims);
  }

  static float Height(float x, float z) {
    return 60.0f * std::sin(x * 0.004f) * std::cos(z * 0.005f) + 25.0f * std::sin(x * 0.021f + z * 0.017f);
  }
  float SizeX() const { return float(m_TilesX) * kTileSize; }
  float SizeZ() const { return float(m_TilesZ) * kTileSize; }
  std::size_t TriangleCount() const { return indices.size() / 3; }

  // The nearest hit of the segment over the tiles the layer octree gives, each tile's mesh
  // walked through its octree; every walk is cut short by the best fraction so far.
  bool LineTest(ZCollisionHit& hit, const ZVec3& start, const ZVec3& delta) {
    struct Walk {
      CollisionLevel* level;
      ZCollisionHit* hit;
      const ZVec3* start;
      const ZVec3* delta;
    } walk{this, &hit, &start, &delta};
    ZOctreeQuery query;
    query.m_fFraction = hit.fraction;
    query.m_pContext = &walk;
    query.m_pfnCallback = [](std::int32_t tile, ZOctreeQuery* q) -> std::uint8_t {
      Walk& w = *static_cast<Walk*>(q->m_pContext);
      if (!w.level->meshes.LineTestMesh(*w.hit, nullptr, std::uint32_t(tile) + 1, *w.start, *w.delta, true, 0x20))
        return 0;
      q->m_fFraction = w.hit->fraction;
      return 1;
    };
    ZVec3 end;
    ZVec3::Add(end, start, delta);
    return layer.QuerySegment(query, start, end) != 0;
  }

  // The triangles inside the box (rotation, centre, half extents) gathered into the buffer as
  // the world's GatherTriangles does for the geoms of a room; the block count.
  std::int32_t Gather(std::uint8_t* buffer, std::int32_t size, const ZMat3& rotation, const ZVec3& centre,
                      const ZVec3& half) {
    ZVec3 extent, lo, hi;
    ZMat3::RotateExtents(extent, rotation, half);
    ZVec3::Sub(lo, centre, extent);
    ZVec3::Add(hi, centre, extent);
    std::int32_t blocks = 0;
    std::uint8_t* write = buffer;
    const ZCollisionBox box{rotation, centre, half};
    layer.QueryBox(lo, hi, [&](std::uint32_t tile) {
      write = meshes.GatherRecord(write, buffer + size, blocks, nullptr, tile + 1, box, 0x20);
    });
    return blocks;
  }

  // The plain arrays: positions (x, y, z) and three indices a triangle.
  std::vector<float> positions;
  std::vector<std::uint32_t> indices;
  LevelPrims prims;
  ZCollisionWintel world;
  ZCollisionMeshes meshes;
  ZOctreeCompiled layer;

 private:
  void AddTile(int tx, int tz, std::vector<std::uint8_t>& table, ZOctreeBuilder& layerBuilder) {
    auto tile = std::make_unique<LevelPrims::Tile>();
    const std::uint32_t handle = std::uint32_t(prims.tiles.size() + 1);
    const float x0 = float(tx) * kTileSize, z0 = float(tz) * kTileSize;
    const std::uint32_t base = std::uint32_t(positions.size() / 3);
    ZVec3 lo{1e30f, 1e30f, 1e30f}, hi{-1e30f, -1e30f, -1e30f};
    for (int r = 0; r <= kQuads; ++r)
      for (int c = 0; c <= kQuads; ++c) {
        const ZVec3 p{x0 + float(c) * kQuadSize, 0.0f, z0 + float(r) * kQuadSize};
        const ZVec3 v{p.x, Height(p.x, p.z), p.z};
        ZVec3::Min(lo, v);
        ZVec3::Max(hi, v);
        float record[9] = {v.x, v.y, v.z, 0, 1, 0, 0, 0, 0};
        const std::size_t at = tile->vertices.size();
        tile->vertices.resize(at + collisionprim::kVertexSize);
        std::memcpy(&tile->vertices[at], record, collisionprim::kVertexSize);
        positions.insert(positions.end(), {v.x, v.y, v.z});
      }
    const auto index = [](int r, int c) { return std::uint16_t(r * (kQuads + 1) + c); };
    ZOctreeBuilder builder;
    tile->list.push_back(std::uint16_t(kQuads));
    for (int r = 0; r < kQuads; ++r) {
      // One strip a row: (r, c), (r + 1, c) for c = 0 .. kQuads.
      const std::uint32_t stripFirst = std::uint32_t(tile->list.size()) + 1;
      const std::uint32_t count = 2 * (kQuads + 1);
      tile->list.push_back(std::uint16_t(count));
      for (int c = 0; c <= kQuads; ++c) {
        tile->list.push_back(index(r, c));
        tile->list.push_back(index(r + 1, c));
      }
      for (std::uint32_t k = 0; k + 2 < count; ++k) {
        // The strip's triangles in the winding the strip rule gives them, for the anchors.
        const std::uint32_t a = base + tile->list[stripFirst + k], b = base + tile->list[stripFirst + k + 1],
                            c = base + tile->list[stripFirst + k + 2];
        if (k & 1) {
          indices.insert(indices.end(), {a, c, b});
        } else {
          indices.insert(indices.end(), {a, b, c});
        }
      }
    }
    // Entries of at most 17 vertices overlapping by two, as the scene compiler cuts them.
    ZCollisionPayloadWriter::ForEachStripRun(
        reinterpret_cast<const std::uint8_t*>(tile->list.data()), std::uint32_t(tile->list.size()),
        tile->vertices.data(), std::uint32_t(tile->vertices.size() / collisionprim::kVertexSize), handle,
        [&](const ZStripEntry& entry, const ZVec3& elo, const ZVec3& ehi) {
          const std::uint32_t offset = std::uint32_t(table.size());
          table.resize(offset + 8);
          std::memcpy(&table[offset], &entry.word0, 4);
          std::memcpy(&table[offset + 4], &entry.word1, 4);
          builder.Add(elo, ehi, offset);
        },
        nullptr);
    tile->octreeBlock = builder.Build();
    layerBuilder.Add(lo, hi, handle - 1);
    prims.tiles.push_back(std::move(tile));
  }

  int m_TilesX, m_TilesZ;
  std::vector<std::uint8_t> m_Table;
  std::vector<std::uint8_t> m_LayerBlock;
};

}  // namespace vq::bench
