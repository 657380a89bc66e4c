// The player in elevators: which registered car he stands in (its bound, its hatch, how far it
// is), whether he is on its roof, and the car's height change he is told; the animations that
// carry their own camera and how their end hands the view back.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/basic/ZLog.h"
#include "engine/geomsbase/buffers/ZMessagePayload.h"
#include "engine/geomsbase/events/ZEventBase.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsextend/animation/controller/ActiveAnimation.h"
#include "engine/geomsextend/animation/database/ZAnimDataBase.h"
#include "engine/geomsextend/animation/database/ZAnimHeader.h"
#include "engine/geomsextend/animation/database/ZAnimResourceWriter.h"
#include "engine/varev/rigidbody/ZRigidBodyHooks.h"
#include "engine/zstdlib/text/ZMessageId.h"
#include "tests/support/VqTestSupport.h"
#include "tests/velmor3/characters/PlayerTestScene.h"
#include "velmor3/background/elevator/CElevatorHouse.h"
#include "velmor3/background/elevator/ZELEVATORBOUND.h"
#include "velmor3/velmor3/ZWQ3GameData.h"

namespace vq::test::playerelevators {

ZMessageId s_RequestDeltaY("RequestDeltaY");

class PlayerElevatorTest : public PlayerTestScene {
 protected:
  PlayerElevatorTest() {
    LinkElevatorHouse();
    scene->SetMessageRegistry(&messages.names);
    m_pPreviousGameData = g_pGameData;
    g_pGameData = &gameData;
    player = MakePlayerOf(PlayerSetup{});
  }
  ~PlayerElevatorTest() override { g_pGameData = m_pPreviousGameData; }

  struct CarSetup {
    ZVec3 origin{0.0f, 0.0f, 0.0f};
    ZVec3 half{100.0f, 100.0f, 100.0f};  // the car's own box, standing on its origin
    bool bound = false;                  // a bound child of the car's box
    bool hatch = false;                  // a child "RoofHatch"
  };
  // A car group under the root with its running "ElevatorHouse" event (registered with the game
  // data).
  ZGROUP* Car(const CarSetup& setup) {
    ZGROUP* car = MakeGroup("Car", root);
    if (!car) return nullptr;
    if (setup.bound) {
      ZGEOM* bound = MakeGeomOf(ZELEVATORBOUND::kClassConstant, "CabinBound");
      EXPECT_TRUE(bound && car->AddChild(bound->GetBaseGeom(), 0));
      bound->GetBaseGeom()->SetCenter(ZVec3{0.0f, setup.half.y, 0.0f});
      bound->GetBaseGeom()->SetSize(setup.half);
    }
    // The car's walls, and its hatch, fill its box (which a group takes from its children).
    for (const char* part : {"Cabin", setup.hatch ? "RoofHatch" : nullptr}) {
      if (!part) continue;
      ZGEOM* child = MakeChild(part, car);
      child->GetBaseGeom()->SetCenter(ZVec3{0.0f, setup.half.y, 0.0f});
      child->GetBaseGeom()->SetSize(setup.half);
    }
    ZMat3 identity;
    ZMat3::SetIdentity(identity);
    car->GetBaseGeom()->SetWorldTransform(identity, setup.origin);
    car->GetBaseGeom()->SetSize(setup.half);
    EXPECT_NE(AdvanceEventToStage(car->AddEvent("ZGEOM_ElevatorHouse"), kEventRunning, true), nullptr);
    return car;
  }

  ZWQ3GameData gameData;
  ZVelmor3* player = nullptr;

 private:
  ZGameData* m_pPreviousGameData = nullptr;
};

// He stands at the origin; each car is placed around him. The box is the car's own (standing on
// its origin), 100 taller with a roof hatch, or its bound grown 50 (a hatch then adds nothing);
// a car beyond 1000 is not looked at however big. More than 150 above the car's origin he is on
// its roof.
TEST_F(PlayerElevatorTest, TheCarHeStandsInAndWhetherHeIsOnItsRoof) {
  ASSERT_NE(player, nullptr);
  const struct Case {
    const char* what;
    CarSetup car;
    bool inside;
    bool away;
  } kCases[] = {
      {"on the car's floor", {{0.0f, 0.0f, 0.0f}}, true, false},
      {"beside the car", {{0.0f, 0.0f, 101.0f}}, false, false},
      {"a huge car 1100 away", {{1100.0f, 0.0f, 0.0f}, {2000.0f, 2000.0f, 2000.0f}}, false, false},
      {"a huge car 900 away", {{900.0f, 0.0f, 0.0f}, {2000.0f, 2000.0f, 2000.0f}}, true, false},
      {"on the roof, 200 above the floor", {{0.0f, -200.0f, 0.0f}, {100.0f, 100.0f, 100.0f}, false, true}, true, true},
      {"290 above the floor, no hatch", {{0.0f, -290.0f, 0.0f}}, false, false},
      {"290 above the floor, a hatch", {{0.0f, -290.0f, 0.0f}, {100.0f, 100.0f, 100.0f}, false, true}, true, true},
      {"240 above, own box", {{0.0f, -240.0f, 0.0f}}, false, false},
      {"240 above, the bound", {{0.0f, -240.0f, 0.0f}, {100.0f, 100.0f, 100.0f}, true, false}, true, true},
      {"290 above, bound and hatch", {{0.0f, -290.0f, 0.0f}, {100.0f, 100.0f, 100.0f}, true, true}, false, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    ZGROUP* car = Car(c.car);
    ASSERT_NE(car, nullptr);
    // What the last frame left must not survive.
    player->m_rElevator = c.inside ? 0 : Ref(car);
    player->m_bAwayFromElevatorFloor = !c.away;
    player->UpdateElevatorHatch();
    EXPECT_EQ(player->m_rElevator, c.inside ? Ref(car) : 0u);
    EXPECT_EQ(player->m_bAwayFromElevatorFloor, c.away);
    ZGEOM::DeleteGeom(car);
    EXPECT_EQ(gameData.GetElevatorCount(), 0) << "a stopped car leaves the list";
  }
}

// The player's frame finds the car; a car that went without stopping is dropped from the list
// with a log line and he is in none.
TEST_F(PlayerElevatorTest, HisFrameFindsTheCarAndForgetsOneThatWent) {
  ASSERT_NE(player, nullptr);
  ZGROUP* car = Car(CarSetup{});
  ASSERT_NE(car, nullptr);
  Frame(player);
  EXPECT_EQ(player->m_rElevator, Ref(car));
  EXPECT_EQ(player->GetElevator(), Ref(car));
  EXPECT_FALSE(gameData.RegisterElevator(car)) << "registered twice";
  EXPECT_EQ(gameData.GetElevatorCount(), 1);

  ZGEOM::DeleteGeom(car);
  EXPECT_EQ(gameData.GetElevatorCount(), 0) << "its event stopped";
  Frame(player);
  EXPECT_EQ(player->m_rElevator, 0u);

  // A car listed by other means goes without telling the list.
  ZGEOM* other = MakeChild("OtherCar", root);
  ASSERT_TRUE(gameData.RegisterElevator(other));
  ZGEOM::DeleteGeom(other);
  ScopedLogCapture log;
  Frame(player);
  EXPECT_EQ(player->m_rElevator, 0u);
  EXPECT_TRUE(log.Contains("elevator has gone"));
  EXPECT_EQ(gameData.GetElevatorCount(), 0);
}

// The car tells how far it rose during its last frame, to the player and to rigid bodies alike,
// and names its hatch, hatch camera and body position children.
TEST_F(PlayerElevatorTest, TheCarReportsItsRiseAndItsNamedChildren) {
  ASSERT_NE(player, nullptr);
  ZGROUP* car = Car(CarSetup{});
  ASSERT_NE(car, nullptr);
  ZGEOM* hatchCamera = MakeChild("HatchCamera", car);
  ZGEOM* bodyPos = MakeChild("BODYPOS_1", car);
  CElevatorHouse* house = FindElevatorHouse(car);
  ASSERT_NE(house, nullptr);
  player->m_rElevator = Ref(car);

  ZMat3 identity;
  ZMat3::SetIdentity(identity);
  house->OnFrameUpdate();
  car->GetBaseGeom()->SetWorldTransform(identity, ZVec3{0.0f, 25.0f, 0.0f});
  house->OnFrameUpdate();
  EXPECT_EQ(player->GetElevatorDeltaY(), 25.0f);
  ZRigidBodyDeltaY asked;
  {
    ZMessagePayload<ZRigidBodyDeltaY> payload(asked);
    player->SendMessageTo(car, s_RequestDeltaY.Id(), payload.Handle());
    EXPECT_EQ(ZMessagePayload<ZRigidBodyDeltaY>::Resolve(payload.Handle())->dy, 25.0f);
  }
  house->OnFrameUpdate();
  EXPECT_EQ(player->GetElevatorDeltaY(), 0.0f) << "standing still";

  EXPECT_EQ(house->FindChildByName("hatch"), hatchCamera) << "the first child whose name holds it";
  EXPECT_EQ(house->FindChildByName("camera"), hatchCamera);
  EXPECT_EQ(house->FindChildByName("bodypos"), bodyPos) << "case-blind";
  EXPECT_EQ(house->FindChildByName("ladder"), nullptr);
  EXPECT_EQ(house->FindBound(), nullptr);
}

// An animation that drives the camera bone takes the game camera (the positional view riding
// it); its end gives the view back, unless he hides, when the hiding-place view stays. Other
// animations leave the camera alone.
TEST_F(PlayerElevatorTest, AnAnimationWithACameraTrackDrivesTheCameraUntilItEnds) {
  ASSERT_NE(player, nullptr);
  ZMat3 identity;
  ZMat3::SetIdentity(identity);
  player->m_pCamera = MakeGameCamera("Camera", identity, ZVec3{0.0f, 160.0f, 300.0f});
  ASSERT_NE(player->m_pCamera, nullptr);
  ZWQ3Camera& camera = *player->m_pCamera;

  ZAnimResourceDesc desc;
  for (const char* name : {"/Cut/WithCamera", "/Cut/Plain"}) {
    ZAnimResourceDesc::Animation a;
    a.name = name;
    a.frames = 10;
    if (std::string(name) == "/Cut/WithCamera") {
      a.rawBones = {57};
      for (int f = 0; f < a.frames; ++f) a.rawKeys.insert(a.rawKeys.end(), {0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 170.0f, 0.0f});
    }
    desc.animations.push_back(a);
  }
  std::vector<std::uint8_t> resource;
  std::string error;
  ASSERT_TRUE(WriteAnimResource(desc, &resource, &error)) << error;
  ZAnimDataBase db;
  ASSERT_TRUE(db.LoadResource(resource.data(), resource.size(), &error)) << error;
  const Animation::Header* withCamera = db.GetHeader(0);
  const Animation::Header* plain = db.GetHeader(1);
  ASSERT_TRUE(withCamera && plain);
  ASSERT_TRUE(withCamera->HasBoneTrack(&db, 57));
  ASSERT_EQ(ZAnimDataBase::Current(), &db);

  Animation::ActiveAnimation* other = player->PlayAnimWithAnimCamera(plain, Animation::kStateOnce, 0.0f, -1.0f, 1.0f);
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(camera.GetCurrentMode(), WQ3CAM_FOLLOW) << "no camera track";

  Animation::ActiveAnimation* cut = player->PlayAnimWithAnimCamera(withCamera, Animation::kStateOnce, 0.0f, -1.0f, 1.0f);
  ASSERT_NE(cut, nullptr);
  EXPECT_EQ(camera.GetCurrentMode(), WQ3CAM_POSITIONAL);
  EXPECT_EQ(camera.m_iAnimCameraAnim, cut->m_iPlayId);
  EXPECT_EQ(camera.m_pAnimCameraGeom, Ref(player));

  // The end of another play (a channel record of its own).
  Animation::ActiveAnimation another;
  another.m_iPlayId = cut->m_iPlayId + 1;
  player->OnAnimationEnded(&another, 0);
  EXPECT_EQ(camera.GetCurrentMode(), WQ3CAM_POSITIONAL) << "another animation ended";
  player->m_nStanceFlags |= ZVelmor3::kStanceHidden;
  player->OnAnimationEnded(cut, 0);
  EXPECT_EQ(camera.GetCurrentMode(), WQ3CAM_POSITIONAL) << "he hides";
  player->m_nStanceFlags &= ~ZVelmor3::kStanceHidden;
  player->OnAnimationEnded(cut, 0);
  EXPECT_EQ(camera.GetCurrentMode(), WQ3CAM_FOLLOW);
  EXPECT_EQ(camera.m_pAnimCameraGeom, 0u);
}

}  // namespace vq::test::playerelevators
