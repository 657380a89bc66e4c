// A geom's saved light word: a list id the light-list manager's table has no slot for is
// saved as -1, which loading reads as "keep the id the record has".
#include <gtest/gtest.h>

#include <vector>

#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/events/ZEventBase.h"
#include "engine/geomsbase/services/ZSceneHooks.h"
#include "tests/engine/geomsbase/SceneTestFixtures.h"
#include "tests/engine/zstdlib/streams/StreamTestUtil.h"
#include "tests/support/VqTestSupport.h"

namespace vq {
namespace {

class LightManagerHooks final : public ZSceneHooks {
 public:
  LightManagerHooks() { m_pPrevious = SetSceneHooks(this); }
  ~LightManagerHooks() override { SetSceneHooks(m_pPrevious); }
  bool HasLightListManager() const override { return manager; }
  std::uint32_t GetLightListIdCapacity() const override { return capacity; }
  bool manager = true;
  std::uint32_t capacity = 10;

 private:
  ZSceneHooks* m_pPrevious;
};

using Bytes = std::vector<std::uint8_t>;

using test::LoadObjectState;
using test::SaveObjectState;

class ZGEOMSaveTest : public test::SceneTest {
 protected:
  LightManagerHooks hooks;
};

TEST_F(ZGEOMSaveTest, ListIdsBeyondTheManagersTableAreSavedAsMinusOne) {
  constexpr std::uint32_t kUpperBits = kLightListFrozen | (3u << kLightPotentialShift);
  struct Case {
    const char* what;
    bool manager;
    std::uint32_t savedId;
    std::uint32_t ownId;  // the record's id when the save is loaded
    std::uint32_t expected;
    bool loads;
  } cases[] = {
      {"its own id, inside the table", true, 5, 5, 5, true},
      {"its own id, last slot", true, 9, 9, 9, true},
      {"first id past the table", true, 10, 7, 7, true},
      {"largest id", true, kLightListIdMask, 7, 7, true},
      {"no id", true, 0, 0, 0, true},
      {"the record gave its list up", true, 0, 7, 0, true},
      {"without a manager the id is saved as it stands", false, 12, 7, 12, true},
      // A list of the scene data belongs to one record: another id is damage, and the record
      // keeps its own. (The buffer's load mark stays failed from here on.)
      {"another record's list", true, 5, 7, 7, false},
      {"a list where the record had none", true, 5, 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    hooks.manager = c.manager;
    test::TestGeom* g = MakeGeom("g");
    ZBaseGeom* r = g->GetBaseGeom();
    r->m_LightWord = c.savedId | kUpperBits;
    const Bytes saved = SaveObjectState(*g);
    EXPECT_EQ(r->m_LightWord, c.savedId | kUpperBits) << "saving leaves the record as it is";
    r->m_LightWord = c.ownId;
    test::ScopedLogCapture log;
    ASSERT_TRUE(LoadObjectState(*g, saved));
    EXPECT_EQ(buffer->LastLoadSucceeded(), c.loads);
    EXPECT_EQ(log.Contains("is saved with light list"), !c.loads);
    EXPECT_EQ(r->m_LightWord & kLightListIdMask, c.expected);
    if (c.loads) {
      EXPECT_EQ(r->m_LightWord, c.expected | kUpperBits);
    }
  }
}

// The light-list-changed mark is not saved: a state saves the same bytes whether a drawn frame
// cleared it since or a load set it. A load leaves the record's own.
TEST_F(ZGEOMSaveTest, TheLightListMarkIsNotSavedAndALoadKeepsTheRecords) {
  test::TestGeom* g = MakeGeom("g");
  ZBaseGeom* r = g->GetBaseGeom();
  r->m_Flags |= kGeomLightListChanged;
  const Bytes marked = SaveObjectState(*g);
  EXPECT_NE(r->m_Flags & kGeomLightListChanged, 0u) << "saving leaves the record as it is";
  r->m_Flags &= ~kGeomLightListChanged;
  EXPECT_EQ(SaveObjectState(*g), marked);
  for (const bool own : {false, true}) {
    r->m_Flags = own ? r->m_Flags | kGeomLightListChanged : r->m_Flags & ~kGeomLightListChanged;
    ASSERT_TRUE(LoadObjectState(*g, marked));
    EXPECT_EQ((r->m_Flags & kGeomLightListChanged) != 0, own);
    EXPECT_EQ(SaveObjectState(*g), marked);
  }
}

// A record's one 16-bit field is a dynamic record's room list or an owned record's owner
// number. Loading keeps the two apart whatever the save says and whatever the record was.
TEST_F(ZGEOMSaveTest, TheOwnerNumberNeverBecomesARoomList) {
  test::TestGeom* g = MakeGeom("g");
  ZBaseGeom* r = g->GetBaseGeom();
  const std::uint32_t plain = r->m_Flags;
  auto saveAs = [&](std::uint32_t flags, std::uint16_t field) {
    r->m_Flags = plain | flags;
    r->m_RoomListOrOwner = field;
    const Bytes saved = SaveObjectState(*g);
    r->m_Flags = plain;
    r->m_RoomListOrOwner = 0;
    return saved;
  };
  const struct {
    const char* what;
    std::uint32_t savedFlags;
    std::uint16_t savedField;
    std::uint32_t before;  // the record's own state when the save is loaded
    std::uint16_t beforeField;
    std::uint32_t after;
    std::uint16_t afterField;
  } cases[] = {
      {"owned, into a plain record", kGeomDynamicOwned, 3, 0, 0, kGeomDynamicOwned, 3},
      {"plain, into an owned record", 0, 0, kGeomDynamicOwned, 3, 0, 0},
      {"dynamic, into an owned record", kGeomDynamic, 0, kGeomDynamicOwned, 3, kGeomDynamic, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes saved = saveAs(c.savedFlags, c.savedField);
    r->m_Flags = plain | c.before;
    r->m_RoomListOrOwner = c.beforeField;
    ASSERT_TRUE(LoadObjectState(*g, saved));
    EXPECT_EQ(r->m_Flags & (kGeomDynamic | kGeomDynamicOwned), c.after);
    EXPECT_EQ(r->m_RoomListOrOwner, c.afterField);
    EXPECT_TRUE(buffer->LastLoadSucceeded());
  }
  // Both at once: the load fails and the record keeps what it had.
  const Bytes both = saveAs(kGeomDynamic | kGeomDynamicOwned, 600);
  test::ScopedLogCapture log;
  LoadObjectState(*g, both);
  EXPECT_FALSE(buffer->LastLoadSucceeded());
  EXPECT_TRUE(log.Contains("saved both dynamic and owned"));
  EXPECT_EQ(r->m_Flags & (kGeomDynamic | kGeomDynamicOwned), 0u);
  EXPECT_EQ(r->m_RoomListOrOwner, 0u);
  r->m_Flags = plain;
}


// The saved event lists decide who owns each event: an event another geom lists is moved to
// the geom whose save lists it, so no event sits in two lists (deleting either geom would
// then meet an event it does not own); an event listed twice by one geom is damage.
TEST_F(ZGEOMSaveTest, EveryEventKeepsOneOwnerWhateverTheSaveLists) {
  test::TestGeom* a = MakeGeom("a");
  test::TestGeom* b = MakeGeom("b");
  const Bytes listsNone = SaveObjectState(*a);
  test::RecordingEvent* e = MakeEvent(a, "e", 5);
  const ZEVENTREF ref = e->GetRef();
  const Bytes listsE = SaveObjectState(*a);
  // a's save no longer lists e, b's does: in either order of loading, e ends with b alone.
  for (bool aFirst : {true, false}) {
    SCOPED_TRACE(aFirst ? "a loads first" : "b loads first");
    ASSERT_TRUE(LoadObjectState(*a, listsE));
    ASSERT_EQ(e->GetOwner(), a);
    if (aFirst) {
      ASSERT_TRUE(LoadObjectState(*a, listsNone));
    }
    ASSERT_TRUE(LoadObjectState(*b, listsE));
    if (!aFirst) {
      ASSERT_TRUE(LoadObjectState(*a, listsNone));
    }
    EXPECT_TRUE(buffer->LastLoadSucceeded());
    EXPECT_EQ(GetEventFromRef(ref), e);
    EXPECT_EQ(e->GetOwner(), b);
    EXPECT_FALSE(a->m_pEventList && a->m_pEventList->m_List.Contains(ref));
    EXPECT_TRUE(b->m_pEventList->m_List.Contains(ref));
  }
  ZGEOM::DeleteGeom(a);
  EXPECT_EQ(GetEventFromRef(ref), e) << "the event went with b";

  // b's own save lists e once; a save listing it twice is refused at the second. f gets a
  // handle whose bytes stand out in the saved stream.
  const std::uint32_t fRef = 0x3A5A5Bu;
  buffer->Events().AnnounceHandle(fRef - 1);  // announced as slot + generation, one below the handle
  test::RecordingEvent* f = MakeEvent(b, "f", 5);
  ASSERT_EQ(f->GetRef(), fRef);
  Bytes twice = SaveObjectState(*b);
  // The saved handles are little-endian words; f's becomes e's.
  for (std::size_t at = 0; at + 4 <= twice.size(); ++at) {
    if (test::LeWord(twice, at) != fRef) continue;
    for (int i = 0; i < 4; ++i) twice[at + std::size_t(i)] = std::uint8_t(ref >> (8 * i));
  }
  test::ScopedLogCapture log;
  LoadObjectState(*b, twice);
  EXPECT_FALSE(buffer->LastLoadSucceeded());
  EXPECT_TRUE(log.Contains("Something wrong with event loading on b"));
  EXPECT_EQ(e->GetOwner(), b);
}


// A moving record (dynamic or owned) with a light list gets its list refreshed after a load,
// with or without events of its own.
TEST_F(ZGEOMSaveTest, AMovingRecordWithALightListIsRefreshedAfterALoad) {
  for (bool withEvent : {false, true}) {
    SCOPED_TRACE(withEvent ? "with an event" : "without events");
    test::TestGeom* g = MakeGeom("g");
    ZBaseGeom* r = g->GetBaseGeom();
    if (withEvent) MakeEvent(g, "e", 5);
    r->m_Flags |= kGeomDynamicOwned;
    r->m_LightWord = 5;
    const Bytes saved = SaveObjectState(*g);
    r->m_Flags &= ~kGeomLightListToUpdate;
    ASSERT_TRUE(LoadObjectState(*g, saved));
    EXPECT_TRUE(r->m_Flags & kGeomLightListToUpdate);
    r->m_Flags &= ~(kGeomDynamicOwned | kGeomLightListToUpdate);
    ASSERT_TRUE(LoadObjectState(*g, SaveObjectState(*g)));
    EXPECT_FALSE(r->m_Flags & kGeomLightListToUpdate) << "a still record is not refreshed";
  }
}


// An event let go by its geom's load and listed by no other geom, or re-created by the event
// buffer and never attached, has no owner to receive messages through: once the state is
// read, it is deleted. One another list took survives.
TEST_F(ZGEOMSaveTest, EventsNoListTakesAreDeletedOnceTheStateIsRead) {
  test::TestGeom* a = MakeGeom("a");
  test::TestGeom* b = MakeGeom("b");
  const Bytes listsNone = SaveObjectState(*a);
  test::RecordingEvent* taken = MakeEvent(a, "taken", 5);
  const Bytes listsTaken = SaveObjectState(*a);
  test::RecordingEvent* dropped = MakeEvent(a, "dropped", 5);
  const ZEVENTREF takenRef = taken->GetRef(), droppedRef = dropped->GetRef();
  ZEventBase* recreated = new (ZSourceTag{__FILE__, __LINE__}) ZEventBase();
  const ZEVENTREF recreatedRef = recreated->GetRef();
  ASSERT_EQ(GetEventFromRef(recreatedRef), recreated);
  ASSERT_TRUE(LoadObjectState(*a, listsNone));
  ASSERT_TRUE(LoadObjectState(*b, listsTaken));
  test::ScopedLogCapture log;
  buffer->DeleteUnclaimedEvents();
  EXPECT_EQ(GetEventFromRef(takenRef), taken);
  EXPECT_EQ(taken->GetOwner(), b);
  EXPECT_EQ(GetEventFromRef(droppedRef), nullptr);
  EXPECT_EQ(GetEventFromRef(recreatedRef), nullptr);
  EXPECT_TRUE(log.Contains("is listed by no geom; deleted"));
  EXPECT_FALSE(a->HasEvents());
}

}  // namespace
}  // namespace vq
