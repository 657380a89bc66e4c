/*
 * Drives a render entry table with scene records and in-memory prims. A record leads through the
 * registered factories to one entry; PrepareItems gives that entry items, each with an instance of
 * a render object that is shared by prim unless asked to be unique. Collected entries survive a
 * purge, which also ends their frame; the others are deleted, along with waiting instances and
 * render objects no longer used. The record's entry index and flag must stay in step with the
 * table, so the tests read both sides. Entries point at records, so the main fixture releases them
 * before it deletes the root geom.
 */
#include "engine/drawing/entry/ZRenderEntryTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "common/basic/ZLog.h"
#include "engine/drawing/_wintel/renderd3d/ZRenderEntryD3D.h"
#include "engine/drawing/entry/ZRenderEntryFactory.h"
#include "engine/drawing/entry/ZRenderEntryGeom.h"
#include "engine/drawing/entry/ZRenderEntryLight.h"
#include "engine/drawing/entry/ZRenderEntryRoom.h"
#include "engine/drawing/prim/ZPrimControlWintel.h"
#include "engine/enginedata/database/ZEngineGeomControl.h"
#include "engine/enginedata/database/ZSceneSubsystems.h"
#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "engine/geomsbase/groups/ZROOM.h"
#include "engine/geomsbase/lights/ZLIGHTKinds.h"
#include "engine/geomsextend/animation/linked/ZLNKOBJ.h"
#include "tests/engine/drawing/entry/EntryTestSupport.h"
#include "tests/engine/geomsbase/SceneTestFixtures.h"

namespace vq {
namespace {

constexpr std::int32_t kEntryGeomConstant = 0x7E2003A1;  // base ZSTDOBJ

// A geom whose render answers the test sets; it records the messages it receives.
class EntryGeom : public ZGEOM {
  VQ_GEOM_CLASS(EntryGeom)
 public:
  void UpdateBounds() override {}
  bool HasCustomDraw() const override { return customDraw; }
  bool NeedsRenderFlag2() const override { return perItem; }
  int GetRenderByte() const override { return renderByte; }
  int GetDrawPriority() const override { return priority; }
  // True is a veto for an item whose levels overlap vetoLevels; with vetoLevels 0 nothing is
  // refused.
  bool RenderQuery58(std::uint32_t levels, std::uint32_t) override { return (levels & vetoLevels) != 0; }
  bool HandleMessage(std::uint32_t message, std::uint32_t data, ZGEOM* sender) override {
    messages.push_back(message);
    return ZGEOM::HandleMessage(message, data, sender);
  }
  bool customDraw = false;
  bool perItem = false;
  int renderByte = 0;
  int priority = 7;
  std::uint32_t vetoLevels = 0;
  std::vector<std::uint32_t> messages;
};

// Ties the constant, name, size and base class to the function that creates the geom, so that
// MakeGeomOf can build an EntryGeom from kEntryGeomConstant.
ZGeomClassEntry s_EntryGeom(kEntryGeomConstant,
                            ZGeomClassInfo("EntryGeom", sizeof(EntryGeom), "ZSTDOBJ", kEntryGeomConstant),
                            &CreateGeomOfClass<EntryGeom>);
ZGeomClassEntry& EntryGeom::StaticClassEntry() { return s_EntryGeom; }

test::SceneSizes EntryScene() {
  test::SceneSizes s;
  s.recordBytes = 256 * kBaseGeomStride;
  s.geomBytes = 1u << 20;
  s.listBytes = 1u << 14;
  return s;
}

class RenderEntryTableTest : public test::SceneTest {
 protected:
  RenderEntryTableTest() : SceneTest(EntryScene()) {
    RegisterRenderEntriesD3D();
    root = static_cast<ZROOM*>(MakeGeomOf(geomclass::ZROOM.classConstant, "ROOT"));
    scene->SetRootGeom(root);
  }
  // Members are destroyed in reverse, prims before table. Releasing the entries here lets them go
  // while their prims and records still exist; the table's own destructor then finds nothing left.
  ~RenderEntryTableTest() override {
    table.ReleaseAllEntries();
    ZGEOM::DeleteGeom(root);
  }

  // The prim is stored before an entry is made, since the factories choose by the prim's model as
  // well as by the class.
  EntryGeom* Geom(const char* name, PrimRef prim) {
    auto* geom = static_cast<EntryGeom*>(MakeGeomOf(kEntryGeomConstant, name));
    geom->GetBaseGeom()->m_RenderPrim = prim;
    return geom;
  }
  ZBaseGeom* Record(std::int32_t cls, const char* name, ZGROUP* parent = nullptr) {
    ZGEOM* geom = MakeGeomOf(cls, name);
    if (parent) parent->AddChild(geom->GetBaseGeom(), 0);
    return geom->GetBaseGeom();
  }

  test::TestEntryTable table;
  test::EntryPrims prims;
  ZROOM* root;
};

TEST_F(RenderEntryTableTest, FactoriesMakeTheKindOfEachRecord) {
  const PrimRef plain = prims.AddModel({prims.AddMesh({})});
  // This model differs from the plain one in nothing but flag 0x10, and that turns the entry from
  // a geom into a reflector.
  const PrimRef mirror = prims.AddModel({prims.AddMesh({})}, nullptr, 0x10);
  const PrimRef skinned = prims.AddModel({prims.AddMesh({})}, nullptr, 0x01);  // a model with bones
  const PrimRef rigid = prims.AddModel({prims.AddMesh({})}, nullptr, 0x04);    // meshes hung on bones
  // 0x21 combines the bone bit 0x01 with 0x20. The entry keeps the geom kind but also joins the
  // environment list.
  const PrimRef reflective = prims.AddModel({prims.AddMesh({})}, nullptr, 0x21);
  const struct {
    const char* name;
    std::int32_t cls;
    PrimRef prim;
    int kind;  // -1: no entry
    bool environment = false;  // joins list 3
    bool rigidBones = false;
  } cases[] = {
      {"plain object", kEntryGeomConstant, plain, kRenderEntryGeom},
      {"object with a render-to-texture model", kEntryGeomConstant, mirror, kRenderEntryReflector, true},
      {"camera", geomclass::ZCAMERA.classConstant, 0, kRenderEntryCamera},
      {"light", ZOMNILIGHT::StaticClassEntry().classConstant, 0, kRenderEntryLight},
      {"environment sampler", geomclass::ZEnvSampler.classConstant, 0, kRenderEntryEnvSampler, true},
      {"room", geomclass::ZROOM.classConstant, 0, kRenderEntryRoom},
      {"linked object without bones", ZLNKOBJ::kClassConstant, plain, -1},
      {"linked object with bones", ZLNKOBJ::kClassConstant, skinned, kRenderEntryGeom},
      {"linked object with rigid bones", ZLNKOBJ::kClassConstant, rigid, kRenderEntryGeom, false, true},
      {"reflective linked object", ZLNKOBJ::kClassConstant, reflective, kRenderEntryGeom, true},
      {"object with bones", kEntryGeomConstant, skinned, kRenderEntryGeom},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ZBaseGeom* record = Record(c.cls, c.name);
    record->m_RenderPrim = c.prim;
    ZRenderEntry* entry = table.GetOrCreateEntry(record, nullptr);
    if (c.kind < 0) {
      // A refusal leaves the record's index at 0, which stands for no entry.
      EXPECT_EQ(entry, nullptr);
      EXPECT_EQ(record->m_RenderEntry, 0);
      continue;
    }
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->GetKind(), c.kind);
    EXPECT_EQ((entry->GetListMask() & entrylist::kEnvironment) != 0, c.environment);
    EXPECT_EQ(dynamic_cast<ZRenderEntryBonesRigidD3D*>(entry) != nullptr, c.rigidBones);
    // Only a linked object's entry has bones and joins the skinned list.
    const bool bones = c.cls == ZLNKOBJ::kClassConstant;
    // The same skinned prim on an ordinary object gives no bones, so class and model decide
    // together.
    EXPECT_EQ((entry->GetFlags() & entryflag::kHasBones) != 0, bones);
    EXPECT_EQ((entry->GetListMask() & entrylist::kSkinned) != 0, bones);
    EXPECT_EQ(entry->GetBaseGeom(), record);
    EXPECT_NE(record->m_RenderEntry, 0);
    EXPECT_EQ(table.GetEntryOfRecord(record), entry);
    EXPECT_TRUE(entry->GetFlags() & entryflag::kIndexed);
    EXPECT_TRUE(record->GetFlags() & entryrecord::kHasRenderEntry);
    EXPECT_EQ(table.GetOrCreateEntry(record, nullptr), entry) << "one entry per record";
  }
  const PrimRef sprite = prims.AddSprite();
  // Made from a prim with no record behind it, so no record index leads to it and kIndexed stays
  // clear.
  ZRenderEntry* keyed = table.CreateKeyedEntry(sprite);
  ASSERT_NE(keyed, nullptr);
  EXPECT_EQ(keyed->GetKind(), kRenderEntrySprite);
  EXPECT_FALSE(keyed->GetFlags() & entryflag::kIndexed);

  // Walk order: the room factory first, the plain geom factory last.
  std::vector<std::string> names;
  for (ZRenderEntryFactory* f = GetRenderEntryFactories(); f; f = f->m_pNext) names.push_back(f->m_pName);
  EXPECT_EQ(names, (std::vector<std::string>{"room", "deformer", "reflector", "env sampler", "sprite", "light",
                                             "camera", "rigid bones", "bones", "geom"}));
  RegisterRenderEntriesD3D();
  std::size_t again = 0;
  for (ZRenderEntryFactory* f = GetRenderEntryFactories(); f; f = f->m_pNext) ++again;
  EXPECT_EQ(again, names.size()) << "registering twice lists nothing twice";
}

// A character at a distance where objects have left their finest level keeps it: skinned
// entries read the characters' table.
TEST_F(RenderEntryTableTest, ACharacterTakesItsLevelOfDetailFromTheCharacterTable) {
  // The object table reaches a new level every 4 steps and the character table every 16. At
  // distance 10 that is 10 / 4 = 2, bit 2, against 10 / 16 = 0, bit 0; at 40 the object's 10 is
  // capped to 7 and the character has 2.
  for (int i = 0; i < 256; ++i) {
    table.lod[i] = std::uint8_t(std::min(i / 4, 7));
    table.characterLod[i] = std::uint8_t(std::min(i / 16, 6));
  }
  const PrimRef skinned = prims.AddModel({prims.AddMesh({})}, nullptr, 0x01);
  ZBaseGeom* character = Record(ZLNKOBJ::kClassConstant, "character");
  ZBaseGeom* object = Record(kEntryGeomConstant, "object");
  character->m_RenderPrim = object->m_RenderPrim = skinned;
  ZRenderEntry* characterEntry = table.GetOrCreateEntry(character, nullptr);
  ZRenderEntry* objectEntry = table.GetOrCreateEntry(object, nullptr);
  ASSERT_NE(characterEntry, nullptr);
  ASSERT_NE(objectEntry, nullptr);
  const struct {
    float distance;
    std::uint32_t character, object;
  } cases[] = {{2, 1u << 0, 1u << 0}, {10, 1u << 0, 1u << 2}, {40, 1u << 2, 1u << 7}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.distance);
    ZLodRequest request;
    // Both records stand at the origin, so the view's z is the distance itself.
    request.m_vViewPosition = ZVec3{0, 0, c.distance};
    request.m_fScale = 1.0f;
    characterEntry->ComputeLod(request);
    EXPECT_EQ(request.m_lLevelMask, c.character);
    EXPECT_FLOAT_EQ(request.m_fDistance, c.distance);
    objectEntry->ComputeLod(request);
    EXPECT_EQ(request.m_lLevelMask, c.object);
  }
}

TEST_F(RenderEntryTableTest, TheRecordShapesItsEntry) {
  const PrimRef mesh = prims.AddMesh({.levels = 1});
  // Its level mask 4 does not overlap the request's mask 1 used below, so just an entry with a
  // fixed mask can pick it.
  const PrimRef far = prims.AddMesh({.levels = 4});
  const PrimRef model = prims.AddModel({mesh, far});
  table.materials[mesh] = {0xFu, 0.0f};

  EntryGeom* plain = Geom("plain", model);
  EntryGeom* special = Geom("special", model);
  special->customDraw = true;
  // A render byte of 4 gives the entry a fixed level mask, which matches the far mesh and not the
  // first one.
  special->renderByte = 4;
  special->priority = 9;
  special->SetRenderNotify(true);
  special->GetBaseGeom()->m_Flags |= entryrecord::kRenderable;

  ZRenderEntry* a = table.GetOrCreateEntry(plain->GetBaseGeom(), nullptr);
  ZRenderEntry* b = table.GetOrCreateEntry(special->GetBaseGeom(), nullptr);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->GetListMask(), 0u);
  EXPECT_EQ(b->GetListMask(), entrylist::kCustomDraw);
  EXPECT_EQ(a->GetViewLayerOverride(), 0u);
  EXPECT_EQ(b->GetViewLayerOverride(), kEntryForegroundLayer);
  EXPECT_EQ(special->messages, std::vector<std::uint32_t>{kGeomMessageEntryMade});

  ZLodRequest request;
  request.m_lLevelMask = 1;
  a->PrepareItems(request);
  b->PrepareItems(request);
  ASSERT_EQ(a->GetItemCount(), 1);
  // The material gives 0xF; the item ends with 0x3, so 0x8 is absent as well as 0x4.
  EXPECT_EQ(a->GetItem(0)->m_lFlags, 0x3u) << "a record without flag 0x10000 clears bit 2";
  ASSERT_EQ(b->GetItemCount(), 1);
  EXPECT_EQ(b->GetItem(0)->m_pInstance->GetObject()->GetPrim(), far) << "the fixed level mask picks the items";
  EXPECT_EQ(b->GetItem(0)->m_nLayerMask, kEntryForegroundLayer);

  // The record is cleared at once and the geom is told now; deleting the entry is left to the
  // purge.
  table.RemoveEntryOfGeom(special->GetBaseGeom());
  EXPECT_EQ(special->GetBaseGeom()->m_RenderEntry, 0);
  EXPECT_FALSE(special->GetBaseGeom()->GetFlags() & entryrecord::kHasRenderEntry);
  EXPECT_EQ(special->messages, (std::vector<std::uint32_t>{kGeomMessageEntryMade, kGeomMessageEntryRemoved}));
  EXPECT_EQ(table.GetEntryCount(), 2u) << "the detached entry waits for the purge";
  table.PurgeUncollectedEntries();
  EXPECT_EQ(special->messages.size(), 2u) << "the purge does not tell the geom again";
  // Neither entry was marked as collected, so the purge takes the plain one as well.
  EXPECT_EQ(table.GetEntryCount(), 0u);
}

TEST_F(RenderEntryTableTest, PerItemQueriesUseEveryLevelAndLetTheGeomVeto) {
  const PrimRef near = prims.AddMesh({.levels = 1});
  const PrimRef far = prims.AddMesh({.levels = 2});
  EntryGeom* geom = Geom("queried", prims.AddModel({near, far}));
  // With this set, items are built for all levels and the geom is then asked about them.
  geom->perItem = true;
  geom->vetoLevels = 2;
  ZRenderEntry* entry = table.GetOrCreateEntry(geom->GetBaseGeom(), nullptr);
  ZRenderItem* out[4];
  ZLodRequest request;
  request.m_vViewPosition = {0, 0, 1};
  // The zeroed table would name level 0 alone, yet both meshes get items. The geom then vetoes the
  // item of level mask 2, which leaves the near mesh as the single result.
  ASSERT_EQ(entry->CollectItems(out, 4, request), 1);
  EXPECT_EQ(entry->GetCurLevels(), 255);
  EXPECT_EQ(entry->GetItemCount(), 2);
  EXPECT_EQ(out[0]->m_pInstance->GetObject()->GetPrim(), near);
}

TEST_F(RenderEntryTableTest, PurgeDeletesUncollectedEntriesAndEndsTheFrameOfTheOthers) {
  const PrimRef model = prims.AddModel({prims.AddMesh({})});
  EntryGeom* kept = Geom("kept", model);
  EntryGeom* dropped = Geom("dropped", model);
  ZRenderEntry* a = table.GetOrCreateEntry(kept->GetBaseGeom(), nullptr);
  ZRenderEntry* b = table.GetOrCreateEntry(dropped->GetBaseGeom(), nullptr);
  ZLodRequest request;
  request.m_lLevelMask = 1;
  a->PrepareItems(request);
  b->PrepareItems(request);
  EXPECT_EQ(table.GetRenderObjectCount(), 1u) << "one shared render object for the prim";
  // Set by hand in place of a collection by a view; the purge keeps entries by this flag and
  // clears it.
  a->SetFlagBits(entryflag::kCollected);
  table.PurgeUncollectedEntries();
  EXPECT_EQ(table.GetEntryCount(), 1u);
  EXPECT_EQ(table.GetEntryOfRecord(kept->GetBaseGeom()), a);
  EXPECT_FALSE(a->GetFlags() & entryflag::kCollected) << "the survivor ended its frame";
  // Ending the frame moved the mask 1 of current levels to the previous ones.
  EXPECT_EQ(a->GetPrevLevels(), 1);
  EXPECT_EQ(dropped->GetBaseGeom()->m_RenderEntry, 0);
  EXPECT_EQ(table.GetPendingCount(), 0u);
  // Just the dropped entry's instance goes; the shared render object stays because the kept entry
  // still uses it.
  EXPECT_EQ(table.instancesDeleted, 1);

  // Next frame nobody collects: the entry goes, then its render object.
  table.PurgeUncollectedEntries();
  EXPECT_EQ(table.GetEntryCount(), 0u);
  EXPECT_EQ(table.GetRenderObjectCount(), 0u);
  EXPECT_EQ(table.objectsDeleted, 1);
  ZRenderEntry* again = table.GetOrCreateEntry(dropped->GetBaseGeom(), nullptr);
  ASSERT_NE(again, nullptr);
  EXPECT_NE(dropped->GetBaseGeom()->m_RenderEntry, 0);
}

// The renderer side of the scene's deletion report, as a module passes it to each of its draw
// objects: an empty one first (the index the record holds is not its own), then the table.
class TableRender final : public ISceneRender {
 public:
  explicit TableRender(ZRenderEntryTable& table) : m_Table(table) {}
  // Both tables are told, and the first has never seen the record. It must leave the record's
  // index alone, or the second could not find its entry.
  void RemoveEntryOfGeom(ZBaseGeom* record) override {
    ++removed;
    m_Other.RemoveEntryOfGeom(record);
    m_Table.RemoveEntryOfGeom(record);
  }
  void SetSceneName(const char*) override {}
  bool LoadTextures(const std::uint8_t*, std::size_t, std::string&) override { return true; }
  bool LoadMaterials(const std::uint8_t*, std::size_t, std::size_t, std::string&,
                     const std::function<void(float)>&) override {
    return true;
  }
  void BeginPrimitives() override {}
  std::size_t PreparePrimitives(const std::uint8_t*, std::size_t size) override { return size; }
  void FinishPrimitives(std::size_t) override {}
  void ResetGeometryMemory() override {}
  void PurgeResource(std::uint32_t) override {}
  void CreateFlatAreas(int) override {}
  void ReleaseScene() override {}
  int removed = 0;

 private:
  ZRenderEntryTable& m_Table;
  test::TestEntryTable m_Other;
};

// An entry whose geom the scene deletes lets go of its record as the record goes (the scene's
// geom control reports the deletion to the renderer), and goes with the purge; the entry of a
// geom that stays keeps its record.
TEST_F(RenderEntryTableTest, AnEntryLetsGoOfARecordTheSceneDeleted) {
  TableRender render(table);
  ZEngineGeomControl control;
  // The lambda holds the renderer by reference; that object is declared before the control and so
  // outlives it.
  control.SetSceneRender([&render] { return &render; });
  const PrimRef model = prims.AddModel({prims.AddMesh({})});
  EntryGeom* kept = Geom("kept", model);
  EntryGeom* deleted = Geom("deleted", model);
  ZRenderEntry* keptEntry = table.GetOrCreateEntry(kept->GetBaseGeom(), nullptr);
  ZRenderEntry* deletedEntry = table.GetOrCreateEntry(deleted->GetBaseGeom(), nullptr);
  ASSERT_NE(keptEntry, nullptr);
  ASSERT_NE(deletedEntry, nullptr);
  // The deletion travels from the geom control through the lambda to RemoveEntryOfGeom, which
  // clears the entry's record pointer. The entry object itself lives on until the purge, so the
  // checks that follow may still read it.
  ZGEOM::DeleteGeom(deleted);
  EXPECT_EQ(render.removed, 1);
  EXPECT_EQ(deletedEntry->GetBaseGeom(), nullptr);
  EXPECT_EQ(keptEntry->GetBaseGeom(), kept->GetBaseGeom());
  // The freed slot's next record starts without an entry.
  EntryGeom* next = Geom("next", model);
  EXPECT_EQ(table.GetEntryOfRecord(next->GetBaseGeom()), nullptr);
  // Marks the kept entry, so that the purge takes the deleted geom's entry alone and the count
  // falls from 2 to 1.
  keptEntry->SetFlagBits(entryflag::kCollected);
  table.PurgeUncollectedEntries();
  EXPECT_EQ(table.GetEntryCount(), 1u);
  EXPECT_EQ(table.GetEntryOfRecord(kept->GetBaseGeom()), keptEntry);
}

// Released instances wait and are deleted in batches of 512, at the latest by the purge.
TEST_F(RenderEntryTableTest, PendingDeletesOverFrames) {
  const PrimRef mesh = prims.AddMesh({});
  // A full batch is deleted when one more release needs a place. With 513 releases the last one
  // forces out 512 and waits itself; with 1100, batches go at the 513th and the 1025th, leaving 76
  // for the purge. The purge adds nothing to the batch count, so the second frame of that row
  // still expects 2.
  const struct {
    const char* name;
    std::vector<int> releasesPerFrame;  // instances released, then a purge, per frame
    std::vector<int> deletedBeforePurge;
    std::vector<int> batches;
  } cases[] = {
      {"a few each frame", {3, 2}, {0, 3}, {0, 0}},
      {"exactly a batch", {512}, {0}, {0}},
      {"one past a batch", {513}, {512}, {1}},
      {"two batches and some", {1100, 1}, {1024, 1100}, {2, 2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh table per row, so the counters, which run on across frames, start at 0.
    test::TestEntryTable t;
    for (std::size_t f = 0; f < c.releasesPerFrame.size(); ++f) {
      std::vector<ZRenderItem*> items;
      for (int i = 0; i < c.releasesPerFrame[f]; ++i) {
        items.push_back(t.CreateRenderObjectInstance(mesh, nullptr, nullptr, false));
        ASSERT_NE(items.back(), nullptr);
        // Handles go back to the pool at once, so a frame may release more than the pool holds.
        t.ReleaseRenderObjectInstance(items.back());
      }
      EXPECT_EQ(t.instancesDeleted, c.deletedBeforePurge[f]);
      EXPECT_EQ(t.batches, c.batches[f]);
      EXPECT_LE(t.GetPendingCount(), test::TestEntryTable::kMaxPending);
      t.PurgeUncollectedEntries();
      EXPECT_EQ(t.GetPendingCount(), 0u);
      EXPECT_EQ(t.GetHandlesInUse(), 0u);
    }
  }
}

TEST_F(RenderEntryTableTest, SharedAndUniqueRenderObjectsAndAnExhaustedHandlePool) {
  const PrimRef mesh = prims.AddMesh({});
  ZRenderItem* a = table.CreateRenderObjectInstance(mesh, nullptr, nullptr, false);
  ZRenderItem* b = table.CreateRenderObjectInstance(mesh, nullptr, nullptr, false);
  // The last argument asks for a render object of its own instead of the shared one for this prim.
  ZRenderItem* u = table.CreateRenderObjectInstance(mesh, nullptr, nullptr, true);
  EXPECT_EQ(a->m_pInstance->GetObject(), b->m_pInstance->GetObject());
  EXPECT_NE(u->m_pInstance->GetObject(), a->m_pInstance->GetObject());
  EXPECT_EQ(table.GetRenderObjectCount(), 1u) << "a unique object stays out of the map";
  // The releases come before the purge: after it no instance waits any more, and the objects
  // without users are gone too, here one shared and one unique.
  table.ReleaseRenderObjectInstance(u);
  table.ReleaseRenderObjectInstance(a);
  table.ReleaseRenderObjectInstance(b);
  table.PurgeUncollectedEntries();
  EXPECT_EQ(table.objectsDeleted, 2) << "the unique object went with its instance";

  std::vector<ZRenderItem*> held;
  // The releases above gave their handles back, so the whole pool can be taken, all on one shared
  // render object.
  for (std::uint32_t i = 0; i < test::TestEntryTable::kHandles; ++i) {
    held.push_back(table.CreateRenderObjectInstance(mesh, nullptr, nullptr, false));
    ASSERT_NE(held.back(), nullptr);
  }
  std::vector<std::string> log;
  // The sink is a plain function, so the vector travels through the user pointer. The earlier sink
  // is put back straight after the call under test, before the vector goes out of scope.
  LogSink previous = SetLogSink([](const char* text, void* user) { static_cast<std::vector<std::string>*>(user)->push_back(text); }, &log);
  const int objects = table.objectsMade;
  // A new prim is used because a known one would reuse its shared object and leave objectsMade
  // unchanged in either case.
  EXPECT_EQ(table.CreateRenderObjectInstance(prims.AddMesh({}), nullptr, nullptr, false), nullptr);
  SetLogSink(previous);
  EXPECT_EQ(table.objectsMade, objects) << "nothing is made for a handle that cannot be had";
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find("4096"), std::string::npos);
  for (ZRenderItem* item : held) table.ReleaseRenderObjectInstance(item);
}

TEST_F(RenderEntryTableTest, ReleaseAllEntriesDeletesEverything) {
  const PrimRef model = prims.AddModel({prims.AddMesh({}), prims.AddMesh({})});
  std::vector<ZBaseGeom*> records;
  for (const char* name : {"a", "b", "c"}) {
    records.push_back(Geom(name, model)->GetBaseGeom());
    ZRenderEntry* entry = table.GetOrCreateEntry(records.back(), nullptr);
    ZLodRequest request;
    request.m_lLevelMask = 1;
    entry->PrepareItems(request);
  }
  ASSERT_NE(table.CreateKeyedEntry(prims.AddSprite()), nullptr);
  // Three entries with two meshes each and the sprite entry's one item: 3 * 2 + 1 = 7. The keyed
  // entry has its item without a call to PrepareItems.
  EXPECT_EQ(table.GetHandlesInUse(), 7u);
  table.ReleaseAllEntries();
  EXPECT_EQ(table.GetEntryCount(), 0u);
  EXPECT_EQ(table.GetHandlesInUse(), 0u);
  EXPECT_EQ(table.GetPendingCount(), 0u);
  EXPECT_EQ(table.GetRenderObjectCount(), 0u);
  EXPECT_EQ(table.instancesDeleted, 7);
  EXPECT_EQ(table.objectsDeleted, table.objectsMade);
  for (ZBaseGeom* record : records) {
    EXPECT_EQ(record->m_RenderEntry, 0);
    EXPECT_FALSE(record->GetFlags() & entryrecord::kHasRenderEntry);
  }
  EXPECT_NE(table.GetOrCreateEntry(records[0], nullptr), nullptr) << "the table works on after a release";
}

TEST_F(RenderEntryTableTest, DecalPrimsBecomeDynamicItemsThatSurviveLevelChanges) {
  const PrimRef mesh = prims.AddMesh({.levels = 1});
  const PrimRef decal = prims.AddMesh({.levels = 1, .layers = 4});
  table.decals = {decal};
  EntryGeom* geom = Geom("marked", prims.AddModel({mesh}));
  geom->GetBaseGeom()->m_Flags |= entryrecord::kHasDecals;
  ZRenderEntry* entry = table.GetOrCreateEntry(geom->GetBaseGeom(), nullptr);
  ZLodRequest request;
  request.m_lLevelMask = 1;
  entry->PrepareItems(request);
  // The mesh item comes first and the decal after it, marked dynamic so that level changes pass it
  // by.
  ASSERT_EQ(entry->GetItemCount(), 2);
  EXPECT_EQ(entry->GetItem(1)->m_nDynamic, 1);
  EXPECT_EQ(entry->GetItem(1)->m_nLayerMask, 4);
  EXPECT_FALSE(entry->GetState() & entrystate::kHasDecals);
  // One call moves level 0 from the current to the previous levels; the next leaves it in neither,
  // and then the mesh item can go.
  entry->EndFrame();
  entry->EndFrame();  // level 0 out of use: the mesh item goes, the decal stays
  ASSERT_EQ(entry->GetItemCount(), 1);
  EXPECT_EQ(entry->GetItem(0)->m_pInstance->GetObject()->GetPrim(), decal);
  entry->RebuildItems();
  EXPECT_EQ(entry->GetItemCount(), 1) << "a rebuild replaces the decal items, it does not add to them";
}

TEST_F(RenderEntryTableTest, RoomEntryListsItsDrawnRecordsLightsLast) {
  ZROOM* room = static_cast<ZROOM*>(MakeGeomOf(geomclass::ZROOM.classConstant, "hall"));
  root->AddChild(room->GetBaseGeom(), 0);
  // The lamp joins no static list: the room names it among its lights.
  ZBaseGeom* lamp = Record(ZOMNILIGHT::StaticClassEntry().classConstant, "lamp", room);
  ZBaseGeom* chair = Record(kEntryGeomConstant, "chair", room);
  ZBaseGeom* desk = Record(kEntryGeomConstant, "desk", room);
  ZBaseGeom* hidden = Record(kEntryGeomConstant, "hidden", room);
  // Hidden records are left out, so three of the four children are listed.
  hidden->SetHidden(true);
  chair->SetPosition(ZVec3{1, 2, 3});
  chair->GetGeom()->SetEventListBit1(true);  // updated every frame

  std::vector<ZBaseGeom*> records;
  int lights = 0;
  // Works on the record alone, without a table or an entry, so the gathered order can be checked
  // before the entry is built.
  ASSERT_TRUE(ZRenderEntryRoom::CollectRoomItems(room->GetBaseGeom(), records, lights));
  EXPECT_EQ(lights, 1);
  EXPECT_EQ(records, (std::vector<ZBaseGeom*>{chair, desk, lamp})) << "the light after the drawables";

  ZRenderEntry* entry = table.GetOrCreateEntry(room->GetBaseGeom(), nullptr);
  ASSERT_NE(entry, nullptr);
  auto* roomEntry = static_cast<ZRenderEntryRoom*>(entry);
  ASSERT_EQ(roomEntry->GetRoomItemCount(), 3);
  EXPECT_EQ(roomEntry->GetRoomLightCount(), 1);
  EXPECT_EQ(roomEntry->GetMovingItemCount(), 1);
  // A reference into the entry's own item list, so the later checks see the positions as
  // UpdateMovingItems rewrites them.
  const ZVisibleItem& moving = roomEntry->GetRoomItems()[0];
  ASSERT_EQ(moving.m_pRecord, chair);
  EXPECT_FLOAT_EQ(moving.m_vPosition.y, 2.0f);

  // Moving items are placed again once per frame.
  chair->SetPosition(ZVec3{1, 5, 3});
  roomEntry->UpdateMovingItems();
  EXPECT_FLOAT_EQ(moving.m_vPosition.y, 5.0f);
  chair->SetPosition(ZVec3{1, 7, 3});
  roomEntry->UpdateMovingItems();
  EXPECT_FLOAT_EQ(moving.m_vPosition.y, 5.0f) << "a second call in the same frame does nothing";
  // The mark keeps the entry alive through the purge, which ends its frame and so lets the next
  // update work again. Without it roomEntry would point at a deleted entry.
  entry->SetFlagBits(entryflag::kCollected);
  table.PurgeUncollectedEntries();
  roomEntry->UpdateMovingItems();
  EXPECT_FLOAT_EQ(moving.m_vPosition.y, 7.0f);
}

TEST_F(RenderEntryTableTest, CameraFollowsItsGeomAndLightJoinsOnlyTheLightList) {
  ZBaseGeom* camera = Record(geomclass::ZCAMERA.classConstant, "cam", root);
  camera->SetPosition(ZVec3{3, 4, 5});
  ZRenderEntry* cameraEntry = table.GetOrCreateEntry(camera, nullptr);
  ASSERT_NE(cameraEntry, nullptr);
  // The position reaches the entry's transform by way of Update; the root stands at the origin, so
  // 5 stays 5.
  cameraEntry->Update();
  EXPECT_FLOAT_EQ(cameraEntry->GetTransform().pos.z, 5.0f);

  ZBaseGeom* light = Record(ZOMNILIGHT::StaticClassEntry().classConstant, "lamp", root);
  // A bare number instead of a reference from the prim builder: the test just reads it back
  // through the light's prim field.
  light->m_RenderPrim = 0x1234;
  ZRenderEntry* lightEntry = table.GetOrCreateEntry(light, nullptr);
  ASSERT_NE(lightEntry, nullptr);
  EXPECT_EQ(lightEntry->GetListMask(), entrylist::kLights);
  EXPECT_EQ(*static_cast<ZRenderEntryLight*>(lightEntry)->GetLightPrimField(), 0x1234u);
}

TEST_F(RenderEntryTableTest, UpdateTakesTheRecordsLightingChange) {
  EntryGeom* geom = Geom("lit", prims.AddModel({prims.AddMesh({})}));
  ZBaseGeom* record = geom->GetBaseGeom();
  ZRenderEntry* entry = table.GetOrCreateEntry(record, nullptr);
  record->m_Flags |= entryrecord::kLightingChanged;
  entry->Update();
  EXPECT_TRUE(record->GetFlags() & entryrecord::kLightingChanged) << "an entry not used this frame does nothing";
  ZLodRequest request;
  request.m_lLevelMask = 1;
  // Uses the entry in this frame, which the next Update needs before it will act on the record.
  entry->PrepareItems(request);
  // Clears what PrepareItems left, so that the flags checked at the end come from Update.
  entry->ClearFlagBits(0xFF);
  // Replaces the id bits alone; the rest of the light word keeps its value.
  record->m_LightWord = (record->m_LightWord & ~kLightListIdMask) | 7u;  // a list id
  entry->Update();
  EXPECT_FALSE(record->GetFlags() & entryrecord::kLightingChanged);
  EXPECT_EQ(entry->GetFlags() & (entryflag::kItemsChanged | entryflag::kLightingChanged),
            entryflag::kItemsChanged | entryflag::kLightingChanged);
}

TEST_F(RenderEntryTableTest, MoreMeshesThanOneCallMayMakeAreRefusedWithAMessage) {
  // AddMesh runs once, and its reference fills every place. Three meshes are over the limit, yet
  // one message is expected, not one for each.
  std::vector<PrimRef> meshes(ZRenderEntry::kMaxItemsPerCall + 3, prims.AddMesh({}));
  EntryGeom* geom = Geom("crowded", prims.AddModel(meshes));
  ZRenderEntry* entry = table.GetOrCreateEntry(geom->GetBaseGeom(), nullptr);
  std::vector<std::string> log;
  LogSink previous = SetLogSink([](const char* text, void* user) { static_cast<std::vector<std::string>*>(user)->push_back(text); }, &log);
  ZLodRequest request;
  request.m_lLevelMask = 1;
  entry->PrepareItems(request);
  SetLogSink(previous);
  EXPECT_EQ(entry->GetItemCount(), ZRenderEntry::kMaxItemsPerCall);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find("crowded"), std::string::npos);
}

// The prim control reaches the entries through the table: a new prim rebuilds the items, and
// the view-space value lands in the entry.
TEST_F(RenderEntryTableTest, ThePrimControlUpdatesAndPlacesEntries) {
  const PrimRef first = prims.AddMesh({});
  const PrimRef second = prims.AddMesh({});
  EntryGeom* geom = Geom("swapped", prims.AddModel({first}));
  ZBaseGeom* record = geom->GetBaseGeom();
  ZPrimControlWintel control;
  control.SetRenderEntries(&table);
  EXPECT_EQ(control.UpdateGeomEntry(*record, 0), 0u) << "no entry yet";

  auto* entry = static_cast<ZRenderEntryGeom*>(table.GetOrCreateEntry(record, nullptr));
  ZLodRequest request;
  request.m_lLevelMask = 1;
  entry->PrepareItems(request);
  // Writing the record's prim is not enough by itself; UpdateGeomEntry is what drops the items
  // built from the first model.
  record->m_RenderPrim = prims.AddModel({second});
  EXPECT_EQ(control.UpdateGeomEntry(*record, 0), 1u);
  EXPECT_EQ(entry->GetItemCount(), 0);
  // With no current levels the entry treats level 0 as new, so the next PrepareItems builds its
  // items from the second model.
  EXPECT_EQ(entry->GetCurLevels(), 0);
  entry->PrepareItems(request);
  ASSERT_EQ(entry->GetItemCount(), 1);
  EXPECT_EQ(entry->GetItem(0)->m_pInstance->GetObject()->GetPrim(), second);

  // The value is passed as raw bits; 0x3F800000 is the IEEE single-precision pattern of 1.0.
  control.SetEntryViewSpace(*record, 0x3F800000u);
  EXPECT_EQ(entry->GetViewSpaceValue(), 0x3F800000u);
  EXPECT_FLOAT_EQ(entry->GetViewSpaceFloat(), 1.0f);
  // The next index holds no entry, so the call reports failure. The cast brings the int sum back
  // to the 16 bits of an index.
  EXPECT_FALSE(table.SetEntryViewSpace(std::uint16_t(record->m_RenderEntry + 1), 2));
  control.SetRenderEntries(nullptr);
}

// A room whose lists hold more records than a room entry keeps is refused, with a message.
class RenderEntryBigRoomTest : public test::SceneTest {
 protected:
  // Static because it is called before the fixture object exists, to build the base class.
  static test::SceneSizes Sizes() {
    test::SceneSizes s = EntryScene();
    // Records must be enough for the root and kMaxItems + 1 crates.
    s.recordBytes = 4200 * kBaseGeomStride;
    s.geomBytes = 1u << 22;
    s.listBytes = 1u << 16;
    return s;
  }
  RenderEntryBigRoomTest() : SceneTest(Sizes()) { RegisterRenderEntriesD3D(); }
};

TEST_F(RenderEntryBigRoomTest, ARoomOfTooManyRecordsMakesNoEntry) {
  auto* root = static_cast<ZROOM*>(MakeGeomOf(geomclass::ZROOM.classConstant, "ROOT"));
  scene->SetRootGeom(root);
  // Counts from 0 up to and including kMaxItems, which makes one crate too many.
  for (int i = 0; i <= ZRenderEntryRoom::kMaxItems; ++i) root->AddChild(MakeGeomOf(kEntryGeomConstant, "crate")->GetBaseGeom(), 0);
  std::vector<ZBaseGeom*> records;
  int lights = 0;
  EXPECT_FALSE(ZRenderEntryRoom::CollectRoomItems(root->GetBaseGeom(), records, lights));
  EXPECT_TRUE(records.empty());
  test::TestEntryTable table;
  std::vector<std::string> log;
  LogSink previous = SetLogSink([](const char* text, void* user) { static_cast<std::vector<std::string>*>(user)->push_back(text); }, &log);
  // The refusal reaches the caller as a null entry, with one message that names the room, and the
  // record keeps index 0.
  EXPECT_EQ(table.GetOrCreateEntry(root->GetBaseGeom(), nullptr), nullptr);
  SetLogSink(previous);
  EXPECT_EQ(root->GetBaseGeom()->m_RenderEntry, 0);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find("ROOT"), std::string::npos);
  // This fixture has no destructor of its own to do it, so the test deletes its root itself.
  ZGEOM::DeleteGeom(root);
}

}  // namespace
}  // namespace vq
