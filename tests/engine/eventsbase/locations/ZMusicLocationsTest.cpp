/*
 * Exercises ZMusicLocations, which watches a set of volumes and tells a host when the listener
 * enters or leaves the location as a whole. A recording host stands in for the music system: it
 * supplies the listener position and logs each report as text. Location() attaches an event with
 * location number 7 over given geoms, and At() moves the listener, runs one frame and returns only
 * that frame's reports. Results therefore depend on the order of the At() calls, since the event
 * remembers whether the listener was inside.
 */
#include "engine/eventsbase/locations/ZMusicLocations.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/eventsbase/locations/ZMusicLocationHost.h"
#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/groups/ZROOM.h"
#include "engine/geomsbase/kinds/ZBoxPrimitive.h"
#include "tests/engine/eventsbase/AnimEventFixture.h"
#include "tests/engine/geomsbase/SceneTestFixtures.h"

namespace vq {
namespace {

class RecordingMusicHost final : public ZMusicLocationHost {
 public:
  // Installs itself as the global host and keeps the one it replaced, which the destructor puts
  // back so that nothing points at this object after the test.
  RecordingMusicHost() { m_pPrevious = SetMusicLocationHost(this); }
  ~RecordingMusicHost() override { SetMusicLocationHost(m_pPrevious); }
  bool GetListenerCentre(ZVec3& world) override {
    world = listener;
    return true;
  }
  void SetLocationMusic(std::int32_t location, bool entered) override {
    calls.push_back(std::to_string(location) + (entered ? " entered" : " left"));
  }
  ZVec3 listener{0, 0, 0};
  std::vector<std::string> calls;

 private:
  ZMusicLocationHost* m_pPrevious = nullptr;
};

class ZMusicLocationsTest : public test::AnimEventTest {
 protected:
  void SetUp() override {
    AnimEventTest::SetUp();
    LinkMusicLocations();
  }
  // A 10-unit box (half size 5) centred at x.
  ZGEOM* Volume(float x) {
    auto* box = static_cast<ZBoxPrimitive*>(MakeGeomOf(geomclass::ZBoxPrimitive.classConstant, "volume"));
    box->m_vHalfSize = {5, 5, 5};
    EXPECT_TRUE(root->AddChild(box->GetBaseGeom(), 0));
    ZMat3 r;
    ZMat3::SetIdentity(r);
    box->SetMatrixAndPosition(r, {x, 0, 0});
    return box;
  }
  ZMusicLocations* Location(const std::vector<ZGEOM*>& geoms) {
    // The volumes go through their init stages before the event that refers to them is attached;
    // the second run below covers the new owner.
    EXPECT_TRUE(root->RunInitStages());
    ZGEOM* owner = MakeChild("music", root);
    EXPECT_TRUE(root->RunInitStages());
    return Attach<ZMusicLocations>(owner, "MusicLocationDef", [&](ZMusicLocations* m) {
      m->m_iLocation = 7;
      for (ZGEOM* g : geoms) m->m_Geoms.push_back(Ref(g));
    });
  }
  // The listener at x, one frame.
  std::vector<std::string> At(float x) {
    // Dropping earlier reports lets an empty result mean that this very frame reported nothing.
    host.calls.clear();
    host.listener = {x, 0, 0};
    Frame(34);
    return host.calls;
  }
  RecordingMusicHost host;
};

using Calls = std::vector<std::string>;

TEST_F(ZMusicLocationsTest, EveryVolumeOfALocationReportsTheListener) {
  ZGEOM* first = Volume(0);
  ZGEOM* second = Volume(100);
  ASSERT_NE(Location({first, second}), nullptr);
  EXPECT_EQ(At(100), Calls{"7 entered"}) << "the second volume, past the first without the listener";
  EXPECT_EQ(At(101), Calls{}) << "still inside: no report";
  // At 50 the listener is 45 units from the nearest face of either box, well beyond the margin.
  EXPECT_EQ(At(50), Calls{"7 left"});
  EXPECT_EQ(At(0), Calls{"7 entered"});
  EXPECT_EQ(At(100), Calls{}) << "from one volume into the other the location is not left";
  // The second box ends at 105, so 113 is 8 units out and still inside, while 116 is 11 units out
  // and leaves.
  EXPECT_EQ(At(113), Calls{}) << "within ten units of the box counts as inside";
  EXPECT_EQ(At(116), Calls{"7 left"});
}

TEST_F(ZMusicLocationsTest, RoomsTakeTheLocationAndAListOfOnlyRoomsStops) {
  auto* room = static_cast<ZROOM*>(MakeGeomOf(geomclass::ZROOM.classConstant, "hall"));
  ASSERT_TRUE(root->AddChild(room->GetBaseGeom(), 0));
  // The room is given the number during attachment, and with no volume left to watch the event
  // ends, hence null.
  EXPECT_EQ(Location({room}), nullptr);
  EXPECT_EQ(room->m_lMusicLocation, 7u);
  EXPECT_EQ(At(0), Calls{});
}

TEST_F(ZMusicLocationsTest, ARestoredLocationKnowsTheListenerIsInside) {
  ZGEOM* first = Volume(0);
  ZGEOM* second = Volume(100);
  ZMusicLocations* location = Location({first, second});
  ASSERT_NE(location, nullptr);
  ASSERT_EQ(At(100), Calls{"7 entered"});
  const std::vector<std::uint8_t> saved = test::SaveObjectState(*location);
  // The scene's own location, started afresh (the listener not inside), takes the saved state.
  ZMusicLocations* restored = Location({first, second});
  ASSERT_NE(restored, nullptr);
  // The original would go on reporting to the same host, so it is removed before any further frame
  // runs.
  DeleteEvent(location);
  ASSERT_TRUE(test::LoadObjectState(*restored, saved));
  EXPECT_EQ(test::SaveObjectState(*restored), saved);
  // No frame has run since the new event was attached, so the flag can only have come from the
  // loaded state.
  EXPECT_TRUE(restored->m_bInside);
  EXPECT_EQ(restored->m_pVolumes, (std::vector<ZGEOMREF>{Ref(first), Ref(second)}));
  EXPECT_EQ(At(101), Calls{}) << "still inside: no second entry";
  EXPECT_EQ(At(50), Calls{"7 left"});
}

}  // namespace
}  // namespace vq
