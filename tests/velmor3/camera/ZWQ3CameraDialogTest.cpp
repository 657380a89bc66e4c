// The dialog view: the over-the-shoulder pair it picks for two actors in open space, behind a
// wall and with the actors exchanged; the player's low head; the field of view it holds while
// current; and a view placed by hand.
#include "velmor3/camera/ZWQ3CameraDialog.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/geomsbase/kinds/ZCAMERA.h"
#include "tests/velmor3/camera/CameraModeTestScene.h"

namespace vq {
namespace {

class DialogCameraTest : public test::CameraModeScene {
 protected:
  DialogCameraTest() {
    Make();
    first = MakeChild("First", root);
    second = MakeChild("Second", root);
    ZMat3 identity;
    ZMat3::SetIdentity(identity);
    first->SetWorldTransform(identity, ZVec3{100.0f, 150.0f, 0.0f});
    second->SetWorldTransform(identity, ZVec3{100.0f, 150.0f, 300.0f});
  }
  ZWQ3CameraDialog& Dialog() { return *camera->m_pCameraDialog; }

  ZGEOM* first = nullptr;
  ZGEOM* second = nullptr;
};

void ExpectNear(const ZVec3& a, const ZVec3& b) {
  EXPECT_NEAR(a.x, b.x, 0.01f);
  EXPECT_NEAR(a.y, b.y, 0.01f);
  EXPECT_NEAR(a.z, b.z, 0.01f);
}

// Two actors 300 apart, heads 10 above their origins. In open space the right-shoulder pair
// wins (the first head lies right of the line); a wall beside the first actor blocks that shot
// for all its five steps, and the left pair is taken; exchanged, the actors get the pair that
// the bias then favours.
TEST_F(DialogCameraTest, TheFramingTakesTheClearerPairOfShoulderShots) {
  const struct {
    const char* what;
    bool wall;
    bool swap;
    ZVec3 framing1, framing2;
  } kRows[] = {
      {"open space", false, false, {160.0f, 160.0f, -40.0f}, {160.0f, 160.0f, 340.0f}},
      {"exchanged", false, true, {160.0f, 160.0f, 340.0f}, {160.0f, 160.0f, -40.0f}},
      {"a wall right of the first", true, false, {40.0f, 160.0f, -40.0f}, {40.0f, 160.0f, 340.0f}},
  };
  for (const auto& row : kRows) {
    SCOPED_TRACE(row.what);
    if (row.wall) AddBox(ZVec3{130.0f, 150.0f, 0.0f}, ZVec3{5.0f, 150.0f, 100.0f});
    camera->SetDialogActors(first, second);
    if (row.swap) camera->SwapDialogActors();
    ExpectNear(Dialog().m_vFraming1, row.framing1);
    ExpectNear(Dialog().m_vFraming2, row.framing2);
  }
}

// The shot's score: 1.0 clear at once; a post that hides the speaker only from where the shot
// starts costs one step (0.8); behind a wall every step is blocked and it falls to 0.
TEST_F(DialogCameraTest, AShotScoresOneWhenClearAndLosesAFifthPerStep) {
  const ZVec3 a{100.0f, 160.0f, 0.0f}, t{100.0f, 160.0f, 300.0f};
  ZMat3 rotation;
  ZVec3 position;
  EXPECT_FLOAT_EQ(Dialog().Shot(a, t, true, rotation, position), 1.0f);
  ExpectNear(position, ZVec3{160.0f, 160.0f, -40.0f});
  // Turned a quarter of the view's width off the listener.
  ZVec3 toListener;
  ZVec3::Sub(toListener, t, position);
  ZVec3::Scale(toListener, 1.0f / ZVec3::Length(toListener));
  EXPECT_NEAR(std::acos(ZVec3::Dot(toListener, rotation.row0)), camera->GetCameraGeom()->m_fFov * 0.25f, 1e-3f);
  AddBox(ZVec3{150.0f, 160.0f, -34.0f}, ZVec3{3.0f, 20.0f, 3.0f});
  EXPECT_FLOAT_EQ(Dialog().Shot(a, t, true, rotation, position), 0.8f);
  ZVec3 stepped;
  ZVec3::AddScaled(stepped, ZVec3{160.0f, 160.0f, -40.0f}, rotation.row0, 10.0f);
  ExpectNear(position, stepped);
  AddBox(ZVec3{130.0f, 150.0f, 0.0f}, ZVec3{5.0f, 150.0f, 100.0f});
  EXPECT_FLOAT_EQ(Dialog().Shot(a, t, true, rotation, position), 0.0f);
}

// A crouch-sneaking player is framed at his low head point, and no longer crouch-sneaks.
TEST_F(DialogCameraTest, TheCrouchSneakingPlayerIsFramedAtHisLowHead) {
  player->m_nStanceFlags |= ZVelmor3::kStanceCrouchSneak;
  camera->SetDialogActors(player, second);
  EXPECT_EQ(player->m_nStanceFlags & ZVelmor3::kStanceCrouchSneak, 0);
  ExpectNear(Dialog().m_aHeads[0], ZWQ3CameraDialog::kPlayerLowHead);
  ZMat3 rotation;
  ZVec3 origin, expected;
  player->ZGEOM::GetWorldTransform(rotation, origin);
  ZMat3::RotateVec(expected, ZVec3{-1.0f, 164.0f, -1.0f}, rotation);
  ZVec3::AddTo(expected, origin);
  ExpectNear(Dialog().m_aHeads[2], expected);
}

// While the dialog view is current the view is 81 degrees wide and the camera stands at the
// first shot; leaving it gives the width back. A view placed by hand looks at its point.
TEST_F(DialogCameraTest, TheViewHoldsItsWidthAndItsShot) {
  ZCAMERA* geom = camera->GetCameraGeom();
  const float before = geom->m_fFov;
  camera->SetDialogActors(first, second);
  camera->PushCameraMode(WQ3CAM_DIALOG);
  EXPECT_TRUE(Dialog().m_bActive);
  EXPECT_NEAR(geom->m_fFov, 81.0f * 3.14159265f / 180.0f, 1e-5f);
  ZMat3 rotation;
  ZVec3 position;
  geom->GetWorldTransform(rotation, position);
  ExpectNear(position, ZVec3{160.0f, 160.0f, -40.0f});

  camera->SetDialogCameraFrom(ZVec3{0.0f, 200.0f, 0.0f}, ZVec3{0.0f, 200.0f, -50.0f});
  ZMat3 matrix;
  Dialog().GetMatrixAndPosition(matrix, position);
  ExpectNear(position, ZVec3{0.0f, 200.0f, 0.0f});
  ExpectNear(matrix.row0, ZVec3{0.0f, 0.0f, -1.0f});

  camera->PopCameraMode(WQ3CAM_DIALOG);
  EXPECT_FALSE(Dialog().m_bActive);
  EXPECT_FLOAT_EQ(geom->m_fFov, before);
}

}  // namespace
}  // namespace vq
