#include "engine/camera/ZFreeCamera.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/eventsbase/services/ZEventGameLinks.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/startup/ZGameEventLinks.h"
#include "engine/zstdlib/math/ZMat.h"
#include "tests/engine/geomsbase/SceneTestFixtures.h"

namespace vq {
namespace {

class ZFreeCameraTest : public test::SceneTest {
 protected:
  void SetUp() override { camera = MakeChild("camera", MakeRoot())->GetBaseGeom(); }
  ZVec3 Position() const {
    ZMat3 m;
    ZVec3 p;
    camera->GetWorldTransform(m, p);
    return p;
  }
  ZMat3 Rotation() const {
    ZMat3 m;
    ZVec3 p;
    camera->GetWorldTransform(m, p);
    return m;
  }
  ZBaseGeom* camera = nullptr;
};

ZFreeCameraInput With(void (*set)(ZFreeCameraInput&)) {
  ZFreeCameraInput in;
  set(in);
  return in;
}

// Each mode moves an unturned camera at the origin by its rule: speed 100, frames of 0.1 s.
TEST_F(ZFreeCameraTest, EachModeMovesTheCameraByItsRule) {
  const struct {
    const char* name;
    int mode;
    ZFreeCameraInput input;
    int frames;
    ZVec3 expected;
  } cases[] = {
      {"mode 0, ahead", 0, With([](ZFreeCameraInput& i) { i.mode[3] = 1; i.moveY = 1; }), 1, {0, 0, -40}},
      {"mode 0, ahead with turbo", 0, With([](ZFreeCameraInput& i) { i.mode[3] = 1; i.moveY = 1; i.turbo = 1; }), 1,
       {0, 0, -280}},
      {"mode 0, control: sideways and up", 0,
       With([](ZFreeCameraInput& i) { i.mode[2] = 1; i.moveX = 1; i.moveY = 1; }), 1, {40, 40, 0}},
      {"mode 1, sideways", 1, With([](ZFreeCameraInput& i) { i.mode1MoveX = 1; }), 1, {20, 0, 0}},
      {"mode 1, down", 1, With([](ZFreeCameraInput& i) { i.mode1MoveY = -1; }), 2, {0, -40, 0}},
      {"mode 1, no input", 1, ZFreeCameraInput{}, 3, {0, 0, 0}},
      // Mode 2 eases in: 4 x 0.1 x 20 = 8, then 6.4 + 0.4 x (20 - 6.4) = 11.84.
      {"mode 2, easing in", 2, With([](ZFreeCameraInput& i) { i.mode1MoveZ = 1; }), 2, {0, 0, 19.84f}},
      // Modes 3 and 4: 100 x 100 x 0.1 x 0.01 = 10 a frame.
      {"mode 3, ahead; no height by buttons", 3,
       With([](ZFreeCameraInput& i) { i.mode1MoveZ = 1; i.mouseR = 1; }), 1, {0, 0, 10}},
      {"mode 4, up with the right button", 4, With([](ZFreeCameraInput& i) { i.mouseR = 1; }), 1, {0, 5, 0}},
      {"mode 4, down with the left button", 4, With([](ZFreeCameraInput& i) { i.mouseL = 1; }), 1, {0, -5, 0}},
      {"no such mode", 5, With([](ZFreeCameraInput& i) { i.mode1MoveZ = 1; i.moveY = 1; }), 1, {0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ZMat3 identity;
    ZMat3::SetIdentity(identity);
    camera->SetWorldTransform(identity, ZVec3{0, 0, 0});
    ZFreeCamera freeCamera(c.mode);
    for (int f = 0; f < c.frames; ++f) freeCamera.Move(*camera, c.input, 100.0f, 0.1f);
    const ZVec3 p = Position();
    EXPECT_NEAR(p.x, c.expected.x, 1e-3f);
    EXPECT_NEAR(p.y, c.expected.y, 1e-3f);
    EXPECT_NEAR(p.z, c.expected.z, 1e-3f);
  }
}

// Mode 0 turns the camera: left and right without shift turn it about the vertical axis; with
// shift up and down pitch it and left and right roll it. Turning does not move it.
TEST_F(ZFreeCameraTest, ModeZeroTurnsTheCamera) {
  const float s = std::sin(0.2f), c = std::cos(0.2f);  // 200 x 0.1 turn units: 0.2 rad
  const struct {
    const char* name;
    ZFreeCameraInput input;
    ZVec3 forward, up;
  } cases[] = {
      {"turn", With([](ZFreeCameraInput& i) { i.mode[3] = 1; i.moveX = 1; }), {s, 0, c}, {0, 1, 0}},
      {"pitch", With([](ZFreeCameraInput& i) { i.mode[1] = 1; i.moveY = 1; }), {0, -s, c}, {0, c, s}},
      {"roll", With([](ZFreeCameraInput& i) { i.mode[1] = 1; i.moveX = 1; }), {0, 0, 1}, {-s, c, 0}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    ZMat3 identity;
    ZMat3::SetIdentity(identity);
    camera->SetWorldTransform(identity, ZVec3{0, 0, 0});
    ZFreeCamera freeCamera(0);
    freeCamera.Move(*camera, k.input, 100.0f, 0.1f);
    const ZMat3 m = Rotation();
    EXPECT_NEAR(m.row0.x, k.forward.x, 1e-4f);
    EXPECT_NEAR(m.row0.y, k.forward.y, 1e-4f);
    EXPECT_NEAR(m.row0.z, k.forward.z, 1e-4f);
    EXPECT_NEAR(m.row1.x, k.up.x, 1e-4f);
    EXPECT_NEAR(m.row1.y, k.up.y, 1e-4f);
    EXPECT_NEAR(m.row1.z, k.up.z, 1e-4f);
    const ZVec3 p = Position();
    EXPECT_NEAR(p.x * p.x + p.y * p.y + p.z * p.z, 0.0f, 1e-6f);
  }
}

// The mouse turns the camera from the second reading on, by 0.006 rad a unit times the
// sensitivity, pitching no further than 89 degrees; a frozen look or a still mouse turns nothing.
TEST_F(ZFreeCameraTest, TheMouseTurnsTheCameraUnlessTheLookIsFrozen) {
  auto mouse = [](float x, float y, bool toggle = false) {
    ZFreeCameraInput in;
    in.mouseX = x;
    in.mouseY = y;
    in.toggleAlignment = toggle;
    return in;
  };
  ZFreeCamera freeCamera(1, 2.0f);
  freeCamera.Move(*camera, mouse(100, 50), 100.0f, 0.1f);
  EXPECT_NEAR(Rotation().row0.z, 1.0f, 1e-6f) << "the first reading only sets the last position";
  freeCamera.Move(*camera, mouse(110, 50), 100.0f, 0.1f);  // 10 x 0.006 x 2 = 0.12 rad
  EXPECT_NEAR(Rotation().row0.x, std::sin(0.12f), 1e-4f);
  EXPECT_NEAR(Rotation().row0.z, std::cos(0.12f), 1e-4f);
  EXPECT_NEAR(Rotation().row0.y, 0.0f, 1e-4f);
  freeCamera.Move(*camera, mouse(110.001f, 50), 100.0f, 0.1f);
  EXPECT_NEAR(Rotation().row0.x, std::sin(0.12f), 1e-4f) << "a move below 1/8192 squared";
  freeCamera.Move(*camera, mouse(200, 50, true), 100.0f, 0.1f);
  EXPECT_TRUE(freeCamera.IsLookFrozen());
  EXPECT_NEAR(Rotation().row0.x, std::sin(0.12f), 1e-4f) << "frozen";
  freeCamera.Move(*camera, mouse(200, 50, true), 100.0f, 0.1f);
  EXPECT_FALSE(freeCamera.IsLookFrozen());
  freeCamera.Move(*camera, mouse(200, -1000), 100.0f, 0.1f);  // far up: held at 89 degrees
  EXPECT_NEAR(Rotation().row0.y, std::sin(1.553343f), 1e-4f);
  for (const ZVec3& row : {Rotation().row0, Rotation().row1, Rotation().row2})
    EXPECT_NEAR(ZVec3::Dot(row, row), 1.0f, 1e-4f);
}

// A user who inverts the vertical mouse axis pitches the other way, in the mouse look and in
// mode 0's turn alike.
TEST_F(ZFreeCameraTest, AnInvertedVerticalAxisPitchesTheOtherWay) {
  for (const bool invert : {false, true}) {
    SCOPED_TRACE(invert ? "inverted" : "plain");
    ZMat3 identity;
    ZMat3::SetIdentity(identity);
    camera->SetWorldTransform(identity, ZVec3{0, 0, 0});
    ZFreeCamera freeCamera(1);
    ZFreeCameraInput in;
    in.invertVertical = invert;
    in.mouseX = 100;
    in.mouseY = 100;
    freeCamera.Move(*camera, in, 100.0f, 0.1f);
    in.mouseY = 90;  // the mouse moves up: 10 x 0.006 rad
    freeCamera.Move(*camera, in, 100.0f, 0.1f);
    EXPECT_NEAR(Rotation().row0.y, invert ? -std::sin(0.06f) : std::sin(0.06f), 1e-4f);
    const ZVec3 turned = ZFreeCamera::TurnDirection(ZVec3{0, 0, 1}, 0.0f, 0.1f, invert);
    EXPECT_NEAR(turned.y, invert ? std::sin(0.1f) : -std::sin(0.1f), 1e-5f);
  }
}

// The game's links fly free cameras (a preview camera's) with these controls.
TEST_F(ZFreeCameraTest, TheGamesLinksHaveAFreeCamera) {
  EXPECT_FALSE(MoveFreeCamera(camera, 100.0f)) << "no links installed";
  ZGameEventLinks links;
  EXPECT_TRUE(MoveFreeCamera(camera, 100.0f));
  EXPECT_FALSE(MoveFreeCamera(nullptr, 100.0f));
}

}  // namespace
}  // namespace vq
