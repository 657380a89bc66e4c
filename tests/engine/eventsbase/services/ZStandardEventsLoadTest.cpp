// The standard routines take their values from a loaded scene's property data: message names
// become the scene's ids, geom paths references.
#include <gtest/gtest.h>

#include "engine/eventsbase/projectiles/ZProjectile.h"
#include "engine/eventsbase/projectiles/ZProjectileBallistic.h"
#include "engine/eventsbase/projectiles/ZShotActivate.h"
#include "engine/eventsbase/relays/ZRelayMessage.h"
#include "engine/eventsbase/routines/ZSpin.h"
#include "engine/eventsbase/services/ZStandardEvents.h"
#include "engine/eventsbase/volumes/CCheckInside.h"
#include "engine/geomsbase/services/ZSceneServices.h"
#include "tests/engine/enginedata/SceneDatabaseFixtures.h"

namespace vq {
namespace {

// Scene paths are written with forward slashes, as in "Yard/Door", while the Find calls in the
// tests name the same geom with a backslash.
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

// The class name goes in just as a scene would carry it. The tests use both spellings:
// "RelayMessageList" plain and "ZGEOM_RelayMessage" with the prefix, and the latter is then looked
// up as "RelayMessage".
ZSceneControllerDesc Controller(const char* cls, std::vector<ZSceneProperty> properties) {
  ZSceneControllerDesc c;
  c.className = cls;
  c.properties = std::move(properties);
  return c;
}

// Linking happens in the constructor, so it is done before a test body builds its scene and calls
// Load.
class StandardEventsLoadTest : public test::SceneLoadTest {
 protected:
  StandardEventsLoadTest() : SceneLoadTest("events") { LinkStandardEvents(); }
};

TEST_F(StandardEventsLoadTest, RoutinesReadTheirSceneValues) {
  ZSceneGeomDesc bell = test::Geom("Bell", 0x200002);
  // Both relays sit on one geom and share the trigger "Ring", so the lookups below also show that
  // two events on the same geom keep their own values. The second one is given no m_RelayedMessage
  // on purpose.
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
  // Bell comes before Door and Fan in the child list, so its paths name geoms that stand later in
  // the scene. They must still come out as references.
  scene.geoms = {test::Geom("Yard", 0x100001, {bell, test::Geom("Door", 0x200002), fan, gate})};
  ASSERT_TRUE(Load(scene));
  ZGEOM* door = Find<ZGEOM>("Yard\\Door");
  ZSceneServices& services = GetSceneServices();
  // Registering a name again has to give the id the load handed out for it, which is what makes
  // these numbers comparable with the events' fields.
  const std::uint16_t ring = services.RegisterMessageName("Ring");
  const std::uint16_t open = services.RegisterMessageName("Open");
  // Zero is what a message field holds when the scene names no message, as m_RelayedMessage shows
  // below. If "Ring" had the id 0, a trigger that was never read would pass the comparisons.
  ASSERT_NE(ring, 0);

  // The cast gives null both for a missing event and for one of another class, so the assertion
  // after it covers the two cases before the pointer is used.
  auto* list = dynamic_cast<ZRelayMessageList*>(Find<ZGEOM>("Yard\\Bell")->GetEventByName("RelayMessageList"));
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->m_Trigger, ring);
  EXPECT_EQ(list->m_RelayedMessage, open);
  // Vectors compare element by element, so the references must also keep the order of the paths:
  // Door, then Fan.
  EXPECT_EQ(list->m_Targets, (std::vector<ZGEOMREF>{GetRefFromGeom(door), GetRefFromGeom(Find<ZGEOM>("Yard\\Fan"))}));
  EXPECT_EQ(list->m_fDelay, 1.5f);

  auto* relay = dynamic_cast<ZRelayMessage*>(Find<ZGEOM>("Yard\\Bell")->GetEventByName("RelayMessage"));
  ASSERT_NE(relay, nullptr);
  EXPECT_EQ(relay->m_Trigger, ring);
  // No property was given for this field, so it keeps the event's own value.
  EXPECT_EQ(relay->m_RelayedMessage, 0);
  EXPECT_EQ(relay->m_rTarget, GetRefFromGeom(door));
  EXPECT_TRUE(relay->m_bDirect);

  auto* spin = dynamic_cast<ZSpin*>(Find<ZGEOM>("Yard\\Fan")->GetEventByName("Spin"));
  ASSERT_NE(spin, nullptr);
  // The scene holds degrees: 45 * 0.017453292 is about 0.7854. The comparison leaves a small
  // tolerance for rounding in the conversion.
  EXPECT_NEAR(spin->m_vSpin.y, 45.0f * 0.017453292f, 1e-6f) << "turned into radians at init";

  auto* check = dynamic_cast<CCheckInside*>(Find<ZGEOM>("Yard\\Gate")->GetEventByName("CheckInside"));
  ASSERT_NE(check, nullptr);
  EXPECT_EQ(check->m_rWatched, GetRefFromGeom(Find<ZGEOM>("Yard\\Bell")));
  EXPECT_EQ(check->m_rTarget, GetRefFromGeom(door));
  EXPECT_EQ(check->m_EnterMessage, open);
  // Had the load not stored the id of "Close", registering the name here could not make the two
  // sides equal.
  EXPECT_EQ(check->m_LeaveMessage, services.RegisterMessageName("Close"));
  EXPECT_TRUE(check->m_bOneShot);
  // Left out of the scene, unlike m_bOneShot, so it shows the value the event starts with.
  EXPECT_FALSE(check->m_bHideVolume);
}

// Values at their limits: a negative fuse and a delay past 255 frames are refused (the event
// keeps its own value), everything else is taken.
TEST_F(StandardEventsLoadTest, ProjectilesAndShotReactionsTakeTheirValuesAndRefuseOnesOutOfRange) {
  ZSceneGeomDesc lantern = test::Geom("Lantern", 0x200002);
  // The delay of 300 is above the limit of 255, while the values around it are good. The delete
  // list names the lantern itself, so a path may lead back to the geom that carries the event.
  lantern.controllers = {Controller("ShotActivate", {test::FloatProp("m_fHealth", 2.0f),
                                                     test::FloatProp("m_fThreshold", 0.5f),
                                                     test::IntProp("m_nDelay", 300),
                                                     PathsProp("m_ActivateList", {"Yard/Shards"}),
                                                     PathsProp("m_DeleteList", {"Yard/Lantern"})})};
  ZSceneGeomDesc tracer = test::Geom("Tracer", 0x200002);
  tracer.controllers = {Controller("Projectile", {BoolProp("m_bMayPenetrate", true)})};
  ZSceneGeomDesc dud = test::Geom("Dud", 0x200002);
  // The bad fuse shares its controller with a good flag, so the test can tell a single refused
  // value from a controller dropped as a whole.
  dud.controllers = {Controller("ProjectileBallistic",
                                {test::FloatProp("m_fFuse", -1.0f), BoolProp("m_bHideOnExplode", true)})};
  ZSceneGeomDesc grenade = test::Geom("Grenade", 0x200002);
  // The same class with a fuse in range. Without it, the 0 expected from the dud could also mean
  // that m_fFuse is never read at all.
  grenade.controllers = {Controller("ProjectileBallistic", {test::FloatProp("m_fFuse", 2.5f)})};
  ZSceneDesc scene;
  scene.geoms = {test::Geom("Yard", 0x100001, {test::Geom("Shards", 0x200002), lantern, tracer, dud, grenade})};
  // A refused value does not fail the load: the scene comes up, and only the field concerned stays
  // as it was.
  ASSERT_TRUE(Load(scene));

  auto* shot = dynamic_cast<ZShotActivate*>(Find<ZGEOM>("Yard\\Lantern")->GetEventByName("ShotActivate"));
  ASSERT_NE(shot, nullptr);
  EXPECT_EQ(shot->m_fHealth, 2.0f);
  EXPECT_EQ(shot->m_fThreshold, 0.5f);
  EXPECT_EQ(shot->m_nDelay, 0) << "300 frames refused";
  EXPECT_EQ(shot->m_ActivateList, std::vector<ZGEOMREF>{GetRefFromGeom(Find<ZGEOM>("Yard\\Shards"))});
  EXPECT_EQ(shot->m_DeleteList, std::vector<ZGEOMREF>{GetRefFromGeom(Find<ZGEOM>("Yard\\Lantern"))});

  auto* straight = dynamic_cast<ZProjectile*>(Find<ZGEOM>("Yard\\Tracer")->GetEventByName("Projectile"));
  ASSERT_NE(straight, nullptr);
  // This property ends up as one bit among the projectile's flags and not in a bool of its own,
  // hence the mask.
  EXPECT_TRUE(straight->m_ProjectileFlags & ZProjectileBase::kMayPenetrate);

  auto* refused = dynamic_cast<ZProjectileBallistic*>(Find<ZGEOM>("Yard\\Dud")->GetEventByName("ProjectileBallistic"));
  ASSERT_NE(refused, nullptr);
  EXPECT_EQ(refused->m_fFuse, 0.0f) << "a negative fuse refused";
  EXPECT_TRUE(refused->m_bHideOnExplode);
  auto* taken = dynamic_cast<ZProjectileBallistic*>(Find<ZGEOM>("Yard\\Grenade")->GetEventByName("ProjectileBallistic"));
  ASSERT_NE(taken, nullptr);
  EXPECT_EQ(taken->m_fFuse, 2.5f);
}

}  // namespace
}  // namespace vq
