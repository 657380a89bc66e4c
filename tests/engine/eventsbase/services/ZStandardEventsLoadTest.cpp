// The standard routines take their values from a loaded scene's property data: message names
// become the scene's ids, geom paths references.
#include <gtest/gtest.h>

#include "engine/eventsbase/relays/ZRelayMessage.h"
#include "engine/eventsbase/routines/ZSpin.h"
#include "engine/eventsbase/services/ZStandardEvents.h"
#include "engine/eventsbase/volumes/CCheckInside.h"
#include "engine/geomsbase/services/ZSceneServices.h"
#include "tests/engine/enginedata/SceneDatabaseFixtures.h"

namespace vq {
namespace {

ZSceneProperty PathsProp(const char* name, std::vector<std::string> paths) {
  ZSceneProperty p = test::Prop(name, ZSceneProperty::kGeomPaths);
  p.paths = std::move(paths);
  return p;
}

ZSceneProperty BoolProp(const char* name, bool on) {
  ZSceneProperty p = test::Prop(name, ZSceneProperty::kBool);
  p.boolean = on;
  return p;
}

ZSceneControllerDesc Controller(const char* cls, std::vector<ZSceneProperty> properties) {
  ZSceneControllerDesc c;
  c.className = cls;
  c.properties = std::move(properties);
  return c;
}

class StandardEventsLoadTest : public test::SceneLoadTest {
 protected:
  StandardEventsLoadTest() : SceneLoadTest("events") { LinkStandardEvents(); }
};

TEST_F(StandardEventsLoadTest, RoutinesReadTheirSceneValues) {
  ZSceneGeomDesc bell = test::Geom("Bell", 0x200002);
  bell.controllers = {
      Controller("RelayMessageList", {test::TextProp("m_Trigger", "Ring"), test::TextProp("m_RelayedMessage", "Open"),
                                      PathsProp("m_Targets", {"Yard/Door", "Yard/Fan"}),
                                      test::FloatProp("m_fDelay", 1.5f)}),
      Controller("ZGEOM_RelayMessage", {test::TextProp("m_Trigger", "Ring"), PathsProp("m_rTarget", {"Yard/Door"}),
                                        BoolProp("m_bDirect", true)}),
  };
  ZSceneGeomDesc fan = test::Geom("Fan", 0x200002);
  fan.controllers = {Controller("Spin", {test::VecProp("m_vSpin", 0.0f, 45.0f, 0.0f)})};
  ZSceneGeomDesc gate = test::Geom("Gate", 0x200002);
  gate.controllers = {Controller("CheckInside", {PathsProp("m_rWatched", {"Yard/Bell"}),
                                                 PathsProp("m_rTarget", {"Yard/Door"}),
                                                 test::TextProp("m_EnterMessage", "Open"),
                                                 test::TextProp("m_LeaveMessage", "Close"),
                                                 BoolProp("m_bOneShot", true)})};
  ZSceneDesc scene;
  scene.geoms = {test::Geom("Yard", 0x100001, {bell, test::Geom("Door", 0x200002), fan, gate})};
  ASSERT_TRUE(Load(scene));
  ZGEOM* door = Find<ZGEOM>("Yard\\Door");
  ZSceneServices& services = GetSceneServices();
  const std::uint16_t ring = services.RegisterMessageName("Ring");
  const std::uint16_t open = services.RegisterMessageName("Open");
  ASSERT_NE(ring, 0);

  auto* list = dynamic_cast<ZRelayMessageList*>(Find<ZGEOM>("Yard\\Bell")->GetEventByName("RelayMessageList"));
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->m_Trigger, ring);
  EXPECT_EQ(list->m_RelayedMessage, open);
  EXPECT_EQ(list->m_Targets, (std::vector<ZGEOMREF>{GetRefFromGeom(door), GetRefFromGeom(Find<ZGEOM>("Yard\\Fan"))}));
  EXPECT_EQ(list->m_fDelay, 1.5f);

  auto* relay = dynamic_cast<ZRelayMessage*>(Find<ZGEOM>("Yard\\Bell")->GetEventByName("RelayMessage"));
  ASSERT_NE(relay, nullptr);
  EXPECT_EQ(relay->m_Trigger, ring);
  EXPECT_EQ(relay->m_RelayedMessage, 0);
  EXPECT_EQ(relay->m_rTarget, GetRefFromGeom(door));
  EXPECT_TRUE(relay->m_bDirect);

  auto* spin = dynamic_cast<ZSpin*>(Find<ZGEOM>("Yard\\Fan")->GetEventByName("Spin"));
  ASSERT_NE(spin, nullptr);
  EXPECT_NEAR(spin->m_vSpin.y, 45.0f * 0.017453292f, 1e-6f) << "turned into radians at init";

  auto* check = dynamic_cast<CCheckInside*>(Find<ZGEOM>("Yard\\Gate")->GetEventByName("CheckInside"));
  ASSERT_NE(check, nullptr);
  EXPECT_EQ(check->m_rWatched, GetRefFromGeom(Find<ZGEOM>("Yard\\Bell")));
  EXPECT_EQ(check->m_rTarget, GetRefFromGeom(door));
  EXPECT_EQ(check->m_EnterMessage, open);
  EXPECT_EQ(check->m_LeaveMessage, services.RegisterMessageName("Close"));
  EXPECT_TRUE(check->m_bOneShot);
  EXPECT_FALSE(check->m_bHideVolume);
}

}  // namespace
}  // namespace vq
