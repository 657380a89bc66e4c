// Item templates, items and their state events through `vqtool scene build` and `vqtool scene
// dump`: values from the description reach the classes, values at or past their limits are
// refused with a message (the class keeps its default) and the scene loads, plays and saves.
#include <gtest/gtest.h>
#include "engine/geomsextend/items/ZItemWeapon.h"

#include <cstdio>
#include <string>

#include "engine/geomsbase/classes/ZGeomClassRegistry.h"
#include "tests/support/VqTestSupport.h"

namespace vq {
namespace {

std::string RunItemsTool(const std::string& args, int* status) {
  return test::RunCommand(std::string(VQ_VQTOOL_PATH) + " " + args + " 2>&1", status);
}

constexpr const char* kItemsScene = R"(geom ZItemTemplateWeapon Pistol flags=disabled {
  string m_WeaponType "WT_RIFLE"
  int m_FireModes 5
  float m_fRateOfFire 0
  float m_fNearRange -3
  float m_fFarRange 30
  geoms m_AmmoTemplates "Clip9" "Key"
  string m_CarryKind "IH_BOTHHANDS"
  object Barrel {
    controller ItemState {
      int m_States 257
      float m_fDelay -1
      string m_Destination "ID_NOWHERE"
      bool m_bRemoveOnLeave true
    }
  }
}
geom ZItemTemplateWeapon Modes flags=disabled {
  int m_FireModes 16
  float m_fRateOfFire 600
}
geom ZItemTemplateAmmo Clip9 flags=disabled {
  int m_ClipSize -4
  int m_ProjectilesPerShot 0
  string m_DamageType "TRANQUILIZING"
}
geom ZItemTemplateContainer Case flags=disabled {
  int m_Capacity -2
  geoms m_Accepted
}
geom ZItemTemplateContainer Bag flags=disabled {
  int m_Capacity -1
  geoms m_Accepted "Key" "Room"
}
geom ZItemTemplate Key flags=disabled {
  string m_CarryKind "IH_TWOHANDED"
  string m_ItemSize "ITEMSIZE_LARGE"
}
group Room {
  geom ZItemWeapon Gun {
    geoms m_rTemplate "Pistol"
    int m_RoundsInClip 4
  }
  geom ZItemWeapon Knife {
    geoms m_rTemplate "Modes"
    int m_RoundsInClip -2
  }
  geom ZItemAmmo Bullets {
    geoms m_rTemplate "Clip9"
    int m_Rounds -5
  }
  geom ZItem Stray {
    geoms m_rTemplate "Room"
  }
  geom ZItem Keycard {
    geoms m_rTemplate "Key"
    bool m_bSeeable true
  }
}
)";

TEST(SceneItemsTest, ItemValuesAtTheirLimitsAreRefusedAndTheSceneStillPlays) {
  ASSERT_TRUE(FinaliseSceneClassRegistries());
  test::TempDir dir;
  const std::string desc = dir.File("items.scene");
  {
    FILE* f = std::fopen(desc.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs(kItemsScene, f);
    std::fclose(f);
  }
  int status = -1;
  const std::string built = RunItemsTool("scene build " + desc + " " + dir.File("Items.zip"), &status);
  ASSERT_EQ(status, 0) << built;
  const std::string said = RunItemsTool("scene dump " + dir.File("Items.zip") + " --frames 5 --save-load", &status);
  EXPECT_EQ(status, 0) << said;
  const char* expected[] = {
      // Refused values, each with its message; the template keeps its default.
      "\"Pistol\" cannot fire 0 rounds a minute; it keeps 0.5",
      "\"Pistol\" cannot take m_fNearRange -3 (at least 0); it keeps 0",
      "\"Pistol\" cannot use \"Key\" in m_AmmoTemplates; it is left out",
      "\"Pistol\" has no m_CarryKind \"IH_BOTHHANDS\"; it keeps IH_NONE",
      "\"Modes\" cannot take m_FireModes 16 (0 to 15); it keeps 0",
      "\"Clip9\" cannot take m_ClipSize -4 (0 to 2147483647); it keeps 0",
      "\"Case\" cannot take m_Capacity -2 (-1 to 2147483647); it keeps 1",
      "\"Bag\" cannot use \"Room\" in m_Accepted; it is left out",
      "the state event of \"Barrel\" names states 0x101; only the eight item states (0xff) are kept",
      "the state event of \"Barrel\" cannot take m_fDelay -1; it keeps 0",
      "the state event of \"Barrel\" has no destination \"ID_NOWHERE\"; it keeps ID_ITEM",
      "\"Bullets\" cannot hold -5 rounds; it keeps 0",
      "\"Knife\" cannot hold -2 rounds; it keeps 0",
      "the template of \"Stray\" is not an item template; the item has none",
      "\"Stray\" has no template; it is disabled",
      // What the classes hold: converted ranges and interval, lists, capacities.
      "hands=IH_NONE size=ITEMSIZE_SMALL seeable=0 states=1 type=WT_RIFLE modes=0x5 interval=120 near=0 far=3000 "
      "ammo=1",
      "interval=0.1",
      "clip=0 perShot=0 damage=0..0 ring=10",
      "capacity=1 closed=0 accepted=0",
      "capacity=-1 closed=0 accepted=1",
      "hands=IH_TWOHANDED size=ITEMSIZE_LARGE",
      // The items after five frames and a save and load: the weapon shows its state copy.
      "state=IS_NORMAL template=Pistol holder=none seeable=0 copies=1",
      // A weapon that is no firearm keeps the rounds the level gives it.
      "rounds=4 mode=",
      "state=IS_NORMAL template=Key holder=none seeable=1 copies=0",
  };
  for (const char* text : expected) EXPECT_NE(said.find(text), std::string::npos) << text << "\n" << said;
  EXPECT_EQ(said.find("ssert"), std::string::npos) << said;
}

}  // namespace
}  // namespace vq
