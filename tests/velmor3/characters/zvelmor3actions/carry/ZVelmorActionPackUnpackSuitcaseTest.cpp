// Packing the sniper rifle into its suitcase and taking it out as a staged scene (where the
// player and the case stand, the camera, what is in which hand after each), the steps done at
// once when it is cut short, the crouched unpack, the starts it refuses, and the suitcase put
// away after it was picked up.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/geomsextend/animation/controller/ActiveAnimation.h"
#include "engine/geomsextend/animation/database/ZAnimResourceWriter.h"
#include "engine/geomsextend/items/ZItemContainer.h"
#include "engine/geomsextend/items/ZItemTemplateContainer.h"
#include "engine/zstdlib/containers/ZRefTab.h"
#include "tests/velmor3/characters/PlayerTestScene.h"
#include "velmor3/background/itemwatch/ZItemWatch.h"
#include "velmor3/camera/ZWQ3Camera.h"
#include "velmor3/characters/zlnkactionqueue/ZLnkActionQueue.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"
#include "velmor3/characters/zvelmor3actions/carry/ZVelmorActionPackUnpackSuitcase.h"
#include "velmor3/characters/zvelmor3actions/carry/ZVelmorActionSuitcase.h"
#include "velmor3/gui/ZOSD.h"
#include "velmor3/items/ZWQ3Item.h"
#include "velmor3/velmor3/ZWQ3GameData.h"

namespace vq::test {
namespace packsuitcasetest {

constexpr float kStageFrame = 1.0f / 25.0f;
constexpr int kUnpackFrames = 180;  // last frame 179

class PackSuitcaseTest : public PlayerTestScene {
 protected:
  PackSuitcaseTest() {
    LinkGameCharacters();
    LinkInventory();
    LinkItemWatch();
    scene->SetEventStage(5);
    scene->SetMessageRegistry(&messages.names);
    ZAnimResourceDesc::Animation unpack = Plain("/Weapon/Retrieve_SniperRifle", kUnpackFrames);
    unpack.events = {{20, 5, 0, ""}, {50, 0, 0, ""}};
    LoadAnimations(SetOf("Sets\\Hero", {Plain("/Weapon/Pack_Sniper", 150), unpack, Plain("/PickPut/Right", 30)}));
    m_pPrevious = g_pGameData;
    g_pGameData = &gameData;
    gameData.m_pOSD = &osd;
    PlayerSetup setup;
    setup.animationSet = "Sets\\Hero";
    player = MakePlayerOf(setup);
    if (!player) return;
    gameData.SetPlayer(player, 0);
    ZMat3 identity;
    ZMat3::SetIdentity(identity);
    player->m_pCamera = MakeGameCamera("Camera", identity, ZVec3{0.0f, 160.0f, 300.0f});
    rifle = ItemOfTemplate(ZWQ3ItemTemplate::kClassConstant, "Sniper");
    // Set up to go into a container at once.
    if (rifle) rifle->SetAttachBox(GetRefFromGeom(MakeChild("SniperHandle", root)));
    suitcase = CaseFor(rifle, "RifleCase", true);
    stage = Stage();
  }
  ~PackSuitcaseTest() override { g_pGameData = m_pPrevious; }

  ZItemContainer* CaseFor(ZItem* item, const char* name, bool accepts) {
    ZItem* made = item ? MakeContainer(name) : nullptr;
    if (!made || !made->IsKindOf<ZItemContainer>()) return nullptr;
    auto* box = static_cast<ZItemContainer*>(made);
    auto* templ = static_cast<ZItemTemplateContainer*>(box->GetTemplate());
    templ->m_Capacity = 1;
    if (accepts) templ->m_pAccepted->Add(RefWord(item->GetTemplateRef()));
    return box;
  }
  // The stage at x = 60: the case's marker, his marker facing +z, three cameras with targets.
  ZGROUP* Stage() {
    ZGROUP* group = MakeGroup("VelmorPackSniper", root);
    group->GetBaseGeom()->SetPosition(ZVec3{60.0f, 0.0f, 0.0f});
    MakeChild("Pos_Suitcase", group)->GetBaseGeom()->SetPosition(ZVec3{0.0f, 10.0f, 40.0f});
    MakeChild("Pos_Velmor_Retrieve", group)->GetBaseGeom()->SetPosition(ZVec3{0.0f, 0.0f, 0.0f});
    for (int i = 0; i < 3; ++i) {
      const std::string n = std::to_string(i + 1);
      MakeChild(("Cam0" + n + "_Start").c_str(), group)
          ->GetBaseGeom()
          ->SetPosition(ZVec3{100.0f * float(i + 1), 150.0f, 200.0f});
      MakeChild(("Cam0" + n + "_Target_Start").c_str(), group)
          ->GetBaseGeom()
          ->SetPosition(ZVec3{0.0f, 100.0f, 10.0f * float(i + 1)});
    }
    return group;
  }
  void Start(bool pack) {
    ZVelmor3::ActionStart start;
    start.id = ZVelmorActionPackUnpackSuitcase::kActionId;
    start.anims[0] = player->FindStarterAnimation(pack ? "/Weapon/Pack_Sniper" : "/Weapon/Retrieve_SniperRifle");
    start.geoms[0] = GetRefFromGeom(suitcase);
    start.geoms[1] = GetRefFromGeom(stage);
    start.item = GetRefFromGeom(rifle);
    start.flag = pack;
    player->StartGameAction(start);
    Frame(player, kStageFrame);
  }
  ZVelmorActionPackUnpackSuitcase* Current() const {
    ZLnkAction* action = player->GetActionQueue() ? player->GetActionQueue()->GetCurrentAction() : nullptr;
    return dynamic_cast<ZVelmorActionPackUnpackSuitcase*>(action);
  }
  int RunUntil(const std::function<bool()>& done, int limit = 400) {
    int frames = 0;
    while (!done() && frames < limit) {
      Frame(player, kStageFrame);
      ++frames;
    }
    return frames;
  }
  int RunToEnd() {
    return RunUntil([&] { return player->GetCurrentActionId() == 0; });
  }
  static ZVec3 At(ZGEOM* geom) {
    ZVec3 at;
    geom->GetWorldPosition(at);
    return at;
  }

  ZWQ3GameData gameData;
  ZOSD osd;
  ZVelmor3* player = nullptr;
  ZItem* rifle = nullptr;
  ZItemContainer* suitcase = nullptr;
  ZGROUP* stage = nullptr;

 private:
  ZGameData* m_pPrevious = nullptr;
};

// Packed: he stands at his marker facing away from it, the case lies at its marker 1.5 lower,
// the camera starts on the first position and moves on; the rifle goes into the case (stowed)
// at frame 122 and the case into his left hand at 135. Unpacked: the case leaves his hand at
// the key-5 event, the rifle comes out into his right hand at the key-0 event and the HUD
// shows it. Each time the camera mode is popped and the stage switched off at the end.
TEST_F(PackSuitcaseTest, TheRiflePacksIntoTheSuitcaseAndComesBackOut) {
  ASSERT_TRUE(player && rifle && suitcase && stage);
  player->TakeInRightHand(rifle, true);
  osd.ShowHeldItem(GetRefFromGeom(rifle));
  osd.ShowCrosshair(true);

  Start(true);
  ASSERT_NE(Current(), nullptr);
  ASSERT_TRUE(player->m_bHasForcedTransform) << "he is brought to his marker";
  EXPECT_NEAR(player->m_ForcedTransform.position.x, 60.0f, 0.01f);
  EXPECT_NEAR(player->m_ForcedTransform.rotation.row0.z, -1.0f, 1e-4f) << "facing away from the marker's forward";
  const ZVec3 caseAt = At(suitcase);
  EXPECT_NEAR(caseAt.y, 10.0f - 1.5f, 0.01f);
  EXPECT_NEAR(caseAt.z, 40.0f, 0.01f);
  EXPECT_EQ(player->m_pCamera->GetCurrentMode(), WQ3CAM_POSITIONAL);
  EXPECT_FALSE(osd.IsCrosshairShown());
  EXPECT_GT(player->GetControlLockCount(), 0);

  const int intoCase = RunUntil([&] { return suitcase->Contains(GetRefFromGeom(rifle)); });
  EXPECT_GE(intoCase, 119);
  EXPECT_LE(intoCase, 123);
  EXPECT_EQ(player->GetRightHandItem(), nullptr);
  EXPECT_NE(rifle->GetBaseGeom()->GetFlags() & kGeomDisabled, 0u) << "stowed";
  EXPECT_EQ(osd.GetHeldItemShown(), 0u);
  RunToEnd();
  EXPECT_EQ(player->GetLeftHandItem(), suitcase);
  EXPECT_EQ(player->m_pCamera->GetCurrentMode(), WQ3CAM_FOLLOW);
  EXPECT_NE(stage->GetBaseGeom()->GetFlags() & kGeomDisabled, 0u);
  EXPECT_EQ(player->GetControlLockCount(), 0);

  Start(false);
  ASSERT_NE(Current(), nullptr);
  const int setDown = RunUntil([&] { return player->GetLeftHandItem() != suitcase; });
  EXPECT_GE(setDown, 17);
  EXPECT_LE(setDown, 21);
  EXPECT_EQ(suitcase->GetHolderRef(), 0u);
  const int out = setDown + RunUntil([&] { return player->GetRightHandItem() == rifle; });
  EXPECT_GE(out, 47);
  EXPECT_LE(out, 51);
  EXPECT_FALSE(suitcase->Contains(GetRefFromGeom(rifle)));
  EXPECT_EQ(osd.GetHeldItemShown(), GetRefFromGeom(rifle));
  RunToEnd();
  EXPECT_EQ(player->GetRightHandItem(), rifle);
  EXPECT_EQ(player->m_pCamera->GetCurrentMode(), WQ3CAM_FOLLOW);
  EXPECT_EQ(player->GetControlLockCount(), 0);
}

// Cut short after the rifle went into the case, the pack still hands him the case: the steps
// up to the one that does are done as it ends.
TEST_F(PackSuitcaseTest, ACancelledPackStillHandsHimTheCase) {
  ASSERT_TRUE(player && rifle && suitcase && stage);
  player->TakeInRightHand(rifle, true);
  Start(true);
  RunUntil([&] { return suitcase->Contains(GetRefFromGeom(rifle)); });
  ASSERT_EQ(Current()->m_nStep, 2);
  ASSERT_NE(player->GetLeftHandItem(), suitcase);
  player->GetActionQueue()->Clear();
  EXPECT_EQ(player->GetLeftHandItem(), suitcase);
  EXPECT_TRUE(suitcase->Contains(GetRefFromGeom(rifle)));
  EXPECT_EQ(player->GetControlLockCount(), 0);
  EXPECT_EQ(player->m_pCamera->GetCurrentMode(), WQ3CAM_FOLLOW);
}

// Crouched, the unpack plays to 85 percent of its last frame (so its call at frame 172 never
// comes), still ends, with the rifle in his hand, and leaves him crouched.
TEST_F(PackSuitcaseTest, ACrouchedUnpackStopsShortAndLeavesHimCrouched) {
  ASSERT_TRUE(player && rifle && suitcase && stage);
  suitcase->Insert(GetRefFromGeom(rifle), true);
  player->TakeInLeftHand(suitcase, true);
  player->m_nStanceFlags = ZVelmor3::kStanceCrouch;
  Start(false);
  ASSERT_NE(Current(), nullptr);
  ASSERT_NE(Current()->m_pActiveAnimation, nullptr);
  EXPECT_NEAR(Current()->m_pActiveAnimation->m_fEndFrame, float(kUnpackFrames - 1) * 0.85f, 1e-3f);
  player->m_nStanceFlags = 0;
  const int frames = RunToEnd();
  EXPECT_LT(frames, 400) << "it must not wait for a frame past its end";
  EXPECT_EQ(player->GetRightHandItem(), rifle);
  EXPECT_NE(player->m_nStanceFlags & ZVelmorActionPackUnpackSuitcase::kStanceCrouched, 0);
}

// A case that does not take the rifle is not packed, one that does not hold it is not unpacked:
// nothing moves, the controls and the camera are as they were.
TEST_F(PackSuitcaseTest, ACaseThatCannotTakeOrDoesNotHoldTheRifleRefuses) {
  ASSERT_TRUE(player && rifle && suitcase && stage);
  player->TakeInRightHand(rifle, true);
  ZItemContainer* other = CaseFor(rifle, "OtherCase", false);
  ASSERT_NE(other, nullptr);
  const struct {
    const char* what;
    ZItemContainer* container;
    bool pack;
  } kCases[] = {{"pack into a case for other things", other, true}, {"unpack an empty case", suitcase, false}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    suitcase = c.container;
    Start(c.pack);
    RunToEnd();
    EXPECT_EQ(player->GetRightHandItem(), rifle);
    EXPECT_FALSE(c.container->Contains(GetRefFromGeom(rifle)));
    EXPECT_EQ(player->GetControlLockCount(), 0);
    EXPECT_EQ(player->m_pCamera->GetCurrentMode(), WQ3CAM_FOLLOW);
  }
}

// The suitcase is picked up into his right hand, then at frame 10 of the animation the hand
// lets go of it and it is stowed.
TEST_F(PackSuitcaseTest, ThePickedUpSuitcaseIsStowedAtFrameTen) {
  ASSERT_TRUE(player && suitcase);
  suitcase->GetBaseGeom()->SetPosition(ZVec3{0.0f, 0.0f, 40.0f});
  player->StartSuitcaseAction(suitcase);
  RunUntil([&] { return player->GetCurrentActionId() == ZVelmorActionSuitcase::kActionId; }, 100);
  ASSERT_EQ(player->GetCurrentActionId(), ZVelmorActionSuitcase::kActionId);
  EXPECT_EQ(player->GetRightHandItem(), suitcase);
  const int frames = RunToEnd();
  EXPECT_GE(frames, 9);
  EXPECT_LE(frames, 12);
  EXPECT_EQ(player->GetRightHandItem(), nullptr);
  EXPECT_NE(suitcase->GetBaseGeom()->GetFlags() & kGeomDisabled, 0u) << "stowed";
}

}  // namespace packsuitcasetest
}  // namespace vq::test
