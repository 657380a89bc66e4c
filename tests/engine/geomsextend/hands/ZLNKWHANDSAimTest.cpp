// The character with hands: aiming with sway and recoil, the aim channel, hit-reaction names,
// talking, facial pose from lip sync, speech and footsteps through the sound engine, the
// vision refresh and the saved bone records.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/enginedata/resources/ZMessageNameRegistry.h"
#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "engine/geomsextend/animation/linked/ZLipSyncPlayer.h"
#include "engine/geomsextend/hands/ZCharacterVision.h"
#include "engine/geomsextend/hands/ZLNKWHANDS.h"
#include "engine/geomsextend/items/ZItemTemplateWeapon.h"
#include "tests/engine/geomsextend/animation/linked/LinkedTestScene.h"
#include "tests/support/VqSoundEngineRig.h"

namespace vq {
namespace test {

constexpr std::int32_t kAimHandsConstant = 0x7E200071;  // base ZLNKWHANDS

// A character with hands whose hold animation, first-person view and material column the test
// sets, and that records the messages it receives.
class AimHands : public ZLNKWHANDS {
  VQ_GEOM_CLASS(AimHands)
 public:
  const Animation::Header* GetHoldAnimation(const Animation::Header*& recoil, std::uint32_t& flags) override {
    recoil = recoilAnimation;
    flags = holdFlags;
    return holdAnimation;
  }
  bool IsInFirstPersonCamera() override { return firstPerson; }
  int OnMessage(std::uint32_t message, std::uint32_t data) override {
    messages.push_back(message);
    return ZLNKWHANDS::OnMessage(message, data);
  }
  // The completion callback: the owner's action event, named through its target-owner base.
  void OnActionEvent() override { ++completions; }
  static Callback DoneCallback() { return &ZIKTargetOwner::OnActionEventThunk; }
  static void SetSoundMaterialColumn(std::int32_t column) { s_lSoundMaterialColumn = column; }
  // The test's material under the shoe sole; none means the scene's table decides.
  std::int32_t GetFootstepMaterial(std::int32_t column) const override {
    return footstepMaterial >= 0 ? footstepMaterial : ZLNKWHANDS::GetFootstepMaterial(column);
  }
  std::int32_t footstepMaterial = -1;

  const Animation::Header* holdAnimation = nullptr;
  const Animation::Header* recoilAnimation = nullptr;
  std::uint32_t holdFlags = 0;
  bool firstPerson = false;
  int completions = 0;
  std::vector<std::uint32_t> messages;
};

ZGeomClassEntry s_AimHands(kAimHandsConstant,
                           ZGeomClassInfo("AimHands", sizeof(AimHands), "ZLNKWHANDS", kAimHandsConstant),
                           &CreateGeomOfClass<AimHands>);
ZGeomClassEntry& AimHands::StaticClassEntry() { return s_AimHands; }

namespace {

class RecordingVision final : public ICharacterVision {
 public:
  RecordingVision() : m_pPrevious(SetCharacterVision(this)) {}
  ~RecordingVision() override { SetCharacterVision(m_pPrevious); }
  void AddCharacter(ZCTRLIKLNKOBJ&, std::uint16_t) override {}
  void UpdateCharacter(ZCTRLIKLNKOBJ&) override { ++updates; }
  void RemoveCharacter(ZCTRLIKLNKOBJ&) override {}
  int updates = 0;

 private:
  ICharacterVision* m_pPrevious;
};

class AimTest : public LinkedTest {
 protected:
  void SetUp() override {
    scene->SetMessageRegistry(&messages);
    ZAnimResourceDesc desc;
    desc.animations = {Plain("/Talk_Listen/Listen_01", 10), Plain("/Talk_Listen/Listen_02", 11),
                       Plain("/Talk_Listen/Talk_01", 12), Plain("/Talk_Listen/Talk_02", 13),
                       Plain("Hold", 20), Plain("Recoil", 11), Plain("Recoil1", 1)};
    ZAnimResourceDesc::AnimationSet set;
    set.name = "Sets\\Hands";
    for (int i = 0; i < 4; ++i) {
      desc.nameTable.push_back({desc.animations[std::size_t(i)].name, std::int16_t(i + 1)});
      set.slots.push_back({std::int16_t(i + 1), {{0, std::int16_t(i)}}});
    }
    desc.sets.push_back(set);
    LoadAnimations(desc);
    ZLNKWHANDS::InvalidateSharedAnimationIds();
    hands = static_cast<AimHands*>(MakeCharacter(5, "Body", kAimHandsConstant));
    ASSERT_NE(hands, nullptr);
    target = MakeChild("Target", root);
    target->m_pBaseGeom->SetPosition(ZVec3{100.0f, 50.0f, -300.0f});
  }
  void TearDown() override { scene->SetMessageRegistry(nullptr); }
  const Animation::Header* Named(const char* name) const {
    for (int i = 0; i < db->GetHeaderCount(); ++i)
      if (const char* n = db->GetHeaderName(i); n && std::string(n) == name) return db->GetHeader(i);
    return nullptr;
  }
  // Game seconds now.
  float Now() const { return float(scene->now) / 1024.0f; }
  void SetSeconds(float seconds) { scene->now = EngineTicks(seconds * 1024.0f); }
  std::uint16_t Msg(const char* name) { return scene->RegisterMessageName(name); }

  ZMessageNameRegistry messages;
  AimHands* hands = nullptr;
  TestGeom* target = nullptr;
};

// Aiming at a geom circles a point 10 units above it, 10 across and 30 up and down, at 2
// radians a second of game time; the point reaches the bones with the target's weight.
TEST_F(AimTest, AimAtAGeomSwaysAroundAPointAboveIt) {
  hands->StartAim(Ref(target), nullptr, 0.0f, nullptr, 7);
  ASSERT_TRUE(hands->IsAiming());
  for (float seconds : {1.0f, 1.3f, 2.9f}) {
    SetSeconds(seconds);
    hands->UpdateAimIK();
    const float s = 2.0f * Now();
    const ZVec3& aim = hands->GetBones()->GetAimPoint();
    EXPECT_NEAR(aim.x, 100.0f + 10.0f * std::cos(s), 1e-3f) << seconds;
    EXPECT_NEAR(aim.y, 50.0f + 30.0f * std::sin(s) + 10.0f, 1e-3f) << seconds;
    EXPECT_NEAR(aim.z, -300.0f, 1e-3f) << seconds;
  }
  EXPECT_EQ(hands->GetBones()->GetAimWeight(), 1.0f);
  EXPECT_TRUE(hands->m_Mask1 & ZLNKWHANDS::kMaskAimHold);
  ZVec3 position;
  ASSERT_TRUE(hands->GetAimTargetPosition(position));
  EXPECT_EQ(position.x, 100.0f);
  EXPECT_EQ(position.y, 50.0f);
}

// Starting to aim at the geom already aimed at only lifts a freeze: the blend goes on.
TEST_F(AimTest, StartAimAtTheSameGeomOnlyUnfreezes) {
  SetSeconds(10.0f);
  hands->StartAim(Ref(target), nullptr, 1.0f, nullptr, 7);
  SetSeconds(10.5f);
  const float halfway = hands->GetAimTarget().GetWeight();
  EXPECT_GT(halfway, 0.0f);
  EXPECT_LT(halfway, 1.0f);
  EXPECT_TRUE(hands->FreezeAim());
  EXPECT_TRUE(hands->m_Active & 0x400000);
  hands->StartAim(Ref(target), nullptr, 1.0f, nullptr, 7);
  EXPECT_FALSE(hands->m_Active & 0x400000);
  EXPECT_EQ(hands->GetAimTarget().GetWeight(), halfway);

  // The target keeps its bone channel and callback; another geom takes the new ones.
  hands->StartAim(Ref(target), nullptr, 1.0f, nullptr, 9);
  EXPECT_EQ(hands->GetAimTarget().GetBoneId(), 7);
  TestGeom* other = MakeChild("Other", root);
  hands->StartAim(Ref(other), nullptr, 1.0f, nullptr, 9);
  EXPECT_EQ(hands->GetAimTargetGeom(), Ref(other));
  EXPECT_EQ(hands->GetAimTarget().GetBoneId(), 9);
}

// A frozen aim holds its point and lets no recoil stay.
TEST_F(AimTest, AFrozenAimHoldsAndDropsRecoil) {
  hands->StartAim(Ref(target), nullptr, 0.0f, nullptr, 7);
  SetSeconds(2.0f);
  hands->UpdateAimIK();
  const ZVec3 held = hands->GetBones()->GetAimPoint();
  hands->FreezeAim();
  hands->m_fRecoil = 0.8f;
  SetSeconds(2.7f);
  EXPECT_TRUE(hands->UpdateAimIK());
  EXPECT_EQ(hands->m_fRecoil, 0.0f);
  EXPECT_EQ(hands->GetBones()->GetAimPoint().y, held.y);
}

// Stopping with no blend time disables the target within the call and runs its callback.
TEST_F(AimTest, StopAimWithoutBlendEndsAtOnce) {
  const ZVec3 point{0.0f, 100.0f, -200.0f};
  hands->StartAimAtPoint(&point, 0.0f, nullptr);
  hands->UpdateAimIK();
  ASSERT_TRUE(hands->IsAiming());
  EXPECT_EQ(hands->GetAimTarget().GetBoneId(), 4);
  hands->StopAim(0.0f, hands->DoneCallback());
  EXPECT_FALSE(hands->IsAiming());
  EXPECT_EQ(hands->completions, 1);

  // Disabled aiming ignores StartAim until enabled again.
  hands->DisableAim();
  hands->StartAimAtPoint(&point, 0.0f, nullptr);
  EXPECT_FALSE(hands->IsAiming());
  hands->EnableAim();
  hands->StartAimAtPoint(&point, 0.0f, nullptr);
  EXPECT_TRUE(hands->IsAiming());
}

TEST_F(AimTest, RecoilKicksBelowThreeTenthsAndDecays) {
  const struct {
    float before, after;
  } kKicks[] = {{0.0f, 1.0f}, {0.2f, 1.0f}, {0.3f, 0.3f}, {0.5f, 0.5f}};
  for (const auto& k : kKicks) {
    hands->m_fRecoil = k.before;
    hands->KickRecoil();
    EXPECT_EQ(hands->m_fRecoil, k.after) << k.before;
  }

  // Without a recoil animation: x 0.52 per 0.02 s frame, 0 once below 0.1.
  const ZVec3 point{0.0f, 100.0f, -200.0f};
  hands->StartAimAtPoint(&point, 0.0f, nullptr);
  hands->m_fRecoil = 1.0f;
  hands->m_fIKFrameSeconds = 0.02f;
  const float kExpected[] = {0.52f, 0.2704f, 0.140608f, 0.0f};
  for (float expected : kExpected) {
    hands->UpdateAimIK();
    EXPECT_NEAR(hands->m_fRecoil, expected, 1e-5f);
  }

  // With one: down by frame time x 25 / (frames - 1); a one-frame animation ends it at once.
  hands->recoilAnimation = Named("Recoil");  // 11 frames
  hands->m_fRecoil = 1.0f;
  hands->UpdateAimIK();
  EXPECT_NEAR(hands->m_fRecoil, 1.0f - 0.02f * 25.0f / 10.0f, 1e-5f);
  hands->recoilAnimation = Named("Recoil1");
  hands->UpdateAimIK();
  EXPECT_EQ(hands->m_fRecoil, 0.0f);
}

// With a hold animation the aim drives a free channel and the aim record: mode 2 in first
// person, 0 otherwise; a decaying recoil plays the recoil animation backwards from its end.
TEST_F(AimTest, TheHoldAnimationDrivesTheAimChannel) {
  hands->holdAnimation = Named("Hold");
  hands->holdFlags = 0x40;
  hands->GetBones()->SetAimBlendSpeed(0.5f);
  const ZVec3 point{0.0f, 100.0f, -200.0f};
  ZLnkAnimController* controller = hands->GetController();
  ASSERT_NE(controller, nullptr);
  for (bool firstPerson : {true, false}) {
    hands->firstPerson = firstPerson;
    hands->StartAimAtPoint(&point, 0.5f, nullptr);
    hands->UpdateAimIK();
    const Animation::ActiveAnimation& channel = controller->m_Channels[0];
    EXPECT_EQ(channel.m_pHeader, Named("Hold"));
    EXPECT_EQ(channel.m_Mode, 0x40u | 0x10802u);
    EXPECT_EQ(channel.m_fDFrame, 25.0f * 0.5f);
    const float* record = controller->m_Records[ZLnkAnimController::kAimRecord];
    EXPECT_EQ(record[ZLnkAnimController::kAimMode], firstPerson ? 2.0f : 0.0f);
    EXPECT_EQ(record[ZLnkAnimController::kAimPoint + 1], 100.0f);
    EXPECT_EQ(controller->m_Channels[1].GetState(), Animation::kStateFree);  // the same channel again
  }

  hands->recoilAnimation = Named("Recoil");  // 11 frames
  hands->m_fRecoil = 1.0f;
  hands->m_fIKFrameSeconds = 0.1f;
  hands->UpdateAimIK();
  EXPECT_NEAR(hands->m_fRecoil, 0.75f, 1e-6f);
  EXPECT_EQ(controller->m_Channels[0].m_pHeader, Named("Recoil"));
  EXPECT_NEAR(controller->m_Channels[0].m_fFrame, 10.0f * 0.25f, 1e-5f);
}

TEST_F(AimTest, HitAnimationNames) {
  auto* piano = static_cast<ZItemTemplateWeapon*>(MakeGeomOf(ZItemTemplateWeapon::kClassConstant, "PoisonPiano"));
  auto* carrot = static_cast<ZItemTemplateWeapon*>(MakeGeomOf(ZItemTemplateWeapon::kClassConstant, "Grand"));
  auto* knife = static_cast<ZItemTemplateWeapon*>(MakeGeomOf(ZItemTemplateWeapon::kClassConstant, "Knife"));
  piano->m_WeaponType = WT_PIANO;
  carrot->m_WeaponType = WT_PIANO;
  knife->m_WeaponType = WT_KNIFE;
  const struct {
    int zone;
    bool front, heavy;
    ZItemTemplateWeapon* weapon;
    const char* expected;
  } kCases[] = {
      {7, true, false, nullptr, "*Hit*FrontSmall"},
      {7, false, false, nullptr, "*Hit*BackSmall"},
      {1, true, true, nullptr, "*Hit*FrontSmall"},
      {10, true, false, nullptr, nullptr},
      {1, true, false, piano, "Die_Poison"},
      {1, true, false, carrot, "Die_Carrot"},
      {1, true, true, knife, "Die_Carrot"},
      {1, false, false, knife, "*Hit*BackSmall"},
  };
  for (const auto& c : kCases) {
    const ZHitZoneRecord hit{std::uint8_t(c.zone), c.front};
    const char* name = hands->GetHitAnimationName(&hit, c.heavy, c.weapon);
    if (!c.expected) {
      EXPECT_EQ(name, nullptr) << c.zone;
    } else {
      ASSERT_NE(name, nullptr) << c.zone;
      EXPECT_STREQ(name, c.expected) << c.zone << " " << c.front;
    }
  }

  // The patterns asked for before the general fall-back.
  const struct {
    int zone;
    bool big, front;
    const char* expected;
  } kPatterns[] = {
      {7, false, true, "*HitShoulderRightBack"}, {8, false, false, "*HitShoulderRightfRONT"},
      {4, false, true, "*HitShoulderLeftFront"}, {2, true, false, "*HitHeadFrontSmall"},
      {9, true, false, "*HitLegRightBackBig"},   {0, false, false, "*HitShoulderLeftBackSmall"},
  };
  for (const auto& p : kPatterns)
    EXPECT_STREQ(ZLNKWHANDS::GetHitPattern(std::uint8_t(p.zone), p.big, p.front), p.expected) << p.zone;
  EXPECT_EQ(ZLNKWHANDS::GetHitPattern(10, false, true), nullptr);
}

// The index of a talk or listen animation is held to 0..1.
TEST_F(AimTest, TalkAndListenIndicesAreClamped) {
  hands->SetAnimationSet("Sets\\Hands");
  hands->m_NameTable.Locate();
  hands->ResolveAnimationIds();
  const struct {
    bool talk;
    int index;
    const char* expected;
  } kCases[] = {{false, 5, "/Talk_Listen/Listen_02"}, {false, -1, "/Talk_Listen/Listen_01"},
                {true, -3, "/Talk_Listen/Talk_01"},   {true, 1, "/Talk_Listen/Talk_02"}};
  for (const auto& c : kCases) {
    const std::int32_t id = c.talk ? hands->PlayTalkAnimation(c.index) : hands->PlayListenAnimation(c.index);
    Animation::ActiveAnimation* channel = hands->FindActiveAnimation(id);
    ASSERT_NE(channel, nullptr) << c.index;
    EXPECT_EQ(channel->m_pHeader, Named(c.expected)) << c.index;
    EXPECT_TRUE(channel->m_Mode & Animation::kStateLoop);
    hands->StopAnimations(false);
  }
}

TEST_F(AimTest, PoseLayersAndLipSyncFacialWeights) {
  ZLnkAnimController* controller = hands->GetController();
  const ZVec3 vector{1.0f, 2.0f, 3.0f};
  hands->SetPoseLayer(2, &vector, 0.75f);
  const float* layer = controller->m_Records[ZLnkAnimController::kLimbLayerRecord + 2];
  EXPECT_EQ(layer[0], 1.0f);
  EXPECT_EQ(layer[2], 3.0f);
  EXPECT_EQ(layer[3], 0.75f);
  hands->SetPoseLayer(4, &vector, 0.5f);  // no such layer: nothing
  EXPECT_EQ(controller->m_Records[6][3], 0.0f);

  // Lip-sync channel 12 maps to facial channel 1: its value (128 / 256) at half weight.
  std::int16_t remap[127];
  std::fill(std::begin(remap), std::end(remap), std::int16_t(-1));
  remap[12] = 1;
  float weights[3] = {0.0f, 0.0f, 0.0f};
  controller->m_pFacialRemap = remap;
  controller->m_pFacialWeights = weights;
  controller->m_nFacialChannels = 3;
  const std::uint8_t keys[] = {0, 0, 128};
  hands->m_pLipSync = std::make_unique<ZLipSyncPlayer>();
  hands->m_pLipSync->m_Channels.resize(2);
  hands->m_pLipSync->m_Channels[0].SetKeys(12, keys, 1);
  hands->m_pLipSync->m_Channels[1].SetKeys(13, keys, 1);  // unmapped
  hands->UpdateFacialPose(0, 0);
  EXPECT_EQ(weights[1], 0.25f);
  EXPECT_EQ(weights[0], 0.0f);
  EXPECT_EQ(weights[2], 0.0f);
  controller->m_pFacialRemap = nullptr;
  controller->m_pFacialWeights = nullptr;
  controller->m_nFacialChannels = 0;
}

// A saved aim comes back; one whose blend time is not a number fails the load (the scene's
// load then stays failed, so one damaged case is all a scene can show).
TEST_F(AimTest, ASavedAimLoadsAndADamagedOneIsRefused) {
  const ZVec3 point{0.0f, 150.0f, -300.0f};
  const struct {
    const char* name;
    float time, y;
    bool loads;
  } kCases[] = {{"whole", 0.5f, 150.0f, true},
                {"time", std::nanf(""), 150.0f, false}};
  for (const auto& c : kCases) {
    hands->StartAimAtPoint(&point, 0.5f, nullptr);
    hands->GetAimTarget().m_fTime = c.time;
    hands->GetAimTarget().m_vTarget.y = c.y;
    const std::vector<std::uint8_t> saved = SaveObjectState(*hands);
    hands->StopAim(0.0f, nullptr);
    LoadObjectState(*hands, saved);
    EXPECT_EQ(buffer->LastLoadSucceeded(), c.loads) << c.name;
    EXPECT_EQ(hands->IsAiming(), c.loads) << c.name;
  }
}

// Speech lines Hello and Bye; footsteps of the sound set Shoes on Gravel make Crunch.
const char* const kCharacterSounds = R"(
sample Line wave 64 length 1.0
sample Step wave 128 length 0.2
sound Hello sample Line distance 100 category 0
sound Bye sample Line distance 100 category 0
sound Crunch sample Step distance 100 category 0
list Speech sequential variations Hello Bye
material Shoes A
material Gravel B
material Carpet B
map Shoes Gravel Crunch
)";

class SpeechTest : public AimTest {
 protected:
  void SetUp() override {
    AimTest::SetUp();
    camera = MakeGeomOf(geomclass::ZCAMERA.classConstant, "Camera");
    root->AddChild(camera->GetBaseGeom(), 0);
    sound.Listen(camera);
  }
  test::SoundEngineRig sound{kCharacterSounds};
  ZGEOM* camera = nullptr;
};

// One speech at a time: a new one stops the old (whose stop reaches the character), the pitch
// is rounded, the start and the first stream page reach the character when the synthesiser
// answers, and dropping the notifications stops silently.
TEST_F(SpeechTest, SpeechPlaysOneSoundAtATime) {
  hands->m_fSpeechPitch = 120.6f;
  hands->GetSpeechTrigger().SetList(sound.Id("Speech"));
  const ZSoundInstanceHandle first = hands->PlaySpeechByIndex(0, 0, 0);
  ASSERT_NE(first, 0u);
  EXPECT_TRUE(hands->IsSpeaking());
  ASSERT_NE(sound.Instance(first), nullptr);
  EXPECT_EQ(sound.Instance(first)->m_uRequestedSound, sound.Id("Hello"));
  EXPECT_EQ(sound.Instance(first)->m_iPitch, 121);
  sound.Frame();
  EXPECT_TRUE(hands->messages.empty()) << "nothing before the synthesiser answers";
  sound.Started(first);
  sound.StreamPage(first, 0);
  EXPECT_EQ(hands->messages,
            (std::vector<std::uint32_t>{Msg("MSG_SOUNDNOTIFYSTARTED"), Msg("MSG_SOUNDMETASTREAMREADY")}));

  hands->messages.clear();
  const ZSoundInstanceHandle second = hands->PlaySpeechByIndex(1, 0, 0);
  EXPECT_NE(second, first);
  EXPECT_EQ(sound.Instance(first), nullptr);
  EXPECT_EQ(hands->messages, std::vector<std::uint32_t>{Msg("MSG_SOUNDNOTIFYSTOPPED")});

  hands->messages.clear();
  hands->StopSpeech(true);
  EXPECT_FALSE(hands->IsSpeaking());
  EXPECT_EQ(hands->m_rSpeechSound, 0u);
  EXPECT_TRUE(hands->messages.empty());
  EXPECT_EQ(sound.CountInstances(), 0);

  // A line the list does not have: the current speech stops and none starts.
  hands->PlaySpeechByIndex(0, 0, 0);
  EXPECT_EQ(hands->PlaySpeechByIndex(2, 0, 0), 0u);
  EXPECT_EQ(sound.CountInstances(), 0);

  // A speech that ended on its own leaves a dead handle that StopSpeech clears.
  hands->PlaySpeechByIndex(0, 0, 0);
  sound.Run(1.1f);
  EXPECT_FALSE(hands->IsSpeaking());
  hands->StopSpeech(false);
  EXPECT_EQ(hands->m_rSpeechSound, 0u);

  sound.engine.Shutdown();
  EXPECT_EQ(hands->PlaySpeechByIndex(0, 0, 0), 0u);
}

// A footstep plays the sound of the character's sound set on its contact material, 10 units
// ahead of the foot; with sounds off but events on the request goes out with sound 0 and the
// event: the noise the character makes there.
TEST_F(SpeechTest, FootstepsPlayTheSoundSetsSoundOnTheMaterial) {
  AimHands::SetSoundMaterialColumn(3);
  hands->footstepMaterial = sound.SoundId("Gravel");
  hands->m_SceneValue = sound.SoundId("Shoes");  // the sound set
  hands->m_lFootStepEvent = 99;
  const struct {
    bool sounds, events;
    bool instance;
    std::int32_t noise;
  } kCases[] = {{true, false, true, 0}, {false, true, false, 99}, {true, true, true, 99}};
  for (const auto& c : kCases) {
    const std::size_t noises = sound.engine.noises.size();
    hands->m_bFootStepSoundsEnabled = c.sounds;
    hands->m_bFootStepEventsEnabled = c.events;
    const ZSoundInstanceHandle handle = hands->PlayFootstepSound(2);
    EXPECT_EQ(handle != 0, c.instance);
    if (c.instance) {
      ASSERT_NE(sound.Instance(handle), nullptr);
      EXPECT_EQ(sound.Instance(handle)->m_uRequestedSound, sound.Id("Crunch"));
    }
    EXPECT_EQ(sound.engine.noises.size(), noises + (c.noise ? 1 : 0));
    if (c.noise) {
      const test::RigNoise& noise = sound.engine.noises.back();
      EXPECT_EQ(noise.type, c.noise);
      EXPECT_EQ(noise.maker, Ref(hands));
      // The character stands at the origin facing -z: its forward row is +z in the record.
      ZMat3 rotation;
      ZVec3 position;
      hands->m_pBaseGeom->GetTransform(rotation, position);
      EXPECT_NEAR(noise.position.z, position.z + 10.0f * rotation.row0.z, 1e-4f);
    }
  }

  hands->m_bFootStepSoundsEnabled = true;
  hands->footstepMaterial = sound.SoundId("Carpet");
  EXPECT_EQ(hands->PlayFootstepSound(2), 0u);  // unmapped
  hands->footstepMaterial = -1;
  EXPECT_EQ(hands->PlayFootstepSound(2), 0u);  // no material table: no material
  hands->footstepMaterial = sound.SoundId("Gravel");
  hands->m_SceneValue = 0;
  EXPECT_EQ(hands->PlayFootstepSound(2), 0u);  // no sound set
  hands->m_SceneValue = sound.SoundId("Shoes");
  AimHands::SetSoundMaterialColumn(-1);
  EXPECT_EQ(hands->PlayFootstepSound(2), 0u);  // no "SoundMaterial" column
}

// A character in the vision system refreshes its entry at most every half second while its
// body moves on its own, and once when the body comes to rest.
TEST_F(AimTest, VisionRefreshWhileTheBodyMovesOnItsOwn) {
  RecordingVision vision;
  hands->OnRagdollStarted();
  hands->UpdateVisionEntry();
  EXPECT_FALSE(hands->m_bInMotion);  // not in the vision system: nothing
  EXPECT_EQ(vision.updates, 0);

  hands->m_nVisionIndex = 3;
  SetSeconds(10.0f);
  hands->OnRagdollStarted();
  EXPECT_TRUE(hands->m_bInMotion);
  const struct {
    float seconds;
    int updates;
  } kSteps[] = {{10.4f, 0}, {10.6f, 1}, {11.0f, 1}, {11.2f, 2}};
  for (const auto& s : kSteps) {
    SetSeconds(s.seconds);
    hands->UpdateVisionEntry();
    EXPECT_EQ(vision.updates, s.updates) << s.seconds;
  }
  hands->OnBonesPassive();
  EXPECT_EQ(vision.updates, 3);
  EXPECT_FALSE(hands->m_bInMotion);
  SetSeconds(20.0f);
  hands->UpdateVisionEntry();
  EXPECT_EQ(vision.updates, 3);
}

// The saved bone records go into and come back from the renderer's bones of the hand props.
TEST_F(AimTest, SavedBoneRecordsApplyAndCapture) {
  const ZSkeletonPrim* skeleton = hands->GetSkeleton();
  float* bones = hands->GetRenderBoneSet();
  ASSERT_TRUE(skeleton && bones);
  const int first = skeleton->ChannelBone(58);
  const int second = skeleton->ChannelBone(59);
  ASSERT_GE(first, 0);
  ASSERT_GE(second, 0);
  auto& saved = hands->m_SavedBones;
  saved[0].words = {0.0f, 0.6f, 0.0f, 0.8f, 1.0f, 2.0f, 3.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
  saved[1].words = {0.6f, 0.0f, 0.0f, 0.8f, 4.0f, 5.0f, 6.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
  const std::vector<float> before(bones + second * 12, bones + second * 12 + 12);
  hands->ApplySavedBoneRecords(1);
  EXPECT_EQ(bones[first * 12 + 1], 0.6f);
  EXPECT_EQ(bones[first * 12 + 4], 1.0f);
  EXPECT_EQ(bones[first * 12 + 9], 1.0f);
  EXPECT_EQ(bones[first * 12 + 11], 3.0f);
  EXPECT_EQ(std::vector<float>(bones + second * 12, bones + second * 12 + 12), before);  // not selected

  bones[second * 12 + 0] = 0.8f;
  bones[second * 12 + 3] = 0.6f;
  bones[second * 12 + 10] = 42.0f;
  hands->CaptureSavedBoneRecords(2);
  EXPECT_EQ(saved[1].words[0], 0.8f);
  EXPECT_EQ(saved[1].words[3], 0.6f);
  EXPECT_EQ(saved[1].words[5], 42.0f);
  EXPECT_EQ(saved[0].words[4], 1.0f);  // not selected
}

}  // namespace
}  // namespace test
}  // namespace vq
