// The game weapon's shot is a noise for the characters that hear: made by the holder, where
// the weapon stands; a weapon without a holder fires nothing and makes no noise.
#include <gtest/gtest.h>

#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsextend/items/ZItemTemplateAmmo.h"
#include "tests/engine/geomsextend/hands/HandsTestScene.h"
#include "tests/support/VqSoundEngineRig.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"
#include "velmor3/items/ZWQ3ItemWeapon.h"

namespace vq {
namespace {

class WQ3WeaponNoiseTest : public test::HandsTest {
 protected:
  WQ3WeaponNoiseTest() { LinkGameCharacters(); }

  // A loaded game weapon at (40, 0, 0) below the root, made from a game weapon template.
  ZWQ3ItemWeapon* MakeGameWeapon() {
    auto* ammo = static_cast<ZItemTemplateAmmo*>(MakeGeomOf(ZItemTemplateAmmo::kClassConstant, "Rounds"));
    EXPECT_TRUE(ammo && root->AddChild(ammo->GetBaseGeom(), 0));
    ammo->m_ClipSize = 6;
    auto* templ =
        static_cast<ZWQ3ItemTemplateWeapon*>(MakeGeomOf(ZWQ3ItemTemplateWeapon::kClassConstant, "PistolT"));
    EXPECT_TRUE(templ && root->AddChild(templ->GetBaseGeom(), 0));
    templ->m_pAmmoTemplates->Add(RefWord(GetRefFromGeom(ammo)));
    templ->m_CarryKind = IH_ONEHANDED;
    templ->GetBaseGeom()->Disable();
    ZItem* item = templ->CreateItem(root, 0, false, false);
    EXPECT_TRUE(item && item->IsKindOf<ZWQ3ItemWeapon>());
    if (!item || !item->IsKindOf<ZWQ3ItemWeapon>()) return nullptr;
    auto* weapon = static_cast<ZWQ3ItemWeapon*>(item);
    weapon->SetAmmoTemplate(ammo);
    weapon->SetRoundsInClip(6);
    weapon->SetPosition(ZVec3{40.0f, 0.0f, 0.0f});
    return weapon;
  }

  test::SoundEngineRig rig{"sample S wave 64 length 0.5\nsound Bang sample S\n"};
};

TEST_F(WQ3WeaponNoiseTest, AShotIsTheHoldersNoiseWhereTheWeaponStands) {
  ZWQ3ItemWeapon* weapon = MakeGameWeapon();
  ASSERT_NE(weapon, nullptr);
  ZGEOM* guard = MakeChild("Guard", root);

  // Without a holder nothing is fired, and nothing is heard.
  weapon->Fire();
  EXPECT_TRUE(rig.engine.noises.empty());

  weapon->m_rHolder = GetRefFromGeom(guard);
  weapon->Fire();
  ASSERT_EQ(rig.engine.noises.size(), 1u);
  const test::RigNoise& noise = rig.engine.noises[0];
  EXPECT_EQ(noise.type, ZWQ3ItemWeapon::kNoiseShot);
  EXPECT_EQ(noise.maker, GetRefFromGeom(guard)) << "the shooter makes the noise, so it does not hear it";
  EXPECT_EQ(noise.source, GetRefFromGeom(weapon));
  EXPECT_EQ(noise.other, 0u);
  EXPECT_FLOAT_EQ(noise.position.x, 40.0f);
  EXPECT_FLOAT_EQ(noise.position.z, 0.0f);
}

}  // namespace
}  // namespace vq
