// The player's footsteps: his walking state's cycle sets his feet down, each step sounds as
// his shoes on the floor's material, and he steps silently while he stands, sneaks or crouches.
#include <gtest/gtest.h>

#include <cstdint>

#include "engine/audio/soundengine/ZSoundInstance.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "tests/support/VqSoundEngineRig.h"
#include "tests/velmor3/characters/zvelmor3movement/PrimaryMoveTestScene.h"

namespace vq::test {
namespace {

// Shoes on concrete tick, on metal they ring.
const char* const kStepSounds = R"(
sample Step wave 64 length 0.2
sound Tick sample Step distance 100 category 0
sound Ring sample Step distance 100 category 0
material Shoes A
material Concrete B
material Metal B
map Shoes Concrete Tick
map Shoes Metal Ring
)";

class FootstepsTest : public PrimaryMoveTest {
 protected:
  void TearDown() override { TestVelmor3::SetSoundMaterialColumn(-1); }

  // The player on his shoes, his steps audible, the floor's sound material `floor`.
  TestVelmor3* MakeStepper(const char* floor) {
    auto* player = static_cast<TestVelmor3*>(MakePlayer());
    if (!player) return nullptr;
    TestVelmor3::SetSoundMaterialColumn(3);
    player->m_SceneValue = sound.SoundId("Shoes");
    player->m_bFootStepSoundsEnabled = true;
    player->footstepMaterial = sound.SoundId(floor);
    return player;
  }
  // His facing on the ground.
  static ZVec3 Ahead(ZVelmor3* player) {
    ZMat3 rotation;
    ZVec3 position;
    player->GetViewTransform(rotation, position);
    return ZVec3{-rotation.row0.x, 0.0f, -rotation.row0.z};
  }

  SoundEngineRig sound{kStepSounds};
};

// Two seconds of each gait: a walk sets his feet down about twice a cycle, each foot at its own
// bone; standing, sneaking and walking crouched make no sound.
TEST_F(FootstepsTest, WalkingStepsAudiblyStandingSneakingAndCrouchingDoNot) {
  TestVelmor3* player = MakeStepper("Concrete");
  ASSERT_NE(player, nullptr);
  const ZVec3 ahead = Ahead(player);
  const struct {
    const char* gait;
    std::uint32_t flags;
    std::int32_t stance;
    bool steps;
  } kGaits[] = {
      {"standing", 0, 0, false},
      {"walking", 0x1, 0, true},
      {"sneaking", 0x1 | 0x400, 0, false},
      {"walking crouched", 0x1, ZVelmor3::kStanceCrouchMove, false},
      {"walking again", 0x1, 0, true},
  };
  for (const auto& g : kGaits) {
    player->m_nStanceFlags = g.stance;
    SetInput(player, g.flags, ahead, 0.0f);
    const int before = sound.CountOf("Tick");
    for (int i = 0; i < 60; ++i) Frame(player);
    const int steps = sound.CountOf("Tick") - before;
    if (g.steps) {
      EXPECT_GE(steps, 3) << g.gait;
      EXPECT_LE(steps, 6) << g.gait;
    } else {
      EXPECT_EQ(steps, 0) << g.gait;
    }
  }
  EXPECT_EQ(sound.CountOf("Ring"), 0);
}

// On metal the same walk rings, in the room he walks in.
TEST_F(FootstepsTest, TheFloorsMaterialChoosesTheSound) {
  // A pillar far off raises the level's room (one volume round every box) above his head.
  AddWall(ZVec3{4000.0f, 150.0f, 4000.0f}, ZVec3{10.0f, 150.0f, 10.0f});
  TestVelmor3* player = MakeStepper("Metal");
  ASSERT_NE(player, nullptr);
  SetInput(player, 0x1, Ahead(player), 0.0f);
  for (int i = 0; i < 60; ++i) Frame(player);
  EXPECT_GE(sound.CountOf("Ring"), 3);
  EXPECT_EQ(sound.CountOf("Tick"), 0);

  // They are played in the room he stands in (a listener's room hears them), not by his group.
  const ZSoundInstance* step = sound.Instance(sound.Find("Ring"));
  ASSERT_NE(step, nullptr);
  ZGEOM* played = GetGeomFromRef(step->m_Owner);
  if (played) played = played->GetBaseGeom()->GetParentGroup();  // a one-shot's own sound geom
  if (!played) played = GetGeomFromRef(step->m_Target);
  EXPECT_EQ(played, static_cast<ZGEOM*>(level->room));
}

}  // namespace
}  // namespace vq::test
