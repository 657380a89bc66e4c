// An allocate-many pool in a loaded scene: filled from its properties, and its element order
// carried through a saved scene state.
#include <gtest/gtest.h>

#include <memory>

#include "engine/enginedata/database/ZEngineDataBase.h"
#include "engine/enginedata/package/ZScenePackageWriter.h"
#include "engine/geomsbase/groups/ZAllocMany.h"
#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "engine/system/interface/ZSysInterface.h"
#include "tests/engine/enginedata/SceneDatabaseFixtures.h"

namespace vq {
namespace {

using test::Files;
using test::Geom;
using test::Prop;

class ZAllocManySceneTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(FinaliseSceneClassRegistries()); }
  // Builds the same scene on each call, so a restored pool can be compared with the first one by
  // element name. A saved state is handed over before LoadScene, and control and data must be
  // given together.
  std::unique_ptr<ZEngineDataBase> Load(std::vector<std::uint8_t>* control = nullptr,
                                        std::vector<std::uint8_t>* data = nullptr) {
    const std::int32_t many = geomclass::ZAllocMany.classConstant;
    ZSceneProperty capacity = Prop("m_iCapacity", ZSceneProperty::kInt);
    capacity.integer = 3;
    ZSceneProperty store = Prop("m_sStoreGroup", ZSceneProperty::kString);
    // Matches the name of the child group below, which holds the three elements that fill the
    // capacity of 3.
    store.text = "Store";
    ZSceneProperty element = Prop("m_bElement", ZSceneProperty::kBool);
    element.boolean = true;
    ZSceneDesc scene;
    scene.geoms = {Geom("Clips", many, {capacity, store},
                        {Geom("Store", geomclass::ZGROUP.classConstant, {},
                              {Geom("C", many, {element}, {}), Geom("B", many, {element}, {}),
                               Geom("A", many, {element}, {})})}),
                   Geom("Hand", geomclass::ZGROUP.classConstant)};
    ZSceneSubsystems parts = recorder.All(false);
    auto db = std::make_unique<ZEngineDataBase>("t", &parts);
    if (control) db->SetStateToLoad(*control, *data);
    EXPECT_TRUE(db->LoadScene("t", Files(scene))) << db->LastLoadError();
    return db;
  }
  // Returns names as copies, so an order taken from one database can still be compared after that
  // database is gone. An empty slot shows as "-", which keeps the positions of the others.
  static std::vector<std::string> Order(const ZAllocMany* pool) {
    std::vector<std::string> names;
    for (int i = 0; i < pool->m_nCapacity; ++i) {
      const ZAllocMany* e = pool->GetElement(i);
      names.push_back(e ? e->GetName() : "-");
    }
    return names;
  }
  // Declared before the recorder, so it is constructed first and destroyed last; the databases are
  // locals of the test and go before both.
  ZSysInterface sys{nullptr};
  ZRecordingSubsystems recorder;
};

TEST_F(ZAllocManySceneTest, APoolKeepsItsElementOrderThroughASavedState) {
  auto db = Load();
  auto* pool = static_cast<ZAllocMany*>(db->GetRoot()->FindByPath("Clips"));
  auto* hand = static_cast<ZGROUP*>(db->GetRoot()->FindByPath("Hand"));
  ASSERT_EQ(pool->m_nAvailable, 3);
  // The order the pool builds is not assumed; later checks refer to it by index.
  const std::vector<std::string> built = Order(pool);
  ASSERT_EQ(built.size(), 3u);
  ZAllocMany* first = static_cast<ZAllocMany*>(pool->Clone(hand, nullptr, 0));
  ZAllocMany* second = static_cast<ZAllocMany*>(pool->Clone(hand, nullptr, 0));
  ASSERT_TRUE(first && second);
  // The element is disabled as well as released, since after a restore the disabled elements are
  // the ones counted as free.
  first->Disable();
  first->Release(true);  // handed out last from now on
  const std::vector<std::string> saved = Order(pool);
  // Releasing built[0] moves it to the back, giving 1, 2, 0. The second clone, built[1], stays
  // handed out and now stands first.
  EXPECT_EQ(saved, (std::vector<std::string>{built[1], built[2], built[0]}));
  std::vector<std::uint8_t> control, data;
  ASSERT_TRUE(db->SaveSceneState(control, data));
  db.reset();

  auto restored = Load(&control, &data);
  auto* pool2 = static_cast<ZAllocMany*>(restored->GetRoot()->FindByPath("Clips"));
  EXPECT_EQ(Order(pool2), saved);
  // Of the three, only built[1] was still in use at the save, so built[2] and built[0] are free.
  EXPECT_EQ(pool2->m_nAvailable, 2) << "the disabled elements are the free ones";
  ZGEOM* next = pool2->Clone(static_cast<ZGROUP*>(restored->GetRoot()->FindByPath("Hand")), nullptr, 0);
  ASSERT_NE(next, nullptr);
  // The saved order starts with built[1], which is in use, so the pool passes over it and hands
  // out built[2]. Had the order been lost, built[0] could have come first.
  EXPECT_EQ(std::string(next->GetName()), built[2]) << "the first free element in the saved order";
}

}  // namespace
}  // namespace vq
