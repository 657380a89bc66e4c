// The game's NPC class: built from the registry as an actor of the character framework, and the
// script native that writes its game flag word, which leaves every other geom alone.
#include <gtest/gtest.h>

#include "engine/ScriptInterfaces/natives/ZScriptEngineNatives.h"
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

}  // namespace
}  // namespace vq
