// The actor: its defaults and registration, the off-screen throttle, states, view references,
// script upper-body animations, the weapon hold pose, applying move sets, and its saved state
// (a round trip, and damaged saves that fail the load instead of indexing out of range).
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "common/basic/ZLog.h"
#include "engine/geomsbase/buffers/ZGeomBuffer.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/geomsextend/actor/LocomotionStates.h"
#include "engine/geomsextend/animation/database/ZAnimDataBase.h"
#include "engine/geomsextend/arbiter/ZActionArbiter.h"
#include "engine/geomsextend/hands/ZCharacterVision.h"
#include "engine/geomsextend/registry/ZCharacterRegistrations.h"
#include "engine/boids/ZHumanBoid.h"
#include "engine/navigation/pf4/ZInterface.h"
#include "engine/serializerlib/ZPackedOutput.h"
#include "engine/serializerlib/ZPackedStream.h"
#include "engine/serializerlib/ZSaveGameFlags.h"
#include "tests/engine/geomsextend/actor/ActorTestScene.h"
#include "tests/engine/zstdlib/streams/StreamTestUtil.h"
#include "tests/support/VqTestSupport.h"

namespace vq {
namespace {

using test::ActorTest;
using test::RecordingActor;

class ActorStateOf final : public ZSerializable {
 public:
  explicit ActorStateOf(ZGEOM* object) : m_pObject(object) {}
  void Save(ISerializerStream* stream) override {
    RTP::SaveProperties(stream, m_pObject->GetPropertyDescriptor(), m_pObject);
  }
  void Load(ISerializerStream* stream) override {
    RTP::LoadProperties(stream, m_pObject->GetPropertyDescriptor(), m_pObject);
  }
  void Exchange(ISerializerStream* stream, bool writing) override { m_pObject->Exchange(stream, writing); }

 private:
  ZGEOM* m_pObject;
};

class ActorUnitTest : public ActorTest {
 protected:
  // With the fields the game's state writer adds to the format (the off-screen throttle).
  std::vector<std::uint8_t> Save(ZActor* actor) {
    ActorStateOf state(actor);
    test::VectorSink sink;
    ZPackedOutput out(&sink, nullptr, 1 | 2 | 8 | kSaveGameFields, 1, 0);
    out.BeginField(out.GetKeyId("Object"), kFieldObject);
    out.SerializeObject(state);
    out.EndField(kFieldObject);
    EXPECT_TRUE(out.Finish());
    return std::move(sink.bytes);
  }
  // As a game saved before the throttle was kept.
  std::vector<std::uint8_t> SaveWithoutThrottle(ZActor* actor) {
    ActorStateOf state(actor);
    return test::SaveObjectState(state);
  }
  bool Load(ZActor* actor, const std::vector<std::uint8_t>& bytes) {
    ActorStateOf state(actor);
    const bool streamOk = test::LoadObjectState(state, bytes);
    return streamOk && buffer->LastLoadSucceeded();
  }
};

TEST_F(ActorUnitTest, ConstructionAndInitSetTheDefaults) {
  RecordingActor* a = MakeActor(ZVec3{10.0f, 0.0f, 20.0f});
  ASSERT_NE(a, nullptr);
  EXPECT_TRUE(a->IsKindOf<ZLNKWHANDS>());
  EXPECT_STREQ(ZActor::StaticClassEntry().info.header.className, "ZActor");
  constexpr std::uint32_t bits =
      (1u << 0) | (1u << 7) | (1u << 15) | (1u << 18) | (1u << 19) | (1u << 20) | (1u << 23) | (1u << 24);
  EXPECT_EQ(a->m_Mask1 & ~(1u << 26), bits);
  EXPECT_EQ(a->m_Mask2, 0u);
  EXPECT_EQ(a->GetActorState(), ZActor::kStateAlive);
  EXPECT_EQ(a->m_iPathfinderDoorKeyMask, 0xFFFFFFFFu);
  EXPECT_EQ(a->m_lShootIntoGroundFlag, 32u);
  EXPECT_FLOAT_EQ(a->m_fGaitSpeed, 170.0f);
  EXPECT_FLOAT_EQ(a->m_fMoveSpeedMultiplier, 1.0f);
  EXPECT_EQ(a->m_MoveSetNr, 255);
  EXPECT_FLOAT_EQ(a->m_fUpdateInterval, -1.0f);
  EXPECT_EQ(a->GetBoid()->m_eState, ZBoid::kInactive);
  EXPECT_TRUE(a->m_PathObject.IsRegistered());
  EXPECT_EQ(a->m_PathObject.categoryKey, access->GetCategoryKey(2));
  EXPECT_EQ(ZBoidList::Scene()->GetCount(), 1);
  EXPECT_EQ(ZBoidList::Scene()->GetBoid(0), a->GetBoid());
  EXPECT_EQ(a->m_pAnimUBHoldRifle, AnimByName("/Weapon/UB_HoldRifle"));
  EXPECT_NE(a->m_rTrackLinkList, 0u);
  EXPECT_FLOAT_EQ(a->m_vStartPosition.x, 10.0f);
  EXPECT_FLOAT_EQ(a->GetBoid()->GetPosition().z, 20.0f);
  EXPECT_FLOAT_EQ(a->GetBoid()->GetTracker().z, 20.0f);

  test::ScopedAssertThrow asserts;
  EXPECT_THROW(a->SetMoveSpeedMultiplier(std::nanf("")), test::AssertionFailure);
  EXPECT_THROW(a->SetMoveSpeedMultiplier(INFINITY), test::AssertionFailure);
}

TEST_F(ActorUnitTest, OffscreenActorsUpdateAboutEveryHalfSecondStaggered) {
  // First updates in one frame: intervals 0.05 apart, the stagger wrapping after 0.5.
  ZActor::s_fOffscreenStagger = 0.35f;
  std::vector<ZActor*> actors;
  for (int i = 0; i < 4; ++i) actors.push_back(MakeActor());
  for (ZActor* a : actors) a->OnFrameUpdate();
  const float expected[] = {0.15f, 0.1f, 0.05f, 0.5f};
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(actors[std::size_t(i)]->m_fUpdateInterval, expected[i], 1e-5f) << i;
  EXPECT_NEAR(ZActor::s_fOffscreenStagger, 0.05f, 1e-5f);

  // Off screen: full updates about every half second; in view: every frame.
  ZActor* a = actors[3];
  std::vector<float> fulls;
  float now = 0.0f;
  for (int frame = 0; frame < 120; ++frame) {
    Tick(a, 1.0f / 30.0f);
    now += 34.0f / 1024.0f;
    if (a->m_Mask1 & ZActor::kMask1FullUpdate) fulls.push_back(now);
  }
  ASSERT_GE(fulls.size(), 7u);
  for (std::size_t i = 1; i < fulls.size(); ++i) {
    EXPECT_GT(fulls[i] - fulls[i - 1], 0.44f);
    EXPECT_LT(fulls[i] - fulls[i - 1], 0.56f);
  }
  a->m_pBaseGeom->m_Flags |= ZActor::kRecordInView;
  for (int frame = 0; frame < 5; ++frame) {
    Tick(a, 1.0f / 30.0f);
    EXPECT_TRUE(a->m_Mask1 & ZActor::kMask1FullUpdate);
  }
}

// An actor saved off screen between two full updates and loaded into another that has run on
// its own schedule makes its full updates in the frames the saved one does from then on; the
// class's stagger comes back as saved. A game saved without the throttle loads with the
// actor's own: a fresh actor's first update.
TEST_F(ActorUnitTest, AnActorLoadedOffScreenMakesItsFullUpdatesInTheSavedOnesFrames) {
  // Both on the scene's clock, one frame's step each frame (each has its own previous update).
  const auto frame = [&](std::initializer_list<ZActor*> actors) {
    scene->now += EngineTicks(1024 / 30);
    if (ZBoidList* boids = ZBoidList::Scene()) boids->UpdateAll(1.0f / 30.0f);
    for (ZActor* x : actors) x->OnFrameUpdate();
  };
  RecordingActor* a = MakeActor(ZVec3{-300.0f, 0.0f, 0.0f});
  RecordingActor* b = MakeActor(ZVec3{300.0f, 0.0f, 0.0f});
  for (int f = 0; f < 20; ++f) frame({a, b});
  ASSERT_FALSE(a->m_Mask1 & ZActor::kMask1FullUpdate) << "saved right after a full update";
  ZActor::s_fOffscreenStagger = 0.2f;
  const std::vector<std::uint8_t> bytes = Save(a);
  const std::vector<std::uint8_t> old = SaveWithoutThrottle(a);

  ZActor::s_fOffscreenStagger = 0.4f;
  ASSERT_TRUE(Load(b, bytes));
  EXPECT_FLOAT_EQ(ZActor::s_fOffscreenStagger, 0.2f);
  std::vector<int> savedFulls, loadedFulls;
  for (int f = 0; f < 40; ++f) {
    frame({a, b});
    if (a->m_Mask1 & ZActor::kMask1FullUpdate) savedFulls.push_back(f);
    if (b->m_Mask1 & ZActor::kMask1FullUpdate) loadedFulls.push_back(f);
  }
  EXPECT_GE(savedFulls.size(), 2u);
  EXPECT_EQ(loadedFulls, savedFulls);
  EXPECT_FLOAT_EQ(b->m_fUpdateAccum, a->m_fUpdateAccum);
  EXPECT_FLOAT_EQ(b->m_fUpdateInterval, a->m_fUpdateInterval);

  RecordingActor* c = MakeActor();
  ASSERT_TRUE(Load(c, old));
  EXPECT_FLOAT_EQ(c->m_fUpdateInterval, -1.0f);
  frame({c});
  EXPECT_TRUE(c->m_Mask1 & ZActor::kMask1FullUpdate) << "an older game's actor starts with a first update";
}

// The action arbiter counts an actor as one of its guards while the actor is not down.
TEST_F(ActorUnitTest, TheArbiterSeesAnActorWhileItIsNotDown) {
  RecordingActor* a = MakeActor();
  const struct {
    std::int8_t state;
    bool active;
  } cases[] = {{ZActor::kStateAlive, true}, {ZActor::kStateDead, true}, {ZActor::kStateDown, false}};
  for (const auto& c : cases) {
    a->SetActorState(c.state);
    EXPECT_EQ(ZActionArbiter::IsActiveActor(a), c.active) << int(c.state);
  }
  EXPECT_FALSE(ZActionArbiter::IsActiveActor(hero)) << "the actor's group is no actor";
}

TEST_F(ActorUnitTest, WhatTheActorHearsBecomesItsActionProgram) {
  RecordingActor* a = MakeActor(ZVec3{10.0f, 0.0f, 20.0f});
  // It hears with its head.
  const ZVec3 ear = a->GetEarPosition();
  EXPECT_GT(ear.y, 100.0f);
  EXPECT_NEAR(ear.x, 10.0f, 50.0f);
  EXPECT_NEAR(ear.z, 20.0f, 50.0f);

  const ZHeardNoise heard[] = {{{1, 2, 3}, 4, 50.0f, 0x101, 0, 0x202}, {{-5, 0, 7}, 9, 80.0f, 0x303, 0, 0}};
  a->HearNoises(heard, 2);
  ASSERT_EQ(a->program.size(), 2u);
  auto bits = [](float f) { return std::bit_cast<std::uint32_t>(f); };
  EXPECT_EQ(a->program[0], (std::vector<std::uint32_t>{bits(1), bits(2), bits(3), 4, 0x101, 0x202}));
  EXPECT_EQ(a->program[1], (std::vector<std::uint32_t>{bits(-5), bits(0), bits(7), 9, 0x303, 0}));
  EXPECT_EQ(a->Count(ZActor::kMsgActionProgramElement), 2);

  // Its ear geoms are the members of the group its path value names.
  ZGEOM* ears[4];
  EXPECT_EQ(a->GetEarGeoms(ears, 4), 0);
  ZGROUP* group = MakeGroup("Ears", root);
  ZGEOM* left = MakeChild("left", group);
  ZGEOM* right = MakeChild("right", group);
  a->pathValue = std::int32_t(Ref(group));
  ASSERT_EQ(a->GetEarGeoms(ears, 4), 2);
  EXPECT_TRUE((ears[0] == left && ears[1] == right) || (ears[0] == right && ears[1] == left));
  EXPECT_EQ(a->GetEarGeoms(ears, 1), 1) << "no more than there is room for";
  a->pathValue = std::int32_t(Ref(left));
  EXPECT_EQ(a->GetEarGeoms(ears, 4), 0) << "a geom that is no group";

  EXPECT_FALSE(a->IsOutOfHearing());
  a->SetOutOfHearing(true);
  EXPECT_TRUE(a->IsOutOfHearing());
}

TEST_F(ActorUnitTest, StatesMoveOnlyThroughSetActorState) {
  RecordingActor* a = MakeActor();
  EXPECT_EQ(a->SetActorState(ZActor::kStateDead), ZActor::kStateAlive);
  EXPECT_TRUE(a->IsDead());
  EXPECT_FALSE(a->GetMask1Bit19());
  // Killing the dead does nothing: an animation started since keeps playing.
  a->PlayAnimationDefault(AnimByName("Full"), 0);
  a->Kill();
  EXPECT_TRUE(a->IsAnimationPlaying(AnimByName("Full")));
  a->SetActorState(ZActor::kStateAlive);
  a->Kill();
  EXPECT_FALSE(a->IsAnimationPlaying(AnimByName("Full")));

  struct Case {
    std::int8_t from;
    std::int8_t after;
  };
  const Case revive[] = {{ZActor::kStateDead, ZActor::kStateAlive},
                         {ZActor::kStateDown, ZActor::kStateDown},
                         {ZActor::kStateGame3, ZActor::kStateAlive}};
  for (const Case& c : revive) {
    a->SetActorState(c.from);
    a->EnsureAliveUnlessDown();
    EXPECT_EQ(a->GetActorState(), c.after) << int(c.from);
  }
  a->SetActorState(ZActor::kStateAlive);
  EXPECT_TRUE(a->GetMask1Bit19());
  EXPECT_FALSE(a->IsDown());
  a->SetStateDownCallback(1, 2, 3, 4);
  EXPECT_TRUE(a->IsDown());
  EXPECT_FALSE(a->m_Reservation.IsRegistered());
}

// The characters' vision link, recording what the actor asks of it.
class VisionCalls final : public ICharacterVision {
 public:
  VisionCalls() : previous(SetCharacterVision(this)) {}
  ~VisionCalls() override { SetCharacterVision(previous); }
  void AddCharacter(ZCTRLIKLNKOBJ& c, std::uint16_t kind) override { calls.push_back({"add", &c, kind}); }
  void UpdateCharacter(ZCTRLIKLNKOBJ& c) override { calls.push_back({"update", &c, 0}); }
  void RemoveCharacter(ZCTRLIKLNKOBJ& c) override { calls.push_back({"remove", &c, 0}); }
  struct Call {
    std::string what;
    ZCTRLIKLNKOBJ* who;
    std::uint16_t kind;
    bool operator==(const Call&) const = default;
  };
  std::vector<Call> calls;
  ICharacterVision* previous;
};

// An alive actor is no seeable; a dead one enters the vision as a body, and leaves it when it
// comes alive again. Other states leave the entry as it is.
TEST_F(ActorUnitTest, DeadActorsEnterTheVisionAsBodiesAndLeaveItAlive) {
  VisionCalls vision;
  RecordingActor* a = MakeActor();
  a->SetActorState(ZActor::kStateDead);
  a->SetActorState(ZActor::kStateDown);
  a->SetActorState(ZActor::kStateGame3);
  a->SetActorState(ZActor::kStateAlive);
  const std::vector<VisionCalls::Call> expected{{"add", a, ICharacterVision::kKindBody}, {"remove", a, 0}};
  EXPECT_TRUE(vision.calls == expected) << vision.calls.size();
}

// A body moving on its own keeps its vision entry current from the actor's frame update, every
// half second, whether the actor is alive and throttled off screen or dead.
TEST_F(ActorUnitTest, FrameUpdatesRefreshTheVisionEntryOfABodyInMotion) {
  for (bool dead : {false, true}) {
    SCOPED_TRACE(dead ? "dead" : "alive, off screen");
    VisionCalls vision;
    RecordingActor* a = MakeActor();
    if (dead) a->SetActorState(ZActor::kStateDead);
    a->m_nVisionIndex = 7;
    a->OnRagdollStarted();
    ASSERT_TRUE(a->m_bInMotion);
    vision.calls.clear();
    // 1.2 s of frames: refreshed after the first and the second half second.
    for (int frame = 0; frame < 36; ++frame) Tick(a, 1.0f / 30.0f);
    const std::vector<VisionCalls::Call> updates(2, {"update", a, 0});
    EXPECT_TRUE(vision.calls == updates) << vision.calls.size();
  }
}

TEST_F(ActorUnitTest, ViewReferencesShowTheActorWhileAViewHoldsIt) {
  RecordingActor* a = MakeActor();
  ZBaseGeom* record = a->m_pBaseGeom;
  auto send = [&](const ZMessageId& message) { a->HandleMessage(message.Id(), 0, nullptr); };
  send(charmsg::EnterView);
  send(charmsg::EnterView);
  send(charmsg::LeaveView);
  EXPECT_EQ(a->m_nVisibleRefs, 1);
  EXPECT_FALSE(record->m_Flags & kGeomHidden);
  send(charmsg::LeaveView);
  EXPECT_TRUE(record->m_Flags & kGeomHidden);
  send(charmsg::LeaveView);  // no reference left: nothing
  EXPECT_EQ(a->m_nVisibleRefs, 0);
  send(charmsg::EnterView);
  EXPECT_FALSE(record->m_Flags & kGeomHidden);
  // Hidden by something else: a view does not show it, nor does its leaving hide it twice.
  send(charmsg::LeaveView);
  a->SetHidden(false);
  a->SetHidden(true);
  send(charmsg::EnterView);
  EXPECT_FALSE(record->m_Flags & kGeomHidden);  // the views had hidden it last
  send(charmsg::LeaveView);
  RecordingActor* b = MakeActor();
  b->SetHidden(true);
  b->HandleMessage(charmsg::EnterView.Id(), 0, nullptr);
  EXPECT_TRUE(b->m_pBaseGeom->m_Flags & kGeomHidden);

  test::ScopedAssertThrow asserts;
  EXPECT_THROW(send(charmsg::PathResponse), test::AssertionFailure);
}

TEST_F(ActorUnitTest, ScriptUpperBodyAnimationsPlayToTheirEndOnce) {
  RecordingActor* a = MakeActor();
  EXPECT_EQ(a->PlayScriptUBAnim(AnimByName("Full"), 1.0f, false), 0);
  EXPECT_EQ(a->PlayScriptUBAnim(nullptr, 1.0f, false), 0);
  EXPECT_FALSE(a->HasScriptUBAnim());
  const std::int32_t id = a->PlayScriptUBAnim(AnimByName("UBWave"), 1.3f, true);
  ASSERT_NE(id, 0);
  EXPECT_TRUE(a->m_Mask1 & ZActor::kMask1ScriptUBMirror);
  EXPECT_FLOAT_EQ(a->m_fScriptUBAnimPitch, 1.3f);
  a->m_pBaseGeom->m_Flags |= ZActor::kRecordInView;
  // 10 frames last 0.4 s.
  for (int frame = 0; frame < 20; ++frame) Tick(a, 0.05f);
  EXPECT_EQ(a->Count(ZActor::kMsgScriptUBAnimEnded), 1);
  EXPECT_FALSE(a->HasScriptUBAnim());
  EXPECT_EQ(a->m_nCurrentScriptUBAnimID, 0);

  // Looping: it keeps playing; stopping reports its id once.
  const std::int32_t loop = a->PlayScriptUBAnim(AnimByName("UBWave"), 1.0f, false);
  a->m_Mask1 |= ZActor::kMask1ScriptUBLoop;
  for (int frame = 0; frame < 20; ++frame) Tick(a, 0.05f);
  EXPECT_TRUE(a->HasScriptUBAnim());
  EXPECT_EQ(a->StopScriptUBAnim(), loop);
  EXPECT_EQ(a->StopScriptUBAnim(), 0);
  EXPECT_EQ(a->Count(ZActor::kMsgScriptUBAnimEnded), 2);
  EXPECT_FALSE(a->m_Mask1 & (ZActor::kMask1ScriptUBLoop | ZActor::kMask1ScriptUBMirror));
}

TEST_F(ActorUnitTest, LongWeaponsGiveTheRifleHoldPose) {
  RecordingActor* a = MakeActor();
  ZItemWeapon* gun = MakeWeapon("Gun", 5, 5);
  ASSERT_NE(gun, nullptr);
  struct Case {
    WEAPONTYPE type;
    bool rifle;
  };
  const Case cases[] = {{WT_PUMPGUN, true}, {WT_RIFLE, true},       {WT_SUBMACHINEGUN, true},
                        {WT_SHOTGUN, true}, {WT_MACHINEGUN, false}, {WT_PISTOL, false}};
  for (const Case& c : cases) {
    gun->GetWeaponTemplate()->m_WeaponType = c.type;
    bool hold = true;
    const Animation::Header* pose = a->GetWeaponHoldAnimation(gun, nullptr, hold);
    EXPECT_EQ(pose, c.rifle ? AnimByName("/Weapon/UB_HoldRifle") : nullptr) << int(c.type);
    EXPECT_FALSE(hold);
  }
  bool hold = true;
  EXPECT_EQ(a->GetWeaponHoldAnimation(nullptr, gun, hold), nullptr);  // only the right hand counts
  ZItem* box = MakeItem("Box", IH_ONEHANDED, ITEMSIZE_SMALL);
  EXPECT_EQ(a->GetWeaponHoldAnimation(box, nullptr, hold), nullptr);
  EXPECT_TRUE(hold);
}

TEST_F(ActorUnitTest, ApplyingAMoveSetMeasuresItAndReapplyingKeepsTheGait) {
  const int n = WalkingMoveSet();
  RecordingActor* a = MakeActor();
  a->ApplyMoveSet(n, 1, false);
  EXPECT_EQ(a->m_MoveSetNr, n);
  EXPECT_EQ(a->m_PreferredState, 1);
  EXPECT_FLOAT_EQ(a->m_fGaitSpeed, 100.0f);
  EXPECT_FLOAT_EQ(a->m_fMaxCycleSpeed, 250.0f);
  EXPECT_NEAR(a->m_fShortestTransition, 35.0f, 0.01f);
  EXPECT_EQ(a->GetGaitMode(), ZActor::kGaitStanding);
  EXPECT_FLOAT_EQ(a->GetBoid()->m_fMaxSpeed, 100.0f);

  // Unchanged: the variation and the running gait stay; the preferred cycle is renewed.
  a->m_VariationSeed = 0.625f;
  a->m_GaitWord = ZActor::kGaitMoving;
  a->ApplyMoveSet(n, 2, false);
  EXPECT_FLOAT_EQ(a->m_VariationSeed, 0.625f);
  EXPECT_EQ(a->GetGaitMode(), ZActor::kGaitMoving);
  EXPECT_EQ(a->m_PreferredState, 2);
  EXPECT_FLOAT_EQ(a->m_fGaitSpeed, 250.0f);
  // A standing (speed 0) or invalid preferred cycle falls back to the default cycle.
  a->ApplyMoveSet(n, 0, false);
  EXPECT_EQ(a->m_PreferredState, 1);
  a->ApplyMoveSet(n, 7, false);
  EXPECT_EQ(a->m_PreferredState, 1);

  // Turning variants of the preferred cycle give their own speed.
  ZMoveSet* set = ZActorMoveSets::GetMoveSet(n);
  ZActorMoveSets::SetCycleBaseCycle(ZActorMoveSets::SetCycleTurnKey(&set->m_Cycles[2], 1), 1);
  EXPECT_FLOAT_EQ(a->GetGaitSpeed(set, 1), 250.0f);
  EXPECT_FLOAT_EQ(a->GetGaitSpeed(set, 2), 100.0f);  // none: the default gait speed
  EXPECT_FLOAT_EQ(a->GetGaitSpeed(set, 0), 100.0f);

  test::ScopedAssertThrow asserts;
  EXPECT_THROW(a->ApplyMoveSet(n + 1, 1, false), test::AssertionFailure);
}

TEST_F(ActorUnitTest, SavedStateRoundTrips) {
  const int n = WalkingMoveSet();
  RecordingActor* a = MakeActor(ZVec3{30.0f, 0.0f, 40.0f});
  a->SetMoveSpeedMultiplier(1.5f);
  a->ApplyMoveSet(n, 1, false);
  a->m_VariationSeed = 0.25f;
  a->m_Mask1 |= ZActor::kMask1Game9;
  a->m_Mask2 = 2;
  a->Kill();
  a->SynchroniseProgram();  // the dead program runs
  a->m_iPathfinderDoorKeyMask = ZActor::KEYMASK_DoorKeyA | ZActor::KEYMASK_KeyCardB;
  a->m_ContactNormal = ZVec3{0.0f, 1.0f, 0.0f};
  a->m_fPathNotifyNext = -300.0f;
  a->SetEndAction(6);
  a->BuildProgram();
  const std::int32_t id = a->PlayScriptUBAnim(AnimByName("UBWave"), 0.75f, false);
  a->m_fScriptUBAnimToPlayPrct = 0.5f;
  a->SetHeadTargetGeom(GetRefFromGeom(root));
  const std::vector<std::uint8_t> bytes = Save(a);

  RecordingActor* b = MakeActor(ZVec3{30.0f, 0.0f, 40.0f});
  ASSERT_TRUE(Load(b, bytes));
  EXPECT_EQ(b->m_Mask1, a->m_Mask1 | 0u);
  EXPECT_EQ(b->m_Mask2, 2u);
  EXPECT_TRUE(b->IsDead());
  EXPECT_EQ(b->m_Action0, ZActor::kProgramDead);
  EXPECT_EQ(b->m_iPathfinderDoorKeyMask, a->m_iPathfinderDoorKeyMask);
  EXPECT_FLOAT_EQ(b->m_ContactNormal.y, 1.0f);
  EXPECT_FLOAT_EQ(b->m_fPathNotifyNext, -300.0f);
  EXPECT_FLOAT_EQ(b->m_fMoveSpeedMultiplier, 1.5f);
  EXPECT_EQ(b->m_iProgramQueSize, 2);
  EXPECT_EQ(b->GetProgramEntry(0).m_Program, 6);
  EXPECT_EQ(b->GetProgramEntry(1).m_Program, ZActor::kProgramIdle);
  EXPECT_EQ(b->m_MoveSetNr, n);  // applied again
  EXPECT_FLOAT_EQ(b->m_VariationSeed, 0.25f);
  EXPECT_FLOAT_EQ(b->m_fGaitSpeed, 100.0f);
  EXPECT_EQ(b->m_pScriptUBAnimToPlay, AnimByName("UBWave"));
  EXPECT_EQ(b->m_nCurrentScriptUBAnimID, id);
  EXPECT_FLOAT_EQ(b->m_fScriptUBAnimToPlayPrct, 0.5f);
  EXPECT_FLOAT_EQ(b->m_fScriptUBAnimPitch, 0.75f);
  EXPECT_EQ(b->m_rHeadTarget, GetRefFromGeom(root));
  EXPECT_TRUE(b->m_pBaseGeom->m_Flags & ZActor::kRecordAfterLoad);
  // Saving the loaded actor gives the same bytes.
  EXPECT_EQ(Save(b), bytes);
}

// A loaded actor's group stands where it stood before the actor was read, to the bit: under a
// turned and moved group, or a stretched one (as a damaged state may leave it), whose world
// transform does not lead back to the same local one.
TEST_F(ActorUnitTest, ALoadPutsTheGroupBackToTheBit) {
  ZMat3 turned, stretched;
  ZMat3::SetIdentity(turned);
  ZMat3::SetIdentity(stretched);
  const float c = std::cos(0.3f), s = std::sin(0.3f);
  turned.row0 = {c, 0.0f, -s};
  turned.row2 = {s, 0.0f, c};
  stretched.row0 = {2.0f, 0.0f, 0.0f};
  stretched.row1 = {0.0f, 0.5f, 0.0f};
  stretched.row2 = {0.0f, 0.0f, 3.0f};
  for (const ZMat3* above : {&turned, &stretched}) {
    SCOPED_TRACE(above == &turned ? "turned" : "stretched");
    ZGROUP* raft = MakeGroup("Raft", root);
    raft->SetMatrixAndPosition(*above, ZVec3{1234.567f, 89.1f, -55.5f});
    RecordingActor* a = MakeActor(ZVec3{30.1f, 0.7f, 40.3f}, raft);
    const std::vector<std::uint8_t> bytes = Save(a);
    RecordingActor* b = MakeActor(ZVec3{30.1f, 0.7f, 40.3f}, raft);
    const ZMat3 rotation = hero->m_pBaseGeom->m_mRotation;
    const ZVec3 position = hero->m_pBaseGeom->m_vPosition;
    ASSERT_TRUE(Load(b, bytes));
    EXPECT_EQ(std::memcmp(&hero->m_pBaseGeom->m_vPosition, &position, sizeof position), 0);
    EXPECT_EQ(std::memcmp(&hero->m_pBaseGeom->m_mRotation, &rotation, sizeof rotation), 0);
  }
}

// A route of 199 waypoints (the most a route holds), more than a byte can index: one
// follow-path entry over all of them, walked out of view; saved on the way (its next target
// past 127, the walker between two waypoints) and loaded into another actor, which walks on
// to the end.
TEST_F(ActorUnitTest, ALongRouteIsWalkedSavedAndLoaded) {
  constexpr int kWaypoints = ZNavPath::kMaxWaypoints;
  RecordingActor* a = MakeActor();
  a->m_Mask1 &= ~(ZActor::kMask1PathDoneMsgSent | ZActor::kMask1PathNotifyMsgSent);
  std::vector<ZVec3> points;
  for (int i = 0; i < kWaypoints; ++i) points.push_back(ZVec3{0.0f, 0.0f, 10.0f * float(i)});
  GiveRoute(a, points);
  a->m_vEndPos = ZVec3{0.0f, 0.0f, 10.0f * (kWaypoints - 1)};
  a->BuildProgram();
  ASSERT_EQ(a->m_iProgramQueSize, 2);
  EXPECT_EQ(a->GetProgramEntry(0).m_StartIndex, 0);
  EXPECT_EQ(a->GetProgramEntry(0).m_EndIndex, kWaypoints - 1);
  a->m_Action0 = ZActor::kProgramFollowPath;
  Locomotion::GetState(ZActor::kProgramFollowPath)->Enter(*a, true);
  ++a->m_iQuePos;
  for (int frame = 0; frame < 1000 && a->m_iNextPathTarget <= 150; ++frame) Tick(a, 1.0f / 30.0f);
  ASSERT_GT(a->m_iNextPathTarget, 150);
  ASSERT_TRUE(a->HasRoute());
  const std::vector<std::uint8_t> bytes = Save(a);

  RecordingActor* b = MakeActor();
  ASSERT_TRUE(Load(b, bytes));
  // The saved actor stands still from here on, out of the other's way.
  a->GetBoid()->m_eState = ZBoid::kInactive;
  EXPECT_EQ(b->m_iNextPathTarget, a->m_iNextPathTarget);
  EXPECT_EQ(b->m_Action0, ZActor::kProgramFollowPath);
  // The route came back in the path finder's pool, waypoint for waypoint.
  ASSERT_EQ(b->GetPath().GetSize(), kWaypoints);
  EXPECT_NE(b->GetPath().GetStorage(), a->GetPath().GetStorage());
  EXPECT_FLOAT_EQ(b->GetPath().GetCost(), a->GetPath().GetCost());
  for (int i = 0; i < kWaypoints; ++i) {
    ZVec3 p, q;
    a->GetPath().GetWaypointPosition(i, p);
    b->GetPath().GetWaypointPosition(i, q);
    ASSERT_EQ(p.z, q.z) << i;
  }
  // The walker too: its steering point, its body and its agent where they were saved.
  EXPECT_FLOAT_EQ(b->GetBoid()->GetPosition().z, a->GetBoid()->GetPosition().z);
  EXPECT_FLOAT_EQ(b->GetBoid()->GetTracker().z, a->GetBoid()->GetTracker().z);
  EXPECT_EQ(b->m_PathObject.location.m_Component, a->m_PathObject.location.m_Component);
  EXPECT_FLOAT_EQ(b->m_PathObject.location.m_vPos.z, a->m_PathObject.location.m_vPos.z);
  for (int frame = 0; frame < 1000 && b->HasRoute(); ++frame) Tick(b, 1.0f / 30.0f);
  EXPECT_EQ(b->Count(charmsg::PATHFINISHED.Id()), 1);
  EXPECT_NEAR(b->GetActorPosition().z, 10.0f * (kWaypoints - 1), 0.5f);
}

// What a script sets through the path setters, the game's own save holds: values a load
// would refuse (a multiplier below 0 or above 1000, a distance that is not a number) are
// refused by the setters and the old value kept.
TEST_F(ActorUnitTest, WhatThePathSettersTakeASaveHolds) {
  const float nan = std::nanf("");
  struct Case {
    const char* name;
    void (*set)(ZActor*, float);
    float value;
    float (*get)(const ZActor*);
    float expected;  // the old value 1.5 when refused
  };
  auto multiplier = [](ZActor* x, float v) { x->SetMoveSpeedMultiplier(v); };
  auto getMultiplier = [](const ZActor* x) { return x->m_fMoveSpeedMultiplier; };
  auto endDistance = [](ZActor* x, float v) { x->SetEndDistance(v); };
  auto getEndDistance = [](const ZActor* x) { return x->m_fEndDist; };
  auto notify = [](ZActor* x, float v) { x->SetPathNotifyNext(v); };
  auto getNotify = [](const ZActor* x) { return x->m_fPathNotifyNext; };
  const Case cases[] = {
      {"multiplier 2", multiplier, 2.0f, getMultiplier, 2.0f},
      {"multiplier 0", multiplier, 0.0f, getMultiplier, 0.0f},
      {"multiplier 1000", multiplier, 1000.0f, getMultiplier, 1000.0f},
      {"multiplier -2", multiplier, -2.0f, getMultiplier, 1.5f},
      {"multiplier 2000", multiplier, 2000.0f, getMultiplier, 1.5f},
      {"end distance -40", endDistance, -40.0f, getEndDistance, -40.0f},
      {"end distance not a number", endDistance, nan, getEndDistance, 1.5f},
      {"end distance infinite", endDistance, INFINITY, getEndDistance, 1.5f},
      {"notify -300", notify, -300.0f, getNotify, -300.0f},
      {"notify not a number", notify, nan, getNotify, 1.5f},
  };
  RecordingActor* source = MakeActor();
  RecordingActor* target = MakeActor();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.set(source, 1.5f);
    test::ScopedLogCapture log;
    c.set(source, c.value);
    EXPECT_FLOAT_EQ(c.get(source), c.expected);
    EXPECT_EQ(log.Contains("refused"), c.expected == 1.5f);
    ASSERT_TRUE(Load(target, Save(source)));
    EXPECT_FLOAT_EQ(c.get(target), c.expected);
  }
}

// Saved values at their limits load as they were saved: the largest speed multiplier a load
// takes, no door keys or every one, the game's own state, a queue position of none.
TEST_F(ActorUnitTest, SavedValuesAtTheirLimitsLoad) {
  struct Case {
    const char* name;
    void (*set)(ZActor*);
    bool (*check)(const ZActor*);
  };
  const Case cases[] = {
      {"multiplier 1000", [](ZActor* x) { x->m_fMoveSpeedMultiplier = 1000.0f; },
       [](const ZActor* x) { return x->m_fMoveSpeedMultiplier == 1000.0f; }},
      {"multiplier 0", [](ZActor* x) { x->m_fMoveSpeedMultiplier = 0.0f; },
       [](const ZActor* x) { return x->m_fMoveSpeedMultiplier == 0.0f; }},
      {"no door keys", [](ZActor* x) { x->m_iPathfinderDoorKeyMask = 0; },
       [](const ZActor* x) { return x->m_iPathfinderDoorKeyMask == 0; }},
      {"every door key", [](ZActor* x) { x->m_iPathfinderDoorKeyMask = 0xFFFFFFFFu; },
       [](const ZActor* x) { return x->m_iPathfinderDoorKeyMask == 0xFFFFFFFFu; }},
      {"state 3", [](ZActor* x) { x->SetActorState(ZActor::kStateGame3); },
       [](const ZActor* x) { return x->IsInState3(); }},
      {"no queue position", [](ZActor* x) { x->m_iQuePos = -1; },
       [](const ZActor* x) { return x->m_iQuePos == -1; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingActor* source = MakeActor();
    c.set(source);
    const std::vector<std::uint8_t> bytes = Save(source);
    RecordingActor* target = MakeActor();
    ASSERT_TRUE(Load(target, bytes));
    EXPECT_TRUE(c.check(target));
  }
}

// A damaged save, made by saving an actor with a bad field or by changing a saved byte, and
// the message its load gives. Each case runs in a fresh scene: a failed load marks the scene's
// whole state damaged.
struct ActorDamage {
  const char* name;  // of the test case
  const char* message;
  void (*damage)(ZActor*);
  // Changes the saved bytes; false when the field was not found exactly once.
  bool (*patch)(std::vector<std::uint8_t>&, int animationIndex);
};

// quePos 7 then the queue size 40, each a keyed short [tag | 128][key: 4 bytes][2 bytes]:
// the size becomes 41.
bool ActorPatchQueueSize(std::vector<std::uint8_t>& bytes, int) {
  const std::uint8_t tag = ZPackedStream::kTagShort | 0x80;
  std::size_t at = 0;
  int hits = 0;
  for (std::size_t i = 0; i + 14 <= bytes.size(); ++i) {
    if (bytes[i] == tag && bytes[i + 5] == 7 && bytes[i + 6] == 0 && bytes[i + 7] == tag &&
        bytes[i + 12] == 40 && bytes[i + 13] == 0) {
      at = i + 12;
      ++hits;
    }
  }
  if (hits != 1) return false;
  bytes[at] = 41;
  return true;
}

// The script animation's index (an int, then the phase float, the id int, the pitch float and
// the hold pose's int) becomes 200.
bool ActorPatchAnimationIndex(std::vector<std::uint8_t>& bytes, int index) {
  const std::uint8_t intTag = ZPackedStream::kTagInt | 0x80, floatTag = ZPackedStream::kTagFloat | 0x80;
  std::size_t at = 0;
  int hits = 0;
  for (std::size_t i = 0; i + 37 <= bytes.size(); ++i) {
    if (bytes[i] == intTag && bytes[i + 5] == index && bytes[i + 6] == 0 && bytes[i + 7] == 0 &&
        bytes[i + 8] == 0 && bytes[i + 9] == floatTag && bytes[i + 18] == intTag &&
        bytes[i + 27] == floatTag && bytes[i + 36] == intTag) {
      at = i + 5;
      ++hits;
    }
  }
  if (hits != 1) return false;
  bytes[at] = 200;
  return true;
}

// A route whose second waypoint names a node the floor's mesh does not have.
void ActorGiveRouteOffTheMesh(ZActor* x) {
  PF4::ZInterface* pathFinder = x->GetPathSystem();
  ZNavWaypoint buffer[2];
  ZNavPath local;
  local.SetStorage(buffer, 2);
  local.SetInterface(pathFinder);
  local.AddCustomPoint(ZVec3{0.0f, 0.0f, 0.0f});
  ZNavWaypoint nowhere;
  nowhere.m_Node = 500;
  nowhere.m_Z = 100.0f;
  local.AppendWaypoint(nowhere);
  x->ReleaseRoute();
  pathFinder->StorePath(local, x->m_Path);
  x->BuildProgram();
}

// The walker's agent saved in a component the mesh does not have.
void ActorMoveWalkerOffTheMesh(ZActor* x) {
  x->GetPathSystem()->RemoveAgent(x->m_PathObject);
  x->m_PathObject.location.m_Component = 999;
  x->m_PathObject.location.m_Graph = 0;
}

class ActorDamageTest : public ActorUnitTest, public ::testing::WithParamInterface<ActorDamage> {};

TEST_P(ActorDamageTest, FailsTheLoadWithAMessage) {
  const ActorDamage& c = GetParam();
  const int n = WalkingMoveSet();
  RecordingActor* source = MakeActor();
  source->ApplyMoveSet(n, 1, false);
  source->PlayScriptUBAnim(AnimByName("UBWave"), 1.0f, false);
  if (c.damage) c.damage(source);
  std::vector<std::uint8_t> bytes = Save(source);
  if (c.patch) {
    ASSERT_TRUE(c.patch(bytes, db->GetHeaderIndex(AnimByName("UBWave"))));
  }
  RecordingActor* target = MakeActor();
  test::ScopedLogCapture log;
  EXPECT_FALSE(Load(target, bytes));
  EXPECT_TRUE(log.Contains(c.message)) << (log.Lines().empty() ? "" : log.Lines().back());
}

INSTANTIATE_TEST_SUITE_P(
    Actor, ActorDamageTest,
    ::testing::Values(ActorDamage{"QueuePosition", "its queue position lies outside its program",
                                  [](ZActor* x) { x->m_iQuePos = 2; }, nullptr},
                      ActorDamage{"Program", "its programs are not programs",
                                  [](ZActor* x) { x->m_Action0 = 40; }, nullptr},
                      ActorDamage{"MoveSet", "its move set is not in the table",
                                  [](ZActor* x) { x->m_MoveSetNr = 9; }, nullptr},
                      ActorDamage{"PathResult", "its path end data are damaged",
                                  [](ZActor* x) { x->m_lPathDoneFlag = 3; }, nullptr},
                      ActorDamage{"SpeedMultiplier", "its path end data are damaged",
                                  [](ZActor* x) { x->m_fMoveSpeedMultiplier = std::nanf(""); }, nullptr},
                      ActorDamage{"NegativeMultiplier", "its path end data are damaged",
                                  [](ZActor* x) { x->m_fMoveSpeedMultiplier = -2.0f; }, nullptr},
                      ActorDamage{"HugeMultiplier", "its path end data are damaged",
                                  [](ZActor* x) { x->m_fMoveSpeedMultiplier = 1e30f; }, nullptr},
                      ActorDamage{"QueueSize", "more entries than it can",
                                  [](ZActor* x) {
                                    x->m_iQuePos = 7;
                                    x->m_iProgramQueSize = 40;
                                  },
                                  &ActorPatchQueueSize},
                      ActorDamage{"AnimationIndex", "its animations are damaged", nullptr,
                                  &ActorPatchAnimationIndex},
                      ActorDamage{"NegativeQueueSize", "more entries than it can",
                                  [](ZActor* x) { x->m_iProgramQueSize = -1; }, nullptr},
                      ActorDamage{"QueueEntry", "its program queue is damaged",
                                  [](ZActor* x) {
                                    x->m_iProgramQueSize = 1;
                                    x->m_ProgramQueue[0].m_Program = 77;
                                  },
                                  nullptr},
                      ActorDamage{"EndDistance", "its path end data are damaged",
                                  [](ZActor* x) { x->m_fEndDist = INFINITY; }, nullptr},
                      ActorDamage{"UpdateAccum", "its off-screen throttle is damaged",
                                  [](ZActor* x) { x->m_fUpdateAccum = -1.0f; }, nullptr},
                      ActorDamage{"UpdateInterval", "its off-screen throttle is damaged",
                                  [](ZActor* x) { x->m_fUpdateInterval = std::nanf(""); }, nullptr},
                      ActorDamage{"Stagger", "its off-screen throttle is damaged",
                                  [](ZActor*) { ZActor::s_fOffscreenStagger = 0.75f; }, nullptr},
                      ActorDamage{"VariationSeed", "its move set is damaged",
                                  [](ZActor* x) { x->m_VariationSeed = std::nanf(""); }, nullptr},
                      ActorDamage{"ScriptAnimationPhase", "its animations are damaged",
                                  [](ZActor* x) { x->m_fScriptUBAnimToPlayPrct = -INFINITY; }, nullptr},
                      ActorDamage{"RouteOffTheMesh", "its route does not fit the navigation mesh",
                                  &ActorGiveRouteOffTheMesh, nullptr},
                      ActorDamage{"WalkerOffTheMesh", "its walker is damaged", &ActorMoveWalkerOffTheMesh,
                                  nullptr}),
    [](const ::testing::TestParamInfo<ActorDamage>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vq
