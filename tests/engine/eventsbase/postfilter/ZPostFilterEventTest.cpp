/*
 * Checks the post filter event of a camera: sources register with it by message, a frame blends
 * them with the default set, and the result is committed to the camera's filter. Entry builds a
 * source, Update sends its handle to the camera and Frame runs the blend, after which the tests
 * compare tables or count commits. The tests own the sources and the event is given only handles,
 * so a source's weight and lifetime decide whether it stays listed.
 */
#include "engine/eventsbase/postfilter/ZPostFilterEvent.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "engine/geomsbase/geoms/ZGEOM.h"
#include "tests/engine/eventsbase/postfilter/PostFilterSceneTest.h"

namespace vq {
namespace {

class ZPostFilterEventTest : public test::PostFilterSceneTest {
 protected:
  void SetUp() override {
    PostFilterSceneTest::SetUp();
    AddSet(601, test::GroupSet(0, 20));
    camera = MakeCamera("cam");
    event = StartCamera(camera);
    ASSERT_NE(event, nullptr);
  }
  // With fBlend at 1 throughout, fValue alone sets the weight. The set is resolved once, here, so
  // it must have been added before the call.
  std::unique_ptr<ZPostFilterSource> Entry(float value, std::int32_t set = 601,
                                           EPriority priority = EPriority::CAMERAEFFECT) {
    auto entry = std::make_unique<ZPostFilterSource>();
    entry->fValue = value;
    std::fill(std::begin(entry->fBlend), std::end(entry->fBlend), 1.0f);
    entry->priority = priority;
    entry->pSet = ResolvePostFilterSet(set);
    return entry;
  }
  void Update(const ZPostFilterSource& entry) { Send(camera, "UpdatePostFilter", entry.Handle()); }
  // Table c of group g holds palettes c, 3 + c and 6 + c of the group, packed.
  void ExpectGroup(int g, int base) {
    // A negative base asks for the identity, where level 5 reads 0x050505. Otherwise base 20 and
    // table 1 combine palettes 21, 24 and 27 in the high, middle and low byte. A failed ASSERT
    // leaves only this helper, not the calling test.
    const VqPostFilterRecorder* filter = Filter(camera);
    ASSERT_NE(filter, nullptr);
    for (int c = 0; c < 3; ++c) {
      const auto hi = base < 0 ? test::Palette{} : test::MakePalette(base + c);
      const auto mid = base < 0 ? test::Palette{} : test::MakePalette(base + 3 + c);
      const auto lo = base < 0 ? test::Palette{} : test::MakePalette(base + 6 + c);
      for (int k = 0; k < 256; ++k) {
        const std::uint32_t want = base < 0 ? std::uint32_t(k * 0x010101)
                                            : std::uint32_t(hi[k]) << 16 | std::uint32_t(mid[k]) << 8 | lo[k];
        ASSERT_EQ(filter->GroupTable(g, c)[k], want) << "table " << c << " level " << k;
      }
    }
  }
  ZCAMERA* camera = nullptr;
  ZPostFilterEvent* event = nullptr;
};

TEST_F(ZPostFilterEventTest, EntriesRegisterStayAndWithdrawByTheirWeight) {
  auto a = Entry(1.0f), b = Entry(0.5f), idle = Entry(0.0f), noSet = Entry(1.0f, 0);
  Update(*a);
  Update(*b);
  Update(*a);  // registered with a weight: nothing changes
  // A weight of 0 or a missing set keeps a source out, so only a and b are counted.
  Update(*idle);
  Update(*noSet);
  Send(camera, "UpdatePostFilter", 0x7FFF1234);  // no such entry
  EXPECT_EQ(event->GetEntryCount(), 2);
  a->fValue = 0.0f;
  Update(*a);
  EXPECT_EQ(event->GetEntryCount(), 1);
  // A destroyed source leaves the list at the next blend.
  b.reset();
  Frame(64);
  EXPECT_EQ(event->GetEntryCount(), 0);

  // The vector keeps the sources alive, so it is the limit of the list that holds the count down
  // and not the loss of dead entries.
  std::vector<std::unique_ptr<ZPostFilterSource>> many;
  for (int i = 0; i < 33; ++i) {
    many.push_back(Entry(0.1f));
    Update(*many.back());
  }
  EXPECT_EQ(event->GetEntryCount(), ZPostFilterEvent::kMaxEntries) << "the 33rd is refused";
}

TEST_F(ZPostFilterEventTest, EachFrameWritesTheBlendIntoTheCamerasFilter) {
  Frame(64);
  ASSERT_NE(Filter(camera), nullptr);
  EXPECT_EQ(Filter(camera)->Commits(), 1);
  ExpectGroup(0, -1);  // the default set: identity rows

  auto effect = Entry(1.0f);
  Update(*effect);
  Frame(64);
  ExpectGroup(0, 20);
  ExpectGroup(1, -1);
  EXPECT_FALSE(Filter(camera)->AnyLocked());

  effect->fValue = 0.0f;
  Update(*effect);
  // This blends and commits at once, without a frame, and so makes the third commit after those of
  // the two frames.
  Send(camera, "ForceUpdatePostFilter", 0);
  ExpectGroup(0, -1);
  EXPECT_EQ(Filter(camera)->Commits(), 3);
}

TEST_F(ZPostFilterEventTest, NothingIsWrittenWhileTheGateOrTheFrameSaysNo) {
  auto effect = Entry(1.0f);
  Update(*effect);
  struct Case {
    const char* name;
    std::function<void()> close, open;
  };
  // Each case shuts one condition and opens it again, so the next one starts with nothing else in
  // the way.
  const Case cases[] = {
      {"PostFilterLOD 0", [&] { draw.m_nLOD = 0; }, [&] { draw.m_nLOD = 1; }},
      {"post filters off", [&] { draw.m_bEnabled = false; }, [&] { draw.m_bEnabled = true; }},
      {"camera inactive", [&] { camera->Deactivate(); }, [&] { camera->Activate(); }},
      {"filter suspended", [&] { draw.GetPostFilter(GetRefFromGeom(camera)); Filter(camera)->m_bSuspended = true; },
       [&] { Filter(camera)->m_bSuspended = false; }},
      {"no default set", [&] { event->SetParameterSet(0); }, [&] { event->SetParameterSet(kDefaultSet); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.close();
    // The first case closes the gate before any frame has run, so the filter may not exist yet;
    // that counts as 0 commits.
    const int before = Filter(camera) ? Filter(camera)->Commits() : 0;
    Frame(64);
    EXPECT_EQ(Filter(camera) ? Filter(camera)->Commits() : 0, before);
    c.open();
    Frame(64);
    ASSERT_NE(Filter(camera), nullptr);
    // Exactly one more commit: the frame that was skipped is not made up for.
    EXPECT_EQ(Filter(camera)->Commits(), before + 1);
  }

  // A level without its palette bank shows no post filter.
  levelInts.erase("PostFilterPalettes");
  // The first camera already has commits from the cases above, so a fresh one is needed to show a
  // count of 0.
  ZCAMERA* other = MakeCamera("other");
  StartCamera(other);
  Frame(64);
  EXPECT_EQ(Filter(other) ? Filter(other)->Commits() : 0, 0);
}

TEST_F(ZPostFilterEventTest, SavedGamesKeepTheDefaultSet) {
  AddSet(602, test::GroupSet(1, 40));
  event->SetParameterSet(602);
  const std::vector<std::uint8_t> saved = test::SaveObjectState(*event);
  ZCAMERA* other = MakeCamera("other");
  ZPostFilterEvent* twin = StartCamera(other);
  ASSERT_TRUE(test::LoadObjectState(*twin, saved));
  EXPECT_EQ(twin->m_DefaultSetId, 602);
  // Saving the twin must give the same bytes again, which shows that loading neither lost nor
  // added anything.
  EXPECT_EQ(test::SaveObjectState(*twin), saved);
  Frame(64);
  ASSERT_NE(Filter(other), nullptr);
  const auto p = test::MakePalette(40);
  // The high byte of table 0 comes from the group's first palette, here palette 40. This shows
  // that the restored set is really blended and not just remembered by its id.
  EXPECT_EQ(Filter(other)->GroupTable(1, 0)[7] >> 16, p[7]) << "group 1 shows the restored default set";
}

}  // namespace
}  // namespace vq
