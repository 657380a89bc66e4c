// The room natives: the room a geom belongs to, the state scripts keep on a room, and the
// first word of a room's block.
#include <gtest/gtest.h>

#include <cstring>

#include "common/basic/ZMemory.h"
#include "engine/ScriptInterfaces/natives/ZScriptEngineNatives.h"
#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "engine/geomsbase/groups/ZROOM.h"
#include "tests/engine/geomsbase/SceneTestFixtures.h"

namespace vq {
namespace {

using namespace scriptnatives;

test::SceneSizes RoomSceneSizes() {
  test::SceneSizes s;
  s.geomBytes = 1u << 20;  // rooms are large geoms
  return s;
}

// The root room "ROOT" holds the room "Hall" (with "Lamp" in a group "Shelf") and "Yard".
class ZScriptEngineNativesRoomsTest : public test::SceneTest {
 protected:
  ZScriptEngineNativesRoomsTest() : SceneTest(RoomSceneSizes()) {
    root = static_cast<ZROOM*>(MakeGeomOf(geomclass::ZROOM.classConstant, "ROOT"));
    scene->SetRootGeom(root);
    hall = static_cast<ZROOM*>(MakeGeomOf(geomclass::ZROOM.classConstant, "Hall"));
    root->AddChild(hall->GetBaseGeom(), 0);
    ZGROUP* shelf = MakeGroup("Shelf", hall);
    lamp = MakeChild("Lamp", shelf);
    yard = MakeChild("Yard", root);
    test::TestGeom* gone = MakeGeom("gone");
    stale = Ref(gone);
    ZGEOM::DeleteGeom(gone);
  }
  ~ZScriptEngineNativesRoomsTest() override { ZGEOM::DeleteGeom(root); }

  ZROOM* root;
  ZROOM* hall;
  test::TestGeom* lamp;
  test::TestGeom* yard;
  std::uint32_t stale;
};

TEST_F(ZScriptEngineNativesRoomsTest, RoomValuesAreSetAndReadThroughTheirGeoms) {
  EXPECT_EQ(GeomGetRoom(Ref(lamp)), Ref(hall));
  EXPECT_EQ(GeomGetRoom(Ref(yard)), Ref(root));
  EXPECT_EQ(GeomGetRoom(Ref(hall)), Ref(hall));

  EXPECT_EQ(RoomGetValue(Ref(hall)), 0);
  EXPECT_FALSE(GeomRoomFlagIs1(Ref(lamp)));
  EXPECT_TRUE(RoomSetValue(Ref(hall), 1));
  EXPECT_EQ(RoomGetValue(Ref(hall)), 1);
  EXPECT_TRUE(GeomRoomFlagIs1(Ref(lamp)));
  EXPECT_FALSE(GeomRoomFlagIs1(Ref(yard))) << "the yard is in the root room";
  EXPECT_TRUE(RoomSetValue(Ref(hall), 2));
  EXPECT_FALSE(GeomRoomFlagIs1(Ref(lamp)));
  EXPECT_TRUE(RoomSetValue(Ref(hall), -1));
  EXPECT_EQ(RoomGetValue(Ref(hall)), -1);

  // The first word of the room's block.
  EXPECT_EQ(GeomGetRoomValue(0, Ref(lamp)), 0) << "no block";
  auto* block = static_cast<std::uint8_t*>(SysAlloc(8, kDefaultAllocSlot));
  const std::uint8_t bytes[8] = {0x2A, 0x01, 0, 0, 9, 9, 9, 9};
  std::memcpy(block, bytes, sizeof(bytes));
  hall->SetRoomBlock(block, sizeof(bytes));
  EXPECT_EQ(GeomGetRoomValue(0, Ref(lamp)), 0x12A);
  EXPECT_EQ(GeomGetRoomValue(0, Ref(yard)), 0);
}

// Not a room, a geom without room, or a ref that names nothing: the neutral results, and no
// room changes.
TEST_F(ZScriptEngineNativesRoomsTest, NonRoomsAndUnresolvedRefsAnswerNeutral) {
  test::TestGeom* unlinked = MakeGeom("unlinked");
  const struct {
    const char* what;
    std::uint32_t ref;
  } refs[] = {{"stale", stale}, {"zero", 0}, {"plain geom", Ref(lamp)}, {"no room", Ref(unlinked)}};
  for (const auto& r : refs) {
    EXPECT_FALSE(RoomSetValue(r.ref, 1)) << r.what;
    EXPECT_EQ(RoomGetValue(r.ref), -1) << r.what;
  }
  for (const auto& r : {refs[0], refs[1], refs[3]}) {
    EXPECT_EQ(GeomGetRoom(r.ref), 0u) << r.what;
    EXPECT_EQ(GeomGetRoomValue(0, r.ref), 0) << r.what;
    EXPECT_FALSE(GeomRoomFlagIs1(r.ref)) << r.what;
  }
  EXPECT_EQ(hall->m_lScriptState, 0);
  EXPECT_EQ(root->m_lScriptState, 0);
  ZGEOM::DeleteGeom(unlinked);
}

}  // namespace
}  // namespace vq
