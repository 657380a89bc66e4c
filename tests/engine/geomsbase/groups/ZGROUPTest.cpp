// Groups: child order, path look-ups, refused re-parents, bound children, templates,
// instances, deep clones, the saved "REFs" and a geom's saved state.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "common/basic/ZByteOrder.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/geomsbase/groups/ZGROUPTemplate.h"
#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "tests/engine/geomsbase/SceneTestFixtures.h"
#include "tests/support/VqTestSupport.h"

namespace vq {
namespace {

std::vector<std::string> ChildNames(const ZGROUP* g) {
  std::vector<std::string> names;
  for (ZBaseGeom* c = g->GetFirstChild(); c; c = c->GetNextSibling()) names.push_back(c->GetDisplayName());
  return names;
}

class ZGROUPTest : public test::SceneTest {
 protected:
  void SetUp() override { root = MakeRoot(); }
  ZGROUP* root = nullptr;
};

TEST_F(ZGROUPTest, ChildGroupsStandFirst) {
  MakeChild("p1", root);
  MakeChild("p2", root);
  MakeGroup("g1", root);
  MakeChild("p3", root);
  MakeGroup("g2", root);
  EXPECT_EQ(ChildNames(root), (std::vector<std::string>{"g2", "g1", "p1", "p2", "p3"}));
  EXPECT_EQ(root->GetChildCount(), 5);
}

TEST_F(ZGROUPTest, PathLookups) {
  ZGROUP* level = MakeGroup("Level", root);
  ZGROUP* doors = MakeGroup("Doors", level);
  test::TestGeom* door1 = MakeChild("DoorA1", doors);
  test::TestGeom* door2 = MakeChild("DoorB2", doors);
  ZGROUP* hidden = MakeGroup("Hidden", level);
  hidden->ChangeGroupFlags(kGroupHiddenFromPath800, 0);
  test::TestGeom* inHidden = MakeChild("secret", hidden);
  ZGROUP* marked = MakeGroup("Marked", level);
  marked->ChangeGroupFlags(kGroupHiddenFromPath2, 0);
  ZGROUP* rootCase = MakeGroup("root", root);
  test::TestGeom* underRootCase = MakeChild("x", rootCase);
  struct Case {
    const char* path;
    ZGEOM* expected;
  } cases[] = {
      {"ROOT", root},
      {"root", root},
      {"Level\\Doors\\DoorA1", door1},
      {"level\\doors\\doorb*", door2},
      {"ROOT\\Level\\Doors\\DoorB2", door2},
      {"root\\x", underRootCase},  // the prefix is dropped only in exact case
      {"Level\\Doors\\*", door1},
      {"Level\\Doo\\DoorA1", nullptr},  // groups are named whole
      {"Level\\Hidden\\secret", nullptr},
      {"Level\\Hidden", nullptr},
      {"Level\\Marked", nullptr},
      {"Level\\Doors\\Nothing", nullptr},
      {"", nullptr},
  };
  for (const Case& c : cases) EXPECT_EQ(root->FindByPath(c.path), c.expected) << c.path;
  EXPECT_EQ(root->FindByPath(nullptr), nullptr);
  EXPECT_EQ(level->FindChildFlagged800("Hidden\\secret"), inHidden);
  EXPECT_EQ(level->FindChildFlagged2("Marked"), marked);
  EXPECT_EQ(level->FindChildFlagged800("Marked"), nullptr);
  // A repeated search goes on from the start record.
  EXPECT_EQ(doors->FindByPath("Door*", door1->m_pBaseGeom), door2);
  EXPECT_EQ(doors->FindByPath("Door*", door2->m_pBaseGeom), nullptr);
}

TEST_F(ZGROUPTest, MalformedPathsFindNothingAndSaySo) {
  ZGROUP* level = MakeGroup("Level", root);
  MakeChild("a", level);
  const std::string longName(300, 'n');
  const std::string longPath = std::string(600, 'a') + "\\" + std::string(600, 'b');
  std::string manyShort = "Level";  // every component short, the whole too long
  while (manyShort.size() <= 1100) manyShort += "\\Level";
  for (const std::string& path : {std::string("Level\\\\a"), std::string("\\Level\\a"),
                                  std::string("Level\\"), "Level\\" + longName, longPath, manyShort}) {
    test::ScopedLogCapture log;
    EXPECT_EQ(root->FindByPath(path.c_str()), nullptr) << path;
    EXPECT_TRUE(log.Contains("malformed path")) << path;
  }
}

TEST_F(ZGROUPTest, AReparentThatWouldMakeACycleIsRefused) {
  ZGROUP* a = MakeGroup("a", root);
  ZGROUP* b = MakeGroup("b", a);
  ZGROUP* c = MakeGroup("c", b);
  for (ZGROUP* target : {c, b, a}) {
    test::ScopedLogCapture log;
    EXPECT_FALSE(target->AddChild(a->m_pBaseGeom, 0)) << target->GetName();
    EXPECT_TRUE(log.Contains("cannot become a child"));
  }
  EXPECT_EQ(a->m_pBaseGeom->GetParent(), root->m_pBaseGeom);
  EXPECT_EQ(c->m_pBaseGeom->GetParent(), b->m_pBaseGeom);
  EXPECT_EQ(root->GetChildCount(), 1);
  EXPECT_EQ(b->GetChildCount(), 1);
  // A legal move still works.
  EXPECT_TRUE(root->AddChild(c->m_pBaseGeom, 0));
  EXPECT_EQ(b->GetChildCount(), 0);
  EXPECT_EQ(ChildNames(root), (std::vector<std::string>{"c", "a"}));
}

TEST_F(ZGROUPTest, ADisabledOrHiddenGroupPassesItsStateToNewChildren) {
  ZGROUP* g = MakeGroup("g", root);
  g->m_pBaseGeom->SetHidden(true);
  g->Disable();
  test::TestGeom* child = MakeChild("child", g);
  EXPECT_TRUE(child->m_pBaseGeom->m_Flags & kGeomDisabled);
  EXPECT_TRUE(child->m_pBaseGeom->m_Flags & kGeomHidden);
  scene->SetRestoringSavedGame(true);
  test::TestGeom* restored = MakeChild("restored", g);
  EXPECT_FALSE(restored->m_pBaseGeom->m_Flags & kGeomHidden) << "a restored state keeps its own";
}

TEST_F(ZGROUPTest, TemplateSwitchesItsSubtreeOffAtStageOne) {
  auto* tpl = static_cast<ZTemplate*>(MakeGroup("tpl", root, geomclass::ZTemplate.classConstant));
  test::TestGeom* inside = MakeChild("inside", tpl);
  scene->SetInitStageCount(1);
  EXPECT_TRUE(root->RunInitStages());
  EXPECT_FALSE(tpl->m_pBaseGeom->m_Flags & kGeomDisabled);
  scene->SetInitStageCount(5);
  EXPECT_TRUE(root->RunInitStages());
  EXPECT_TRUE(tpl->m_pBaseGeom->m_Flags & kGeomDisabled);
  EXPECT_TRUE(inside->m_pBaseGeom->m_Flags & kGeomDisabled);
  EXPECT_EQ(inside->m_nInitStage, 5);
}

TEST_F(ZGROUPTest, DeepCloneCopiesTheSubtreeAndInstanceData) {
  auto* inst = static_cast<ZInstance*>(MakeGroup("inst", root, geomclass::ZInstance.classConstant));
  inst->m_lInstanceData = 0xBEEF;
  inst->SetOffset(1.5f, 0.0f);
  ZGROUP* sub = MakeGroup("sub", inst);
  MakeChild("leaf", sub);
  MakeChild(nullptr, inst);
  ZGROUP* target = MakeGroup("target", root);
  auto* copy = static_cast<ZInstance*>(inst->Clone(target, "copy", 1));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetClassConstant(), geomclass::ZInstance.classConstant);
  EXPECT_EQ(copy->m_lInstanceData, 0xBEEFu);
  EXPECT_EQ(copy->m_fOffset1, 1.5f);
  EXPECT_TRUE(copy->GetGroupFlags() & kGroupHasOffset);
  EXPECT_EQ(ChildNames(copy), (std::vector<std::string>{"sub", "<NONAME>"}));
  EXPECT_NE(copy->FindByPath("sub\\leaf"), nullptr);
  EXPECT_NE(copy->FindByPath("sub\\leaf"), inst->FindByPath("sub\\leaf"));
  // Copying a group that is not an instance leaves the instance's word alone.
  auto* tpl = static_cast<ZTemplate*>(MakeGroup("tpl", root, geomclass::ZTemplate.classConstant));
  tpl->SetOffset(2.5f, 0.0f);
  copy->CopyFrom(tpl);
  EXPECT_EQ(copy->m_fOffset1, 2.5f);
  EXPECT_EQ(copy->m_lInstanceData, 0xBEEFu);
}

TEST_F(ZGROUPTest, BoundTableComesAndGoesWithBoundChildren) {
  ZGROUP* g = MakeGroup("g", root);
  EXPECT_EQ(g->m_pBoundRefs, nullptr);
  g->AddBound(0x1234);
  g->AddBound(0x1234);
  EXPECT_EQ(g->GetBoundCount(), 1);
  g->RemoveBound(0x1234);
  EXPECT_EQ(g->m_pBoundRefs, nullptr);
}

TEST_F(ZGROUPTest, CentredOriginKeepsTheChildrenInPlace) {
  ZGROUP* g = MakeGroup("g", root);
  g->m_pBaseGeom->SetPosition(ZVec3{10.0f, 0.0f, 0.0f});
  test::TestGeom* child = MakeChild("child", g);
  child->m_pBaseGeom->SetPosition(ZVec3{4.0f, 0.0f, 0.0f});
  g->m_pBaseGeom->SetCenter(ZVec3{3.0f, 1.0f, 0.0f});
  ZVec3 before;
  child->GetWorldPosition(before);
  g->SetCentredOrigin(true);
  ZVec3 after;
  child->GetWorldPosition(after);
  EXPECT_FLOAT_EQ(after.x, before.x);
  EXPECT_FLOAT_EQ(after.y, before.y);
  EXPECT_TRUE(g->GetGroupFlags() & kGroupCentredOrigin);
}

// --- Saved state

using Bytes = std::vector<std::uint8_t>;

using test::LoadObjectState;
using test::SaveObjectState;

TEST_F(ZGROUPTest, SavedMembershipAndStateRoundTrip) {
  ZGROUP* g = MakeGroup("g", root);
  test::TestGeom* kept = MakeChild("kept", g);
  test::TestGeom* moved = MakeChild("moved", g);
  kept->m_pBaseGeom->SetPosition(ZVec3{1.0f, 2.0f, 3.0f});
  kept->m_pBaseGeom->SetHidden(true);
  kept->m_pBaseGeom->m_Flags |= kGeomQueued;
  kept->m_GeomControl = 0x0011;
  const Bytes saved = SaveObjectState(*g);

  ZGROUP* elsewhere = MakeGroup("elsewhere", root);
  ASSERT_TRUE(elsewhere->AddChild(moved->m_pBaseGeom, 0));
  test::TestGeom* extra = MakeChild("extra", g);
  kept->m_pBaseGeom->SetPosition(ZVec3{9.0f, 9.0f, 9.0f});
  kept->m_pBaseGeom->SetHidden(false);
  kept->m_GeomControl = 0;

  ASSERT_TRUE(LoadObjectState(*g, saved));
  EXPECT_EQ(ChildNames(g), (std::vector<std::string>{"kept", "moved"}));
  EXPECT_EQ(extra->m_pBaseGeom->GetParent(), nullptr) << "a child the save does not list leaves";
  EXPECT_EQ(elsewhere->GetChildCount(), 0);
  EXPECT_EQ(kept->m_pBaseGeom->m_vPosition.z, 3.0f);
  EXPECT_TRUE(kept->m_pBaseGeom->m_Flags & kGeomHidden);
  EXPECT_FALSE(kept->m_pBaseGeom->m_Flags & kGeomQueued) << "never taken from a saved state";
  EXPECT_EQ(kept->m_GeomControl, 0x0011);
  ASSERT_TRUE(root->AddChild(extra->m_pBaseGeom, 0));
}

// A child record without geom is passed over by a message to its group and by a deep copy.
TEST_F(ZGROUPTest, MessagesAndDeepClonesPassChildRecordsWithoutGeom) {
  ZGROUP* g = MakeGroup("g", root);
  ZBaseGeom* plain = buffer->AllocRecord();
  ASSERT_NE(plain, nullptr);
  ASSERT_TRUE(g->AddChild(plain, 0));
  test::TestGeom* after = MakeChild("after", g);
  scene->SetEventStage(5);
  MakeEvent(after, "e", 5);
  test::RecordingEvent::log.clear();
  EXPECT_TRUE(g->ReceiveMessage(7, 0, nullptr));
  EXPECT_EQ(test::RecordingEvent::log.size(), 1u) << "the geom after the record hears the message";
  ZGEOM* copy = g->Clone(root, "copy", 1);
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(static_cast<ZGROUP*>(copy)->FindByPath("after"), nullptr);
}

// A message to a group reaches its children as they were before the group's own handling,
// in child order, each while it still stands; whatever a handler changes on the way shows in
// the next message. The first child's event acts once, on the first message.
TEST_F(ZGROUPTest, AMessageReachesTheChildrenAsTheyWereAndTheNextOneSeesTheChanges) {
  using Log = std::vector<std::string>;
  struct Case {
    const char* what;
    std::function<void(ZGROUP* g, ZGROUP* elsewhere, test::TestGeom* b)> act;
    Log first, second;
  };
  const Case cases[] = {
      {"nothing", nullptr, {"a:7", "b:7", "c:7"}, {"a:8", "b:8", "c:8"}},
      {"deletes b", [](ZGROUP*, ZGROUP*, test::TestGeom* b) { ZGEOM::DeleteGeom(b); },
       {"a:7", "c:7"}, {"a:8", "c:8"}},
      {"moves b to another group",
       [](ZGROUP*, ZGROUP* elsewhere, test::TestGeom* b) { elsewhere->AddChild(b->GetBaseGeom(), 0); },
       {"a:7", "b:7", "c:7"}, {"a:8", "c:8"}},
      {"adds a child",
       [this](ZGROUP* g, ZGROUP*, test::TestGeom*) { MakeEvent(MakeChild("n", g), "n", 5); },
       {"a:7", "b:7", "c:7"}, {"a:8", "b:8", "c:8", "n:8"}},
      {"moves the first child to the end",
       [](ZGROUP* g, ZGROUP*, test::TestGeom*) {
         ZBaseGeom* a = g->GetFirstChild();
         g->RemoveChild(a, false);
         g->AddChild(a, 0);
       },
       {"a:7", "b:7", "c:7"}, {"b:8", "c:8", "a:8"}},
      {"sends the group a message of its own: it walks the whole group",
       [](ZGROUP* g, ZGROUP*, test::TestGeom*) { g->ReceiveMessage(9, 0, nullptr); },
       {"a:7", "a:9", "b:9", "c:9", "b:7", "c:7"}, {"a:8", "b:8", "c:8"}},
      {"deletes the group", [](ZGROUP* g, ZGROUP*, test::TestGeom*) { ZGEOM::DeleteGeom(g); }, {"a:7"}, {}},
  };
  scene->SetEventStage(5);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ZGROUP* g = MakeGroup("g", root);
    ZGROUP* elsewhere = MakeGroup("elsewhere", root);
    test::TestGeom* b = nullptr;
    for (const char* name : {"a", "b", "c"}) {
      test::TestGeom* child = MakeChild(name, g);
      test::RecordingEvent* e = MakeEvent(child, name, 5);
      if (name[0] == 'b') b = child;
      if (name[0] == 'a' && c.act) {
        e->script = [&c, g, elsewhere, &b, done = false](test::RecordingEvent*, const std::string& op) mutable {
          if (done || op != "OnMessage7") return;
          done = true;
          c.act(g, elsewhere, b);
        };
      }
    }
    const ZGEOMREF ref = Ref(g);
    Log heard;
    for (std::uint32_t message : {7u, 8u}) {
      test::RecordingEvent::log.clear();
      if (ZGEOM* target = GetGeomFromRef(ref)) {
        EXPECT_TRUE(target->ReceiveMessage(message, 0, nullptr));
      }
      for (const std::string& line : test::RecordingEvent::log) {
        if (line.find("OnMessage") == std::string::npos) continue;  // the other operations
        heard.push_back(line.substr(0, line.find(':')) + ":" + line.substr(line.find("OnMessage") + 9));
      }
      EXPECT_EQ(heard, message == 7 ? c.first : c.second);
      heard.clear();
    }
    if (ZGEOM* g2 = GetGeomFromRef(ref)) ZGEOM::DeleteGeom(g2);
    ZGEOM::DeleteGeom(elsewhere);
  }
}

TEST_F(ZGROUPTest, LoadingNoEventsEmptiesTheListAndUnknownEventHandlesAreLeftOut) {
  test::TestGeom* g = MakeChild("g", root);
  const Bytes none = SaveObjectState(*g);
  scene->SetEventStage(5);
  test::RecordingEvent* e = MakeEvent(g, "e", 5);
  const ZEVENTREF ref = e->GetRef();
  const Bytes one = SaveObjectState(*g);
  ASSERT_TRUE(LoadObjectState(*g, none));
  EXPECT_FALSE(g->HasEvents());
  // The geom lets its event go; whether the event lives on is the event buffer's to say (it
  // loads first, and deletes what the save does not hold).
  ASSERT_EQ(GetEventFromRef(ref), e);
  EXPECT_EQ(e->GetOwner(), nullptr);
  EXPECT_TRUE(buffer->LastLoadSucceeded());
  DeleteEvent(e);
  // An event handle the scene does not hold is logged and left out, not trusted; the state it
  // came from is damaged, so the buffer's load as a whole fails.
  test::ScopedLogCapture log;
  ASSERT_TRUE(LoadObjectState(*g, one));
  EXPECT_TRUE(log.Contains("Something wrong with event loading on g"));
  EXPECT_FALSE(g->HasEvents());
  EXPECT_FALSE(buffer->LastLoadSucceeded());
}

// A record without geom among a group's children is listed in the saved "REFs" but has no
// state of its own: the load keeps it (bringing it back when it moved), and the child after
// it reads its own state, not the next one's.
TEST_F(ZGROUPTest, ARecordWithoutGeomAmongTheSavedChildrenKeepsItsPlace) {
  ZGROUP* g = MakeGroup("g", root);
  test::TestGeom* before = MakeChild("before", g);
  ZBaseGeom* plain = buffer->AllocRecord();
  ASSERT_NE(plain, nullptr);
  ASSERT_TRUE(g->AddChild(plain, 0));
  test::TestGeom* after = MakeChild("after", g);
  before->m_pBaseGeom->SetPosition(ZVec3{1.0f, 1.0f, 1.0f});
  after->m_pBaseGeom->SetPosition(ZVec3{2.0f, 2.0f, 2.0f});
  const Bytes saved = SaveObjectState(*g);

  ZGROUP* elsewhere = MakeGroup("elsewhere", root);
  ASSERT_TRUE(elsewhere->AddChild(plain, 0));
  before->m_pBaseGeom->SetPosition(ZVec3{9.0f, 9.0f, 9.0f});
  after->m_pBaseGeom->SetPosition(ZVec3{9.0f, 9.0f, 9.0f});
  test::ScopedLogCapture log;
  ASSERT_TRUE(LoadObjectState(*g, saved));
  EXPECT_TRUE(buffer->LastLoadSucceeded());
  EXPECT_EQ(plain->GetParent(), g->GetBaseGeom());
  EXPECT_EQ(elsewhere->GetChildCount(), 0);
  EXPECT_EQ(g->GetChildCount(), 3);
  EXPECT_EQ(before->m_pBaseGeom->m_vPosition.x, 1.0f);
  EXPECT_EQ(after->m_pBaseGeom->m_vPosition.x, 2.0f) << "the child after the record reads its own state";
}

// Finds a saved count field holding `count` followed by the keyed array it counts (count tag
// with key, key, value; array tag with key, key, the same count) and overwrites the count.
bool PatchSavedCount(Bytes& bytes, std::uint32_t count, std::uint32_t value) {
  constexpr std::uint8_t kKeyedCount = 0x84, kKeyedArray = 0x81;
  for (std::size_t i = 1; i + 17 <= bytes.size(); ++i) {
    if (bytes[i - 1] == kKeyedCount && LoadLE32(&bytes[i + 4]) == count && bytes[i + 8] == kKeyedArray &&
        LoadLE32(&bytes[i + 13]) == count) {
      StoreLE32(&bytes[i + 4], value);
      return true;
    }
  }
  return false;
}

// A child or event count that no scene can hold (below zero, beyond the record or event
// capacity) marks the saved state damaged instead of sizing anything from it.
TEST_F(ZGROUPTest, ImpossibleSavedCountsFailTheLoad) {
  ZGROUP* g = MakeGroup("g", root);
  for (const char* name : {"a", "b", "c"}) MakeChild(name, g);
  scene->SetEventStage(5);
  test::TestGeom* e = MakeChild("e", root);
  MakeEvent(e, "one", 5);
  MakeEvent(e, "two", 5);
  struct Case {
    ZSerializable* object;
    std::uint32_t count;
    std::uint32_t value;
    const char* logged;
  };
  ASSERT_TRUE(buffer->LastLoadSucceeded());
  for (const Case& c : {Case{g, 3, 0xFFFFFFFFu, "the child count of \"g\" is damaged (-1)"},
                        Case{g, 3, 0x7FFFFFFFu, "the child count of \"g\" is damaged"},
                        Case{e, 2, 0xFFFFFFFFu, "the event count of e is damaged (-1)"},
                        Case{e, 2, 0x00100000u, "the event count of e is damaged"}}) {
    Bytes saved = SaveObjectState(*c.object);
    ASSERT_TRUE(PatchSavedCount(saved, c.count, c.value)) << c.logged;
    test::ScopedLogCapture log;
    LoadObjectState(*c.object, saved);
    EXPECT_TRUE(log.Contains(c.logged)) << c.logged;
    EXPECT_FALSE(buffer->LastLoadSucceeded()) << c.logged;
  }
}

// A saved child that is not in the scene is left out, and the state no longer loads.
TEST_F(ZGROUPTest, ASavedChildMissingFromTheSceneFailsTheLoad) {
  ZGROUP* g = MakeGroup("g", root);
  MakeChild("kept", g);
  test::TestGeom* gone = MakeChild("gone", g);
  const Bytes saved = SaveObjectState(*g);
  ASSERT_TRUE(LoadObjectState(*g, saved));
  EXPECT_TRUE(buffer->LastLoadSucceeded());
  ZGEOM::DeleteGeom(gone);
  test::ScopedLogCapture log;
  ASSERT_TRUE(LoadObjectState(*g, saved));
  EXPECT_TRUE(log.Contains("lists a child that is not in the scene"));
  EXPECT_EQ(ChildNames(g), std::vector<std::string>{"kept"});
  EXPECT_FALSE(buffer->LastLoadSucceeded());
}

}  // namespace
}  // namespace vq
