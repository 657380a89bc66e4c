/*
 * Writes small prim files in memory, installs them and then links, copies and searches chains of
 * prims. The handles the writer returns while a file is being put together are the ones used after
 * installing, so the tests carry them across. ChainMesh makes a minimal legacy mesh, and
 * FakeMaterials answers the material questions the control passes on. The last test needs no file:
 * it checks which geom records reach the render entries. Where a fake is declared after the
 * control it is destroyed first, so those tests detach it before they end.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/drawing/prim/ZPrimControlWintel.h"
#include "engine/drawing/prim/ZPrimDataWriter.h"
#include "tests/engine/drawing/prim/PrimTestFiles.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"

namespace vq {
namespace {

using namespace primdata;

// The bounds are a cube from lo to hi and do not follow the vertices, which are all zero. The
// bounds checks can thus choose any extent without building matching geometry.
ZPrimDataWriter::LegacyMeshDesc ChainMesh(std::uint16_t legacyMaterial, float lo, float hi) {
  ZPrimDataWriter::LegacyMeshDesc d;
  d.legacyMaterial = legacyMaterial;
  d.vertexCount = 3;
  d.vertices.assign(3 * legacy::kVertexSize, 0);
  for (int i = 0; i < 3; ++i) d.min[i] = lo, d.max[i] = hi;
  return d;
}

// Names and texture values come from the maps, with null and 0 for an index that is absent. A
// record is recognised by its address in the array, so indices under test have to stay below 8.
// The use counts play no part here and are ignored.
struct FakeMaterials final : IPrimMaterialSource {
  std::map<std::uint16_t, std::string> names;
  std::map<std::uint16_t, std::uint32_t> values;
  int records[8] = {};
  const char* GetLegacyMaterialName(std::uint16_t index) const override {
    const auto it = names.find(index);
    return it == names.end() ? nullptr : it->second.c_str();
  }
  const void* GetLegacyMaterial(std::uint16_t index) const override { return index < 8 ? &records[index] : nullptr; }
  std::uint32_t GetMaterialTextureValue(std::uint16_t id) const override {
    const auto it = values.find(id);
    return it == values.end() ? 0 : it->second;
  }
  void ResetMaterialUses() override {}
  void RaiseMaterialUse(std::uint16_t) override {}
  void LowerMaterialUse(std::uint16_t) override {}
};

TEST(ZPrimControlWintelChainsTest, BuildChainPutsTheHandlesBeforeMaterialCopies) {
  ZPrimDataWriter w;
  const PrimRef a = w.AddLegacyMesh(ChainMesh(1, 0, 1));
  const PrimRef b = w.AddLegacyMesh(ChainMesh(2, -2, 0));
  const PrimRef source = w.AddLegacyMesh(ChainMesh(3, 0, 5));
  ZPrimControlWintel prims;
  ASSERT_TRUE(test::InstallWritten(prims, w));

  EXPECT_EQ(prims.BuildChain(nullptr, 0, nullptr, 0), 0u);
  // The lower end of the dynamic area moves when something is built there, so an unchanged value
  // proves that a refused call left no copy behind.
  const std::uint32_t bottom = std::uint32_t(prims.Data().Bottom());
  const ZPrimDescription none[1] = {{a, 9, 9}};
  EXPECT_EQ(prims.BuildChain(&a, 0, none, 1), 0u);
  EXPECT_EQ(prims.Data().Bottom(), bottom);  // nothing built

  const PrimRef handles[2] = {a, b};
  const ZPrimDescription copies[2] = {{source, 0x11, 0x205}, {source, 0x22, 0x7}};
  // The result is the first handle given. The chain then runs a, b and the two copies, which is
  // why the copies start at index 2 of the list.
  ASSERT_EQ(prims.BuildChain(handles, 2, copies, 2), a);
  PrimRef chain[8];
  ASSERT_EQ(prims.ListChain(a, chain, 8), 4);
  EXPECT_EQ(chain[1], b);
  for (int i = 2; i < 4; ++i) {
    const ZPrimView copy = prims.View(chain[i]);
    EXPECT_TRUE(prims.IsDynamicHandle(chain[i]));
    EXPECT_EQ(copy.U16(legacy::kSecondaryMaterial), copies[i - 2].secondaryMaterial);
    EXPECT_EQ(copy.U16(kLegacyMaterial), copies[i - 2].legacyMaterial);
  }
  EXPECT_EQ(prims.View(source).U16(kLegacyMaterial), 3);  // the source keeps its own
  // The first prim's bounds take in every prim of the chain.
  float centre[3], half[3];
  ASSERT_TRUE(prims.GetBounds(a, centre, half, false));
  // The extents are 0 to 1 for a, -2 to 0 for b and 0 to 5 for both copies. Together they span -2
  // to 5, so the centre is 1.5 and the half size 3.5.
  EXPECT_EQ(centre[0], 1.5f);
  EXPECT_EQ(half[0], 3.5f);
}

TEST(ZPrimControlWintelChainsTest, AFailedCopyLeavesTheGivenChainAlone) {
  ZPrimDataWriter w;
  const PrimRef a = w.AddLegacyMesh(ChainMesh(1, 0, 1));
  const PrimRef b = w.AddLegacyMesh(ChainMesh(2, 0, 1));
  ZPrimDataWriter::MeshDesc m;
  m.vertexCount = 3;
  m.vertices.assign(120, 0);
  m.indices = {0, 1, 2};
  const PrimRef mesh = w.AddMesh(m);  // a type the copy does not take
  ZPrimDataWriter::LegacyMeshDesc tail = ChainMesh(4, 0, 1);
  const PrimRef withMesh = w.AddLegacyMesh(tail);
  ZPrimControlWintel prims;
  ASSERT_TRUE(test::InstallWritten(prims, w));
  prims.AppendChain(withMesh, mesh);
  EXPECT_EQ(prims.DuplicateChain(withMesh, 0), 0u);  // never a chain copied in part
  const PrimRef handles[2] = {a, b};
  // The first description can be copied and the second cannot, so the failure comes after a copy
  // has already been made. Neither b nor that copy may be linked to a by then, which the chain
  // length of 1 confirms.
  const ZPrimDescription copies[2] = {{a, 1, 1}, {withMesh, 2, 2}};
  EXPECT_EQ(prims.BuildChain(handles, 2, copies, 2), 0u);
  EXPECT_EQ(prims.GetChainLength(a), 1);
  // The dynamic area running out is a failed copy too.
  ZPrimControlWintel tight;
  const std::vector<std::uint8_t> file = w.Write();
  // The room behind the file is one legacy record and ten bytes, too little for two copies.
  ASSERT_TRUE(tight.InstallPrimData(file, file.size() + legacy::kRecordSize + 10));
  const ZPrimDescription two[2] = {{a, 1, 1}, {b, 2, 2}};
  EXPECT_EQ(tight.BuildChain(handles, 2, two, 2), 0u);
  EXPECT_EQ(tight.GetChainLength(a), 1);
}

TEST(ZPrimControlWintelChainsTest, MaterialNamesAreLookedUpWithoutRegardToCase) {
  ZPrimDataWriter w;
  // The sprite heads the chain and is given 5, the same number as the material of stone. A search
  // that took its word for a material index would stop at the sprite instead of the mesh.
  const PrimRef sprite = w.AddSprite(5, 1, 0);  // its word at 4 is a texture id
  // Material index 0 counts as no material, so the wildcard passes over this mesh as well.
  const PrimRef plain = w.AddLegacyMesh(ChainMesh(0, 0, 1));
  const PrimRef stone = w.AddLegacyMesh(ChainMesh(5, 0, 1));
  const PrimRef wood = w.AddLegacyMesh(ChainMesh(0x806, 0, 1));  // high bits are no part of the index
  ZPrimDataWriter::ModelDesc md;
  const PrimRef model = w.AddModel(md);
  ZPrimControlWintel prims;
  ASSERT_TRUE(test::InstallWritten(prims, w));
  prims.AppendChain(sprite, plain);
  prims.AppendChain(sprite, stone);
  prims.AppendChain(sprite, wood);

  struct Case {
    const char* name;
    PrimRef prim;
    std::uint16_t index;
  };
  // Without materials only "any" finds a prim.
  EXPECT_EQ(prims.FindPrimByMaterialName(sprite, "WOOD"), 0u);
  EXPECT_EQ(prims.FindPrimByMaterialName(sprite, "*"), stone);
  FakeMaterials materials;
  materials.names = {{5, "Stone"}, {6, "wood"}};
  prims.SetMaterialSource(&materials);
  // A null name acts like the lone asterisk. An asterisk with more text behind it is an ordinary
  // name and finds nothing. A failed search gives 0 both as the handle and as the index.
  for (const Case& c : {Case{"WOOD", wood, 6}, Case{"stone", stone, 5}, Case{"*", stone, 5}, Case{nullptr, stone, 5},
                        Case{"glass", 0, 0}, Case{"*x", 0, 0}}) {
    EXPECT_EQ(prims.FindPrimByMaterialName(sprite, c.name), c.prim) << (c.name ? c.name : "null");
    EXPECT_EQ(prims.FindLegacyMaterialIndex(sprite, c.name), c.index) << (c.name ? c.name : "null");
  }
  EXPECT_EQ(prims.GetLegacyMaterial(stone), &materials.records[5]);
  // The fake would return a record for index 0, so the null comes from the control itself.
  EXPECT_EQ(prims.GetLegacyMaterial(plain), nullptr);
  EXPECT_EQ(prims.GetLegacyMaterial(sprite), nullptr);

  // Copying a material: the index and the parameter at 16, between legacy meshes only.
  prims.View(wood).SetU32(legacy::kMaterialParam, 0xABCD1234u);
  EXPECT_TRUE(prims.CopyMaterialFrom(plain, wood));
  // The copied word is 6 and not 0x806: the high bits given to wood do not arrive in the target.
  EXPECT_EQ(prims.View(plain).U16(kLegacyMaterial), 6);
  EXPECT_EQ(prims.View(plain).U32(legacy::kMaterialParam), 0xABCD1234u);
  EXPECT_FALSE(prims.CopyMaterialFrom(model, wood));
  EXPECT_FALSE(prims.CopyMaterialFrom(plain, sprite));
  prims.SetMaterialSource(nullptr);
}

TEST(ZPrimControlWintelChainsTest, LargestTextureValueOfAModelsMaterials) {
  ZPrimDataWriter w;
  std::vector<PrimRef> subs;
  // The id 0 stands for a mesh without a material and is there to be passed over.
  for (std::uint16_t id : {3, 4, 0}) {
    ZPrimDataWriter::MeshDesc m;
    m.materialId = id;
    m.vertexCount = 3;
    m.vertices.assign(120, 0);
    m.indices = {0, 1, 2};
    subs.push_back(w.AddMesh(m));
  }
  ZPrimDataWriter::ModelDesc md;
  md.subPrims = subs;
  const PrimRef model = w.AddModel(md);
  ZPrimControlWintel prims;
  ASSERT_TRUE(test::InstallWritten(prims, w));
  std::uint32_t value = 1;
  EXPECT_FALSE(prims.GetMaxMaterialTextureValue(model, value));  // no materials
  FakeMaterials materials;
  prims.SetMaterialSource(&materials);
  EXPECT_FALSE(prims.GetMaxMaterialTextureValue(model, value));
  // With every value 0 the call fails, yet it still overwrites the 1 the variable held.
  EXPECT_EQ(value, 0u);
  // The largest number is placed on id 0 deliberately. If that sub-prim were looked up, the result
  // would be 99 instead of 70.
  materials.values = {{3, 40}, {4, 70}, {0, 99}};
  EXPECT_TRUE(prims.GetMaxMaterialTextureValue(model, value));
  EXPECT_EQ(value, 70u);
  EXPECT_FALSE(prims.GetMaxMaterialTextureValue(subs[0], value));  // a mesh is no model
  prims.SetMaterialSource(nullptr);
}

TEST(ZPrimControlWintelChainsTest, EntryCallsNeedARecordWithAnEntry) {
  struct Entries final : IPrimRenderEntries {
    std::vector<std::pair<std::uint16_t, std::uint32_t>> viewSpace;
    int updates = 0;
    bool SetEntryViewSpace(std::uint16_t index, std::uint32_t value) override {
      viewSpace.emplace_back(index, value);
      return true;
    }
    // The comma expression counts the call first and then returns the argument plus one, so an
    // answer from here differs from the control's own 0.
    std::uint32_t UpdateGeomEntry(ZBaseGeom&, std::uint32_t argument) override { return ++updates, argument + 1; }
  } entries;
  ZPrimControlWintel prims;
  ZBaseGeom record;
  // An entry of 0 means the record has none. Its prim is set, so only the missing entry can hold
  // the calls back.
  record.m_RenderEntry = 0;
  record.m_RenderPrim = 7;
  prims.SetEntryViewSpace(record, 5);
  EXPECT_EQ(prims.UpdateGeomEntry(record, 1), 0u);  // nobody to ask yet
  prims.SetRenderEntries(&entries);
  prims.SetEntryViewSpace(record, 5);
  EXPECT_EQ(prims.UpdateGeomEntry(record, 1), 0u);
  EXPECT_TRUE(entries.viewSpace.empty());
  record.m_RenderEntry = 12;
  prims.SetEntryViewSpace(record, 5);
  EXPECT_EQ(prims.UpdateGeomEntry(record, 1), 2u);
  // The update also needs a prim: with the entry still at 12 it returns 0 and the count of updates
  // stays at 1.
  record.m_RenderPrim = 0;
  EXPECT_EQ(prims.UpdateGeomEntry(record, 1), 0u);
  EXPECT_EQ(entries.viewSpace, (std::vector<std::pair<std::uint16_t, std::uint32_t>>{{12, 5}}));
  EXPECT_EQ(entries.updates, 1);
}

}  // namespace
}  // namespace vq
