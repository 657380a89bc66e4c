#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "engine/geomsbase/lights/CListUser.h"
#include "engine/geomsbase/services/ZCollisionBase.h"
#include "engine/geomsbase/lights/ZENVIRONMENT.h"
#include "engine/geomsbase/lights/ZGateLight.h"
#include "engine/geomsbase/lights/ZLIGHTKinds.h"
#include "engine/geomsbase/groups/ZROOM.h"
#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "engine/geomsbase/services/ZSceneHooks.h"
#include "tests/engine/geomsbase/SceneTestFixtures.h"
#include "tests/support/VqTestSupport.h"

namespace vq::test {
namespace {

// A collision world that answers the light-list queries from tables the test fills, and
// records each query: the room asked and the box's world centre.
class RoomQueryWorld final : public ZCollisionBase {
 public:
  RoomQueryWorld() : m_pPrevious(SetCollisionWorld(this)) {}
  ~RoomQueryWorld() override { SetCollisionWorld(m_pPrevious); }

  int QueryBoxRecords(ZBaseGeom** out, int capacity, ZGROUP* const* rooms, int roomCount, const ZMat3&,
                      const ZVec3& centre, const ZVec3&) override {
    std::string names;
    for (int i = 0; i < roomCount; ++i)
      names += std::string(i ? "," : "") + rooms[i]->GetBaseGeom()->GetName();
    log.push_back("box " + names + " " + Centre(centre));
    return Answer(boxRecords, out, capacity);
  }
  int QueryRoomRecords(ZBaseGeom** out, int capacity, ZGROUP* room, const ZMat3&, const ZVec3& centre,
                       const ZVec3&) override {
    log.push_back(std::string("room ") + room->GetBaseGeom()->GetName() + " " + Centre(centre));
    return Answer(roomRecords[room], out, capacity);
  }

  std::vector<ZBaseGeom*> boxRecords;
  std::map<ZGROUP*, std::vector<ZBaseGeom*>> roomRecords;
  std::vector<std::string> log;

 private:
  static std::string Centre(const ZVec3& c) {
    return std::to_string(int(c.x)) + "," + std::to_string(int(c.y)) + "," + std::to_string(int(c.z));
  }
  static int Answer(const std::vector<ZBaseGeom*>& records, ZBaseGeom** out, int capacity) {
    int n = 0;
    for (ZBaseGeom* r : records) {
      if (n < capacity) out[n++] = r;
    }
    return n;
  }
  ZCollisionBase* m_pPrevious;
};

// A scene with rooms "hall" and "cellar" under the root room and a light-list manager made
// from an empty list table, whose id pool gives each record a list at run time.
class LightListTest : public SceneTest {
 protected:
  LightListTest() {
    root = static_cast<ZROOM*>(MakeGeomOf(geomclass::ZROOM.classConstant, "ROOT"));
    scene->SetRootGeom(root);
    hall = Room(root, "hall");
    hall->GetBaseGeom()->m_vPosition = {100, 0, 0};
    cellar = Room(root, "cellar");
    const std::vector<std::uint8_t> block = Block(/*nodeWords=*/4 * 128, /*idWords=*/2 * 64);
    lists = CListUser::CreateForScene(block.data(), std::uint32_t(block.size()), *buffer);
  }
  ~LightListTest() override {
    lists.reset();
    ZGEOM::DeleteGeom(root);
  }

  static std::vector<std::uint8_t> Block(std::uint32_t nodeWords, std::uint32_t idWords) {
    std::vector<std::uint32_t> words = {0, nodeWords, idWords};
    words.resize(3 + nodeWords + idWords, 0);
    std::vector<std::uint8_t> bytes;
    for (const std::uint32_t w : words) {
      for (int b = 0; b < 4; ++b) bytes.push_back(std::uint8_t(w >> (8 * b)));
    }
    return bytes;
  }

  ZROOM* Room(ZGROUP* parent, const char* name) {
    auto* room = static_cast<ZROOM*>(MakeGeomOf(geomclass::ZROOM.classConstant, name));
    parent->AddChild(room->GetBaseGeom(), 0);
    return room;
  }
  // A light of class T with a list under `parent`.
  template <class T>
  ZBaseGeom* Light(ZGROUP* parent, const char* name) {
    ZBaseGeom* r = MakeGeomOf(T::StaticClassEntry().classConstant, name)->GetBaseGeom();
    parent->AddChild(r, 0);
    EXPECT_NE(lists->AllocId(r), 0u);
    return r;
  }
  // A drawable with a render prim and a list under `parent`.
  ZBaseGeom* Lit(ZGROUP* parent, const char* name, bool withList = true) {
    ZBaseGeom* r = MakeChild(name, parent)->GetBaseGeom();
    r->m_RenderPrim = 7;
    if (withList) {
      EXPECT_NE(lists->AllocId(r), 0u);
    }
    return r;
  }
  static ZLIGHT* AsLight(ZBaseGeom* r) { return static_cast<ZLIGHT*>(r->GetGeom()); }

  // The members of the record's list, by name, sorted.
  std::vector<std::string> Members(ZBaseGeom* record) {
    int count = 0;
    ZBaseGeom** members = lists->GetMembers(count, record->m_LightWord & kLightListIdMask);
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) names.push_back(members[i]->GetName());
    std::sort(names.begin(), names.end());
    return names;
  }

  RoomQueryWorld world;
  ZROOM* root = nullptr;
  ZROOM* hall = nullptr;
  ZROOM* cellar = nullptr;
  std::unique_ptr<CListUser> lists;
  ScopedAssertThrow asserts;
};

TEST_F(LightListTest, TheManagerInstallsItselfForTheScenesLife) {
  ASSERT_NE(lists, nullptr);
  EXPECT_EQ(FindLightListLink(), lists.get());
  // Records of a loaded scene take their list ids from it and give them back when deleted.
  scene->SetSceneLoaded(true);
  ZBaseGeom* lamp = Light<ZOMNILIGHT>(hall, "lamp");
  ZBaseGeom* vase = MakeChild("vase", hall)->GetBaseGeom();
  vase->m_RenderPrim = 7;
  vase->ChangeFlags(kGeomLightListed, 0);
  ASSERT_NE(vase->m_LightWord & kLightListIdMask, 0u);
  EXPECT_GE(vase->m_LightWord & kLightListIdMask, GetSceneHooks().GetLightListIdCapacity())
      << "an id made at run time is not one of the scene data's";
  world.boxRecords = {vase};
  lamp->UpdateAffectedLightLists();
  EXPECT_EQ(Members(lamp), (std::vector<std::string>{"vase"}));
  ZGEOM::DeleteGeom(vase->GetGeom());
  EXPECT_TRUE(Members(lamp).empty()) << "the deleted record left the lamp's list";
  lists.reset();
  EXPECT_EQ(FindLightListLink(), nullptr);
  // A block that does not hold together installs nothing.
  const std::vector<std::uint8_t> bad = Block(/*nodeWords=*/0, 4);
  ScopedLogCapture capture;
  EXPECT_EQ(CListUser::CreateForScene(bad.data(), std::uint32_t(bad.size()), *buffer), nullptr);
  EXPECT_EQ(FindLightListLink(), nullptr);
}

// A record's list takes the lights found touching it in its room that may light it, with the
// gate light's clones that stand in the same room, and the lights take the record in turn.
TEST_F(LightListTest, UpdateLightListLinksTheLightsThatReachTheRecord) {
  ZBaseGeom* vase = Lit(hall, "vase");
  vase->m_vPosition = {10, 0, 0};
  vase->m_vCenter = {0, 5, 0};
  ZBaseGeom* omni = Light<ZOMNILIGHT>(hall, "omni");
  ZBaseGeom* spot = Light<ZSPOTLIGHT>(hall, "spot");
  ZBaseGeom* env = Light<ZENVIRONMENT>(hall, "env");
  ZBaseGeom* off = Light<ZOMNILIGHT>(hall, "disabled");
  off->Disable();
  ZBaseGeom* unlisted = MakeGeomOf(geomclass::ZOMNILIGHT.classConstant, "unlisted")->GetBaseGeom();
  hall->AddChild(unlisted, 0);
  ZBaseGeom* chair = Lit(hall, "chair");
  ZBaseGeom* gate = Light<ZGateLightOmni>(hall, "gate");
  ZBaseGeom* cloneHere = Light<ZOMNILIGHT>(hall, "cloneHere");
  ZBaseGeom* cloneThere = Light<ZOMNILIGHT>(cellar, "cloneThere");
  auto* gateLight = static_cast<ZGateLightOmni*>(gate->GetGeom());
  gateLight->m_Gate.m_Clones.Add(cloneHere->GetRef());
  gateLight->m_Gate.m_Clones.Add(cloneThere->GetRef());
  gateLight->OnInitStage1();
  // A light that links geoms elsewhere does not reach the vase.
  ZBaseGeom* elsewhere = Light<ZOMNILIGHT>(hall, "elsewhere");
  const ZGEOMREF chairRef = chair->GetRef();
  AsLight(elsewhere)->SetLinkedGeoms(&chairRef, 1);

  world.roomRecords[hall] = {omni, spot, env, off, unlisted, chair, gate, elsewhere, vase};
  vase->m_Flags |= kGeomLightListToUpdate;
  vase->UpdateLightList();

  EXPECT_EQ(world.log, (std::vector<std::string>{"room hall 110,5,0"}));
  EXPECT_EQ(Members(vase), (std::vector<std::string>{"cloneHere", "gate", "omni", "spot"}));
  for (ZBaseGeom* light : {omni, spot, gate, cloneHere}) EXPECT_TRUE(lists->AreLinked(vase, light));
  EXPECT_FALSE(lists->AreLinked(vase, cloneThere));
  EXPECT_EQ(vase->m_Flags & kGeomLightListToUpdate, 0u);

  // A clone found on its own brings its gate light.
  ZBaseGeom* cup = Lit(hall, "cup");
  world.roomRecords[hall] = {cloneHere};
  cup->UpdateLightList();
  EXPECT_EQ(Members(cup), (std::vector<std::string>{"cloneHere", "gate"}));

  // A light that no longer touches the vase leaves its list on both sides.
  world.roomRecords[hall] = {omni};
  vase->UpdateLightList();
  EXPECT_EQ(Members(vase), (std::vector<std::string>{"omni"}));
  EXPECT_FALSE(lists->AreLinked(spot, vase));
}

TEST_F(LightListTest, ARecordTakesAtMostTwelveLights) {
  ZBaseGeom* vase = Lit(hall, "vase");
  std::vector<ZBaseGeom*> found;
  for (int i = 0; i < 15; ++i) found.push_back(Light<ZOMNILIGHT>(hall, ("l" + std::to_string(i)).c_str()));
  world.roomRecords[hall] = found;
  vase->UpdateLightList();
  EXPECT_EQ(Members(vase).size(), 12u);
  for (int i = 0; i < 15; ++i) EXPECT_EQ(lists->AreLinked(vase, found[std::size_t(i)]), i < 12) << i;
}

// Which room is asked: a dynamic record's first room or the scene root, a static record's
// enclosing room; a dynamic group holding lights lends its lights.
TEST_F(LightListTest, TheRecordsRoomIsAskedAndDynamicGroupsLendTheirLights) {
  ZBaseGeom* walker = Lit(hall, "walker");
  walker->SetDynamic(true);
  ZGROUP* lamp = MakeGroup("lamp", hall);
  ZBaseGeom* bulb = Light<ZOMNILIGHT>(lamp, "bulb");
  lamp->GetBaseGeom()->SetDynamic(true);
  ASSERT_NE(lamp->GetGroupFlags() & kGroupHasLights, 0u);
  world.roomRecords[hall] = {lamp->GetBaseGeom()};
  walker->UpdateLightList();
  EXPECT_EQ(world.log.back().rfind("room hall", 0), 0u) << world.log.back();
  EXPECT_EQ(Members(walker), (std::vector<std::string>{"bulb"}));
  // A roaming record the collision world puts in no room asks the scene root.
  ZBaseGeom* ghost = Lit(hall, "ghost");
  ghost->ChangeFlags(kGeomDynamic | kGeomRoaming, 0);
  ghost->UpdateLightList();
  EXPECT_EQ(world.log.back().rfind("room ROOT", 0), 0u) << world.log.back();
  // A record a dynamic group owns asks its owner's room.
  ZGROUP* cart = MakeGroup("cart", hall);
  ZBaseGeom* crate = Lit(cart, "crate");
  cart->GetBaseGeom()->ChangeFlags(kGeomDynamic | kGeomRoaming, 0);
  ASSERT_NE(crate->m_Flags & kGeomDynamicOwned, 0u);
  crate->UpdateLightList();
  EXPECT_EQ(world.log.back().rfind("room ROOT", 0), 0u) << world.log.back();

  // A group that is not dynamic lends nothing.
  lamp->GetBaseGeom()->SetDynamic(false);
  walker->UpdateLightList();
  EXPECT_TRUE(Members(walker).empty());
  EXPECT_FALSE(lists->AreLinked(bulb, walker));

  ZGROUP* shelf = MakeGroup("shelf", cellar);
  ZBaseGeom* book = Lit(shelf, "book");
  book->UpdateLightList();
  EXPECT_EQ(world.log.back().rfind("room cellar", 0), 0u) << world.log.back();
}

TEST_F(LightListTest, ExcludedFrozenAndManagerlessRecordsOnlyLoseTheirMark) {
  ZBaseGeom* vase = Lit(hall, "vase");
  ZBaseGeom* omni = Light<ZOMNILIGHT>(hall, "omni");
  world.roomRecords[hall] = {omni};

  vase->m_LightWord |= kLightListFrozen;
  vase->m_Flags = (vase->m_Flags | kGeomLightListToUpdate) & ~kGeomLightListChanged;
  vase->UpdateLightList();
  EXPECT_EQ(vase->m_Flags & (kGeomLightListToUpdate | kGeomLightListChanged), kGeomLightListChanged);
  EXPECT_TRUE(Members(vase).empty());
  vase->m_LightWord &= ~kLightListFrozen;

  vase->SetExcluded(true);
  vase->m_Flags |= kGeomLightListToUpdate;
  vase->UpdateLightList();
  EXPECT_EQ(vase->m_Flags & kGeomLightListToUpdate, 0u);
  EXPECT_TRUE(Members(vase).empty());
  vase->SetExcluded(false);
  EXPECT_TRUE(world.log.empty());

  // A record without a list is a programming error once the list is to be made.
  ZBaseGeom* bare = Lit(hall, "bare", /*withList=*/false);
  EXPECT_THROW(bare->UpdateLightList(), AssertionFailure);

  ZLightListLink* manager = SetLightListLink(nullptr);
  vase->m_Flags |= kGeomLightListToUpdate;
  vase->UpdateLightList();
  omni->m_Flags |= kGeomLightListToUpdate;
  omni->UpdateAffectedLightLists();
  EXPECT_EQ((vase->m_Flags | omni->m_Flags) & kGeomLightListToUpdate, 0u);
  EXPECT_TRUE(world.log.empty());
  SetLightListLink(manager);
}

// A light's list takes the drawables with a list and a prim it reaches, found by the box
// query over its rooms and the query of each room.
TEST_F(LightListTest, UpdateAffectedLightListsLinksTheRecordsTheLightReaches) {
  ZBaseGeom* lamp = Light<ZOMNILIGHT>(hall, "lamp");
  lamp->m_vPosition = {0, 20, 0};
  ZBaseGeom* table = Lit(hall, "table");
  ZBaseGeom* rug = Lit(hall, "rug");
  ZBaseGeom* noList = Lit(hall, "noList", /*withList=*/false);
  ZBaseGeom* noPrim = Lit(hall, "noPrim");
  noPrim->m_RenderPrim = 0;
  ZBaseGeom* other = Light<ZOMNILIGHT>(hall, "other");
  world.boxRecords = {table, noList, other};
  world.roomRecords[hall] = {rug, noPrim, table};
  lamp->m_Flags |= kGeomLightListToUpdate;
  lamp->UpdateAffectedLightLists();
  EXPECT_EQ(world.log, (std::vector<std::string>{"box hall 100,20,0", "room hall 100,20,0"}));
  EXPECT_EQ(Members(lamp), (std::vector<std::string>{"rug", "table"}));
  EXPECT_TRUE(lists->AreLinked(table, lamp));
  EXPECT_EQ(lamp->m_Flags & kGeomLightListToUpdate, 0u);

  // Linked geoms confine the light: the rug is left, on both sides.
  const ZGEOMREF tableRef = table->GetRef();
  AsLight(lamp)->SetLinkedGeoms(&tableRef, 1);
  lamp->UpdateAffectedLightLists();
  EXPECT_EQ(Members(lamp), (std::vector<std::string>{"table"}));
  EXPECT_FALSE(lists->AreLinked(rug, lamp));

  // A frozen light keeps its list and marks it changed.
  lamp->m_LightWord |= kLightListFrozen;
  table->m_Flags &= ~kGeomLightListChanged;
  world.boxRecords = {rug};
  lamp->UpdateAffectedLightLists();
  EXPECT_EQ(Members(lamp), (std::vector<std::string>{"table"}));
  EXPECT_NE(table->m_Flags & kGeomLightListChanged, 0u);
  lamp->m_LightWord &= ~kLightListFrozen;

  // An environment light is never asked about; a pending change must be resolved first.
  ZBaseGeom* env = Light<ZENVIRONMENT>(hall, "env");
  const std::size_t queries = world.log.size();
  env->UpdateAffectedLightLists();
  EXPECT_EQ(world.log.size(), queries);
  lamp->SetLightPotentialChange(true);
  EXPECT_THROW(lamp->UpdateAffectedLightLists(), AssertionFailure);
}

TEST_F(LightListTest, PotentialChangesCountOncePerLight) {
  ZBaseGeom* lamp = Light<ZOMNILIGHT>(hall, "lamp");
  ZBaseGeom* torch = Light<ZOMNILIGHT>(hall, "torch");
  ZBaseGeom* table = Lit(hall, "table");
  world.boxRecords = {table};
  lamp->UpdateAffectedLightLists();
  torch->UpdateAffectedLightLists();
  auto counter = [](const ZBaseGeom* r) {
    return (r->m_LightWord >> kLightPotentialShift) & kLightPotentialMask;
  };

  table->m_Flags &= ~kGeomLightListChanged;
  lamp->SetLightPotentialChange(true);
  lamp->SetLightPotentialChange(true);
  torch->SetLightPotentialChange(true);
  EXPECT_EQ(counter(table), 2u);
  EXPECT_EQ(counter(lamp), 1u);
  EXPECT_NE(table->m_Flags & kGeomLightListChanged, 0u);
  lamp->SetLightPotentialChange(false);
  lamp->SetLightPotentialChange(false);
  EXPECT_EQ(counter(table), 1u);
  EXPECT_EQ(counter(lamp), 0u);
  // Deleting a light withdraws its pending change through the manager.
  ZGEOM::DeleteGeom(torch->GetGeom());
  EXPECT_EQ(counter(table), 0u);

  // The counter saturates instead of running into the frozen bit.
  table->m_LightWord |= kLightPotentialMask << kLightPotentialShift;
  lamp->SetLightPotentialChange(true);
  EXPECT_EQ(counter(table), kLightPotentialMask);
  EXPECT_EQ(table->m_LightWord & kLightListFrozen, 0u);
}

// A lit record's pending change is resolved by the lights of its list that are marked to
// update: they recompute their lists; the others are left as they are.
TEST_F(LightListTest, PendingChangesAreResolvedByTheMarkedLightsOfTheList) {
  ZBaseGeom* lamp = Light<ZOMNILIGHT>(hall, "lamp");
  ZBaseGeom* torch = Light<ZOMNILIGHT>(hall, "torch");
  ZBaseGeom* table = Lit(hall, "table");
  ZBaseGeom* rug = Lit(hall, "rug");
  auto counter = [](const ZBaseGeom* r) {
    return (r->m_LightWord >> kLightPotentialShift) & kLightPotentialMask;
  };
  EXPECT_THROW(table->ResolvePendingLightChanges(), AssertionFailure) << "nothing pending";

  world.boxRecords = {table};
  lamp->UpdateAffectedLightLists();
  torch->UpdateAffectedLightLists();
  lamp->SetLightPotentialChange(true);
  torch->SetLightPotentialChange(true);
  ASSERT_EQ(counter(table), 2u);
  lamp->m_Flags |= kGeomLightListToUpdate;
  world.boxRecords = {table, rug};
  table->ResolvePendingLightChanges();
  EXPECT_EQ(counter(table), 0u);
  EXPECT_EQ(counter(lamp), 0u);
  EXPECT_EQ(lamp->m_Flags & kGeomLightListToUpdate, 0u);
  EXPECT_EQ(Members(lamp), (std::vector<std::string>{"rug", "table"}));
  EXPECT_EQ(Members(torch), (std::vector<std::string>{"table"})) << "not marked: not recomputed";
  EXPECT_EQ(counter(torch), 1u);
}

// Switching a light's enabled state reaches the manager: its lit records are marked changed
// and its pending change is withdrawn.
TEST_F(LightListTest, EnablingAndDisablingALightMarksWhatItLights) {
  ZBaseGeom* lamp = Light<ZOMNILIGHT>(hall, "lamp");
  ZBaseGeom* table = Lit(hall, "table");
  world.boxRecords = {table};
  lamp->UpdateAffectedLightLists();
  lamp->SetLightPotentialChange(true);
  table->m_Flags &= ~kGeomLightListChanged;
  lamp->m_Flags &= ~(kGeomLightListChanged | kGeomLightListToUpdate);
  lamp->Disable();
  EXPECT_EQ((table->m_LightWord >> kLightPotentialShift) & kLightPotentialMask, 0u);
  EXPECT_EQ((lamp->m_LightWord >> kLightPotentialShift) & kLightPotentialMask, 0u);
  EXPECT_NE(table->m_Flags & kGeomLightListChanged, 0u);
  EXPECT_EQ(lamp->m_Flags & (kGeomLightListChanged | kGeomDisabled), kGeomLightListChanged | kGeomDisabled);
  table->m_Flags &= ~kGeomLightListChanged;
  lamp->Enable();
  EXPECT_NE(table->m_Flags & kGeomLightListChanged, 0u);
  EXPECT_EQ(lamp->m_Flags & (kGeomLightListToUpdate | kGeomDisabled), kGeomLightListToUpdate);
  // The lamp, marked to update, recomputes what it lights.
  world.boxRecords = {};
  lamp->UpdateAffectedLightLists();
  EXPECT_TRUE(Members(lamp).empty());
  EXPECT_TRUE(Members(table).empty());
}

// Flag changes reach the manager: disabling a record marks the records of its list changed,
// and a light that loses its light-listed flag withdraws its pending change before its list
// goes (else the records of the list keep the count for good).
TEST_F(LightListTest, FlagChangesTellTheManager) {
  scene->SetSceneLoaded(true);
  ZBaseGeom* lamp = Light<ZOMNILIGHT>(hall, "lamp");
  lamp->m_Flags |= kGeomLightListed;
  ZBaseGeom* table = Lit(hall, "table");
  world.boxRecords = {table};
  lamp->UpdateAffectedLightLists();
  ASSERT_EQ(Members(lamp), (std::vector<std::string>{"table"}));

  lamp->m_Flags &= ~kGeomLightListChanged;
  table->m_Flags &= ~kGeomLightListChanged;
  table->Disable();
  EXPECT_NE(lamp->m_Flags & kGeomLightListChanged, 0u) << "the lamp lighting the disabled table";
  EXPECT_NE(table->m_Flags & kGeomLightListChanged, 0u);

  lamp->SetLightPotentialChange(true);
  ASSERT_EQ((table->m_LightWord >> kLightPotentialShift) & kLightPotentialMask, 1u);
  lamp->ChangeFlags(0, kGeomLightListed);
  EXPECT_EQ(lamp->m_LightWord & kLightListIdMask, 0u);
  EXPECT_EQ((table->m_LightWord >> kLightPotentialShift) & kLightPotentialMask, 0u);
  EXPECT_TRUE(Members(table).empty());
}

// The reach walk: the record, then groups up while they let light through; rooms stop it.
TEST_F(LightListTest, LinkedGeomsConfineWhatALightReaches) {
  ZGROUP* wing = MakeGroup("wing", hall);
  ZGROUP* shelf = MakeGroup("shelf", wing);
  ZBaseGeom* book = Lit(shelf, "book");
  ZBaseGeom* lamp = Light<ZOMNILIGHT>(hall, "lamp");
  ZROOM* nook = Room(wing, "nook");
  ZBaseGeom* inNook = Lit(nook, "inNook");
  struct Case {
    const char* what;
    std::vector<ZGEOM*> linked;
    ZBaseGeom* record;
    bool reaches;
  } cases[] = {
      {"no linked geoms: everything touched", {}, book, true},
      {"the record itself", {book->GetGeom()}, book, true},
      {"a group above", {wing}, book, true},
      {"the room above", {hall}, book, true},
      {"another group", {cellar}, book, false},
      {"past a room that stops the walk", {wing}, inNook, false},
      {"the room itself", {nook}, inNook, true},
  };
  for (const Case& c : cases) {
    std::vector<ZGEOMREF> refs;
    for (ZGEOM* g : c.linked) refs.push_back(g->GetBaseGeom()->GetRef());
    AsLight(lamp)->SetLinkedGeoms(refs.data(), int(refs.size()));
    EXPECT_EQ(ZBaseGeom::LightReachesRecord(lamp, c.record), c.reaches) << c.what;
  }
  // A group that keeps light in stops the walk like a room.
  const ZGEOMREF wingRef = wing->GetBaseGeom()->GetRef();
  AsLight(lamp)->SetLinkedGeoms(&wingRef, 1);
  shelf->SetLightReach(false);
  EXPECT_FALSE(ZBaseGeom::LightReachesRecord(lamp, book));
  EXPECT_FALSE(ZBaseGeom::LightReachesRecord(book, lamp)) << "only a light reaches";
}

}  // namespace
}  // namespace vq::test
