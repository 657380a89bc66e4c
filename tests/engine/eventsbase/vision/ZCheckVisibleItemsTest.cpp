// Items in the level's vision: a free seeable item is a seeable of kind 1 at its box centre, a
// held one is not; a guard sees it and loses it when someone picks it up.
#include <gtest/gtest.h>

#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "engine/geomsextend/items/ZItem.h"
#include "engine/geomsextend/items/ZItemLinks.h"
#include "engine/geomsextend/items/ZItemTemplate.h"
#include "engine/geomsextend/registry/ZCharacterRegistrations.h"
#include "tests/engine/eventsbase/vision/VisionTestScene.h"

namespace vq {
namespace {

class ZCheckVisibleItemsTest : public test::VisionTest {};

TEST_F(ZCheckVisibleItemsTest, AFreeSeeableItemIsSeenAndLeavesWhenHeld) {
  LinkCharacterRegistrations();
  scene->SetSceneLoaded(true);
  StartVision();
  ASSERT_NE(FindItemVision(), nullptr) << "the vision installs the items' link";
  ZGEOM* guard = MakeLooker("guard", ZVec3{1000.0f, 100.0f, 1000.0f}, ZVec3{0.0f, 0.0f, 1.0f});
  vision->AddSeer(guard, kSeeableItem);
  auto* templ = static_cast<ZItemTemplate*>(MakeGeomOf(ZItemTemplate::kClassConstant, "Wrench"));
  ASSERT_TRUE(root->AddChild(templ->GetBaseGeom(), 0));
  templ->GetBaseGeom()->Disable();
  templ->m_bSeeable = true;
  ZGROUP* shelf = static_cast<ZGROUP*>(MakeGeomOf(geomclass::ZGROUP.classConstant, "Shelf"));
  ASSERT_TRUE(root->AddChild(shelf->GetBaseGeom(), 0));
  shelf->SetPosition(ZVec3{1000.0f, 100.0f, 1500.0f});
  ZItem* item = templ->CreateItem(shelf, kItemCreateTag, false, false);
  ASSERT_NE(item, nullptr);
  const std::uint8_t index = vision->FindSeeable(item);
  ASSERT_NE(index, ZCheckVisible::kNone);
  EXPECT_EQ(item->GetVisionIndex() & 0xFF, index);
  Frames(120);
  EXPECT_TRUE(Sees(guard, index));
  const std::vector<test::SightEntry> seen{{"guard", 2056, Ref(item), true}};
  EXPECT_EQ(test::SightSink::log, seen);
  test::SightSink::log.clear();

  item->SetHolder(Ref(guard), nullptr, false, true);
  EXPECT_EQ(vision->FindSeeable(item), ZCheckVisible::kNone);
  EXPECT_FALSE(item->IsInVision());
  const std::vector<test::SightEntry> lost{{"guard", 2057, Ref(item), true}};
  EXPECT_EQ(test::SightSink::log, lost);
}

}  // namespace
}  // namespace vq
