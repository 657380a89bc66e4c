// The script natives over actors, through the character framework's actor hooks: walking with
// move sets, flag words and states, placement and group riding, walkers and paths, and that
// every one of them answers its neutral result for a stale ref, ref 0 and a geom of the wrong
// class.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "engine/ScriptInterfaces/natives/ZScriptEngineNatives.h"
#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "engine/geomsbase/kinds/ZBoxPrimitive.h"
#include "engine/geomsbase/kinds/ZCAMERA.h"
#include "engine/geomsextend/animation/controller/ZLnkAnimController.h"
#include "engine/geomsextend/arbiter/ZActionArbiter.h"
#include "engine/geomsextend/hands/ZCharacterVision.h"
#include "engine/geomsextend/registry/ZCharacterRegistrations.h"
#include "engine/boids/ZHumanBoid.h"
#include "engine/navigation/ZPathRequestBudget.h"
#include "engine/system/interface/ZSysInterface.h"
#include "tests/engine/geomsextend/actor/ActorTestScene.h"

namespace vq {
namespace {

using namespace scriptnatives;

// Shared helpers for the native tests: R turns a geom into the ref a native takes, WorldPosition
// reads back where a geom ended up, and Counter stands in for the path request budget's clock.
class ActorNativesTest : public test::ActorTest {
 protected:
  std::uint32_t R(const ZGEOM* geom) { return GetRefFromGeom(geom); }
  static ZVec3 WorldPosition(const ZGEOM* geom) {
    ZVec3 v;
    geom->GetWorldPosition(v);
    return v;
  }
  // Moves on by s_Step at each reading, so the span between two readings is a multiple of s_Step
  // and does not depend on the speed of the machine. It is static because the budget takes a plain
  // function pointer.
  static std::uint64_t Counter() { return s_Counter += s_Step; }
  static std::uint64_t s_Counter, s_Step;
};
// Static values outlive a single test, so a test that installs Counter sets the s_Step it needs
// itself.
std::uint64_t ActorNativesTest::s_Counter = 0, ActorNativesTest::s_Step = 1;

// Cycle 2 is kept from a distance of 65 on; at 64 the walk gets cycle 1 instead. The rows at 30
// show that a request for cycle 0 or 1 is left as it is on a short way.
TEST_F(ActorNativesTest, WalkToRunsOnlyWhenTheWayIsLongEnough) {
  const int n = WalkingMoveSet();
  const struct {
    float distance;
    int preferredCycle;
    int applied;
  } cases[] = {{64.0f, 2, 1}, {65.0f, 2, 2}, {30.0f, 0, 0}, {30.0f, 1, 1}};
  // Each actor walks a lane of its own: a goal another has reserved would be moved aside.
  float lane = 0.0f;
  // A new actor per row, so that no move set or speed is carried over from the row before.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.distance) + " " + std::to_string(c.preferredCycle));
    test::RecordingActor* a = MakeActor(ZVec3{lane, 0.0f, 0.0f});
    // The walk natives answer 2 when the walk is taken, 0 when the path request refuses it and 1
    // when the ref gives no actor. The goal has the actor's own x, so the way runs straight along
    // z and its length is c.distance.
    EXPECT_EQ(ActorWalkTo(R(a), lane, 0.0f, c.distance, 1.5f, n, c.preferredCycle), 2);
    // Moved on after the call, because lane is both the start and the goal x of this row; the next
    // actor then stands 400 further along x.
    lane += 400.0f;
    EXPECT_NEAR(a->GetBoid()->GetRemainingDistance(), c.distance, 1e-3f);
    EXPECT_EQ(a->m_MoveSetNr, n);
    EXPECT_EQ(a->m_PreferredState, c.applied);
    EXPECT_FLOAT_EQ(a->m_fMoveSpeedMultiplier, 1.5f);
    ZVec3 target{};
    ActorGetPathTarget(&target, R(a));
    EXPECT_FLOAT_EQ(target.z, c.distance);
  }
}

// The path is requested before speed and move set are applied to the actor, so a refusal has to
// leave all of them as the last accepted walk set them.
TEST_F(ActorNativesTest, AWalkTheRequestRefusesChangesNeitherSpeedNorMoveSet) {
  // Two move sets, so that the number on the actor tells which of the two walks was applied.
  const int first = WalkingMoveSet();
  const int second = WalkingMoveSet();
  test::RecordingActor* a = MakeActor();
  // From here on the budget measures with the fixture's counter, which makes the cost of a request
  // a number this test chooses.
  ZPathRequestBudget::Shared().SetCounter(&Counter);
  s_Step = 250000;  // one request spends the frame's budget
  // Moving the scene's clock starts a new frame with a fresh budget. The two walks below share
  // this frame: the first uses the budget up and the second is refused. The later steps of 10
  // renew it for the walks to the door and the box.
  scene->now += 10;
  EXPECT_EQ(ActorWalkTo(R(a), 0.0f, 0.0f, 300.0f, 1.5f, first, 1), 2);
  // Goal, multiplier, move set and cycle all differ from the accepted walk, so a value taken over
  // in spite of the refusal shows in the checks below.
  EXPECT_EQ(ActorWalkTo(R(a), 0.0f, 0.0f, 500.0f, 3.0f, second, 2), 0);
  EXPECT_EQ(a->m_MoveSetNr, first);
  EXPECT_EQ(a->m_PreferredState, 1);
  EXPECT_FLOAT_EQ(a->m_fMoveSpeedMultiplier, 1.5f);

  // Towards a geom: its position, facing against its forward axis at the end.
  scene->now += 10;
  test::TestGeom* door = MakeChild("Door", root);
  // The door is not turned, so its forward axis is +z and an actor that ends facing against it
  // looks along -z.
  door->SetPosition(ZVec3{0.0f, 0.0f, 200.0f});
  EXPECT_EQ(ActorWalkToGeom(R(a), R(door), 1.0f, second, 1), 2);
  EXPECT_EQ(a->m_MoveSetNr, second);
  ZVec3 target{};
  ActorGetPathTarget(&target, R(a));
  EXPECT_FLOAT_EQ(target.z, 200.0f);
  EXPECT_NEAR(a->GetEndDirection().z, -1.0f, 1e-5f);

  // Towards a box: a point inside it.
  ZSysInterface sys(nullptr);
  // A fixed seed makes the point picked in the box the same on each run, which the check against x
  // 0 below relies on.
  sys.SetRandomSeed(5, __FILE__, __LINE__);
  scene->now += 10;
  auto* box = static_cast<ZBoxPrimitive*>(MakeGeomOf(geomclass::ZBoxPrimitive.classConstant, "Yard"));
  ASSERT_TRUE(root->AddChild(box->GetBaseGeom(), 0));
  box->SetPosition(ZVec3{0.0f, 0.0f, 400.0f});
  // Half sizes around the position: the box spans x -50 to 50 and z 350 to 450.
  box->SetHalfSize(ZVec3{50.0f, 1.0f, 50.0f});
  EXPECT_EQ(ActorWalkToGeom(R(a), R(box), 1.0f, second, 1), 2);
  ActorGetPathTarget(&target, R(a));
  EXPECT_TRUE(BoxContainsPoint(R(box), target.x, target.y, target.z));
  EXPECT_NE(target.x, 0.0f) << "not the box's middle";

  // Cleared so that the count below covers the stop alone and not what the earlier walks sent.
  a->messages.clear();
  ActorStopPath(R(a));
  EXPECT_FALSE(a->HasRoute());
  // Checked before the loop, which would pass without testing anything if no such message had
  // come.
  ASSERT_EQ(a->Count(charmsg::PATHCANCELED.Id()), 1);
  for (const auto& m : a->messages) {
    if (m.first == charmsg::PATHCANCELED.Id()) {
      EXPECT_EQ(m.second, 3u) << "canceled by the script";
    }
  }
  // Stopping the path keeps the reservation; leaving the path finder is what gives it up. Without
  // this check the one after it could pass on an actor that never held a reservation.
  ASSERT_TRUE(a->m_Reservation.IsRegistered());
  ActorLeavePathFinder(R(a));
  EXPECT_FALSE(a->m_Reservation.IsRegistered());
}

// Checks that a flag setter changes its own bit and no other in both mask words, then that the
// state natives agree with each other and that head target, pose layer, material and hold pose
// reach the actor's fields.
TEST_F(ActorNativesTest, FlagWordsStatesAndHeadTarget) {
  test::RecordingActor* a = MakeActor();
  const std::uint32_t r = R(a);
  // One row per flag: the native behind a common on/off call, the word it writes and its bit. Bits
  // 13 and 17 have separate set and clear natives, which their rows join into one call.
  const struct {
    const char* name;
    std::function<void(bool)> set;
    std::uint32_t* word;
    std::uint32_t bit;
  } bits[] = {
      {"ActorSetMask2Bit0", [&](bool on) { ActorSetMask2Bit0(r, on); }, &a->m_Mask2, 1u << 0},
      {"ActorSetMask1Bit14", [&](bool on) { ActorSetMask1Bit14(r, on); }, &a->m_Mask1, 1u << 14},
      {"ActorSetMask1Bit18", [&](bool on) { ActorSetMask1Bit18(r, on); }, &a->m_Mask1, 1u << 18},
      {"ActorSetMask1Bit13", [&](bool on) { on ? ActorSetMask1Bit13(r) : ActorClearMask1Bit13(r); }, &a->m_Mask1, 1u << 13},
      {"ActorSetMask1Bit17", [&](bool on) { on ? ActorSetMask1Bit17(r) : ActorClearMask1Bit17(r); }, &a->m_Mask1, 1u << 17},
      {"ActorSetMask1Bit15", [&](bool on) { ActorSetMask1Bit15(r, on); }, &a->m_Mask1, 1u << 15},
      {"ActorSetMask1Bit2", [&](bool on) { ActorSetMask1Bit2(r, on); }, &a->m_Mask1, 1u << 2},
      {"ActorEnablePathMovement", [&](bool on) { ActorEnablePathMovement(r, on); }, &a->m_Mask1, 1u << 0},
  };
  for (const auto& b : bits) {
    // A new actor already has bits 0, 15 and 18 of m_Mask1 set, so for those the first "on"
    // changes nothing; "off" and the second "on" make sure that both directions are seen to work.
    for (const bool on : {true, false, true}) {
      const std::uint32_t mask1 = a->m_Mask1, mask2 = a->m_Mask2;
      b.set(on);
      EXPECT_EQ((*b.word & b.bit) != 0, on) << b.name;
      // The exclusive or leaves the bits that changed. The row's own bit is taken out for the word
      // it belongs to; for the other word nothing is taken out, so a change there fails. Switching
      // bit 14 on gives 0x4000, and masking with ~0x4000 leaves 0.
      EXPECT_EQ((a->m_Mask1 ^ mask1) & ~(b.word == &a->m_Mask1 ? b.bit : 0u), 0u) << b.name << ": another bit changed";
      EXPECT_EQ((a->m_Mask2 ^ mask2) & ~(b.word == &a->m_Mask2 ? b.bit : 0u), 0u) << b.name << ": another bit changed";
    }
  }
  ActorSetMask1Bit15(r, false);
  EXPECT_FALSE(ActorGetMask1Bit15(r));
  ActorSetMask1Bit15(r, true);
  EXPECT_TRUE(ActorGetMask1Bit15(r));

  // State 3 is neither dead, alive nor down, so all three questions answer false for it. The alive
  // row comes last, which leaves the actor alive for the rest of the test.
  const struct {
    void (*set)(std::uint32_t);
    int state;
  } states[] = {{&ActorSetStateDead, 2}, {&ActorSetState3, 3}, {&ActorSetStateOff, 0}, {&ActorSetStateAlive, 1}};
  for (const auto& s : states) {
    s.set(r);
    EXPECT_EQ(ActorGetState(r), s.state);
    EXPECT_EQ(a->m_ActorState, s.state);
    EXPECT_EQ(ActorIsDead(r), s.state == 2);
    EXPECT_EQ(ActorIsAlive(r), s.state == 1);
    EXPECT_EQ(GeomIsDown(r), s.state == 0);
  }

  ActorSetHeadTarget(r, R(hero));
  EXPECT_EQ(ActorGetHeadTarget(r), R(hero));
  EXPECT_EQ(a->m_rHeadTarget, R(hero));
  test::TestGeom* lamp = MakeChild("Lamp", root);
  lamp->SetPosition(ZVec3{1.0f, 2.0f, 3.0f});
  ActorSetPoseLayerToGeom(r, 2, R(lamp), 0.5f);
  // Layer 2 lies two records past the first limb layer. Slot 1 of the record holds the y of the
  // target, here the lamp's 2.
  const float* layer = a->GetController()->m_Records[ZLnkAnimController::kLimbLayerRecord + 2];
  EXPECT_FLOAT_EQ(layer[1], 2.0f);
  EXPECT_FLOAT_EQ(layer[ZLnkAnimController::kLimbLayerWeight], 0.5f);
  ActorSetMaterial(r, 77);
  EXPECT_EQ(a->m_rMaterial, 77u);
  // Natives name an animation by an id of 0 or more; -1 means that none was found.
  const std::int32_t rifle = AnimFind(r, "/Weapon/UB_HoldRifle");
  ASSERT_GE(rifle, 0);
  EXPECT_EQ(AnimFind(r, nullptr), -1) << "no name";
  EXPECT_EQ(AnimFindNamedEvent(r, rifle, nullptr), -1) << "no name";
  ActorSetHoldRifleAnimation(r, rifle);
  EXPECT_EQ(a->m_pAnimUBHoldRifle, AnimByName("/Weapon/UB_HoldRifle"));
  ActorSetHoldRifleAnimation(r, 0x12345);  // not an id: no pose
  EXPECT_EQ(a->m_pAnimUBHoldRifle, nullptr);
}

TEST_F(ActorNativesTest, WalkerSettingsAndScriptValuesOutOfRange) {
  const int n = WalkingMoveSet();
  test::RecordingActor* a = MakeActor();
  const std::uint32_t r = R(a);
  ZHumanBoid& walker = *a->GetBoid();

  ActorSetEndDistance(r, 40.0f);
  ActorSetPathNotifyNext(r, 120.0f);
  ActorSetBoidWeight(r, 3.0f);
  EXPECT_FLOAT_EQ(a->m_fEndDist, 40.0f);
  EXPECT_FLOAT_EQ(a->m_fPathNotifyNext, 120.0f);
  EXPECT_FLOAT_EQ(walker.m_Weight, 3.0f);
  ActorSetMoveSpeedMultiplier(r, 2.0f);
  ActorSetMoveSpeedMultiplier(r, std::numeric_limits<float>::quiet_NaN());
  EXPECT_FLOAT_EQ(a->m_fMoveSpeedMultiplier, 2.0f) << "not a number: ignored";
  ActorSetMoveSpeedMultiplier(r, -1.0f);
  ActorSetMoveSpeedMultiplier(r, 2000.0f);
  ActorSetEndDistance(r, std::numeric_limits<float>::quiet_NaN());
  EXPECT_FLOAT_EQ(a->m_fMoveSpeedMultiplier, 2.0f) << "below 0 or above 1000: refused";
  EXPECT_FLOAT_EQ(a->m_fEndDist, 40.0f) << "not a number: refused";

  // A negative distance means no stop point yet, so the call with 50 takes effect and the one with
  // 80 finds a stop point already there.
  walker.m_fPauseMovementAtDistance = -1.0f;
  ActorSetPauseMovementDistance(r, 50.0f);
  ActorSetPauseMovementDistance(r, 80.0f);
  EXPECT_NE(a->m_Mask2 & ZActor::kMask2StopAtStopPoint, 0u);
  EXPECT_FLOAT_EQ(walker.m_fPauseMovementAtDistance, 50.0f) << "a walker with a stop point keeps it";

  walker.m_ActualSpeed = 140.0f;
  EXPECT_FLOAT_EQ(ActorGetSpeed(r), 140.0f);
  EXPECT_FLOAT_EQ(ActorGetSpeedUnchecked(0, r), 140.0f);
  ActorSetWalkerState5(r);
  EXPECT_EQ(walker.m_eState, 5);
  // The steering point goes to the floor under the point given.
  ActorSetWalkerPosition(r, 7.0f, 8.0f, 9.0f);
  EXPECT_FLOAT_EQ(walker.GetPosition().x, 7.0f);
  EXPECT_FLOAT_EQ(walker.GetPosition().y, 0.0f);
  EXPECT_FLOAT_EQ(walker.GetPosition().z, 9.0f);

  // A moving walker's push (from a walker standing 20 beside it) does not count in the actor's
  // distance. Walkers push only for owners with a render entry: the actor stands as drawn (this
  // scene's renderer makes no entries) and gives the entry up at the end.
  struct Drawn {
    ZBaseGeom* record;
    // Runs on the early return of a failed ASSERT too, so the made-up entry 1 never stays on the
    // record when the scene is taken down.
    ~Drawn() { record->m_RenderEntry = 0; }
  } drawn{a->m_pBaseGeom};
  a->m_pBaseGeom->m_RenderEntry = 1;
  // The walker was sent to (7, 0, 9) above. It has to stand at its actor again for the other
  // walker to be 20 away from it.
  walker.MoveTo(WorldPosition(a));
  // State 5 was set above, and the walker of a new actor starts inactive; both are put into the
  // same state before the update that works out the push.
  walker.m_eState = ZBoid::kConstructed;
  const ZVec3 here = WorldPosition(a);
  test::RecordingActor* beside = MakeActor(ZVec3{here.x + 20.0f, here.y, here.z});
  beside->GetBoid()->m_eState = ZBoid::kConstructed;
  ZBoidList::Scene()->UpdateAll(1.0f / 30.0f);
  const ZVec2 push = walker.GetPush();
  ASSERT_FLOAT_EQ(push.x, -15.0f);  // (50 - 20) x 0.5 away from the other
  // Read after the update, so that the target below is measured from where the actor stands now.
  const ZVec3 at = WorldPosition(a);
  // The push's x and y are world x and z. Taking the push out of the actor's position adds it to
  // the offset towards the point: with a push of (-15, 0) the offset (60, 80) becomes (45, 80),
  // about 91.8 long.
  const float pushed = std::hypot(60.0f + push.x, 80.0f + push.y);
  const struct {
    float speed;
    float distance;
  } speeds[] = {{0.0f, 100.0f}, {2.0f, 100.0f}, {120.0f, pushed}};
  for (const auto& s : speeds) {
    walker.m_fSpeed = s.speed;
    EXPECT_NEAR(ActorDistanceToPoint(r, at.x + 60.0f, at.y, at.z + 80.0f), s.distance, 1e-3f) << s.speed;
  }

  a->ApplyMoveSet(n, 1, false);
  ActorSetMoveSet(r, 99, 1);  // no such move set: nothing changes
  ActorSetMoveSet(r, -1, 1);
  EXPECT_EQ(a->m_MoveSetNr, n);
  EXPECT_EQ(ActorGetMoveSetValue(r, n), 1);
  ActorSetMoveSetValue(r, n, 2);
  EXPECT_EQ(ActorGetMoveSetValue(r, n), 2);
  // Just below the table, just past the newest set and far outside. A read answers -1 there, so
  // the 5 written before it was not stored.
  for (int index : {-1, n + 1, 1 << 20}) {
    ActorSetMoveSetValue(r, index, 5);
    EXPECT_EQ(ActorGetMoveSetValue(r, index), -1) << index;
  }
}

TEST_F(ActorNativesTest, PlacementAndTurning) {
  test::RecordingActor* a = MakeActor();
  const std::uint32_t r = R(a);
  const ZVec3 place{10.0f, 0.0f, 20.0f}, east{1.0f, 0.0f, 0.0f};
  ZVec3 position, forward;
  ActorPlaceAtFacing(r, place.x, place.y, place.z, east.x, east.y, east.z);
  GeomGetTransform(r, &position, &forward);
  EXPECT_NEAR(position.x, 10.0f, 1e-3f);
  EXPECT_NEAR(forward.x, 1.0f, 1e-4f);
  ActorRotateYaw(r, 90.0f);
  GeomGetTransform(r, &position, &forward);
  EXPECT_NEAR(position.z, 20.0f, 1e-3f) << "turning keeps the place";
  // From facing +x a quarter turn ends on +z or -z; the absolute value accepts either direction of
  // turning.
  EXPECT_NEAR(std::fabs(forward.z), 1.0f, 1e-4f) << "a quarter turn";
  EXPECT_NEAR(forward.x, 0.0f, 1e-4f);
  ActorRotateYaw(r, std::numeric_limits<float>::quiet_NaN());
  GeomGetTransform(r, &position, &forward);
  EXPECT_NEAR(std::fabs(forward.z), 1.0f, 1e-4f) << "an angle that is not a number turns nothing";

  test::TestGeom* mark = MakeChild("Mark", root);
  mark->SetPosition(ZVec3{-40.0f, 0.0f, 5.0f});
  EXPECT_EQ(ActorPlaceAtGeom(r, R(mark)), 1);
  EXPECT_NEAR(WorldPosition(a).x, -40.0f, 1e-3f);
  // Ref 0 names no geom, so the answer is 0 for not placed, against 1 above.
  EXPECT_EQ(ActorPlaceAtGeom(r, 0), 0);

  // Setting a geom's facing moves a plain geom and leaves an actor where it is.
  const ZVec3 there{300.0f, 0.0f, 300.0f}, north{0.0f, 0.0f, 1.0f};
  GeomSetFacing(R(mark), &there, &north);
  EXPECT_NEAR(WorldPosition(mark).x, 300.0f, 1e-3f);
  GeomSetFacing(r, &there, &north);
  EXPECT_NEAR(WorldPosition(a).x, -40.0f, 1e-3f);
  // The actor's place is held by its geom, by the actor's own position and by its walker. All
  // three have to stay, or the walker would pull the actor away from where it is shown.
  EXPECT_NEAR(a->GetActorPosition().x, -40.0f, 1e-3f);
  EXPECT_NEAR(a->GetBoid()->GetPosition().x, -40.0f, 1e-3f);
}

TEST_F(ActorNativesTest, TheWayAheadEndsWhereTheWalkableAreasEnd) {
  // The floor's walkable box ends 2000 from the middle: a point beyond is cut short there.
  test::RecordingActor* a = MakeActor(ZVec3{0.0f, 0.0f, 100.0f});
  const std::uint32_t r = R(a);
  ZVec3 reach{};
  ActorReachableToward(&reach, r, 0.0f, 0.0f, 500.0f);
  EXPECT_NEAR(reach.z, 500.0f, 1e-3f) << "not blocked: the target itself";
  ActorReachableToward(&reach, r, 0.0f, 0.0f, 5000.0f);
  // The line is cut near the edge of the area and not exactly on it, hence the tolerance of 10. It
  // runs along z from the actor, so x stays 0.
  EXPECT_NEAR(reach.z, 2000.0f, 10.0f);
  EXPECT_NEAR(reach.x, 0.0f, 1e-3f);
}

// What moves between parents is hero, the group the actor belongs to; the actor stays a member of
// it throughout.
TEST_F(ActorNativesTest, AnActorRidesAGroupAndLeavesItWhereItIs) {
  test::RecordingActor* a = MakeActor();
  ZGROUP* lift = MakeGroup("Lift", root);
  lift->SetPosition(ZVec3{100.0f, 0.0f, 0.0f});
  test::TestGeom* spot = MakeChild("Spot", lift);
  spot->SetPosition(ZVec3{0.0f, 0.0f, 10.0f});

  // The actor's group becomes a child of the lift and takes the spot's local place. With the lift
  // at x 100 and the spot at z 10 inside it, that is (100, 0, 10) in the world.
  ActorAttachToGroup(R(a), R(lift), R(spot));
  EXPECT_EQ(hero->GetBaseGeom()->GetParentGroup(), lift);
  ZVec3 local;
  hero->GetBaseGeom()->GetPosition(local);
  EXPECT_NEAR(local.z, 10.0f, 1e-3f);
  // While riding, the group is not dynamic and the actor does not move along paths, so the lift
  // alone carries it. Detaching has to turn both on again.
  EXPECT_EQ(hero->GetBaseGeom()->GetFlags() & kGeomDynamic, 0u);
  EXPECT_EQ(a->m_Mask1 & ZActor::kMask1PathMovement, 0u);
  // Kept as the reference for the detach: the parent changes back to root while the world position
  // has to stay the same.
  const ZVec3 riding = WorldPosition(hero);
  EXPECT_NEAR(riding.x, 100.0f, 1e-3f);

  ActorDetachFromGroup(R(a), R(lift));
  EXPECT_EQ(hero->GetBaseGeom()->GetParentGroup(), root);
  const ZVec3 left = WorldPosition(hero);
  EXPECT_NEAR(left.x, riding.x, 1e-3f);
  EXPECT_NEAR(left.z, riding.z, 1e-3f);
  EXPECT_NE(hero->GetBaseGeom()->GetFlags() & kGeomDynamic, 0u);
  EXPECT_NE(hero->GetBaseGeom()->GetFlags() & kGeomRoaming, 0u);
  EXPECT_NE(a->m_Mask1 & ZActor::kMask1PathMovement, 0u);

  ActorAttachToGroup(R(a), R(spot), R(spot));  // not a group: nothing
  EXPECT_EQ(hero->GetBaseGeom()->GetParentGroup(), root);
}

// A vision link that keeps the last cone asked for and ignores the rest. A null seer means that no
// cone has been set.
class ConeRecorder final : public ICharacterVision {
 public:
  void AddCharacter(ZCTRLIKLNKOBJ&, std::uint16_t) override {}
  void UpdateCharacter(ZCTRLIKLNKOBJ&) override {}
  void RemoveCharacter(ZCTRLIKLNKOBJ&) override {}
  void SetVisionCone(ZGEOM& seer, float degrees) override {
    // The parameters hide the fields of the same names, hence this->.
    this->seer = &seer;
    this->degrees = degrees;
  }
  ZGEOM* seer = nullptr;
  float degrees = 0.0f;
};

TEST_F(ActorNativesTest, UserValuesClipPlanesAndTheVisionCone) {
  test::RecordingActor* a = MakeActor();
  auto* arbiter = static_cast<ZActionArbiter*>(MakeGeomOf(geomclass::ZActionArbiter.classConstant, "Guards"));
  ASSERT_NE(arbiter, nullptr);
  GeomSetUserValue(R(arbiter), 41);
  EXPECT_EQ(GeomGetUserValue(R(arbiter)), 41);
  EXPECT_EQ(arbiter->GetUserValue(), 41);
  GeomSetUserValue(R(a), 3);
  EXPECT_EQ(GeomGetUserValue(R(a)), -1) << "an actor carries no user value";

  auto* camera = static_cast<ZCAMERA*>(MakeGeomOf(geomclass::ZCAMERA.classConstant, "Cam"));
  ASSERT_NE(camera, nullptr);
  EXPECT_EQ(CameraActivateClipPlane(R(a)), 0) << "no main camera";
  const std::uint32_t cameraRef = R(camera);
  // The main camera is found through the level value "MainCamera", which holds a geom ref. The ref
  // is captured by value because the scene keeps the lookup beyond this call.
  scene->SetLevelIntLookup([cameraRef](const char* name, std::int32_t& value) {
    if (std::string(name) != "MainCamera") return false;
    value = std::int32_t(cameraRef);
    return true;
  });
  // The answer is 0 here as well as without a camera, so it is the camera's own list that shows
  // whether the plane was added.
  EXPECT_EQ(CameraActivateClipPlane(R(a)), 0);
  EXPECT_EQ(camera->m_ExtraClipPlaneIds[0], R(a));
  EXPECT_EQ(CameraActivateClipPlane(R(hero)), 0) << "a group is no linked object";
  EXPECT_EQ(camera->m_lNrExtraClipPlanes, 1u);
  CameraDeactivateClipPlane(R(a));
  EXPECT_EQ(camera->m_lNrExtraClipPlanes, 0u);

  ConeRecorder vision;
  // The link is global and vision is a local object, so the previous one is put back before the
  // test returns; otherwise the characters would keep a pointer to a destroyed object.
  ICharacterVision* previous = SetCharacterVision(&vision);
  // The refused call comes first, while seer is still null; after the accepted one a null could no
  // longer show the difference.
  ActorSetVisionCone(R(hero), 30.0f);
  EXPECT_EQ(vision.seer, nullptr);
  ActorSetVisionCone(R(a), 30.0f);
  EXPECT_EQ(vision.seer, a);
  EXPECT_FLOAT_EQ(vision.degrees, 30.0f);
  SetCharacterVision(previous);
}

// Calls the natives that answer a value with four kinds of ref that are not an actor, then the
// setters with three of them.
TEST_F(ActorNativesTest, EveryNativeAnswersNeutralForAStaleRefRefZeroOrAWrongClass) {
  test::RecordingActor* a = MakeActor();
  test::TestGeom* gone = MakeGeom("gone");
  // The ref is taken while the geom still exists; deleting the geom then makes it stale.
  const std::uint32_t stale = R(gone);
  ZGEOM::DeleteGeom(gone);
  test::TestGeom* plain = MakeChild("plain", root);
  const std::uint32_t place = R(plain), actor = R(a);
  const auto length = [](const ZVec3& v) { return double(std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z)); };
  // Answers of different types are brought to double so that one loop can compare them. Neutral is
  // not 0 throughout: the walk natives and ActorGetMask1Bit15 answer 1, the move set and user
  // values -1.
  struct Case {
    const char* name;
    std::function<double(std::uint32_t)> call;
    double neutral;
  };
  // The vectors start as (1, 1, 1), so a length of 0 proves that the native wrote a zero vector.
  // In the target row the actor is valid and the target is bad; a plain geom or the group would be
  // a proper target, so the stale ref takes their place.
  const Case cases[] = {
      {"ActorGetSpeedUnchecked", [&](std::uint32_t r) { return double(ActorGetSpeedUnchecked(0, r)); }, 0},
      {"ActorWalkTo", [&](std::uint32_t r) { return double(ActorWalkTo(r, 0, 0, 300, 1, 0, 1)); }, 1},
      {"ActorWalkToGeom", [&](std::uint32_t r) { return double(ActorWalkToGeom(r, place, 1, 0, 1)); }, 1},
      {"ActorWalkToGeom (target)", [&](std::uint32_t r) { return double(ActorWalkToGeom(actor, r == 0 || r == stale ? r : stale, 1, 0, 1)); }, 1},
      {"ActorIsRagdollActive", [&](std::uint32_t r) { return double(ActorIsRagdollActive(0, r)); }, 0},
      {"GeomIsDown", [&](std::uint32_t r) { return double(GeomIsDown(r)); }, 0},
      {"ActorIsDead", [&](std::uint32_t r) { return double(ActorIsDead(r)); }, 0},
      {"ActorIsAlive", [&](std::uint32_t r) { return double(ActorIsAlive(r)); }, 0},
      {"ActorGetState", [&](std::uint32_t r) { return double(ActorGetState(r)); }, 0},
      {"ActorGetHeadTarget", [&](std::uint32_t r) { return double(ActorGetHeadTarget(r)); }, 0},
      {"ActorGetMask1Bit15", [&](std::uint32_t r) { return double(ActorGetMask1Bit15(r)); }, 1},
      {"ActorPlaceAtGeom", [&](std::uint32_t r) { return double(ActorPlaceAtGeom(r, place)); }, 0},
      {"ActorIsOnFlaggedContactGeom", [&](std::uint32_t r) { return double(ActorIsOnFlaggedContactGeom(r)); }, 0},
      {"ActorGetSpeed", [&](std::uint32_t r) { return double(ActorGetSpeed(r)); }, 0},
      {"ActorGetMoveSetValue", [&](std::uint32_t r) { return double(ActorGetMoveSetValue(r, 0)); }, -1},
      {"GeomGetUserValue", [&](std::uint32_t r) { return double(GeomGetUserValue(r)); }, -1},
      {"CameraActivateClipPlane", [&](std::uint32_t r) { return double(CameraActivateClipPlane(r)); }, 0},
      {"ActorGetPathTarget", [&](std::uint32_t r) { ZVec3 v{1, 1, 1}; ActorGetPathTarget(&v, r); return length(v); }, 0},
      {"ActorReachableToward", [&](std::uint32_t r) { ZVec3 v{1, 1, 1}; ActorReachableToward(&v, r, 5, 0, 5); return length(v); }, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.call(stale), c.neutral) << c.name << " with a stale ref";
    EXPECT_EQ(c.call(0), c.neutral) << c.name << " with ref 0";
    EXPECT_EQ(c.call(place), c.neutral) << c.name << " with a plain geom";
    EXPECT_EQ(c.call(R(hero)), c.neutral) << c.name << " with the actor's group";
  }

  // Setters handed anything but an actor change nothing, the rows without a class test among
  // them.
  const ZVec3 before = WorldPosition(plain);
  // With the stale ref and 0 the calls have nothing to act on and must simply return. With the
  // plain geom they could do harm: its position is compared exactly below, and the live actor must
  // not have been made dead.
  for (const std::uint32_t r : {stale, std::uint32_t(0), place}) {
    ActorSetWalkerPosition(r, 1, 2, 3);
    ActorPlaceAtFacing(r, 1, 2, 3, 1, 0, 0);
    ActorRotateYaw(r, 45);
    ActorAttachToGroup(r, R(hero), place);
    ActorDetachFromGroup(r, R(hero));
    ActorSetMoveSet(r, 0, 1);
    ActorSetMoveSpeedMultiplier(r, 4);
    ActorSetPoseLayerToGeom(r, 1, place, 1);
    ActorStopPath(r);
    ActorLeavePathFinder(r);
    ActorSetStateDead(r);
    GeomSetUserValue(r, 9);
    CameraDeactivateClipPlane(r);
  }
  const ZVec3 after = WorldPosition(plain);
  EXPECT_EQ(after.x, before.x);
  EXPECT_EQ(after.z, before.z);
  EXPECT_EQ(a->m_ActorState, ZActor::kStateAlive);
}

}  // namespace
}  // namespace vq
