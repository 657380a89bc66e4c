// Prim data for the mesh materials' tests, in blocks of its own (direct prim references): mesh
// records with sub-meshes of any vertex size, scatter fields and water grids, and the device
// the materials draw on (the recorded null device with the shared resources made).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/basic/ZByteOrder.h"
#include "engine/drawing/_wintel/renderd3d/ZD3DSharedResources.h"
#include "engine/drawing/_wintel/renderd3d/material/ZFactoryRegistry.h"
#include "engine/drawing/prim/ZPrimData.h"
#include "engine/drawing/prim/ZPrimRefs.h"
#include "tests/engine/drawing/_wintel/renderd3d/RecordedNullDevice.h"

namespace vq::test {

// Blocks that live as long as the object, each behind a direct reference.
class PrimBlocks {
 public:
  ~PrimBlocks() {
    for (PrimRef r : m_Refs) ReleaseDirectPrimRef(r);
  }
  // The block's bytes stay where they are until the object goes.
  PrimRef Add(std::vector<std::uint8_t> bytes) {
    m_Blocks.push_back(std::make_unique<std::vector<std::uint8_t>>(std::move(bytes)));
    std::vector<std::uint8_t>& b = *m_Blocks.back();
    m_Refs.push_back(AddDirectPrimRef(b.data(), std::uint32_t(b.size())));
    return m_Refs.back();
  }
  std::vector<std::uint8_t>& Bytes(std::size_t i) { return *m_Blocks[i]; }

 private:
  std::vector<std::unique_ptr<std::vector<std::uint8_t>>> m_Blocks;
  std::vector<PrimRef> m_Refs;
};

// One sub-mesh: `count` vertices (a frame) in `vertices` and one block of `indices`.
struct TestSubMesh {
  std::uint32_t count = 0;
  std::vector<std::uint8_t> vertices;
  std::vector<std::uint16_t> indices;
  std::uint32_t value = 0;
};

// A mesh record of `recordSize` bytes (type mesh) naming `subs` in its sub-mesh table; `edit`
// changes the record before it is referenced. The record's reference.
inline PrimRef AddMeshPrim(PrimBlocks& blocks, const std::vector<TestSubMesh>& subs, std::uint32_t recordSize = 56,
                           void (*edit)(std::uint8_t* record) = nullptr, std::uint32_t frames = 1) {
  namespace mesh = primdata::mesh;
  std::vector<std::uint8_t> table(4 * subs.size());
  for (std::size_t s = 0; s < subs.size(); ++s) {
    const TestSubMesh& sub = subs[s];
    std::vector<std::uint8_t> idx(2 * (2 + sub.indices.size()));
    StoreLE16(idx.data(), 1);
    StoreLE16(idx.data() + 2, std::uint16_t(sub.indices.size()));
    for (std::size_t i = 0; i < sub.indices.size(); ++i) StoreLE16(idx.data() + 4 + 2 * i, sub.indices[i]);
    std::vector<std::uint8_t> record(mesh::kSubMeshSize);
    StoreLE32(record.data() + mesh::kSubVertexCount, sub.count);
    StoreLE32(record.data() + mesh::kSubVertices, blocks.Add(sub.vertices));
    StoreLE32(record.data() + mesh::kSubValue, sub.value);
    StoreLE32(record.data() + mesh::kSubIndices, blocks.Add(std::move(idx)));
    StoreLE32(table.data() + 4 * s, blocks.Add(std::move(record)));
  }
  std::vector<std::uint8_t> record(recordSize);
  StoreLE16(record.data() + primdata::kType, primdata::kTypeMesh);
  StoreLE32(record.data() + mesh::kSubMeshTable, blocks.Add(std::move(table)));
  StoreLE32(record.data() + mesh::kAnimCount, frames);
  if (edit) edit(record.data());
  return blocks.Add(std::move(record));
}

// A sub-mesh of `count` vertices of `stride` bytes whose first float is the vertex number, and
// the triangle 0, 1, 2 `triangles` times.
inline TestSubMesh NumberedSubMesh(std::uint32_t count, std::uint32_t stride, std::uint32_t triangles = 1,
                                   std::uint32_t frames = 1) {
  TestSubMesh s;
  s.count = count;
  s.vertices.resize(std::size_t(count) * frames * stride);
  for (std::uint32_t i = 0; i < count * frames; ++i)
    StoreLE32(s.vertices.data() + std::size_t(i) * stride, std::bit_cast<std::uint32_t>(float(i)));
  for (std::uint32_t t = 0; t < triangles; ++t) s.indices.insert(s.indices.end(), {0, 1, 2});
  return s;
}

inline const ZMaterialClassRegistration& RegistrationOf(const char* name) {
  const ZMaterialClassRegistration* r = GetMaterialFactoryRegistry().Find(name);
  EXPECT_NE(r, nullptr) << name << " registers itself";
  return *r;
}

// The recorded null device with the shared resources (static and dynamic buffers) made.
struct MaterialDevice : ::testing::Test, RecordedNullDevice {
  ZD3DSharedResources* shared = nullptr;
  void SetUp() override {
    ASSERT_TRUE(Open(64, 64));
    shared = ZD3DSharedResources::CreateSharedResources();
    shared->Create(*manager);
  }
  void TearDown() override {
    if (ZD3DSharedResources::Get()) ZD3DSharedResources::DestroySharedResources();
    Close();
  }
  const std::uint8_t* StaticVertex(std::uint32_t byteOffset) const { return shared->StaticVertices()->Lock() + byteOffset; }
  std::uint16_t StaticIndex(std::uint32_t index) const { return LoadLE16(shared->StaticIndices()->Lock() + 2 * index); }
};

}  // namespace vq::test
