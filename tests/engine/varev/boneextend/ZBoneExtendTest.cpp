#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/eventsbase/services/ZEventValues.h"
#include "engine/geomsbase/buffers/ZMessagePayload.h"
#include "engine/varev/boneextend/ZBoneExtend.h"
#include "tests/engine/eventsbase/EventTestSupport.h"
#include "tests/engine/varev/VqDynamicsEntries.h"
#include "tests/support/VqFloorTriangles.h"

namespace vq {

// Keeps the "Fracture" records its geom hears (the payload lives only for the call).
class FractureListener final : public CBaseEvent<ZGEOM> {
 public:
  static std::vector<ZFractureRecord> heard;
  int OnMessage(std::uint16_t message, std::uint32_t data) override {
    if (message == eventvalues::MessageId("Fracture"))
      if (const ZFractureRecord* record = ZMessagePayload<ZFractureRecord>::Resolve(data))
        heard.push_back(*record);
    return 0;
  }
};
std::vector<ZFractureRecord> FractureListener::heard;
VQ_ROUTINE_CLASS(FractureListener, ZGEOM, TestFractureListener, 0, 0x20);

namespace {

class ZBoneExtendTest : public test::EventSceneTest {
 protected:
  void SetUp() override {
    FractureListener::heard.clear();
    holder = MakeSink("Holder");
    Start(holder, Create<FractureListener>("TestFractureListener"));
    holder->GetBaseGeom()->SetCenter(ZVec3{0, 0, 0});
    holder->GetBaseGeom()->SetSize(ZVec3{5, 5, 5});
    MoveHolder({0, 0, 0});
  }
  // A chain of 5 particles 20 apart hanging from the holder's centre (the pinned particle 0).
  void Build(ZBoneExtend& ext, std::uint16_t kind = 0, float stretch = 0.0f, std::uint32_t extra = 0,
             std::uint16_t bodies = 1) {
    const ZDynamicsExtendEntry e = test::ChainEntry(5, 20.0f, bodies, extra, kind, stretch);
    ASSERT_TRUE(ext.Init(e.desc, e.mappers));
  }
  void MoveHolder(ZVec3 at) {
    ZMat3 identity;
    ZMat3::SetIdentity(identity);
    holder->GetBaseGeom()->SetWorldTransform(identity, at);
  }
  int Heard(const char* message) {
    int n = 0;
    for (const auto& entry : test::MessageSink::log) n += entry.message == Id(message);
    return n;
  }
  static ZVec3 Pos(const ZBoneExtend& ext, std::uint16_t particle, std::uint16_t body = 0) {
    ZVec3 p;
    ext.GetSystem().GetBody(body).GetPosition(particle, p);
    return p;
  }

  test::TestGeom* holder = nullptr;
};

TEST_F(ZBoneExtendTest, UpdateRunsFixedStepsWithACappedBacklogAndSleepsWhenStill) {
  ZBoneExtend ext;
  Build(ext);
  EXPECT_FALSE(ext.Update(0, *holder, 0.1f));  // inactive until woken
  EXPECT_FALSE(ext.Update(1, *holder, 0.1f));  // no such body
  ext.WakeBody(0);
  EXPECT_TRUE(ext.Update(0, *holder, 0.2f));
  // Capped at 0.085 s: five steps of 1/60 s, the rest carried.
  EXPECT_NEAR(ext.GetBodyState(0)->accumulator, 0.085f - 5.0f / 60.0f, 1e-6f);

  // Every step below the sleep energy: ten steps stay awake, the eleventh sleeps.
  ext.SetSleepEnergy(1e30f);
  ext.GetBodyState(0)->accumulator = 0.0f;
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(ext.Update(0, *holder, 1.0f / 60.0f));
  EXPECT_TRUE(ext.GetBodyState(0)->active);
  EXPECT_EQ(ext.GetBodyState(0)->lowEnergySteps, 10);
  EXPECT_TRUE(ext.Update(0, *holder, 1.0f / 60.0f));
  EXPECT_FALSE(ext.GetBodyState(0)->active);
  EXPECT_FALSE(ext.Update(0, *holder, 1.0f / 60.0f));
  // Woken again, it starts afresh; with no sleep energy it never sleeps.
  ext.WakeBody(0);
  EXPECT_EQ(ext.GetBodyState(0)->lowEnergySteps, 0);
  ext.SetSleepEnergy(0.0f);
  for (int i = 0; i < 30; ++i) ext.Update(0, *holder, 1.0f / 60.0f);
  EXPECT_TRUE(ext.GetBodyState(0)->active);
}

// A holder gone where numbers do not reach (not finite, or far out of every body's range):
// the step is not kept, the body sleeps where it hung, and no bone record takes a value from
// it; operations handed points that are not numbers change nothing.
TEST_F(ZBoneExtendTest, AHolderOutOfRangePutsItsBodyToSleepWhereItHung) {
  const float nan = std::nanf("");
  for (const ZVec3 away : {ZVec3{nan, 0, 0}, ZVec3{0, -5e6f, 0}}) {
    SCOPED_TRACE(away.y);
    ZBoneExtend ext;
    Build(ext);
    ext.WakeBody(0)->visible = true;
    MoveHolder({0, 0, 0});
    for (int frame = 0; frame < 10; ++frame) ext.Update(0, *holder, 1.0f / 30.0f);
    const ZVec3 end = Pos(ext, 4);
    MoveHolder(away);
    EXPECT_TRUE(ext.Update(0, *holder, 1.0f / 30.0f));
    EXPECT_FALSE(ext.GetBodyState(0)->active);
    EXPECT_TRUE(ext.GetSystem().GetBody(0).IsWithinRange());
    EXPECT_EQ(Pos(ext, 4).y, end.y);
    std::vector<float> records(12 * 8, 0.0f);
    ZMat3 identity;
    ZMat3::SetIdentity(identity);
    // An object placed where no number says takes no pose.
    EXPECT_EQ(ext.ApplyToBoneRecords(0, records.data(), 8, identity, away), ZVec3::IsFinite(away));
    EXPECT_TRUE(ext.ApplyToBoneRecords(0, records.data(), 8, identity, ZVec3{0, 0, 0}));
    for (float f : records) ASSERT_TRUE(std::isfinite(f));
  }
  ZBoneExtend ext;
  Build(ext);
  std::uint16_t particle = 0;
  EXPECT_FALSE(ext.Grab(0, particle, ZVec3{nan, 0, 0}, 0.0f));
  ext.Blow(0, ZVec3{0, nan, 0});
  ext.ApplyImpulse(0, ZVec3{0, -40, 0}, ZVec3{0, 0, nan});
  EXPECT_TRUE(ext.GetSystem().GetBody(0).IsWithinRange());
}

TEST_F(ZBoneExtendTest, TheChainSwingsAfterItsHolderAndStopsOnTheFloor) {
  test::ScopedFloorTriangles floor(-100.0f);
  ZBoneExtend ext;
  Build(ext);
  ext.SetSleepEnergy(0.5f);
  ext.WakeBody(0);
  // The holder jumps sideways: the pinned particle follows, the rest swings after it.
  MoveHolder({60, 0, 0});
  float lowest = 0.0f;
  for (int frame = 0; frame < 30; ++frame) ext.Update(0, *holder, 1.0f / 30.0f);
  EXPECT_EQ(Pos(ext, 0).x, 60.0f);
  EXPECT_GT(Pos(ext, 4).x, 20.0f);
  EXPECT_EQ(Heard("Collision"), 0);
  // Lowered until the chain's end reaches below the floor: it stays on the floor.
  MoveHolder({60, -60, 0});
  for (int frame = 0; frame < 300 && ext.GetBodyState(0)->active; ++frame) {
    ext.Update(0, *holder, 1.0f / 30.0f);
    for (std::uint16_t i = 0; i < 5; ++i) lowest = std::min(lowest, Pos(ext, i).y);
  }
  EXPECT_GT(Heard("Collision"), 0);
  EXPECT_GT(lowest, -100.0f - 10.0f);
  EXPECT_NEAR(Pos(ext, 4).y, -100.0f + 4.0f, 1.0f);  // resting on its radius
  EXPECT_FALSE(ext.GetBodyState(0)->active);         // and asleep once still
  ASSERT_NE(ext.GetRuntime()->cache, nullptr);
  EXPECT_EQ(ext.GetRuntime()->cacheBody, 0);
}

TEST_F(ZBoneExtendTest, YankingTheEndTearsTheChainAndTellsTheHolder) {
  ZBoneExtend ext;
  Build(ext, 1, 0.3f, 2);
  std::uint16_t grabbed = 0;
  ASSERT_TRUE(ext.Grab(0, grabbed, {0, -85, 0}, 10.0f));
  EXPECT_EQ(grabbed, 4);
  ASSERT_TRUE(ext.MoveGrabbed(0, {0, -200, 0}, grabbed));
  const Varev::ZConstraintBody& body = ext.GetSystem().GetBody(0);
  ext.Update(0, *holder, 1.0f / 60.0f);
  ASSERT_EQ(FractureListener::heard.size(), 1u);
  const ZFractureRecord r = FractureListener::heard[0];
  EXPECT_EQ(r.geom, GetRefFromGeom(holder));
  // The bone of the split particle (mapper i drives bone i + 1 from particle i), and its motion.
  EXPECT_NE(body.GetLastTornParticle(), 0);
  EXPECT_EQ(r.bone, body.GetLastTornParticle() + 1u);
  EXPECT_EQ(r.velocity.y, body.GetLastTornVelocity().y);
  EXPECT_LT(r.velocity.y, 0.0f);
  EXPECT_EQ(body.GetExtraInUse(), 1);
  // Torn off, the rest of the chain hangs from the hand alone: pulled on, it tears no more.
  for (int i = 0; i < 30; ++i) {
    ext.MoveGrabbed(0, {0, -200.0f - 10.0f * float(i), 0}, grabbed);
    ext.Update(0, *holder, 1.0f / 60.0f);
  }
  EXPECT_EQ(FractureListener::heard.size(), 1u);
  EXPECT_EQ(body.GetExtraInUse(), 1);
  EXPECT_EQ(Pos(ext, 0).y, 0.0f);
  EXPECT_LT(Pos(ext, body.GetLastTornParticle()).y, -300.0f);  // went with the hand
}

TEST_F(ZBoneExtendTest, GrabMoveAndReleaseFindTheNearestParticleWithinReach) {
  ZBoneExtend ext;
  Build(ext);
  std::uint16_t p = 9;
  EXPECT_FALSE(ext.Grab(0, p, {200, -40, 0}, 10.0f));
  EXPECT_EQ(p, 0);
  EXPECT_FALSE(ext.GetBodyState(0)->active);
  ASSERT_TRUE(ext.Grab(0, p, {200, -41, 0}, 0.0f));  // no limit: the nearest
  EXPECT_EQ(p, 2);
  EXPECT_TRUE(ext.GetSystem().GetBody(0).IsPinned(2));
  EXPECT_TRUE(ext.GetBodyState(0)->active);
  EXPECT_EQ(Pos(ext, 2).x, 200.0f);
  EXPECT_TRUE(ext.MoveGrabbed(0, {210, -41, 0}, p));
  EXPECT_EQ(Pos(ext, 2).x, 210.0f);
  EXPECT_FALSE(ext.MoveGrabbed(0, {0, 0, 0}, 3));  // not grabbed
  EXPECT_FALSE(ext.ReleaseParticle(0, 0));
  EXPECT_TRUE(ext.ReleaseNearest(0, {210, -40, 0}, 5.0f));
  EXPECT_FALSE(ext.GetSystem().GetBody(0).IsPinned(2));
  EXPECT_TRUE(ext.GetSystem().GetBody(0).IsPinned(0));
  ext.ReleaseAll(0);
  EXPECT_FALSE(ext.GetSystem().GetBody(0).IsPinned(0));
}

TEST_F(ZBoneExtendTest, BonesFollowTheirParticlesAndTurnTowardsTheirChildren) {
  ZBoneExtend ext;
  ZDynamicsExtendEntry e = test::ChainEntry(5, 20.0f, 1, 0);
  e.mappers.boneMappers[4].bone = 0;  // particle 4 drives no bone
  ASSERT_TRUE(ext.Init(e.desc, e.mappers));
  // Particle 3 pulled aside: mapper 2's parent-to-particle direction is down, its
  // particle-to-child direction down and sideways.
  ext.GetSystem().GetBody(0).MoveParticle(3, {20, 0, 0}, true, true);
  std::vector<float> records(12 * 6, 0.0f);
  ZMat3 identity;
  ZMat3::SetIdentity(identity);
  for (int b = 0; b < 6; ++b) std::memcpy(&records[12 * b], &identity, sizeof identity);
  records[12 * 5 + 9] = 77.0f;
  const std::vector<float> before = records;
  const ZVec3 objectAt{10, 0, 0};
  EXPECT_FALSE(ext.ApplyToBoneRecords(0, records.data(), 6, identity, objectAt));  // not visible
  ext.GetBodyState(0)->visible = true;
  ASSERT_TRUE(ext.ApplyToBoneRecords(0, records.data(), 6, identity, objectAt));
  // Positions in the object's frame.
  EXPECT_EQ(records[12 * 4 + 9], 10.0f);  // bone 4 on particle 3 at x = 20
  EXPECT_EQ(records[12 * 4 + 10], -60.0f);
  EXPECT_EQ(records[12 * 1 + 9], -10.0f);  // bone 1 on the pinned particle 0
  EXPECT_EQ(records[12 * 5 + 9], 77.0f);   // no mapper drives bone 5
  // Bone 2 (mapper 1) has parent 0, which is none: its rotation stays.
  EXPECT_TRUE(std::equal(before.begin() + 12 * 2, before.begin() + 12 * 2 + 9, records.begin() + 12 * 2));
  // Bone 3 (mapper 2): its parent's rows (identity) turned by 45 degrees about Z.
  ZMat3 turned;
  std::memcpy(&turned, &records[12 * 3], sizeof turned);
  ZVec3 down{0, -1, 0}, image;
  ZMat3::InvRotateVec(image, down, turned);
  const float s = std::sqrt(0.5f);
  EXPECT_NEAR(image.x, s, 1e-5f);
  EXPECT_NEAR(image.y, -s, 1e-5f);
  EXPECT_NEAR(image.z, 0.0f, 1e-5f);
  // Bone 4 (mapper 3): down-and-sideways in, down-and-back out: turned the other way.
  std::memcpy(&turned, &records[12 * 4], sizeof turned);
  ZMat3::InvRotateVec(image, ZVec3{s, -s, 0}, turned);
  EXPECT_NEAR(image.x, -s, 1e-5f);
  EXPECT_NEAR(image.y, -s, 1e-5f);
  EXPECT_FALSE(ext.ApplyToBones(0, *holder));  // a geom that is no linked object
}

TEST_F(ZBoneExtendTest, ContactsImpulsesWindPushesAndLinks) {
  ZBoneExtend ext;
  Build(ext, 0, 0.0f, 0, 2);
  // Mappers 2 and 3 have a parent (mapper 1 has parent 0: none) and one child each.
  EXPECT_EQ(ext.ContactCount(), 2u);
  std::vector<ZBoneContact> contacts;
  ext.ComputeContacts(0, contacts);
  ASSERT_EQ(contacts.size(), 2u);
  EXPECT_EQ(contacts[0].bone, 4);
  EXPECT_FLOAT_EQ(contacts[0].value, 400.0f);
  Varev::ZConstraintBody& body = ext.GetSystem().GetBody(0);
  body.Pin(4);
  ext.ComputeContacts(0, contacts);
  EXPECT_EQ(contacts[1].value, 1.0f);
  body.Unpin(4);

  ext.Blow(0, {1, 0, 0});
  EXPECT_EQ(Pos(ext, 0).x, 0.0f);  // pinned
  EXPECT_EQ(Pos(ext, 3).x, 1.0f);
  EXPECT_TRUE(ext.GetBodyState(0)->active);
  ext.ApplyImpulse(0, {0, -81, 0}, {3, 0, 0});
  EXPECT_EQ(Pos(ext, 4).x, 7.0f);  // 1 + 3 × 2 / mass 1

  // A tall box over particle 2 pushes it sideways out of its capsule.
  test::TestGeom* box = MakeChild("Box", root);
  box->GetBaseGeom()->SetCenter(ZVec3{0, 0, 0});
  ZMat3 identity;
  ZMat3::SetIdentity(identity);
  box->GetBaseGeom()->SetWorldTransform(identity, ZVec3{-2, -40, 0});
  EXPECT_TRUE(ext.PushAway(0, *box, {5, 30, 5}));
  EXPECT_GT(Pos(ext, 2).x, 1.0f + 5.0f);
  box->GetBaseGeom()->SetWorldTransform(identity, ZVec3{500, 0, 0});
  EXPECT_FALSE(ext.PushAway(0, *box, {5, 30, 5}));

  // Bone 5 (particle 4) of body 0 tied to bone 1 (particle 0, pinned) of body 1.
  ext.Link(0, 5, &ext, 1, 1);
  ASSERT_NE(body.GetLink(), nullptr);
  EXPECT_EQ(body.GetLink()->ownParticle, 4);
  EXPECT_EQ(body.GetLink()->otherParticle, 0);
  ext.WakeBody(0);
  ext.Update(0, *holder, 1.0f / 60.0f);
  EXPECT_NEAR(ZVec3::Distance(Pos(ext, 4), Pos(ext, 0, 1)), 0.0f, 20.0f);
  ext.Link(0, 5, nullptr, 0, 0);
  EXPECT_EQ(body.GetLink()->state, -1.0f);
}

}  // namespace
}  // namespace vq
