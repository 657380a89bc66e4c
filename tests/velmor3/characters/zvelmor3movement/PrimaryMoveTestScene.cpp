/*
 * Builds the walking state's animation set from ZWQ3MovementPrimaryMove's own name table and lets
 * tests steer a player and read back what he shows. The constructor loads the set before a player
 * is made. `names` runs parallel to the loaded animations, so one index serves both Shown, which
 * goes from header to name, and SpeedOf, which goes from name to header.
 */
#include "tests/velmor3/characters/zvelmor3movement/PrimaryMoveTestScene.h"

#include <gtest/gtest.h>

#include "engine/geomsextend/player/ZMovementFlags.h"
#include "velmor3/camera/ZWQ3Camera.h"

namespace vq::test {

namespace {

bool IsPose(const std::string& name) {
  return name == "Std_Pose" || name.find("Ambient") != std::string::npos || name.find("Do_Nothing") != std::string::npos;
}

}  // namespace

namespace primary_move_test_scene {
ZGeomClassEntry s_TestVelmor3(kTestVelmorConstant,
                              ZGeomClassInfo("TestVelmor3", sizeof(TestVelmor3), "ZVelmor3", kTestVelmorConstant),
                              &CreateGeomOfClass<TestVelmor3>);
}  // namespace primary_move_test_scene

ZGeomClassEntry& TestVelmor3::StaticClassEntry() { return primary_move_test_scene::s_TestVelmor3; }

// The game's action manager stays: the player's controls are left to the test.
PrimaryMoveTest::PrimaryMoveTest(const std::set<std::string>& missing) : PlayerTestScene(false) {

  ZAnimResourceDesc d;
  ZAnimResourceDesc::AnimationSet set;
  set.name = "Sets\\Hero";
  for (int i = 0; i < ZWQ3MovementPrimaryMove::kAnimCount; ++i) {
    const std::string name = ZWQ3MovementPrimaryMove::kAnimNames[i];
    // A missing name still uses up its i, so the others keep their displacement, while slots and
    // indices stay dense: without entry 0, entry 1 becomes index 0 in slot 1.
    if (missing.count(name)) continue;
    ZAnimResourceDesc::Animation a = Plain(name, 25);
    a.rootDisplacement[2] = IsPose(name) ? 0.0f : -(24.0f + float(i));
    const std::int16_t slot = std::int16_t(names.size() + 1);
    d.animations.push_back(a);
    d.nameTable.push_back({name, slot});
    set.slots.push_back({slot, {{0, std::uint16_t(names.size())}}});
    // Pushed last, because the slot and index above are taken from the size before it.
    names.push_back(name);
  }
  d.sets.push_back(set);
  LoadAnimations(d);
}

ZVelmor3* PrimaryMoveTest::MakePlayer(const ZVec3& feet) {
  PlayerSetup setup;
  setup.feet = feet;
  setup.classConstant = kTestVelmorConstant;
  setup.animationSet = "Sets\\Hero";
  ZVelmor3* player = MakePlayerOf(setup);
  if (player) player->ResolveAnimationIds();
  return player;
}

void PrimaryMoveTest::PutInFirstPerson(ZVelmor3* player) {
  ZMat3 identity;
  ZMat3::SetIdentity(identity);
  ZWQ3Camera* camera = MakeGameCamera("Camera", identity, ZVec3{0.0f, 160.0f, -300.0f});
  // A failure returns from this method only; the calling test goes on with the player's camera
  // unchanged.
  ASSERT_NE(camera, nullptr);
  camera->SetCameraMode(WQ3CAM_FIRSTPERSON);
  player->m_pCamera = camera;
}

ZWQ3MovementPrimaryMove* PrimaryMoveTest::Walking(ZVelmor3* player) const {
  return static_cast<ZWQ3MovementPrimaryMove*>(player->GetMovementModeById(3));
}

void PrimaryMoveTest::SetInput(ZVelmor3* player, std::uint32_t flags, const ZVec3& direction,
                               float magnitude) const {
  // Clears bits 0 to 16, 28 and 29 before setting `flags`, so those last until the next call; a
  // flag outside the mask is not cleared here.
  player->SetStateFlags((player->GetStateFlags() & ~0x3001ffffu) | flags);
  player->SetDesiredDirection(direction);
  player->SetMovementSpeedPrc(magnitude);
}

std::string PrimaryMoveTest::Shown(ZVelmor3* player) const {
  const Animation::Header* shown = player->m_pLastAnimation;
  for (int i = 0; i < int(names.size()); ++i)
    if (db->GetHeader(i) == shown) return names[std::size_t(i)];
  return "";
}

float PrimaryMoveTest::SpeedOf(const std::string& name) const {
  for (int i = 0; i < int(names.size()); ++i)
    if (names[std::size_t(i)] == name) {
      const Animation::Header* h = db->GetHeader(i);
      // 25 frames span 24 steps, so an animation moving -30 units covers 1.25 a frame, which is
      // then divided by the ticks of a frame. A pose gives 0, as does an unknown name.
      return std::fabs(h->m_vRootDisplacement[2]) / (float(h->m_nFrames - 1) * movement::kTicksPerAnimFrame);
    }
  return 0.0f;
}

void PrimaryMoveTest::AddWall(const ZVec3& centre, const ZVec3& half) {
  ZMat3 identity;
  ZMat3::SetIdentity(identity);
  level->AddBox(identity, centre, half, 1);
  EXPECT_TRUE(level->Build());
}

}  // namespace vq::test
