/*
 * Sets up the world the short climb tests run in and drives one player through it. The constructor
 * fills a map of climb animations that a test may still edit; MakePlayer then turns that map into
 * his animation set. MakePlayer has to succeed before Push, RunWhile, Feet or Shown is called,
 * since they use the player pointer unchecked.
 */
#include "tests/velmor3/characters/zvelmor3movement/ClimbTestScene.h"

#include <cmath>
#include <memory>

#include "engine/geomsbase/classes/ZGeomClassRegistry.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "tests/engine/geomsextend/animation/linked/LinkedTestScene.h"
#include "velmor3/camera/ZWQ3CameraConsole.h"
#include "velmor3/camera/ZWQ3CameraPositional.h"
#include "velmor3/characters/zvelmor3movement/ZWQ3MovementGuideTools.h"

namespace vq::test {

namespace climb_test_scene {

ZGeomClassEntry s_ClimbVelmor3(kClimbVelmorConstant,
                               ZGeomClassInfo("ClimbVelmor3", sizeof(ClimbVelmor3), "ZVelmor3",
                                              kClimbVelmorConstant),
                               &CreateGeomOfClass<ClimbVelmor3>);

// A forward-walking root animation (2 units a frame toward his facing) with events of `keys`
// at `frames`.
ZAnimResourceDesc::Animation Walk(const std::string& name, int frames,
                                  std::vector<std::pair<int, int>> keyFrames = {}) {
  ZAnimResourceDesc::Animation a = RootWalk(name, frames, -2.0f);
  // The pairs are written key first and the events frame first: {5, 20} becomes an event of key 5
  // at frame 20.
  for (const auto& [key, frame] : keyFrames) a.events.push_back({frame, key, 0, ""});
  return a;
}

}  // namespace climb_test_scene

ZGeomClassEntry& ClimbVelmor3::StaticClassEntry() { return climb_test_scene::s_ClimbVelmor3; }

using climb_test_scene::Walk;

ClimbTest::ClimbTest() : PlayerTestScene(false) {
  scene->SetInitStageCount(5);
  for (ZAnimResourceDesc::Animation a : {
           // A climb's bent span runs from key 1 to key 5 or 6, so {1, 2} and {5, 20} give 20 - 2
           // = 18 frames; a span longer than its animation makes the climb refuse to start.
           Walk("/Climb/TableOn", 30, {{1, 2}, {5, 20}}),
           Walk("/Climb/PassObstacle_100_Left_Run", 30, {{1, 2}, {5, 12}}),
           Walk("/Climb/PassObstacle_100_Left_Walk", 30, {{1, 2}, {5, 12}}),
           Walk("/Climb/PassObstacle_100_Right_Run", 30, {{1, 2}, {5, 12}}),
           Walk("/Climb/PassObstacle_100_Right_Walk", 30, {{1, 2}, {5, 12}}),
           Walk("/Climb/PassObstacle_50_Left_Run", 30),
           Walk("/Climb/Wall230_Up", 40, {{1, 2}, {6, 30}}),
           Walk("/Climb/Wall180_Up", 40, {{1, 2}, {6, 25}}),
           Walk("/Climb/Wall230_Down", 40, {{1, 2}, {6, 30}}),
           Walk("/Climb/Climb_Wall100_Over", 30),
           Walk("/Climb/WindowIn", 40),
           Walk("/Climb/Window_Low", 30),
           Walk("/Climb/WindowIn_180", 20),
           Walk("/Hero_Generic/JumpBalcony", 50, {{1, 0}, {5, 20}}),
       })
    animations[a.name] = a;
}

// The guide bookkeeping is static and outlives the scene, so it is emptied here, before the base
// class takes the scene down.
ClimbTest::~ClimbTest() { ZWQ3MovementGuideTools::ClearGuides(); }

ZVelmor3* ClimbTest::MakePlayer(const ZVec3& feet) {
  std::vector<ZAnimResourceDesc::Animation> set;
  for (const auto& [name, a] : animations) set.push_back(a);
  LoadAnimations(SetOf("Sets\\Hero", set));
  PlayerSetup setup;
  setup.animationSet = "Sets\\Hero";
  setup.classConstant = kClimbVelmorConstant;
  setup.feet = feet;
  player = MakePlayerOf(setup);
  if (!player) return nullptr;
  player->ResolveAnimationIds();
  ZMat3 identity;
  ZMat3::SetIdentity(identity);
  camera = MakeGameCamera("Camera", identity, ZVec3{feet.x, feet.y + 160.0f, feet.z + 300.0f});
  if (camera) {
    camera->m_pCameraConsole = std::make_unique<ZWQ3CameraConsole>(camera);
    camera->m_pCameraPositional = std::make_unique<ZWQ3CameraPositional>(camera);
    camera->m_pCurrentMode = camera->m_pCameraConsole.get();
  }
  player->m_pCamera = camera;
  Push(ZVec3{0.0f, 0.0f, 0.0f});
  for (int i = 0; i < 3; ++i) Frame(player, kFrame);
  return player;
}

ZWQ3VelmorMovementGuide* ClimbTest::MakeBoxGuide(const char* name, EWQ3GuideType kind, const ZVec3& centre,
                                                 const ZVec3& half, float yaw) {
  ZGEOM* geom = MakeGeomOf(ZWQ3VelmorMovementGuide::kClassConstant, name);
  EXPECT_TRUE(geom && geom->IsKindOf<ZWQ3VelmorMovementGuide>());
  if (!geom) return nullptr;
  auto* guide = static_cast<ZWQ3VelmorMovementGuide*>(geom);
  EXPECT_TRUE(root->AddChild(guide->m_pBaseGeom, 0));
  ZMat3 rotation;
  ZMat3::SetIdentity(rotation);
  ZMat3::RotateEuler(rotation, ZVec3{0.0f, yaw, 0.0f});
  guide->m_pBaseGeom->SetWorldTransform(rotation, centre);
  guide->m_eType = kind;
  // The corners are relative to the centre. Two lie on the bottom at -z and two on the top at +z,
  // so the slanted face they span covers the box's full width, height and depth.
  guide->m_vCorners[0] = ZVec3{-half.x, -half.y, -half.z};
  guide->m_vCorners[1] = ZVec3{half.x, -half.y, -half.z};
  guide->m_vCorners[2] = ZVec3{half.x, half.y, half.z};
  guide->m_vCorners[3] = ZVec3{-half.x, half.y, half.z};
  // The init stages read the kind, corners and transform set above; reshaping the guide later
  // needs BuildFrame.
  guide->RunInitStages();
  return guide;
}

void ClimbTest::Push(const ZVec3& direction) {
  ZVec3 flat{direction.x, 0.0f, direction.z};
  const float length = ZVec3::Length(flat);
  // A zero direction is left unscaled, which avoids a division by zero. {3, 9, 4} flattens to
  // length 5, giving the direction {0.6, 0, 0.8} and the velocity {90, 0, 120}.
  if (length > 0.0f) ZVec3::Scale(flat, 1.0f / length);
  player->SetDesiredDirection(flat);
  ZVec3::ScaleTo(player->m_vVelocity, flat, 150.0f);
}

int ClimbTest::RunWhile(std::int32_t id, int limit) {
  int frames = 0;
  // The state is tested before each frame, so 0 means he was not in it at the start, and a result
  // equal to `limit` can mean he still is.
  while (player->GetMovementModeId() == id && frames < limit) {
    Frame(player, kFrame);
    ++frames;
  }
  return frames;
}

ZVec3 ClimbTest::Feet() const {
  ZMat3 rotation;
  ZVec3 at;
  player->m_pBaseGeom->GetWorldTransform(rotation, at);
  return at;
}

// Searches in name order and returns the first animation playing, so of two playing at once the
// earlier name wins.
std::string ClimbTest::Shown() const {
  for (const auto& [name, a] : animations)
    if (const Animation::Header* header = player->GetAnimationByName(name.c_str());
        header && player->IsAnimationPlaying(header))
      return name;
  return "";
}

}  // namespace vq::test
