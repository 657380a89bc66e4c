// The scene state: what a save holds besides the geoms (the sound engine's part only while one
// runs, the game data's part), a fresh database that loads it ending with the same message
// names and level values, and damaged saves (cut, or with bytes changed anywhere) that fail
// the load with a message and leave no scene, never crash.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/basic/ZByteOrder.h"
#include "engine/enginedata/database/ZEngineDataBase.h"
#include "engine/enginedata/gamedata/ZGameData.h"
#include "engine/enginedata/gamedata/ZGameStats.h"
#include "engine/enginedata/database/ZLoadGameInfoBase.h"
#include "engine/enginedata/package/ZScenePackageWriter.h"
#include "engine/geomsbase/events/ZEventBase.h"
#include "engine/geomsbase/buffers/ZEventBuffer.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/geomsbase/buffers/ZGeomBuffer.h"
#include "engine/geomsbase/events/ZGeomEventList.h"
#include "engine/geomsbase/lights/CListUser.h"
#include "engine/geomsbase/classes/ZRoutClassRegistry.h"
#include "engine/geomsbase/groups/ZTreeGroup.h"
#include "engine/geomsbase/spatial/ZQuadTree.h"
#include "engine/serializerlib/ISerializerStream.h"
#include "engine/system/modules/ZGameDataFactoryBase.h"
#include "engine/system/interface/ZSysInterface.h"
#include "tests/engine/enginedata/SceneDatabaseFixtures.h"
#include "tests/support/VqTestSupport.h"

namespace vq {
namespace {

// Keeps one number in the saved state and notes how it was called.
class CountingGameData final : public ZGameData {
 public:
  void OnSerialize(ISerializerStream& stream, bool saving) override {
    ZGameData::OnSerialize(stream, saving);
    stream.SerializeInt(value);
    calls.push_back(std::string(saving ? "saving" : "not saving") +
                    (IsReadingState() ? " reading" : " writing"));
  }
  std::int32_t value = 0;
  std::vector<std::string> calls;
};

// Serves files from memory; a file whose name starts with "broken" fails after half its bytes.
class MemoryLoadGameInfo final : public ZLoadGameInfoBase {
 public:
  std::unique_ptr<IInputStream> OpenStream(const char* name) override {
    auto it = files.find(name);
    if (it == files.end()) return nullptr;
    struct Bytes final : IInputStream {
      std::vector<std::uint8_t> bytes;
      std::size_t at = 0;
      bool breaks = false;
      std::int64_t Read(void* buffer, std::size_t size) override {
        if (breaks && at >= bytes.size() / 2) return -1;
        const std::size_t n = std::min(size, (breaks ? bytes.size() / 2 : bytes.size()) - at);
        if (n) std::memcpy(buffer, bytes.data() + at, n);
        at += n;
        return std::int64_t(n);
      }
    };
    auto stream = std::make_unique<Bytes>();
    stream->bytes = it->second;
    stream->breaks = std::strncmp(name, "broken", 6) == 0;
    return stream;
  }
  std::map<std::string, std::vector<std::uint8_t>> files;
};

ZSceneDesc SaveScene() {
  ZSceneDesc s;
  ZSceneGeomDesc room;
  room.name = "Room01";
  room.classConstant = 0x100001;
  ZSceneGeomDesc crate;
  crate.name = "Crate";
  crate.classConstant = 0x200002;
  ZSceneControllerDesc timeout;
  timeout.className = "TimeOutDelete";
  ZSceneProperty delay;
  delay.name = "m_fDelay";
  delay.type = ZSceneProperty::kFloat;
  delay.vec[0] = 5.0f;
  timeout.properties.push_back(delay);
  crate.controllers = {timeout};
  room.children = {crate};
  s.geoms = {room};
  ZSceneDefine target;
  target.name = "Target";
  target.type = kDefineGeomPath;
  target.text = "Room01/Crate";
  ZSceneDefine counts;
  counts.name = "Counts";
  counts.type = kDefineInts;
  counts.ints = {3, 1, 4};
  s.defines = {target, counts};
  return s;
}

class EngineDataBaseSaveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sys = std::make_unique<ZSysInterface>(nullptr);
    ASSERT_TRUE(FinaliseSceneClassRegistries());
    std::string error;
    ASSERT_TRUE(WriteScenePackageFiles("t", SaveScene(), files, error)) << error;
  }
  void TearDown() override {
    db.reset();
    g_pGameData = nullptr;
    sys.reset();
  }
  std::unique_ptr<ZEngineDataBase> NewDataBase(bool sound) {
    ZSceneSubsystems parts = recorder.All(sound);
    return std::make_unique<ZEngineDataBase>("t", &parts);
  }
  // A loaded scene ticked a few frames and saved; `prepare` runs on the loaded scene first.
  void LoadTickAndSave(bool sound, std::vector<std::uint8_t>& control, std::vector<std::uint8_t>& data,
                       const std::function<void()>& prepare = {}) {
    db = NewDataBase(sound);
    ASSERT_TRUE(db->LoadScene("t", files)) << db->LastLoadError();
    if (prepare) prepare();
    for (int frame = 1; frame <= 10; ++frame) test::TickFrame(*sys, *db, frame);
    PinHostClocks();
    ASSERT_TRUE(db->SaveSceneState(control, data));
  }
  // The save holds the clocks, which come from the host's timer, and the random state, which
  // a new scene database seeds from the cycle counter: fixed values make the saved bytes the
  // same on every run, so a test that damages them damages the same fields each time.
  void PinHostClocks() {
    ZFrameTimer& timer = sys->Timer();
    timer.m_fRealTime_ = timer.m_fActualTime_ = 1.0;
    timer.m_fRealTimeOffset = 0.0;
    timer.m_lRealTicks = timer.m_lPrevRealTicks = 1024;
    timer.m_fRealTimeDelta = timer.m_fActualTimeDelta = timer.DeltaFrameTime = 1.0f / 30;
    timer.CycSec = 1e9f;
    sys->SetRandomSeed(7, __FILE__, __LINE__);
  }
  bool LoadState(bool sound, const std::vector<std::uint8_t>& control,
                 const std::vector<std::uint8_t>& data) {
    db.reset();
    db = NewDataBase(sound);
    db->SetStateToLoad(control, data);
    return db->LoadScene("t", files);
  }
  // Every event of the scene, in tree order: "GEOM CLASS handle state". (What else an event
  // keeps is its class's saved properties; the timer of TimeOutDelete is checked elsewhere.)
  std::vector<std::string> EventStates() {
    std::vector<std::string> out;
    ZBaseGeom* record = db->GetRoot()->m_pBaseGeom;
    for (; record; db->GetRoot()->NextDescendant(record)) {
      ZGEOM* geom = record->GetGeom();
      if (!geom || !geom->m_pEventList) continue;
      const ZGeomEventList& list = geom->m_pEventList->m_List;
      for (int i = 0; i < list.Count(); ++i) {
        const ZEventBase* e = GetEventFromRef(list.GetAt(i));
        if (!e) continue;
        char text[200];
        std::snprintf(text, sizeof text, "%s %s 0x%x %d", record->GetDisplayName(),
                      e->GetClassName() ? e->GetClassName() : "-", unsigned(e->m_Ref), int(e->m_nState));
        out.push_back(text);
      }
    }
    return out;
  }

  ZRecordingSubsystems recorder;
  std::unique_ptr<ZSysInterface> sys;
  std::unique_ptr<ZEngineDataBase> db;
  ZScenePackageFiles files;
};

// The sound engine's part is saved only while one runs and read back when one runs; a save
// whose sound part does not match the engine that loads it fails cleanly.
TEST_F(EngineDataBaseSaveTest, TheSoundPartIsSavedOnlyWhileASoundEngineRuns) {
  std::vector<std::uint8_t> quietControl, quietData;
  LoadTickAndSave(false, quietControl, quietData);
  ASSERT_TRUE(LoadState(false, quietControl, quietData)) << db->LastLoadError();

  std::vector<std::uint8_t> control, data;
  recorder.ClearCalls();
  LoadTickAndSave(true, control, data);
  std::vector<std::string> calls = recorder.Calls();
  EXPECT_NE(std::find(calls.begin(), calls.end(), "sound state 1"), calls.end());
  recorder.ClearCalls();
  ASSERT_TRUE(LoadState(true, control, data)) << db->LastLoadError();
  calls = recorder.Calls();
  EXPECT_NE(std::find(calls.begin(), calls.end(), "sound state 1"), calls.end()) << "read back";

  EXPECT_FALSE(LoadState(false, control, data));
  EXPECT_FALSE(db->IsSceneLoaded());
  EXPECT_FALSE(LoadState(true, quietControl, quietData));
  EXPECT_FALSE(db->IsSceneLoaded());
}

// The game data writes and reads its part with the saving flag and its reading state.
TEST_F(EngineDataBaseSaveTest, TheGameDataSavesAndRestoresItsPart) {
  CountingGameData game;
  g_pGameData = &game;
  game.value = 42;
  std::vector<std::uint8_t> control, data;
  LoadTickAndSave(false, control, data);
  EXPECT_EQ(game.calls, std::vector<std::string>{"saving writing"});
  CountingGameData restored;
  g_pGameData = &restored;
  ASSERT_TRUE(LoadState(false, control, data)) << db->LastLoadError();
  EXPECT_EQ(restored.value, 42);
  EXPECT_EQ(restored.calls, std::vector<std::string>{"not saving reading"});
}

// The renderer's run-time primitives go into the state and come back to the renderer.
TEST_F(EngineDataBaseSaveTest, TheRunTimePrimitivesComeBackToTheRenderer) {
  ZRunTimePrims& prims = recorder.RunTimePrims();
  for (int i = 0; i < 300; ++i) prims.bytes.push_back(std::uint8_t(i * 7));
  prims.firstHandle = 40;
  prims.offsets = {120, 130, 400};
  const ZRunTimePrims saved = prims;
  std::vector<std::uint8_t> control, data;
  LoadTickAndSave(false, control, data);
  prims = ZRunTimePrims();
  ASSERT_TRUE(LoadState(false, control, data)) << db->LastLoadError();
  EXPECT_EQ(recorder.RunTimePrims().bytes, saved.bytes);
  EXPECT_EQ(recorder.RunTimePrims().firstHandle, 40);
  EXPECT_EQ(recorder.RunTimePrims().offsets, saved.offsets);

  // More than a scene's run-time primitives may hold is damage: the restore fails before the
  // bytes are taken.
  prims.bytes.assign(ZRunTimePrims::kMaxBytes + 1, 0);
  LoadTickAndSave(false, control, data);
  prims = ZRunTimePrims();
  test::ScopedLogCapture log;
  EXPECT_FALSE(LoadState(false, control, data));
  EXPECT_TRUE(log.Contains("run-time primitives claim"));
  EXPECT_FALSE(db->IsSceneLoaded());
  EXPECT_TRUE(recorder.RunTimePrims().bytes.empty());
}

// Reading stops at the first part that fails: after run-time primitives the scene cannot take,
// neither the root's tree (its events would start on a tree the failed load then deletes) nor
// the game data's part is read; the load fails and leaves no scene.
TEST_F(EngineDataBaseSaveTest, ReadingStopsAtTheFirstPartThatFails) {
  CountingGameData game;
  g_pGameData = &game;
  recorder.RunTimePrims().bytes.assign(ZRunTimePrims::kMaxBytes + 1, 0);
  std::vector<std::uint8_t> control, data;
  LoadTickAndSave(false, control, data);
  recorder.RunTimePrims() = ZRunTimePrims();
  CountingGameData restored;
  g_pGameData = &restored;
  test::ScopedLogCapture log;
  EXPECT_FALSE(LoadState(false, control, data));
  EXPECT_TRUE(log.Contains("run-time primitives claim"));
  EXPECT_TRUE(restored.calls.empty()) << "the game data read " << restored.calls.size() << " times";
  EXPECT_FALSE(db->IsSceneLoaded());
  EXPECT_EQ(db->GetRoot(), nullptr);
}

// A fresh database with the saved state has the same geoms, events (an event made at run time
// included, under its own handle), message names and level values.
TEST_F(EngineDataBaseSaveTest, AFreshDatabaseEndsWithTheSameEventsNamesAndValues) {
  std::vector<std::uint8_t> control, data;
  LoadTickAndSave(true, control, data, [&] {
    ZGEOM* crate = db->GetRoot()->FindByPath("Room01\\Crate");
    ASSERT_NE(crate, nullptr);
    ZEventBase* event = FindRoutClass(GetRoutClassRegistry(), "ZGEOM_TickTest")->Create();
    ASSERT_TRUE(crate->AttachEvent(event));
    ASSERT_NE(AdvanceEventToStage(event, kEventRunning, true), nullptr);
  });
  const std::string tree = db->DescribeTree();
  const std::vector<std::string> events = EventStates();
  ASSERT_EQ(events.size(), 2u);
  std::vector<std::string> names;
  for (int id = 1; id < 1024; ++id)
    names.push_back(db->GetMessageName(id) ? db->GetMessageName(id) : "(null)");
  const std::vector<ZLevelValue> values = db->LevelValues();
  ASSERT_FALSE(values.empty());
  ASSERT_TRUE(LoadState(true, control, data)) << db->LastLoadError();
  EXPECT_EQ(db->DescribeTree(), tree);
  EXPECT_EQ(EventStates(), events);
  for (int id = 1; id < 1024; ++id)
    EXPECT_EQ(db->GetMessageName(id) ? db->GetMessageName(id) : "(null)", names[std::size_t(id - 1)]) << id;
  const std::vector<ZLevelValue> reloaded = db->LevelValues();
  ASSERT_EQ(reloaded.size(), values.size());
  for (std::size_t i = 0; i < values.size(); ++i) {
    const ZLevelValue& a = values[i];
    const ZLevelValue& b = reloaded[i];
    EXPECT_EQ(a.name, b.name);
    EXPECT_EQ(a.type, b.type);
    EXPECT_EQ(a.ints, b.ints);
    EXPECT_EQ(a.refs, b.refs) << a.name;
  }
}

// A scene opened by request restores the state the load-game information names, once; a
// state whose data file is missing or breaks off fails the load.
TEST_F(EngineDataBaseSaveTest, AnOpenedSceneRestoresTheNamedSavedGameOnce) {
  test::ScopedScenesFolder folder;
  std::string error;
  ASSERT_TRUE(folder.Add(files, "t", error)) << error;

  std::vector<std::uint8_t> control, data;
  LoadTickAndSave(false, control, data, [&] {
    db->GetRoot()->FindByPath("Room01\\Crate")->SetPosition(ZVec3{4, 5, 6});
  });
  MemoryLoadGameInfo info;
  info.files = {{"save.ctl", control}, {"save.dat", data}, {"broken.dat", data}};
  EXPECT_FALSE(info.SetFileNames("", "save.dat"));
  EXPECT_FALSE(info.SetFileNames("save.ctl", std::string(256, 'x').c_str()));
  EXPECT_FALSE(info.HasFileNames());
  ASSERT_TRUE(info.SetFileNames("save.ctl", "save.dat"));

  db.reset();
  db = NewDataBase(false);
  db->SetNextScene("t.zip");
  db->OpenScene();
  ASSERT_TRUE(db->IsSceneLoaded()) << db->LastLoadError();
  EXPECT_EQ(db->GetRoot()->FindByPath("Room01\\Crate")->m_pBaseGeom->m_vPosition.y, 5.0f);
  EXPECT_FALSE(info.HasFileNames()) << "taken once";
  db->PrepareSceneChange();
  db->SetNextScene("t.zip");
  db->OpenScene();
  ASSERT_TRUE(db->IsSceneLoaded()) << db->LastLoadError();
  EXPECT_EQ(db->GetRoot()->FindByPath("Room01\\Crate")->m_pBaseGeom->m_vPosition.y, 0.0f) << "the package's";

  for (const char* dataName : {"missing.dat", "broken.dat"}) {
    ASSERT_TRUE(info.SetFileNames("save.ctl", dataName));
    db->SetNextScene("t.zip");
    db->OpenScene();
    EXPECT_FALSE(db->IsSceneLoaded()) << dataName;
    EXPECT_NE(db->LastLoadError().find("saved scene state"), std::string::npos) << db->LastLoadError();
  }
}

// Damaged saves: every cut of either stream fails the load with a message; a changed byte
// anywhere either fails it the same way or loads; nothing crashes, and a failed load leaves
// no scene.
TEST_F(EngineDataBaseSaveTest, DamagedSavesFailWithAMessageAndLeaveNoScene) {
  std::vector<std::uint8_t> control, data;
  LoadTickAndSave(true, control, data);
  auto expectCleanFailure = [&](const std::string& label) {
    EXPECT_NE(db->LastLoadError().find("saved scene state"), std::string::npos)
        << label << ": " << db->LastLoadError();
    EXPECT_FALSE(db->IsSceneLoaded()) << label;
    EXPECT_EQ(db->GetRoot(), nullptr) << label;
    EXPECT_EQ(FindGeomBuffer(), nullptr) << label;
  };
  for (int which = 0; which < 2; ++which) {
    const std::vector<std::uint8_t>& whole = which == 0 ? control : data;
    const std::size_t step = std::max<std::size_t>(1, whole.size() / 97);
    for (std::size_t cut = 0; cut < whole.size(); cut += step) {
      std::vector<std::uint8_t> c = control, d = data;
      (which == 0 ? c : d).resize(cut);
      const std::string label =
          std::string(which == 0 ? "control" : "data") + " cut at " + std::to_string(cut);
      if (cut == 0 && which == 0) continue;  // no control stream: no state to load
      EXPECT_FALSE(LoadState(true, c, d)) << label;
      expectCleanFailure(label);
    }
    // Every byte of the start, where the framing, dictionaries and values lie (the rest of a
    // stream's one block is padding).
    for (std::size_t at = 0; at < std::min<std::size_t>(whole.size(), 768); ++at) {
      for (std::uint8_t flip : {std::uint8_t(0x01), std::uint8_t(0xFF)}) {
        std::vector<std::uint8_t> c = control, d = data;
        (which == 0 ? c : d)[at] ^= flip;
        const std::string label =
            std::string(which == 0 ? "control" : "data") + " byte " + std::to_string(at);
        if (!LoadState(true, c, d)) expectCleanFailure(label);
      }
    }
  }
  ASSERT_TRUE(LoadState(true, control, data)) << "the undamaged save still loads: " << db->LastLoadError();
}

// A restored geom moved while the scene was saved: the restore writes its position without
// the geom control watching, then re-places every geom, so the root's dynamic index finds it
// where the save left it after the next frame, not where the package put it.
TEST_F(EngineDataBaseSaveTest, RestoredGeomsAreReplacedInTheDynamicIndex) {
  ZSceneDesc scene = SaveScene();
  ZSceneGeomDesc drone;
  drone.name = "Drone";
  drone.classConstant = 0x200002;
  drone.flags = kGeomDynamic | 0x1;
  scene.geoms[0].children.push_back(drone);
  std::string error;
  ASSERT_TRUE(WriteScenePackageFiles("t", scene, files, error)) << error;
  const ZVec3 far{500.0f, 0.0f, 500.0f};
  auto indexedNear = [&](const ZVec3& at) {
    auto* root = static_cast<ZTreeGroup*>(db->GetRoot());
    const ZGEOM* drone = root->FindByPath("Room01\\Drone");
    bool found = false;
    const ZVec3 lo{at.x - 5, at.y - 5, at.z - 5}, hi{at.x + 5, at.y + 5, at.z + 5};
    root->GetDynamicIndex()->QueryBox(lo, hi, [&](std::uint32_t value) {
      found = found || GetBaseGeomFromRef(value) == drone->m_pBaseGeom;
    });
    return found;
  };
  std::vector<std::uint8_t> control, data;
  LoadTickAndSave(false, control, data, [&] {
    db->GetRoot()->FindByPath("Room01\\Drone")->m_pBaseGeom->SetPosition(far);
  });
  ASSERT_TRUE(indexedNear(far));
  ASSERT_TRUE(LoadState(false, control, data)) << db->LastLoadError();
  test::TickFrame(*sys, *db, 1);
  EXPECT_TRUE(indexedNear(far));
  EXPECT_FALSE(indexedNear(ZVec3{0, 0, 0}));
}

// A dynamic record's light list does not follow it into a saved state, so a load recomputes
// it (the lamp stands far from the drone, out of its box, so the link the package gave the
// drone goes)
// and the state loaded back saves to the same bytes. An update still pending when the state
// was saved (the drone moved) stays pending after the load.
TEST_F(EngineDataBaseSaveTest, ALoadedStateRecomputesDynamicLightListsAndSavesTheSameBytes) {
  // Records: 0 the root, 1 Room01, then 2 Crate, 3 Drone, 4 Lamp.
  ZSceneDesc scene = SaveScene();
  ZSceneGeomDesc lamp = test::Geom("Lamp", 0x800024, {test::VecProp("Position", 5000.0f, 0.0f, 0.0f)}, {});
  lamp.flags = kGeomLightListed;
  lamp.lightListId = 3;
  ZSceneGeomDesc drone = test::Geom("Drone", 0x200002);
  drone.flags = kGeomDynamic | kGeomLightListed | 0x1;
  drone.lightListId = 5;
  scene.geoms[0].children.push_back(lamp);
  scene.geoms[0].children.push_back(drone);
  auto word = [&](std::uint32_t value) {
    scene.lightLists.resize(scene.lightLists.size() + 4);
    StoreLE32(scene.lightLists.data() + scene.lightLists.size() - 4, value);
  };
  word(4), word(8), word(4);             // list table, node pool, id pool words
  word(0), word(3 * kBaseGeomStride | 1);  // Lamp's list: Drone
  word(0), word(4 * kBaseGeomStride | 1);  // Drone's list: Lamp
  scene.lightLists.resize(scene.lightLists.size() + 12 * 4, 0);
  std::string error;
  ASSERT_TRUE(WriteScenePackageFiles("t", scene, files, error)) << error;
  auto record = [&](const char* path) { return db->GetRoot()->FindByPath(path)->m_pBaseGeom; };

  for (const bool moved : {false, true}) {
    SCOPED_TRACE(moved ? "moved before the save" : "standing still");
    std::vector<std::uint8_t> control, data;
    LoadTickAndSave(false, control, data, [&] {
      ASSERT_TRUE(db->GetLightLists()->AreLinked(record("Room01\\Drone"), record("Room01\\Lamp")))
          << "the records are numbered as the block assumes";
      if (moved) record("Room01\\Drone")->SetPosition(ZVec3{4.0f, 0.0f, 4.0f});
    });
    ASSERT_EQ((record("Room01\\Drone")->m_Flags & kGeomLightListToUpdate) != 0, moved);

    ASSERT_TRUE(LoadState(false, control, data)) << db->LastLoadError();
    ZBaseGeom* loaded = record("Room01\\Drone");
    EXPECT_FALSE(db->GetLightLists()->AreLinked(loaded, record("Room01\\Lamp"))) << "the list is recomputed";
    EXPECT_EQ((loaded->m_Flags & kGeomLightListToUpdate) != 0, moved);
    PinHostClocks();
    std::vector<std::uint8_t> control2, data2;
    ASSERT_TRUE(db->SaveSceneState(control2, data2));
    EXPECT_EQ(control2, control);
    EXPECT_EQ(data2, data);
  }
}

}  // namespace
}  // namespace vq
