#include "engine/drawing/visibility/ZViewSpace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "engine/drawing/_wintel/renderd3d/ZRenderEntryD3D.h"
#include "engine/drawing/entry/ZRenderEntryTable.h"
#include "engine/geomsbase/buffers/ZGeomBuffer.h"
#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "engine/geomsbase/groups/ZROOM.h"
#include "engine/geomsbase/services/ZCollisionBase.h"
#include "engine/geomsextend/registry/ZCharacterRegistrations.h"
#include "tests/engine/geomsbase/SceneTestFixtures.h"
#include "tests/support/VqTestSupport.h"

namespace vq {
namespace {

test::SceneSizes BigScene() {
  test::SceneSizes s;
  s.recordBytes = 4096 * kBaseGeomStride;
  s.geomBytes = 8u << 20;
  s.listBytes = 1u << 16;
  return s;
}

// A collision world that reports the start rooms the test names.
class StartRooms final : public ZCollisionBase {
 public:
  StartRooms() { m_pPrevious = SetCollisionWorld(this); }
  ~StartRooms() override { SetCollisionWorld(m_pPrevious); }
  int FindRoomsAtPoint(const ZVec3&, ZROOM** out, int capacity) override {
    int n = 0;
    for (ZROOM* r : rooms) {
      if (n < capacity) out[n++] = r;
    }
    return n;
  }
  std::vector<ZROOM*> rooms;

 private:
  ZCollisionBase* m_pPrevious;
};

// A rectangle x0..x1, y0..y1 at depth z, wound to face an eye on the -z side.
struct Rect {
  float x0, x1, y0, y1, z;
};

struct PortalSpec {
  int from, to;
  Rect rect;
  std::uint8_t flags = 0x2;
};

class ZViewSpaceTest : public test::SceneTest {
 protected:
  ZViewSpaceTest() : SceneTest(BigScene()) {
    root = static_cast<ZROOM*>(MakeGeomOf(geomclass::ZROOM.classConstant, "ROOT"));
    scene->SetRootGeom(root);
    view.SetUseRoomLists(false);
    view.BeginFrame();
  }
  ~ZViewSpaceTest() override {
    view.ReleaseCache();
    ZGEOM::DeleteGeom(root);
  }

  // Rooms named "0", "1", ... below the root, joined by the portals.
  void Build(int roomCount, const std::vector<PortalSpec>& portals) {
    for (int i = 0; i < roomCount; ++i) {
      auto* room = static_cast<ZROOM*>(MakeGeomOf(geomclass::ZROOM.classConstant, std::to_string(i).c_str()));
      root->AddChild(room->GetBaseGeom(), 0);
      rooms.push_back(room);
    }
    std::vector<ZGEOMREF> ids;
    for (ZROOM* r : rooms) ids.push_back(r->GetBaseGeom()->GetRef());
    for (int i = 0; i < roomCount; ++i) {
      const std::uint32_t offset = std::uint32_t(block.size());
      std::uint32_t n = 0;
      for (const PortalSpec& p : portals) {
        if (p.from != i) continue;
        const Rect& r = p.rect;
        const float corners[4][3] = {{r.x0, r.y0, r.z}, {r.x0, r.y1, r.z}, {r.x1, r.y1, r.z}, {r.x1, r.y0, r.z}};
        for (const auto& c : corners) {
          for (float f : c) F32(f);
        }
        U32((p.flags & ZRoomPortal::kHasTarget) ? std::uint32_t(p.to + 1) : 0);
        block.insert(block.end(), {0, 0, p.flags, 0});
        ++n;
      }
      rooms[i]->SetPortalData(offset, n);
    }
    scene->SetSceneDataBlock(block.data(), std::uint32_t(block.size()));
    for (ZROOM* r : rooms) ASSERT_TRUE(r->FixupSceneData(ids.data(), std::uint32_t(ids.size()), "walk"));
    world.rooms = {rooms[0]};
  }
  // A geom in the room at the world point, a cube of half size `half`.
  ZBaseGeom* Item(int room, ZVec3 at, float half = 0.5f, const char* name = "item") {
    ZBaseGeom* r = MakeGeom(name)->GetBaseGeom();
    rooms[std::size_t(room)]->AddChild(r, 0);
    r->m_vPosition = at;
    r->m_vCenter = {0.0f, 0.0f, 0.0f};
    r->m_vSize = {half, half, half};
    r->m_fRadius = half * 1.7320508f;
    return r;
  }
  std::set<std::string> Visited() const {
    std::set<std::string> out;
    for (int i = 0; i < view.GetVisitCount(); ++i) out.insert(view.GetVisit(i).room->GetBaseGeom()->GetDisplayName());
    return out;
  }
  std::vector<std::string> VisibleNames(const ZVisibleSet& set) const {
    std::vector<std::string> out;
    for (int i = 0; i < set.GetTotal(); ++i) out.push_back(set.GetItem(i)->m_pRecord->GetDisplayName());
    std::sort(out.begin(), out.end());
    return out;
  }
  void U32(std::uint32_t v) {
    for (int i = 0; i < 4; ++i) block.push_back(std::uint8_t(v >> (8 * i)));
  }
  void F32(float f) {
    std::uint32_t b;
    std::memcpy(&b, &f, 4);
    U32(b);
  }

  StartRooms world;
  ZROOM* root = nullptr;
  std::vector<ZROOM*> rooms;
  std::vector<std::uint8_t> block;
  ZViewSpace view;
  test::ScopedAssertThrow asserts;
};

// The eye at the origin looks along +z; room i lies between z = 10i and 10(i + 1).
TEST_F(ZViewSpaceTest, WalkVisitsTheRoomsSeenThroughPortals) {
  const Rect door{-1, 1, -1, 1, 10};
  const struct {
    const char* what;
    int rooms;
    std::vector<PortalSpec> portals;
    std::vector<ZPlane> planes;
    std::set<std::string> visited;
    int frustums;
  } cases[] = {
      {"a straight chain", 3, {{0, 1, door}, {1, 2, {-1, 1, -1, 1, 20}}}, {}, {"0", "1", "2"}, 2},
      {"a closed portal", 2, {{0, 1, door, 0x3}}, {}, {"0"}, 0},
      {"a portal without its usable bit", 2, {{0, 1, door, 0x0}}, {}, {"0"}, 0},
      {"a portal facing away", 2, {{0, 1, {1, -1, -1, 1, 10}}}, {}, {"0"}, 0},
      {"the next portal outside the narrowed frustum", 3, {{0, 1, door}, {1, 2, {5, 7, -1, 1, 20}}}, {}, {"0", "1"}, 1},
      {"the next portal inside the narrowed frustum", 3, {{0, 1, door}, {1, 2, {1, 7, -1, 1, 20}}}, {},
       {"0", "1", "2"}, 2},
      {"a far clip plane before the second portal", 3, {{0, 1, door}, {1, 2, {-1, 1, -1, 1, 20}}},
       {ZPlane{{0, 0, 1}, -15}}, {"0", "1"}, 1},
      {"a branch: two rooms behind one", 4,
       {{0, 1, door}, {1, 2, {-1, 0, -1, 1, 20}}, {1, 3, {0, 1, -1, 1, 20}}}, {}, {"0", "1", "2", "3"}, 3},
      // 1 -> 2 -> 3 -> 1 and 3 -> 0: rooms on the walk stack are not entered again.
      {"portals in a cycle", 4,
       {{0, 1, door}, {1, 2, {-1, 1, -1, 1, 20}}, {2, 3, {-1, 1, -1, 1, 30}}, {3, 1, {-1, 1, -1, 1, 40}},
        {3, 0, {-1, 1, -1, 1, 41}}},
       {}, {"0", "1", "2", "3"}, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (ZROOM* r : rooms) ZGEOM::DeleteGeom(r);
    rooms.clear();
    block.clear();
    Build(c.rooms, c.portals);
    view.BeginFrame();
    for (std::size_t i = 0; i < c.planes.size(); ++i) {
      view.SetPlane(int(i), c.planes[i]);
      view.SetPlaneActive(int(i), true);
    }
    view.Walk();
    EXPECT_EQ(Visited(), c.visited);
    EXPECT_EQ(view.GetFrustumCount(), c.frustums);
    for (ZROOM* r : rooms) {
      EXPECT_FALSE(r->m_bOnWalkStack);
      r->m_pVisit = nullptr;
    }
    view.ResetWalk();
  }
}

TEST_F(ZViewSpaceTest, AWalkThatFillsTheFrustumPoolEndsWithAMessage) {
  // Twelve rooms, each with a wide portal into every other one: the paths through them are
  // countless, but the walk stops once its frustums are used up.
  std::vector<PortalSpec> portals{{0, 1, {-100, 100, -100, 100, 5}}};
  for (int a = 1; a < 12; ++a) {
    for (int b = 1; b < 12; ++b) {
      if (a != b) portals.push_back({a, b, {-100, 100, -100, 100, float(10 + b)}});
    }
  }
  Build(12, portals);
  test::ScopedLogCapture log;
  view.Walk();
  EXPECT_EQ(view.GetFrustumCount(), ZViewSpace::kMaxFrustums);
  EXPECT_EQ(view.GetVisitCount(), 12);
  EXPECT_TRUE(log.Contains("more portal frustums than the walk holds"));
  for (ZROOM* r : rooms) EXPECT_FALSE(r->m_bOnWalkStack);
}

TEST_F(ZViewSpaceTest, ARoomSeenThroughTwoPortalsInARowIsWalkedOnce) {
  // Two halves of a door into 1, then one door into 2: 2 is seen through both frustums of 1.
  Build(3, {{0, 1, {-1, 0, -1, 1, 10}}, {0, 1, {0, 1, -1, 1, 10}}, {1, 2, {-1, 1, -1, 1, 20}}});
  view.Walk();
  ASSERT_EQ(view.GetVisitCount(), 3);
  EXPECT_EQ(rooms[1]->m_pVisit->frustumCount, 2);
  EXPECT_EQ(rooms[2]->m_pVisit->frustumCount, 2) << "a second walk of room 1 would give it four";
  EXPECT_EQ(rooms[0]->m_pVisit->frustumCount, 0) << "a start room keeps no frustum";
}

TEST_F(ZViewSpaceTest, ItemsOfVisitedRoomsPassTheirRoomsFrustums) {
  Build(3, {{0, 1, {-1, 1, -1, 1, 10}}, {1, 2, {-1, 1, -1, 1, 20}}});
  Item(0, {50, 0, 5}, 0.5f, "startAside");   // start room: clip planes only, none here
  Item(1, {0, 0, 15}, 0.5f, "inDoor");
  Item(1, {5, 0, 15}, 0.5f, "beside");       // outside the door's frustum (|x| <= 1.5 at 15)
  Item(1, {1.9f, 0, 15}, 0.5f, "touching");  // its box reaches into the frustum
  Item(2, {0, 0, 25}, 0.5f, "far");
  ZVisibleSet set;
  set.Clear();
  view.RunVisibility(set, false);
  EXPECT_EQ(VisibleNames(set), (std::vector<std::string>{"far", "inDoor", "startAside", "touching"}));
  ASSERT_EQ(set.GetGroupCount(), 3);
  for (ZROOM* r : rooms) {
    EXPECT_EQ(r->m_pVisit, nullptr);
    EXPECT_EQ(set.GetGroup(set.GetRoomGroup(r->m_lCacheIndex)).geom, r->GetBaseGeom());
  }
  // The arrays are built once a frame and shared by the passes.
  const ZRoomItems* cached = rooms[1]->m_pCachedItems;
  ASSERT_NE(cached, nullptr);
  EXPECT_EQ(view.GetRoomItems(rooms[1]), cached);
  view.ResetWalk();
  view.ReleaseCache();
  EXPECT_EQ(rooms[1]->m_pCachedItems, nullptr);
  EXPECT_EQ(rooms[1]->m_lCacheIndex, -1);
}

TEST_F(ZViewSpaceTest, ARoomSeenThroughMoreThan64FrustumsShowsNothing) {
  for (int slices : {64, 65}) {
    SCOPED_TRACE(slices);
    for (ZROOM* r : rooms) ZGEOM::DeleteGeom(r);
    rooms.clear();
    block.clear();
    std::vector<PortalSpec> portals;
    for (int i = 0; i < slices; ++i) portals.push_back({0, 1, {-1 + 2.0f * i / slices, -1 + 2.0f * (i + 1) / slices, -1, 1, 10}});
    Build(2, portals);
    Item(1, {0, 0, 15}, 0.5f, "behind");
    view.BeginFrame();
    ZVisibleSet set;
    set.Clear();
    view.RunVisibility(set, false);
    EXPECT_EQ(rooms[1]->m_pVisit, nullptr);
    EXPECT_EQ(set.GetTotal(), slices == 64 ? 1 : 0);
    view.ResetWalk();
  }
}

TEST_F(ZViewSpaceTest, RoomItemLimits) {
  Build(1, {});
  for (int i = 0; i < 1560; ++i) Item(0, {0, 0, 5});
  EXPECT_NE(view.GetRoomItems(rooms[0]), nullptr);
  view.ReleaseCache();
  Item(0, {0, 0, 5});
  test::ScopedLogCapture log;
  EXPECT_EQ(view.GetRoomItems(rooms[0]), nullptr);
  EXPECT_EQ(rooms[0]->m_lCacheIndex, -1);
  EXPECT_TRUE(log.Contains("more than 1560 geoms"));
}

TEST_F(ZViewSpaceTest, AFullVisibleSetRefusesTheRestWithAMessage) {
  // No planes and two start rooms of 1,100 items each: 2,200 visible, 2,048 taken.
  Build(2, {});
  world.rooms = {rooms[0], rooms[1]};
  for (int room : {0, 1}) {
    for (int i = 0; i < 1100; ++i) Item(room, {0, 0, 5});
  }
  ZVisibleSet set;
  set.Clear();
  test::ScopedLogCapture log;
  view.RunVisibility(set, false);
  EXPECT_EQ(set.GetTotal(), ZVisibleSet::kMaxItems);
  ASSERT_EQ(set.GetGroupCount(), 2);
  EXPECT_EQ(set.GetGroup(1).count, ZVisibleSet::kMaxItems - 1100);
  EXPECT_TRUE(log.Contains("more visible items than a visible set holds"));
}

TEST_F(ZViewSpaceTest, LightsJoinOnlyWhenAskedAndEnvironmentsAlwaysComeLast) {
  Build(1, {});
  Item(0, {0, 0, 5}, 0.5f, "crate");
  ZBaseGeom* lamp = MakeGeomOf(geomclass::ZOMNILIGHT.classConstant, "lamp")->GetBaseGeom();
  rooms[0]->AddChild(lamp, 0);
  ZBaseGeom* env = MakeGeomOf(geomclass::ZENVIRONMENT.classConstant, "env")->GetBaseGeom();
  rooms[0]->AddChild(env, 0);
  rooms[0]->m_pEnvironment = env;
  for (bool lights : {false, true}) {
    SCOPED_TRACE(lights);
    view.BeginFrame();
    ZVisibleSet set;
    set.Clear();
    view.RunVisibility(set, lights);
    std::vector<std::string> names;
    for (int i = 0; i < set.GetTotal(); ++i) names.push_back(set.GetItem(i)->m_pRecord->GetDisplayName());
    const std::vector<std::string> expected =
        lights ? std::vector<std::string>{"crate", "lamp", "env"} : std::vector<std::string>{"crate", "env"};
    EXPECT_EQ(names, expected);
    EXPECT_EQ(set.GetItem(0)->m_pEnvironment, env);
    view.ResetWalk();
  }
}

// A room walked by its lists holds a character's dynamic group in its dynamic list alone; the
// character (a linked object in the group) comes with it, once.
TEST_F(ZViewSpaceTest, ARoomsDynamicGroupBringsItsCharacter) {
  Build(1, {});
  view.SetUseRoomLists(true);
  ZBaseGeom* group = MakeGeomOf(geomclass::ZGROUP.classConstant, "player")->GetBaseGeom();
  root->AddChild(group, 0);
  group->m_vPosition = {0, 0, 5};
  group->m_vSize = {1, 1, 1};
  group->m_fRadius = 1.7320508f;
  group->m_Flags |= kGeomDynamic;
  ZBaseGeom* body = MakeGeomOf(geomclass::ZLNKOBJ.classConstant, "body")->GetBaseGeom();
  static_cast<ZGROUP*>(group->m_pGeom)->AddChild(body, 0);
  body->m_vSize = {1, 1, 1};
  body->m_fRadius = 1.7320508f;
  ZROOM* room = rooms[0];
  room->m_DynamicList = GetGeomBuffer().AddToRangeList(room->m_DynamicList, group, group);
  ZVisibleSet set;
  set.Clear();
  view.RunVisibility(set, false);
  EXPECT_EQ(VisibleNames(set), (std::vector<std::string>{"body", "player"}));
  room->m_DynamicList = GetGeomBuffer().RemoveFromRangeList(room->m_DynamicList, group, group);
}

TEST_F(ZViewSpaceTest, LinkedRoomsOfACameraRunIgnoreTheFarPlane) {
  Build(2, {});
  ZROOM* backdrop = rooms[1];
  rooms[0]->rAttached1 = backdrop->GetBaseGeom()->GetRef();
  Item(0, {0, 0, 5}, 0.5f, "near");
  Item(0, {0, 0, 500}, 0.5f, "beyondFar");
  Item(1, {0, 0, 900}, 0.5f, "sky");
  view.SetPlane(1, ZPlane{{0, 0, 1}, -100});  // far: z > 100 outside
  view.SetPlaneActive(1, true);
  ZVisibleSet set;
  set.Clear();
  view.RunCameraVisibility(set, nullptr, false);
  EXPECT_EQ(VisibleNames(set), (std::vector<std::string>{"near", "sky"}));
  EXPECT_TRUE(view.IsPlaneActive(1)) << "the far plane comes back";
  EXPECT_EQ(backdrop->GetGroupFlags() & ZViewSpace::kGroupTemporaryMark, 0u);
  EXPECT_EQ(backdrop->m_pVisit, nullptr);
}

}  // namespace
}  // namespace vq

namespace vq {
namespace {

// With the draw object's entries, a camera run gives each visited room its entry (collected),
// and the room entry's own items are tested beside the room's.
TEST_F(ZViewSpaceTest, ACameraRunGivesVisitedRoomsTheirEntries) {
  RegisterRenderEntriesD3D();
  Build(2, {{0, 1, {-1, 1, -1, 1, 10}}});
  Item(0, {0, 0, 5}, 0.5f, "crate");
  Item(1, {0, 0, 15}, 0.5f, "chest");
  Item(1, {9, 0, 15}, 0.5f, "aside");  // outside the door's frustum
  // A record of room 1's draw list that is not one of its children.
  ZBaseGeom* wall = Item(0, {0.5f, 0, 16}, 0.5f, "wall");
  root->AddChild(wall, 0);  // moved out of the start room
  rooms[1]->m_StaticList5 = GetGeomBuffer().AddToRangeList(rooms[1]->m_StaticList5, wall, wall);
  ZRenderEntryTable table;
  view.SetEntryTable(&table);
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass);
    ZVisibleSet set;
    set.Clear();
    view.RunCameraVisibility(set, nullptr, false);
    for (ZROOM* r : rooms) {
      ZRenderEntry* entry = table.GetEntryOfRecord(r->GetBaseGeom());
      ASSERT_NE(entry, nullptr);
      EXPECT_EQ(entry->GetKind(), kRenderEntryRoom);
      EXPECT_TRUE(entry->GetFlags() & entryflag::kCollected);
    }
    // The entry's array holds the room's records too; each is taken once. The wall, which the
    // entry alone holds, is tested beside them.
    EXPECT_EQ(VisibleNames(set), (std::vector<std::string>{"chest", "crate", "wall"}));
    view.ResetWalk();
  }
  table.ReleaseAllEntries();
}

}  // namespace
}  // namespace vq
