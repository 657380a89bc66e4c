// The geom control: moves queued once per record and frame, re-placed at the flush, stale
// references dropped, the 129th move flushing first, no tracking while disabled, the lights
// collected below moved groups, and the scene hooks behind it still served.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/enginedata/database/ZEngineGeomControl.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/lights/ZLightListLink.h"
#include "tests/engine/geomsbase/SceneTestFixtures.h"

namespace vq {
namespace {

constexpr std::int32_t kOmniLight = 0x800024;
constexpr std::uint32_t kQueuedMarks = kGeomQueued | kGeomLightListChanged | kGeomLightListToUpdate;

struct RecordingUpdater final : ILightListUpdater {
  void UpdateLightList(ZBaseGeom* light) override { names.push_back(light->GetDisplayName()); }
  std::vector<std::string> names;
};

class ZEngineGeomControlTest : public test::SceneTest {
 protected:
  ZEngineGeomControlTest() : SceneTest(test::SceneSizes{256 * kBaseGeomStride, 0x20000, 0x1000, 0x4000}) {
    // The context again, now in front of recording hooks.
    scene.reset();
    hooks = std::make_unique<test::RecordingHooks>();
    scene = std::make_unique<test::TestSceneContext>();
  }
  ~ZEngineGeomControlTest() override {
    buffer.reset();
    scene.reset();
    hooks.reset();
  }
  ZEngineGeomControl& control() { return scene->GeomControl(); }
  int Count(const std::string& line) const {
    return int(std::count(hooks->log.begin(), hooks->log.end(), line));
  }
  // A dynamic record with a category bit: re-placing it enters the spatial index again.
  test::TestGeom* DynamicGeom(const char* name) {
    test::TestGeom* geom = MakeGeom(name);
    geom->m_pBaseGeom->ChangeFlags(kGeomDynamic | 0x01u, 0);
    return geom;
  }

  std::unique_ptr<test::RecordingHooks> hooks;
};

TEST_F(ZEngineGeomControlTest, ARecordMovedManyTimesIsReplacedOnceAtTheFlush) {
  test::TestGeom* crate = DynamicGeom("crate");
  hooks->log.clear();
  for (float x : {1.f, 2.f, 3.f}) crate->m_pBaseGeom->SetPosition(ZVec3{x, 0, 0});
  EXPECT_EQ(control().QueuedCount(), 1);
  EXPECT_EQ(crate->m_pBaseGeom->m_Flags & kQueuedMarks, kQueuedMarks);
  EXPECT_EQ(Count("enter index crate"), 0) << "nothing moves before the flush";
  control().Update();
  EXPECT_EQ(Count("enter index crate"), 1);
  EXPECT_EQ(crate->m_pBaseGeom->m_Flags & kGeomQueued, 0u);
  EXPECT_EQ(control().QueuedCount(), 0);
  crate->m_pBaseGeom->SetPosition(ZVec3{4, 0, 0});
  EXPECT_EQ(control().QueuedCount(), 1) << "queued again in the next frame";
}

TEST_F(ZEngineGeomControlTest, ARecordDeletedWhileQueuedIsDropped) {
  test::TestGeom* gone = DynamicGeom("gone");
  test::TestGeom* kept = DynamicGeom("kept");
  gone->m_pBaseGeom->SetPosition(ZVec3{1, 0, 0});
  kept->m_pBaseGeom->SetPosition(ZVec3{1, 0, 0});
  ZGEOM::DeleteGeom(gone);
  hooks->log.clear();
  control().Update();
  EXPECT_EQ(hooks->log, std::vector<std::string>{"enter index kept"});
}

TEST_F(ZEngineGeomControlTest, TheMoveAfterAFullQueueFlushesFirst) {
  std::vector<test::TestGeom*> geoms;
  for (int i = 0; i <= ZEngineGeomControl::kQueueSize; ++i)
    geoms.push_back(MakeGeom(("g" + std::to_string(i)).c_str()));
  for (int i = 0; i < ZEngineGeomControl::kQueueSize; ++i) geoms[i]->m_pBaseGeom->SetPosition(ZVec3{1, 0, 0});
  EXPECT_EQ(control().QueuedCount(), ZEngineGeomControl::kQueueSize);
  geoms.back()->m_pBaseGeom->SetPosition(ZVec3{1, 0, 0});
  EXPECT_EQ(control().QueuedCount(), 1);
  EXPECT_EQ(geoms.front()->m_pBaseGeom->m_Flags & kGeomQueued, 0u);
  EXPECT_NE(geoms.back()->m_pBaseGeom->m_Flags & kGeomQueued, 0u);
}

TEST_F(ZEngineGeomControlTest, NothingIsTrackedWhileDisabled) {
  test::TestGeom* crate = DynamicGeom("crate");
  control().SetEnabled(false);
  EXPECT_FALSE(crate->m_pBaseGeom->SetMatrix(ZMat3{{0, 0, 1}, {0, 1, 0}, {-1, 0, 0}}));
  EXPECT_EQ(control().QueuedCount(), 0);
  EXPECT_EQ(crate->m_pBaseGeom->m_Flags & kGeomQueued, 0u);
  control().SetEnabled(true);
  EXPECT_TRUE(crate->m_pBaseGeom->SetMatrix(ZMat3{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}));
  EXPECT_EQ(control().QueuedCount(), 1);
}

// A moved group hands the visible lights below it (with a light-list id) to the updater and
// marks the other listed records below it; a moved light goes itself.
TEST_F(ZEngineGeomControlTest, LightsBelowAMovedGroupGetTheirListsRecomputed) {
  RecordingUpdater updater;
  control().SetLightListUpdater(&updater);
  ZGROUP* room = MakeGroup("room");
  auto light = [&](const char* name, std::uint32_t id) {
    ZGEOM* geom = MakeGeomOf(kOmniLight, name);
    EXPECT_TRUE(room->AddChild(geom->m_pBaseGeom, 0));
    geom->m_pBaseGeom->m_LightWord = id;
    return geom;
  };
  light("lamp", 5);
  light("unlisted", 0);
  light("hidden", 6)->m_pBaseGeom->SetHidden(true);
  test::TestGeom* table = MakeChild("table", room);
  table->m_pBaseGeom->m_LightWord = 7;
  table->m_pBaseGeom->m_Flags &= ~kQueuedMarks;
  control().Update();
  updater.names.clear();

  room->m_pBaseGeom->SetPosition(ZVec3{0, 1, 0});
  control().Update();
  EXPECT_EQ(updater.names, std::vector<std::string>{"lamp"});
  EXPECT_EQ(table->m_pBaseGeom->m_Flags & (kGeomLightListChanged | kGeomLightListToUpdate),
            kGeomLightListChanged | kGeomLightListToUpdate);

  updater.names.clear();
  ZGEOM* lamp = room->FindByPath("lamp");
  ASSERT_NE(lamp, nullptr);
  lamp->m_pBaseGeom->SetPosition(ZVec3{2, 0, 0});
  control().Update();
  EXPECT_EQ(updater.names, std::vector<std::string>{"lamp"});
}

// A moved group with more lights below it than one batch holds updates them all.
TEST_F(ZEngineGeomControlTest, AGroupWithMoreLightsThanABatchUpdatesThemAll) {
  RecordingUpdater updater;
  control().SetLightListUpdater(&updater);
  ZGROUP* hall = MakeGroup("hall");
  const int lights = ZEngineGeomControl::kMaxLights + 5;
  for (int i = 0; i < lights; ++i) {
    ZGEOM* geom = MakeGeomOf(kOmniLight, ("l" + std::to_string(i)).c_str());
    ASSERT_TRUE(hall->AddChild(geom->m_pBaseGeom, 0));
    geom->m_pBaseGeom->m_LightWord = std::uint32_t(i + 1);
  }
  control().Update();
  updater.names.clear();
  hall->m_pBaseGeom->SetPosition(ZVec3{0, 0, 1});
  control().Update();
  EXPECT_EQ(int(updater.names.size()), lights);
  std::sort(updater.names.begin(), updater.names.end());
  EXPECT_EQ(std::unique(updater.names.begin(), updater.names.end()), updater.names.end()) << "each once";
  control().SetLightListUpdater(nullptr);
}

// Without an updater of its own, the control recomputes a moved light's list through the
// scene's light-list manager, and does nothing without one.
TEST_F(ZEngineGeomControlTest, ByDefaultTheLightListManagerRecomputesAMovedLight) {
  struct RecordingLink final : ZLightListLink {
    bool AreLinked(ZBaseGeom*, ZBaseGeom*) override { return false; }
    void OnLightChanged(ZBaseGeom*) override {}
    void ClearPotentialChange(ZBaseGeom*) override {}
    void SetLinks(int, ZBaseGeom* record) override { linked.push_back(record->GetDisplayName()); }
    std::vector<std::string> linked;
  } link;
  ZGEOM* lamp = MakeGeomOf(kOmniLight, "lamp");
  lamp->m_pBaseGeom->m_LightWord = 5;
  control().Update();
  lamp->m_pBaseGeom->SetPosition(ZVec3{1, 0, 0});
  control().Update();
  EXPECT_TRUE(link.linked.empty());
  ZLightListLink* previous = SetLightListLink(&link);
  lamp->m_pBaseGeom->SetPosition(ZVec3{2, 0, 0});
  control().Update();
  SetLightListLink(previous);
  EXPECT_EQ(link.linked, std::vector<std::string>{"lamp"});
}

// Every call other than a move reaches the hooks installed before the control; when the
// context goes, those hooks are the installed ones again.
TEST_F(ZEngineGeomControlTest, TheHooksBehindAreStillServedAndComeBack) {
  test::TestGeom* crate = MakeGeom("crate");
  hooks->log.clear();
  ZGEOM::DeleteGeom(crate);
  EXPECT_EQ(Count("deleted crate"), 1);
  EXPECT_EQ(&GetSceneHooks(), static_cast<ZSceneHooks*>(&control()));
  buffer.reset();
  scene.reset();
  EXPECT_EQ(&GetSceneHooks(), static_cast<ZSceneHooks*>(hooks.get()));
}

}  // namespace
}  // namespace vq
