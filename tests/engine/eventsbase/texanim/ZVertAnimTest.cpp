/*
 * Checks how a vertex animation turns game time into key frames: looping with a wrap, ending a
 * single run with the chosen action, and staying harmless on layouts or rates that cannot play.
 * Each test puts a layout into the recording table, makes a flag with that mesh, and calls Play,
 * which attaches the event and sends the owner a message. Moving the clock and walking the event
 * lists then leaves the frames in the table under the flag's reference.
 */
#include "engine/eventsbase/texanim/ZVertAnim.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>

#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/geoms/ZSTDOBJ.h"
#include "tests/engine/eventsbase/AnimEventFixture.h"
#include "tests/engine/eventsbase/RecordingResourceTable.h"

namespace vq {
namespace {

class ZVertAnimTest : public test::AnimEventTest {
 protected:
  void SetUp() override {
    AnimEventTest::SetUp();
    LinkVertAnim();
  }
  ZGEOM* Flag(std::uint32_t mesh, ZGROUP* parent = nullptr) {
    ZGEOM* geom = MakeGeomOf(geomclass::ZSTDOBJ.classConstant, "flag");
    EXPECT_TRUE((parent ? parent : root)->AddChild(geom->GetBaseGeom(), 0));
    geom->GetBaseGeom()->SetRenderPrim(mesh);
    EXPECT_TRUE(root->RunInitStages());
    return geom;
  }
  // The message goes to the owner and not through the returned pointer. A layout that cannot play
  // may end the event, so tests that expect this must not use the pointer.
  ZVertAnim* Play(ZGEOM* owner, const std::function<void(ZVertAnim*)>& setup = {}) {
    ZVertAnim* anim = Attach<ZVertAnim>(owner, "VertAnim", setup);
    owner->HandleMessage(2054, 0, nullptr);
    return anim;
  }
  test::RecordingResourceTable table;
};

TEST_F(ZVertAnimTest, ALoopingRunWalksTheKeysAndWraps) {
  // The layout is first frame, frames per key and number of keys: 11 keys have 10 gaps of 2
  // frames, so the run spans 20 frames from 100.
  table.vertexInfo[5] = {100, 2, 11};  // frames 100 to 120
  ZGEOM* flag = Flag(5);
  const std::uint32_t ref = Ref(flag);
  Play(flag, [](ZVertAnim* a) { a->m_fFps = 25.9f; });  // plays at 25
  // Drops what the start of the run set, so that entry i - 1 belongs to walk i below.
  table.vertexSet[ref].clear();
  const EngineTicks start = scene->now;
  float highest = 0.0f;
  for (int i = 1; i <= 24; ++i) {  // 24 frames of 1/25 s: key frames 100 .. 120, wrapped
    // The division rounds down: walk 10 is at 409 ticks, which at 25 frames a second is frame
    // 109.99, hence the tolerances.
    scene->now = start + EngineTicks(i * 1024 / 25);
    scene->EventLists().Walk(0, false, nullptr);
    const float f = table.vertexSet[ref].back();
    EXPECT_GE(f, 100.0f) << i;
    EXPECT_LT(f, 120.0f) << i;
    highest = std::max(highest, f);
  }
  EXPECT_GT(highest, 119.0f);
  EXPECT_NEAR(table.vertexSet[ref][9], 110.0f, 0.1f) << "ten frames in";
  EXPECT_NEAR(table.vertexSet[ref][21], 102.0f, 0.1f) << "wrapped after twenty";
}

TEST_F(ZVertAnimTest, AOneShotRunEndsWithItsAction) {
  table.vertexInfo[5] = {0, 1, 11};  // ten frames: 0.4 s at 25 frames a second
  struct Case {
    const char* name;
    bool deleteAtEnd, disableAtEnd;
  };
  for (const Case& c : {Case{"delete", true, false}, Case{"disable", false, true}, Case{"stop", false, false}}) {
    ZGEOM* flag = Flag(5);
    const ZGEOMREF ref = Ref(flag);
    const EngineTicks start = scene->now;
    ZVertAnim* anim = Play(flag, [&](ZVertAnim* a) {
      a->m_bLoop = false;
      a->m_bDeleteAtEnd = c.deleteAtEnd;
      a->m_bDisableAtEnd = c.disableAtEnd;
    });
    // The two times lie on either side of the end at 0.4 s: nothing may have happened at 0.375 s,
    // and the action must be done by 0.5 s.
    RunUntil(start, 0.375f);
    ASSERT_EQ(GetGeomFromRef(ref), flag) << c.name;
    EXPECT_FALSE(flag->GetBaseGeom()->GetFlags() & kGeomDisabled) << c.name;
    RunUntil(start, 0.5f);
    // The flag may be deleted by now, so it is looked up by reference and its pointer is used only
    // in the other cases.
    EXPECT_EQ(GetGeomFromRef(ref) == nullptr, c.deleteAtEnd) << c.name;
    if (!c.deleteAtEnd) {
      EXPECT_EQ((flag->GetBaseGeom()->GetFlags() & kGeomDisabled) != 0, c.disableAtEnd) << c.name;
      if (!c.disableAtEnd) {
        EXPECT_EQ(anim->m_Flags & kEventFrameUpdate, 0u) << c.name;
      }
      ZGEOM::DeleteGeom(flag);
    }
  }
}

TEST_F(ZVertAnimTest, LayoutsAndRatesThatCannotPlayAreGuarded) {
  struct Case {
    const char* name;
    test::RecordingResourceTable::VertexInfo info;
    float fps;
    bool eventLives;
    bool framesSet;  // after init
  };
  const float inf = std::numeric_limits<float>::infinity();
  const Case cases[] = {
      {"a single key never moves", {10, 2, 1}, 25.0f, true, false},
      {"no frames per key", {10, 0, 11}, 25.0f, false, false},
      {"no keys", {10, 2, 0}, 25.0f, false, false},
      {"a rate of zero stays on the first key", {10, 2, 11}, 0.0f, true, true},
      {"an infinite rate stays on the first key", {10, 2, 11}, inf, true, true},
      {"so does one beyond a million frames a second", {10, 2, 11}, 1.5e6f, true, true},
  };
  std::uint32_t mesh = 20;
  for (const Case& c : cases) {
    table.vertexInfo[++mesh] = c.info;
    ZGEOM* flag = Flag(mesh);
    const std::uint32_t ref = Ref(flag);
    Play(flag, [&](ZVertAnim* a) {
      a->m_fFps = c.fps;
      // A random starting point would show as a frame other than the first key, so the loop at the
      // end also proves that the phase is not applied at these rates.
      a->m_ePhase = EAnimPhase::eRandom;
    });
    // From here only updates are counted, not what the start set.
    table.vertexSet[ref].clear();
    RunUntil(scene->now, 0.5f);
    EXPECT_EQ(flag->HasEvents(), c.eventLives) << c.name;
    EXPECT_EQ(!table.vertexSet[ref].empty(), c.framesSet) << c.name;
    for (float f : table.vertexSet[ref]) EXPECT_EQ(f, float(c.info.first)) << c.name;
    ZGEOM::DeleteGeom(flag);
  }
}

}  // namespace
}  // namespace vq
