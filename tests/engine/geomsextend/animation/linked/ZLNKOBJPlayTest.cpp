// Playing, looping, stopping and posing animations on a linked object, animation sets and
// their variants, root motion with destination windows, and animation sounds.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "engine/enginedata/gamedata/ZGameData.h"
#include "engine/enginedata/gamedata/ZGameStats.h"
#include "engine/enginedata/resources/ZMessageNameRegistry.h"
#include "engine/ScriptInterfaces/natives/ZScriptEngineNatives.h"
#include "engine/geomsbase/classes/ZRoutClassRegistry.h"
#include "engine/zstdlib/files/ZChunk.h"
#include "engine/geomsextend/animation/linked/ZLNKOBJ.h"
#include "engine/geomsextend/animation/linked/ZStartAnim.h"
#include "engine/system/modules/ZGameDataFactoryBase.h"
#include "tests/engine/geomsextend/animation/linked/LinkedTestScene.h"

namespace vq {
namespace {

using Animation::ActiveAnimation;
using test::LinkedTest;
using test::Plain;
using test::RecordingLinked;
using test::RecordingSound;
using test::RootWalk;
using test::TestGeom;

constexpr std::uint32_t kUpper = Animation::kFlag2UpperBody;
// The scene clock counts 1/1024 s: a tick of 0.2 s advances 205 ticks, 5.005 frames of a walk
// of 10 units a frame.
constexpr float kTickSlack = 0.1f;

class LinkedPlayTest : public LinkedTest {
 protected:
  LinkedPlayTest() {
    ZAnimResourceDesc d;
    d.animations.push_back(Plain("Once", 10));           // 0
    d.animations.push_back(Plain("Loop", 11));           // 1
    d.animations.push_back(Plain("Upper", 8, kUpper));   // 2
    d.animations.push_back(RootWalk("Walk", 11, 10.0f)); // 3
    d.animations[3].rootDisplacement[2] = 100.0f;        // its whole root motion
    d.animations.push_back(Plain("Other", 6));           // 4
    // Two keys 7 and two named feet.
    d.animations[4].events = {{1, 7, 11, ""}, {2, 1024, 0, "Foot_L"}, {3, 7, 12, ""}, {4, 1024, 0, "Foot_R"}};
    d.animations[1].characterWord12 = 7;  // its sound
    d.animations[0].characterWord12 = 5;
    d.nameTable.push_back({"Walk", 1});
    d.nameTable.push_back({"Rare", 2});
    ZAnimResourceDesc::AnimationSet set;
    set.name = "Sets\\Guard";
    set.slots.push_back({1, {{0x8, 1}, {0x9, 2}, {0x10, 3}, {0, 4}}});
    set.slots.push_back({2, {{0, 0}}});
    d.sets.push_back(set);
    LoadAnimations(d);
  }
};

// A snapshot of the fields a failed call must leave alone.
std::vector<float> Snapshot(const ZLNKOBJ* object) {
  std::vector<float> out;
  for (int i = 0; i < ZLnkAnimController::kChannels; ++i) {
    const ActiveAnimation* c = object->GetChannel(i);
    out.insert(out.end(), {float(c->m_Mode), c->m_fFrame, c->m_fEndFrame, float(c->m_iPlayId),
                           float(Animation::GetHeaderIndex(c->m_pHeader))});
  }
  return out;
}

TEST_F(LinkedPlayTest, FourBusyChannelsRefuseAndChangeNothing) {
  ZLNKOBJ* body = MakeCharacter();
  for (int i = 0; i < 4; ++i) ASSERT_NE(body->PlayAnimation(Anim(i % 3), 0, 0.0f, -1.0f, 1.0f), nullptr);
  const std::vector<float> before = Snapshot(body);
  EXPECT_EQ(body->PlayAnimation(Anim(4), 0, 0.0f, -1.0f, 1.0f), nullptr);
  EXPECT_EQ(body->PlayAnimationGetId(Anim(4), 0, 0.0f, -1.0f, 1.0f), 0);
  EXPECT_EQ(body->SetPoseFromAnimation(Anim(4), 0.5f, 0.0f, false, 0), nullptr);
  EXPECT_EQ(Snapshot(body), before);
}

TEST_F(LinkedPlayTest, RangesOutsideTheAnimationAreRefused) {
  ZLNKOBJ* body = MakeCharacter();
  struct Case {
    float start, end;
    bool ok;
  } cases[] = {{0, -1, true}, {2, 5, true}, {9, 9, true}, {-1, 5, false}, {6, 5, false}, {0, 10, false},
               {NAN, 5, false}};
  for (const Case& c : cases) {
    ActiveAnimation* channel = body->PlayAnimation(Anim(0), 0, c.start, c.end, 1.0f);
    EXPECT_EQ(channel != nullptr, c.ok) << c.start << ".." << c.end;
    if (channel) body->StopActiveAnimation(channel);
  }
  EXPECT_EQ(body->PlayAnimation(nullptr, 0, 0, -1, 1), nullptr);
}

// A once-played animation shows its last frame for exactly one update, then ends with 2051
// and its play id; before the object passed its init stages it ends without the message.
TEST_F(LinkedPlayTest, OnceShowsItsLastFrameOnceThenEnds) {
  for (int stages : {5, 1}) {
    RecordingLinked* body = MakeRecording(stages);
    ActiveAnimation* c = body->PlayAnimation(Anim(0), 0, 0.0f, -1.0f, 1.0f);
    ASSERT_NE(c, nullptr);
    const std::int32_t id = c->m_iPlayId;
    EXPECT_NE(id, 0);
    EXPECT_EQ(c->m_Mode & 7u, Animation::kStateOnce);
    EXPECT_EQ(c->m_fDFrame, 25.0f);
    body->UpdateAnimation(0.2f);  // 5 frames
    EXPECT_FLOAT_EQ(c->m_fFrame, 5.0f);
    body->UpdateAnimation(0.2f);  // would be 10: the last frame, 9, is shown
    EXPECT_FLOAT_EQ(c->m_fFrame, 9.0f);
    EXPECT_EQ(c->GetState(), Animation::kStateOnce);
    EXPECT_TRUE(body->messages.empty());
    body->UpdateAnimation(0.2f);
    EXPECT_EQ(c->GetState(), Animation::kStateFree);
    EXPECT_EQ(body->ended, std::vector<std::int32_t>{id});
    if (stages == 5) {
      EXPECT_EQ(body->messages, std::vector<std::string>{"2051 " + std::to_string(id)}) << stages;
    } else {
      EXPECT_TRUE(body->messages.empty()) << stages;
    }
  }
}

// A loop wraps keeping its phase, and restarts its sound with the same play id.
TEST_F(LinkedPlayTest, LoopKeepsPhaseAndRestartsItsSound) {
  RecordingSound sound;
  ZLNKOBJ* body = MakeCharacter();
  ActiveAnimation* c = body->PlayAnimation(Anim(1), playflags::kLoop, 0.0f, -1.0f, 1.0f);
  ASSERT_NE(c, nullptr);
  const std::int32_t id = c->m_iPlayId;
  EXPECT_EQ(c->GetState(), Animation::kStateLoop);
  EXPECT_EQ(sound.log, std::vector<std::string>{"start 7 -> 100"});
  EXPECT_EQ(body->m_SoundSlots[1].instance, 100u);
  body->UpdateAnimation(0.3f);  // 7.5
  body->UpdateAnimation(0.3f);  // 15 -> the last frame, 10
  EXPECT_FLOAT_EQ(c->m_fFrame, 10.0f);
  body->UpdateAnimation(0.3f);  // 17.5 wraps to 7.5
  EXPECT_FLOAT_EQ(c->m_fFrame, 7.5f);
  EXPECT_EQ(c->GetState(), Animation::kStateLoop);
  EXPECT_EQ(sound.log, (std::vector<std::string>{"start 7 -> 100", "fade 100", "start 7 -> 101"}));
  EXPECT_EQ(body->m_SoundSlots[1].instance, 101u);
  EXPECT_EQ(body->m_SoundSlots[1].playId, id);
}

// A loop over one frame holds it, and a pose of an animation stored at rate 0 is not scaled:
// neither divides by zero.
TEST_F(LinkedPlayTest, DegenerateRangesAndRatesStayFinite) {
  ZLNKOBJ* body = MakeCharacter();
  ActiveAnimation* c = body->PlayAnimation(Anim(1), playflags::kLoop, 4.0f, 4.0f, 1.0f);
  ASSERT_NE(c, nullptr);
  body->UpdateAnimation(0.1f);
  EXPECT_EQ(c->m_fFrame, 4.0f);
  body->UpdateAnimation(0.1f);
  EXPECT_EQ(c->m_fFrame, 4.0f);

  ZAnimResourceDesc d;
  d.animations.push_back(Plain("Rate0", 11));
  d.animations.push_back(Plain("Rate50", 11));
  d.animations[0].sourceRate = 0;
  d.animations[1].sourceRate = 50;
  LoadAnimations(d);
  struct Case {
    int anim;
    float phase;
    float frame;
  } cases[] = {{0, 0.5f, 5.0f}, {0, 0.0f, 0.0f}, {1, 0.5f, 2.5f}, {0, 1.5f, 5.0f}, {0, 1.0f, 10.0f}, {0, -0.25f, 7.5f}};
  for (const Case& k : cases) {
    body->StopAnimations(false);
    body->StepAnimationControllerNow();
    ActiveAnimation* pose = body->SetPoseFromAnimation(Anim(k.anim), k.phase, 0.0f, false, 0);
    ASSERT_NE(pose, nullptr);
    EXPECT_FLOAT_EQ(pose->m_fFrame, k.frame) << k.anim << " " << k.phase;
    EXPECT_EQ(pose->GetState(), Animation::kStatePose);
    EXPECT_EQ(pose->m_iPlayId, -1);
  }
}

// A pose lasts one update (the controller frees it); the same header reuses its channel.
TEST_F(LinkedPlayTest, PosesLastOneUpdateAndPairsTakeNeighbours) {
  ZLNKOBJ* body = MakeCharacter();
  ActiveAnimation* pose = body->SetPoseFromAnimation(Anim(0), 0.5f, 0.4f, false, playflags::kOwnBlend);
  ASSERT_NE(pose, nullptr);
  EXPECT_FLOAT_EQ(pose->m_fBlend, 10.0f);
  EXPECT_EQ(body->SetPoseFromAnimation(Anim(0), 0.25f, 0.0f, false, 0), pose);
  EXPECT_FLOAT_EQ(pose->m_fBlend, 8.0f);
  body->UpdateAnimation(0.04f);
  EXPECT_EQ(pose->GetState(), Animation::kStateFree);

  // Channel 1 busy: the pair goes to channels 2 and 3.
  body->PlayAnimation(Anim(4), 0, 0, -1, 1);
  body->PlayAnimation(Anim(4), 0, 0, -1, 1);
  body->StopActiveAnimation(body->GetChannel(0));
  body->PlayBlendedPose(Anim(0), 0.5f, Anim(1), 1.0f, 3.0f, 2.0f);
  EXPECT_EQ(body->GetChannel(0)->GetState(), Animation::kStateFree);
  EXPECT_EQ(body->GetChannel(2)->m_Mode, 0x2000au | Animation::kModeFullBody);
  EXPECT_EQ(body->GetChannel(3)->m_Mode, 0x20002u | Animation::kModeFullBody);
  EXPECT_FLOAT_EQ(body->GetChannel(2)->m_fFrame, 4.5f);
  EXPECT_FLOAT_EQ(body->GetChannel(3)->m_fFrame, 10.0f);
  EXPECT_EQ(body->GetChannel(3)->m_fBlend, 3.0f);
  // No neighbouring pair left: nothing changes.
  const std::vector<float> before = Snapshot(body);
  body->PlayBlendedPose(Anim(0), 0.5f, Anim(1), 0.5f, 0.0f, 0.0f);
  EXPECT_EQ(Snapshot(body), before);
}

TEST_F(LinkedPlayTest, StoppingByKind) {
  RecordingSound sound;
  RecordingLinked* body = MakeRecording();
  // A slot sound started with a non-zero play id outlives the stop operations (a new start in
  // its slot or the animation's end stops it).
  body->PlayAnimation(Anim(1), playflags::kLoop, 0, -1, 1);
  const std::uint32_t loopSound = body->m_SoundSlots[1].instance;
  body->StopAnimations(false);
  EXPECT_EQ(sound.flags.count(loopSound), 1u);
  EXPECT_EQ(body->m_SoundSlots[1].instance, loopSound);
  body->messages.clear();

  const std::int32_t full = body->PlayAnimation(Anim(1), playflags::kLoop, 0, -1, 1)->m_iPlayId;
  const std::int32_t upper = body->PlayAnimation(Anim(2), playflags::kLoop, 0, -1, 1)->m_iPlayId;
  EXPECT_TRUE(body->IsUpperBodyAnimationPlaying());
  // Flag 0x1 stops the playing animations of the new one's kind only.
  const std::int32_t next = body->PlayAnimationGetId(Anim(4), playflags::kStopSameKind, 0, -1, 1);
  EXPECT_EQ(body->messages, std::vector<std::string>{"2051 " + std::to_string(full)});
  EXPECT_FALSE(body->IsActiveAnimationId(full));
  EXPECT_TRUE(body->IsActiveAnimationId(upper));
  EXPECT_TRUE(body->IsActiveAnimationId(next));
  body->StopAnimations(true);
  EXPECT_TRUE(body->IsActiveAnimationId(upper));
  EXPECT_FALSE(body->IsActiveAnimationId(next));
  body->StopUpperBodyAnimations();
  EXPECT_FALSE(body->IsUpperBodyAnimationPlaying());
  // A null header asks for the finish message at once.
  body->messages.clear();
  EXPECT_EQ(body->PlayAnimationGetId(nullptr, 0, 0, -1, 1), 0);
  EXPECT_EQ(body->messages, std::vector<std::string>{"2051 0"});
}

TEST_F(LinkedPlayTest, LastAnimationsKeepIndexAndMirror) {
  ZLNKOBJ* body = MakeCharacter();
  ZLnkAnimController& c = *body->GetController();
  body->PlayAnimation(Anim(2), playflags::kMirrored, 0, -1, 1);
  EXPECT_EQ(c.m_LastUpperBody, 2u | 0x8000u);
  body->PlayAnimation(Anim(3), 0, 0, -1, 1);
  EXPECT_EQ(c.m_LastFullBody, 3u);
  EXPECT_EQ(c.m_LastUpperBody & 0x7fffu, 0x7fffu);
  EXPECT_TRUE(c.m_bPlayedThisUpdate);
  // Mode bits from the play flags.
  ActiveAnimation* ch = body->PlayAnimation(Anim(4), 0x20 | 0x80 | 0x100 | 0x1000 | 0x8000, 0, -1, 2.0f);
  EXPECT_EQ(ch->m_Mode, Animation::kStateOnce | 0x100u | 0x1000u | 0x2000u | 0x20000u | 0x8000000u | 0x8000u);
  EXPECT_EQ(ch->m_fDFrame, 50.0f);
}

// Variant lists: the first qualifying entry fixes the variation bits, weights pick among the
// candidates, and a list of only its end entry always gives that entry.
TEST_F(LinkedPlayTest, AnimationSetVariants) {
  ZLNKOBJ* body = MakeCharacter();
  EXPECT_FALSE(body->SetAnimationSet("Sets\\Guard2"));
  EXPECT_FALSE(body->HasAnimationSet());
  EXPECT_TRUE(body->SetAnimationSet("/game/data/Sets/Guard"));
  EXPECT_TRUE(body->SetAnimationSet("sets\\guard"));
  struct Case {
    short id;
    std::uint32_t flags;
    float r;
    int anim;
  } cases[] = {{1, 0x0, 0.9f, 4},  {1, 0x8, 0.0f, 1},  {1, 0x8, 0.66f, 1}, {1, 0x8, 0.7f, 2}, {1, 0x18, 1.0f, 2},
               {1, 0x10, 0.5f, 3}, {1, 0x7, 0.5f, 4},  {2, 0xf8, 0.3f, 0},  {0, 0x8, 0.5f, -1}, {-1, 0, 0, -1}};
  for (const Case& k : cases) {
    const Animation::Header* h = body->GetAnimationVariant(k.id, k.flags, k.r);
    EXPECT_EQ(Animation::GetHeaderIndex(h), k.anim) << k.id << " " << k.flags << " " << k.r;
  }
  body->m_iAnimVariationFlags = 0x10;
  body->m_NameTable.Locate();
  EXPECT_EQ(body->GetAnimationByName("Walk"), Anim(3));
  EXPECT_EQ(body->GetAnimationByName("Missing"), nullptr);
  ZAnimSlotId id = 0;
  EXPECT_EQ(*body->LookupAnimationId(&id, "Rare"), 2);

  // FindAnimationId: 1 for the object's own names, -1 for a name only the game's global set
  // (as a scene's game-data block fills it) knows, 0 for a name nobody knows.
  ZGameData gameData;
  const std::uint8_t globalNames[] = {1, 0, 0, 0, 6, 'G', 'l', 'o', 'b', 'a', 'l'};
  ASSERT_TRUE(gameData.LoadGlobalAnimationNames(globalNames, sizeof globalNames));
  ZGameData* const previousGameData = g_pGameData;
  g_pGameData = &gameData;
  const struct {
    const char* name;
    int answer;
    ZAnimSlotId id;
  } finds[] = {{"Rare", 1, 2}, {"Global", -1, -1}, {"Missing", 0, -1}, {nullptr, 0, -1}};
  for (const auto& f : finds) {
    id = 7;
    EXPECT_EQ(body->FindAnimationId(&id, f.name), f.answer) << (f.name ? f.name : "null");
    EXPECT_EQ(id, f.id) << (f.name ? f.name : "null");
  }
  g_pGameData = previousGameData;
}

// A root-motion animation moves the parent group by its root track; the object stays put in
// its group.
TEST_F(LinkedPlayTest, RootMotionMovesTheParentGroup) {
  ZLNKOBJ* body = MakeCharacter();
  ZMat3 turn;
  ZMat3::SetAxisAngle(turn, 1.5707964f, ZVec3{0.0f, 1.0f, 0.0f});
  hero->SetMatrixAndPosition(turn, ZVec3{100.0f, 0.0f, 0.0f});
  ActiveAnimation* c = body->PlayAnimation(Anim(3), 0, 0, -1, 1);
  ASSERT_NE(c, nullptr);
  EXPECT_TRUE(c->m_Mode & Animation::kModeRootMotion);
  EXPECT_TRUE(body->IsRootMotionActive());
  Tick(body, 0.0f);
  Tick(body, 0.2f);  // 5 frames: 50 units along the group's forward row
  ZVec3 p;
  hero->GetBaseGeom()->GetPosition(p);
  ZVec3 expected;
  ZVec3::AddScaled(expected, ZVec3{100.0f, 0.0f, 0.0f}, turn.row0, 50.0f);
  EXPECT_NEAR(p.x, expected.x, kTickSlack);
  EXPECT_NEAR(p.z, expected.z, kTickSlack);
  ZVec3 local;
  body->GetBaseGeom()->GetPosition(local);
  EXPECT_EQ(local.z, 0.0f);
  // The finishing update still applies its last step.
  Tick(body, 0.2f);
  Tick(body, 0.2f);
  hero->GetBaseGeom()->GetPosition(p);
  ZVec3::AddScaled(expected, ZVec3{100.0f, 0.0f, 0.0f}, turn.row0, 100.0f);
  EXPECT_NEAR(p.x, expected.x, kTickSlack);
  EXPECT_NEAR(p.z, expected.z, kTickSlack);
  EXPECT_EQ(c->GetState(), Animation::kStateFree);
}

// A destination window spreads the correction over its frames and lands the object on the
// target at the window's end; the destination is known before.
TEST_F(LinkedPlayTest, DestinationWindowLandsOnTheTarget) {
  ZLNKOBJ* body = MakeCharacter();
  ZMat3 identity;
  ZMat3::SetIdentity(identity);
  EXPECT_FALSE(body->AdvanceRootMotion(identity, ZVec3{}, 4.0f));
  ActiveAnimation* c = body->PlayAnimation(Anim(3), 0, 0, -1, 1);
  Tick(body, 0.0f);
  Tick(body, 0.08f);  // frame 2: z 20
  ZMat3 rot;
  ZVec3 pos;
  EXPECT_FALSE(body->GetGroundAnimDestination(rot, pos));
  ASSERT_TRUE(body->AdvanceRootMotion(identity, ZVec3{30.0f, 0.0f, 100.0f}, 4.0f));
  EXPECT_TRUE(c->m_Mode & linkmode::kGroundWindow);
  ASSERT_TRUE(body->GetGroundAnimDestination(rot, pos));
  EXPECT_NEAR(pos.x, 30.0f, kTickSlack);
  EXPECT_NEAR(pos.z, 100.0f, kTickSlack);
  Tick(body, 0.08f);  // frame 4: half the window
  ZVec3 p;
  hero->GetBaseGeom()->GetPosition(p);
  EXPECT_NEAR(p.x, 15.0f, kTickSlack);
  EXPECT_NEAR(p.z, 60.0f, kTickSlack);
  Tick(body, 0.08f);  // frame 6: the window's end
  hero->GetBaseGeom()->GetPosition(p);
  EXPECT_NEAR(p.x, 30.0f, kTickSlack);
  EXPECT_NEAR(p.z, 100.0f, kTickSlack);
  Tick(body, 0.08f);  // past the window: plain root motion again
  hero->GetBaseGeom()->GetPosition(p);
  EXPECT_NEAR(p.x, 30.0f, kTickSlack);
  EXPECT_NEAR(p.z, 120.0f, kTickSlack);
}

TEST_F(LinkedPlayTest, AnimationSoundsUseTheirSlots) {
  RecordingSound sound;
  ZLNKOBJ* body = MakeCharacter();
  body->PlayAnimation(Anim(0), 0, 2.0f, -1, 1);
  EXPECT_EQ(sound.log, (std::vector<std::string>{"start 5 -> 100", "offset 100 0.08"}));
  std::uint32_t flags = 0;
  ASSERT_TRUE(sound.GetInstanceFlags(100, flags));
  EXPECT_EQ(flags & 0x8u, 0u);
  // Suspended: nothing starts, the slot keeps its sound.
  sound.suspended = true;
  body->PlayAnimation(Anim(1), 0, 0, -1, 1);
  EXPECT_EQ(body->m_SoundSlots[1].instance, 100u);
  sound.suspended = false;
  // A sound asking for release at once is released, another fades; both slots clear.
  sound.flags[100] |= 0x800;
  body->StopAllAnimationSounds();
  EXPECT_EQ(sound.log.back(), "release 100");
  EXPECT_EQ(body->m_SoundSlots[1].instance, 0u);
}

TEST_F(LinkedPlayTest, LeavingACutSequenceTellsTheMainCamera) {
  ZLNKOBJ* body = MakeCharacter();
  RecordingLinked* camera = static_cast<RecordingLinked*>(MakeGeomOf(test::kRecordingLinkedConstant, "Cam"));
  ASSERT_TRUE(root->AddChild(camera->GetBaseGeom(), 0));
  ZMessageNameRegistry names;
  scene->SetMessageRegistry(&names);
  const ZGEOMREF cameraRef = Ref(camera);
  scene->SetLevelIntLookup([cameraRef](const char* name, std::int32_t& value) {
    value = std::int32_t(cameraRef);
    return std::string(name) == "MainCamera";
  });
  body->OnEnterCutSequence();
  EXPECT_TRUE(body->IsInCutSequence());
  EXPECT_TRUE(camera->messages.empty());
  body->OnLeaveCutSequence();
  EXPECT_FALSE(body->IsInCutSequence());
  const std::uint16_t id = scene->RegisterMessageName("MSG_LNKOBJOUTOFCUTSEQ");
  ASSERT_NE(id, 0);
  EXPECT_EQ(camera->messages, std::vector<std::string>{std::to_string(id) + " " + std::to_string(Ref(body))});
  scene->SetMessageRegistry(nullptr);
}

}  // namespace
}  // namespace vq

namespace vq {
namespace {

using test::TestGeom;

// The StartAnim controller places the character's group at its target and starts the named
// animation looping, then stops itself; without the name-lookup flag the base class finds no
// animation.
TEST_F(LinkedPlayTest, StartAnimControllerPlacesAndStarts) {
  for (bool byName : {true, false}) {
    ZLNKOBJ* body = MakeCharacter();
    body->SetAnimationSet("Sets\\Guard");
    TestGeom* mark = MakeChild("Mark", root);
    mark->SetPosition(ZVec3{40.0f, 0.0f, 7.0f});
    const ZRoutClassEntry* cls = FindRoutClass(GetRoutClassRegistry(), "ZLNKOBJ_StartAnim");
    ASSERT_NE(cls, nullptr);
    auto* start = static_cast<ZStartAnim*>(body->MakeAttachedEvent(*cls));
    ASSERT_NE(start, nullptr);
    start->m_rTarget = Ref(mark);
    start->m_AnimName.Assign("Walk");
    start->m_bLookupByName = byName;
    start->m_fSpeed = 2.0f;
    AdvanceEventToStage(start, 5, true);
    ZVec3 p;
    hero->GetWorldPosition(p);
    EXPECT_EQ(p.x, 40.0f);
    EXPECT_EQ(p.z, 7.0f);
    const ActiveAnimation* c = body->GetChannel(0);
    if (byName) {
      EXPECT_EQ(c->m_pHeader, Anim(4));  // "Walk" is slot 1; without variation flags its last variant
      EXPECT_EQ(c->GetState(), Animation::kStateLoop);
      EXPECT_EQ(c->m_fDFrame, 50.0f);
    } else {
      EXPECT_EQ(c->GetState(), Animation::kStateFree);
    }
  }
}

}  // namespace
}  // namespace vq

namespace vq {
namespace {

// The script natives reach linked objects through the framework's hooks: ids go through the
// name table and the set; other geoms and unknown refs answer the neutral results.
TEST_F(LinkedPlayTest, AnimationNativesDriveLinkedObjects) {
  using namespace scriptnatives;
  ZLNKOBJ* body = MakeCharacter();
  body->SetAnimationSet("Sets\\Guard");
  const std::uint32_t ref = Ref(body);
  EXPECT_EQ(AnimFind(ref, "Walk"), 1);
  EXPECT_EQ(AnimFind(ref, "Nothing"), -1);
  const std::int32_t id = AnimPlay(ref, 1, playflags::kLoop, 0.0f, -1.0f, 1.0f);
  EXPECT_NE(id, 0);
  EXPECT_TRUE(body->IsActiveAnimationId(id));
  EXPECT_TRUE(AnimIsPlaying(ref, 1));
  EXPECT_FALSE(AnimIsPlaying(ref, 2));
  EXPECT_EQ(AnimGetLastFrame(ref, 1), 5);  // slot 1 without variation flags: "Other", 6 frames
  // Its events: the n-th of a key in table order, named ones by their exact name.
  const struct {
    std::int32_t key, n, frame;
  } keyed[] = {{7, 0, 1}, {7, 1, 3}, {7, 2, -1}, {7, -1, -1}, {8, 0, -1}, {1024, 1, 4}};
  for (const auto& e : keyed) {
    EXPECT_EQ(AnimGetNthEvent(ref, 1, e.key, e.n), e.frame) << "key " << e.key << " n " << e.n;
  }
  EXPECT_EQ(AnimFindEvent(ref, 1, 7), 1);
  EXPECT_EQ(AnimFindNamedEvent(ref, 1, "Foot_R"), 4);
  EXPECT_EQ(AnimFindNamedEvent(ref, 1, "foot_r"), -1);
  EXPECT_EQ(AnimFindEvent(ref, 2, 7), -1) << "slot 2's animation has no events";
  EXPECT_EQ(AnimFindNamedEvent(ref, 9, "Foot_R"), -1) << "an id without an animation";
  AnimPlay(ref, 2, 0, 0.0f, -1.0f, 1.0f);
  AnimStopUpperBody(ref);
  EXPECT_TRUE(AnimIsPlaying(ref, 1));
  AnimStopAll(ref);
  EXPECT_FALSE(AnimIsPlaying(ref, 1));
  EXPECT_EQ(AnimPlay(ref, -1, 0, 0.0f, -1.0f, 1.0f), 0);
  // Not a linked object, or no geom at all.
  EXPECT_EQ(AnimFind(Ref(root), "Walk"), -1);
  EXPECT_EQ(AnimPlay(Ref(root), 1, 0, 0.0f, -1.0f, 1.0f), 0);
  EXPECT_EQ(AnimGetLastFrame(0, 1), -1);
  EXPECT_EQ(AnimFindEvent(Ref(root), 1, 7), -1);
  EXPECT_EQ(AnimFindNamedEvent(0, 1, "Foot_R"), -1);
  AnimStopAll(0);
}

}  // namespace
}  // namespace vq

namespace vq {
namespace {

// A meta key's event data names a message in its 'NAME' child: the object sends it to itself.
TEST_F(LinkedPlayTest, MetaKeyDataSendsItsNamedMessage) {
  test::RecordingLinked* body = MakeRecording();
  ZMessageNameRegistry names;
  scene->SetMessageRegistry(&names);
  auto bytes = [](bool named, const char* text) {
    CHUNK event(0x45564E54u);  // 'EVNT'
    event.CreateChild(0x56414C55u)->AddBlock("\1\0\0\0", 4);  // 'VALU'
    if (named) event.CreateChild(0x4E414D45u)->AddText(text);
    std::vector<std::uint8_t> out(event.ComputeSize(true));
    std::uint8_t* cursor = out.data();
    event.Write(cursor);
    return out;
  };
  std::vector<std::uint8_t> data = bytes(true, "MSG_Footstep");
  EXPECT_FALSE(body->OnAnimMetaKey(data.data(), data.size()));
  const std::uint16_t id = scene->RegisterMessageName("MSG_Footstep");
  EXPECT_EQ(body->messages, std::vector<std::string>{std::to_string(id) + " 0"});
  // No name, or a chunk cut short: nothing is sent.
  data = bytes(false, "");
  body->OnAnimMetaKey(data.data(), data.size());
  data = bytes(true, "MSG_Footstep");
  body->OnAnimMetaKey(data.data(), data.size() - 6);
  EXPECT_EQ(body->messages.size(), 1u);
  scene->SetMessageRegistry(nullptr);
}

}  // namespace
}  // namespace vq

namespace vq {
namespace {

void ExpectRootNear(const ZVec3& v, const ZVec3& expected, const char* what) {
  EXPECT_NEAR(v.x, expected.x, kTickSlack) << what;
  EXPECT_NEAR(v.y, expected.y, kTickSlack) << what;
  EXPECT_NEAR(v.z, expected.z, kTickSlack) << what;
}

// The root-motion natives: an animation played at a place lands the character there, facing
// against the direction given, and the destination can be asked on the way.
TEST_F(LinkedPlayTest, RootMotionNativesLandWhereTheScriptSays) {
  using namespace scriptnatives;
  ZLNKOBJ* body = MakeCharacter();
  body->SetAnimationSet("Sets\\Guard");
  body->m_iAnimVariationFlags = 0x10;  // id 1 is the walk: 11 frames, 10 units a frame
  const std::uint32_t ref = Ref(body);
  ZVec3 position{7, 7, 7}, vector{1, 2, 3};
  EXPECT_FALSE(AnimGetGroundDestination(ref, &position, &vector)) << "nothing plays";
  ExpectRootNear(vector, ZVec3{1, 2, 3}, "untouched");
  EXPECT_EQ(AnimPlayAt(ref, 9, 0, 0, 0, 0, 0, 1, -1, 0, -1, 1, 0), 0) << "an id without an animation";
  EXPECT_FALSE(body->IsRootMotionActive());

  // Root frames below 0: the window spans the whole animation, its last frame landing on the
  // place, facing against (1, 0, 0).
  const std::int32_t playId = AnimPlayAt(ref, 1, 30, 0, 100, 1, 0, 0, -1, 0, -1, 1, 0);
  ASSERT_NE(playId, 0);
  EXPECT_TRUE(body->IsActiveAnimationId(playId));
  ASSERT_TRUE(AnimGetGroundDestination(ref, &position, &vector));
  ExpectRootNear(position, ZVec3{30, 0, 100}, "the destination");
  ExpectRootNear(vector, ZVec3{-1, -2, -3}, "negated in place");
  Tick(body, 0.0f);
  Tick(body, 0.2f);
  ZVec3 p;
  hero->GetBaseGeom()->GetPosition(p);
  EXPECT_GT(p.z, 20.0f) << "half way";
  EXPECT_LT(p.z, 80.0f) << "half way";
  for (int i = 0; i < 3; ++i) Tick(body, 0.2f);
  ZMat3 rotation;
  hero->GetBaseGeom()->GetWorldTransform(rotation, p);
  ExpectRootNear(p, ZVec3{30, 0, 100}, "landed");
  ExpectRootNear(rotation.row0, ZVec3{-1, 0, 0}, "facing against the direction");
  EXPECT_FALSE(body->IsActiveAnimationId(playId));

  // A window opened on an animation already playing, over 4 of its frames.
  ASSERT_NE(AnimPlay(ref, 1, 0, 0.0f, -1.0f, 1.0f), 0);
  Tick(body, 0.0f);
  EXPECT_EQ(AnimAdvanceRootMotion(ref, -50, 0, 20, 0, 0, -1, 4), 0);
  ASSERT_TRUE(AnimGetGroundDestination(ref, &position, &vector));
  ExpectRootNear(position, ZVec3{-50, 0, 20}, "the new destination");
  Tick(body, 0.16f);
  hero->GetBaseGeom()->GetWorldTransform(rotation, p);
  ExpectRootNear(p, ZVec3{-50, 0, 20}, "landed after 4 frames");
  ExpectRootNear(rotation.row0, ZVec3{0, 0, 1}, "facing against (0, 0, -1)");

  // Not a linked object: nothing plays, nothing moves.
  EXPECT_EQ(AnimPlayAt(Ref(root), 1, 0, 0, 0, 0, 0, 1, -1, 0, -1, 1, 0), 0);
  EXPECT_EQ(AnimAdvanceRootMotion(Ref(root), 0, 0, 0, 0, 0, 1, 4), 0);
  EXPECT_FALSE(AnimGetGroundDestination(Ref(root), &position, &vector));
}

TEST_F(LinkedPlayTest, RootDestinationAndAttachedBoneDistance) {
  using namespace scriptnatives;
  ZLNKOBJ* body = MakeCharacter();
  body->SetAnimationSet("Sets\\Guard");
  body->m_iAnimVariationFlags = 0x10;
  const std::uint32_t ref = Ref(body);
  ZMat3 turn;
  ZMat3::SetAxisAngle(turn, 1.5707964f, ZVec3{0.0f, 1.0f, 0.0f});
  hero->SetMatrixAndPosition(turn, ZVec3{100.0f, 0.0f, 0.0f});

  // The walk's 100 units forward, taken to the world by the (turned) group.
  ZVec3 out{};
  ASSERT_TRUE(AnimGetRootDestination(ref, 1, Ref(hero), &out));
  ZVec3 expected;
  ZVec3::AddScaled(expected, ZVec3{100.0f, 0.0f, 0.0f}, turn.row0, 100.0f);
  ExpectRootNear(out, expected, "root destination");
  ASSERT_TRUE(AnimGetRootDestination(ref, 1, Ref(root), &out));
  ExpectRootNear(out, ZVec3{0, 0, 100}, "in the root's frame");
  EXPECT_FALSE(AnimGetRootDestination(ref, 9, Ref(hero), &out)) << "an id without an animation";
  EXPECT_FALSE(AnimGetRootDestination(ref, 1, 0, &out)) << "no geom";
  EXPECT_FALSE(AnimGetRootDestination(Ref(root), 1, Ref(hero), &out)) << "not a linked object";

  // A key on the head: its distance to the head bone, wherever it is itself.
  ZMat3 identity;
  ZMat3::SetIdentity(identity);
  hero->SetMatrixAndPosition(identity, ZVec3{100.0f, 0.0f, 0.0f});
  TestGeom* key = MakeChild("Key", root);
  key->SetPosition(ZVec3{100.0f, 300.0f, 40.0f});
  TestGeom* loose = MakeChild("Loose", root);
  ASSERT_TRUE(body->AttachGeomToBone(Ref(key), 7, nullptr, nullptr));  // the head's channel
  ZMat3 boneRotation;
  ZVec3 bone;
  ASSERT_TRUE(body->GetChannelBoneTransform(7, boneRotation, bone));
  ZVec3 keyCentre = key->GetBaseGeom()->m_vCenter;
  key->GetBaseGeom()->LocalToWorldPoint(keyCentre);
  const float distance = ZVec3::Distance(keyCentre, ZVec3{bone.x + 100.0f, bone.y, bone.z});
  EXPECT_GT(distance, 1.0f);
  EXPECT_NEAR(GeomDistanceToAttachedBone(Ref(key), ref), distance, 1e-3f);
  EXPECT_EQ(GeomDistanceToAttachedBone(Ref(loose), ref), 1e38f) << "not attached";
  EXPECT_EQ(GeomDistanceToAttachedBone(Ref(key), Ref(hero)), 1e38f) << "not a linked object";
  EXPECT_EQ(GeomDistanceToAttachedBone(0, ref), 1e38f);
}

}  // namespace
}  // namespace vq
