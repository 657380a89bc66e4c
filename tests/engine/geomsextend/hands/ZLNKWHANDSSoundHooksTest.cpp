// Sound sequences that follow a character with hands: their footstep segments are the
// character's own footsteps, their speech segments lines of its speech (once per game), and
// the character hears when the sequence ends. The same sequences on any other geom, or without
// the character framework's hooks, make plain instances.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "common/basic/ZByteOrder.h"
#include "engine/audio/soundengine/ZSoundBlockView.h"
#include "engine/enginedata/resources/ZMessageNameRegistry.h"
#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "engine/geomsextend/hands/ZLNKWHANDS.h"
#include "engine/geomsextend/hands/ZLNKWHANDSSoundHooks.h"
#include "tests/engine/geomsextend/animation/linked/LinkedTestScene.h"
#include "tests/support/VqSoundEngineRig.h"

namespace vq {
namespace test {

constexpr std::int32_t kSequenceHandsConstant = 0x7E200075;  // base ZLNKWHANDS

// A character with hands that records the messages it receives and stands on the test's
// footstep material.
class SequenceHands : public ZLNKWHANDS {
  VQ_GEOM_CLASS(SequenceHands)
 public:
  int OnMessage(std::uint32_t message, std::uint32_t data) override {
    messages.emplace_back(message, data);
    return ZLNKWHANDS::OnMessage(message, data);
  }
  std::int32_t GetFootstepMaterial(std::int32_t) const override { return material; }
  static void SetSoundMaterialColumn(std::int32_t column) { s_lSoundMaterialColumn = column; }

  std::int32_t material = 0;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> messages;
};

ZGeomClassEntry s_SequenceHands(kSequenceHandsConstant,
                                ZGeomClassInfo("SequenceHands", sizeof(SequenceHands), "ZLNKWHANDS",
                                               kSequenceHandsConstant),
                                &CreateGeomOfClass<SequenceHands>);
ZGeomClassEntry& SequenceHands::StaticClassEntry() { return s_SequenceHands; }

namespace {

// Scene: a footstep (Thud when nobody walks), a beep, the character's second line. The Say
// sequences speak one line each; Mute has no volume of its own; Chain speaks, then beeps.
const char* const kSequenceSounds = R"(
sample Line wave 64 length 1.0
sample Step wave 128 length 0.2
sound Hello sample Line distance 100 category 0
sound Bye sample Line distance 100 category 0
sound Crunch sample Step distance 100 category 0
sound Thud sample Step distance 100 category 0
sound Beep sample Step distance 100 category 0
list Speech sequential variations Hello Bye
material Shoes A
material Gravel B
map Shoes Gravel Crunch
sequence Scene volume 40
segment 4 0 Thud
segment 2 100 Beep
segment 3 200 2
sequence Say1 volume 70
segment 3 0 1
sequence Say3 volume 70
segment 3 0 3
sequence Mute
segment 3 0 1
sequence Chain volume 50
segment 3 0 1
segment 2 0 Beep
)";

class SequenceCharacterTest : public LinkedTest {
 protected:
  void SetUp() override {
    scene->SetMessageRegistry(&names);
    ZLNKWHANDS::InvalidateSharedAnimationIds();
    hands = static_cast<SequenceHands*>(MakeCharacter(5, "Body", kSequenceHandsConstant));
    ASSERT_NE(hands, nullptr);
    other = MakeChild("Crate", root);
    camera = MakeGeomOf(geomclass::ZCAMERA.classConstant, "Camera");
    root->AddChild(camera->GetBaseGeom(), 0);
    sound.Listen(camera);
    // Footsteps: the sound set Shoes on Gravel makes Crunch.
    m_iPreviousColumn = ZLNKWHANDS::SoundMaterialColumn();
    SequenceHands::SetSoundMaterialColumn(3);
    hands->material = sound.SoundId("Gravel");
    hands->m_SceneValue = sound.SoundId("Shoes");
    hands->m_bFootStepSoundsEnabled = true;
    hands->GetSpeechTrigger().SetList(sound.Id("Speech"));
  }
  void TearDown() override {
    SequenceHands::SetSoundMaterialColumn(m_iPreviousColumn);
    InstallCharacterSoundHooks();
    scene->SetMessageRegistry(nullptr);
  }

  // The sequence `name` playing at `geom`.
  ZSoundInstance* Play(const char* name, ZGEOM* geom) {
    const ZVec3 direction{0.0f, 0.0f, 1.0f}, position{0.0f, 0.0f, 0.0f};
    return sound.Instance(sound.engine.CreatePositionedInstance(geom, sound.Id(name), &direction, &position));
  }
  std::vector<std::uint32_t> List(std::uint32_t list) { return sound.engine.NodePool().Values(list); }
  // The sounds of an instance's children.
  std::vector<std::uint32_t> ChildSounds(const ZSoundInstance& s) {
    std::vector<std::uint32_t> sounds;
    for (std::uint32_t child : List(s.m_uChildren)) sounds.push_back(sound.Instance(child)->m_uRequestedSound);
    return sounds;
  }
  // The third word of the sequence's first segment of type 3.
  std::uint32_t SpeechWord(const char* name) {
    const std::uint8_t* record = sound.engine.GetSoundRecord(sound.Id(name));
    const ZSoundDefinitions& definitions = sound.engine.Definitions();
    const int count = LoadLE16(record + snd::kSequenceCount);
    const std::uint8_t* segments = ZSoundBlockView(definitions.Block(), definitions.Size())
                                       .At(LoadLE32(record + snd::kSequenceSegments), std::uint32_t(count) * 12);
    for (int i = 0; segments && i < count; ++i)
      if (LoadLE32(segments + 12 * i) == 3) return LoadLE32(segments + 12 * i + 8);
    return ~0u;
  }
  // The instance the character speaks, or null.
  ZSoundInstance* Speech() { return sound.Instance(hands->m_rSpeechSound); }
  int Received(const char* message, std::uint32_t data) {
    int n = 0;
    for (const auto& [id, d] : hands->messages) n += id == Msg(message) && d == data;
    return n;
  }
  std::uint32_t Msg(const char* name) { return scene->RegisterMessageName(name); }

  ZMessageNameRegistry names;
  test::SoundEngineRig sound{kSequenceSounds};
  SequenceHands* hands = nullptr;
  ZGEOM* other = nullptr;
  ZGEOM* camera = nullptr;

 private:
  std::int32_t m_iPreviousColumn = -1;
};

// On the character: the footstep is its own Crunch (no Thud, no segment instance), the beep is
// the sequence's one child, the line is the character's speech at the sequence's volume, and
// the character is on the start and stop lists once; when the beep ends the sequence ends and
// the character hears of it. A second run has no line left to speak.
TEST_F(SequenceCharacterTest, SegmentsOnACharacterAreItsFootstepAndItsSpeech) {
  ZSoundInstance* scene = Play("Scene", hands);
  ASSERT_NE(scene, nullptr);
  const std::uint32_t handle = scene->GetHandle();
  sound.Frame();
  EXPECT_EQ(sound.CountOf("Crunch"), 1);
  EXPECT_EQ(sound.CountOf("Thud"), 0);
  const ZSoundInstance* step = sound.Instance(sound.Find("Crunch"));
  ASSERT_NE(step, nullptr);
  EXPECT_EQ(step->m_uParent, 0u);
  EXPECT_EQ(step->m_uFlags & ZSoundInstance::kSegment, 0u);

  sound.Run(0.25f);
  ASSERT_EQ(sound.Instance(handle), scene);
  EXPECT_EQ(ChildSounds(*scene), std::vector<std::uint32_t>{sound.Id("Beep")});
  EXPECT_EQ(List(scene->m_uStartNotify), std::vector<std::uint32_t>{Ref(hands)});
  EXPECT_EQ(List(scene->m_uStopNotify), std::vector<std::uint32_t>{Ref(hands)});
  ASSERT_NE(Speech(), nullptr);
  EXPECT_EQ(Speech()->m_uRequestedSound, sound.Id("Bye"));
  EXPECT_FLOAT_EQ(Speech()->m_afVolume[0], 0.4f);
  EXPECT_EQ(SpeechWord("Scene"), 0u);
  // The line reaches the character as its speech does.
  sound.Started(hands->m_rSpeechSound);
  EXPECT_EQ(Received("MSG_SOUNDNOTIFYSTARTED", hands->m_rSpeechSound), 1);

  EXPECT_EQ(Received("MSG_SOUNDNOTIFYSTOPPED", handle), 0);
  sound.Run(0.5f);
  EXPECT_EQ(sound.Instance(handle), nullptr);
  EXPECT_EQ(Received("MSG_SOUNDNOTIFYSTOPPED", handle), 1);

  const std::uint32_t spoken = hands->m_rSpeechSound;
  ZSoundInstance* again = Play("Scene", hands);
  ASSERT_NE(again, nullptr);
  sound.Run(0.3f);
  EXPECT_EQ(ChildSounds(*again), std::vector<std::uint32_t>{sound.Id("Beep")});
  EXPECT_EQ(hands->m_rSpeechSound, spoken) << "the line was spoken the first time";
}

// A line is spoken when the speech trigger has that many variations (counted from 1), at the
// sequence's volume even when the sequence has none; a number beyond the list leaves what the
// character says alone.
TEST_F(SequenceCharacterTest, ASpeechSegmentSpeaksItsVariationAtTheSequenceVolume) {
  struct Case {
    const char* sequence;
    const char* line;  // null: nothing new is said
    float volume;
  } cases[] = {{"Say1", "Hello", 0.7f}, {"Mute", "Hello", 0.0f}, {"Say3", nullptr, 0.0f}};
  for (const Case& c : cases) {
    hands->StopSpeech(true);
    if (!c.line) hands->PlaySpeech(sound.SoundId("Bye"), 0);
    const std::uint32_t before = hands->m_rSpeechSound;
    ZSoundInstance* s = Play(c.sequence, hands);
    ASSERT_NE(s, nullptr) << c.sequence;
    sound.Frame();
    EXPECT_EQ(SpeechWord(c.sequence), 0u) << c.sequence;
    if (c.line) {
      ASSERT_NE(Speech(), nullptr) << c.sequence;
      EXPECT_EQ(Speech()->m_uRequestedSound, sound.Id(c.line)) << c.sequence;
      EXPECT_FLOAT_EQ(Speech()->m_afVolume[0], c.volume) << c.sequence;
    } else {
      EXPECT_EQ(hands->m_rSpeechSound, before) << c.sequence;
    }
  }
}

// A sequence that is itself what the character says stops for the line it makes the character
// speak, and plays nothing after it.
TEST_F(SequenceCharacterTest, ASequenceThatIsTheCharactersSpeechStopsAtItsOwnLine) {
  ZSoundInstance* chain = Play("Chain", hands);
  ASSERT_NE(chain, nullptr);
  const std::uint32_t handle = chain->GetHandle();
  hands->m_rSpeechSound = handle;
  sound.Frame();
  EXPECT_EQ(sound.Instance(handle), nullptr);
  ASSERT_NE(Speech(), nullptr);
  EXPECT_EQ(Speech()->m_uRequestedSound, sound.Id("Hello"));
  EXPECT_EQ(sound.CountOf("Beep"), 0);
  EXPECT_EQ(Received("MSG_SOUNDNOTIFYSTOPPED", handle), 1);
}

// On another geom, and on the character while the framework's hooks are away, every footstep
// segment is an instance of its own and nobody speaks or is told.
TEST_F(SequenceCharacterTest, ElsewhereEverySegmentIsAPlainInstance) {
  struct Case {
    const char* what;
    ZGEOM* geom;
    bool hooks;
  } cases[] = {{"another geom", other, true}, {"no hooks", hands, false}};
  for (const Case& c : cases) {
    if (!c.hooks) RemoveCharacterSoundHooks();
    ZSoundInstance* s = Play("Scene", c.geom);
    ASSERT_NE(s, nullptr) << c.what;
    sound.Run(0.25f);
    EXPECT_EQ(ChildSounds(*s), (std::vector<std::uint32_t>{sound.Id("Thud"), sound.Id("Beep")})) << c.what;
    EXPECT_EQ(sound.CountOf("Crunch"), 0) << c.what;
    EXPECT_EQ(hands->m_rSpeechSound, 0u) << c.what;
    EXPECT_TRUE(List(s->m_uStopNotify).empty()) << c.what;
    EXPECT_TRUE(List(s->m_uStartNotify).empty()) << c.what;
    InstallCharacterSoundHooks();
  }
}

}  // namespace
}  // namespace test
}  // namespace vq
