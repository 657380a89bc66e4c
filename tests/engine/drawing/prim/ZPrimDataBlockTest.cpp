/*
 * Checks how the prim data block is compacted, installed and extended at run time. Most tests
 * write a small scene with PrimScene, then damage it, release part of it or add prims to it, and
 * compare the outcome with the bytes of the original file. Compaction works in place on a byte
 * vector and returns the size still used, which is then passed to the install with room added for
 * dynamic prims. Handle numbers survive this, so the handles stored in the original file can be
 * looked up afterwards. An install fills the global g_PrimHandleTable, which some tests read
 * directly.
 */
#include "engine/drawing/prim/ZPrimDataBlock.h"

#include <gtest/gtest.h>

#include <map>

#include "common/basic/ZByteOrder.h"
#include "engine/drawing/_wintel/renderd3d/primaccess/ZPrimAccessMaterialsD3D.h"
#include "engine/drawing/prim/ZPrimControlWintel.h"
#include "engine/drawing/prim/ZPrimDataWriter.h"
#include "engine/drawing/prim/ZPrimRefs.h"
#include "tests/engine/drawing/prim/PrimTestFiles.h"

namespace vq {
namespace {

using namespace primdata;

// A scene of three models of two meshes each (distinct bytes everywhere) and a light.
struct PrimScene {
  // Kept public so that a test can choose the storage order and write the file itself.
  ZPrimDataWriter w;
  std::vector<PrimRef> models;
  PrimRef light = 0;
  PrimScene() {
    for (int m = 0; m < 3; ++m) {
      ZPrimDataWriter::ModelDesc model;
      for (int s = 0; s < 2; ++s) {
        ZPrimDataWriter::MeshDesc mesh;
        // Gives ids 0, 1, 10, 11, 20 and 21, so the ids of the middle model are 10 and 11. The
        // first mesh's id 0 does not show up in the use counts expected further down.
        mesh.materialId = std::uint16_t(10 * m + s);
        // The second mesh has one vertex more, 160 bytes against 120, so a block put in the place
        // of its neighbour differs in size as well as in content.
        mesh.vertexCount = 3 + std::uint32_t(s);
        mesh.vertices.resize(40 * mesh.vertexCount);
        for (std::size_t i = 0; i < mesh.vertices.size(); ++i) mesh.vertices[i] = std::uint8_t(i * 7 + m * 31 + s);
        mesh.indices = {0, 1, 2};
        model.subPrims.push_back(w.AddMesh(mesh));
      }
      model.max[0] = model.max[1] = model.max[2] = float(m + 1);
      models.push_back(w.AddModel(model));
    }
    ZPrimDataWriter::LightDesc l;
    light = w.AddLight(l);
  }
};

// The Standard material's accessors for the given material ids while it lives.
struct StandardMaterials {
  ZPrimAccessMaterialsD3D materials;
  // Registers the accessors through a global pointer, which the destructor resets to null. The
  // object must therefore be a named local that lives across the compaction, and two of them must
  // not overlap: the first to go would unregister the other.
  explicit StandardMaterials(std::initializer_list<std::uint16_t> ids) {
    for (std::uint16_t id : ids) materials.Set(id, ZMeshAccessKind::kStandard);
    SetPrimAccessMaterials(&materials);
  }
  ~StandardMaterials() { SetPrimAccessMaterials(nullptr); }
};

// Compaction drops a released model with every block it owns and keeps every other block's
// bytes, whatever order the file stores its blocks in.
TEST(ZPrimDataBlockTest, CompactionKeepsEveryBlockInAnyStorageOrder) {
  for (auto order : {ZPrimDataWriter::Order::kHandle, ZPrimDataWriter::Order::kReverse, ZPrimDataWriter::Order::kShuffled}) {
    // The seed is also used to pick a path: with seed 1 the scene stays installed during
    // compaction, with the others it is cleared first.
    for (std::uint32_t seed : {1u, 2u, 3u}) {
      PrimScene s;
      const StandardMaterials materials({1, 10, 11, 20, 21});
      s.w.SetOrder(order, seed);
      const std::vector<std::uint8_t> file = s.w.Write();
      const std::uint32_t count = LoadLE32(file.data() + kHeaderHandleCount);
      ZPrimControlWintel prims;
      std::vector<std::uint8_t> data = file;
      // The vector is longer than the file from here on, which is why the compaction below is told
      // file.size() and not data.size().
      data.resize(file.size() + kDynamicReserve);
      // Release the middle model (queued while a scene is installed).
      ASSERT_TRUE(prims.InstallPrimData(file, file.size() + kDynamicReserve));
      prims.ReleaseHandle(s.models[1]);
      // A scene load drops the installed scene before it compacts the next; the release waits.
      if (seed != 1) prims.Clear();
      // The result is the number of bytes in use after compaction; 0 would mean that the data was
      // refused.
      const std::size_t used = prims.CompactPrimData(data, file.size());
      ASSERT_GT(used, 0u);
      ASSERT_TRUE(prims.InstallPrimData(data, used + kDynamicReserve));
      // Compaction frees blocks but does not renumber handles. The references stored inside the
      // remaining blocks thus stay right without being rewritten, which is what allows the byte
      // for byte comparison below.
      ASSERT_EQ(prims.Data().HandleCount(), count);
      // The released model's handles: the model, its sub-prim array and per mesh five blocks.
      std::vector<bool> released(count, false);
      released[s.models[1]] = true;
      const std::vector<std::uint8_t> model = test::StoredBlock(file, s.models[1]);
      const std::uint32_t array = LoadLE32(model.data() + model::kSubPrims);
      released[array] = true;
      // Collects the handles by walking the original file, independent of the code under test: the
      // mesh, its table, its sub-mesh and the two blocks that the sub-mesh names at bytes 4 and
      // 12. With the model and its array that makes 2 + 2 * 5 = 12 handles.
      for (int i = 0; i < 2; ++i) {
        const PrimRef mesh = LoadLE32(test::StoredBlock(file, array).data() + 4 * i);
        const PrimRef table = LoadLE32(test::StoredBlock(file, mesh).data() + mesh::kSubMeshTable);
        const PrimRef sub = LoadLE32(test::StoredBlock(file, table).data());
        const auto subBytes = test::StoredBlock(file, sub);
        for (PrimRef h : {mesh, table, sub, LoadLE32(subBytes.data() + 4), LoadLE32(subBytes.data() + 12)}) released[h] = true;
      }
      // Starts at 1 because handle 0 is the null handle.
      for (std::uint32_t h = 1; h < count; ++h) {
        if (released[h]) {
          EXPECT_EQ(prims.Resolve(h), nullptr) << "handle " << h;
          continue;
        }
        const std::vector<std::uint8_t> want = test::StoredBlock(file, h);
        ASSERT_NE(prims.Resolve(h), nullptr) << "handle " << h;
        ASSERT_EQ(prims.Data().Size(h), want.size());
        EXPECT_TRUE(std::equal(want.begin(), want.end(), prims.Resolve(h))) << "handle " << h << " order " << int(order);
      }
      // Dropping the blocks must also shrink the data, not just clear their handles.
      EXPECT_LT(used, file.size());
    }
  }
}

// Use counts of the render module's materials, as the prim control reports them.
struct UseCounts final : IPrimMaterialSource {
  std::map<std::uint16_t, int> uses;
  std::vector<std::uint16_t> lowered;
  const char* GetLegacyMaterialName(std::uint16_t) const override { return nullptr; }
  const void* GetLegacyMaterial(std::uint16_t) const override { return nullptr; }
  std::uint32_t GetMaterialTextureValue(std::uint16_t) const override { return 0; }
  void ResetMaterialUses() override { uses.clear(); }
  void RaiseMaterialUse(std::uint16_t id) override { ++uses[id]; }
  // Records the order of the calls as well as the count. An entry lowered to 0 stays in the map,
  // which matters when whole maps are compared.
  void LowerMaterialUse(std::uint16_t id) override { --uses[id], lowered.push_back(id); }
};

// A released model lowers its materials' use counts; a mesh whose material makes no accessor
// keeps its data, since nothing can say which blocks are its own.
TEST(ZPrimDataBlockTest, CompactionLowersMaterialUsesAndKeepsMeshesWithoutAnAccessor) {
  PrimScene s;
  // Of the released model's two materials, 10 gets an accessor and 11 does not.
  const StandardMaterials materials({10});
  const std::vector<std::uint8_t> file = s.w.Write();
  ZPrimControlWintel prims;
  UseCounts counts;
  // Must come before the install, since installing is what raises the counts expected next.
  prims.SetMaterialSource(&counts);
  ASSERT_TRUE(prims.InstallPrimData(file, file.size() + kDynamicReserve));
  EXPECT_EQ(counts.uses, (std::map<std::uint16_t, int>{{1, 1}, {10, 1}, {11, 1}, {20, 1}, {21, 1}}));
  prims.ReleaseHandle(s.models[1]);
  prims.Clear();
  std::vector<std::uint8_t> data = file;
  const std::size_t used = prims.CompactPrimData(data, file.size());
  ASSERT_GT(used, 0u);
  // Both uses are lowered, in sub-prim order, although the data of the mesh with material 11
  // stays.
  EXPECT_EQ(counts.lowered, (std::vector<std::uint16_t>{10, 11}));
  // The entries of 10 and 11 are still in the map here, with count 0. The final comparison expects
  // a map without them, so it holds only if the second install resets the counts before raising
  // them.
  EXPECT_EQ(counts.uses[10], 0);
  EXPECT_EQ(counts.uses[11], 0);
  ASSERT_TRUE(prims.InstallPrimData(data, used + kDynamicReserve));
  // The handles are read from the original file because the released model no longer resolves
  // after the compaction.
  const std::uint32_t array = LoadLE32(test::StoredBlock(file, s.models[1]).data() + model::kSubPrims);
  const PrimRef withAccessor = LoadLE32(test::StoredBlock(file, array).data());
  const PrimRef without = LoadLE32(test::StoredBlock(file, array).data() + 4);
  EXPECT_EQ(prims.Resolve(withAccessor), nullptr);
  EXPECT_EQ(prims.Resolve(s.models[1]), nullptr);
  ASSERT_NE(prims.Resolve(without), nullptr);
  EXPECT_EQ(LoadLE16(prims.Resolve(without) + kMaterialId), 11);
  bool noted = false;
  // The note may stand anywhere among the messages, so all of them are searched.
  for (const std::string& m : prims.Messages()) noted |= m.find("no accessor") != std::string::npos;
  EXPECT_TRUE(noted);
  // Counted again over what was installed: the released model's materials are unused.
  EXPECT_EQ(counts.uses, (std::map<std::uint16_t, int>{{1, 1}, {20, 1}, {21, 1}}));
  // `counts` is declared after `prims` and is destroyed before it, so the control has to let go of
  // the pointer first.
  prims.SetMaterialSource(nullptr);
}

TEST(ZPrimDataBlockTest, DamagedHeaderRefusesTheEntry) {
  PrimScene s;
  const std::vector<std::uint8_t> good = s.w.Write();
  const std::uint32_t table = LoadLE32(good.data());
  // Each case changes one thing in a good file: a nonzero `cut` truncates it to that many bytes,
  // otherwise `value` is stored at byte `at`. The last two cases damage record 0 of the handle
  // table, which must be live and at offset 0.
  struct Case {
    const char* what;
    std::uint32_t at, value;
    std::size_t cut;
  } cases[] = {
      {"no header", 0, 0, 8},
      {"no handles", kHeaderHandleCount, 0, 0},
      {"too many handles", kHeaderHandleCount, kHandleTableSize, 0},
      {"end past the entry", kHeaderFreeOffset, std::uint32_t(good.size() + 1), 0},
      {"table past the end", kHeaderRecordTable, std::uint32_t(good.size() - 8), 0},
      {"table over the header", kHeaderRecordTable, 4, 0},
      {"record 0 not at 0", table + kRecordOffset, 4, 0},
      {"record 0 dead", table + kRecordRefs, 0, 0},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> bad = good;
    if (c.cut) bad.resize(c.cut);
    else StoreLE32(bad.data() + c.at, c.value);
    ZPrimDataBlock block;
    block.SetSceneName("Lab");
    // Compact and Install are both given the bad data, since either may be the first to see a file
    // and must refuse it without help from the other.
    EXPECT_EQ(block.Compact(bad, bad.size()), 0u) << c.what;
    EXPECT_NE(block.Error().find("scene \"Lab\""), std::string::npos) << c.what;
    EXPECT_FALSE(block.Install(bad, bad.size() + kDynamicReserve)) << c.what;
    EXPECT_FALSE(block.IsInstalled());
  }
}

// A handle record whose block lies outside the used data, over the record table or over a block
// stored before it is refused alone; the others load.
TEST(ZPrimDataBlockTest, DamagedHandleRecordIsRefusedAlone) {
  PrimScene s;
  const std::vector<std::uint8_t> good = s.w.Write();
  const std::uint32_t table = LoadLE32(good.data());
  // Variant 0 gives the light a size far past the data, variant 1 puts its block inside the record
  // table, and variant 2 at the start of the first model's block.
  for (int variant = 0; variant < 3; ++variant) {
    std::vector<std::uint8_t> bad = good;
    std::uint8_t* r = bad.data() + table + kHandleRecordSize * s.light;
    if (variant == 0) StoreLE32(r + kRecordSize, 0xFFFFFFF0u);
    if (variant == 1) StoreLE32(r + kRecordOffset, table + 8);
    if (variant == 2) StoreLE32(r + kRecordOffset, LoadLE32(bad.data() + table + kHandleRecordSize * s.models[0]));
    ZPrimDataBlock block;
    block.SetSceneName("Lab");
    const std::size_t used = block.Compact(bad, bad.size());
    ASSERT_GT(used, 0u) << variant;
    ASSERT_FALSE(block.Notes().empty());
    // The note has to name the damaged handle. The install then leaves that entry null while the
    // models, including the one the light was laid over, still resolve.
    EXPECT_NE(block.Notes()[0].find("handle " + std::to_string(s.light)), std::string::npos)
        << block.Notes()[0];
    ASSERT_TRUE(block.Install(bad, used + kDynamicReserve));
    EXPECT_EQ(g_PrimHandleTable[s.light], nullptr);
    EXPECT_NE(g_PrimHandleTable[s.models[0]], nullptr);
    EXPECT_NE(g_PrimHandleTable[s.models[2]], nullptr);
  }
}

TEST(ZPrimDataBlockTest, DynamicPrimsFillBothEndsUntilSpaceOrHandlesRunOut) {
  ZPrimDataWriter w;
  w.Add(std::vector<std::uint8_t>(4, 1));
  const std::vector<std::uint8_t> file = w.Write();
  ZPrimDataBlock block;
  ASSERT_TRUE(block.Install(file, file.size() + 64));
  // The file's single block has handle 1, and the capacity leaves exactly 64 bytes behind it for
  // both ends to share.
  ASSERT_EQ(block.FreeSpace(), 64u);
  const std::uint8_t bytes[64] = {9};
  const PrimRef bottom = block.AddPrimData(bytes, 10, true);
  const PrimRef top = block.AddPrimData(bytes, 6, false);
  EXPECT_EQ(bottom, 2u);
  EXPECT_EQ(top, kTopHandle);
  // The bottom end grows upwards from the end of the file and the top end downwards from the end
  // of the capacity, so the 6 bytes start at 64 - 6. Sizes are not rounded up.
  EXPECT_EQ(g_PrimHandleTable[bottom], block.Start() + file.size());
  EXPECT_EQ(g_PrimHandleTable[top], block.Start() + file.size() + 64 - 6);
  EXPECT_TRUE(block.IsDynamicHandle(bottom) && block.IsDynamicHandle(top));
  EXPECT_FALSE(block.IsDynamicHandle(1));

  testing::internal::CaptureStdout();
  // 64 - 10 - 6 leaves 48 bytes, so 49 is the smallest request that fails. The error goes to
  // standard output, and the capture checks how it starts.
  EXPECT_EQ(block.AddPrimData(bytes, 49, true), 0u);
  EXPECT_EQ(testing::internal::GetCapturedStdout().rfind("ERROR: Dynamic prim buffer too small! (requested datasize: 49", 0), 0u);
  // Exactly the free space still fits.
  EXPECT_NE(block.AddPrimData(bytes, 48, true), 0u);
  EXPECT_EQ(block.FreeSpace(), 0u);
  // Handles: with the counters equal one more is handed out, then none.
  while (block.BottomCounter() < block.TopCounter()) ASSERT_NE(block.AddPrimData(bytes, 0, true), 0u);
  // Prims of zero bytes use up handles without needing space, which is how the handle limit is
  // reached with the buffer already full.
  EXPECT_NE(block.AddPrimData(bytes, 0, false), 0u);
  testing::internal::CaptureStdout();
  EXPECT_EQ(block.AddPrimData(bytes, 0, true), 0u);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "ERROR: Dynamic prim buffer is out of handles! Max of 40958 has been reached.\n");
}

TEST(ZPrimDataBlockTest, PendingReleasesStopAt256) {
  PrimScene s;
  const std::vector<std::uint8_t> file = s.w.Write();
  ZPrimDataBlock block;
  ASSERT_TRUE(block.Install(file, file.size()));
  // The same handle is queued again and again, so repeats count towards the limit. The refused
  // call below must leave the queue at 256.
  for (int i = 0; i < 256; ++i) ASSERT_TRUE(block.ReleaseHandle(s.light));
  EXPECT_FALSE(block.ReleaseHandle(s.light));
  EXPECT_EQ(block.PendingReleases(), 256u);
}

TEST(ZPrimDataBlockTest, RunTimeStateRoundTripsAndRefusesWhatDoesNotFit) {
  PrimScene s;
  const std::vector<std::uint8_t> file = s.w.Write();
  ZPrimDataBlock block;
  ASSERT_TRUE(block.Install(file, file.size() + 1024));
  const std::uint8_t a[12] = {1, 2, 3}, b[20] = {4, 5, 6};
  block.AddPrimData(a, 12, true);
  block.AddPrimData(b, 20, true);
  const ZPrimRunTimeState saved = block.SaveRunTimeState();
  // The two prims are saved back to back: 12 + 20 = 32 bytes.
  EXPECT_EQ(saved.bytes.size(), 32u);
  EXPECT_EQ(saved.firstHandle, block.HandleCount());
  ASSERT_EQ(saved.offsets.size(), 2u);

  ZPrimDataBlock other;
  ASSERT_TRUE(other.Install(file, file.size() + 1024));
  std::string error;
  ASSERT_TRUE(other.RestoreRunTimeState(saved, error)) << error;
  // Restoring makes both handles count as used again, so the next dynamic prim would not be given
  // one of them.
  EXPECT_EQ(other.BottomCounter(), block.HandleCount() + 2);
  // The second prim is the telling one: it comes out right only if its saved offset past the first
  // 12 bytes was applied.
  const PrimRef second = block.HandleCount() + 1;
  EXPECT_EQ(std::vector<std::uint8_t>(g_PrimHandleTable[second], g_PrimHandleTable[second] + 20),
            std::vector<std::uint8_t>(b, b + 20));
  // An empty state leaves the bottom at the end of the data.
  ASSERT_TRUE(other.RestoreRunTimeState(ZPrimRunTimeState{{}, other.HandleCount(), {}}, error));
  EXPECT_EQ(other.Bottom(), other.UsedEnd());

  // The cases follow from the rules a saved state has to meet: at most the 1024 bytes of room, the
  // same first handle, and offsets that fall within the restored bytes. Offsets count from the
  // start of the block, so file.size() + 32 is just past the end, and 4 lies in the file's own
  // data.
  struct Case {
    const char* what;
    ZPrimRunTimeState state;
  } cases[] = {
      {"too long", {std::vector<std::uint8_t>(1025), saved.firstHandle, {}}},
      {"other first handle", {saved.bytes, saved.firstHandle + 1, saved.offsets}},
      {"offset past the bytes", {saved.bytes, saved.firstHandle, {std::uint32_t(file.size() + 32)}}},
      {"offset in the static data", {saved.bytes, saved.firstHandle, {4}}},
      {"handles into the top end", {{}, saved.firstHandle, std::vector<std::uint32_t>(kHandleTableSize, 0)}},
  };
  for (const Case& c : cases) {
    // A refused state must leave the bottom where it was, so the position is noted before the
    // attempt.
    const std::size_t bottom = other.Bottom();
    EXPECT_FALSE(other.RestoreRunTimeState(c.state, error)) << c.what;
    EXPECT_EQ(other.Bottom(), bottom) << c.what;
  }
}

}  // namespace
}  // namespace vq
