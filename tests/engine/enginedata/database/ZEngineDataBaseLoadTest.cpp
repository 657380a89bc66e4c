// The load sequence's steps over packages written in memory: each block the scene carries
// reaches its consumer or its geoms (stored event data, message ids, the parent hook, the
// material table, light lists, octree data, animations, geometry files, the game's blocks and
// the weapon purge, the dynamics block), progress goes up by the sequence's values, and a
// block that does not hold together fails the load with the scene and the kind named.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "common/basic/ZByteOrder.h"
#include "engine/enginedata/database/ZEngineDataBase.h"
#include "engine/enginedata/gamedata/ZGameData.h"
#include "engine/enginedata/gamedata/ZGameStats.h"
#include "engine/enginedata/resources/ZMaterialDescriptionDB.h"
#include "engine/enginedata/package/ZSceneDefines.h"
#include "engine/enginedata/package/ZScenePackageWriter.h"
#include "engine/enginedata/package/ZScenePackedFile.h"
#include "engine/geomsbase/lights/CListUser.h"
#include "engine/geomsbase/events/ZBaseConRout.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/kinds/ZCAMERA.h"
#include "engine/geomsbase/buffers/ZEventBuffer.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/geomsbase/buffers/ZGeomBuffer.h"
#include "engine/geomsbase/groups/ZROOM.h"
#include "engine/geomsbase/classes/ZRoutClassRegistry.h"
#include "engine/geomsbase/geoms/ZSTDOBJ.h"
#include "engine/geomsbase/services/ZScenePropertyTarget.h"
#include "engine/serializerlib/ISerializerStream.h"
#include "engine/serializerlib/ZPackedItemReader.h"
#include "engine/geomsbase/groups/ZTreeGroup.h"
#include "engine/system/config/CConfiguration.h"
#include "engine/system/modules/ZGameDataFactoryBase.h"
#include "engine/system/files/ZSysFile.h"
#include "engine/system/input/ZSysInput.h"
#include "engine/system/interface/ZSysInterface.h"
#include "engine/system/_wintel/ZSysFileWintel.h"
#include "engine/zstdlib/containers/CGlobalCom.h"
#include "engine/zstdlib/files/ZChunk.h"
#include "engine/zstdlib/text/ZMessageId.h"
#include "tests/engine/enginedata/SceneDatabaseFixtures.h"
#include "tests/engine/geomsbase/RenderSeamFake.h"
#include "tests/support/VqTestSupport.h"

namespace vq {
namespace {

constexpr std::int32_t kGroup = 0x100001;
constexpr std::int32_t kObject = 0x200002;
constexpr std::int32_t kOmni = 0x800024;

ZMessageId s_LoadTestMessage("LoadTestMessage");

using test::Files;
using test::Geom;
using test::SmallScene;

void Word(std::vector<std::uint8_t>& out, std::uint32_t value) {
  out.resize(out.size() + 4);
  StoreLE32(out.data() + out.size() - 4, value);
}

// A chunk tree: a root of the tag with one child per (tag, data) pair.
std::vector<std::uint8_t> ChunkTree(std::uint32_t rootTag,
                                    const std::vector<std::pair<std::uint32_t, std::string>>& children) {
  CHUNK root(rootTag);
  for (const auto& [tag, data] : children)
    root.CreateChild(tag)->AddBlock(data.data(), std::uint32_t(data.size()));
  std::vector<std::uint8_t> bytes(root.ComputeSize(false));
  std::uint8_t* cursor = bytes.data();
  root.Write(cursor);
  return bytes;
}

// The unpacked gms of package files, to change and put back stored (PackSceneFile).
std::vector<std::uint8_t> UnpackedGms(const ZScenePackageFiles& files) {
  const std::vector<std::uint8_t>& packed = files.Get(ZSceneDataKind::kGms);
  ZSceneBlock block;
  std::string error;
  EXPECT_TRUE(UnpackSceneFile(packed.data(), packed.size(), block, error)) << error;
  return std::vector<std::uint8_t>(block.Data(), block.Data() + block.Size());
}

// One material "Metal" with the column "Owner" (type 4: a geom id) holding `ownerId`.
std::vector<std::uint8_t> MaterialTable(std::uint32_t ownerId) {
  std::vector<std::uint8_t> b(24, 0);
  const std::uint32_t metalAt = std::uint32_t(b.size());
  for (char c : std::string("Metal")) b.push_back(std::uint8_t(c));
  b.push_back(0);
  const std::uint32_t ownerAt = std::uint32_t(b.size());
  for (char c : std::string("Owner")) b.push_back(std::uint8_t(c));
  b.push_back(0);
  while (b.size() % 4) b.push_back(0);
  const std::uint32_t strings = std::uint32_t(b.size());
  Word(b, 2), Word(b, metalAt), Word(b, ownerAt);
  const std::uint32_t materials = std::uint32_t(b.size());
  Word(b, 1), Word(b, 0), Word(b, 1);
  const std::uint32_t columns = std::uint32_t(b.size());
  Word(b, 1), Word(b, 1), Word(b, ZMaterialDescriptionDB::kGeomIdType), Word(b, 0), Word(b, 0xFFFFFFFFu);
  const std::uint32_t lists = std::uint32_t(b.size());
  Word(b, 0);
  const std::uint32_t rows = std::uint32_t(b.size());
  Word(b, ownerId);
  const std::uint32_t header[6] = {materials, columns, lists, 4, strings, rows};
  for (int i = 0; i < 6; ++i) StoreLE32(b.data() + i * 4, header[i]);
  return b;
}

// Weapon tables as the scene data holds them: all, kept, big; records {hash, key 1, key 2}.
std::vector<std::uint8_t> WeaponTables(const std::vector<std::vector<std::uint32_t>>& tables) {
  std::vector<std::uint8_t> b;
  for (const auto& t : tables) {
    Word(b, std::uint32_t(t.size() / 3));
    for (std::uint32_t v : t) Word(b, v);
  }
  return b;
}

// Geoms that take their render prim from the scene value "m_iPrim", as a renderer would hand
// prims to the records it draws: a standard object and a plain geom.
template <class Base>
class PrimGeom : public Base, public IScenePropertyTarget {
 public:
  void UpdateBounds() override {}
  bool SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) override {
    if (value.kind == ZPackedItem::kInt && stream.GetKeyId("m_iPrim") == value.key)
      this->m_pBaseGeom->SetRenderPrim(std::uint32_t(value.integer));
    return true;
  }
};
class PrimObject final : public PrimGeom<ZSTDOBJ> {
  VQ_GEOM_CLASS(PrimObject)
};
class PrimPlainGeom final : public PrimGeom<ZGEOM> {
  VQ_GEOM_CLASS(PrimPlainGeom)
};
ZGeomClassEntry s_PrimObject(0x7E200031, ZGeomClassInfo("TestPrimObject", sizeof(PrimObject), "ZSTDOBJ", 0x7E200031),
                             &CreateGeomOfClass<PrimObject>);
ZGeomClassEntry s_PrimPlainGeom(0x7E200032,
                                ZGeomClassInfo("TestPrimPlainGeom", sizeof(PrimPlainGeom), "ZGEOM", 0x7E200032),
                                &CreateGeomOfClass<PrimPlainGeom>);
ZGeomClassEntry& PrimObject::StaticClassEntry() { return s_PrimObject; }
ZGeomClassEntry& PrimPlainGeom::StaticClassEntry() { return s_PrimPlainGeom; }

// A standard object that keeps the instance number the load gives it.
class NumberedObject final : public ZSTDOBJ {
  VQ_GEOM_CLASS(NumberedObject)
 public:
  void UpdateBounds() override {}
  void SetInstanceNumber(std::int32_t number) override { instance = number; }
  std::int32_t instance = -1;
};
ZGeomClassEntry s_NumberedObject(0x7E200033,
                                 ZGeomClassInfo("TestNumberedObject", sizeof(NumberedObject), "ZSTDOBJ", 0x7E200033),
                                 &CreateGeomOfClass<NumberedObject>);
ZGeomClassEntry& NumberedObject::StaticClassEntry() { return s_NumberedObject; }

// A controller that notes the instance numbers the load gives it.
std::vector<int> s_ControllerNumbers;
class NumberedController final : public CBaseEvent<ZGEOM> {
 public:
  void SetInstanceNumber(std::int32_t number) override { s_ControllerNumbers.push_back(number); }
};

}  // namespace
VQ_ROUTINE_CLASS(NumberedController, ZGEOM, NumberedController, 0, 0);
namespace {

// An input system that counts what the load asks of it.
class CountingInput final : public ZSysInput {
 public:
  bool Poll() override {
    calls.push_back("poll");
    return true;
  }
  void ResetAll(bool clearStates) override { calls.push_back(clearStates ? "reset states" : "reset"); }
  std::vector<std::string> calls;
};

// A game data that keeps the scene's weapon tables and records the load's calls to it.
class RecordingGameData final : public ZGameData {
 public:
  void OnSceneEnd() override { calls.push_back("end"); }
  void OnGeomIds(const ZGEOMREF*, int count) override { calls.push_back("ids " + std::to_string(count)); }
  void OnSceneLoaded() override { calls.push_back("loaded"); }
  void OnSceneStart() override { calls.push_back("stage 1"); }
  void OnSceneStage2() override { calls.push_back("stage 2"); }
  void OnLoadFinished() override { calls.push_back("finished"); }
  void SetLevelBlock(const void* block) override { levelBlock = static_cast<const std::uint8_t*>(block); }
  void SetWeaponTables(const void* block) override {
    const auto* p = static_cast<const std::uint8_t*>(block);
    for (int t = 0; t < 3; ++t) {
      counts[t] = int(LoadLE32(p));
      tables[t] = p + 4;
      p += 4 + std::size_t(counts[t]) * 12;
    }
  }
  int GetWeaponTableCount(int table) const override { return counts[table]; }
  const void* GetWeaponTable(int table) const override { return tables[table]; }

  std::vector<std::string> calls;
  const std::uint8_t* levelBlock = nullptr;
  int counts[3] = {};
  const std::uint8_t* tables[3] = {};
};

class ChooseRootDataBase final : public ZEngineDataBase {
 public:
  using ZEngineDataBase::ZEngineDataBase;

 protected:
  // Geoms whose name starts with "Stray" join the root whatever the list says.
  ZGROUP* ChooseParentGroup(const ZGmsGeom& description, ZGROUP* proposed) override {
    return std::string(description.name).rfind("Stray", 0) == 0 ? GetRoot() : proposed;
  }
};

// Notes whether the geometry files are mounted while the geoms are built.
class MountWatchDataBase final : public ZEngineDataBase {
 public:
  using ZEngineDataBase::ZEngineDataBase;
  bool mountedWhileBuilding = false;

 protected:
  ZGROUP* ChooseParentGroup(const ZGmsGeom& description, ZGROUP* proposed) override {
    mountedWhileBuilding = mountedWhileBuilding || (g_pSysFile && g_pSysFile->IsMounted("GeomFiles"));
    return ZEngineDataBase::ChooseParentGroup(description, proposed);
  }
};

// Rooms named "Hall" take one portal record from the scene's game-data block, as a room's own
// property data would place it (the hook sees each geom's proposed parent).
class PortalDataBase final : public ZEngineDataBase {
 public:
  using ZEngineDataBase::ZEngineDataBase;

 protected:
  ZGROUP* ChooseParentGroup(const ZGmsGeom& description, ZGROUP* proposed) override {
    if (proposed->IsKindOf<ZROOM>() && std::string(proposed->GetName()) == "Hall")
      static_cast<ZROOM*>(proposed)->SetPortalData(Package().View().GameDataOffset(), 1);
    return ZEngineDataBase::ChooseParentGroup(description, proposed);
  }
};

// The system interface with an option the tests turn on.
class OptionSysInterface final : public ZSysInterface {
 public:
  OptionSysInterface() : ZSysInterface(nullptr) {}
  void DisableLighting() { m_Options.lightingDisabled = true; }
  void UseConfiguration(CConfiguration* settings) { m_pConfiguration = settings; }
};

// User settings that count how often they are read.
class CountingSettings final : public CConfiguration {
 public:
  using CConfiguration::CConfiguration;
  void ReadSettings() override { ++reads; }
  int reads = 0;
};

class EngineDataBaseLoadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sys = std::make_unique<OptionSysInterface>();
    ASSERT_TRUE(FinaliseSceneClassRegistries());
    db = NewDataBase("t");
  }
  void TearDown() override {
    db.reset();
    sys.reset();
    g_pGameData = nullptr;
  }
  std::unique_ptr<ZEngineDataBase> NewDataBase(const char* path) {
    ZSceneSubsystems parts = recorder.All(true);
    return std::make_unique<ZEngineDataBase>(path, &parts);
  }
  ZGEOM* Find(const char* path) { return db->GetRoot() ? db->GetRoot()->FindByPath(path) : nullptr; }
  bool Called(const std::string& line) const {
    const auto& calls = recorder.Calls();
    return std::find(calls.begin(), calls.end(), line) != calls.end();
  }
  void ExpectFailure(ZScenePackageFiles files, const char* kind, const std::string& label) {
    EXPECT_FALSE(db->LoadScene("t", std::move(files))) << label;
    EXPECT_NE(db->LastLoadError().find(std::string("scene \"t\", kind ") + kind), std::string::npos)
        << label << ": " << db->LastLoadError();
    EXPECT_FALSE(db->IsSceneLoaded()) << label;
    EXPECT_EQ(db->GetRoot(), nullptr) << label;
  }

  ZRecordingSubsystems recorder;
  std::unique_ptr<OptionSysInterface> sys;
  std::unique_ptr<ZEngineDataBase> db;
};

TEST_F(EngineDataBaseLoadTest, StoredEventDataIsUsedInPlaceAndADamagedOneFailsTheLoad) {
  ZSceneDesc scene = SmallScene();
  scene.geoms[0].children[0].eventData = ChunkTree(0x45585452, {{7, "seven"}, {9, "nine"}});
  ASSERT_TRUE(db->LoadScene("t", Files(scene))) << db->LastLoadError();
  ZGEOM* crate = Find("Room01\\Crate");
  ASSERT_NE(crate, nullptr);
  const std::uint8_t* seven = crate->FindExtraInitData(7);
  ASSERT_NE(seven, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(SerializedChunkData(seven)), 5), "seven");
  std::uint32_t size = 0;
  const std::uint8_t* block = FindSceneServices()->GetSceneDataBlock(size);
  EXPECT_TRUE(seven > block && seven < block + size);
  EXPECT_EQ(Find("Room01\\Lamp")->FindExtraInitData(7), nullptr);

  // The child's size runs past the block the stored length gives.
  std::vector<std::uint8_t>& data = scene.geoms[0].children[0].eventData;
  StoreLE32(data.data() + (SerializedChunkChild(data.data(), 0) - data.data()) + 4, 0x4000);
  ExpectFailure(Files(scene), "buf", "a child chunk past the event data");
}

// Each stored geom gets the next instance number of its class (counted afresh by every load),
// a group its group flags from the description, and a record that is not light-listed loses
// the light-list id its entry gave it.
TEST_F(EngineDataBaseLoadTest, GeomsGetInstanceNumbersGroupFlagsAndLightListIds) {
  ZSceneDesc scene = SmallScene();
  scene.geoms[0].groupFlags = std::uint8_t(kGroupMarked >> 24);
  scene.geoms[0].children.push_back(Geom("First", s_NumberedObject));
  scene.geoms[0].children.push_back(Geom("Shelf", kGroup, {Geom("Second", s_NumberedObject)}));
  scene.geoms[0].children[0].lightListId = 5;  // Crate, not light-listed
  scene.geoms[0].children[1].lightListId = 3;  // Lamp, light-listed
  scene.geoms[0].children[1].flags = kGeomLightListed;
  for (int load = 0; load < 2; ++load) {
    ASSERT_TRUE(db->LoadScene("t", Files(scene))) << db->LastLoadError();
    EXPECT_EQ(static_cast<NumberedObject*>(Find("Room01\\First"))->instance, 0) << load;
    EXPECT_EQ(static_cast<NumberedObject*>(Find("Room01\\Shelf\\Second"))->instance, 1) << load;
    EXPECT_NE(static_cast<ZGROUP*>(Find("Room01"))->GetGroupFlags() & kGroupMarked, 0u);
    EXPECT_EQ(static_cast<ZGROUP*>(Find("Room01\\Shelf"))->GetGroupFlags() & kGroupMarked, 0u);
    EXPECT_EQ(Find("Room01\\Crate")->m_pBaseGeom->m_LightWord & kLightListIdMask, 0u);
    EXPECT_EQ(Find("Room01\\Lamp")->m_pBaseGeom->m_LightWord & kLightListIdMask, 3u);
  }
}

// Every load reads the user settings again (they may have changed since the last scene).
TEST_F(EngineDataBaseLoadTest, EveryLoadReadsTheUserSettingsAgain) {
  CountingSettings settings(*sys);
  sys->UseConfiguration(&settings);
  ASSERT_TRUE(db->LoadScene("t", Files(SmallScene()))) << db->LastLoadError();
  EXPECT_EQ(settings.reads, 1);
  ASSERT_TRUE(db->LoadScene("t", Files(SmallScene()))) << db->LastLoadError();
  EXPECT_EQ(settings.reads, 2);
  db.reset();
  sys->UseConfiguration(nullptr);
}

TEST_F(EngineDataBaseLoadTest, DeclaredMessageIdsGetTheirIdsWhileTheSceneIsLoaded) {
  EXPECT_EQ(s_LoadTestMessage.Id(), 0);
  ASSERT_TRUE(db->LoadScene("t", Files(SmallScene()))) << db->LastLoadError();
  const std::uint16_t id = s_LoadTestMessage.Id();
  ASSERT_NE(id, 0);
  EXPECT_EQ(db->RegisterMessage("LOADTESTMESSAGE", 0), id);
  db->UnloadScene();
  EXPECT_EQ(s_LoadTestMessage.Id(), 0);
}

// The hook sees every stored geom with its proposed group; a geom it moves out of the group
// whose children it follows no longer matches the property stream, and the load fails.
TEST_F(EngineDataBaseLoadTest, ChooseParentGroupSeesEachGeomAndAMovedChildFailsTheLoad) {
  db = std::make_unique<ChooseRootDataBase>("t");
  ZSceneDesc scene;
  scene.geoms = {Geom("Room01", kGroup, {Geom("Crate", kObject)}), Geom("StrayTop", kObject)};
  ASSERT_TRUE(db->LoadScene("t", Files(scene))) << db->LastLoadError();  // a root child stays put
  EXPECT_NE(Find("Room01\\Crate"), nullptr);
  EXPECT_NE(Find("StrayTop"), nullptr);

  scene.geoms[0].children.push_back(Geom("StrayBox", kObject));
  ExpectFailure(Files(scene), "prp", "a child moved to the root by the hook");
  EXPECT_NE(db->LastLoadError().find("not in the group whose children it follows"), std::string::npos)
      << db->LastLoadError();
}

TEST_F(EngineDataBaseLoadTest, RoomsResolveTheGeomIdsOfTheirPortalsAndRefuseMissingOnes) {
  constexpr std::int32_t kRoom = 0x100021;
  db = std::make_unique<PortalDataBase>("t");
  ZSceneDesc scene;
  scene.geoms = {Geom("Hall", kRoom, {Geom("Crate", kObject)}), Geom("Cellar", kRoom)};
  std::vector<std::uint8_t> portal(48, 0);  // four corners
  Word(portal, 3);                          // into geom id 3: Cellar
  portal.insert(portal.end(), {0, 0, ZRoomPortal::kHasTarget, 0});
  scene.gameDataBlock = portal;
  ASSERT_TRUE(db->LoadScene("t", Files(scene))) << db->LastLoadError();
  auto* hall = static_cast<ZROOM*>(Find("Hall"));
  ASSERT_EQ(hall->GetPortalCount(), 1u);
  EXPECT_EQ(hall->GetPortal(0)->target, GetRefFromGeom(Find("Cellar")));

  StoreLE32(scene.gameDataBlock.data() + 48, 7);  // past the highest geom id
  ExpectFailure(Files(scene), "buf", "a portal into a geom id the scene lacks");
}

TEST_F(EngineDataBaseLoadTest, MaterialTableResolvesItsGeomIdsAndADamagedOneFailsTheLoad) {
  ZSceneDesc scene = SmallScene();
  scene.materialTable = MaterialTable(3);  // geom id 3: Lamp
  ASSERT_TRUE(db->LoadScene("t", Files(scene))) << db->LastLoadError();
  ZMaterialDescriptionDB* materials = db->GetMaterialDescriptions();
  ASSERT_NE(materials, nullptr);
  const int metal = materials->FindMaterial("Metal");
  const int owner = materials->FindProperty("Owner");
  ASSERT_EQ(metal, 1);
  const void* value = materials->GetValue(ZMaterialDescriptionDB::kGeomIdType, metal, owner);
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(LoadLE32(static_cast<const std::uint8_t*>(value)), GetRefFromGeom(Find("Room01\\Lamp")));

  scene.materialTable = MaterialTable(3);
  StoreLE32(scene.materialTable.data() + 4, 0x7FFFFFF0u);  // the column table far past the block
  ExpectFailure(Files(scene), "buf", "a material table past the block");
  EXPECT_EQ(db->GetMaterialDescriptions(), nullptr);
}

TEST_F(EngineDataBaseLoadTest, LightListsLinkTheStoredGeomsAndADamagedBlockFailsTheLoad) {
  // Records: 0 the root, 1 Room01, then Room01's children by kind: 2 Crate, 3 Lamp.
  ZSceneDesc scene = SmallScene();
  ZSceneGeomDesc& crate = scene.geoms[0].children[0];
  ZSceneGeomDesc& lamp = scene.geoms[0].children[1];
  crate.flags = lamp.flags = kGeomLightListed;
  std::vector<std::uint8_t> block;
  Word(block, 4), Word(block, 8), Word(block, 4);  // list table, node pool, id pool words
  lamp.lightListId = 3;
  Word(block, 0), Word(block, 2 * kBaseGeomStride | 1);  // Lamp's list: Crate
  crate.lightListId = 5;
  Word(block, 0), Word(block, 3 * kBaseGeomStride | 1);  // Crate's list: Lamp
  block.resize(block.size() + 12 * 4, 0);
  scene.lightLists = block;
  ASSERT_TRUE(db->LoadScene("t", Files(scene))) << db->LastLoadError();
  CListUser* lists = db->GetLightLists();
  ASSERT_NE(lists, nullptr);
  EXPECT_TRUE(lists->AreLinked(Find("Room01\\Crate")->m_pBaseGeom, Find("Room01\\Lamp")->m_pBaseGeom));

  StoreLE32(scene.lightLists.data() + 4 * 4, 9 * kBaseGeomStride | 1);  // a record past the scene's
  ExpectFailure(Files(scene), "gms", "a light list naming a missing record");
  // With lighting disabled the lists are not read at all.
  sys->DisableLighting();
  ASSERT_TRUE(db->LoadScene("t", Files(scene))) << db->LastLoadError();
  EXPECT_EQ(db->GetLightLists(), nullptr);
}

TEST_F(EngineDataBaseLoadTest, OctreeDataGoesToTheTreeGroupsAndTheCollisionDatabase) {
  std::vector<std::uint8_t> oct;
  Word(oct, 0), Word(oct, 0), Word(oct, 0), Word(oct, 0);  // head: no static trees on the root
  Word(oct, 7), oct.insert(oct.end(), {1, 2, 3});          // a collision block of 7 bytes, its size word included
  Word(oct, 4);                                            // one that is its size word alone
  Word(oct, 0xFFFFFFFFu);
  oct.insert(oct.end(), {9, 9, 9, 9, 9});  // the collision octree
  ZScenePackageFiles files = Files(SmallScene());
  files.Set(ZSceneDataKind::kOct, oct);
  ASSERT_TRUE(db->LoadScene("t", std::move(files))) << db->LastLoadError();
  const auto& calls = recorder.Calls();
  const auto first = std::find(calls.begin(), calls.end(), "collision octree block 7");
  ASSERT_NE(first, calls.end());
  ASSERT_LT(first + 2, calls.end());
  EXPECT_EQ(first[1], "collision octree block 4");
  EXPECT_EQ(first[2], "collision octree 5");

  struct Case {
    const char* label;
    std::size_t cut;  // bytes kept
    std::uint32_t blockSize;
  };
  for (const Case& c : {Case{"no end word", oct.size() - 9, 7},
                        Case{"a block past the end", oct.size(), 0x1000}, Case{"a head cut short", 10, 7},
                        Case{"a block shorter than its size word", oct.size(), 3}}) {
    std::vector<std::uint8_t> bad = oct;
    StoreLE32(bad.data() + 16, c.blockSize);
    bad.resize(c.cut);
    ZScenePackageFiles damaged = Files(SmallScene());
    damaged.Set(ZSceneDataKind::kOct, bad);
    ExpectFailure(std::move(damaged), "oct", c.label);
  }

  // A head whose first word is set gives the root static trees: its five entries (absent
  // trees, 16 bytes each) come before the collision blocks.
  std::vector<std::uint8_t> withTrees;
  Word(withTrees, 1), Word(withTrees, 0), Word(withTrees, 0), Word(withTrees, 0);
  withTrees.resize(withTrees.size() + 5 * 16, 0);
  Word(withTrees, 0xFFFFFFFFu);
  recorder.ClearCalls();
  files = Files(SmallScene());
  files.Set(ZSceneDataKind::kOct, withTrees);
  ASSERT_TRUE(db->LoadScene("t", std::move(files))) << db->LastLoadError();
  EXPECT_TRUE(static_cast<ZTreeGroup*>(db->GetRoot())->HasStaticTrees());
  EXPECT_TRUE(Called("collision octree 0"));
  withTrees.resize(16 + 4 * 16);  // the root's fifth entry missing
  files = Files(SmallScene());
  files.Set(ZSceneDataKind::kOct, withTrees);
  ExpectFailure(std::move(files), "oct", "static trees cut short");
}

TEST_F(EngineDataBaseLoadTest, AnimationDatabaseGetsTheDataOfTheFirstTagFourChunk) {
  ZScenePackageFiles files = Files(SmallScene());
  files.Set(ZSceneDataKind::kAnm, ChunkTree(1, {{3, "skip"}, {4, "animations!"}, {4, "second"}}));
  ASSERT_TRUE(db->LoadScene("t", std::move(files))) << db->LastLoadError();
  // The data of a chunk is padded to 4 bytes.
  EXPECT_TRUE(Called("animation load 12"));

  // A chunk with children gives the offset of its data in its header.
  CHUNK root(1);
  CHUNK* animations = root.CreateChild(4);
  animations->CreateChild(5)->AddBlock("index", 5);
  animations->AddBlock("payload!", 8);
  std::vector<std::uint8_t> withChildren(root.ComputeSize(false));
  std::uint8_t* cursor = withChildren.data();
  root.Write(cursor);
  recorder.ClearCalls();
  files = Files(SmallScene());
  files.Set(ZSceneDataKind::kAnm, withChildren);
  ASSERT_TRUE(db->LoadScene("t", std::move(files))) << db->LastLoadError();
  EXPECT_TRUE(Called("animation load 8"));

  std::vector<std::uint8_t> anm = ChunkTree(1, {{4, "animations!"}});
  StoreLE32(anm.data() + 4, 0x200);  // the root's size beyond the file
  ZScenePackageFiles damaged = Files(SmallScene());
  damaged.Set(ZSceneDataKind::kAnm, anm);
  ExpectFailure(std::move(damaged), "anm", "a root larger than the file");
}

TEST_F(EngineDataBaseLoadTest, GeometryFilesAreMountedWhileTheGeomsAreBuiltAndMustBeAChunkTree) {
  ZSysFileWintel fileSystem;
  auto watch = std::make_unique<MountWatchDataBase>("t");
  MountWatchDataBase& watched = *watch;
  db = std::move(watch);
  ZScenePackageFiles files = Files(SmallScene());
  const std::vector<std::uint8_t> tree = ChunkTree(0x454D5054, {{1, "mesh.x"}});
  files.Set(ZSceneDataKind::kZgf, PackSceneFile(tree.data(), tree.size(), true));
  ASSERT_TRUE(db->LoadScene("t", std::move(files))) << db->LastLoadError();
  EXPECT_TRUE(watched.mountedWhileBuilding);
  EXPECT_FALSE(fileSystem.IsMounted("GeomFiles"));

  std::vector<std::uint8_t> bad = tree;
  StoreLE32(bad.data() + 4, 0x3000);
  ZScenePackageFiles damaged = Files(SmallScene());
  damaged.Set(ZSceneDataKind::kZgf, PackSceneFile(bad.data(), bad.size(), false));
  ExpectFailure(std::move(damaged), "zgf", "a damaged geometry tree");
  EXPECT_FALSE(fileSystem.IsMounted("GeomFiles"));
  // A load failing while the geoms are built lets the geometry files go too.
  ZSceneDesc scene = SmallScene();
  scene.geoms[0].children[0].eventData = {1, 2, 3, 4, 8, 0, 0, 0x80};  // children in 8 bytes
  ZScenePackageFiles failing = Files(scene);
  failing.Set(ZSceneDataKind::kZgf, PackSceneFile(tree.data(), tree.size(), true));
  ExpectFailure(std::move(failing), "buf", "event data that is no chunk tree");
  EXPECT_TRUE(watched.mountedWhileBuilding);
  EXPECT_FALSE(fileSystem.IsMounted("GeomFiles"));
  db.reset();
}

TEST_F(EngineDataBaseLoadTest, GameDataGetsItsBlocksAndCallsInLoadOrder) {
  RecordingGameData game;
  g_pGameData = &game;
  CountingInput input;
  ZSysInput* previousInput = g_pSysInput;
  g_pSysInput = &input;
  ZSceneDesc scene = SmallScene();
  // The game-data block: the names of the game's global animation-name set.
  scene.gameDataBlock = {1, 0, 0, 0, 4, 'W', 'a', 'v', 'e'};
  scene.weaponTables = WeaponTables({{}, {}, {}});
  ASSERT_TRUE(db->LoadScene("t", Files(scene))) << db->LastLoadError();
  ASSERT_NE(game.levelBlock, nullptr);
  EXPECT_EQ(LoadLE32(game.levelBlock), 1u);
  EXPECT_TRUE(game.HasGlobalAnimationName("Wave"));
  EXPECT_FALSE(game.HasGlobalAnimationName("Walk"));
  EXPECT_EQ(game.calls,
            (std::vector<std::string>{"end", "ids 3", "loaded", "stage 1", "stage 2", "finished"}));
  EXPECT_TRUE(Called("navigation geom ids 3"));
  // The input given during the load is drained and forgotten.
  EXPECT_EQ(input.calls, (std::vector<std::string>{"poll", "reset states"}));
  g_pSysInput = previousInput;
  // Not a main mission: nothing is purged.
  for (const std::string& c : recorder.Calls()) EXPECT_NE(c.rfind("render purge", 0), 0u) << c;

  // A weapon table whose count runs past the scene data block is refused before the game
  // data reads it (the geom data's offset to the tables is what the count is read through).
  ZScenePackageFiles files = Files(scene);
  ZScenePackage package;
  std::string error;
  ASSERT_TRUE(package.Open("t", files, error)) << error;
  const std::uint32_t tables = package.View().WeaponTablesOffset();
  ASSERT_NE(tables, 0u);
  StoreLE32(files.Mutable(ZSceneDataKind::kBuf).data() + tables + 4, 0x10000);  // the kept table
  game.calls.clear();
  ExpectFailure(std::move(files), "gms", "a weapon table past the block");
  EXPECT_NE(db->LastLoadError().find("weapon table 1"), std::string::npos) << db->LastLoadError();
}

TEST(EngineDataBaseWeaponPurge, ClearsKeptPairedBigAndRepeatedHashes) {
  auto table = [](std::vector<std::uint32_t> words) {
    std::vector<std::uint8_t> b;
    for (std::uint32_t w : words) Word(b, w);
    return b;
  };
  // all: hash, key 1, key 2
  const auto all = table({10, 1, 1, 20, 2, 2, 30, 3, 3, 40, 4, 4, 20, 5, 5, 50, 3, 3});
  const auto kept = table({30, 0, 0});
  const auto big = table({40, 0, 0});
  const std::int32_t pairs[] = {3, 3, 9, 9};  // (3, 3) first matches hash 30; (9, 9) none
  struct Case {
    const char* label;
    bool purgeBig;
    int pairCount;
    std::vector<std::uint32_t> expected;
  };
  const Case cases[] = {
      {"kept and repeated", false, 0, {10, 20, 0, 40, 0, 50}},
      {"with the big weapons", true, 0, {10, 20, 0, 0, 0, 50}},
      {"with the pairs", false, 4, {10, 20, 0, 40, 0, 50}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ZEngineDataBase::PurgeWeaponHashes(all.data(), 6, kept.data(), 1, big.data(), 1, pairs,
                                                 c.pairCount, c.purgeBig),
              c.expected)
        << c.label;
  }
  // A pair that finds an unkept weapon clears it: (1, 1) is hash 10.
  const std::int32_t first[] = {1, 1};
  EXPECT_EQ(ZEngineDataBase::PurgeWeaponHashes(all.data(), 6, kept.data(), 1, big.data(), 1, first, 2, false),
            (std::vector<std::uint32_t>{0, 20, 0, 40, 0, 50}));
}

TEST_F(EngineDataBaseLoadTest, MainMissionsPurgeWeaponsAndRefuseAnOddKeyCount) {
  RecordingGameData game;
  g_pGameData = &game;
  std::vector<std::uint8_t> storage(CGlobalCom::kGlobalCapacity);
  CGlobalCom shared(storage.data(), std::uint32_t(storage.size()));
  CSharedCom* previous = g_pSharedVariables;
  g_pSharedVariables = &shared;
  ZSceneDesc scene = SmallScene();
  scene.weaponTables = WeaponTables({{10, 1, 1, 20, 2, 2, 10, 3, 3}, {}, {}});
  const std::int32_t keys[] = {2, 2};
  shared.SetIntArrayTyped("WeaponHashes", keys, 2, 15);
  shared.SetIntTyped("WeaponHashesCount", 2, 2);

  db = NewDataBase("levels\\m01_main.zip");
  ASSERT_TRUE(db->LoadScene("t", Files(scene))) << db->LastLoadError();
  std::vector<std::string> purged;
  for (const std::string& c : recorder.Calls())
    if (c.rfind("render purge", 0) == 0) purged.push_back(c);
  EXPECT_EQ(purged, (std::vector<std::string>{"render purge 10", "render purge 0", "render purge 0"}));

  const std::int32_t moreKeys[] = {2, 2, 1, 1};
  shared.SetIntArrayTyped("WeaponHashes", moreKeys, 4, 15);
  shared.SetIntTyped("WeaponHashesCount", 3, 2);
  ExpectFailure(Files(scene), "buf", "an odd key count");
  // The first mission keeps no pairs: the odd count does not matter there.
  db = NewDataBase("levels\\m00_main.zip");
  EXPECT_TRUE(db->LoadScene("t", Files(scene))) << db->LastLoadError();
  g_pSharedVariables = previous;
}

TEST_F(EngineDataBaseLoadTest, DynamicsBlockGoesToThePhysicsWhichMayRefuseIt) {
  ZSceneDesc scene = SmallScene();
  scene.dynamicsBlock = {'F', 'D', 'X', 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  ASSERT_TRUE(db->LoadScene("t", Files(scene))) << db->LastLoadError();
  EXPECT_TRUE(Called("collision dynamics 16"));
  scene.dynamicsBlock[3] = 3;
  ExpectFailure(Files(scene), "buf", "a dynamics block of another version");
}

TEST_F(EngineDataBaseLoadTest, ProgressShowsEveryFileStepInOrder) {
  ZScenePackageFiles files = Files(SmallScene());
  ASSERT_TRUE(db->LoadScene("t", std::move(files))) << db->LastLoadError();
  // Stage 1 starts at 0.1; the file steps of stage 2 span 0.2 to 0.3; stage 3 ends at 0.4.
  const std::vector<float> fileSteps = {0.1f,   0.2f,   0.215f, 0.225f, 0.234f,
                                        0.242f, 0.257f, 0.271f, 0.286f, 0.3f};
  const std::vector<float>& shown = db->ShownProgress();
  ASSERT_GE(shown.size(), fileSteps.size() + 1);
  for (std::size_t i = 0; i < fileSteps.size(); ++i) EXPECT_NEAR(shown[i], fileSteps[i], 1e-5f) << i;
  EXPECT_NEAR(shown[shown.size() - 2], 0.395f, 1e-5f);
  EXPECT_NEAR(shown.back(), 0.4f, 1e-5f);
}

TEST_F(EngineDataBaseLoadTest, NamedValuesGoIntoTheLevelValuesByTheirTypes) {
  ZSceneDesc scene = SmallScene();
  auto define = [](const char* name, std::int32_t type) {
    ZSceneDefine d;
    d.name = name;
    d.type = type;
    return d;
  };
  ZSceneDefine ints = define("Counts", kDefineInts), floats = define("Gravity", kDefineFloats),
               text = define("Title", kDefineText), file = define("Music", kDefineText14),
               one = define("Target", kDefineGeomPath), many = define("Patrol", kDefineGeomPaths),
               none = define("Nothing", kDefineInts);
  ints.ints = {4, -5, 6};
  floats.floats = {0.f, -9.81f, 0.f};
  text.text = "Harbour";
  file.text = "music\\harbour.ogg";
  one.text = "Room01/Lamp";
  many.paths = {"Room01/Crate", "Room01/Nope"};
  scene.defines = {ints, floats, text, file, one, many, none};
  ASSERT_TRUE(db->LoadScene("t", Files(scene))) << db->LastLoadError();
  CCom& values = db->GetCom();
  EXPECT_EQ(FindSceneServices()->GetLevelValues(), &values);
  std::int32_t counts[3] = {};
  EXPECT_EQ(values.GetIntKind("counts", counts, sizeof counts), 12u);
  EXPECT_EQ(std::vector<std::int32_t>(counts, counts + 3), (std::vector<std::int32_t>{4, -5, 6}));
  float gravity[3] = {};
  EXPECT_EQ(values.GetFloatKind("Gravity", gravity, sizeof gravity), 12u);
  EXPECT_EQ(gravity[1], -9.81f);
  ASSERT_NE(values.GetString("Title"), nullptr);
  EXPECT_STREQ(values.GetString("Title"), "Harbour");
  EXPECT_STREQ(values.GetString("MUSIC"), "music\\harbour.ogg");
  std::uint32_t target = 0;
  EXPECT_EQ(values.GetIntKind("Target", &target), 4u);
  EXPECT_EQ(target, GetRefFromGeom(Find("Room01\\Lamp")));
  std::uint32_t patrol[3] = {};
  EXPECT_EQ(values.GetIntKind("Patrol", patrol, sizeof patrol), 12u);
  EXPECT_EQ(std::vector<std::uint32_t>(patrol, patrol + 3),
            (std::vector<std::uint32_t>{12, GetRefFromGeom(Find("Room01\\Crate")), 0}));
  EXPECT_TRUE(values.Contains("Nothing", 0));
  EXPECT_EQ(values.GetSize("Nothing"), 0u);
  // A manager geom publishing itself replaces a value of its name.
  FindSceneServices()->SetLevelRef("target", 0x1234);
  EXPECT_EQ(values.GetIntKind("Target", &target), 4u);
  EXPECT_EQ(target, 0x1234u);
  db->UnloadScene();
  EXPECT_FALSE(values.Contains("Title", 0));
}

TEST_F(EngineDataBaseLoadTest, DefaultCameraLooksAtTheSceneFromBehindAndAbove) {
  ASSERT_TRUE(db->LoadScene("t", Files(SmallScene()))) << db->LastLoadError();
  ZGEOM* geom = Find("DefaultCam");
  ASSERT_NE(geom, nullptr);
  ASSERT_TRUE(geom->IsKindOf<ZCAMERA>());
  auto* camera = static_cast<ZCAMERA*>(geom);
  EXPECT_EQ(camera->m_lCameraFlags & 0x410000u, 0x410000u);
  EXPECT_EQ(camera->m_lClearColor, 0x404040u);
  EXPECT_EQ(camera->m_lLodValue, 2);
  const ZVec3& p = camera->m_pBaseGeom->m_vPosition;
  EXPECT_EQ((std::vector<float>{p.x, p.y, p.z}), (std::vector<float>{0.0f, 50.0f, -200.0f}));
}

// A scene opens as a preview exactly while the ini variable "Preview" is defined.
TEST_F(EngineDataBaseLoadTest, ThePreviewVariableOpensScenesAsPreviews) {
  for (bool preview : {false, true, false}) {
    SCOPED_TRACE(preview ? "Preview defined" : "no Preview");
    if (preview) {
      sys->SetVariable("Preview", "");
    } else {
      sys->DeleteVariable("Preview");
    }
    ASSERT_TRUE(db->LoadScene("t", Files(SmallScene()))) << db->LastLoadError();
    ASSERT_NE(FindSceneServices(), nullptr);
    EXPECT_EQ(FindSceneServices()->IsPreview(), preview);
    db->UnloadScene();
  }
}

TEST_F(EngineDataBaseLoadTest, TextsLoadWhenWholeAndAnEmptyFileMeansNone) {
  ZSceneDesc scene = SmallScene();
  ZResourceDesc hello;
  hello.name = "Hello";
  hello.hasText = true;
  hello.text = "Hi there";
  scene.texts = {hello};
  ASSERT_TRUE(db->LoadScene("t", Files(scene))) << db->LastLoadError();
  EXPECT_STREQ(db->Resources().FindText("hello"), "Hi there");

  ZScenePackageFiles empty = Files(scene);
  empty.Mutable(ZSceneDataKind::kLoc).clear();
  ASSERT_TRUE(db->LoadScene("t", std::move(empty))) << db->LastLoadError();
  EXPECT_EQ(db->Resources().FindText("hello"), nullptr);

  ZScenePackageFiles cut = Files(scene);
  cut.Mutable(ZSceneDataKind::kLoc).pop_back();
  ExpectFailure(std::move(cut), "loc", "a text tree cut by a byte");
}

TEST_F(EngineDataBaseLoadTest, LoadingScreenRunsWhileARequestedPackageLoads) {
  test::ScopedScenesFolder folder;
  std::string error;
  ASSERT_TRUE(folder.Add(Files(SmallScene()), "good", error)) << error;
  db->SetNextScene("good.zip");
  db->OpenScene();
  ASSERT_TRUE(db->IsSceneLoaded()) << db->LastLoadError();
  std::vector<std::string> screen;
  for (const std::string& c : recorder.Calls())
    if (c.rfind("loading screen", 0) == 0) screen.push_back(c);
  ASSERT_GE(screen.size(), 4u);
  EXPECT_EQ(screen.front(), "loading screen start");
  EXPECT_EQ(screen.back(), "loading screen stop");
  EXPECT_EQ(screen[1], "loading screen progress 0.100");  // the package mounted
  EXPECT_EQ(screen[screen.size() - 2], "loading screen progress 0.400");
  EXPECT_EQ(screen.size() - 2, db->ShownProgress().size());
}

// A mounted package without geometry files stays mounted through the load: the wave headers
// and data it holds are measured after the geometry step and reach the sound engine.
TEST_F(EngineDataBaseLoadTest, AMountedPackageWithoutGeometryFilesKeepsItsWaveFiles) {
  ZSysFileWintel fileSystem;
  test::ScopedScenesFolder folder;
  ZScenePackageFiles files = Files(SmallScene());
  files.Remove(ZSceneDataKind::kZgf);
  files.Set(ZSceneDataKind::kWhd, std::vector<std::uint8_t>(10, 1));
  files.Set(ZSceneDataKind::kWav, std::vector<std::uint8_t>(11, 2));
  std::string error;
  ASSERT_TRUE(folder.Add(std::move(files), "heard", error)) << error;
  db->SetNextScene("heard.zip");
  db->OpenScene();
  ASSERT_TRUE(db->IsSceneLoaded()) << db->LastLoadError();
  std::vector<std::string> waves;
  for (const std::string& c : recorder.Calls())
    if (c.rfind("sound wav", 0) == 0 || c.rfind("sound whd", 0) == 0) waves.push_back(c.substr(0, 12));
  EXPECT_EQ(waves, (std::vector<std::string>{"sound whd 10", "sound wav 11"}));
}

// Every optional kind a package may hold, each with small contents of its own; with
// `collisionOctree`, the octree data carries a one-byte collision octree after its end word.
void SetEveryOptionalKind(ZScenePackageFiles& files, bool collisionOctree) {
  auto bytes = [](std::size_t n) { return std::vector<std::uint8_t>(n, 7); };
  files.Set(ZSceneDataKind::kMat, bytes(3));
  files.Set(ZSceneDataKind::kSnd, bytes(4));
  files.Set(ZSceneDataKind::kAnm, ChunkTree(1, {{4, "anim"}}));
  files.Set(ZSceneDataKind::kRmc, bytes(6));
  files.Set(ZSceneDataKind::kRmi, bytes(7));
  std::vector<std::uint8_t> oct(16, 0);
  Word(oct, 0xFFFFFFFFu);
  if (collisionOctree) oct.push_back(1);
  files.Set(ZSceneDataKind::kOct, oct);
  files.Set(ZSceneDataKind::kSgp, bytes(8));
  files.Set(ZSceneDataKind::kSgd, bytes(9));
  const std::vector<std::uint8_t> tree = ChunkTree(0x454D5054, {{1, "mesh.x"}});
  files.Set(ZSceneDataKind::kZgf, PackSceneFile(tree.data(), tree.size(), true));
  files.Set(ZSceneDataKind::kWhd, bytes(10));
  files.Set(ZSceneDataKind::kWav, bytes(11));
  files.Set(ZSceneDataKind::kCol, bytes(12));
  files.Set(ZSceneDataKind::kGst, bytes(13));
}

// Every optional kind present: each consumer is called once, in the order of the load.
TEST_F(EngineDataBaseLoadTest, EveryKindReachesItsConsumerInLoadOrder) {
  ZSceneDesc scene = SmallScene();
  scene.navigation = {1, 2, 3, 4, 5};
  scene.dynamicsBlock = {'F', 'D', 'X', 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  ZScenePackageFiles files = Files(scene);
  SetEveryOptionalKind(files, true);
  ASSERT_TRUE(db->LoadScene("t", std::move(files))) << db->LastLoadError();
  std::vector<std::string> calls;
  for (const std::string& c : recorder.Calls())
    if (c.rfind("loading screen", 0) != 0) calls.push_back(c);
  EXPECT_EQ(calls, (std::vector<std::string>{"collision clear",
                                             "navigation unload",
                                             "animation unload",  // no scene before
                                             "render textures 0",
                                             "render materials 3 capacity 131075",
                                             "collision meshes 6",
                                             "collision index 7",
                                             "sound graph 8",
                                             "render reset geometry",
                                             "sound data 4",
                                             "sound bank \"bank4\"",
                                             "sound whd 10 \"t.whd\"",
                                             "sound wav 11 \"t.wav\"",
                                             "render begin primitives",
                                             "render primitives 0",
                                             "render finish primitives 393216",
                                             "animation load 4",
                                             "navigation build 5",
                                             "collision dynamics 16",
                                             "navigation geom ids 3",
                                             "collision octree 1",
                                             "sound scene ready",
                                             "sound scene start",
                                             "render scene name \"t\""}));
}

// The files of a package, noting what the load asks of them.
class CountingSource final : public IScenePackageSource {
 public:
  explicit CountingSource(ZScenePackageFiles files) : m_files(std::move(files)) {}
  std::int64_t FileSize(ZSceneDataKind kind) const override {
    asked.push_back(std::string("size ") + GetSceneDataKindInfo(kind).extension);
    return m_files.FileSize(kind);
  }
  bool ReadFile(ZSceneDataKind kind, std::vector<std::uint8_t>& bytes, std::string& error) const override {
    asked.push_back(std::string("read ") + GetSceneDataKindInfo(kind).extension);
    return m_files.ReadFile(kind, bytes, error);
  }
  mutable std::vector<std::string> asked;

 private:
  ZScenePackageFiles m_files;
};

// Each kind is read once, when its step comes (the package's checked kinds first); the wave
// files are only measured, and the collision data and the kind without a consumer are never
// asked for.
TEST_F(EngineDataBaseLoadTest, EachKindIsReadAtItsStepAndTheUnusedOnesNever) {
  ZScenePackageFiles files = Files(SmallScene());
  SetEveryOptionalKind(files, false);
  const CountingSource source(std::move(files));
  ASSERT_TRUE(db->LoadScene("t", source)) << db->LastLoadError();
  std::vector<std::string> reads;
  for (const std::string& a : source.asked) {
    if (a.rfind("read ", 0) == 0) reads.push_back(a.substr(5));
    EXPECT_EQ(a.find("col"), std::string::npos) << a;
    EXPECT_EQ(a.find("gst"), std::string::npos) << a;
  }
  EXPECT_EQ(reads, (std::vector<std::string>{"gms", "zgf", "buf", "prp", "tex", "mat", "prm", "snd", "anm", "rmc",
                                             "rmi", "oct", "sgp", "sgd"}));
  EXPECT_NE(std::find(source.asked.begin(), source.asked.end(), "size wav"), source.asked.end());
  EXPECT_TRUE(Called("sound wav 11 \"t.wav\""));
}

// ZLIGHT is registered without a create function: a stored ZLIGHT makes no geom, its record
// still takes its place below its group, and the rest of the scene loads.
TEST_F(EngineDataBaseLoadTest, AStoredBaseLightMakesNoGeomAndTheSceneLoads) {
  ZSceneDesc scene = SmallScene();
  scene.geoms.push_back(Geom("Bare", std::int32_t(0x80800004u)));
  scene.geoms.push_back(Geom("After", 0x200002));
  ASSERT_TRUE(db->LoadScene("t", Files(scene))) << db->LastLoadError();
  EXPECT_EQ(Find("Bare"), nullptr);
  EXPECT_NE(Find("After"), nullptr);
  EXPECT_NE(Find("Room01\\Crate"), nullptr);
  const std::vector<ZGEOMREF>& refs = db->LoadedRefs();
  ASSERT_EQ(refs.size(), 5u);
  ZBaseGeom* record = db->GetGeomBuffer()->GetBaseGeom(refs[3]);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->GetGeom(), nullptr);
  EXPECT_EQ(record->GetParent(), db->GetRoot()->m_pBaseGeom);
}

// A package with as many geoms as a scene may hold loads whole (the root and the default
// camera find records too), and its whole tree is described.
TEST_F(EngineDataBaseLoadTest, APackageWithTheMostGeomsASceneMayHoldLoadsAndIsDescribed) {
  ZSceneDesc scene;
  scene.geoms.assign(kGmsMaxGeoms, Geom("", 0x200002));
  scene.geoms.back().name = "Last";
  ASSERT_TRUE(db->LoadScene("t", Files(scene))) << db->LastLoadError();
  EXPECT_EQ(db->LoadedRefs().size(), std::size_t(kGmsMaxGeoms));
  EXPECT_NE(Find("Last"), nullptr);
  EXPECT_NE(Find("DefaultCam"), nullptr);
  const std::string tree = db->DescribeTree();
  EXPECT_EQ(std::count(tree.begin(), tree.end(), '\n'), std::ptrdiff_t(kGmsMaxGeoms) + 2);  // root, camera
  EXPECT_NE(tree.find("\n  DefaultCam ZCAMERA"), std::string::npos);
}

TEST_F(EngineDataBaseLoadTest, NoRecordIsLeftTransformDirtyByTheLoad) {
  ZSceneDesc scene = SmallScene();
  ZSceneProperty position;
  position.name = "Position";
  position.type = ZSceneProperty::kVec3;
  position.vec[0] = 5;
  scene.geoms[0].children[0].properties.push_back(position);
  ASSERT_TRUE(db->LoadScene("t", Files(scene))) << db->LastLoadError();
  ZBaseGeom* record = db->GetRoot()->m_pBaseGeom;
  for (; record; db->GetRoot()->NextDescendant(record))
    EXPECT_EQ(record->m_Flags & kGeomTransformDirty, 0u) << record->GetDisplayName();
}

// The renderer hears how many standard objects stand on a flat area (prim type 11) once the
// geoms are built: other prim types, geoms that are no standard object and unknown prims do not
// count, and a scene without any makes no call.
TEST_F(EngineDataBaseLoadTest, TheRendererIsToldHowManyStandardObjectsHaveAFlatArea) {
  test::FakeRenderModule module;
  module.prims.types = {{5, 11}, {6, 11}, {7, 8}};
  using test::IntProp;
  auto flatAreaCalls = [&] {
    std::vector<std::string> out;
    for (const std::string& c : recorder.Calls())
      if (c.rfind("render flat areas", 0) == 0 || c == "sound scene ready") out.push_back(c);
    return out;
  };
  ZSceneDesc scene = SmallScene();
  scene.geoms[0].children.push_back(Geom("FloorA", s_PrimObject, {IntProp("m_iPrim", 5)}));
  scene.geoms[0].children.push_back(Geom("FloorB", s_PrimObject, {IntProp("m_iPrim", 6)}));
  scene.geoms[0].children.push_back(Geom("Mesh", s_PrimObject, {IntProp("m_iPrim", 7)}));
  scene.geoms[0].children.push_back(Geom("Unknown", s_PrimObject, {IntProp("m_iPrim", 9)}));
  scene.geoms[0].children.push_back(Geom("NotDrawn", s_PrimPlainGeom, {IntProp("m_iPrim", 5)}));
  ASSERT_TRUE(db->LoadScene("t", Files(scene))) << db->LastLoadError();
  EXPECT_EQ(flatAreaCalls(), (std::vector<std::string>{"render flat areas 2", "sound scene ready"}));

  recorder.ClearCalls();
  scene.geoms[0].children.resize(scene.geoms[0].children.size() - 5);
  scene.geoms[0].children.push_back(Geom("Mesh", s_PrimObject, {IntProp("m_iPrim", 7)}));
  ASSERT_TRUE(db->LoadScene("t", Files(scene))) << db->LastLoadError();
  EXPECT_EQ(flatAreaCalls(), (std::vector<std::string>{"sound scene ready"}));
}

// Dynamic records are built static and made dynamic once the tree stands; the roaming flag,
// dropped while building, comes back only on those that had it.
TEST_F(EngineDataBaseLoadTest, DynamicRecordsGetTheirDynamicAndRoamingFlagsBackAfterTheBuild) {
  ZSceneDesc scene = SmallScene();
  ZSceneGeomDesc drone = Geom("Drone", kObject);
  drone.flags = kGeomDynamic | kGeomRoaming | 0x1;
  ZSceneGeomDesc cart = Geom("Cart", kObject);
  cart.flags = kGeomDynamic | 0x1;
  scene.geoms[0].children.push_back(drone);
  scene.geoms[0].children.push_back(cart);
  ASSERT_TRUE(db->LoadScene("t", Files(scene))) << db->LastLoadError();
  struct Row {
    const char* path;
    std::uint32_t flags;
  };
  for (const Row& row : {Row{"Room01\\Drone", kGeomDynamic | kGeomRoaming}, Row{"Room01\\Cart", kGeomDynamic},
                         Row{"Room01\\Crate", 0}}) {
    ZGEOM* geom = Find(row.path);
    ASSERT_NE(geom, nullptr) << row.path;
    EXPECT_EQ(geom->m_pBaseGeom->m_Flags & (kGeomDynamic | kGeomRoaming), row.flags) << row.path;
  }
}

// The gms's static tables A (12-byte entries) and B (8-byte entries) reach the geom buffer as
// the level stored them.
TEST_F(EngineDataBaseLoadTest, TheStaticTablesOfTheGeomDataReachTheGeomBuffer) {
  ZScenePackageFiles files = Files(SmallScene());
  std::vector<std::uint8_t> gms = UnpackedGms(files);
  StoreLE32(gms.data() + 32, std::uint32_t(gms.size()));
  Word(gms, 2);
  for (std::uint32_t v : {11u, 12u, 13u, 21u, 22u, 23u}) Word(gms, v);
  StoreLE32(gms.data() + 36, std::uint32_t(gms.size()));
  Word(gms, 1);
  Word(gms, 31), Word(gms, 32);
  files.Set(ZSceneDataKind::kGms, PackSceneFile(gms.data(), gms.size(), false));
  ASSERT_TRUE(db->LoadScene("t", std::move(files))) << db->LastLoadError();
  std::uint32_t countA = 0, countB = 0;
  const std::uint8_t* a = db->GetGeomBuffer()->StaticTableA(countA);
  const std::uint8_t* b = db->GetGeomBuffer()->StaticTableB(countB);
  ASSERT_EQ(countA, 2u);
  ASSERT_EQ(countB, 1u);
  EXPECT_EQ(LoadLE32(a + 12), 21u);
  EXPECT_EQ(LoadLE32(a + 20), 23u);
  EXPECT_EQ(LoadLE32(b + 4), 32u);
}

// A collision database that claims more bytes of a block than the octree data has left is not
// believed: the load fails instead of reading on past the end.
TEST_F(EngineDataBaseLoadTest, ACollisionDatabaseClaimingBytesPastTheEndFailsTheLoad) {
  class OverClaiming final : public ISceneCollision {
   public:
    void LoadMeshes(const std::uint8_t*, std::size_t) override {}
    void LoadMeshIndex(const std::uint8_t*, std::size_t) override {}
    std::size_t ConsumeOctreeBlock(const std::uint8_t*, std::size_t remaining) override { return remaining + 1; }
    void LoadOctree(const std::uint8_t*, std::size_t) override { ++octrees; }
    bool LoadDynamicsExtensions(const std::uint8_t*, std::size_t) override { return true; }
    void Clear() override {}
    int octrees = 0;
  } collision;
  ZSceneSubsystems parts = recorder.All(true);
  parts.collision = &collision;
  db.reset();
  db = std::make_unique<ZEngineDataBase>("t", &parts);
  std::vector<std::uint8_t> oct;
  Word(oct, 0), Word(oct, 0), Word(oct, 0), Word(oct, 0);
  Word(oct, 3), oct.insert(oct.end(), {1, 2, 3});
  Word(oct, 0xFFFFFFFFu);
  ZScenePackageFiles files = Files(SmallScene());
  files.Set(ZSceneDataKind::kOct, oct);
  ExpectFailure(std::move(files), "oct", "a block claimed past the end");
  EXPECT_NE(db->LastLoadError().find("collision block at offset 16 is refused"), std::string::npos)
      << db->LastLoadError();
  EXPECT_EQ(collision.octrees, 0);
  db.reset();  // before the collision database it was given goes
}

// The event block is three times the scene's stored event bytes plus a margin; two missions
// known to run more events than their data says get their own margins.
TEST_F(EngineDataBaseLoadTest, TheEventBlockIsSizedFromTheEventBytesAndTheMission) {
  ZScenePackageFiles files = Files(SmallScene());
  std::vector<std::uint8_t> gms = UnpackedGms(files);
  // The stored event bytes must fit the scene data block, so they stay small here.
  const std::uint32_t kEventBytes = 48;
  StoreLE32(gms.data() + 7 * 4, kEventBytes);
  struct Case {
    const char* path;
    std::uint32_t margin;
  };
  for (const Case& c : {Case{"levels\\m01_main.zip", 0x57800}, Case{"levels\\M10_MAIN.zip", 0x70800},
                        Case{"levels\\m09_main.zip", 0x53000}}) {
    db = NewDataBase(c.path);
    ZScenePackageFiles withEvents = Files(SmallScene());
    withEvents.Set(ZSceneDataKind::kGms, PackSceneFile(gms.data(), gms.size(), false));
    ASSERT_TRUE(db->LoadScene("t", std::move(withEvents))) << c.path << ": " << db->LastLoadError();
    EXPECT_EQ(db->GetGeomBuffer()->Events().BlockSize(), 3 * (kEventBytes + c.margin)) << c.path;
  }
}

// Controllers, like geoms, are numbered per class in load order, afresh by every load.
TEST_F(EngineDataBaseLoadTest, ControllersGetInstanceNumbersOfTheirClassAfreshEachLoad) {
  ZSceneDesc scene = SmallScene();
  ZSceneControllerDesc numbered;
  numbered.className = "NumberedController";
  scene.geoms[0].children[0].controllers = {numbered};
  scene.geoms[0].children[1].controllers = {numbered, numbered};
  for (int load = 0; load < 2; ++load) {
    s_ControllerNumbers.clear();
    ASSERT_TRUE(db->LoadScene("t", Files(scene))) << db->LastLoadError();
    EXPECT_EQ(s_ControllerNumbers, (std::vector<int>{0, 1, 2})) << load;
  }
}

// The records and geom memory are sized from the class table, so a class table that counts
// fewer geoms than the geom list holds is refused before anything is built from it.
TEST_F(EngineDataBaseLoadTest, AClassTableThatUndercountsTheGeomsFailsTheLoad) {
  ZSceneDesc scene = SmallScene();
  for (int i = 0; i < 2600; ++i) scene.geoms[0].children.push_back(Geom("Pebble", kObject));  // past the slack
  ZScenePackageFiles files = Files(scene);
  std::vector<std::uint8_t> gms = UnpackedGms(files);
  const std::uint32_t classes = LoadLE32(gms.data() + 4 * 4);
  const std::uint32_t count = LoadLE32(gms.data() + classes);
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::size_t entry = classes + 4 + std::size_t(i) * 12;
    StoreLE32(gms.data() + entry + 4, 1);  // instances
    StoreLE32(gms.data() + entry + 8, 0);  // static
  }
  files.Set(ZSceneDataKind::kGms, PackSceneFile(gms.data(), gms.size(), false));
  ExpectFailure(std::move(files), "gms", "an undercounting class table");
  EXPECT_NE(db->LastLoadError().find("the class table counts 1 geoms of class 0x200002, the geom list has 2601"),
            std::string::npos)
      << db->LastLoadError();
}

}  // namespace
}  // namespace vq
