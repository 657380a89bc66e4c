/*
 * Sets the stage for the body tests on top of the base player scene. The constructor loads one
 * animation set and points the global game data at this scene's own object; the player and the
 * guards then play from that set. MakePlayer also makes the game camera, which FollowDistance
 * reads, so a player has to be made before the distance means anything.
 */
#include "tests/velmor3/characters/BodiesTestScene.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/velmor3/characters/zvelmor3movement/PrimaryMoveTestScene.h"
#include "velmor3/camera/ZWQ3CameraConsole.h"
#include "velmor3/characters/zvelmor3movement/ZWQ3MovementHumanShield.h"

namespace vq::test {

namespace {

struct NamedAnim {
  const char* name;
  int frames;
  float stride;  // root displacement a cycle (units along -z)
  std::vector<ZAnimResourceDesc::Event> events = {};
};

const NamedAnim kBodiesAnims[] = {
    {"/Throw_Body/Throw_Dumpster", 20, 0.0f}, {"/Carry/Dispose", 20, 0.0f},
    {"/Throw_Body/Throw_75cm", 20, 0.0f},     {"/Human_Shield/Grab", 10, 0.0f},
    {"/Human_Shield/KnockOut", 10, 0.0f},     {"/Human_Shield/Walk_Forward", 25, 72.0f},
    {"/Human_Shield/Walk_Backwards", 25, 48.0f}, {"/Human_Shield/Walk_Left", 25, 60.0f},
    {"/Human_Shield/Walk_Right", 25, 54.0f},  {"/Human_Shield/Turn_Left_90", 25, 0.0f},
    {"/Human_Shield/Turn_Right_90", 25, 0.0f}, {"/Human_Shield/Ambient", 25, 0.0f},
    {"/Human_Shield/Aim_Start", 10, 0.0f},    {"/Human_Shield/Reload_Down", 10, 0.0f},
    {"/Human_Shield/Reload_Up", 10, 0.0f},    {"/Human_Shield/Reload_Ambient", 10, 0.0f},
    // The take-up's hands reach the body at frame 3 and close on it at 11; the test take-ups
    // lack the one event or both, or have them the wrong way round.
    {"/Drag/PickUpBody", 20, 0.0f, {{3, 1, 0, ""}, {11, 5, 0, ""}}},
    {"/Test/PickUpBodyNoEvents", 20, 0.0f},
    {"/Test/PickUpBodyGripOnly", 20, 0.0f, {{11, 5, 0, ""}}},
    {"/Test/PickUpBodyReversed", 20, 0.0f, {{12, 1, 0, ""}, {4, 5, 0, ""}}},
    {"/Drag/Forward", 25, 50.0f},             {"/Drag/Ambient", 25, 0.0f},
};

}  // namespace

// The game's action manager stays: the player's controls are left to the test.
BodiesTestScene::BodiesTestScene() : PlayerTestScene(false) {
  std::vector<ZAnimResourceDesc::Animation> animations;
  for (const NamedAnim& n : kBodiesAnims) {
    ZAnimResourceDesc::Animation a = Plain(n.name, n.frames);
    // The table holds a positive distance, negated here because the root moves along -z:
    // Walk_Forward's 72 becomes -72. The backward and sideways walks go the same way, so tests can
    // tell them apart by distance but not by direction.
    a.rootDisplacement[2] = -n.stride;
    a.events = n.events;
    animations.push_back(a);
  }
  LoadAnimations(SetOf("Sets\\Hero", animations));
  // The old pointer has to be saved before the global is redirected, or the destructor would have
  // nothing to restore.
  m_pPrevious = g_pGameData;
  g_pGameData = &gameData;
  gameData.m_pOSD = &osd;
  pip = static_cast<ZWQ3CameraEventCameraClass*>(MakeGeomOf(ZWQ3CameraEventCameraClass::kClassConstant, "WQ3EventCamera"));
  gameData.m_pPipCamera = pip;
  gameData.m_pLevelControl = &levelControl;
}

// This body runs before the members are destroyed, so the global no longer points at gameData when
// that object goes away.
BodiesTestScene::~BodiesTestScene() { g_pGameData = m_pPrevious; }

ZVelmor3* BodiesTestScene::MakePlayer(const ZVec3& feet) {
  PlayerSetup setup;
  setup.feet = feet;
  setup.classConstant = kTestVelmorConstant;
  setup.animationSet = "Sets\\Hero";
  ZVelmor3* player = MakePlayerOf(setup);
  if (!player) return nullptr;
  player->ResolveAnimationIds();
  ZMat3 identity;
  ZMat3::SetIdentity(identity);
  camera = MakeGameCamera("Camera", identity, ZVec3{feet.x, feet.y + 160.0f, feet.z + 300.0f});
  // A console is made only if the camera came without one; an existing console is kept.
  if (camera && !camera->m_pCameraConsole) camera->m_pCameraConsole = std::make_unique<ZWQ3CameraConsole>(camera);
  player->m_pCamera = camera;
  return player;
}

ZWQ3Actor* BodiesTestScene::MakeGuard(const char* name, const ZVec3& at) {
  ZWQ3Actor* guard = MakeActorInGroup(name, at);
  if (!guard) return nullptr;
  guard->GetBaseGeom()->SetRenderPrim(skeletonPrim);
  guard->SetAnimationSet("Sets\\Hero");
  guard->m_NameTable.Locate();
  guard->SetActorState(ZActor::kStateAlive);
  return guard;
}

void BodiesTestScene::SetInput(ZVelmor3* player, std::uint32_t flags, const ZVec3& direction) const {
  // Bits 0 to 16, 28 and 29 are replaced on each call and the other state bits survive. Passing
  // 0x1 and then 0x2 leaves 0x2 alone in that range, while a flag outside it is only added and a
  // later call does not clear it.
  player->SetStateFlags((player->GetStateFlags() & ~0x3001ffffu) | flags);
  player->SetDesiredDirection(direction);
  player->SetMovementSpeedPrc(0.0f);
}

float BodiesTestScene::FollowDistance() const {
  // A result of 0 can also mean that there is no camera or console yet.
  return camera && camera->m_pCameraConsole ? camera->m_pCameraConsole->GetTargetDistance() : 0.0f;
}

}  // namespace vq::test
