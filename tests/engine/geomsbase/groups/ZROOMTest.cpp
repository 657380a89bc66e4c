#include "engine/geomsbase/groups/ZROOM.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "tests/engine/geomsbase/SceneFakes.h"
#include "tests/engine/geomsbase/SceneTestFixtures.h"
#include "tests/support/VqTestSupport.h"

namespace vq {
namespace {

class ZROOMTest : public test::SceneTest {
 protected:
  ZROOMTest() : SceneTest(test::RoomSceneSizes()) {
    root = static_cast<ZROOM*>(MakeGeomOf(geomclass::ZROOM.classConstant, "ROOT"));
    scene->SetRootGeom(root);
  }
  ~ZROOMTest() override { ZGEOM::DeleteGeom(root); }

  ZROOM* Room(ZGROUP* parent, const char* name, std::int32_t cls = geomclass::ZROOM.classConstant) {
    auto* room = static_cast<ZROOM*>(MakeGeomOf(cls, name));
    parent->AddChild(room->GetBaseGeom(), 0);
    return room;
  }
  ZGROUP* Group(ZGROUP* parent, const char* name) {
    auto* g = static_cast<ZGROUP*>(MakeGeomOf(test::kTestGroupConstant, name));
    parent->AddChild(g->GetBaseGeom(), 0);
    return g;
  }
  ZBaseGeom* Drawable(ZGROUP* parent, const char* name) {
    ZBaseGeom* r = MakeGeom(name)->GetBaseGeom();
    parent->AddChild(r, 0);
    return r;
  }
  static std::vector<ZBaseGeom*> Records(ZRangeList list) {
    std::vector<ZBaseGeom*> out;
    ZBaseGeomRangeIterator it;
    for (it.Begin(list); !it.Done(); it.Next()) {
      for (std::uint32_t i = it.FirstIndex(); i <= it.LastIndex(); ++i) out.push_back(GetGeomBuffer().RecordAt(i));
    }
    std::sort(out.begin(), out.end());
    return out;
  }

  ZROOM* root;
};

// --- Scene data: portals and geom lists

struct Block {
  std::vector<std::uint8_t> bytes;
  void U32(std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(std::uint8_t(v >> (8 * i)));
  }
  void F32(float f) {
    std::uint32_t b;
    std::memcpy(&b, &f, 4);
    U32(b);
  }
  void Portal(float x, std::uint32_t target, std::uint8_t flags) {
    const float corners[4][3] = {{x, 0, 0}, {x, 10, 0}, {x, 10, 10}, {x, 0, 10}};
    for (const auto& c : corners) {
      for (float f : c) F32(f);
    }
    U32(target);
    bytes.push_back(0);
    bytes.push_back(0);
    bytes.push_back(flags);
    bytes.push_back(0);
  }
};

TEST_F(ZROOMTest, FixupReadsPortalsAndGeomListsWithoutWritingTheBlock) {
  ZROOM* a = Room(root, "a");
  ZROOM* b = Room(root, "b");
  ZBaseGeom* thing = Drawable(a, "thing");
  // Id table: 1 thing, 2 room b, 3 a geom that is gone, 4 room a itself.
  const ZGEOMREF ids[] = {thing->GetRef(), b->GetBaseGeom()->GetRef(), 0, a->GetBaseGeom()->GetRef()};

  Block block;
  block.bytes.assign(8, 0xEE);  // something before the arrays
  block.Portal(1, 2, 0x2);  // into room b
  block.Portal(2, 3, 0x2);  // into a geom that is gone
  block.Portal(3, 4, 0x2);  // into the room itself
  block.Portal(4, 0, 0x0);  // no target
  const std::uint32_t lists = std::uint32_t(block.bytes.size());
  block.U32(1);   // geom: thing
  block.U32(3);   // three entries
  block.U32(12);  // right behind this one record
  block.U32(1);
  block.U32(3);
  block.U32(2);
  const std::vector<std::uint8_t> before = block.bytes;
  scene->SetSceneDataBlock(block.bytes.data(), std::uint32_t(block.bytes.size()));
  a->SetPortalData(8, 4);
  a->SetGeomListData(lists, 1);

  ASSERT_TRUE(a->FixupSceneData(ids, 4, "level"));
  EXPECT_EQ(block.bytes, before) << "the scene data block is only read";
  ASSERT_EQ(a->GetPortalCount(), 4u);
  EXPECT_EQ(a->GetPortal(0)->target, b->GetBaseGeom()->GetRef());
  EXPECT_EQ(a->GetPortal(0)->flags, 0x2);
  for (int i : {1, 2}) {
    EXPECT_EQ(a->GetPortal(i)->target, 0u) << i;
    EXPECT_EQ(a->GetPortal(i)->flags, 0) << i;
  }
  EXPECT_EQ(a->GetPortal(3)->corners[2].y, 10.0f);
  ASSERT_EQ(a->GetGeomLists().size(), 1u);
  EXPECT_EQ(a->GetGeomLists()[0].geom, thing->GetRef());
  EXPECT_EQ(a->GetGeomLists()[0].entries,
            (std::vector<ZGEOMREF>{thing->GetRef(), 0, b->GetBaseGeom()->GetRef()}));

  // A second fix-up leaves the room as it is, whatever the block now holds.
  std::fill(block.bytes.begin() + 8, block.bytes.end(), 0);
  ASSERT_TRUE(a->FixupSceneData(ids, 4, "level"));
  EXPECT_EQ(a->GetPortal(0)->target, b->GetBaseGeom()->GetRef());
  EXPECT_EQ(a->GetGeomLists()[0].entries.size(), 3u);
}

// The block is followed by bytes that would pass for good records (id 1 everywhere), so a
// read past its end shows as a fix-up that succeeds or fails for another reason.
TEST_F(ZROOMTest, RecordsOutsideTheBlockFailTheFixupNamingTheScene) {
  const ZGEOMREF ids[] = {root->GetBaseGeom()->GetRef()};
  Block block;
  block.Portal(1, 1, 0x2);  // 0: one portal into the root room
  block.U32(1);             // 56: geom list: geom 1, two entries twelve bytes on
  block.U32(2);
  block.U32(12);
  block.U32(1);  // 68: the entries
  block.U32(1);
  block.U32(1);   // 76: geom list: geom 1, five entries from the block's end on
  block.U32(5);
  block.U32(12);
  const std::uint32_t size = std::uint32_t(block.bytes.size());
  for (int i = 0; i < 32; ++i) block.U32(1);
  const struct {
    const char* what;
    std::uint32_t portalOffset, portals, listOffset, lists;
    const char* message;
  } cases[] = {
      {"portals past the end", size - 40, 1, 56, 1, "the portal array of 1 "},
      {"a portal count that overflows", 0, 0x4924925u, 56, 1, "the portal array of"},
      {"a portal offset past the end", size + 4, 1, 56, 0, "the portal array of 1 "},
      {"geom lists past the end", 0, 1, size - 8, 1, "the geom-list array of 1 "},
      {"entries past the end", 0, 1, 76, 1, "geom list 0 "},
      {"a target outside the id table", 0, 1, 56, 0, "portal 0 "},  // the table below has no entry 1
  };
  for (const auto& c : cases) {
    ZROOM* room = Room(root, "r");
    scene->SetSceneDataBlock(block.bytes.data(), size);
    room->SetPortalData(c.portalOffset, c.portals);
    room->SetGeomListData(c.listOffset, c.lists);
    test::ScopedLogCapture log;
    const bool idsMissing = std::strcmp(c.what, "a target outside the id table") == 0;
    EXPECT_FALSE(room->FixupSceneData(ids, idsMissing ? 0 : 1, "levelY")) << c.what;
    EXPECT_TRUE(log.Contains("levelY")) << c.what;
    EXPECT_TRUE(log.Contains(c.message)) << c.what;
    EXPECT_EQ(room->GetPortalCount(), 0u) << c.what;
    EXPECT_TRUE(room->GetGeomLists().empty()) << c.what;
    ZGEOM::DeleteGeom(room);
  }
  // The same block read within its bounds is good.
  ZROOM* room = Room(root, "good");
  room->SetPortalData(0, 1);
  room->SetGeomListData(56, 1);
  EXPECT_TRUE(room->FixupSceneData(ids, 1, "levelY"));
  EXPECT_EQ(room->GetGeomLists().size(), 1u);
}

TEST_F(ZROOMTest, PortalBoxesAndPortalsInABox) {
  ZROOM* a = Room(root, "a");
  a->GetBaseGeom()->SetPosition(ZVec3{100, 0, 0});
  Block block;
  block.Portal(5, 0, 0);
  scene->SetSceneDataBlock(block.bytes.data(), std::uint32_t(block.bytes.size()));
  a->SetPortalData(0, 1);
  ASSERT_TRUE(a->FixupSceneData(nullptr, 0, "level"));
  ZMat3 r;
  ZVec3 c, h;
  a->GetPortalBox(*a->GetPortal(0), r, c, h);
  EXPECT_NEAR(c.x, 5, 1e-4);
  EXPECT_NEAR(c.y, 5, 1e-4);
  EXPECT_NEAR(c.z, 5, 1e-4);
  EXPECT_NEAR(std::max({h.x, h.y, h.z}), 5, 1e-4);
  EXPECT_NEAR(std::min({h.x, h.y, h.z}), 0, 1e-4) << "a flat quad";

  ZMat3 identity;
  ZMat3::SetIdentity(identity);
  std::uint16_t found[4];
  EXPECT_EQ(a->CollectPortalsInBox(found, 4, identity, ZVec3{105, 5, 5}, ZVec3{1, 1, 1}), 1);
  EXPECT_EQ(found[0], 0);
  EXPECT_EQ(a->CollectPortalsInBox(found, 4, identity, ZVec3{5, 5, 5}, ZVec3{1, 1, 1}), 0)
      << "the portal moves with its room";
}

TEST_F(ZROOMTest, SavedStateKeepsAttachmentsAndPortalExits) {
  ZROOM* a = Room(root, "a");
  ZROOM* b = Room(root, "b");
  Block block;
  block.Portal(1, 0, 0x0);
  block.Portal(2, 0, 0x10);
  block.Portal(3, 1, 0x2);  // into room b, id 1
  scene->SetSceneDataBlock(block.bytes.data(), std::uint32_t(block.bytes.size()));
  a->SetPortalData(0, 3);
  const ZGEOMREF ids[] = {b->GetBaseGeom()->GetRef()};
  ASSERT_TRUE(a->FixupSceneData(ids, 1, "level"));
  a->Attach(b->GetBaseGeom());
  const ZGEOMREF bRef = b->GetBaseGeom()->GetRef();
  ASSERT_EQ(a->GetPortal(2)->target, bRef);

  // A saved flag byte that claims a target for a portal without one.
  const_cast<ZRoomPortal*>(a->GetPortal(1))->flags = 0x12;
  const std::vector<std::uint8_t> saved = test::SaveObjectState(*a);

  a->rAttached1 = 0;
  a->rAttached2 = 77;
  const_cast<ZRoomPortal*>(a->GetPortal(1))->flags = 0;
  const_cast<ZRoomPortal*>(a->GetPortal(2))->flags = 0;
  ASSERT_TRUE(test::LoadObjectState(*a, saved));
  EXPECT_EQ(a->rAttached1, bRef);
  EXPECT_EQ(a->rAttached2, 0u);
  EXPECT_EQ(a->GetPortal(1)->flags, 0x10) << "no target, so no has-target flag";
  EXPECT_EQ(a->GetPortal(2)->flags, 0x2);
  EXPECT_EQ(a->GetPortal(2)->target, bRef);
}

// --- Location, attachments, backdrops

TEST_F(ZROOMTest, LocationComesFromTheParentsName) {
  const struct {
    const char* parent;
    ELocation preset;
    ELocation expected;
  } cases[] = {
      {"Big_INSIDE_hall", eUNDEFINED, eINSIDE},   {"yard outside", eUNDEFINED, eOUTSIDE},
      {"outside-inside", eUNDEFINED, eINSIDE},    {"hall", eUNDEFINED, eUNDEFINED},
      {"yard outside", eINSIDE, eINSIDE},
  };
  for (const auto& c : cases) {
    ZGROUP* parent = Group(root, c.parent);
    ZROOM* room = Room(parent, "room");
    room->m_eLocation = c.preset;
    room->OnInitStage0();
    EXPECT_EQ(room->m_eLocation, c.expected) << c.parent;
  }
}

TEST_F(ZROOMTest, BackdropsAttachToTheRoomsBelowTheirGroupsWhenUnmoved) {
  ZGROUP* level = Group(root, "level");
  ZROOM* a = Room(level, "a");
  ZGROUP* wing = Group(level, "wing");
  ZROOM* b = Room(wing, "b");
  ZROOM* outside = Room(root, "outside");
  auto* backdrop = static_cast<ZBackdrop*>(Room(root, "sky", geomclass::ZBackdrop.classConstant));
  const ZGEOMREF groups[] = {level->GetBaseGeom()->GetRef(), a->GetBaseGeom()->GetRef(), 0};
  backdrop->AddBackdropGroups(groups, 3);
  EXPECT_EQ(backdrop->GetBackdropGroupCount(), 2) << "a reference that is not a group is ignored";

  backdrop->GetBaseGeom()->SetPosition(ZVec3{0, 1, 0});
  backdrop->OnInitStage0();
  EXPECT_EQ(a->rAttached1, 0u) << "a moved backdrop attaches to nothing";
  EXPECT_TRUE(backdrop->GetGroupFlags() & 0x400u);

  backdrop->GetBaseGeom()->SetPosition(ZVec3{0, 0, 0});
  backdrop->OnInitStage0();
  const ZGEOMREF sky = backdrop->GetBaseGeom()->GetRef();
  EXPECT_EQ(a->rAttached1, sky);
  EXPECT_EQ(a->rAttached2, sky) << "a is below both listed groups";
  EXPECT_EQ(b->rAttached1, sky);
  EXPECT_EQ(outside->rAttached1, 0u);

  // A third attachment changes nothing.
  a->Attach(outside->GetBaseGeom());
  EXPECT_EQ(a->rAttached1, sky);
  EXPECT_EQ(a->rAttached2, sky);
}

// --- Members

TEST_F(ZROOMTest, StaticMembersJoinTheNearestRoomAndFollowTheirGroup) {
  ZROOM* a = Room(root, "a");
  ZROOM* b = Room(root, "b");
  ZGROUP* furniture = Group(a, "furniture");
  ZBaseGeom* chair = Drawable(furniture, "chair");
  ZBaseGeom* lamp = Drawable(a, "lamp");
  lamp->m_pGeom->m_GeomControl |= 0x20;  // control bit 5 before it joins
  b->AddChild(lamp, 0);
  EXPECT_EQ(Records(a->m_StaticList), (std::vector<ZBaseGeom*>{chair}));
  EXPECT_EQ(Records(b->m_StaticList5), (std::vector<ZBaseGeom*>{lamp}));
  EXPECT_TRUE(Records(root->m_StaticList).empty());

  b->AddChild(furniture->GetBaseGeom(), 0);
  EXPECT_TRUE(Records(a->m_StaticList).empty());
  EXPECT_EQ(Records(b->m_StaticList), (std::vector<ZBaseGeom*>{chair}));
  chair->SetHidden(true);
  EXPECT_TRUE(Records(b->m_StaticList).empty());

  ZBaseGeom* out[4];
  EXPECT_EQ(b->CollectStaticRanges5(out, out + 4) - out, 2);
  EXPECT_EQ(out[0], lamp);
  ZGEOM::DeleteGeom(furniture);
  ZGEOM::DeleteGeom(lamp->m_pGeom);
  EXPECT_EQ(b->m_StaticList, nullptr);
  EXPECT_EQ(b->m_StaticList5, nullptr);
}

// A room's static lights: its own and those of its child groups that are not rooms; a
// grandchild group's light and a nested room's are not the outer room's, and a dynamic light
// is left to the dynamic list.
TEST_F(ZROOMTest, StaticLightsAreTheRoomsOwnAndItsChildGroups) {
  const auto light = [&](ZGROUP* parent, const char* name) {
    ZBaseGeom* r = MakeGeomOf(geomclass::ZSPOTLIGHT.classConstant, name)->GetBaseGeom();
    parent->AddChild(r, 0);
    return r;
  };
  ZROOM* a = Room(root, "a");
  ZGROUP* corner = Group(a, "corner");
  ZGROUP* shelf = Group(corner, "shelf");
  ZROOM* cellar = Room(a, "cellar");
  ZBaseGeom* own = light(a, "own");
  Drawable(a, "table");
  ZBaseGeom* second = light(a, "second");
  ZBaseGeom* inCorner = light(corner, "inCorner");
  light(shelf, "onShelf");
  ZBaseGeom* below = light(cellar, "below");
  ZBaseGeom* moving = light(a, "moving");
  moving->SetDynamic(true);

  const auto lights = [](const ZROOM* room) {
    ZBaseGeom* out[8];
    std::vector<ZBaseGeom*> found(out, room->CollectStaticLights(out, out + 8));
    std::sort(found.begin(), found.end());
    return found;
  };
  std::vector<ZBaseGeom*> expected{own, second, inCorner};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(lights(a), expected);
  EXPECT_EQ(lights(cellar), (std::vector<ZBaseGeom*>{below}));
  // The ranges: the child group's first, then the room's own.
  ZRecordRange ranges[4];
  ASSERT_GE(a->CollectRoomLightRefs(ranges, ranges + 4) - ranges, 2);
  EXPECT_EQ(ranges[0].first, inCorner);
  EXPECT_EQ(a->CollectRoomLightRefs(ranges, ranges + 1) - ranges, 1);
}

TEST_F(ZROOMTest, DynamicMembersFollowTheirRooms) {
  test::FrameHooks hooks;
  test::BoxCollision collision;
  ZROOM* a = Room(root, "a");
  ZROOM* b = Room(root, "b");
  collision.roomCells = {{a, ZVec3{-100, 0, -100}, ZVec3{0, 0, 100}}, {b, ZVec3{0, 0, -100}, ZVec3{100, 0, 100}}};

  // By ancestry: the room above.
  ZBaseGeom* crate = Drawable(a, "crate");
  crate->SetDynamic(true);
  EXPECT_TRUE(a->HasDynamicGeom(crate));
  EXPECT_EQ(Records(a->m_DynamicList), (std::vector<ZBaseGeom*>{crate}));
  b->AddChild(crate, 0);
  EXPECT_FALSE(a->HasDynamicGeom(crate));
  EXPECT_TRUE(Records(a->m_DynamicList).empty());
  EXPECT_TRUE(b->HasDynamicGeom(crate));
  EXPECT_EQ(Records(b->m_DynamicList), (std::vector<ZBaseGeom*>{crate}));

  // Roaming: the rooms at the record's position, refreshed when it moves.
  ZBaseGeom* guard = Drawable(root, "guard");
  guard->SetPosition(ZVec3{-50, 0, 0});
  guard->SetDynamic(true);
  guard->SetRoaming(true);
  EXPECT_TRUE(a->HasDynamicGeom(guard));
  EXPECT_FALSE(root->HasDynamicGeom(guard));
  guard->SetPosition(ZVec3{50, 0, 0});
  hooks.EndFrame();
  EXPECT_FALSE(a->HasDynamicGeom(guard));
  EXPECT_TRUE(b->HasDynamicGeom(guard));
  EXPECT_EQ(Records(b->m_DynamicList), (std::vector<ZBaseGeom*>{std::min(crate, guard), std::max(crate, guard)}));
  ZBaseGeom* out[4];
  EXPECT_EQ(b->CollectDynamicRecords(out, out + 4) - out, 2);

  guard->SetHidden(true);  // leaves the rooms and their draw lists
  EXPECT_FALSE(b->HasDynamicGeom(guard));
  EXPECT_EQ(Records(b->m_DynamicList), (std::vector<ZBaseGeom*>{crate}));
  guard->SetHidden(false);
  EXPECT_TRUE(b->HasDynamicGeom(guard));

  b->ClearDynamicGeoms();
  EXPECT_EQ(b->GetDynamicGeomCount(), 0);
  EXPECT_TRUE(Records(b->m_DynamicList).empty());
  EXPECT_EQ(ZROOM::GetRoomsOf(guard, out[0] ? reinterpret_cast<ZROOM**>(out) : nullptr, 4), 0);
}

// A saved game may put a dynamic record under a dynamic group (something picked up and
// carried): the record becomes owned, and leaves its rooms and their dynamic lists on the way,
// so no room keeps listing it and its room list goes back to the buffer.
TEST_F(ZROOMTest, ADynamicRecordLoadedUnderADynamicGroupLeavesItsRooms) {
  test::FrameHooks hooks;
  ZROOM* a = Room(root, "a");
  ZGROUP* carrier = Group(a, "carrier");
  carrier->GetBaseGeom()->SetDynamic(true);
  ZBaseGeom* crate = Drawable(a, "crate");

  // The carrier's saved state, with the crate as its child (owned, so not dynamic itself).
  carrier->AddChild(crate, 0);
  ASSERT_EQ(crate->GetDynamicOwner(), carrier->GetBaseGeom());
  const std::vector<std::uint8_t> saved = test::SaveObjectState(*carrier);
  // Back in the room and dynamic, as the package has it when the save is loaded.
  const int roomLists = buffer->RoomListsInUse();
  a->AddChild(crate, 0);
  crate->SetDynamic(true);
  ASSERT_EQ(buffer->RoomListsInUse(), roomLists + 1);
  ASSERT_TRUE(a->HasDynamicGeom(crate));
  ZBaseGeom* const carried = carrier->GetBaseGeom();
  ASSERT_EQ(Records(a->m_DynamicList), (std::vector<ZBaseGeom*>{std::min(carried, crate), std::max(carried, crate)}));

  ASSERT_TRUE(test::LoadObjectState(*carrier, saved));
  EXPECT_EQ(crate->m_pParent, carrier->GetBaseGeom());
  EXPECT_EQ(crate->m_Flags & (kGeomDynamic | kGeomDynamicOwned), kGeomDynamicOwned);
  EXPECT_EQ(crate->GetDynamicOwner(), carrier->GetBaseGeom());
  EXPECT_FALSE(a->HasDynamicGeom(crate));
  EXPECT_EQ(Records(a->m_DynamicList), std::vector<ZBaseGeom*>{carried});
  EXPECT_EQ(buffer->RoomListsInUse(), roomLists) << "the crate's room list is given back";
}

TEST_F(ZROOMTest, ContentBoxTakesDrawablesButNotChildRooms) {
  test::FrameHooks hooks;
  ZROOM* a = Room(root, "a");
  ZGROUP* shelf = Group(a, "shelf");
  shelf->GetBaseGeom()->SetPosition(ZVec3{10, 0, 0});
  ZBaseGeom* book = Drawable(shelf, "book");
  book->SetRenderPrim(1);
  book->SetCenter(ZVec3{0, 0, 0});
  book->SetSize(ZVec3{1, 2, 3});
  ZROOM* closet = Room(a, "closet");
  ZBaseGeom* coat = Drawable(closet, "coat");
  coat->SetRenderPrim(2);
  coat->SetPosition(ZVec3{-500, 0, 0});

  a->ComputeContentBox();
  EXPECT_EQ(a->m_vContentCenter.x, 10.0f);
  EXPECT_EQ(a->m_vContentSize.x, 1.0f);
  EXPECT_EQ(a->m_vContentSize.z, 3.0f);
  EXPECT_EQ(closet->m_vContentCenter.x, -500.0f) << "the child room computed its own";

  // A room whose children are all rooms keeps its box.
  ZROOM* hall = Room(root, "hall");
  Room(hall, "inner");
  hall->m_vContentSize = {7, 7, 7};
  hall->ComputeContentBox();
  EXPECT_EQ(hall->m_vContentSize.x, 7.0f);
}

// The room of a record: a static record's room at or above it, a dynamic record's first room
// (the root while it has none), a dynamic-owned record its owner's.
TEST_F(ZROOMTest, GetRoomAnswersByHowTheRecordIsHeld) {
  test::FrameHooks hooks;
  ZROOM* a = Room(root, "a");
  ZROOM* b = Room(root, "b");
  ZGROUP* shelf = Group(a, "shelf");
  ZBaseGeom* box = Drawable(shelf, "box");
  EXPECT_EQ(box->GetRoom(), a) << "static: the room above";
  EXPECT_EQ(a->GetBaseGeom()->GetRoom(), a) << "a room is its own";
  EXPECT_EQ(Drawable(root, "loose")->GetRoom(), root);
  EXPECT_EQ(MakeGeom("unlinked")->GetBaseGeom()->GetRoom(), nullptr);

  ZBaseGeom* crate = Drawable(b, "crate");
  crate->SetDynamic(true);
  EXPECT_EQ(crate->GetRoom(), b) << "dynamic: its room list";
  b->ClearDynamicGeoms();
  ZBaseGeom* drifter = Drawable(root, "drifter");
  drifter->SetHidden(true);  // takes no room while hidden
  drifter->SetDynamic(true);
  EXPECT_EQ(drifter->GetRoom(), root) << "dynamic without rooms: the scene root";

  // A roaming cart below the root stands in b; what it carries is in b with it, though the
  // room above the load is the root.
  test::BoxCollision collision;
  collision.roomCells = {{b, ZVec3{0, 0, -100}, ZVec3{100, 0, 100}}};
  ZGROUP* cart = Group(root, "cart");
  cart->GetBaseGeom()->SetPosition(ZVec3{50, 0, 0});
  cart->GetBaseGeom()->SetDynamic(true);
  cart->GetBaseGeom()->SetRoaming(true);
  ZBaseGeom* load = Drawable(cart, "load");
  ASSERT_EQ(load->GetDynamicOwner(), cart->GetBaseGeom());
  ASSERT_TRUE(b->HasDynamicGeom(cart->GetBaseGeom()));
  EXPECT_EQ(load->GetRoom(), b) << "owned: the owner's room";
}

// A room's block is read only as far as it goes.
TEST_F(ZROOMTest, RoomBlockWordNeedsFourBytes) {
  ZROOM* a = Room(root, "a");
  std::int32_t word = 5;
  EXPECT_FALSE(a->GetRoomBlockWord(word));
  auto* block = static_cast<std::uint8_t*>(SysAlloc(6, kDefaultAllocSlot));
  const std::uint8_t bytes[6] = {0x78, 0x56, 0x34, 0x12, 0xFF, 0xFF};
  std::memcpy(block, bytes, sizeof(bytes));
  a->SetRoomBlock(block, 6);
  ASSERT_TRUE(a->GetRoomBlockWord(word));
  EXPECT_EQ(word, 0x12345678);
  auto* small = SysAlloc(3, kDefaultAllocSlot);
  a->SetRoomBlock(small, 3);  // the first block is freed
  EXPECT_FALSE(a->GetRoomBlockWord(word));
  EXPECT_EQ(word, 0x12345678);
}

}  // namespace
}  // namespace vq
