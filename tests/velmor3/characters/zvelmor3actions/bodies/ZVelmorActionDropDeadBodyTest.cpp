// Disposing of a dragged body: each variant (three kinds of container, rail, chute, table) from
// its start to its end, the rail's event camera and the room it needs, and the disposals that
// are refused at their start.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/geomsbase/classes/ZRoutClassRegistry.h"
#include "engine/geomsbase/events/ZBaseConRout.h"
#include "engine/geomsbase/events/ZEventBase.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "tests/support/VqTestSupport.h"
#include "tests/velmor3/characters/BodiesTestScene.h"
#include "velmor3/background/bodycontainer/ZBodyContainer.h"
#include "velmor3/camera/ZWQ3Camera.h"
#include "velmor3/characters/wq3actor/ZWQ3Actor.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"
#include "velmor3/characters/zvelmor3actions/bodies/ZVelmorActionDropDeadBody.h"
#include "velmor3/levelcontrol/ZProfileData.h"
#include "engine/zstdlib/text/ZMessageId.h"

namespace vq::test {
namespace dropdeadbodytest {

using Drop = ZVelmorActionDropDeadBody;


struct VariantCase {
  std::int32_t variant;
  bool bodyAlive;      // else knocked out
  ZVec3 dropAt;        // where the player disposes from (world)
  bool intoContainer;  // the container holds the body afterwards
  bool positionalCamera;
};

void PrintTo(const VariantCase& c, std::ostream* os) { *os << "variant " << c.variant; }

class DropDeadBodyTest : public BodiesTestScene {
 protected:
  // A group `name` under the root at `at`, with a body container when `container`.
  ZGEOM* Place(const char* name, const ZVec3& at, bool container) {
    ZGROUP* group = MakeGroup(name, root);
    group->GetBaseGeom()->SetPosition(at);
    if (container) {
      EXPECT_NE(group->AddEvent("ZGEOM_BodyContainer"), nullptr);
    }
    return group;
  }
  ZGEOM* PlaceChild(ZGEOM* parent, const char* name, const ZVec3& local) {
    ZGROUP* child = MakeGroup(name, static_cast<ZGROUP*>(parent));
    child->GetBaseGeom()->SetPosition(local);
    return child;
  }
  // The rail ahead: a vertical triangle across the player's way at z = -40 (world).
  void RailAhead(ZVelmor3* player, float height) {
    ZGEOM* rail = Place("Rail", ZVec3{0.0f, height, -40.0f}, false);
    player->m_RailInfo.pRailGeom = GetRefFromGeom(rail);
    player->m_RailInfo.vP1 = ZVec3{-50.0f, height, -40.0f};
    player->m_RailInfo.vP2 = ZVec3{50.0f, height, -40.0f};
    player->m_RailInfo.vP3 = ZVec3{0.0f, height + 100.0f, -40.0f};
    player->m_RailInfo.vColiPt = ZVec3{0.0f, height + 20.0f, -40.0f};
  }
  bool Disposing(ZVelmor3* player) const { return player->IsActionActive(Drop::kActionId); }
  static ZVec3 WorldOf(ZGEOM* geom) {
    ZMat3 r;
    ZVec3 p;
    geom->GetBaseGeom()->GetWorldTransform(r, p);
    return p;
  }
  bool Heard(const std::string& what) const {
    return std::find(levelControl.heard.begin(), levelControl.heard.end(), what) != levelControl.heard.end();
  }
};

class DropDeadBodyVariantTest : public DropDeadBodyTest, public ::testing::WithParamInterface<VariantCase> {};

// Each variant from the start to its end: where the player stands for it, where the body goes,
// what the body and the level are told, and that the camera, the controls and the injecting
// flag are given back.
TEST_P(DropDeadBodyVariantTest, DisposesOfTheBodyTheVariantsWay) {
  const VariantCase& c = GetParam();
  ScopedLogCapture log;
  ZVelmor3* player = MakePlayer();
  ASSERT_NE(player, nullptr);
  ZWQ3Actor* body = MakeGuard("Guard", ZVec3{40.0f, 0.0f, -20.0f});
  ASSERT_NE(body, nullptr);
  if (!c.bodyAlive) body->SetActorState(ZActor::kStateDown);
  ZGEOM* container = nullptr;
  ZGEOM* chute = nullptr;
  switch (c.variant) {
    case Drop::kContainerKind1:
    case Drop::kContainerKind0:
      container = Place("Dumpster", ZVec3{0.0f, 0.0f, -150.0f}, true);
      PlaceChild(container, "Pos_HeroVictim_Start", ZVec3{10.0f, 0.0f, 90.0f});
      break;
    case Drop::kContainerKind2:
      container = Place("Freezer", ZVec3{0.0f, 0.0f, -150.0f}, true);
      break;
    case Drop::kRail:
      RailAhead(player, 100.0f);
      break;
    case Drop::kChute:
      chute = Place("ChuteControl", ZVec3{0.0f, 0.0f, -60.0f}, false);
      player->m_rChute = GetRefFromGeom(chute);
      ASSERT_NE(AdvanceEventToStage(chute->AddEvent("ZGEOM_EventCameraAtGeom"), kEventRunning, true), nullptr);
      scene->SetMessageRegistry(&messages.names);  // the disposal names the camera's message
      break;
    case Drop::kTable:
      // The table holds a body container as well, which the table ignores.
      container = Place("Table", ZVec3{0.0f, 0.0f, -100.0f}, true);
      PlaceChild(container, "TableBox", ZVec3{0.0f, 0.0f, -100.0f});
      break;
  }
  player->EndDrag(body);
  ASSERT_NE(player->GetStateFlags() & ZPlayer::kStateDragging, 0u);

  player->StartDisposeBody(c.variant, GetRefFromGeom(body), container);
  Frame(player, 1.0f / 25.0f);
  ASSERT_TRUE(Disposing(player));
  EXPECT_EQ(player->GetStateFlags() & ZPlayer::kStateDragging, 0u) << "the drag ends";
  EXPECT_EQ(body->m_nDisposalVariant, c.variant);
  EXPECT_NEAR(WorldOf(body).x, c.dropAt.x, 0.05f);
  EXPECT_NEAR(WorldOf(body).y, c.dropAt.y, 0.05f);
  EXPECT_NEAR(WorldOf(body).z, c.dropAt.z, 0.05f);
  EXPECT_NE(body->m_nDisposalFlags & ZWQ3Actor::kDisposalUnderway, 0u);
  EXPECT_NE(body->m_nDragFlags & ZWQ3Actor::kDragHeldByDisposal, 0u);
  EXPECT_FALSE(player->AreControlsEnabled());
  EXPECT_TRUE(player->m_bInjecting);
  EXPECT_EQ(player->m_rStrangleVictim, GetRefFromGeom(body));
  EXPECT_EQ(camera->GetCurrentMode(), c.positionalCamera ? WQ3CAM_POSITIONAL : WQ3CAM_FOLLOW);

  const int frames = RunWhile(player, [&] { return Disposing(player); });
  // The body goes at the animation's end; over a rail 8 frames before it.
  const int expected = c.variant == Drop::kRail ? kThrowFrames - 9 : kThrowFrames - 1;
  EXPECT_NEAR(frames, expected, 2);
  EXPECT_FALSE(Disposing(player));
  EXPECT_EQ(body->m_nDragFlags & ZWQ3Actor::kDragHeldByDisposal, 0u);
  if (container) {
    const ZBodyContainer* event = FindBodyContainer(container);
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(event->m_rBody, c.intoContainer ? GetRefFromGeom(body) : 0u);
  }
  EXPECT_TRUE(Heard("dropped " + std::to_string(c.variant)));
  EXPECT_EQ(Heard("accident"), c.variant == Drop::kRail && c.bodyAlive);
  EXPECT_EQ(body->m_nDragEnds, c.variant == Drop::kContainerKind1 ? 1 : 0);
  const bool rail = c.variant == Drop::kRail;
  EXPECT_EQ((body->m_nKillFlags & ZWQ3Actor::kKillFlagBit7) != 0, rail);
  EXPECT_EQ((body->m_nStateFlags & ZWQ3Actor::kStateOverRail) != 0, rail);
  EXPECT_EQ((body->m_nDisposalFlags & ZWQ3Actor::kDisposalUnderway) != 0, !rail);
  // A living body does not come out of a disposal alive.
  EXPECT_NE(body->GetActorState(), ZActor::kStateAlive);
  EXPECT_TRUE(player->AreControlsEnabled());
  EXPECT_FALSE(player->m_bInjecting);
  EXPECT_EQ(player->m_rStrangleVictim, 0u);
  EXPECT_EQ(camera->GetCurrentMode(), WQ3CAM_FOLLOW);
  // Down the chute the chute's event camera is activated once (the scene has no picture-in-picture
  // camera to show its view).
  if (chute) {
    const auto& lines = log.Lines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) {
                              return line.find("EventCameraAtGeom: \"ChuteControl\" gets no view") != std::string::npos;
                            }),
              1);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Variants, DropDeadBodyVariantTest,
    ::testing::Values(
        // Containers: the start point inside the container, else the container itself.
        VariantCase{Drop::kContainerKind1, false, ZVec3{10.0f, 0.0f, -60.0f}, true, true},
        VariantCase{Drop::kContainerKind0, true, ZVec3{10.0f, 0.0f, -60.0f}, true, true},
        VariantCase{Drop::kContainerKind2, false, ZVec3{0.0f, 0.0f, -150.0f}, true, true},
        // The rail: at the hit point, at the player's height, 30 back toward him.
        VariantCase{Drop::kRail, true, ZVec3{0.0f, 0.0f, -10.0f}, false, false},
        VariantCase{Drop::kRail, false, ZVec3{0.0f, 0.0f, -10.0f}, false, false},
        // A chute has no container: where the player stands.
        VariantCase{Drop::kChute, false, ZVec3{0.0f, 0.0f, 0.0f}, false, true},
        // The table's near side: (-20, -35, 100) in the table box's frame.
        VariantCase{Drop::kTable, false, ZVec3{-20.0f, -35.0f, -100.0f}, false, true}));

// The table's far side turns the player round to face the table from there.
TEST_F(DropDeadBodyTest, TheTablesFarSideTurnsThePlayerRound) {
  ZVelmor3* player = MakePlayer(ZVec3{0.0f, 0.0f, -300.0f});
  ASSERT_NE(player, nullptr);
  ZWQ3Actor* body = MakeGuard("Guard", ZVec3{0.0f, 0.0f, -320.0f});
  body->SetActorState(ZActor::kStateDown);
  ZGEOM* table = Place("Table", ZVec3{0.0f, 0.0f, -100.0f}, false);
  PlaceChild(table, "TableBox", ZVec3{0.0f, 0.0f, -100.0f});
  player->StartDisposeBody(Drop::kTable, GetRefFromGeom(body), table);
  Frame(player, 1.0f / 25.0f);
  ASSERT_TRUE(Disposing(player));
  const ZVec3 at = WorldOf(body);
  EXPECT_NEAR(at.x, 20.0f, 0.01f);
  EXPECT_NEAR(at.y, -35.0f, 0.01f);
  EXPECT_NEAR(at.z, -300.0f, 0.01f);
  ZMat3 rotation;
  ZVec3 position;
  body->GetBaseGeom()->GetWorldTransform(rotation, position);
  EXPECT_NEAR(rotation.row0.z, -1.0f, 1e-4f);
  EXPECT_NEAR(rotation.row2.x, -1.0f, 1e-4f);
}

struct RailCameraCase {
  const char* what;
  int mission;
  float wallAt;      // z of a wall's near face beyond the rail; 0 none
  float floorBelow;  // top of a floor under the camera's column; 0 none (the ground at 0)
  bool shown;
  float cameraY, cameraZ;
};

void PrintTo(const RailCameraCase& c, std::ostream* os) { *os << c.what; }

class DropDeadBodyRailCameraTest : public DropDeadBodyTest, public ::testing::WithParamInterface<RailCameraCase> {};

// Over a rail the level's event camera shows the fall, outside mission "M08" and only with
// 100 units of room beyond the rail and 250 below; no positional camera is pushed. The player
// stands on a platform whose edge lies 100 units ahead; the camera starts 150 above the drop
// point and moves 150 beyond the rail, over the edge, then looks 350 down.
TEST_P(DropDeadBodyRailCameraTest, TheRailCameraNeedsRoomBeyondAndBelow) {
  const RailCameraCase& c = GetParam();
  AddBox(ZVec3{0.0f, 150.0f, 400.0f}, ZVec3{500.0f, 150.0f, 500.0f});
  if (c.wallAt != 0.0f) AddBox(ZVec3{0.0f, 400.0f, c.wallAt - 2.0f}, ZVec3{300.0f, 300.0f, 2.0f});
  if (c.floorBelow != 0.0f)
    AddBox(ZVec3{0.0f, c.floorBelow / 2.0f, -400.0f}, ZVec3{500.0f, c.floorBelow / 2.0f, 295.0f});
  ZProfileData::SetCurrentMission(c.mission);
  ZVelmor3* player = MakePlayer(ZVec3{0.0f, 300.0f, 0.0f});
  ASSERT_NE(player, nullptr);
  ZWQ3Actor* body = MakeGuard("Guard", ZVec3{30.0f, 300.0f, -20.0f});
  RailAhead(player, 400.0f);
  player->StartDisposeBody(Drop::kRail, GetRefFromGeom(body), nullptr);
  Frame(player, 1.0f / 25.0f);
  ZProfileData::SetCurrentMission(0);
  EXPECT_TRUE(Disposing(player));
  EXPECT_EQ(camera->GetCurrentMode(), WQ3CAM_FOLLOW);
  ASSERT_EQ(pip->GetViewCount(), c.shown ? 1 : 0);
  if (c.shown) {
    const ZWQ3EventView& view = *pip->GetView(0);
    EXPECT_EQ(view.m_eType, Drop::kEventViewFallingBody);
    EXPECT_EQ(view.m_pGeom, GetRefFromGeom(body));
    EXPECT_NEAR(view.m_vPosition.x, 0.0f, 0.01f);
    EXPECT_NEAR(view.m_vPosition.y, c.cameraY, 0.5f);
    EXPECT_NEAR(view.m_vPosition.z, c.cameraZ, 0.5f);
  }
  RunWhile(player, [&] { return Disposing(player); });
  EXPECT_FALSE(Disposing(player));
}

INSTANTIATE_TEST_SUITE_P(
    RoomAroundTheRail, DropDeadBodyRailCameraTest,
    ::testing::Values(RailCameraCase{"room everywhere", 1, 0.0f, 0.0f, true, 100.0f, -160.0f},
                      RailCameraCase{"in M08", 8, 0.0f, 0.0f, false, 0.0f, 0.0f},
                      RailCameraCase{"a wall 90 beyond", 1, -100.0f, 0.0f, false, 0.0f, 0.0f},
                      RailCameraCase{"a wall 120 beyond", 1, -130.0f, 0.0f, true, 100.0f, -140.0f},
                      RailCameraCase{"a floor 200 below", 1, 0.0f, 250.0f, false, 0.0f, 0.0f},
                      RailCameraCase{"a floor 300 below", 1, 0.0f, 150.0f, true, 150.0f, -160.0f}));

// A disposal that cannot be done is refused at its start with a line saying why, and leaves
// the camera, the controls and the body as they were.
TEST_F(DropDeadBodyTest, DisposalsThatCannotBeDoneAreRefused) {
  const struct {
    const char* what;
    std::int32_t variant;
    const char* logged;
  } kCases[] = {
      {"a group without a body container", Drop::kContainerKind0, "gone or has none"},
      {"a full container", Drop::kContainerKind1, "is full"},
      {"a container that is gone", Drop::kContainerKind2, "gone or has none"},
      {"no rail ahead", Drop::kRail, "no rail is in front of him"},
      {"a table without its box", Drop::kTable, "no \"TableBox\""},
      {"no body", Drop::kChute, "the body to dispose of is gone"},
  };
  ZVelmor3* player = MakePlayer();
  ASSERT_NE(player, nullptr);
  int index = 0;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    const std::string n = std::to_string(index++);
    ZWQ3Actor* body = MakeGuard(("Guard" + n).c_str(), ZVec3{40.0f, 0.0f, -20.0f});
    body->SetActorState(ZActor::kStateDown);
    ZGEOM* container = nullptr;
    ZGEOMREF bodyRef = GetRefFromGeom(body);
    if (c.variant == Drop::kContainerKind0 || c.variant == Drop::kTable) {
      container = Place(("Box" + n).c_str(), ZVec3{0.0f, 0.0f, -150.0f}, false);
    } else if (c.variant == Drop::kContainerKind1) {
      container = Place(("Full" + n).c_str(), ZVec3{0.0f, 0.0f, -150.0f}, true);
      ZWQ3Actor* other = MakeGuard(("Inside" + n).c_str(), ZVec3{0.0f, 0.0f, -150.0f});
      FindBodyContainer(container)->m_rBody = GetRefFromGeom(other);
    } else if (c.variant == Drop::kContainerKind2) {
      container = nullptr;  // the operation's owner went away
    } else if (c.variant == Drop::kChute) {
      bodyRef = GetRefFromGeom(player);  // no character of the game
    }
    player->m_RailInfo = {};
    ScopedLogCapture log;
    player->StartDisposeBody(c.variant, bodyRef, container);
    Frame(player, 1.0f / 25.0f);
    EXPECT_TRUE(log.Contains(c.logged));
    EXPECT_FALSE(Disposing(player));
    EXPECT_EQ(camera->GetCurrentMode(), WQ3CAM_FOLLOW);
    EXPECT_TRUE(player->AreControlsEnabled());
    EXPECT_FALSE(player->m_bInjecting);
    EXPECT_EQ(body->m_nDisposalFlags, 0u);
    EXPECT_EQ(body->m_nDisposalVariant, -1);
    EXPECT_TRUE(levelControl.heard.empty());
  }
}

}  // namespace dropdeadbodytest
}  // namespace vq::test
