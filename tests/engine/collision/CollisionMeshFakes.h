// Mesh prims for the collision tests, built in memory: strip meshes (36-byte vertex records and
// a strip index list), meshes read through a triangle access, lists of sub-prims, materials with
// surface ids and mesh octrees over strip entries.
#pragma once

#include <bit>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "common/basic/ZByteOrder.h"
#include "engine/collision/ZCollisionPrims.h"
#include "engine/geomsbase/spatial/ZOctreeBuilder.h"
#include "engine/geomsbase/spatial/ZOctreeCompiled.h"
#include "engine/system/modules/ZPrimControlBase.h"

namespace vq::test {

class FakeTriangleAccess final : public ZPrimTriangleAccess {
 public:
  explicit FakeTriangleAccess(const std::vector<ZVec3>& corners) : m_Corners(corners) {}
  int GetTriangleCount() override { return int(m_Corners.size() / 3); }
  int GetTriangles(int first, int count, ZVec3* corners) override {
    int n = 0;
    for (; n < count && 3 * (first + n) + 2 < int(m_Corners.size()); ++n)
      for (int k = 0; k < 3; ++k) corners[3 * n + k] = m_Corners[3 * (first + n) + k];
    return n;
  }

 private:
  const std::vector<ZVec3>& m_Corners;
};

class FakePrims final : public ZCollisionPrims {
 public:
  struct Prim {
    ZCollisionPrim desc;
    std::vector<std::uint8_t> vertices;
    std::vector<std::uint16_t> list;
    std::vector<ZVec3> triangles;
    std::vector<std::uint32_t> subs;
  };

  // Strips of vertex indices into `positions`; the list is u16 strip count, then per strip its
  // count and indices, so strip 0's first vertex sits at list position 2.
  Prim& AddStripMesh(std::uint32_t handle, const std::vector<ZVec3>& positions,
                     const std::vector<std::vector<std::uint16_t>>& strips, std::uint32_t flags) {
    Prim& p = prims[handle];
    p.desc.type = collisionprim::kTypeStripMesh;
    p.desc.collisionFlags = flags;
    p.vertices.assign(positions.size() * collisionprim::kVertexSize, 0xEE);
    for (std::size_t i = 0; i < positions.size(); ++i) {
      const float f[3] = {positions[i].x, positions[i].y, positions[i].z};
      std::memcpy(&p.vertices[i * collisionprim::kVertexSize], f, 12);
    }
    p.list.push_back(std::uint16_t(strips.size()));
    for (const auto& s : strips) {
      p.list.push_back(std::uint16_t(s.size()));
      p.list.insert(p.list.end(), s.begin(), s.end());
    }
    return p;
  }
  Prim& AddAccessMesh(std::uint32_t handle, const std::vector<ZVec3>& corners, std::uint32_t flags,
                      std::uint16_t material) {
    Prim& p = prims[handle];
    p.desc.type = collisionprim::kTypeAccessMesh;
    p.desc.collisionFlags = flags;
    p.desc.materialId = material;
    p.triangles = corners;
    return p;
  }
  Prim& AddList(std::uint32_t handle, const std::vector<std::uint32_t>& subs) {
    Prim& p = prims[handle];
    p.desc.type = collisionprim::kTypeList;
    p.subs = subs;
    return p;
  }

  bool Describe(std::uint32_t handle, ZCollisionPrim& out) override {
    auto it = prims.find(handle);
    if (!handle || it == prims.end()) return false;
    Prim& p = it->second;
    out = p.desc;
    out.vertices = p.vertices.empty() ? nullptr : p.vertices.data();
    out.vertexCount = std::uint32_t(p.vertices.size() / collisionprim::kVertexSize);
    out.stripList = p.list.empty() ? nullptr : reinterpret_cast<const std::uint8_t*>(p.list.data());
    out.stripWords = std::uint32_t(p.list.size());
    out.subPrims = p.subs.empty() ? nullptr : p.subs.data();
    out.subPrimCount = std::uint32_t(p.subs.size());
    return true;
  }
  std::unique_ptr<ZPrimTriangleAccess> CreateAccess(std::uint32_t handle) override {
    auto it = prims.find(handle);
    if (it == prims.end() || it->second.desc.type != collisionprim::kTypeAccessMesh) return nullptr;
    ++accessesMade;
    return std::make_unique<FakeTriangleAccess>(it->second.triangles);
  }
  std::int32_t GetMaterialSurface(std::uint16_t material) override {
    auto it = surfaces.find(material);
    return it == surfaces.end() ? 1 : it->second;
  }
  const ZOctreeCompiled* GetMeshOctree(std::uint32_t field) override {
    auto it = octrees.find(field);
    return it == octrees.end() ? nullptr : it->second.get();
  }

  // A mesh octree over strip entries (byte offsets into `table`), each boxed by its run's
  // vertices; its field value is `field`.
  // With `onlyPrim` set, only that prim's entries.
  void BuildOctree(std::uint32_t field, const std::vector<std::uint8_t>& table, std::uint32_t onlyPrim = 0) {
    ZOctreeBuilder builder;
    for (std::uint32_t at = 0; at + 8 <= table.size(); at += 8) {
      std::uint32_t w0, prim;
      std::memcpy(&w0, &table[at], 4);
      std::memcpy(&prim, &table[at + 4], 4);
      if (onlyPrim && prim != onlyPrim) continue;
      const Prim& p = prims.at(prim);
      ZVec3 lo{1e30f, 1e30f, 1e30f}, hi{-1e30f, -1e30f, -1e30f};
      auto grow = [&](const ZVec3& v) {
        ZVec3::Min(lo, v);
        ZVec3::Max(hi, v);
      };
      if (p.desc.type == collisionprim::kTypeStripMesh) {
        const std::uint32_t first = (w0 >> 16) & 0x7FFF, count = w0 & 0xFFFF;
        for (std::uint32_t i = 0; i < count; ++i) {
          float f[3];
          std::memcpy(f, &p.vertices[p.list[first + i] * collisionprim::kVertexSize], 12);
          grow(ZVec3{f[0], f[1], f[2]});
        }
      } else {
        for (const ZVec3& v : p.triangles) grow(v);
      }
      builder.Add(lo, hi, at);
    }
    blocks[field] = builder.Build();
    auto tree = std::make_unique<ZOctreeCompiled>();
    tree->Attach(blocks[field].data(), std::uint32_t(blocks[field].size()), "test");
    octrees[field] = std::move(tree);
  }

  std::map<std::uint32_t, Prim> prims;
  std::map<std::uint16_t, std::int32_t> surfaces;
  std::map<std::uint32_t, std::vector<std::uint8_t>> blocks;
  std::map<std::uint32_t, std::unique_ptr<ZOctreeCompiled>> octrees;
  int accessesMade = 0;
};

// A tree group's five static-tree entries (ZTreeGroup::ReadStaticTrees) with the compiled octree
// `block` as the layer of node type 0 and the other four absent. The group reads its trees in
// place: the entries must live as long as it keeps them.
inline std::vector<std::uint8_t> LayerEntries(const std::vector<std::uint8_t>& block) {
  // Room for all of it from the start: the chunk head, the block rounded up to 16, four empty
  // chunks.
  std::vector<std::uint8_t> entries;
  entries.reserve(32 + block.size() + 16 + 4 * 16);
  entries.resize(32, 0);
  StoreLE32(entries.data(), std::uint32_t(block.size()));
  StoreLE32(entries.data() + 4, std::bit_cast<std::uint32_t>(LoadLEFloat(block.data() + 16)));
  std::memcpy(entries.data() + 8, block.data() + 4, 12);
  entries.insert(entries.end(), block.begin(), block.end());
  entries.resize((entries.size() + 15) & ~std::size_t(15), 0);
  entries.insert(entries.end(), 4 * 16, 0);
  return entries;
}

// Strip entries, 8 bytes each, little-endian.
inline void AddEntry(std::vector<std::uint8_t>& table, std::uint32_t first, std::uint32_t count, bool flip,
                     std::uint32_t prim) {
  const std::uint32_t w0 = (first << 16) | count | (flip ? 0x80000000u : 0u);
  const std::size_t at = table.size();
  table.resize(at + 8);
  std::memcpy(&table[at], &w0, 4);
  std::memcpy(&table[at + 4], &prim, 4);
}

}  // namespace vq::test
