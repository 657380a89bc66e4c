/*
 * Makes the test player's class known to the geom registry, so that a player can be built from its
 * class constant, and puts the fixture's own game data in the global's place for as long as the
 * fixture lives. Make has to run before PlayerOrigin or any use of the camera. It builds the
 * player, hands it to the game data and then starts the camera.
 */
#include "tests/velmor3/camera/CameraModeTestScene.h"

#include <gtest/gtest.h>

#include "engine/geomsbase/classes/ZGeomClassRegistry.h"

namespace vq::test {

namespace {
ZGeomClassEntry s_CameraModesTestVelmor3(CameraModesTestVelmor3::kClassConstant,
                                         ZGeomClassInfo("CameraModesTestVelmor3", sizeof(CameraModesTestVelmor3),
                                                        "ZVelmor3", CameraModesTestVelmor3::kClassConstant),
                                         &CreateGeomOfClass<CameraModesTestVelmor3>);
}  // namespace

ZGeomClassEntry& CameraModesTestVelmor3::StaticClassEntry() { return s_CameraModesTestVelmor3; }

CameraModeScene::CameraModeScene() {
  // Kept for the destructor: gameData dies with the fixture, and the global must not point at it
  // afterwards.
  m_pPreviousData = g_pGameData;
  g_pGameData = &gameData;
  gameData.m_pOSD = &hud;
  gameData.m_pGui = &gui;
}

CameraModeScene::~CameraModeScene() { g_pGameData = m_pPreviousData; }

void CameraModeScene::Make(const ZVec3& feet) {
  PlayerSetup setup;
  setup.feet = feet;
  setup.classConstant = CameraModesTestVelmor3::kClassConstant;
  player = static_cast<CameraModesTestVelmor3*>(MakePlayerOf(setup));
  ASSERT_NE(player, nullptr);
  gameData.SetPlayer(player, 0);
  ZMat3 identity;
  ZMat3::SetIdentity(identity);
  camera = MakeGameCamera("Camera", identity, ZVec3{0.0f, 160.0f, -300.0f});
  ASSERT_NE(camera, nullptr);
}

ZVec3 CameraModeScene::PlayerOrigin() const {
  ZMat3 r;
  ZVec3 p;
  // The qualified name calls ZGEOM's own version directly, even if a player class overrides it.
  player->ZGEOM::GetWorldTransform(r, p);
  return p;
}

}  // namespace vq::test
