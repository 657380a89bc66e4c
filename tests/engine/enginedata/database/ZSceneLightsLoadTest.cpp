// Lights, lists and path groups loaded from a scene package: each takes its values from the
// property stream (geom paths, flags, words), a member or clone that would lead back to its
// list or gate is refused, and a light's first init stage asks the light lists only about
// records that have one.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/enginedata/database/ZEngineDataBase.h"
#include "engine/enginedata/package/ZScenePackageWriter.h"
#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "engine/geomsbase/groups/ZLIST.h"
#include "engine/geomsbase/groups/ZROOM.h"
#include "engine/geomsbase/lights/ZENVIRONMENT.h"
#include "engine/geomsbase/lights/ZGateLight.h"
#include "engine/geomsbase/lights/ZLIGHTKinds.h"
#include "engine/system/interface/ZSysInterface.h"
#include "tests/engine/enginedata/SceneDatabaseFixtures.h"
#include "tests/support/VqTestSupport.h"

namespace vq {
namespace {

using test::Geom;

ZSceneProperty Paths(const char* name, std::vector<std::string> paths) {
  ZSceneProperty p = test::Prop(name, ZSceneProperty::kGeomPaths);
  p.paths = std::move(paths);
  return p;
}

ZSceneProperty Bool(const char* name, bool on) {
  ZSceneProperty p = test::Prop(name, ZSceneProperty::kBool);
  p.boolean = on;
  return p;
}

class SceneLightsLoadTest : public test::SceneLoadTest {
 protected:
  SceneLightsLoadTest() : SceneLoadTest("lights") {}
  ZGEOMREF Ref(const char* path) { return db->GetGeomBuffer()->GetRefFromGeom(Find<ZGEOM>(path)); }
  static std::vector<ZGEOMREF> Refs(REFTAB& table) {
    std::vector<ZGEOMREF> out;
    for (int i = 0; i < table.GetCount(); ++i) out.push_back(ZGEOMREF(table.GetAt(i)));
    return out;
  }
};

ZSceneDesc LightsScene() {
  ZSceneGeomDesc yard = Geom("Yard", geomclass::ZROOM);
  ZSceneGeomDesc shed = Geom("Shed", geomclass::ZGROUP);
  shed.children = {Geom("Box", 0x200002)};
  yard.children = {
      Geom("Crate", 0x200002),
      Geom("Door", 0x200002),
      shed,
      Geom("Lamp", geomclass::ZOMNILIGHT,
           {Paths("m_pLinkedGeoms", {"Yard/Door", "Yard/Nowhere", "Yard/Crate"}),
            Paths("m_pSwitchedGeoms", {"Yard/Shed/Box"}), Bool("m_bCountsInBounds", true)}),
      Geom("Spot", geomclass::ZSPOTLIGHT),
      Geom("User", geomclass::ZUSERLIGHT,
           {test::FloatProp("m_fUserRange", 12), test::IntProp("m_lUserWord0", 3),
            test::IntProp("m_lUserWord8", 9)}),
      Geom("Env", geomclass::ZENVIRONMENT,
           {Bool("m_bEnvironmentFlag2000", false), Bool("m_bCharacterEnvironmentA", true)}),
      Geom("Gate", geomclass::ZGateLightOmni,
           {test::IntProp("m_lGateWordA", 1), test::IntProp("m_lGateWordB", 2), Paths("m_Clones", {"Yard/Spot"}),
            Paths("m_GateRefs", {"Yard/Crate"}), Paths("m_GateRefs2", {"Yard/Door", "Yard/Crate"})}),
      // Two gates that would clone each other: the second is refused.
      Geom("RingA", geomclass::ZGateLightSpot, {Paths("m_Clones", {"Yard/RingB"})}),
      Geom("RingB", geomclass::ZGateLightSpotSquare, {Paths("m_Clones", {"Yard/RingA", "Yard/User"})}),
      Geom("Members", geomclass::ZLIST, {Paths("m_pRefs", {"Yard/Crate", "Yard/Shed", "Yard/Lamp"})}),
      // A list holding itself, directly and through its room: only the crate is taken.
      Geom("Loop", geomclass::ZLIST, {Paths("m_pRefs", {"Yard/Loop", "Yard", "Yard/Crate"})}),
      Geom("Path", geomclass::ZPATHGROUP),
  };
  ZSceneDesc scene;
  scene.geoms = {yard};
  return scene;
}

TEST_F(SceneLightsLoadTest, LightsListsAndGatesTakeTheirValuesFromTheScene) {
  test::ScopedLogCapture log;
  ASSERT_TRUE(Load(LightsScene())) << db->LastLoadError();

  auto* lamp = Find<ZOMNILIGHT>("Yard\\Lamp");
  ASSERT_EQ(lamp->GetLinkedGeomCount(), 2);
  EXPECT_LT(lamp->GetLinkedGeom(0), lamp->GetLinkedGeom(1)) << "kept sorted";
  EXPECT_TRUE(lamp->ReachesGeom(Ref("Yard\\Door")));
  EXPECT_TRUE(lamp->ReachesGeom(Ref("Yard\\Crate")));
  EXPECT_TRUE(log.Contains("no geom \"Yard/Nowhere\""));
  EXPECT_EQ(lamp->GetSwitchedGeomCount(), 1);
  EXPECT_EQ(lamp->m_pSwitchedGeoms[1], Ref("Yard\\Shed\\Box"));
  EXPECT_FALSE(lamp->IsExcludedFromBounds());
  EXPECT_TRUE(Find<ZSPOTLIGHT>("Yard\\Spot")->IsExcludedFromBounds()) << "the flag's default";

  auto* user = Find<ZUSERLIGHT>("Yard\\User");
  EXPECT_EQ(user->m_fUserRange, 12.0f);
  EXPECT_EQ(user->m_UserWordsA[0], 3u);
  EXPECT_EQ(user->m_UserWordsB[2], 9u);
  EXPECT_EQ(Find<ZENVIRONMENT>("Yard\\Env")->GetLightFlags(), kEnvironmentFlag1000 | kEnvironmentCharacterA);

  auto* gate = Find<ZGateLightOmni>("Yard\\Gate");
  EXPECT_EQ(gate->m_Gate.m_lGateWordA, 1u);
  EXPECT_EQ(gate->m_Gate.m_lGateWordB, 2u);
  EXPECT_EQ(Refs(gate->m_Gate.m_Clones), (std::vector<ZGEOMREF>{Ref("Yard\\Spot")}));
  EXPECT_EQ(Refs(gate->m_Gate.m_GateRefs), (std::vector<ZGEOMREF>{Ref("Yard\\Crate")}));
  EXPECT_EQ(Refs(gate->m_GateRefs2), (std::vector<ZGEOMREF>{Ref("Yard\\Door"), Ref("Yard\\Crate")}));
  EXPECT_EQ(Find<ZSPOTLIGHT>("Yard\\Spot")->GetGateLight(), Ref("Yard\\Gate")) << "linked at init stage 1";
  EXPECT_EQ(Refs(Find<ZGateLightSpotSquare>("Yard\\RingB")->m_Gate.m_Clones),
            (std::vector<ZGEOMREF>{Ref("Yard\\User")}));
  EXPECT_TRUE(log.Contains("\"RingA\" is not taken as a clone"));

  auto* members = Find<ZLIST>("Yard\\Members");
  ASSERT_EQ(members->GetCount(), 3);
  EXPECT_EQ(members->GetRefAt(0), Ref("Yard\\Crate"));
  EXPECT_EQ(members->GetRefAt(1), Ref("Yard\\Shed"));
  EXPECT_EQ(members->GetRefAt(2), Ref("Yard\\Lamp"));
  auto* loop = Find<ZLIST>("Yard\\Loop");
  ASSERT_EQ(loop->GetCount(), 1);
  EXPECT_EQ(loop->GetRefAt(0), Ref("Yard\\Crate"));
  EXPECT_TRUE(log.Contains("\"Loop\" is not taken as a member"));
  EXPECT_TRUE(log.Contains("\"Yard\" is not taken as a member"));
  // A path group takes no values of its own; it hides itself.
  EXPECT_TRUE(Find<ZPATHGROUP>("Yard\\Path")->GetBaseGeom()->GetFlags() & kGeomHidden);

  // A message to the room reaches the list, whose members then pass it on; nothing loops.
  EXPECT_TRUE(Find<ZROOM>("Yard")->ReceiveMessage(7, 0, nullptr));
}

// A room takes its environment light from "m_pEnvironment": the environment it names, or none
// (with a log line) when the path names a geom that is no environment light.
TEST_F(SceneLightsLoadTest, ARoomTakesTheEnvironmentItNames) {
  const struct {
    const char* path;  // null: the room names none
    const char* environment;
    const char* logged;
  } cases[] = {{nullptr, nullptr, nullptr},
               {"Yard/Env", "Yard\\Env", nullptr},
               {"Yard/Lamp", nullptr, "Room \"Yard\": its environment names a geom that is no environment light"}};
  for (const auto& c : cases) {
    ZSceneDesc scene = LightsScene();
    if (c.path) scene.geoms[0].properties.push_back(Paths("m_pEnvironment", {c.path}));
    test::ScopedLogCapture log;
    ASSERT_TRUE(Load(scene)) << db->LastLoadError();
    const ZBaseGeom* expected = c.environment ? Find<ZENVIRONMENT>(c.environment)->GetBaseGeom() : nullptr;
    EXPECT_EQ(Find<ZROOM>("Yard")->m_pEnvironment, expected) << (c.path ? c.path : "none");
    if (c.logged) {
      EXPECT_TRUE(log.Contains(c.logged)) << c.path;
    }
  }
}

// A light with a light list links to a geom without one: its first init stage asks nothing
// about that geom (the light lists would call the pair one-sided and stop the program).
TEST_F(SceneLightsLoadTest, ALinkedGeomWithoutALightListDoesNotStopTheLoad) {
  ZSceneDesc scene = LightsScene();
  for (ZSceneGeomDesc& g : scene.geoms[0].children) {
    if (g.name != "Lamp") continue;
    g.flags = kGeomLightListed;
    g.lightListId = 3;
  }
  // One list (id 3), empty; a node pool of one node; no id pool.
  for (std::uint32_t w : {2u, 4u, 0u, 0u, 0xFFFFFFF9u, 0u, 0u, 0u, 0u})
    for (int b = 0; b < 4; ++b) scene.lightLists.push_back(std::uint8_t(w >> (8 * b)));
  ASSERT_TRUE(Load(scene)) << db->LastLoadError();
  auto* lamp = Find<ZOMNILIGHT>("Yard\\Lamp");
  EXPECT_EQ(lamp->GetBaseGeom()->m_LightWord & kLightListIdMask, 3u);
  EXPECT_EQ(lamp->GetLinkedGeomCount(), 2);
}

}  // namespace
}  // namespace vq
