/*
 * Runs a sequence event on "director" and checks which props are visible as it moves from set A to
 * set B and, once its duration is over, to set C. The start message "Curtain" begins the run and
 * frames carry it on, so a test sends the message first and then advances time. Without clones the
 * result is read from the props' own disabled flags. With clones the props stay as they are and
 * copies appear and vanish among the children of "stage", the director's group. The last test
 * carries a half-finished run over into a fresh event through saved state.
 */
#include <gtest/gtest.h>

#include "engine/eventsbase/routines/ZAnimSequence.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "tests/engine/eventsbase/EventTestSupport.h"

namespace vq {
namespace {

class ZAnimSequenceTest : public test::EventSceneTest {
 protected:
  void SetUp() override {
    LinkAnimSequence();
    stage = MakeGroup("stage", root);
    director = MakeChild("director", stage);
    props = MakeGroup("props", root);
    for (const char* name : {"a", "b1", "b2", "c"}) geoms.push_back(MakeChild(name, props));
    // Leaves a as the one enabled prop, so Enabled() begins at "1000" and a switch to B reads
    // "0110".
    for (int i = 1; i < 4; ++i) geoms[i]->Disable();
  }
  // Returns what Start gives back, which is null if the event ended at init, so callers check it
  // before use. The sequence is ready but not running until the start message arrives.
  ZAnimSequence* Sequence(bool clone) {
    auto* seq = Create<ZAnimSequence>("AnimSequence");
    seq->m_StartMessage = Id("Curtain");
    seq->m_SetA = {Ref(geoms[0])};
    seq->m_SetB = {Ref(geoms[1]), Ref(geoms[2])};
    seq->m_SetC = {Ref(geoms[3])};
    seq->m_fDuration = 1.0f;
    seq->m_bClone = clone;
    return Start(director, seq);
  }
  // "1" for an enabled geom, "0" for a disabled one, in the order a, b1, b2, c.
  std::string Enabled() const {
    std::string out;
    for (const ZGEOM* g : geoms) out += (g->GetBaseGeom()->GetFlags() & kGeomDisabled) ? '0' : '1';
    return out;
  }
  ZGROUP* stage = nullptr;
  ZGROUP* props = nullptr;
  test::TestGeom* director = nullptr;
  std::vector<ZGEOM*> geoms;
};

TEST_F(ZAnimSequenceTest, StartSwitchesToBOnceAndTheDurationToC) {
  ZAnimSequence* seq = Sequence(false);
  ASSERT_NE(seq, nullptr);
  EXPECT_EQ(director->HandleMessage(Id("Curtain"), 0, nullptr), true);
  EXPECT_EQ(Enabled(), "0110");
  // Turning b1 off by hand leaves a mark: if the second start ran the switch to B again, b1 would
  // come back and the string would read "0110".
  geoms[1]->Disable();
  director->HandleMessage(Id("Curtain"), 0, nullptr);
  EXPECT_EQ(Enabled(), "0010") << "a second start while running switches nothing";
  RunFor(1.0f);
  EXPECT_EQ(Enabled(), "0010");
  // After the full 1.0 s B is still shown; it takes one more frame, 128 ticks or 0.125 s, for C to
  // replace it.
  Frame(128);
  EXPECT_EQ(Enabled(), "0001");
  EXPECT_FALSE(seq->m_bRunning);
  EXPECT_EQ(seq->m_ListFlags & kEventFrameUpdate, 0u);
}

TEST_F(ZAnimSequenceTest, SetPostLevelGoesToCThroughB) {
  ASSERT_NE(Sequence(false), nullptr);
  // A member of B that C keeps stays enabled: the second switch leaves it alone.
  auto* seq = static_cast<ZAnimSequence*>(director->GetEventByName("AnimSequence"));
  // Puts b2 in both B and C. Going through B enables b1 and b2, then going to C drops b1, keeps b2
  // and adds c, which gives "0011".
  seq->m_SetC.push_back(Ref(geoms[2]));
  director->HandleMessage(Id("SetPostLevel"), 0, nullptr);
  EXPECT_EQ(Enabled(), "0011");
}

TEST_F(ZAnimSequenceTest, WithClonesTheSetsStayAndClonesComeAndGo) {
  ZAnimSequence* seq = Sequence(true);
  ASSERT_NE(seq, nullptr);
  director->HandleMessage(Id("Curtain"), 0, nullptr);
  EXPECT_EQ(Enabled(), "1000") << "the sets' own geoms are untouched";
  std::vector<ZGEOMREF> clones;
  for (int i : {1, 2}) {
    const ZGEOMREF clone = seq->CloneOf(Ref(geoms[i]));
    ZGEOM* geom = GetGeomFromRef(clone);
    ASSERT_NE(geom, nullptr);
    EXPECT_EQ(geom->GetBaseGeom()->GetParentGroup(), stage) << "beside the sequence's geom";
    EXPECT_FALSE(geom->GetBaseGeom()->GetFlags() & kGeomDisabled);
    clones.push_back(clone);
  }
  // The duration of 1 s plus one frame of 0.125 s, enough to leave B and enter C.
  RunFor(1.125f);
  for (ZGEOMREF clone : clones) EXPECT_EQ(GetGeomFromRef(clone), nullptr) << "deleted on leaving";
  const ZGEOMREF c = seq->CloneOf(Ref(geoms[3]));
  EXPECT_NE(GetGeomFromRef(c), nullptr);
  EXPECT_EQ(Enabled(), "1000");
}

}  // namespace
}  // namespace vq

namespace vq {
namespace {

TEST_F(ZAnimSequenceTest, ARestoredRunEndsOnTimeAndDeletesItsClones) {
  ZAnimSequence* seq = Sequence(true);
  ASSERT_NE(seq, nullptr);
  director->HandleMessage(Id("Curtain"), 0, nullptr);
  ASSERT_EQ(stage->GetChildCount(), 3) << "the director and the clones of b1 and b2";
  RunFor(0.5f);
  const std::vector<std::uint8_t> saved = test::SaveObjectState(*seq);
  DeleteEvent(seq);
  // The scene's own sequence, set up afresh (not running), takes the saved run.
  ZAnimSequence* restored = Sequence(true);
  ASSERT_NE(restored, nullptr);
  ASSERT_TRUE(test::LoadObjectState(*restored, saved));
  // Saving again straight after the load must give the same bytes, which shows that the load took
  // over what was saved.
  EXPECT_EQ(test::SaveObjectState(*restored), saved);
  EXPECT_TRUE(restored->m_bRunning);
  EXPECT_NE(restored->CloneOf(Ref(geoms[1])), 0u);
  // The run had 0.5 s behind it when saved, so this makes 0.9 s, short of the 1 s duration, and
  // the next 0.2 s makes 1.1 s. If the load began the duration anew, only 0.6 s would have passed
  // by then and b's clones would still be there.
  RunFor(0.4f);
  EXPECT_EQ(stage->GetChildCount(), 3) << "not yet";
  RunFor(0.2f);
  EXPECT_EQ(stage->GetChildCount(), 2) << "b's clones gone, c's clone made";
  EXPECT_FALSE(restored->m_bRunning);
  EXPECT_EQ(restored->m_ListFlags & kEventFrameUpdate, 0u);
}

}  // namespace
}  // namespace vq
