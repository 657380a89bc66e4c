// Move sets: the builders and the global table, measuring cycles and transitions from
// animations written by the resource writer (root keys, foot and marker events), the foot
// alignment of transitions, and the choice of cycles and transitions.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/geomsextend/actor/ZActorMoveSet.h"
#include "tests/engine/geomsextend/animation/linked/LinkedTestScene.h"
#include "tests/support/VqTestSupport.h"

namespace vq {
namespace {

using test::LinkedTest;
using test::Plain;

// A truncated pi, so the quarter turns built from it are approximate; the angle and direction
// checks below compare within 1e-3 rather than exactly.
constexpr float kPi = 3.14159265f;

// An animation whose root turns by `yaw` radians and moves `distance` along z, both evenly.
ZAnimResourceDesc::Animation MoveSetTurningRoot(const std::string& name, int frames, float yaw,
                                                float distance) {
  // Each raw key is seven floats: a rotation quaternion (x, y, z, w), then a position. For a
  // 21-frame turn of pi/2 over 40 units, frame 10 has t = 0.5, so the root is turned by 45 degrees
  // and stands at z = 20.
  ZAnimResourceDesc::Animation a;
  a.name = name;
  a.frames = std::int16_t(frames);
  a.flags = Animation::kFlagRootMotion;
  a.rawBones = {Animation::kRootBone};
  for (int f = 0; f < frames; ++f) {
    // Dividing by frames - 1 puts the first key at 0 and the last at the full turn and distance; a
    // single frame has no span to divide by and takes 0.
    const float t = frames > 1 ? float(f) / float(frames - 1) : 0.0f;
    // A quaternion holds half the rotation angle, hence the 0.5; a positive yaw about y turns the
    // facing from +z towards +x.
    const float half = 0.5f * yaw * t;
    a.rawKeys.insert(a.rawKeys.end(), {0.0f, std::sin(half), 0.0f, std::cos(half), 0.0f, 0.0f, distance * t});
  }
  return a;
}

// A cycle carries no root keys, just a total displacement. Speed comes out as displacement x 25 /
// frames, so 100 units over 25 frames give 100 a second. That divides by the whole frame count,
// while event phases divide by frames - 1.
ZAnimResourceDesc::Animation MoveSetCycleAnim(const std::string& name, int frames, float displacement) {
  ZAnimResourceDesc::Animation a = Plain(name, frames);
  // The displacement is stored negated: a cycle given 100 here is measured as a speed of +100.
  a.rootDisplacement[2] = -displacement;
  return a;
}

// The fixture loads one animation set, puts it on a character and starts with an empty move set
// table. Tests build records through the builders, call Measure to fill the gait table from the
// animations, and then query that table. Changing a record afterwards does not change what was
// measured.
class MoveSetTest : public LinkedTest {
 protected:
  MoveSetTest() {
    ZAnimResourceDesc d;
    ZAnimResourceDesc::AnimationSet set;
    set.name = "Sets\\Actor";
    // Ids start at 10 and follow the order of the add calls: Stand 10, Walk 11, Run 12, up to Stop
    // 18 and LongStop 19. Tests compare against these numbers, so a new animation belongs at the
    // end. The id and index are taken before the push, while the size still equals the new
    // element's index.
    auto add = [&](ZAnimResourceDesc::Animation a) {
      const std::int16_t id = std::int16_t(d.animations.size() + 10);
      set.slots.push_back({id, {{0, std::int32_t(d.animations.size())}}});
      d.nameTable.push_back({a.name, id});
      d.animations.push_back(std::move(a));
    };
    add(MoveSetCycleAnim("Stand", 20, 0.0f));
    ZAnimResourceDesc::Animation walk = MoveSetCycleAnim("Walk", 25, 100.0f);  // 100 units in 1 s
    // The two 2001 events show that the first one sets the foot phase (6 / 24 = 0.25), and the
    // earlier 2000 shows that the other foot's event is passed over.
    walk.events = {{3, 2000, 0, ""}, {6, 2001, 0, ""}, {18, 2001, 0, ""}};
    add(walk);
    add(MoveSetCycleAnim("Run", 25, 250.0f));
    add(MoveSetCycleAnim("Creep", 25, 0.5f));
    add(MoveSetCycleAnim("Blink", 1, 0.0f));  // a one-frame cycle with a foot event at its only frame
    d.animations.back().events = {{0, 2001, 0, ""}};
    add(MoveSetTurningRoot("TurnRight", 21, 0.5f * kPi, 40.0f));
    add(MoveSetTurningRoot("TurnLeft", 21, -0.5f * kPi, 40.0f));
    add(MoveSetTurningRoot("Start", 30, 0.0f, 60.0f));
    add(MoveSetTurningRoot("Stop", 11, 0.0f, 35.0f));
    add(MoveSetTurningRoot("LongStop", 11, 0.0f, 80.0f));
    // The set is copied into the resource here, so its slots must be complete by now.
    d.sets.push_back(set);
    LoadAnimations(d);
    body = MakeCharacter();
    EXPECT_TRUE(body->SetAnimationSet("Sets\\Actor"));
    // The table is global. Emptying it makes the first set a test creates number 0, which the
    // lookups by index rely on.
    ZActorMoveSets::ClearMoveSets();
  }
  ~MoveSetTest() override { ZActorMoveSets::ClearMoveSets(); }

  // Stand, Walk, Run as cycles 0-2.
  ZMoveSet* ThreeCycles() {
    // Transitions are left for the test to add, along with their count. The cycle numbers matter:
    // transitions name their from and to cycles by index, 0 standing, 1 walking, 2 running.
    ZMoveSet* set = ZActorMoveSets::CreateMoveSet();
    set->m_nCycles = 3;
    ZActorMoveSets::SetMoveSetCycle(&set->m_Cycles[0], "Stand", 1.0f, 0.0f, 0.0f, 100000.0f);
    ZActorMoveSets::SetMoveSetCycle(&set->m_Cycles[1], "Walk", 1.0f, 0.0f, 0.0f, 100000.0f);
    ZActorMoveSets::SetMoveSetCycle(&set->m_Cycles[2], "Run", 1.0f, 0.0f, 0.0f, 100000.0f);
    return set;
  }
  // `preferred` is the cycle whose outgoing transitions are searched for shortestFromPreferred;
  // the default is Walk.
  ZActorGaitTable::MeasureResult Measure(const ZMoveSet& set, int preferred = 1) {
    return gait.Measure(set, *body, 0, 0.0f, preferred);
  }

  ZLNKOBJ* body = nullptr;
  // Measure writes the speeds, lengths and phases here and the Choose functions read them, so a
  // test must measure before it chooses. Some tests overwrite single entries to set up a case no
  // animation provides.
  ZActorGaitTable gait;
};

TEST_F(MoveSetTest, BuildersFillTheRecordsAndChain) {
  ZMoveSet* set = ZActorMoveSets::CreateMoveSet();
  EXPECT_EQ(set->m_nCycles, 1);
  EXPECT_EQ(set->m_nTransitions, 0);
  EXPECT_FLOAT_EQ(set->m_fTurnFactor, 12.0f);
  EXPECT_EQ(set->m_DefaultCycle, -1);
  EXPECT_EQ(set->m_SpecialAnimations[2], -1);

  ZMoveSetCycle* c = &set->m_Cycles[1];
  // Both fields start with values the builder has to deal with: the flags lose only bit 0, and the
  // turn key goes from 2 back to 0. This is why SetCycleTurnKey must come after SetMoveSetCycle.
  c->m_Flags = 0x3;
  c->m_TurnKey = 2;
  EXPECT_EQ(ZActorMoveSets::SetCycleSeventhFloat(
                ZActorMoveSets::SetMoveSetCycle(c, "Walk", 2.0f, 3.0f, 4.0f, 5.0f), 0.5f),
            c);
  EXPECT_EQ(c->m_AnimId, 11);
  EXPECT_FLOAT_EQ(c->m_fValue0, 0.0f);
  EXPECT_FLOAT_EQ(c->m_fValue1, 10000.0f);
  EXPECT_FLOAT_EQ(c->m_fFactor, 2.0f);
  EXPECT_FLOAT_EQ(c->m_fValue3, 3.0f);
  EXPECT_FLOAT_EQ(c->m_fValue4, 4.0f);
  EXPECT_FLOAT_EQ(c->m_fLimit, 5.0f);
  EXPECT_FLOAT_EQ(c->m_fStopRate, 0.5f);
  EXPECT_EQ(c->m_Flags, 0x2);  // the stop-at-phase-0 bit is cleared, other bits stay
  EXPECT_EQ(c->m_TurnKey, 0);
  EXPECT_EQ(c->m_BaseCycle, 255);
  ZActorMoveSets::SetCycleBaseCycle(ZActorMoveSets::SetCycleTurnKey(c, 1), 0);
  EXPECT_EQ(c->m_TurnKey, 1);
  EXPECT_EQ(c->m_BaseCycle, 0);
  // An unknown name is no error at this point; it is stored as id -1, and measuring later marks
  // the cycle unusable.
  EXPECT_EQ(ZActorMoveSets::SetMoveSetCycle(c, "NoSuchAnimation", 1, 0, 0, 0)->m_AnimId, -1);

  ZMoveSetTransition* t = &set->m_Transitions[0];
  // The nested calls run from the inside out, so the record is first filled by
  // AddMoveSetTransition and then adjusted. SetTransitionEndPhases splits its two values: 0.4
  // becomes the transition's target phase, 0.9 the end phase of its sub-animation.
  ZActorMoveSets::SetTransitionMirror(
      ZActorMoveSets::SetTransitionEndPhases(
          ZActorMoveSets::SetTransitionThirdValue(
              ZActorMoveSets::SetTransitionStartPhase(
                  ZActorMoveSets::AddMoveSetTransition(t, 1, 0, "Stop", 3.0f, 4.0f), 0.25f),
              0.6f),
          0.4f, 0.9f),
      true);
  EXPECT_EQ(t->m_From, 1);
  EXPECT_EQ(t->m_To, 0);
  // The direction (3, 4) has length 5 and is stored normalised as (0.6, 0.8).
  EXPECT_FLOAT_EQ(t->m_Direction[0], 0.6f);
  EXPECT_FLOAT_EQ(t->m_Direction[1], 0.8f);
  EXPECT_FLOAT_EQ(t->m_fStartPhase, 0.25f);
  EXPECT_FLOAT_EQ(t->m_fTargetPhase, 0.4f);
  EXPECT_FLOAT_EQ(t->m_fMarkerPhase, 0.6f);
  ASSERT_EQ(t->m_nSubAnimations, 1);
  EXPECT_EQ(t->m_pSubAnimation->m_AnimId, 18);
  EXPECT_FLOAT_EQ(t->m_pSubAnimation->m_fStartPhase, 0.0f);
  EXPECT_FLOAT_EQ(t->m_pSubAnimation->m_fEndPhase, 0.9f);
  EXPECT_EQ(t->m_pSubAnimation->m_Mirrored, 1);
  EXPECT_FLOAT_EQ(t->m_pSubAnimation->m_fValue, -1.0f);
  ZActorMoveSets::AddMoveSetTransition(&set->m_Transitions[1], 0, 1, "Start", 0.0f, 0.0f);
  EXPECT_FLOAT_EQ(set->m_Transitions[1].m_Direction[1], 0.0f);  // a zero direction stays zero

  // The builders count special animations from 1, the array from 0: number 3 lands in element 2.
  ZActorMoveSets::SetMoveSetSpecialAnimation3(ZActorMoveSets::SetMoveSetSpecialAnimation1(set, "Run"),
                                              "Stand");
  EXPECT_EQ(set->m_SpecialAnimations[0], 12);
  EXPECT_EQ(set->m_SpecialAnimations[2], 10);
  ZActorMoveSets::SetMoveSetTransitionCount(0, 2);
  EXPECT_EQ(ZActorMoveSets::GetMoveSetTransitionCount(0), 2);
  EXPECT_EQ(ZActorMoveSets::GetMoveSet(0), set);

  test::ScopedAssertThrow asserts;
  // Record `t` already holds a transition, and adding to it a second time asserts. The checks
  // after it cover a set number past the end, a negative one, and a transition count of 21.
  EXPECT_THROW(ZActorMoveSets::AddMoveSetTransition(t, 1, 0, "Stop", 0, 1), test::AssertionFailure);
  EXPECT_THROW(ZActorMoveSets::GetMoveSet(1), test::AssertionFailure);
  EXPECT_THROW(ZActorMoveSets::GetMoveSet(-1), test::AssertionFailure);
  EXPECT_THROW(ZActorMoveSets::SetMoveSetTransitionCount(0, 21), test::AssertionFailure);
}

TEST_F(MoveSetTest, CyclesMeasureRootSpeedAndFootPhase) {
  ZMoveSet* set = ThreeCycles();
  // The count has to cover the three extra cycles, since a new or three-cycle set does not include
  // them by itself.
  set->m_nCycles = 6;
  ZActorMoveSets::SetMoveSetCycle(&set->m_Cycles[3], "Creep", 1, 0, 0, 0);
  ZActorMoveSets::SetMoveSetCycle(&set->m_Cycles[4], "NoSuchAnimation", 1, 0, 0, 0);
  ZActorMoveSets::SetMoveSetCycle(&set->m_Cycles[5], "Blink", 1, 0, 0, 0);
  const ZActorGaitTable::MeasureResult r = Measure(*set);
  struct Case {
    int cycle;
    float speed, footPhase;
  };
  const Case cases[] = {
      {0, 0.0f, 0.0f},   {1, 100.0f, 0.25f},                    // the first 2001 event, frame 6 of 0..24
      {2, 250.0f, 0.0f}, {3, 0.5f, 0.0f},    {4, -1.0f, 0.0f},  // a missing animation is unusable
      {5, 0.0f, 0.0f},                                          // one frame: phase 0, no division
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(gait.m_CycleSpeed[c.cycle], c.speed, 1e-4f) << c.cycle;
    EXPECT_NEAR(gait.m_CycleFootPhase[c.cycle], c.footPhase, 1e-6f) << c.cycle;
  }
  EXPECT_FLOAT_EQ(r.maxCycleSpeed, 250.0f);
  // This set has no transitions, and the value still reads 30; a longer one raises it, as LongStop
  // does to 80 in the transition test.
  EXPECT_FLOAT_EQ(gait.m_fLongestStandingTransition, 30.0f);
}

TEST_F(MoveSetTest, ChooseCyclePrefersNearestSpeedOfTheKeyAndKeepsStandingApart) {
  ZMoveSet* set = ThreeCycles();
  set->m_nCycles = 5;
  ZActorMoveSets::SetMoveSetCycle(&set->m_Cycles[3], "Creep", 1, 0, 0, 0);
  ZActorMoveSets::SetCycleTurnKey(ZActorMoveSets::SetMoveSetCycle(&set->m_Cycles[4], "Run", 1, 0, 0, 0), 1);
  // Choosing compares against measured speeds, so this has to come first. Creep measures 0.5 and
  // counts as standing.
  Measure(*set);
  struct Case {
    float speed;
    int key;
    int expected;
  };
  // Worked distances: at 80, Walk is 20 off and Run 170; at 200, Run is 50 off and Walk 100; at
  // 175 both are 75 off and Walk comes first. Key 1 belongs to cycle 4 alone, so it is taken at
  // 100 although it runs at 250. No cycle has key 2, which gives 255, the value for none.
  const Case cases[] = {
      {0.0f, 0, 0},  // standing: stand (0) ahead of a creep (0.5)
      {0.4f, 0, 1},  // a small speed: any moving cycle beats the nearer standing ones
      {80.0f, 0, 1},    {200.0f, 0, 2}, {175.0f, 0, 1},  // a tie keeps the earlier cycle
      {100.0f, 1, 4},                                    // only cycles of the key
      {100.0f, 2, 255},
  };
  for (const Case& c : cases)
    EXPECT_EQ(gait.ChooseCycle(*set, c.speed, c.key), c.expected) << c.speed << " " << c.key;
  gait.m_CycleSpeed[2] = -1.0f;  // unusable cycles are not chosen
  // Cycle 4 also runs at 250 but has key 1, so with Run out the choice for key 0 falls to Walk,
  // 150 away.
  EXPECT_EQ(gait.ChooseCycle(*set, 250.0f, 0), 1);
}

TEST_F(MoveSetTest, TransitionsMeasureLengthTurnAndPhases) {
  ZMoveSet* set = ThreeCycles();
  set->m_nTransitions = 5;
  ZActorMoveSets::AddMoveSetTransition(&set->m_Transitions[0], 1, 1, "TurnRight", 1.0f, 0.0f);
  ZActorMoveSets::AddMoveSetTransition(&set->m_Transitions[1], 1, 1, "TurnLeft", -1.0f, 0.0f);
  ZActorMoveSets::SetTransitionThirdValue(
      ZActorMoveSets::SetTransitionStartPhase(
          ZActorMoveSets::AddMoveSetTransition(&set->m_Transitions[2], 1, 0, "Stop", 0.0f, 1.0f), 0.3f),
      0.7f);
  ZActorMoveSets::AddMoveSetTransition(&set->m_Transitions[3], 2, 0, "LongStop", 0.0f, 1.0f);
  ZActorMoveSets::AddMoveSetTransition(&set->m_Transitions[4], 1, 0, "NoSuchAnimation", 0.0f, 1.0f);
  // The end phase of 0.5 cuts the 35-unit stop in half, which makes it 17.5 long.
  ZActorMoveSets::SetTransitionEndPhases(&set->m_Transitions[2], 0.2f, 0.5f);
  // A stale value is planted so that the check for 0 below proves Measure resets the entry of a
  // missing animation.
  gait.m_TransitionLength[4] = 7.0f;
  const ZActorGaitTable::MeasureResult r = Measure(*set, 1);

  EXPECT_NEAR(gait.m_TransitionLength[0], 40.0f, 0.01f);
  EXPECT_NEAR(gait.m_TransitionAngle[0], 0.5f * kPi, 1e-3f);  // towards +x is positive
  EXPECT_NEAR(gait.m_TransitionDirection[0][0], 1.0f, 1e-3f);
  EXPECT_NEAR(gait.m_TransitionDirection[0][1], 0.0f, 1e-3f);
  EXPECT_NEAR(gait.m_TransitionAngle[1], -0.5f * kPi, 1e-3f);
  EXPECT_NEAR(gait.m_TransitionDirection[1][0], -1.0f, 1e-3f);
  // The stop plays to phase 0.5: frame 5 of 0..10, half its root path.
  EXPECT_NEAR(gait.m_TransitionLength[2], 17.5f, 0.01f);
  EXPECT_NEAR(gait.m_TransitionPhases[2][0], 0.3f, 1e-6f);  // no foot events: copied
  EXPECT_NEAR(gait.m_TransitionPhases[2][1], 0.2f, 1e-6f);
  EXPECT_NEAR(gait.m_TransitionPhases[2][2], 0.7f, 1e-6f);
  EXPECT_NEAR(gait.m_TransitionEndPhase[2], 0.5f, 1e-6f);
  EXPECT_NEAR(gait.m_TransitionLength[3], 80.0f, 0.01f);
  EXPECT_FLOAT_EQ(gait.m_TransitionLength[4], 0.0f);  // missing animation: reset, not measured
  EXPECT_NEAR(gait.m_fLongestStandingTransition, 80.0f, 0.01f);
  // From Walk the candidates are 40, 40 and 17.5; the missing animation's length of 0 does not
  // count as the shortest. From Run only LongStop leads away, hence 80 in the next check.
  EXPECT_NEAR(r.shortestFromPreferred, 17.5f, 0.01f);
  EXPECT_NEAR(Measure(*set, 2).shortestFromPreferred, 80.0f, 0.01f);

  // A counted transition must have its sub-animation: measuring one without it asserts, unlike a
  // missing animation, which is merely skipped.
  set->m_Transitions[3].m_pSubAnimation.reset();
  test::ScopedAssertThrow asserts;
  EXPECT_THROW(Measure(*set), test::AssertionFailure);
}

TEST_F(MoveSetTest, ChooseTransitionScoresPhaseDirectionAndDistance) {
  ZMoveSet* set = ThreeCycles();
  set->m_nTransitions = 4;
  ZActorMoveSets::AddMoveSetTransition(&set->m_Transitions[0], 1, 1, "TurnRight", 1.0f, 0.0f);
  ZActorMoveSets::AddMoveSetTransition(&set->m_Transitions[1], 1, 1, "TurnLeft", -1.0f, 0.0f);
  ZActorMoveSets::AddMoveSetTransition(&set->m_Transitions[2], 1, 0, "Stop", 0.0f, 1.0f);
  ZActorMoveSets::AddMoveSetTransition(&set->m_Transitions[3], 1, 0, "LongStop", 0.0f, 1.0f);
  Measure(*set);
  // The second vector has length 2 on purpose; only its direction may affect the score.
  const float right[2] = {1.0f, 0.0f}, left[2] = {-2.0f, 0.0f};
  // A distance of -1 leaves distance out of the score, and a null direction, as used further down,
  // leaves direction out.
  EXPECT_EQ(gait.ChooseTransition(*set, 1, 1, false, false, 0.0f, right, -1.0f), 0);
  EXPECT_EQ(gait.ChooseTransition(*set, 1, 1, false, false, 0.0f, left, -1.0f), 1);     // normalised
  EXPECT_EQ(gait.ChooseTransition(*set, 1, 1, false, false, 0.0f, nullptr, -1.0f), 0);  // equal: the earlier
  // The wanted distance is compared with the measured lengths: at 30, Stop (35) is 5 off and
  // LongStop (80) 50; at 70 they are 35 and 10 off.
  EXPECT_EQ(gait.ChooseTransition(*set, 1, 0, false, false, 0.0f, nullptr, 30.0f), 2);
  EXPECT_EQ(gait.ChooseTransition(*set, 1, 0, false, false, 0.0f, nullptr, 70.0f), 3);
  // Having no current cycle (255), or no transition between the two cycles, gives 255 even with
  // both permissions set.
  EXPECT_EQ(gait.ChooseTransition(*set, 255, 0, true, true, 0.0f, nullptr, -1.0f), 255);
  EXPECT_EQ(gait.ChooseTransition(*set, 2, 0, true, true, 0.0f, nullptr, -1.0f), 255);

  // Phase distance wraps: a start phase of 0.9 lies 0.2 from 0.1, nearer than 0.45 at 0.1.
  gait.m_TransitionPhases[2][0] = 0.9f;
  gait.m_TransitionPhases[3][0] = 0.45f;
  EXPECT_EQ(gait.ChooseTransition(*set, 1, 0, false, false, 0.1f, nullptr, -1.0f), 2);
  // Now 0.25 lies 0.15 from 0.1, nearer than the wrapped 0.2 of the other transition, so the
  // choice flips.
  gait.m_TransitionPhases[3][0] = 0.25f;
  EXPECT_EQ(gait.ChooseTransition(*set, 1, 0, false, false, 0.1f, nullptr, -1.0f), 3);

  // A flagged transition needs leave.
  set->m_Transitions[3].m_Flags = 1;
  // Transition 3 is still nearer in phase, but its flag bars it until the fifth argument is true.
  EXPECT_EQ(gait.ChooseTransition(*set, 1, 0, false, false, 0.1f, nullptr, -1.0f), 2);
  EXPECT_EQ(gait.ChooseTransition(*set, 1, 0, false, true, 0.1f, nullptr, -1.0f), 3);
}

// Foot alignment of transitions from their events, as a table: the events of the transition's
// animation, its mirror flag, its cycles, and the three phases and end phase it gives.
TEST_F(MoveSetTest, TransitionsAlignToTheirFootEvents) {
  struct Case {
    const char* what;
    int from, to;
    bool mirrored;
    std::vector<ZAnimResourceDesc::Event> events;
    float start, target, marker, end;  // expected; the record gives 0.3, 0.2, 0.7 and end 1
  };
  // Walk: 25 frames, blend 8. The transition animation has 11 frames (0..10).
  const Case cases[] = {
      {"stop, foot 2000 at 0", 1, 0, false, {{0, 2000, 0, ""}}, 0.5f, 0.2f, 0.7f, 1.0f},
      {"stop, foot 2001 at 0", 1, 0, false, {{0, 2001, 0, ""}}, 0.0f, 0.2f, 0.7f, 1.0f},
      {"stop mirrored, 2000", 1, 0, true, {{0, 2000, 0, ""}}, 0.0f, 0.2f, 0.7f, 1.0f},
      {"stop mirrored, 2001", 1, 0, true, {{0, 2001, 0, ""}}, 0.5f, 0.2f, 0.7f, 1.0f},
      {"stop, foot later", 1, 0, false, {{4, 2000, 0, ""}}, 0.3f, 0.2f, 0.7f, 1.0f},
      // Start, landing 2000 at frame 9: R = min(1 x 8, 9) = 8, U = 8/25; marker at frame 5.
      {"start, 2000 lands",
       0,
       1,
       false,
       {{5, 2002, 0, ""}, {9, 2000, 0, ""}},
       0.3f,
       0.5f - 0.32f,
       0.5f,
       0.1f},
      {"start, 2001 lands", 0, 1, false, {{9, 2001, 0, ""}}, 0.3f, 1.0f - 0.32f, 0.7f, 0.1f},
      // No landing foot: a 2001 at the last frame (10): R = 8, end (10 - 8) / 10.
      {"start, no foot", 0, 1, true, {}, 0.3f, 1.0f - 0.32f, 0.7f, 0.2f},
      // Mirrored (B) turns a landing 2000 into the other foot.
      {"start mirrored, 2000", 0, 1, true, {{9, 2000, 0, ""}}, 0.3f, 1.0f - 0.32f, 0.7f, 0.1f},
      // Moving to moving: start 0; landing 2001 at frame 3: R = min(0.5 x 8, 3) = 3, U = 3/25.
      {"change, 2001 lands", 1, 2, false, {{3, 2001, 0, ""}}, 0.0f, 1.0f - 0.12f, 0.7f, 0.0f},
      {"change, no foot", 1, 2, false, {}, 0.0f, 0.2f, 0.7f, 1.0f},
  };
  // Each case replaces the loaded animations, with ids now running from 1 to 4. The order matters:
  // load, put the set on the character again, then build the move set, whose builders look names
  // up to get ids.
  for (const Case& c : cases) {
    ZAnimResourceDesc d;
    ZAnimResourceDesc::AnimationSet set;
    set.name = "Sets\\Actor";
    // Unlike the fixture's Walk, this one has no events, so its foot phase measures as 0 instead
    // of 0.25.
    ZAnimResourceDesc::Animation walk = MoveSetCycleAnim("Walk", 25, 100.0f);
    // With 11 frames, an event at frame f lies at phase f / 10, which keeps the expected values
    // easy to work out by hand.
    ZAnimResourceDesc::Animation moving = MoveSetTurningRoot("Move", 11, 0.0f, 20.0f);
    moving.events = c.events;
    d.animations = {MoveSetCycleAnim("Stand", 20, 0.0f), walk, MoveSetCycleAnim("Run", 25, 250.0f), moving};
    for (int i = 0; i < 4; ++i) {
      set.slots.push_back({std::int16_t(i + 1), {{0, i}}});
      d.nameTable.push_back({d.animations[std::size_t(i)].name, std::int16_t(i + 1)});
    }
    d.sets.push_back(set);
    LoadAnimations(d);
    ASSERT_TRUE(body->SetAnimationSet("Sets\\Actor"));
    ZActorMoveSets::ClearMoveSets();
    ZMoveSet* ms = ThreeCycles();
    ms->m_nTransitions = 1;
    ZMoveSetTransition* t = ZActorMoveSets::AddMoveSetTransition(&ms->m_Transitions[0], std::uint8_t(c.from),
                                                                 std::uint8_t(c.to), "Move", 0.0f, 1.0f);
    // These are the record's own phases, 0.3, 0.2 and 0.7. Where the table expects one of them
    // unchanged, the events gave nothing to replace it.
    ZActorMoveSets::SetTransitionStartPhase(ZActorMoveSets::SetTransitionThirdValue(t, 0.7f), 0.3f);
    ZActorMoveSets::SetTransitionMirror(ZActorMoveSets::SetTransitionEndPhases(t, 0.2f, 1.0f), c.mirrored);
    Measure(*ms);
    EXPECT_NEAR(gait.m_TransitionPhases[0][0], c.start, 1e-5f) << c.what;
    EXPECT_NEAR(gait.m_TransitionPhases[0][1], c.target, 1e-5f) << c.what;
    EXPECT_NEAR(gait.m_TransitionPhases[0][2], c.marker, 1e-5f) << c.what;
    EXPECT_NEAR(gait.m_TransitionEndPhase[0], c.end, 1e-5f) << c.what;
  }
}

// Seconds are phase x (frames - 1) / 25: for 11 frames, 0.25 x 10 / 25 = 0.1. Values past one
// cycle wrap, so 1.5 acts as 0.5, yet exactly 1 stays 1 and is not folded to 0.
TEST(MoveSetPhases, PhaseAndSecondsConvertAtTwentyFiveFrames) {
  struct Case {
    float phase;
    int frames;
    float seconds;
  };
  const Case toSeconds[] = {{0.5f, 26, 0.5f}, {1.0f, 26, 1.0f}, {1.5f, 26, 0.5f}, {0.25f, 11, 0.1f}};
  for (const Case& c : toSeconds)
    EXPECT_NEAR(ZActorGaitTable::PhaseToSeconds(c.phase, c.frames), c.seconds, 1e-6f);
  // Here seconds are the input and phase the expected result. A single frame has no length, so any
  // time maps to phase 0 without a division.
  const Case toPhase[] = {{0.5f, 26, 0.5f}, {1.0f, 26, 1.0f}, {0.5f, 26, 1.5f}, {0.0f, 1, 3.0f}};
  for (const Case& c : toPhase)
    EXPECT_NEAR(ZActorGaitTable::SecondsToPhase(c.seconds, c.frames), c.phase, 1e-6f);
}

}  // namespace
}  // namespace vq
