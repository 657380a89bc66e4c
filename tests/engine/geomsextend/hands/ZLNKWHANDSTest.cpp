#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/geomsbase/buffers/ZGeomBuffer.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsextend/registry/ZCharacterRegistrations.h"
#include "engine/zstdlib/containers/ZRefTab.h"
#include "tests/engine/geomsextend/hands/HandsTestScene.h"

namespace vq {
namespace {

using test::HandsTest;
using test::TestHands;

// The scene load makes a ZLNKWHANDS through its registered factory; it starts with its
// constructed values: hands on channels 20 and 25 until a skeleton says otherwise, the left
// one placing items 4 units lower, the inventory messages, contact material 1, no animations.
TEST_F(HandsTest, FactoryMakesACharacterWithItsConstructedValues) {
  ZGEOM* geom = MakeGeomOf(ZLNKWHANDS::kClassConstant, "Plain");
  ASSERT_NE(geom, nullptr);
  ASSERT_TRUE(geom->IsKindOf<ZLNKWHANDS>());
  EXPECT_TRUE(geom->IsKindOf<ZCTRLIKLNKOBJ>());
  auto* hands = static_cast<ZLNKWHANDS*>(geom);
  EXPECT_EQ(hands->GetLeftHandIK()->m_lBoneId, 20);
  EXPECT_EQ(hands->GetRightHandIK()->m_lBoneId, 25);
  EXPECT_EQ(hands->GetLeftHandIK()->m_vItemOffset.y, -4.0f);
  EXPECT_EQ(hands->GetRightHandIK()->m_vItemOffset.y, 0.0f);
  EXPECT_NE(hands->GetLeftHandIK()->m_InventoryMessage, 0);
  EXPECT_EQ(hands->GetLeftHandIK()->m_InventoryMessage, ZLNKWHANDS::LeftInventoryMessage());
  EXPECT_EQ(hands->GetRightHandIK()->m_InventoryMessage, ZLNKWHANDS::RightInventoryMessage());
  EXPECT_NE(ZLNKWHANDS::LeftInventoryMessage(), ZLNKWHANDS::RightInventoryMessage());
  EXPECT_EQ(hands->m_ContactMaterialDescID, 1);
  for (int slot = 0; slot < ZLNKWHANDS::kAnimSlotCount; ++slot)
    EXPECT_EQ(hands->GetAnimId(ZLNKWHANDS::AnimSlot(slot)), -1) << slot;
  std::int32_t packed = 0;
  std::memcpy(&packed, &hands->m_SavedBones[1].words[8], sizeof packed);
  EXPECT_EQ(packed, -1);
  EXPECT_EQ(hands->m_SavedBones[1].words[3], 1.0f);
  EXPECT_EQ(hands->GetActionsInReach(), nullptr);
}

// Init stage 0 moves a hand to the finer item channel when the skeleton maps it (the left
// hand then places items without offset); a skeleton without them keeps 20 and 25.
TEST_F(HandsTest, HandChannelsFollowTheSkeleton) {
  const std::uint32_t small = render.prims.AddSkinned(test::SmallSkeleton(3));
  struct Case {
    std::uint32_t prim;
    std::int32_t left, right;
    float leftOffsetY;
  } cases[] = {{skeletonPrim, 32, 31, 0.0f}, {small, 20, 25, -4.0f}};
  for (const Case& c : cases) {
    TestHands* hands = MakeHands(c.prim);
    ASSERT_NE(hands, nullptr);
    EXPECT_EQ(hands->GetLeftHandIK()->m_lBoneId, c.left) << c.prim;
    EXPECT_EQ(hands->GetRightHandIK()->m_lBoneId, c.right) << c.prim;
    EXPECT_EQ(hands->GetLeftHandIK()->m_vItemOffset.y, c.leftOffsetY) << c.prim;
  }
}

TEST_F(HandsTest, DamageMultipliersByBodyPart) {
  const float expected[] = {1.0f, 4.0f, 10.0f, 15.0f, 1.0f, 2.0f, 2.0f, 1.0f, 2.0f, 2.0f};
  for (std::uint8_t part = 0; part < 10; ++part) EXPECT_EQ(ZLNKWHANDS::GetDamageMultiplier(part), expected[part]) << int(part);
  EXPECT_EQ(ZLNKWHANDS::GetDamageMultiplier(10), 0.0f);
  EXPECT_EQ(ZLNKWHANDS::GetDamageMultiplier(12), 0.0f);
  EXPECT_EQ(ZLNKWHANDS::GetDamageMultiplier(255), 0.0f);
}

// Taking an item attaches it to the hand bone, makes the character its holder and tells the
// character; the same item again changes nothing; letting go tells the character with 2. A
// reference that is no item (or is dead) empties the hand.
TEST_F(HandsTest, HandsTakeAndReleaseItems) {
  TestHands* hands = MakeHands();
  ASSERT_NE(hands, nullptr);
  ZItem* gun = MakeItem("Gun", IH_ONEHANDED, ITEMSIZE_SMALL);
  ZItem* crate = MakeItem("Crate", IH_TWOHANDED, ITEMSIZE_LARGE);
  const ZGEOMREF gunRef = GetRefFromGeom(gun), crateRef = GetRefFromGeom(crate);
  const ZGEOMREF self = GetRefFromGeom(hands);

  EXPECT_EQ(hands->AttachToRightHand(gunRef), 0u);
  EXPECT_EQ(hands->GetRightHandItem(), gun);
  EXPECT_EQ(gun->GetHolderRef(), self);
  EXPECT_EQ(hands->GetAttachedGeomBone(gunRef), 31) << "attached by standard bone id";
  EXPECT_TRUE(gun->GetBaseGeom()->GetFlags() & kGeomExcluded);
  EXPECT_EQ(hands->GetRightHandItemKind(), IH_ONEHANDED);
  EXPECT_EQ(hands->GetLeftHandItemKind(), IH_NONE);
  EXPECT_EQ(hands->AttachToRightHand(gunRef), gunRef) << "already held";

  EXPECT_EQ(hands->AttachToLeftHand(crateRef), 0u);
  EXPECT_EQ(hands->GetLeftHandItemKind(), IH_TWOHANDED);
  EXPECT_EQ(hands->GetLeftHandWeapon(), nullptr) << "not a weapon";
  const std::vector<std::string> taken = {"right " + std::to_string(gunRef), "left " + std::to_string(crateRef)};
  EXPECT_EQ(hands->inventory, taken);

  hands->inventory.clear();
  hands->DetachRightHandItem();
  EXPECT_EQ(hands->GetRightHandItem(), nullptr);
  EXPECT_FALSE(hands->GetRightHandIK()->m_bIKItemEnabled);
  EXPECT_EQ(hands->GetAttachedGeomBone(gunRef), 0);
  EXPECT_FALSE(gun->GetBaseGeom()->GetFlags() & kGeomExcluded);
  hands->DetachRightHandItem();  // empty: nothing
  EXPECT_EQ(hands->inventory, std::vector<std::string>{"right 2"});

  // The crate dies in the hand: the hand lets go of the dead reference without a message.
  ZGEOM::DeleteGeom(crate);
  EXPECT_EQ(hands->GetLeftHandItem(), nullptr);
  EXPECT_EQ(hands->AttachToLeftHand(0), 0u);
  EXPECT_EQ(hands->GetLeftHandIK()->m_rItem, 0u);
  EXPECT_EQ(hands->inventory, std::vector<std::string>{"right 2"});
}

// Object actions within reach: the list appears with the first one, a disabled geom is not
// listed, one listed twice stays twice until removed.
TEST_F(HandsTest, ActionsInReachList) {
  TestHands* hands = MakeHands();
  ASSERT_NE(hands, nullptr);
  const ZGEOMREF door = GetRefFromGeom(MakeChild("Door", root));
  test::TestGeom* off = MakeChild("Off", root);
  off->GetBaseGeom()->Disable();
  hands->AddActionInReach(GetRefFromGeom(off));
  ASSERT_NE(hands->GetActionsInReach(), nullptr);
  EXPECT_EQ(hands->GetActionsInReach()->GetCount(), 0);
  hands->AddActionInReach(door);
  hands->AddActionInReach(door);
  EXPECT_EQ(hands->GetActionsInReach()->GetCount(), 2);
  EXPECT_EQ(hands->GetActionsInReachAlt(), hands->GetActionsInReach());
  hands->RemoveActionInReach(door);
  EXPECT_EQ(hands->GetActionsInReach()->GetCount(), 1);
}

// A saved character comes back with its fields, hands and aim; the multipliers saved with it
// apply to every character afterwards.
TEST_F(HandsTest, SaveAndRestoreRoundTrip) {
  TestHands* saved = MakeHands();
  ASSERT_NE(saved, nullptr);
  ZItem* gun = MakeItem("Gun", IH_ONEHANDED, ITEMSIZE_SMALL);
  saved->AttachToRightHand(GetRefFromGeom(gun));
  saved->m_fRecoil = 0.5f;
  saved->m_lFootStepEvent = 77;
  saved->m_bFootStepSoundsEnabled = true;
  saved->m_ContactMaterialDescID = 4;
  saved->m_Mask1 = ZLNKWHANDS::kMaskTalking | ZLNKWHANDS::kMaskAimHold;
  const ZVec3 point{1.0f, 2.0f, 3.0f};
  saved->GetAimTarget().SetTarget(nullptr, &point, 0);
  ZLNKWHANDS::m_fDmgMultHead = 7.5f;
  const std::vector<std::uint8_t> bytes = Save(saved);
  ZLNKWHANDS::m_fDmgMultHead = 10.0f;

  TestHands* loaded = MakeHands();
  ASSERT_TRUE(Load(loaded, bytes));
  EXPECT_EQ(loaded->m_fRecoil, 0.5f);
  EXPECT_EQ(loaded->m_lFootStepEvent, 77u);
  EXPECT_TRUE(loaded->m_bFootStepSoundsEnabled);
  EXPECT_EQ(loaded->m_ContactMaterialDescID, 4);
  EXPECT_EQ(loaded->m_Mask1, ZLNKWHANDS::kMaskTalking | ZLNKWHANDS::kMaskAimHold);
  EXPECT_EQ(loaded->GetRightHandItem(), gun);
  EXPECT_EQ(loaded->GetRightHandIK()->m_lBoneId, 31);
  EXPECT_EQ(loaded->GetLeftHandIK()->m_vItemOffset.y, 0.0f);
  ZVec3 aim;
  ASSERT_TRUE(loaded->GetAimTarget().GetTargetPosition(aim));
  EXPECT_EQ(aim.z, 3.0f);
  EXPECT_EQ(ZLNKWHANDS::GetDamageMultiplier(ZLNKWHANDS::kPartHead), 7.5f);
  ZLNKWHANDS::m_fDmgMultHead = 10.0f;
}

// A save cut short or carrying a hand bone channel out of range fails its load with the
// buffer marked damaged, and the character keeps its values.
TEST_F(HandsTest, DamagedSavesFailCleanly) {
  TestHands* saved = MakeHands();
  ASSERT_NE(saved, nullptr);
  saved->GetRightHandIK()->m_lBoneId = 200;
  const std::vector<std::uint8_t> badChannel = Save(saved);
  saved->GetRightHandIK()->m_lBoneId = 31;
  const std::vector<std::uint8_t> good = Save(saved);
  std::vector<std::uint8_t> cut = good;
  cut.resize(cut.size() - 40);
  EXPECT_TRUE(Load(MakeHands(), good)) << "the same save undamaged loads";

  for (const std::vector<std::uint8_t>* bytes : {&badChannel, static_cast<const std::vector<std::uint8_t>*>(&cut)}) {
    TestHands* loaded = MakeHands();
    loaded->m_fRecoil = 0.25f;
    EXPECT_FALSE(Load(loaded, *bytes));
    EXPECT_EQ(loaded->GetRightHandIK()->m_lBoneId, 31);
    EXPECT_EQ(loaded->m_fRecoil, 0.25f);
  }
}

}  // namespace
}  // namespace vq
