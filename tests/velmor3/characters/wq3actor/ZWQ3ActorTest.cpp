// The game's NPC class: built from the registry as an actor of the character framework, the
// script native that writes its game flag word, which leaves every other geom alone, and what it
// does on hearing a shot.
#include <gtest/gtest.h>

#include <bit>
#include <vector>

#include "engine/ScriptInterfaces/natives/ZScriptEngineNatives.h"
#include "engine/audio/soundengine/ISoundHearer.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsextend/actor/ZActor.h"
#include "tests/engine/geomsextend/hands/HandsTestScene.h"
#include "velmor3/characters/wq3actor/ZWQ3Actor.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"

namespace vq {
namespace {

using namespace scriptnatives;

class WQ3ActorTest : public test::HandsTest {
 protected:
  WQ3ActorTest() { LinkGameCharacters(); }
  ZGEOM* Make(std::int32_t classConstant, const char* name) {
    ZGEOM* geom = MakeGeomOf(classConstant, name);
    EXPECT_TRUE(geom && root->AddChild(geom->GetBaseGeom(), 0));
    return geom;
  }
  std::uint32_t R(const ZGEOM* geom) { return GetRefFromGeom(geom); }
};

TEST_F(WQ3ActorTest, ScriptsSetAndClearTheGameFlagBit30) {
  ZGEOM* geom = Make(ZWQ3Actor::kClassConstant, "Guard");
  ASSERT_TRUE(geom && geom->IsKindOf<ZActor>());
  auto* guard = static_cast<ZWQ3Actor*>(geom);
  guard->m_GameFlags = 0x5u;

  ActorSetGameFlag30(R(guard), true);
  EXPECT_EQ(guard->m_GameFlags, 0x40000005u);
  ActorSetGameFlag30(R(guard), false);
  EXPECT_EQ(guard->m_GameFlags, 0x5u);

  // The framework's natives still reach the game's actor.
  ActorSetMask1Bit14(R(guard), true);
  EXPECT_NE(guard->m_Mask1 & (1u << 14), 0u);
}

TEST_F(WQ3ActorTest, TheGameFlagNativeLeavesOtherGeomsAlone) {
  ZGEOM* actor = Make(ZActor::kClassConstant, "Plain");
  ZGEOM* other = MakeChild("Other", root);
  ZGEOM* gone = MakeChild("Gone", root);
  const std::uint32_t stale = R(gone);
  ZGEOM::DeleteGeom(gone);
  auto* plain = static_cast<ZActor*>(actor);
  const std::uint32_t mask1 = plain->m_Mask1, mask2 = plain->m_Mask2;
  for (std::uint32_t ref : {R(actor), R(other), stale, 0u}) ActorSetGameFlag30(ref, true);
  EXPECT_EQ(plain->m_Mask1, mask1);
  EXPECT_EQ(plain->m_Mask2, mask2);
}

// A shot among the noises heard turns the head toward its maker; other noises, and a shot whose
// maker is gone, leave the head where it was.
TEST_F(WQ3ActorTest, AHeardShotTurnsTheHeadTowardTheShooter) {
  ZGEOM* shooter = MakeChild("Shooter", root);
  ZGEOM* walker = MakeChild("Walker", root);
  ZGEOM* gone = MakeChild("Gone", root);
  const std::uint32_t goneRef = R(gone);
  ZGEOM::DeleteGeom(gone);
  const ZHeardNoise footstep{{0, 0, 50}, 8, 50.0f, R(walker), 0, 0};
  const ZHeardNoise shot{{0, 100, 300}, std::int32_t(ZWQ3Actor::kNoiseShot), 300.0f, R(shooter), 0, 0};
  const ZHeardNoise staleShot{{0, 100, 300}, std::int32_t(ZWQ3Actor::kNoiseShot), 300.0f, goneRef, 0, 0};
  const struct {
    const char* name;
    std::vector<ZHeardNoise> heard;
    ZGEOMREF looksAt;
  } cases[] = {
      {"a footstep, then a shot", {footstep, shot}, R(shooter)},
      {"only a footstep", {footstep}, 0},
      {"a shot by someone gone", {staleShot}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto* guard = static_cast<ZWQ3Actor*>(Make(ZWQ3Actor::kClassConstant, "Guard"));
    ASSERT_NE(guard, nullptr);
    guard->HearNoises(c.heard.data(), int(c.heard.size()));
    EXPECT_EQ(guard->GetHeadTarget().GetGeom(), c.looksAt);
  }
}

}  // namespace
}  // namespace vq
