#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>

#include "engine/ScriptInterfaces/natives/ZScriptEngineNatives.h"
#include "engine/enginedata/particles/ZParticleClasses.h"
#include "engine/enginedata/particles/ZParticleController.h"
#include "engine/enginedata/particles/ZParticleTemplate.h"
#include "engine/enginedata/resources/ZMessageNameRegistry.h"
#include "engine/geomsbase/buffers/ZMessagePayload.h"
#include "engine/geomsbase/groups/ZLIST.h"
#include "engine/geomsbase/groups/ZROOM.h"
#include "engine/geomsextend/animation/skeleton/ZStandardSkeleton.h"
#include "engine/geomsextend/ik/ZIKLNKOBJ.h"
#include "tests/support/VqRecordingRagdoll.h"
#include "engine/zstdlib/containers/CCom.h"
#include "tests/engine/geomsextend/FakeCollisionWorld.h"
#include "tests/engine/geomsextend/ik/IKTestScene.h"
#include "tests/support/VqTestSupport.h"

namespace vq {

// A room that answers "MSG_CANMOVE" with the speed it holds.
class SpeedRoom final : public ZROOM {
  VQ_GEOM_CLASS(SpeedRoom)
 public:
  int OnMessage(std::uint32_t message, std::uint32_t data) override {
    if (message == canMove) {
      if (CCom* const* block = ZMessagePayload<CCom*>::Resolve(data))
        (*block)->SetFloat("fcmpersecond", speed);
    }
    return ZROOM::OnMessage(message, data);
  }
  std::uint32_t canMove = 0;
  float speed = 0.0f;
};

constexpr std::int32_t kSpeedRoomConstant = 0x7E100052;  // base ZROOM
ZGeomClassEntry s_SpeedRoom(kSpeedRoomConstant,
                            ZGeomClassInfo("SpeedRoom", sizeof(SpeedRoom), "ZROOM", kSpeedRoomConstant),
                            &CreateGeomOfClass<SpeedRoom>);
ZGeomClassEntry& SpeedRoom::StaticClassEntry() { return s_SpeedRoom; }

namespace {

using Animation::ActiveAnimation;
using test::IKTest;
using test::ProbeAction;
using test::TestGeom;

ZMat3 IKYaw(float degrees) {
  ZMat3 m;
  ZMat3::SetAxisAngle(m, degrees * 3.14159265f / 180.0f, ZVec3{0.0f, 1.0f, 0.0f});
  return m;
}

// The one channel in use, or null.
const ActiveAnimation* PlayingChannel(const ZLNKOBJ* object) {
  const ActiveAnimation* found = nullptr;
  for (int i = 0; i < ZLnkAnimController::kChannels; ++i) {
    if (object->GetChannel(i)->GetState() != Animation::kStateFree) found = object->GetChannel(i);
  }
  return found;
}

std::uint32_t LookAtFlags(const ZIKLNKOBJ* object) {
  std::uint32_t bits;
  std::memcpy(&bits, &object->GetController()->m_Records[0][6], sizeof bits);
  return bits;
}

// Init stage 0 moves the object's placement into its group (the object keeps its place in the
// world), clears the group's flags 0x2001d, lists the object in "TrackLinkObjects" and measures
// the head.
TEST_F(IKTest, InitStageFoldsThePlacementIntoTheGroup) {
  hero = MakeGroup("Hero", root);
  const ZMat3 heroTurn = IKYaw(90.0f);
  hero->SetMatrixAndPosition(heroTurn, ZVec3{100.0f, 0.0f, 0.0f});
  TestGeom* hat = MakeChild("Hat", hero);
  hero->m_pBaseGeom->ChangeFlags(0x20001, 0);
  hat->m_pBaseGeom->ChangeFlags(0x4, 0);
  ZGEOM* geom = MakeGeomOf(ZIKLNKOBJ::kClassConstant, "Body");
  ASSERT_TRUE(hero->AddChild(geom->m_pBaseGeom, 0));
  ZMat3 tilt;
  ZMat3::SetAxisAngle(tilt, 0.4f, ZVec3{1.0f, 0.0f, 0.0f});
  geom->SetMatrixAndPosition(tilt, ZVec3{0.0f, 0.0f, 10.0f});
  geom->m_pBaseGeom->SetRenderPrim(skeletonPrim);
  ZMat3 worldBefore;
  ZVec3 placeBefore;
  geom->GetWorldTransform(worldBefore, placeBefore);
  scene->SetInitStageCount(5);
  hero->RunInitStages();
  ZIKLNKOBJ* body = static_cast<ZIKLNKOBJ*>(geom);

  ZMat3 local;
  ZVec3 offset;
  body->GetLocalTransform(local, offset);
  EXPECT_EQ(offset.z, 0.0f);
  EXPECT_EQ(local.row0.z, 1.0f);
  ZMat3 world;
  ZVec3 place;
  body->GetBaseGeom()->GetWorldTransform(world, place);
  EXPECT_NEAR(place.x, placeBefore.x, 1e-4f);
  EXPECT_NEAR(place.z, placeBefore.z, 1e-4f);
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(world.Floats()[i], worldBefore.Floats()[i], 1e-5f) << i;

  EXPECT_EQ(hero->m_pBaseGeom->GetFlags() & 0x2001du, 0u);
  EXPECT_EQ(hat->m_pBaseGeom->GetFlags() & 0x2001du, 0u);

  ZLIST* list = ZLIST::s_pTrackLinkObjects;
  ASSERT_NE(list, nullptr);
  EXPECT_STREQ(list->GetName(), "TrackLinkObjects");
  EXPECT_EQ(list->GetBaseGeom()->GetParent(), root->GetBaseGeom());
  EXPECT_EQ(list->GetCount(), 1);
  EXPECT_EQ(list->GetRefAt(0), Ref(body));

  // Measured in the rest pose, whatever the render entry's bones hold before a frame is drawn.
  const ZSkeletonPrim* skeleton = body->GetSkeleton();
  const int headBone = body->GetHeadBone();
  ASSERT_GE(headBone, 0);
  // The head bone's height in the default pose composed into object space (floats 9-11 of
  // its record are the position).
  const float height = skeleton->defaultRecords[std::size_t(headBone) * 12 + 10];
  EXPECT_NEAR(body->m_fHeadHeight, height + 40.0f, 1e-3f);
  // A second character joins the same list.
  ZIKLNKOBJ* other = MakeIK();
  EXPECT_EQ(ZLIST::s_pTrackLinkObjects, list);
  EXPECT_EQ(list->GetCount(), 2);
  EXPECT_EQ(list->GetRefAt(1), Ref(other));
}

// The character's bone queries name bones by standard bone channel (head 7, neck 6, pelvis 2,
// hands 20 and 25, feet 12 and 16); on the standard skeleton each lands on its own bone, and
// the head height is measured from the head.
TEST_F(IKTest, BoneQueriesLandOnTheirBonesOfTheStandardSkeleton) {
  ZIKLNKOBJ* body = MakeIK();
  const ZSkeletonPrim* skeleton = body->GetSkeleton();
  ASSERT_NE(skeleton, nullptr);
  const struct {
    int bone;
    const char* name;
  } queries[] = {{body->GetHeadBone(), "Head"},          {body->GetNeckBone(), "Neck"},
                 {body->GetPelvisBone(), "Pelvis"},      {body->GetLeftHandBone(), "Hand_L"},
                 {body->GetRightHandBone(), "Hand_R"},   {body->GetFootBone1(), "Toe_L"},
                 {body->GetFootBone2(), "Toe_R"},        {body->GetChannelBone(1), "Root"},
                 {body->GetChannelBone(32), "Prop_L"},   {body->GetChannelBone(31), "Prop_R"}};
  for (const auto& q : queries) {
    ASSERT_GE(q.bone, 0) << q.name;
    EXPECT_STREQ(skeleton->definitions[std::size_t(q.bone)].name, q.name);
    EXPECT_EQ(skeleton->BoneOfChannel(skeleton->ChannelOfBone(q.bone)), q.bone) << q.name << ": channel and back";
  }
  // Channels without a bone here: none, the ponytail, further right fingers, past the last.
  for (const int channel : {0, 8, 27, 33, 34, -1}) EXPECT_EQ(body->GetChannelBone(channel), -1) << channel;
  const int head = body->GetHeadBone();
  EXPECT_NEAR(body->m_fHeadHeight, skeleton->defaultRecords[std::size_t(head) * 12 + 10] + 40.0f, 1e-3f);
  EXPECT_GT(body->m_fHeadHeight, 170.0f) << "a head above the shoulders";
  // The hands' transforms by channel are those of the hand bones.
  ZMat3 byChannel, byBone;
  ZVec3 atChannel, atBone;
  ASSERT_TRUE(body->GetChannelBoneTransform(25, byChannel, atChannel));
  ASSERT_TRUE(body->GetBoneTransform(body->GetRightHandBone(), byBone, atBone));
  EXPECT_FLOAT_EQ(atChannel.x, atBone.x);
  EXPECT_FLOAT_EQ(atChannel.y, atBone.y);
}

// The head turns while LookAtPoint is asked each frame (8 a second), and lets go at 4 a second
// once it is not; the controller's look-at weight rises at 2 a second. A cut sequence keeps
// the head target from the bones.
TEST_F(IKTest, HeadLookRisesWhileAskedAndFadesAfter) {
  ZIKLNKOBJ* body = MakeIK(ZIKLNKOBJ::kClassConstant, nullptr, nullptr, nullptr);
  hero->SetPosition(ZVec3{0.0f, 0.0f, 50.0f});
  Step(body, 64);  // the first update measures no time
  Step(body, 64);  // 1/16 s
  const ZVec3 point{0.0f, 150.0f, -100.0f};
  body->LookAtPoint(point, 2.0f);
  EXPECT_FLOAT_EQ(body->m_fHeadTargetPrc, 0.5f);
  const float* record = body->GetController()->m_Records[0];
  EXPECT_FLOAT_EQ(record[0], 0.0f);
  EXPECT_FLOAT_EQ(record[1], 150.0f);
  EXPECT_FLOAT_EQ(record[2], -50.0f);  // taken into the world
  EXPECT_FLOAT_EQ(record[3], 0.125f);
  EXPECT_EQ(LookAtFlags(body), 34u);
  EXPECT_FLOAT_EQ(record[7], 10.0f);
  body->LookAtPoint(point, 2.0f);
  body->LookAtPoint(point, 2.0f);
  EXPECT_FLOAT_EQ(body->m_fHeadTargetPrc, 1.0f);  // held at 1

  Step(body, 64);  // hands 1 to the bones, then fades by 1/4
  EXPECT_FLOAT_EQ(body->GetBones()->GetAimWeight(), 1.0f);
  EXPECT_EQ(body->GetBones()->GetAimPoint().y, 150.0f);
  EXPECT_FLOAT_EQ(body->m_fHeadTargetPrc, 0.75f);
  Step(body, 64);
  EXPECT_FLOAT_EQ(body->GetBones()->GetAimWeight(), 0.75f);
  body->ResetLookAtWeight();
  EXPECT_EQ(record[3], 0.0f);

  body->OnEnterCutSequence();
  Step(body, 64);
  EXPECT_FLOAT_EQ(body->GetBones()->GetAimWeight(), 0.75f);  // not passed on
  EXPECT_FLOAT_EQ(body->m_fHeadTargetPrc, 0.25f);
  body->OnLeaveCutSequence();
  Step(body, 64);
  EXPECT_FLOAT_EQ(body->GetBones()->GetAimWeight(), 0.25f);
  EXPECT_FLOAT_EQ(body->m_fHeadTargetPrc, 0.0f);
}

// Following a geom starts a blend once; following another keeps it; switched off, nothing
// follows. Stopping runs the completion callback at once, which reaches the current action.
TEST_F(IKTest, LookAtGeomFollowsAndStops) {
  ZIKLNKOBJ* body = MakeIK();
  TestGeom* a = MakeChild("A", root);
  TestGeom* b = MakeChild("B", root);
  scene->now = 2048;
  body->StartLookAtGeom(Ref(a), 1.0f, nullptr);
  EXPECT_TRUE(body->m_Active & ZIKLNKOBJ::kActiveFollowGeom);
  EXPECT_EQ(body->GetHeadTarget().GetGeom(), Ref(a));
  EXPECT_FLOAT_EQ(body->GetHeadTarget().m_fStartTime, 2.0f);
  EXPECT_FLOAT_EQ(body->GetHeadTarget().GetWeight(), 0.0f);
  scene->now = 2560;
  body->StartLookAtGeom(Ref(a), 5.0f, nullptr);  // already blending in towards it
  EXPECT_FLOAT_EQ(body->GetHeadTarget().m_fTime, 1.0f);
  body->StartLookAtGeom(Ref(b), 5.0f, nullptr);  // another geom: no new blend
  EXPECT_EQ(body->GetHeadTarget().GetGeom(), Ref(b));
  EXPECT_FLOAT_EQ(body->GetHeadTarget().m_fTime, 1.0f);
  EXPECT_FLOAT_EQ(body->GetHeadTarget().GetWeight(), 0.5f);

  ASSERT_EQ(body->GetActionDispatcher(), body->GetCurrentDispatcher());
  body->StartAction(new ProbeAction());
  const auto thunk = &ZIKTargetOwner::OnActionEventThunk;
  EXPECT_FALSE(body->StopLookAtGeom(0, thunk));
  EXPECT_EQ(ProbeAction::events, 1);
  EXPECT_FALSE(body->m_Active & ZIKLNKOBJ::kActiveFollowGeom);
  EXPECT_EQ(body->GetHeadTarget().GetGeom(), 0u);
  EXPECT_FALSE(body->GetHeadTarget().IsEnabled());
  EXPECT_EQ(body->GetHeadTarget().GetCallback(), nullptr);

  body->DisableLookAt();
  EXPECT_TRUE(body->m_bFacingDisabled);
  body->StartLookAtGeom(Ref(a), 1.0f, thunk);
  EXPECT_EQ(body->GetHeadTarget().GetGeom(), 0u);
  EXPECT_TRUE(body->StopLookAtGeom(0, thunk));
  EXPECT_EQ(ProbeAction::events, 1);
  body->EnableLookAt();
  body->StartLookAtGeom(Ref(a), 1.0f, nullptr);
  EXPECT_EQ(body->GetHeadTarget().GetGeom(), Ref(a));
}

// A followed geom ahead starts no turn; one behind the half-turn; one to the side the quarter
// turn, mirrored towards the right. No turn starts while root motion plays.
TEST_F(IKTest, QuickTurnTowardsAFollowedGeom) {
  ZIKLNKOBJ* body = MakeIK();
  TestGeom* target = MakeChild("Target", root);
  body->StartLookAtGeom(Ref(target), 0.5f, nullptr);
  struct Case {
    const char* where;
    ZVec3 at;
    int animation;  // -1: none
    bool mirrored;
  } cases[] = {
      {"ahead", {10.0f, 0.0f, -100.0f}, -1, false},         {"behind", {0.0f, 0.0f, 100.0f}, 0, true},
      {"behind and left", {20.0f, 0.0f, 100.0f}, 0, false}, {"right", {-100.0f, 0.0f, 0.0f}, 1, true},
      {"left", {100.0f, 30.0f, -20.0f}, 1, false},
  };
  for (const Case& c : cases) {
    body->StopAnimations(false);
    target->SetPosition(c.at);
    body->UpdateLookAtGeom();
    const ActiveAnimation* channel = PlayingChannel(body);
    if (c.animation < 0) {
      EXPECT_EQ(channel, nullptr) << c.where;
      continue;
    }
    ASSERT_NE(channel, nullptr) << c.where;
    EXPECT_EQ(channel->m_pHeader, Anim(c.animation)) << c.where;
    EXPECT_EQ((channel->m_Mode & Animation::kModeMirrored) != 0, c.mirrored) << c.where;
  }
  body->StopAnimations(false);
  ASSERT_NE(body->PlayAnimationDefault(Anim(2), playflags::kLoop), nullptr);
  target->SetPosition(ZVec3{0.0f, 0.0f, 100.0f});
  body->UpdateLookAtGeom();
  EXPECT_EQ(PlayingChannel(body)->m_pHeader, Anim(2));
  body->StopAnimations(false);
  body->StopLookAtGeom(0, nullptr);
  body->UpdateLookAtGeom();
  EXPECT_EQ(PlayingChannel(body), nullptr);
}

// Turning to face a point turns the group about its origin so that the object's -z points at
// the point, whatever the point's height.
TEST_F(IKTest, TurnToFaceTurnsTheGroup) {
  const ZMat3 turn = IKYaw(45.0f);
  const ZVec3 start{30.0f, 5.0f, -20.0f};
  ZIKLNKOBJ* body = MakeIK(ZIKLNKOBJ::kClassConstant, &turn, &start);
  body->TurnToFace(ZVec3{130.0f, 500.0f, -20.0f});
  ZMat3 world;
  ZVec3 place;
  body->GetBaseGeom()->GetWorldTransform(world, place);
  EXPECT_NEAR(place.x, 30.0f, 1e-4f);
  EXPECT_NEAR(place.y, 5.0f, 1e-4f);
  EXPECT_NEAR(world.row0.x, -1.0f, 1e-5f);  // forward points away: -z faces the point
  EXPECT_NEAR(world.row1.y, 1.0f, 1e-5f);
  ZVec3 ahead{0.0f, 0.0f, -1.0f};
  body->GetBaseGeom()->LocalToWorldDirection(ahead);
  EXPECT_NEAR(ahead.x, 1.0f, 1e-5f);
}

// The pelvis position travels halved in the root entry's bytes: a round trip within 2 units,
// and an offset past what a byte holds stays at the edge instead of wrapping.
TEST_F(IKTest, PelvisPositionPacksWithThePose) {
  ZSkeletonPrim skeleton = MakeStandardSkeleton();
  skeleton.channelTable.fill(255);
  skeleton.channelTable[0] = 1;  // the pelvis (standard id 0, channel 2) is bone 1
  skeletonPrim = render.AddSkinned(std::make_unique<ZSkeletonPrim>(skeleton));
  ZIKLNKOBJ* body = MakeIK();
  ASSERT_EQ(body->GetPelvisBone(), 1);
  std::vector<float> records(std::size_t(skeleton.BoneCount()) * 12, 0.0f);
  ZBones::ComposeDefaultPose(skeleton, records.data());
  ZMat3 bend = IKYaw(40.0f);
  std::memcpy(&records[12], &bend, sizeof bend);
  const float pelvis[3] = {31.0f, -121.0f, 4.0f};
  std::memcpy(&records[12 + 9], pelvis, sizeof pelvis);
  body->PackPose(records.data(), skeleton.definitions.data());
  EXPECT_EQ(body->GetPackedPose()[0], 15);
  EXPECT_EQ(body->GetPackedPose()[1], -60);

  std::vector<float> out(records.size(), -1.0f);
  body->UnpackPose(out.data(), 0, skeleton);
  EXPECT_EQ(out[0 + 9], 0.0f);  // bone 0 at the origin
  EXPECT_EQ(out[2], 1.0f);
  EXPECT_NEAR(out[12 + 9], 31.0f, 2.0f);
  EXPECT_NEAR(out[12 + 10], -121.0f, 2.0f);
  EXPECT_NEAR(out[12 + 11], 4.0f, 2.0f);
  EXPECT_NEAR(out[12 + 0], bend.row0.x, 0.02f);
  // Bone 2 hangs from the unpacked pelvis.
  EXPECT_NEAR(out[24 + 10], out[12 + 10] + skeleton.restTransforms[2].pos.y, 2.0f);

  const float far[3] = {300.0f, -400.0f, 254.0f};
  std::memcpy(&records[12 + 9], far, sizeof far);
  body->PackPose(records.data(), skeleton.definitions.data());
  EXPECT_EQ(body->GetPackedPose()[0], 127);
  EXPECT_EQ(body->GetPackedPose()[1], -128);
  EXPECT_EQ(body->GetPackedPose()[2], 127);

  // A pose that is not a number packs as the root's place and an unturned pelvis.
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float broken[3] = {inf, -inf, nan};
  std::memcpy(&records[12 + 9], broken, sizeof broken);
  std::fill(records.begin() + 12, records.begin() + 12 + 9, nan);
  body->PackPose(records.data(), skeleton.definitions.data());
  const std::vector<std::int8_t> expected = {0, 0, 0, 0, 0, 0, 0, std::int8_t(ZLNKOBJ::kPackScale)};
  EXPECT_EQ(std::vector<std::int8_t>(body->GetPackedPose().begin(), body->GetPackedPose().begin() + 8), expected);
}

// Entering a cut sequence keeps m_Active and drops the state bit; leaving restores the bit as
// it was.
TEST_F(IKTest, CutSequenceKeepsTheStateBit) {
  ZIKLNKOBJ* body = MakeIK();
  body->m_Active = ZIKLNKOBJ::kActiveState20000 | 0x4;
  body->OnEnterCutSequence();
  EXPECT_TRUE(body->IsInCutSequence());
  EXPECT_EQ(body->m_lPushedActive, std::int32_t(ZIKLNKOBJ::kActiveState20000 | 0x4));
  EXPECT_EQ(body->m_Active, 0x4u);
  body->OnLeaveCutSequence();
  EXPECT_FALSE(body->IsInCutSequence());
  EXPECT_EQ(body->m_Active, ZIKLNKOBJ::kActiveState20000 | 0x4);

  body->ClearActiveFlag20000();
  body->OnEnterCutSequence();
  body->SetActiveFlag20000();
  body->OnLeaveCutSequence();
  EXPECT_EQ(body->m_Active, 0x4u);
}

// One action at a time runs through the dispatcher: frame callbacks and finished animations
// reach it, a second start while it runs is a programming error, a reset cancels it.
TEST_F(IKTest, ActionsRunThroughTheDispatcher) {
  ZIKLNKOBJ* body = MakeIK();
  EXPECT_EQ(body->GetCurrentActionId(), 0);
  body->StartAction(new ProbeAction());
  EXPECT_EQ(body->GetCurrentActionId(), ProbeAction::kId);
  {
    test::ScopedAssertThrow asserts;
    ProbeAction* second = new ProbeAction();
    EXPECT_THROW(body->StartAction(second), test::AssertionFailure);
    delete second;
  }
  const Animation::FrameCallbackFn callback =
      Animation::ToFrameCallback(body->GetCallbackById(ZIKLNKOBJ::kCallbackActionAnimEvent));
  ASSERT_NE(callback, nullptr);
  EXPECT_TRUE(callback(body, nullptr, 3.0f, 3.0f, 0));
  EXPECT_EQ(ProbeAction::events, 1);
  EXPECT_NE(body->GetCallbackById(ZLNKOBJ::kCallbackAnimSoundEventKey), nullptr);  // the base's ids

  ProbeAction::endsWithAnimation = true;
  ASSERT_NE(body->PlayAnimationDefault(Anim(0), 0), nullptr);
  Step(body, 1024);  // the first update measures no time
  Step(body, 1024);  // the last frame shows
  EXPECT_EQ(ProbeAction::ends, 0);
  Step(body, 1024);  // the animation ends
  EXPECT_EQ(ProbeAction::ends, 1);
  EXPECT_EQ(body->GetCurrentAction(), nullptr);

  body->StartAction(new ProbeAction());
  body->m_Active = 0x4;
  body->StartLookAtGeom(Ref(body), 1.0f, nullptr);
  body->ResetState();
  EXPECT_EQ(ProbeAction::ends, 2);
  EXPECT_EQ(ProbeAction::deleted, 3);
  EXPECT_EQ(body->m_Active, 0u);
  EXPECT_EQ(body->GetHeadTarget().GetGeom(), 0u);
}

// The room the object stands in says how fast it may move.
TEST_F(IKTest, MoveSpeedComesFromTheRoom) {
  ZMessageNameRegistry messages;
  scene->SetMessageRegistry(&messages);
  ZIKLNKOBJ* body = MakeIK();
  EXPECT_EQ(body->QueryMoveSpeed(), 0.0f);  // no room
  ZGROUP* roomGroup = MakeGroup("Room", root, kSpeedRoomConstant);
  SpeedRoom* room = static_cast<SpeedRoom*>(static_cast<ZGEOM*>(roomGroup));
  ASSERT_TRUE(roomGroup->AddChild(hero->m_pBaseGeom, 0));
  room->canMove = scene->RegisterMessageName("MSG_CANMOVE");
  ASSERT_NE(room->canMove, 0u);
  EXPECT_EQ(body->QueryMoveSpeed(), 0.0f);  // nobody answers
  room->speed = 180.0f;
  EXPECT_EQ(body->QueryMoveSpeed(), 180.0f);
  scene->SetMessageRegistry(nullptr);
}

// The head target, the flags, the pending callback and the running action survive a save;
// an action the loading object cannot make fails the whole load.
TEST_F(IKTest, StateSurvivesASave) {
  test::TestCharacter* body = static_cast<test::TestCharacter*>(MakeIK(test::kTestCharacterConstant));
  TestGeom* target = MakeChild("Target", root);
  scene->now = 4096;
  const auto thunk = &ZIKTargetOwner::OnActionEventThunk;
  body->StartLookAtGeom(Ref(target), 2.0f, thunk);
  body->m_Active |= 0x40;
  body->m_bRunning = true;
  body->m_lPushedActive = 0x20000;
  body->m_pFootDustTemplate = Ref(target);
  body->m_vHeadTarget = ZVec3{1.0f, 2.0f, 3.0f};
  body->m_fHeadTargetPrc = 0.25f;
  body->SetControllerType(3);
  body->SetContactGeom(Ref(target));
  body->SetLightReceived(0.4f);
  body->StartAction(new ProbeAction());
  const std::vector<std::uint8_t> bytes = Save(body);

  test::TestCharacter* copy = static_cast<test::TestCharacter*>(MakeIK(test::kTestCharacterConstant));
  ASSERT_TRUE(Load(copy, bytes));
  EXPECT_EQ(copy->m_Active, ZIKLNKOBJ::kActiveFollowGeom | 0x40);
  EXPECT_TRUE(copy->m_bRunning);
  EXPECT_EQ(copy->m_lPushedActive, 0x20000);
  EXPECT_EQ(copy->m_pFootDustTemplate, Ref(target));
  EXPECT_EQ(copy->GetHeadTarget().GetGeom(), Ref(target));
  EXPECT_EQ(copy->GetHeadTarget().m_fStartTime, 4.0f);
  EXPECT_EQ(copy->GetHeadTarget().GetCallback(), thunk);
  EXPECT_EQ(copy->m_vHeadTarget.z, 3.0f);
  EXPECT_EQ(copy->m_fHeadTargetPrc, 0.25f);
  EXPECT_EQ(copy->m_fHeadHeight, body->m_fHeadHeight);
  EXPECT_EQ(copy->GetControllerType(), 3);
  EXPECT_EQ(copy->GetContactGeom(), Ref(target));
  EXPECT_EQ(copy->GetLightReceived(), 0.4f);
  EXPECT_EQ(copy->GetCurrentActionId(), ProbeAction::kId);
  // The loaded action continues without beginning again and hears the callback.
  copy->GetHeadTarget().RunPendingCallback(*copy);
  EXPECT_EQ(ProbeAction::events, 1);

  ZGEOM* plain = MakeIK(ZCTRLIKLNKOBJ::kClassConstant);
  EXPECT_FALSE(Load(plain, bytes));
}

// The clearance test runs the object's root motion from its world transform through the
// collision world: a walk of 100 units is clear on an open floor, not with a wall ahead.
TEST_F(IKTest, ClearanceOfTheWalkFromWhereTheObjectStands) {
  const ZMat3 turn = IKYaw(180.0f);
  const ZVec3 at{0.0f, 0.0f, 300.0f};
  ZIKLNKOBJ* body = MakeIK(ZIKLNKOBJ::kClassConstant, &turn, &at);
  EXPECT_FALSE(body->CheckAnimationClearance(Anim(2), 0.0f, 10.0f, false));  // no collision world
  test::FakeCollisionWorld world;
  world.AddFloor(0.0f, 1000.0f);
  // The walk's root moves +z in the object's frame: turned round, towards -z in the world.
  EXPECT_TRUE(body->CheckAnimationClearance(Anim(2), 0.0f, 10.0f, false));
  EXPECT_TRUE(body->CheckAnimationClearance(Anim(0), 0.0f, 9.0f, false));  // does not move
  world.AddBox(ZVec3{-100.0f, 0.0f, 220.0f}, ZVec3{100.0f, 300.0f, 230.0f});
  EXPECT_FALSE(body->CheckAnimationClearance(Anim(2), 0.0f, 10.0f, false));
  EXPECT_FALSE(body->CheckAnimationClearance(nullptr, 0.0f, 10.0f, false));
  EXPECT_FALSE(world.IsQueryActive());
}

// The eyes sit 115 above the root bone, levelled; a hit is placed on the bone at the point,
// with 0x100 for a shot travelling along the object's forward axis.
TEST_F(IKTest, EyesAndHitZones) {
  const ZVec3 at{5.0f, 0.0f, 0.0f};
  ZMat3 identity;
  ZMat3::SetIdentity(identity);
  ZIKLNKOBJ* body = MakeIK(ZIKLNKOBJ::kClassConstant, &identity, &at);
  ZBones::ComposeDefaultPose(*body->GetSkeleton(), body->GetRenderBoneSet());
  ZMat3 eyes;
  ZVec3 eye;
  body->GetEyeTransform(eyes, eye);
  EXPECT_FLOAT_EQ(eye.x, 5.0f);
  EXPECT_FLOAT_EQ(eye.y, 115.0f);
  EXPECT_FLOAT_EQ(eyes.row1.y, 1.0f);
  EXPECT_NEAR(eyes.row0.z, 1.0f, 1e-6f);
  ZVec3 height;
  body->GetHeadHeightPoint(height);
  EXPECT_FLOAT_EQ(height.y, body->m_fHeadHeight);
  EXPECT_FLOAT_EQ(height.x, 5.0f);

  // The head of the standard skeleton stands 155 up, its box 12 high: a zone-2 bone.
  std::uint16_t zone = 0;
  body->GetHitZoneAtPoint(zone, ZVec3{5.0f, 160.0f, 0.0f}, ZVec3{0.0f, 0.0f, -1.0f});
  EXPECT_EQ(zone, 2);
  body->GetHitZoneAtPoint(zone, ZVec3{5.0f, 160.0f, 0.0f}, ZVec3{0.0f, 0.0f, 1.0f});
  EXPECT_EQ(zone, 0x102);
  body->GetHitZoneAtPoint(zone, ZVec3{5.0f, 100.0f, 0.0f}, ZVec3{1.0f, 0.0f, 0.0f});
  EXPECT_EQ(zone, 0x101);  // the torso; sideways counts as behind
}

// Switching the ragdoll on stops every animation; without a free ragdoll nothing changes.
TEST_F(IKTest, RagdollStopsTheAnimations) {
  ZIKLNKOBJ* body = MakeIK();
  ASSERT_NE(body->PlayAnimationDefault(Anim(0), playflags::kLoop), nullptr);
  EXPECT_FALSE(body->SetRagdoll(true, 0, false));  // no ragdoll pool
  EXPECT_NE(PlayingChannel(body), nullptr);
  test::RecordingRagdollPool pool(1);
  IRagdollPool* previous = SetRagdollPool(&pool);
  EXPECT_TRUE(body->SetRagdoll(true, 0, false));
  EXPECT_EQ(PlayingChannel(body), nullptr);
  EXPECT_TRUE(body->SetRagdoll(false, 0, false));
  SetRagdollPool(previous);
}

// Foot dust: one particle of the dust template at the foot's height, only for an object with a
// render entry.
TEST_F(IKTest, FootDustFromTheTemplate) {
  InstallParticleGeomClasses();
  ZGEOM* controller = MakeGeomOf(ZParticleController::StaticClassEntry().classConstant, "Particles");
  ASSERT_TRUE(root->AddChild(controller->m_pBaseGeom, 0));
  ZGEOM* dust = MakeGeomOf(ZParticleTemplate::StaticClassEntry().classConstant, "Dust");
  ASSERT_TRUE(root->AddChild(dust->m_pBaseGeom, 0));
  static_cast<ZParticleTemplate*>(dust)->m_Material = 1;
  static_cast<ZParticleTemplate*>(dust)->m_fLifetime = 5.0f;
  scene->SetInitStageCount(5);
  controller->RunInitStages();  // the scene's controller first: templates register with it
  dust->RunInitStages();
  ASSERT_NE(static_cast<ZParticleTemplate*>(dust)->m_ControllerIndex, 0u);
  ZParticleController* particles = static_cast<ZParticleController*>(controller);

  ZIKLNKOBJ* body = MakeIK();
  body->PlaceFootprint(1.0f, body->GetFootBone1());
  EXPECT_EQ(particles->LiveParticles(), 0u);  // no template yet
  body->m_pFootDustTemplate = Ref(dust);
  body->m_pFootPrints = Ref(body);
  body->PlaceFootprint(1.0f, body->GetFootBone1());
  EXPECT_EQ(particles->LiveParticles(), 1u);
  body->m_pFootDustTemplate = Ref(body);  // not a particle template
  body->PlaceFootprint(1.0f, body->GetFootBone1());
  EXPECT_EQ(particles->LiveParticles(), 1u);

  renderer.reset();
  ZIKLNKOBJ* unseen = MakeIK();
  unseen->m_pFootDustTemplate = Ref(dust);
  unseen->PlaceFootprint(1.0f, unseen->GetFootBone1());
  EXPECT_EQ(particles->LiveParticles(), 1u);
}

// A dispatcher a subclass installs becomes current and goes with the object, even after the
// embedded one was made current again.
TEST_F(IKTest, InstalledDispatcherGoesWithTheObject) {
  struct CountingDispatcher : ZActionDispatcher {
    explicit CountingDispatcher(IActionOwner* owner, int& gone) : ZActionDispatcher(owner), m_Gone(gone) {}
    ~CountingDispatcher() override { ++m_Gone; }
    int& m_Gone;
  };
  int gone = 0;
  ZIKLNKOBJ* body = MakeIK();
  auto installed = std::make_unique<CountingDispatcher>(body, gone);
  ZActionDispatcher* queue = installed.get();
  body->InstallDispatcher(std::move(installed));
  EXPECT_EQ(body->GetCurrentDispatcher(), queue);
  body->StartAction(new ProbeAction());
  EXPECT_EQ(queue->GetCurrentAction()->GetActionId(), ProbeAction::kId);
  EXPECT_NE(body->GetActionDispatcher(), queue);
  EXPECT_EQ(body->GetCurrentAction(), nullptr);
  ZGEOM::DeleteGeom(body);
  EXPECT_EQ(gone, 1);
  EXPECT_EQ(ProbeAction::deleted, 1);
  EXPECT_EQ(ProbeAction::ends, 0);  // an action still running is deleted without OnEnd
}

// The script natives reach IK objects through the framework's hooks: the head follows a geom
// and lets go of it, and an animation's clearance is tested over its frames; a plain linked
// object or no geom answers the neutral results.
TEST_F(IKTest, ScriptNativesLookAndTestClearance) {
  using namespace scriptnatives;
  ZIKLNKOBJ* body = MakeIK();
  TestGeom* target = MakeChild("Target", root);
  target->SetPosition(ZVec3{0.0f, 0.0f, -100.0f});
  ActorLookAtGeom(Ref(body), Ref(target));
  EXPECT_EQ(body->GetHeadTarget().GetGeom(), Ref(target));
  EXPECT_TRUE(body->m_Active & ZIKLNKOBJ::kActiveFollowGeom);
  ActorLookAtGeom(Ref(body), 0);
  EXPECT_EQ(body->GetHeadTarget().GetGeom(), 0u);
  EXPECT_FALSE(body->m_Active & ZIKLNKOBJ::kActiveFollowGeom);

  test::FakeCollisionWorld world;
  world.AddFloor(0.0f, 1000.0f);
  EXPECT_TRUE(AnimCheckClearanceFull(Ref(body), 3, 0));  // slot 3: the walk, along +z
  EXPECT_TRUE(AnimCheckClearance(Ref(body), 3, 0.0f, 10.0f));
  world.AddBox(ZVec3{-100.0f, 0.0f, 40.0f}, ZVec3{100.0f, 300.0f, 50.0f});
  EXPECT_FALSE(AnimCheckClearanceFull(Ref(body), 3, 0));
  EXPECT_FALSE(AnimCheckClearance(Ref(body), 3, 0.0f, 10.0f));
  EXPECT_FALSE(AnimCheckClearance(Ref(body), 9, 0.0f, 10.0f));  // no such slot
  EXPECT_FALSE(AnimCheckClearance(0, 3, 0.0f, 10.0f));

  ZGEOM* plain = MakeGeomOf(ZLNKOBJ::kClassConstant, "Plain");
  ASSERT_TRUE(hero->AddChild(plain->m_pBaseGeom, 0));
  plain->m_pBaseGeom->SetRenderPrim(skeletonPrim);
  plain->RunInitStages();
  ActorLookAtGeom(Ref(plain), Ref(target));
  world.solids.resize(1);
  EXPECT_FALSE(AnimCheckClearanceFull(Ref(plain), 3, 0));
}

}  // namespace
}  // namespace vq
