// Laser sights: the level's laser aim finding its dots where the beams meet the scene, the
// weapons control handing it a held sight's beams and aiming at its dot, and the second gun of
// a pistol pair aiming at the first gun's dot.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <utility>

#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "tests/support/VqTestSupport.h"
#include "tests/velmor3/characters/PlayerTestScene.h"
#include "velmor3/characters/zvelmor3weaponscontrol/ZWQ3WeaponsControl.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"
#include "velmor3/items/ZLaserAim.h"
#include "velmor3/items/ZWQ3Item.h"
#include "velmor3/items/ZWQ3ItemWeapon.h"

namespace vq::test {

class LaserSightTest : public PlayerTestScene {
 protected:
  LaserSightTest() {
    LinkGameCharacters();
    LinkGameItems();
    AnswerLevelIntsFromMap();
  }
  // The level's laser aim, named "rLaserAim" where the player looks for it.
  ZLaserAim* MakeLaser() {
    ZGEOM* geom = MakeGeomOf(ZLaserAim::kClassConstant, "LaserAim");
    EXPECT_TRUE(geom && geom->IsKindOf<ZLaserAim>());
    if (!geom || !geom->IsKindOf<ZLaserAim>()) return nullptr;
    EXPECT_TRUE(root->AddChild(geom->GetBaseGeom(), 0));
    levelInts["rLaserAim"] = std::int32_t(GetRefFromGeom(geom));
    return static_cast<ZLaserAim*>(geom);
  }
  ZWQ3ItemWeapon* Pistol(bool laserSight) {
    const std::string name = "Pistol" + std::to_string(m_nMade++);
    ZItem* item = ItemOfTemplate(ZWQ3ItemTemplateWeapon::kClassConstant, name.c_str());
    EXPECT_TRUE(item && item->IsKindOf<ZWQ3ItemWeapon>());
    if (!item || !item->IsKindOf<ZWQ3ItemWeapon>()) return nullptr;
    auto* templ = static_cast<ZWQ3ItemTemplateWeapon*>(item->GetTemplate());
    templ->m_lItemType = 2;
    templ->m_bLaserSight = laserSight;
    return static_cast<ZWQ3ItemWeapon*>(item);
  }

 private:
  int m_nMade = 0;
};

// Dots are where beams meet the scene, in the order the beams came; a fifth beam in a frame is
// ignored, a beam that meets nothing leaves no dot, a blocked laser finds none and forgets its
// beams, and each cast starts afresh.
TEST_F(LaserSightTest, TheLaserAimFindsItsDotsWhereTheBeamsMeetTheScene) {
  ZLaserAim* laser = MakeLaser();
  ASSERT_NE(laser, nullptr);
  ZVec3 dot;
  for (int i = 0; i < ZLaserAim::kMaxBeams; ++i) EXPECT_FALSE(laser->GetDotPosition(dot, i));

  const ZVec3 up{0.0f, 100.0f, 0.0f};
  laser->AddBeam(ZVec3{0.0f, 200.0f, 50.0f}, ZVec3{0.0f, -200.0f, 50.0f});  // down onto the floor
  laser->AddBeam(up, ZVec3{0.0f, 4000.0f, 0.0f});                           // up: nothing
  laser->AddBeam(ZVec3{30.0f, 100.0f, 0.0f}, ZVec3{30.0f, -100.0f, 0.0f});  // the floor again
  laser->AddBeam(up, ZVec3{0.0f, 4000.0f, 0.0f});
  laser->AddBeam(ZVec3{60.0f, 100.0f, 0.0f}, ZVec3{60.0f, -100.0f, 0.0f});  // a fifth: ignored
  EXPECT_EQ(laser->GetBeamCount(), ZLaserAim::kMaxBeams);
  laser->CastBeams(nullptr);
  EXPECT_EQ(laser->GetBeamCount(), 0);
  ASSERT_TRUE(laser->GetDotPosition(dot, 0));
  EXPECT_NEAR(dot.x, 0.0f, 0.01f);
  EXPECT_NEAR(dot.y, 0.0f, 0.01f);
  EXPECT_NEAR(dot.z, 50.0f, 0.01f);
  ASSERT_TRUE(laser->GetDotPosition(dot, 1));
  EXPECT_NEAR(dot.x, 30.0f, 0.01f);
  EXPECT_FALSE(laser->GetDotPosition(dot, 2));
  EXPECT_FALSE(laser->GetDotPosition(dot, 3));
  EXPECT_FALSE(laser->GetDotPosition(dot, 4));

  laser->CastBeams(nullptr);
  EXPECT_FALSE(laser->GetDotPosition(dot, 0)) << "no beam this frame, no dot";

  laser->AddBeam(ZVec3{0.0f, 200.0f, 0.0f}, ZVec3{0.0f, -200.0f, 0.0f});
  laser->SetBlocked(true);
  laser->CastBeams(nullptr);
  EXPECT_FALSE(laser->GetDotPosition(dot, 0));
  EXPECT_EQ(laser->GetBeamCount(), 0);
}

// The left gun of a pair with a laser sight of its own aims at the first laser dot; without a
// sight, with the laser switched off, in the scope view or without a dot it aims where the
// right gun does.
TEST_F(LaserSightTest, TheSecondGunOfAPairAimsAtTheFirstGunsDot) {
  PlayerSetup setup;
  ZVelmor3* player = MakePlayerOf(setup);
  ASSERT_NE(player, nullptr);
  ZLaserAim* laser = MakeLaser();
  ZWQ3ItemWeapon* right = Pistol(true);
  ZWQ3ItemWeapon* sighted = Pistol(true);
  ZWQ3ItemWeapon* plain = Pistol(false);
  ASSERT_TRUE(laser && right && sighted && plain);
  player->AttachToRightHand(Ref(right));
  player->m_pDualPartner = Ref(MakeChild("Partner", root));
  player->m_bAiming = true;
  const ZVec3 rightAim{1.0f, 2.0f, 3.0f};
  const ZVec3 dot{0.0f, 0.0f, 50.0f};

  const struct {
    const char* what;
    ZWQ3ItemWeapon* left;
    bool laserOn, scope, dotThere;
    bool atDot;
  } kCases[] = {
      {"a sighted second gun: the dot", sighted, true, false, true, true},
      {"no sight of its own", plain, true, false, true, false},
      {"the laser switched off", sighted, false, false, true, false},
      {"in the scope view", sighted, true, true, true, false},
      {"no dot", sighted, true, false, false, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    player->AttachToLeftHand(0);
    player->AttachToLeftHand(Ref(c.left));
    player->m_bLaserOn = c.laserOn;
    player->m_bScopeActive = c.scope;
    if (c.dotThere) laser->AddBeam(ZVec3{0.0f, 200.0f, 50.0f}, ZVec3{0.0f, -200.0f, 50.0f});
    laser->CastBeams(nullptr);
    right->SetShotOffset(rightAim);
    c.left->SetShotOffset(ZVec3{9.0f, 9.0f, 9.0f});
    player->OnAimTargetCallback();
    const ZVec3 expected = c.atDot ? dot : rightAim;
    const ZVec3 got = c.left->GetShotOffsetVector();
    EXPECT_NEAR(got.x, expected.x, 0.01f);
    EXPECT_NEAR(got.y, expected.y, 0.01f);
    EXPECT_NEAR(got.z, expected.z, 0.01f);
    EXPECT_EQ(c.left->GetState(), IS_ACTIVATE);
  }
}

// A held sight outside the scope view sends a beam from the muzzle along its axis each frame
// (not aiming, third person), and the weapons control aims at the dot it makes; a weapon without
// a sight sends none and aims along the aim ray.
TEST_F(LaserSightTest, AHeldSightSendsItsBeamAndTheAimFollowsTheDot) {
  PlayerSetup setup;
  ZVelmor3* player = MakePlayerOf(setup);
  ASSERT_NE(player, nullptr);
  ZLaserAim* laser = MakeLaser();
  ZWQ3ItemWeapon* sighted = Pistol(true);
  ZWQ3ItemWeapon* plain = Pistol(false);
  ASSERT_TRUE(laser && sighted && plain);

  player->AttachToRightHand(Ref(plain));
  player->UpdateLaserBeams(plain);
  EXPECT_EQ(laser->GetBeamCount(), 0) << "no sight, no beam";

  player->AttachToRightHand(0);
  player->AttachToRightHand(Ref(sighted));
  player->UpdateLaserBeams(sighted);
  ASSERT_EQ(laser->GetBeamCount(), 1);
  ZMat3 rotation;
  ZVec3 muzzle;
  sighted->GetShotTransform(rotation, muzzle);
  ZVec3 far;
  ZMat3::RotateVec(far, ZVec3{0.0f, 0.0f, ZWQ3WeaponsControl::kLaserLength}, rotation);
  ZVec3::Add(far, far, muzzle);
  ZVec3 start, end;
  ASSERT_TRUE(laser->GetBeam(0, start, end));
  for (const auto& [got, want] : {std::pair{start, muzzle}, std::pair{end, far}}) {
    EXPECT_NEAR(got.x, want.x, 0.01f);
    EXPECT_NEAR(got.y, want.y, 0.01f);
    EXPECT_NEAR(got.z, want.z, 0.01f);
  }
  laser->CastBeams(player);

  // The aim follows a dot that is there, and the aim ray without one.
  laser->AddBeam(ZVec3{0.0f, 200.0f, 50.0f}, ZVec3{0.0f, -200.0f, 50.0f});
  laser->CastBeams(nullptr);
  const ZVec3 aimed = player->ZWQ3WeaponsControl::GetAimPoint(sighted);
  EXPECT_NEAR(aimed.z, 50.0f, 0.01f);
  EXPECT_NEAR(aimed.y, 0.0f, 0.01f);
  player->m_bLaserOn = false;
  const ZVec3 ray = player->GetAimRay().GetHitPoint();
  const ZVec3 unaimed = player->ZWQ3WeaponsControl::GetAimPoint(sighted);
  EXPECT_EQ(unaimed.x, ray.x);
  EXPECT_EQ(unaimed.y, ray.y);
  EXPECT_EQ(unaimed.z, ray.z);
}

}  // namespace vq::test
