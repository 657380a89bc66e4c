/*
 * Builds the character and the items that hand-carrying tests act on. Each item starts as a
 * template attached to the root, which is given its carry kind and other settings before
 * CreateItem makes the item from it. The character takes the animation set name that LoadSet gives
 * its one set, so a test that needs resolved animation ids loads the set before making the
 * character. Failed expectations are recorded without stopping the helper, so several helpers can
 * return null.
 */
#include "tests/engine/geomsextend/hands/HandsTestScene.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/geomsextend/items/ZItemContainer.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/geomsextend/items/ZItemTemplate.h"
#include "engine/geomsextend/items/ZItemTemplateContainer.h"
#include "engine/geomsextend/registry/ZCharacterRegistrations.h"

namespace vq::test {

namespace hands_test_scene {
ZGeomClassEntry s_TestHands(kTestHandsConstant,
                            ZGeomClassInfo("TestHands", sizeof(TestHands), "ZLNKWHANDS", kTestHandsConstant),
                            &CreateGeomOfClass<TestHands>);
}  // namespace hands_test_scene

ZGeomClassEntry& TestHands::StaticClassEntry() { return hands_test_scene::s_TestHands; }

HandsTest::HandsTest() {
  LinkCharacterRegistrations();
  // The animation ids are shared by the class rather than held per character, so they are dropped
  // on both sides of a test: ids resolved against one test's database must not reach the next.
  ZLNKWHANDS::InvalidateSharedAnimationIds();
}

HandsTest::~HandsTest() { ZLNKWHANDS::InvalidateSharedAnimationIds(); }

TestHands* HandsTest::MakeHands(std::uint32_t prim) {
  hero = MakeGroup("Hero", root);
  ZGEOM* geom = MakeGeomOf(kTestHandsConstant, "Body");
  EXPECT_NE(geom, nullptr);
  if (!geom) return nullptr;
  EXPECT_TRUE(hero->AddChild(geom->m_pBaseGeom, 0));
  geom->m_pBaseGeom->SetRenderPrim(prim ? prim : skeletonPrim);
  // The cast holds because kTestHandsConstant is registered above with the factory for TestHands.
  auto* hands = static_cast<TestHands*>(geom);
  hands->SetAnimationSet("Sets\\Hero");
  hands->m_NameTable.Locate();
  scene->SetInitStageCount(5);
  hero->RunInitStages();
  // Resolving comes last, once the set is chosen and its name table located.
  hands->ResolveAnimationIds();
  return hands;
}

void HandsTest::LoadSet(const std::vector<std::string>& names) {
  ZAnimResourceDesc d;
  ZAnimResourceDesc::AnimationSet set;
  set.name = "Sets\\Hero";
  // Name ids count from 1 while animation indices count from 0: for {"Walk", "Run"}, "Run" is
  // animation 1 under id 2, and slot 2 points back to index 1.
  for (std::size_t i = 0; i < names.size(); ++i) {
    d.animations.push_back(Plain(names[i], 10));
    d.nameTable.push_back({names[i], std::int16_t(i + 1)});
    set.slots.push_back({std::int16_t(i + 1), {{0, std::uint16_t(i)}}});
  }
  d.sets.push_back(set);
  LoadAnimations(d);
}

ZItemTemplate* HandsTest::AddTemplate(std::int32_t templateClass, const char* name) {
  auto* templ = static_cast<ZItemTemplate*>(MakeGeomOf(templateClass, name));
  EXPECT_TRUE(root->AddChild(templ->GetBaseGeom(), 0));
  templ->GetBaseGeom()->Disable();
  return templ;
}

ZItem* HandsTest::ItemOfTemplate(std::int32_t templateClass, const char* name) {
  ZItemTemplate* templ = AddTemplate(templateClass, name);
  templ->m_CarryKind = IH_ONEHANDED;
  ZItem* item = templ->CreateItem(root, kItemCreateTag, false, false);
  EXPECT_NE(item, nullptr);
  return item;
}

ZItem* HandsTest::MakeItem(const char* name, ITEMHANDS kind, ITEMSIZE size, const ZVec3& position) {
  ZItemTemplate* templ = AddTemplate(ZItemTemplate::kClassConstant, (std::string(name) + "T").c_str());
  templ->m_CarryKind = kind;
  templ->m_ItemSize = size;
  ZItem* item = templ->CreateItem(root, kItemCreateTag, false, false);
  EXPECT_NE(item, nullptr);
  // EXPECT_NE does not return, so a null item must be skipped here before it goes back to the
  // caller.
  if (item) item->SetPosition(position);
  return item;
}

ZItem* HandsTest::MakeContainer(const char* name) {
  ZItemTemplate* templ = AddTemplate(ZItemTemplateContainer::kClassConstant, (std::string(name) + "T").c_str());
  templ->m_CarryKind = IH_ONEHANDED;
  templ->m_ItemSize = ITEMSIZE_LARGE;
  ZItem* item = templ->CreateItem(root, kItemCreateTag, false, false);
  EXPECT_TRUE(item && item->IsKindOf<ZItemContainer>());
  return item;
}

// For example, ("Gun", 8, 3) makes the templates "GunRounds" with a clip size of 8 and "GunT",
// then a weapon with 3 rounds in its clip.
ZItemWeapon* HandsTest::MakeWeapon(const char* name, std::uint32_t capacity, std::uint32_t loaded) {
  const std::string ammoName = std::string(name) + "Rounds";
  auto* ammo = static_cast<ZItemTemplateAmmo*>(MakeGeomOf(ZItemTemplateAmmo::kClassConstant, ammoName.c_str()));
  EXPECT_TRUE(root->AddChild(ammo->GetBaseGeom(), 0));
  ammo->m_ClipSize = capacity;
  const std::string gunName = std::string(name) + "T";
  auto* gun = static_cast<ZItemTemplateWeapon*>(MakeGeomOf(ZItemTemplateWeapon::kClassConstant, gunName.c_str()));
  EXPECT_TRUE(root->AddChild(gun->GetBaseGeom(), 0));
  // The clip size is set on the ammunition template, so the gun is tied to it through this
  // reference.
  gun->m_pAmmoTemplates->Add(RefWord(GetRefFromGeom(ammo)));
  gun->m_CarryKind = IH_ONEHANDED;
  gun->GetBaseGeom()->Disable();
  auto* weapon = static_cast<ZItemWeapon*>(gun->CreateItem(root, kItemCreateTag, false, false));
  EXPECT_TRUE(weapon && weapon->IsKindOf<ZItemWeapon>());
  if (weapon) weapon->SetRoundsInClip(loaded);
  return weapon;
}

}  // namespace vq::test
