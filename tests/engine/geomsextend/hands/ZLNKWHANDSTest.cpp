#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/geomsbase/buffers/ZGeomBuffer.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/services/ZCollisionBase.h"
#include "engine/geomsextend/registry/ZCharacterRegistrations.h"
#include "engine/serializerlib/ZPackedInput.h"
#include "engine/serializerlib/ZPackedItemReader.h"
#include "engine/serializerlib/ZPackedOutput.h"
#include "engine/zstdlib/containers/ZRefTab.h"
#include "tests/engine/geomsextend/hands/HandsTestScene.h"
#include "tests/engine/zstdlib/streams/StreamTestUtil.h"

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
  const std::uint32_t small = render.AddSkinned(test::SmallSkeleton(3));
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

// A hand reaching for a point blends in over its time; the frame's IK update that finds it
// there runs its completion (here the character's action event); releasing at once disables it.
// A reset clears the aim, its hold and the recoil.
TEST_F(HandsTest, HandReachCompletesInTheFrameUpdateAndResetClearsTheAim) {
  TestHands* hands = MakeHands();
  ASSERT_NE(hands, nullptr);
  hands->StartAction(new test::ProbeAction());
  const ZVec3 point{10.0f, 100.0f, -20.0f};
  hands->ReachWithRightHand(nullptr, &point, 0.5f, &ZIKTargetOwner::OnActionEventThunk);
  EXPECT_TRUE(hands->GetRightHandIK()->IsEnabled());
  EXPECT_FALSE(hands->GetLeftHandIK()->IsEnabled());
  scene->now += 256;  // a quarter second
  hands->UpdateIK();
  EXPECT_EQ(test::ProbeAction::events, 0);
  scene->now += 512;
  hands->UpdateIK();
  EXPECT_EQ(test::ProbeAction::events, 1);
  EXPECT_EQ(hands->GetRightHandIK()->GetWeight(), 1.0f);
  hands->ReleaseRightHandIK(0.0f, nullptr);
  EXPECT_FALSE(hands->GetRightHandIK()->IsEnabled());

  hands->GetAimTarget().SetEnabled(true);
  hands->m_fRecoil = 0.7f;
  hands->SetAimHold(true);
  hands->SetTalking(true);
  hands->ResetState();
  EXPECT_FALSE(hands->GetAimTarget().IsEnabled());
  EXPECT_EQ(hands->m_fRecoil, 0.0f);
  EXPECT_EQ(hands->m_Mask1, ZLNKWHANDS::kMaskTalking) << "only the aim hold goes";
}

// A collision world whose box query answers a fixed list of geoms.
class ListedGeomsWorld final : public ZCollisionBase {
 public:
  ListedGeomsWorld() : m_pPrevious(SetCollisionWorld(this)) {}
  ~ListedGeomsWorld() override { SetCollisionWorld(m_pPrevious); }
  int CollectGeomsInBox(ZGEOMREF* out, int capacity, std::uint32_t, const ZMat3&, const ZVec3& centre, const ZVec3&,
                        std::uint32_t, std::uint32_t) override {
    askedAt = centre;
    int n = 0;
    for (ZGEOMREF ref : listed)
      if (n < capacity) out[n++] = ref;
    return n;
  }
  std::vector<ZGEOMREF> listed;
  ZVec3 askedAt{};

 private:
  ZCollisionBase* m_pPrevious;
};

// Of the geoms the collision world finds in a box only characters with hands are kept, in the
// world's order, and never more than the caller's array holds.
TEST_F(HandsTest, NearbyCharactersAreTheHandCarryingOnes) {
  TestHands* first = MakeHands();
  ASSERT_NE(first, nullptr);
  ZGEOM* crate = MakeChild("Crate", root);
  ZGEOM* plain = MakeGeomOf(ZCTRLIKLNKOBJ::kClassConstant, "Plain");
  ZGEOM* second = MakeGeomOf(ZLNKWHANDS::kClassConstant, "Second");
  ListedGeomsWorld world;
  world.listed = {GetRefFromGeom(crate), GetRefFromGeom(second), GetRefFromGeom(plain), GetRefFromGeom(first), 0};
  ZGEOM* found[4] = {};
  ZMat3 identity;
  ZMat3::SetIdentity(identity);
  const ZVec3 centre{1.0f, 2.0f, 3.0f}, half{10.0f, 10.0f, 10.0f};
  ASSERT_EQ(FindNearbyCharacters(found, found + 4, centre, identity, half), 2);
  EXPECT_EQ(found[0], second);
  EXPECT_EQ(found[1], first);
  EXPECT_EQ(world.askedAt.z, 3.0f);
  EXPECT_EQ(FindNearbyCharacters(found, found + 1, centre, identity, half), 0) << "only the crate fits the ask";
  EXPECT_EQ(FindNearbyCharacters(found, found, centre, identity, half), 0);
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

namespace vq {
namespace {

// Each case: the talk and listen animations the set has (by name, each its own slot), and the
// shared ids the character then uses for talk 1, talk 2, listen 1, listen 2.
using HandsAnimationTest = HandsTest;

TEST_F(HandsAnimationTest, TalkAndListenStandInForEachOther) {
  struct Case {
    std::vector<std::string> names;
    ZAnimSlotId talk1, talk2, listen1, listen2;
  } cases[] = {
      {{"/Talk_Listen/Listen_01"}, 1, 1, 1, 1},
      {{"/Talk_Listen/Talk_01"}, 1, 1, 1, 1},
      {{"/Talk_Listen/Listen_01", "/Talk_Listen/Talk_02"}, 1, 2, 1, 1},
      {{"/Talk_Listen/Talk_01", "/Talk_Listen/Listen_02"}, 1, 1, 1, 2},
      {{"/Talk_Listen/Talk_01", "/Talk_Listen/Talk_02", "/Talk_Listen/Listen_01", "/Talk_Listen/Listen_02"}, 1, 2, 3, 4},
      {{"/Weapon/PullGun_Right"}, -1, -1, -1, -1},
  };
  for (const Case& c : cases) {
    LoadSet(c.names);
    ZLNKWHANDS::InvalidateSharedAnimationIds();
    ASSERT_NE(MakeHands(), nullptr);
    const ZLNKWHANDS::SharedAnimIds& ids = ZLNKWHANDS::GetSharedAnimationIds();
    EXPECT_EQ(ids.talk1, c.talk1) << c.names[0];
    EXPECT_EQ(ids.talk2, c.talk2) << c.names[0];
    EXPECT_EQ(ids.listen1, c.listen1) << c.names[0];
    EXPECT_EQ(ids.listen2, c.listen2) << c.names[0];
  }
}

// The shared ids are resolved by the first character after they were invalidated and kept for
// the others; each character resolves its own ids.
TEST_F(HandsAnimationTest, SharedIdsResolveOncePerInvalidation) {
  LoadSet({"/Weapon/PullGun_Right", "/PickPut/Right", "/Reload/Magnum"});
  TestHands* first = MakeHands();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(ZLNKWHANDS::GetSharedAnimationIds().getWeapon, 1);
  EXPECT_EQ(first->GetAnimId(ZLNKWHANDS::kAnimGetItem), 1);
  EXPECT_EQ(first->GetAnimId(ZLNKWHANDS::kAnimPickupRight), 2);
  EXPECT_EQ(first->GetAnimId(ZLNKWHANDS::kAnimReloadRevolverLeft), 3);
  EXPECT_EQ(first->GetAnimId(ZLNKWHANDS::kAnimReloadRevolverRight), 3);
  EXPECT_EQ(first->GetAnimId(ZLNKWHANDS::kAnimPickupLeft), -1);

  LoadSet({"/PickPut/Right", "/Weapon/PullGun_Right"});
  TestHands* second = MakeHands();
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(ZLNKWHANDS::GetSharedAnimationIds().getWeapon, 1) << "kept from the first";
  EXPECT_EQ(second->GetAnimId(ZLNKWHANDS::kAnimGetItem), 2) << "its own";
  ZLNKWHANDS::InvalidateSharedAnimationIds();
  second->ResolveAnimationIds();
  EXPECT_EQ(ZLNKWHANDS::GetSharedAnimationIds().getWeapon, 2);
}

// A scene's character asks for footstep sounds with "m_bFootStepSoundsEnabled"; the linked
// object's own values (its sound set) still reach it.
TEST_F(HandsTest, SceneValuesSwitchFootstepSoundsAndKeepTheSoundSet) {
  test::VectorSink sink;
  {
    ZPackedOutput out(&sink, nullptr, 3, 3, 0);
    for (const char* name : {"m_bFootStepSoundsEnabled", "m_lSceneValue"}) {
      std::int32_t v = 0;
      out.BeginField(out.GetKeyId(name), kFieldInt);
      out.SerializeInt(v);
      out.EndField(kFieldInt);
    }
    ASSERT_TRUE(out.Finish());
  }
  test::VectorSource source(sink.bytes);
  ZPackedInput in(&source, nullptr);
  TestHands* hands = MakeHands();
  ASSERT_NE(hands, nullptr);
  EXPECT_FALSE(hands->m_bFootStepSoundsEnabled) << "silent unless asked";
  ZPackedItem on;
  on.key = in.GetKeyId("m_bFootStepSoundsEnabled");
  on.kind = ZPackedItem::kBool;
  on.boolean = true;
  EXPECT_TRUE(hands->SetSceneProperty(in, on));
  EXPECT_TRUE(hands->m_bFootStepSoundsEnabled);
  on.boolean = false;
  EXPECT_TRUE(hands->SetSceneProperty(in, on));
  EXPECT_FALSE(hands->m_bFootStepSoundsEnabled);
  ZPackedItem set;
  set.key = in.GetKeyId("m_lSceneValue");
  set.kind = ZPackedItem::kInt;
  set.integer = 41;
  EXPECT_TRUE(hands->SetSceneProperty(in, set));
  EXPECT_EQ(hands->m_SceneValue, 41);
  EXPECT_FALSE(hands->m_bFootStepSoundsEnabled);
  in.Finish();
}

}  // namespace
}  // namespace vq
