/*
 * Builds small prim files in memory with the writer and reads them back through their record
 * table, so the stored bytes are tested rather than the writer's own view of them. A handle is an
 * index into that table, and its 16-byte record starts with the block's offset. Blocks name one
 * another by handle, which is why the storage order can change without touching their contents.
 * The last test uses no file: it checks how a reference resolves to memory, through a direct slot
 * or through the global handle table.
 */
#include "engine/drawing/prim/ZPrimDataWriter.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "common/basic/ZByteOrder.h"
#include "engine/drawing/prim/ZPrimRefs.h"
#include "tests/engine/drawing/prim/PrimTestFiles.h"

namespace vq {
namespace {

using namespace primdata;

// Every storage order lays out the same blocks under the same handles, behind the header and
// in front of the record table, without overlapping.
TEST(ZPrimDataWriterTest, EveryOrderStoresEveryBlockUnderItsHandle) {
  for (auto order : {ZPrimDataWriter::Order::kHandle, ZPrimDataWriter::Order::kReverse, ZPrimDataWriter::Order::kShuffled}) {
    ZPrimDataWriter w;
    std::vector<std::vector<std::uint8_t>> blocks;
    // Sizes run 3, 8, 13 up to 43 bytes and each block has its own fill byte, so a block that is
    // cut short or stored under another handle cannot compare equal. Handle i + 1 gets the
    // reference count i + 1, except handle 5, whose 0 must be stored as given.
    for (int i = 0; i < 9; ++i) {
      blocks.push_back(std::vector<std::uint8_t>(3 + i * 5, std::uint8_t(0x10 + i)));
      w.Add(blocks.back(), i == 4 ? 0 : 1 + i);
    }
    w.SetOrder(order, 7);
    const std::vector<std::uint8_t> file = w.Write();
    ASSERT_EQ(LoadLE32(file.data() + kHeaderHandleCount), 10u);
    const std::uint32_t table = LoadLE32(file.data() + kHeaderRecordTable);
    // Ten records of 16 bytes, one for the header and nine for the blocks. The table comes last,
    // so its end, the free offset and the file size must agree.
    EXPECT_EQ(LoadLE32(file.data() + kHeaderFreeOffset), table + 16 * 10);
    EXPECT_EQ(LoadLE32(file.data() + kHeaderFreeOffset), file.size());
    // Record 0: the header at offset 0.
    EXPECT_EQ(LoadLE32(file.data() + table), 0u);
    EXPECT_EQ(LoadLE32(file.data() + table + 4), kHeaderSize);
    std::vector<std::uint32_t> starts;
    for (std::uint32_t h = 1; h < 10; ++h) {
      EXPECT_EQ(test::StoredBlock(file, h), blocks[h - 1]) << "handle " << h;
      EXPECT_EQ(LoadLE32(file.data() + table + 16 * h + kRecordRefs), h == 5 ? 0u : h);
      starts.push_back(LoadLE32(file.data() + table + 16 * h));
    }
    if (order == ZPrimDataWriter::Order::kReverse) {
      EXPECT_GT(starts.front(), starts.back());
    }
    if (order != ZPrimDataWriter::Order::kHandle) {
      EXPECT_FALSE(std::is_sorted(starts.begin(), starts.end()));
    }
  }
}

TEST(ZPrimDataWriterTest, MeshModelAndLightRecordsCarryTheirFields) {
  ZPrimDataWriter w;
  ZPrimDataWriter::MeshDesc mesh;
  mesh.materialId = 7;
  mesh.vertexCount = 3;
  mesh.vertices.assign(3 * 40, 0xAB);
  mesh.indices = {0, 1, 2};
  const PrimRef m = w.AddMesh(mesh);
  ZPrimDataWriter::ModelDesc model;
  model.subPrims = {m};
  model.min[0] = -1;
  model.max[0] = 2;
  const PrimRef md = w.AddModel(model);
  ZPrimDataWriter::LightDesc light;
  light.kind = light::kKindCone;
  // Outer and inner are equal, so their difference is zero and has no reciprocal; kConeRecip is
  // expected to be 1 in that case.
  light.outer = light.inner = 0.5f;
  const PrimRef l = w.AddLight(light);
  w.AddResource(42, {1, 2, 3});
  const std::vector<std::uint8_t> file = w.Write();

  const auto rec = test::StoredBlock(file, md);
  EXPECT_EQ(LoadLE16(rec.data() + kType), kTypeModel);
  EXPECT_EQ(LoadLE32(rec.data() + model::kSubPrimCount), 1u);
  EXPECT_EQ(LoadLEFloat(rec.data() + model::kMax), 2.0f);
  const auto array = test::StoredBlock(file, LoadLE32(rec.data() + model::kSubPrims));
  ASSERT_EQ(LoadLE32(array.data()), m);
  const auto meshRec = test::StoredBlock(file, m);
  EXPECT_EQ(meshRec.size(), mesh::kRecordSize);
  EXPECT_EQ(LoadLE16(meshRec.data() + kMaterialId), 7u);
  // Two handles are followed to reach the sub-mesh: the mesh record names a table, and the table's
  // first word names the sub-mesh record.
  const auto sub = test::StoredBlock(file, LoadLE32(test::StoredBlock(file, LoadLE32(meshRec.data() + mesh::kSubMeshTable)).data()));
  EXPECT_EQ(LoadLE32(sub.data() + mesh::kSubVertexCount), 3u);
  EXPECT_EQ(test::StoredBlock(file, LoadLE32(sub.data() + mesh::kSubVertices)).size(), 120u);
  EXPECT_EQ(test::StoredBlock(file, LoadLE32(sub.data() + mesh::kSubIndices)), ZPrimDataWriter::IndexBlock({0, 1, 2}));

  const auto lightRec = test::StoredBlock(file, l);
  EXPECT_EQ(lightRec.size(), light::kConeSize);
  EXPECT_EQ(LoadLEFloat(lightRec.data() + light::kConeRecip), 1.0f);
  EXPECT_EQ(LoadLEFloat(lightRec.data() + light::kRecip), 0.1f);

  // The resource directory is the last handle, named by the header.
  const std::uint32_t dir = LoadLE32(file.data() + kHeaderResourceDirectory);
  EXPECT_EQ(dir, LoadLE32(file.data() + kHeaderHandleCount) - 1);
  const auto d = test::StoredBlock(file, dir);
  // The directory holds the resource count, then the id at byte 4 and the handle of the data at
  // byte 8.
  EXPECT_EQ(LoadLE32(d.data()), 1u);
  EXPECT_EQ(LoadLE32(d.data() + 4), 42u);
  EXPECT_EQ(test::StoredBlock(file, LoadLE32(d.data() + 8)), (std::vector<std::uint8_t>{1, 2, 3}));
}

TEST(ZPrimRefsTest, DirectReferencesAreSlotsNotAddresses) {
  std::uint8_t a = 1, b = 2;
  // Earlier tests in this program may have freed slots in any order, so which slot comes back
  // is not fixed: two references hold two distinct slots and count as two more held.
  const std::uint32_t before = DirectPrimRefCount();
  const PrimRef ra = AddDirectPrimRef(&a);
  const PrimRef rb = AddDirectPrimRef(&b);
  EXPECT_TRUE(IsDirectRef(ra));
  EXPECT_NE(DirectSlot(ra), DirectSlot(rb));
  EXPECT_EQ(DirectPrimRefCount(), before + 2);
  EXPECT_EQ(ResolvePrimRef(ra), &a);
  EXPECT_EQ(ResolvePrimRef(rb), &b);
  ReleaseDirectPrimRef(ra);
  EXPECT_EQ(ResolvePrimRef(ra), nullptr);
  EXPECT_EQ(ResolvePrimRef(rb), &b);
  ReleaseDirectPrimRef(rb);
  // The handle table is global and a is a local, so the entry is set back to null below; otherwise
  // later tests would find a dangling pointer.
  g_PrimHandleTable[5] = &a;
  EXPECT_EQ(ResolvePrimRef(5), &a);
  EXPECT_EQ(ResolvePrimRef(kHandleTableSize), nullptr);
  g_PrimHandleTable[5] = nullptr;
}

}  // namespace
}  // namespace vq
