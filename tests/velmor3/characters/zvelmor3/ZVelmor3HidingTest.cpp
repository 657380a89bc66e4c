// The player's hiding places and security zones: hiding in a closet and stepping out in front of
// it, closets that are gone or full, and the zone bookkeeping with the outfit's permission.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "engine/geomsbase/buffers/ZMessagePayload.h"
#include "engine/geomsbase/classes/ZRoutClassRegistry.h"
#include "engine/geomsbase/events/ZEventBase.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/groups/ZROOM.h"
#include "tests/engine/geomsbase/SceneFakes.h"
#include "tests/support/VqTestSupport.h"
#include "tests/velmor3/characters/PlayerTestScene.h"
#include "velmor3/background/clothbundle/ZWQ3WqAs.h"
#include "velmor3/background/hidingplace/ZHidingPlace.h"
#include "velmor3/background/zones/ZSecurityZone.h"
#include "velmor3/background/zones/ZZoneControl.h"
#include "velmor3/camera/ZWQ3CameraEventCameraClass.h"
#include "velmor3/characters/wq3actor/ZWQ3Actor.h"
#include "velmor3/characters/zvelmor3/ZVelmorSeenState.h"
#include "velmor3/gui/ZOSD.h"
#include "velmor3/levelcontrol/ZWQ3LevelControl.h"
#include "velmor3/velmor3/ZWQ3GameData.h"

namespace vq::test::playerhiding {

class ZoneLevelControl final : public ZWQ3LevelControl {
 public:
  bool AllowOutfitInZone(std::int32_t zone, ZGEOM*, ZGEOM*, ZItem*, ZItem*) override {
    ++asked;
    lastZone = zone;
    return verdict;
  }
  void OnPlayerPeek(ZGEOM* closet) override { peeked = closet; }
  int asked = 0;
  std::int32_t lastZone = 0;
  bool verdict = true;
  ZGEOM* peeked = nullptr;
};

// A door with a peek hole: it answers where to look from.
class PeekHoleDoor final : public CBaseEvent<ZGEOM> {
 public:
  int OnMessage(std::uint16_t /*message*/, std::uint32_t data) override {
    if (ZVelmor3::PeekHoleRequest* const* request = ZMessagePayload<ZVelmor3::PeekHoleRequest*>::Resolve(data)) {
      asker = (*request)->player;
    }
    return 0;
  }
  const RTP::cDescriptor* GetPropertyDescriptor() const override { return ZEventBase::GetPropertyDescriptor(); }
  ZGEOMREF asker = 0;
};

VQ_ROUTINE_CLASS(PeekHoleDoor, ZGEOM, HidingTestPeekHoleDoor, 0, kEventKindMessage);

class PlayerHidingTest : public PlayerTestScene {
 protected:
  PlayerHidingTest() {
    LinkHidingPlace();
    LinkSecurityZones();
    scene->SetMessageRegistry(&messages.names);
    m_pPreviousGameData = g_pGameData;
    gameData.m_pLevelControl = &control;
    gameData.m_pOSD = &hud;
    g_pGameData = &gameData;
    player = MakePlayerOf(PlayerSetup{});
    if (player) {
      gameData.SetPlayer(player, 0);  // the camera's player
      ZMat3 identity;
      ZMat3::SetIdentity(identity);
      player->m_pCamera = MakeGameCamera("Camera", identity, ZVec3{0.0f, 160.0f, 300.0f});
    }
  }
  ~PlayerHidingTest() override {
    if (player) gameData.RemovePlayer(player);
    g_pGameData = m_pPreviousGameData;
  }

  // A closet at `at`, turned `yaw` about the vertical, its box 60 x 200 x 80 around (0, 100, 0).
  ZGEOM* Closet(const char* name, const ZVec3& at, float yaw) {
    ZGEOM* closet = MakeChild(name, root);
    ZMat3 rotation;
    ZMat3::SetIdentity(rotation);
    ZMat3::RotateEuler(rotation, ZVec3{0.0f, yaw, 0.0f});
    closet->GetBaseGeom()->SetWorldTransform(rotation, at);
    closet->GetBaseGeom()->SetCenter(ZVec3{0.0f, 100.0f, 0.0f});
    closet->GetBaseGeom()->SetSize(ZVec3{30.0f, 100.0f, 40.0f});
    AdvanceEventToStage(closet->AddEvent("ZGEOM_HidingPlace"), kEventRunning, true);
    return closet;
  }

  ZWQ3GameData gameData;
  ZoneLevelControl control;
  ZOSD hud;
  ZVelmor3* player = nullptr;

 private:
  ZGameData* m_pPreviousGameData = nullptr;
};

// Hiding takes him out of the world and the camera into the closet; leaving (as the camera leaves
// its hiding-place view) puts him in front of the closet, clear of its box, facing its way.
TEST_F(PlayerHidingTest, HeHidesInTheClosetAndStepsOutInFrontOfIt) {
  ASSERT_TRUE(player && player->m_pCamera);
  const float yaw = 0.5f;
  ZGEOM* closet = Closet("Closet", ZVec3{100.0f, 0.0f, -300.0f}, yaw);
  ZHidingPlace* place = FindHidingPlace(closet);
  ASSERT_NE(place, nullptr);
  ASSERT_NE(ActionHideMessage(), 0);

  ASSERT_TRUE(player->EnterHidingPlace(closet));
  EXPECT_EQ(player->m_pCamera->GetCurrentMode(), WQ3CAM_HIDINGPLACE);
  EXPECT_FALSE(player->m_bShown);
  EXPECT_TRUE(player->IsControlLocked());
  EXPECT_TRUE(player->m_bActive);  // he can still look round and leave
  EXPECT_TRUE(player->m_nStanceFlags & ZVelmor3::kStanceHidden);
  EXPECT_TRUE(player->m_nSeenFlags1 & seenstate::kHidden);
  EXPECT_TRUE(closet->GetBaseGeom()->GetFlags() & kGeomHidden);
  EXPECT_EQ(place->m_rOccupant, GetRefFromGeom(player));
  EXPECT_TRUE(hud.m_bHiddenIndicator);
  EXPECT_EQ(control.peeked, closet);

  player->m_pCamera->PopCameraMode(WQ3CAM_HIDINGPLACE);
  EXPECT_TRUE(player->m_bShown);
  EXPECT_FALSE(player->m_nStanceFlags & ZVelmor3::kStanceHidden);
  EXPECT_FALSE(closet->GetBaseGeom()->GetFlags() & kGeomHidden);
  EXPECT_EQ(place->m_rOccupant, 0u);
  EXPECT_FALSE(hud.m_bHiddenIndicator);
  EXPECT_GE(player->m_fClosetLeaveTime, 0.0f);

  // Out of the closet's front (its -z side) by 1.5 x its smallest half size (30).
  ZMat3 rotation;
  ZVec3 feet;
  player->ZGEOM::GetWorldTransform(rotation, feet);
  ZMat3 closetFrame;
  ZVec3 closetAt;
  closet->GetWorldTransform(closetFrame, closetAt);
  const ZVec3 closetZ = closetFrame.row0;
  ASSERT_GT(std::fabs(closetZ.x), 0.1f);  // turned
  EXPECT_NEAR(feet.x, 100.0f - 45.0f * closetZ.x, 0.5f);
  EXPECT_NEAR(feet.z, -300.0f - 45.0f * closetZ.z, 0.5f);
  // He faces the way the closet does (both face their -z).
  EXPECT_NEAR(rotation.row0.x * closetZ.x + rotation.row0.z * closetZ.z, 1.0f, 1e-3f);
  EXPECT_TRUE(player->m_bHasForcedTransform);
  EXPECT_NEAR(player->m_ForcedTransform.position.y - feet.y, player->GetHeightOffset(), 0.5f);

  // Leaving again without hiding changes nothing.
  player->LeaveHidingPlace();
  EXPECT_TRUE(player->m_bShown);
}

// A closet that is gone or holds someone else is refused and nothing changes; one he holds
// himself takes him again.
TEST_F(PlayerHidingTest, AClosetThatIsGoneOrFullIsRefused) {
  ASSERT_TRUE(player && player->m_pCamera);
  ZGEOM* closet = Closet("Closet", ZVec3{0.0f, 0.0f, -300.0f}, 0.0f);
  ZWQ3Actor* guard = MakeActorInGroup("Guard", ZVec3{0.0f, 0.0f, -300.0f});
  ASSERT_NE(guard, nullptr);
  FindHidingPlace(closet)->m_rOccupant = GetRefFromGeom(guard);

  const struct {
    const char* what;
    ZGEOM* closet;
  } kCases[] = {{"gone", nullptr}, {"full", closet}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(player->EnterHidingPlace(c.closet));
    EXPECT_TRUE(player->m_bShown);
    EXPECT_FALSE(player->m_nStanceFlags & ZVelmor3::kStanceHidden);
    EXPECT_EQ(player->m_pCamera->GetCurrentMode(), WQ3CAM_FOLLOW);
    EXPECT_EQ(control.peeked, nullptr);
  }
  FindHidingPlace(closet)->m_rOccupant = GetRefFromGeom(player);
  EXPECT_TRUE(player->EnterHidingPlace(closet));
}

// Looking through a peek hole: the door is asked where to look from, the controls are locked
// but for looking, a crouch-sneaking player stays low, and the NPCs see him peeking; the
// camera's leaving gives all of it back.
TEST_F(PlayerHidingTest, APeekHoleViewAsksTheDoorAndGivesTheControlsBack) {
  ASSERT_TRUE(player && player->m_pCamera);
  ZGEOM* door = MakeChild("Door", root);
  auto* answers = static_cast<PeekHoleDoor*>(
      AdvanceEventToStage(door->AddEvent("ZGEOM_HidingTestPeekHoleDoor"), kEventRunning, true));
  ASSERT_NE(answers, nullptr);
  player->m_nStanceFlags = ZVelmor3::kStanceCrouchSneak;
  const int locks = player->GetControlLockCount();

  ASSERT_TRUE(player->EnterPeekHole(door));
  EXPECT_EQ(answers->asker, GetRefFromGeom(player));
  EXPECT_EQ(player->m_pCamera->GetCurrentMode(), WQ3CAM_PEEKHOLE);
  EXPECT_EQ(player->GetControlLockCount(), locks + 1);
  EXPECT_TRUE(player->m_bActive);
  EXPECT_TRUE(player->m_bForceCrouch);
  EXPECT_TRUE(hud.m_bPeekIndicator);
  player->UpdateSeenStateFlags();
  EXPECT_TRUE(player->m_nSeenFlags1 & seenstate::kPeeking);

  player->m_pCamera->PopCameraMode(WQ3CAM_PEEKHOLE);
  EXPECT_EQ(player->GetControlLockCount(), locks);
  EXPECT_FALSE(player->m_bForceCrouch);
  EXPECT_FALSE(hud.m_bPeekIndicator);
  EXPECT_FALSE(player->EnterPeekHole(nullptr));
}

// The custom zone only rises; leaving clears it; without any zone he is in the public zone while
// the permission counts it as none. The outfit's zone bits and the level's verdict decide, and
// they are asked again only when the zone changes or the state is marked for it.
TEST_F(PlayerHidingTest, TheZoneAndTheOutfitsPermissionFollowTheZoneEvents) {
  ASSERT_TRUE(player);
  auto* outfit = static_cast<ZWQ3WqAs*>(MakeGroup("Waiter", root, ZWQ3WqAs::kClassConstant));
  ASSERT_NE(outfit, nullptr);
  outfit->m_nZoneAccess = 1 | 2;  // the public zone and zone 2
  player->m_rCurrentOutfit = GetRefFromGeom(outfit);

  player->UpdateSecurityZone();
  EXPECT_EQ(player->GetCurrentZone(), ZVelmor3::kPublicZone);
  EXPECT_FALSE(player->IsTrespassing());
  const int askedAtStart = control.asked;

  player->RaiseCustomZone(2);
  player->UpdateSecurityZone();
  EXPECT_EQ(player->GetCurrentZone(), 2);
  EXPECT_FALSE(player->IsTrespassing());
  EXPECT_EQ(control.asked, askedAtStart + 1);
  EXPECT_EQ(control.lastZone, 2);
  player->UpdateSecurityZone();  // nothing changed: not asked again
  EXPECT_EQ(control.asked, askedAtStart + 1);

  // Overlapping zones 16 and 2: the larger holds whichever came first.
  player->RaiseCustomZone(16);
  player->RaiseCustomZone(2);
  player->UpdateSecurityZone();
  EXPECT_EQ(player->GetCurrentZone(), 16);
  EXPECT_TRUE(player->IsTrespassing());  // the waiter's outfit lacks zone 16
  EXPECT_TRUE(player->m_nSeenFlags1 & seenstate::kBase);
  player->UpdateSeenStateFlags();
  EXPECT_TRUE(player->m_nSeenFlags1 & seenstate::kTrespassing);

  player->ClearCustomZone();
  player->UpdateSecurityZone();
  EXPECT_EQ(player->GetCurrentZone(), ZVelmor3::kPublicZone);
  EXPECT_FALSE(player->IsTrespassing());

  // In zone 2 the level may still say no.
  control.verdict = false;
  player->RaiseCustomZone(2);
  player->UpdateSecurityZone();
  EXPECT_TRUE(player->IsTrespassing());
}

// A room's zone is its security-zone event's; else that of the first zone-control volume
// (class "ZoneControl", any case) holding it, a room none holds keeping the zone he had; a level
// without zone control puts him in none.
TEST_F(PlayerHidingTest, TheRoomsZoneComesFromItsEventOrTheLevelsVolumes) {
  ASSERT_TRUE(player);
  auto room = [&](const char* name) {
    auto* made = static_cast<ZROOM*>(MakeGeomOf(geomclass::ZROOM.classConstant, name));
    EXPECT_TRUE(made && root->AddChild(made->GetBaseGeom(), 0));
    return made;
  };
  ZROOM* vault = room("Vault");
  ZROOM* office = room("Office");
  ZROOM* kitchen = room("Kitchen");
  ZROOM* hall = room("Hall");
  auto* zone = static_cast<ZSecurityZone*>(AdvanceEventToStage(vault->AddEvent("ZROOM_SecurityZone"), kEventRunning, true));
  ASSERT_NE(zone, nullptr);
  zone->m_nZone = 8;
  ZGEOM* control = MakeChild("ZoneControl", root);
  auto volume = [&](std::int32_t value, std::initializer_list<ZROOM*> rooms) {
    auto* made = static_cast<ZZoneControl*>(AdvanceEventToStage(control->AddEvent("ZGEOM_ZoneControl"), kEventRunning, true));
    EXPECT_NE(made, nullptr);
    made->m_nZone = value;
    for (ZROOM* r : rooms) EXPECT_TRUE(made->AddRoom(r));
    return made;
  };
  volume(4, {office});
  volume(2, {office, kitchen, vault});  // the first volume holding the office wins
  ASSERT_NE(control->GetEventList(), nullptr);

  const struct {
    const char* what;
    bool zoneControl;
    ZROOM* room;
    std::int32_t before, after;
  } kCases[] = {
      {"its own event over the volumes", true, vault, 0, 8},
      {"the first volume holding it", true, office, 0, 4},
      {"the second volume", true, kitchen, 7, 2},
      {"no volume holds it", true, hall, 7, 7},
      {"no zone control", false, hall, 7, 0},
      {"its own event without zone control", false, vault, 0, 8},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    player->m_rZoneControl = c.zoneControl ? GetRefFromGeom(control) : 0;
    player->m_eRoomZone = c.before;
    player->EvaluateRoomZone(c.room);
    EXPECT_EQ(player->m_eRoomZone, c.after);
  }

  // A volume holds a bounded number of rooms.
  ZZoneControl* full = volume(3, {});
  for (int i = 0; i < ZZoneControl::kMaxRooms; ++i) ASSERT_TRUE(full->AddRoom(hall));
  ScopedLogCapture log;
  EXPECT_FALSE(full->AddRoom(office));
  EXPECT_TRUE(log.Contains("refused"));
}

// Every player takes his room's zone on his first frame, wherever he stands: at the origin, and
// on the very spot where another player (of this scene or of an earlier one in the program) was
// last checked.
TEST_F(PlayerHidingTest, EachPlayerTakesHisRoomsZoneOnHisFirstFrame) {
  ASSERT_TRUE(player);
  auto* vault = static_cast<ZROOM*>(MakeGeomOf(geomclass::ZROOM.classConstant, "Vault"));
  ASSERT_TRUE(vault && root->AddChild(vault->GetBaseGeom(), 0));
  auto* zone = static_cast<ZSecurityZone*>(AdvanceEventToStage(vault->AddEvent("ZROOM_SecurityZone"), kEventRunning, true));
  ASSERT_NE(zone, nullptr);
  zone->m_nZone = 8;
  // The vault holds the whole level; a player's group stands in it as a level's character
  // group stands in its rooms.
  BoxCollision world;
  world.roomCells.push_back({vault, ZVec3{-1.0e6f, -1.0e6f, -1.0e6f}, ZVec3{1.0e6f, 1.0e6f, 1.0e6f}});
  auto inVault = [&](ZVelmor3* who) {
    ZBaseGeom* group = who->GetBaseGeom()->m_pParent;
    group->SetDynamic(true);
    ZROOM::UpdateRoomsOf(group);
  };
  const ZVec3 spot{300.0f, 0.0f, -200.0f};
  ZVelmor3* first = MakePlayerOf(PlayerSetup{"First", spot});
  ZVelmor3* second = MakePlayerOf(PlayerSetup{"Second", spot});
  ASSERT_TRUE(first && second);
  const struct {
    const char* what;
    ZVelmor3* who;
  } kCases[] = {
      {"a player at the origin", player},
      {"a player somewhere else", first},
      {"a second player where the first was checked", second},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    inVault(c.who);
    EXPECT_EQ(c.who->GetCurrentZone(), ZVelmor3::kPublicZone);
    c.who->UpdateSecurityZone();
    EXPECT_EQ(c.who->GetCurrentZone(), 8);
  }
  world.roomCells.clear();
  for (const auto& c : kCases) ZROOM::UpdateRoomsOf(c.who->GetBaseGeom()->m_pParent);
}

// A full-screen menu hides the picture-in-picture camera, keeps a crouch-sneaking player low
// and holds a dragged body where it is; closing it undoes that and marks the close time, which
// keeps the closing input from dropping what he holds.
TEST_F(PlayerHidingTest, AFullScreenMenuHoldsADraggedBodyAndHimLow) {
  ASSERT_TRUE(player);
  auto* pip = static_cast<ZWQ3CameraEventCameraClass*>(MakeGeomOf(ZWQ3CameraEventCameraClass::kClassConstant, "WQ3EventCamera"));
  gameData.m_pPipCamera = pip;
  ZWQ3Actor* body = MakeActorInGroup("Body", ZVec3{0.0f, 0.0f, -80.0f});
  ASSERT_NE(body, nullptr);
  scene->now = 50 * 1024;

  player->m_nStanceFlags = ZVelmor3::kStanceCrouchSneak;
  EXPECT_TRUE(player->OnGuiMenuOpened()) << "no body dragged";
  EXPECT_TRUE(pip->IsHidden());
  EXPECT_TRUE(player->m_bForceCrouch);
  EXPECT_FALSE(player->m_bDragPosForced);
  player->OnGuiMenuClosed();
  EXPECT_FALSE(pip->IsHidden());
  EXPECT_FALSE(player->m_bForceCrouch);
  EXPECT_FLOAT_EQ(player->m_fDragPosForcedTime, 50.0f);

  player->m_nStanceFlags = 0;
  player->m_rDraggedBody = GetRefFromGeom(body);
  ZVec3 head;
  if (!body->GetHeadPosition(head)) body->GetWorldPosition(head);
  EXPECT_FALSE(player->OnGuiMenuOpened());
  EXPECT_FALSE(player->m_bForceCrouch) << "standing, he is not forced low";
  EXPECT_TRUE(player->m_bDragPosForced);
  EXPECT_NEAR(ZVec3::Distance(player->m_vForcedDragPos, head), 0.0f, 1e-3f);
  EXPECT_NE(body->m_nDragFlags & ZWQ3Actor::kDragPoseHeld, 0u);
  scene->now = 60 * 1024;
  player->OnGuiMenuClosed();
  EXPECT_EQ(body->m_nDragFlags & ZWQ3Actor::kDragPoseHeld, 0u);
  EXPECT_FLOAT_EQ(player->m_fDragPosForcedTime, 60.0f);
  // The held position lets go 0.2 s after the close.
  player->m_rDraggedBody = 0;
  Frame(player, 0.1f);
  EXPECT_TRUE(player->m_bDragPosForced);
  Frame(player, 0.15f);
  EXPECT_FALSE(player->m_bDragPosForced);
  player->m_rDraggedBody = 0;
  gameData.m_pPipCamera = nullptr;
}

}  // namespace vq::test::playerhiding
