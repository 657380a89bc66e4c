// Saving and loading the geom and event buffers: a round trip re-creates the same handles, a
// load reconciles slot by slot, and a damaged save fails before anything changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "engine/geomsbase/events/ZEventBase.h"
#include "engine/geomsbase/buffers/ZGeomBuffer.h"
#include "engine/serializerlib/ZPackedInput.h"
#include "engine/serializerlib/ZPackedOutput.h"
#include "tests/engine/geomsbase/SceneTestFixtures.h"
#include "tests/engine/zstdlib/streams/StreamTestUtil.h"
#include "tests/support/VqTestSupport.h"

namespace vq {
namespace {

// Tagged, keyed, with the string table: the checks of both sides are in play.
constexpr std::uint32_t kFlags = 1 | 2 | 8;

using Bytes = std::vector<std::uint8_t>;

// Writes `body` inside the object field "GeomBuffer".
Bytes Write(const std::function<void(ISerializerStream&)>& body) {
  test::VectorSink sink;
  ZPackedOutput out(&sink, nullptr, kFlags, 1, 0);
  out.BeginField(out.GetKeyId("GeomBuffer"), kFieldObject);
  body(out);
  out.EndField(kFieldObject);
  EXPECT_TRUE(out.Finish());
  return sink.bytes;
}

Bytes Save(ZGeomBuffer& buffer) {
  return Write([&](ISerializerStream& s) { s.SerializeObject(buffer); });
}

// Loads into the buffer; true when both the buffer and the stream accepted it.
bool Load(ZGeomBuffer& buffer, const Bytes& bytes) {
  test::VectorSource src(bytes);
  ZPackedInput in(&src, nullptr);
  in.BeginField(in.GetKeyId("GeomBuffer"), kFieldObject);
  in.SerializeObject(buffer);
  in.EndField(kFieldObject);
  const bool finished = in.Finish();
  return finished && buffer.LastLoadSucceeded();
}

using test::RecordingEvent;

class ZGeomBufferSaveTest : public test::SceneTest {
 protected:
  void SetUp() override {
    for (const char* name : {"g0", "g1", "g2"}) geoms.push_back(MakeGeom(name));
    skip = MakeGeomOf(test::kTestSkipSaveConstant, "skip");
    geoms[0]->m_pBaseGeom->m_RenderPrim = 0xA0;
    geoms[2]->m_pBaseGeom->m_RenderPrim = 0xA2;
    routine = MakeEvent(geoms[0], "r", 5);
    plain = new (ZSourceTag{__FILE__, __LINE__}) ZEventBase();
    geoms[2]->AttachEvent(plain);
    skipped = MakeEvent(geoms[1], "s", 5);
    geoms[1]->m_pBaseGeom->m_pParent = skip->m_pBaseGeom;
  }
  void TearDown() override {
    // Parent links are not owned by the test scene's groups; undo them before teardown.
    for (std::uint32_t i = 0; i < buffer->RecordCapacity(); ++i) {
      if (ZBaseGeom* r = buffer->RecordAt(i)) r->m_pParent = nullptr;
    }
  }
  std::vector<ZGEOM*> geoms;
  ZGEOM* skip = nullptr;
  RecordingEvent* routine = nullptr;
  ZEventBase* plain = nullptr;
  RecordingEvent* skipped = nullptr;
};

TEST_F(ZGeomBufferSaveTest, LoadReconcilesSlotBySlotAndARoundTripKeepsTheHandles) {
  // A hole in the saved event slots, with a saved event after it.
  RecordingEvent* gap = MakeEvent(geoms[2], "gap", 5);
  const std::uint32_t gapSlot = (gap->GetRef() - 1) % kEventSlots;
  DeleteEvent(gap);
  MakeEvent(geoms[2], "after", 5);
  // And a hole in the saved geom slots.
  ZGEOM* hole = MakeGeom("hole");
  const ZGEOMREF holeRef = Ref(hole);
  MakeGeom("tail");
  ZGEOM::DeleteGeom(hole);
  const Bytes saved = Save(*buffer);
  const ZGEOMREF g1 = Ref(geoms[1]);
  const ZEVENTREF plainRef = plain->GetRef();
  const ZEVENTREF routineRef = routine->GetRef();
  const ZEVENTREF skippedRef = skipped->GetRef();

  // Change the scene: g1 replaced by an intruder in its slot at the next generation, the plain
  // event gone, an event the save never saw, g0's prim changed.
  geoms[1]->m_pBaseGeom->m_pParent = nullptr;
  ZGEOM::DeleteGeom(geoms[1]);
  ZBaseGeom* intruder = buffer->CreateGeom("intruder", test::kTestGeomConstant,
                                           buffer->AllocRecordAt(g1 + buffer->RecordCapacity()));
  ASSERT_NE(intruder, nullptr);
  const ZGEOMREF intruderRef = buffer->GetRefFromBaseGeom(intruder);
  DeleteEvent(plain);
  buffer->Events().AnnounceHandle(gapSlot + kEventSlots * 1);
  RecordingEvent* unsaved = MakeEvent(skip, "u", 5);
  ASSERT_EQ((unsaved->GetRef() - 1) % kEventSlots, gapSlot);
  const ZEVENTREF unsavedRef = unsaved->GetRef();
  geoms[0]->m_pBaseGeom->m_RenderPrim = 0xFF;
  ZBaseGeom* inHole = buffer->CreateGeom("in hole", test::kTestGeomConstant,
                                         buffer->AllocRecordAt(holeRef + buffer->RecordCapacity()));
  ASSERT_NE(inHole, nullptr);
  const ZGEOMREF inHoleRef = buffer->GetRefFromBaseGeom(inHole);

  ASSERT_TRUE(Load(*buffer, saved));
  EXPECT_EQ(buffer->GetBaseGeom(intruderRef), nullptr)
      << "the intruder's slot holds another handle in the save";
  EXPECT_EQ(buffer->GetBaseGeom(inHoleRef), nullptr) << "a geom in a slot the save skips is deleted";
  ZGEOM* back = buffer->GetGeom(g1);
  ASSERT_NE(back, nullptr);
  EXPECT_STREQ(back->m_pBaseGeom->GetName(), "g1");
  EXPECT_EQ(back->GetClassConstant(), test::kTestGeomConstant);
  EXPECT_EQ(buffer->GetGeom(Ref(geoms[0])), geoms[0]) << "a matching handle keeps its geom";
  EXPECT_EQ(geoms[0]->m_pBaseGeom->m_RenderPrim, 0xA0u);
  EXPECT_EQ(GetEventFromRef(routineRef), routine);
  ZEventBase* plainBack = GetEventFromRef(plainRef);
  ASSERT_NE(plainBack, nullptr) << "the plain event is re-created at its saved handle";
  EXPECT_EQ(plainBack->GetClassName(), nullptr);
  EXPECT_EQ(plainBack->GetState(), kEventCreated);
  EXPECT_EQ(GetEventFromRef(unsavedRef), nullptr) << "an event absent from the save is deleted";
  EXPECT_EQ(GetEventFromRef(skippedRef), nullptr) << "an event under a skip-save group is not re-created";

  // The loaded events have no owner yet (their geoms attach them); give them one so the scene
  // saves the same way again.
  geoms[2]->AttachEvent(plainBack);
  EXPECT_EQ(Save(*buffer), Save(*buffer));
}

// Geoms and events made after the save in slots above every saved one are absent from the
// save too: the load deletes them, not only those in the gaps between saved slots.
TEST_F(ZGeomBufferSaveTest, ObjectsInSlotsPastTheLastSavedOneAreDeleted) {
  const Bytes saved = Save(*buffer);
  const std::uint32_t records = buffer->LiveRecordCount();
  const std::uint32_t events = buffer->Events().LiveEventCount();
  ZGEOM* late = MakeGeom("late");
  RecordingEvent* lateEvent = MakeEvent(geoms[0], "late", 5);
  const ZGEOMREF lateRef = Ref(late);
  const ZEVENTREF lateEventRef = lateEvent->GetRef();
  ASSERT_GT(buffer->IndexOf(late->m_pBaseGeom), buffer->IndexOf(skip->m_pBaseGeom));

  ASSERT_TRUE(Load(*buffer, saved));
  EXPECT_EQ(buffer->GetBaseGeom(lateRef), nullptr);
  EXPECT_EQ(GetEventFromRef(lateEventRef), nullptr);
  EXPECT_EQ(buffer->LiveRecordCount(), records);
  EXPECT_EQ(buffer->Events().LiveEventCount(), events);
  EXPECT_EQ(GetEventFromRef(routine->GetRef()), routine);
}

// A record without geom standing in a slot where the save holds a geom is deleted the way such
// records are, leaving its group first: freed while still linked, its group's next walk of
// its children would read freed memory (the sanitizer build checks).
TEST_F(ZGeomBufferSaveTest, ARecordWithoutGeomInASavedGeomsSlotLeavesItsGroup) {
  ZGROUP* group = MakeGroup("group");
  test::TestGeom* was = MakeChild("was", group);
  const ZGEOMREF wasRef = Ref(was);
  const Bytes saved = Save(*buffer);
  ZGEOM::DeleteGeom(was);
  ZBaseGeom* plain = buffer->AllocRecordAt(wasRef + buffer->RecordCapacity());
  ASSERT_NE(plain, nullptr);
  ASSERT_TRUE(group->AddChild(plain, 0));
  MakeChild("stays", group);

  ASSERT_TRUE(Load(*buffer, saved));
  ZGEOM* back = buffer->GetGeom(wasRef);
  ASSERT_NE(back, nullptr) << "the saved geom is re-created in its slot";
  EXPECT_STREQ(back->GetName(), "was");
  ASSERT_EQ(group->GetChildCount(), 0) << "the record left its group before it was freed";
  ZGEOM::DeleteGeom(group);
}

TEST_F(ZGeomBufferSaveTest, SavedClassNamesRecreateRoutineEvents) {
  const Bytes saved = Save(*buffer);
  const ZEVENTREF ref = routine->GetRef();
  DeleteEvent(routine);
  ASSERT_TRUE(Load(*buffer, saved));
  ZEventBase* back = GetEventFromRef(ref);
  ASSERT_NE(back, nullptr);
  EXPECT_STREQ(back->GetClassName(), test::kRecordingShort);
  EXPECT_EQ(back->m_Flags, 0x20u) << "a re-created routine starts with its class's flags";
}

// One saved geom and one saved event, written field by field; `tamper` changes one of them.
struct SaveParts {
  std::int32_t geomCount = 1;
  bool nameIsStatic = false;
  std::uint32_t nameIndex = 0;
  std::string name = "g";
  std::uint32_t ref = 5;  // slot 5, generation 0
  std::uint32_t type = std::uint32_t(test::kTestGeomConstant);
  std::int32_t eventCount = 1;
  std::uint32_t eventRef = 9;
  const char* eventType = "";
};

Bytes WriteSave(const SaveParts& p) {
  return Write([&](ISerializerStream& s) {
    auto i32 = [&](const char* key, std::int32_t v) {
      s.BeginField(s.GetKeyId(key), kFieldInt);
      s.SerializeInt(v);
      s.EndField(kFieldInt);
    };
    i32("NumberOfGeoms", p.geomCount);
    for (int g = 0; g < p.geomCount; ++g) {
      bool isStatic = p.nameIsStatic;
      s.BeginField(s.GetKeyId("NameIsStatic"), kFieldBool);
      s.SerializeBool(isStatic);
      s.EndField(kFieldBool);
      if (isStatic) {
        i32("NameIndex", std::int32_t(p.nameIndex));
      } else {
        std::string name = p.name;
        s.BeginField(s.GetKeyId("Name"), kFieldString);
        s.SerializeString(name);
        s.EndField(kFieldString);
      }
      i32("REF", std::int32_t(p.ref + std::uint32_t(g)));
      i32("GeomType", std::int32_t(p.type));
      i32("Prim", 0);
    }
    s.BeginField(s.GetKeyId("EventBuffer"), kFieldObject);
    i32("NumberOfEvents", p.eventCount);
    std::vector<std::uint32_t> refs(std::size_t(std::max(p.eventCount, 0)), p.eventRef);
    std::vector<const char*> types(refs.size(), p.eventType);
    SerializeU32Array(&s, s.GetKeyId("REFs"), refs.data(), int(refs.size()));
    SerializeTextArray(&s, s.GetKeyId("REFTypes"), types.data(), int(types.size()));
    s.EndField(kFieldObject);
  });
}

TEST_F(ZGeomBufferSaveTest, DamagedSavesFailBeforeAnythingChanges) {
  const std::uint32_t capacity = buffer->RecordCapacity();
  // Names "abc" at offset 0 and "defg" without its terminator at offset 4.
  const std::uint8_t sceneData[8] = {'a', 'b', 'c', 0, 'd', 'e', 'f', 'g'};
  const struct {
    const char* what;
    std::function<void(SaveParts&)> tamper;
    const char* message;
  } cases[] = {
      {"geom REF -1", [](SaveParts& p) { p.ref = 0xFFFFFFFFu; }, "impossible reference"},
      {"geom generation past bit 30", [&](SaveParts& p) { p.ref = 5 + (0x40000000u / capacity) * capacity; },
       "impossible reference"},
      {"geom generation past 15 bits", [&](SaveParts& p) { p.ref = 5 + 32768 * capacity; },
       "impossible reference"},
      {"geom slots out of order",
       [](SaveParts& p) {
         p.geomCount = 2;
         p.ref = 63;
       },
       "impossible reference"},
      {"geom count beyond the records", [&](SaveParts& p) { p.geomCount = std::int32_t(capacity) + 1; },
       "geom count is damaged"},
      {"name index without scene data",
       [](SaveParts& p) {
         p.nameIsStatic = true;
         p.nameIndex = 4;
       },
       "outside the 0 bytes of scene data"},
      {"name index at the end of the scene data",
       [&](SaveParts& p) {
         p.nameIsStatic = true;
         p.nameIndex = 8;
         scene->SetSceneDataBlock(sceneData, 8);
       },
       "names offset 8, outside the 8 bytes of scene data"},
      {"name index whose text runs past the scene data",
       [&](SaveParts& p) {
         p.nameIsStatic = true;
         p.nameIndex = 4;
         scene->SetSceneDataBlock(sceneData, 8);
       },
       "names offset 4, outside the 8 bytes of scene data"},
      {"unknown class constant", [](SaveParts& p) { p.type = 0x7E7E7E7E; },
       "unknown class constant 0x7e7e7e7e"},
      {"class without code", [](SaveParts& p) { p.type = test::kTestCodelessConstant; }, "not yet creatable"},
      {"event REF -1", [](SaveParts& p) { p.eventRef = 0xFFFFFFFFu; }, "handle -1"},
      {"event handle past 24 bits", [](SaveParts& p) { p.eventRef = 0x1000000u; }, "handle beyond 24 bits"},
      {"event slot 8191 at generation 2047", [](SaveParts& p) { p.eventRef = 8191 + 2047 * 8192; },
       "handle beyond 24 bits"},
      {"event slots repeated", [](SaveParts& p) { p.eventCount = 2; }, "out of slot order"},
      {"event count negative", [](SaveParts& p) { p.eventCount = -1; }, "event count is damaged"},
      {"unknown routine class", [](SaveParts& p) { p.eventType = "NoSuchRoutine"; },
       "\"NoSuchRoutine\", which is not registered"},
      // Last: a valid save replaces the scene the damaged cases above must leave untouched.
      {"valid", [](SaveParts&) {}, nullptr},
  };
  for (const auto& c : cases) {
    SaveParts parts;
    c.tamper(parts);
    const Bytes bytes = WriteSave(parts);
    const ZGEOMREF before0 = Ref(geoms[0]);
    const std::uint32_t records = buffer->LiveRecordCount();
    const std::uint32_t events = buffer->Events().LiveEventCount();
    test::ScopedLogCapture log;
    const bool loaded = Load(*buffer, bytes);
    scene->SetSceneDataBlock(nullptr, 0);
    if (!c.message) {
      EXPECT_TRUE(loaded) << c.what;
      continue;
    }
    EXPECT_FALSE(loaded) << c.what;
    EXPECT_TRUE(log.Contains(c.message)) << c.what;
    EXPECT_EQ(buffer->GetGeom(before0), geoms[0]) << c.what;
    EXPECT_EQ(buffer->LiveRecordCount(), records) << c.what;
    EXPECT_EQ(buffer->Events().LiveEventCount(), events) << c.what;
    EXPECT_EQ(GetEventFromRef(routine->GetRef()), routine) << c.what;
  }
}

TEST_F(ZGeomBufferSaveTest, TruncatedSaveFailsAndChangesNothing) {
  const Bytes saved = Save(*buffer);
  const std::uint32_t records = buffer->LiveRecordCount();
  for (std::size_t keep : {saved.size() / 4, saved.size() / 2, saved.size() - 3}) {
    test::ScopedLogCapture log;
    EXPECT_FALSE(Load(*buffer, Bytes(saved.begin(), saved.begin() + std::ptrdiff_t(keep)))) << keep;
    EXPECT_EQ(buffer->LiveRecordCount(), records);
    EXPECT_EQ(GetEventFromRef(routine->GetRef()), routine);
  }
}

// Applying a save deletes whatever it does not hold at its handle, so one without the scene
// root would delete the root under the scene: such a save fails before anything changes.
TEST_F(ZGeomBufferSaveTest, SaveWithoutTheSceneRootFailsBeforeAnythingChanges) {
  ZGROUP* root = MakeRoot();
  const ZGEOMREF rootRef = Ref(root);
  const std::uint32_t records = buffer->LiveRecordCount();
  test::ScopedLogCapture log;
  SaveParts parts;
  parts.ref = rootRef;  // the slot after the root's: the root is absent
  EXPECT_FALSE(Load(*buffer, WriteSave(parts)));
  EXPECT_TRUE(log.Contains("the save does not hold the scene root"));
  EXPECT_EQ(buffer->GetGeom(rootRef), root);
  EXPECT_EQ(buffer->LiveRecordCount(), records);
  parts.ref = rootRef - 1;
  parts.type = std::uint32_t(test::kTestGroupConstant);
  EXPECT_TRUE(Load(*buffer, WriteSave(parts))) << "the root alone";
  EXPECT_EQ(buffer->GetGeom(rootRef), root);
  EXPECT_EQ(buffer->LiveRecordCount(), 1u);
  scene->SetRootGeom(nullptr);
}

}  // namespace
}  // namespace vq
