// The geoms' sound engine served by the real engine: what geoms start becomes the engine's
// instances and play records, the synthesiser's replies reach the geoms that asked, stale
// handles do nothing, and the engine installs it only while it runs.
#include "engine/audio/soundengine/ZDllSoundGeoms.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "engine/enginedata/resources/ZMessageNameRegistry.h"
#include "engine/geomsbase/classes/ZGeomClassRegistry.h"
#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/groups/ZROOM.h"
#include "engine/geomsbase/services/ZSceneHooks.h"
#include "tests/engine/geomsbase/SceneTestFixtures.h"
#include "tests/support/VqSoundEngineRig.h"

namespace vq {

namespace {

constexpr std::int32_t kHearerConstant = 0x7E2000B7;  // base ZSTDOBJ

}  // namespace

// A geom that keeps every message it receives with its data.
class SoundHearer : public test::TestGeom {
  VQ_GEOM_CLASS(SoundHearer)
 public:
  // Keeps the messages in order of arrival and does not pass them to the base class. Tests compare
  // the whole list, so an unexpected extra message fails them as surely as a missing one.
  int OnMessage(std::uint32_t message, std::uint32_t data) override {
    received.emplace_back(message, data);
    return 0;
  }
  std::vector<std::pair<std::uint32_t, std::uint32_t>> received;
};

// Registers the class when the program starts, which lets the fixture create a hearer from its
// class constant alone. The size and the create function must both belong to SoundHearer, since
// the geom is built from this entry.
ZGeomClassEntry s_SoundHearer(kHearerConstant,
                              ZGeomClassInfo("SoundHearer", sizeof(SoundHearer), "ZSTDOBJ", kHearerConstant),
                              &CreateGeomOfClass<SoundHearer>);
ZGeomClassEntry& SoundHearer::StaticClassEntry() { return s_SoundHearer; }

namespace {

// Each part serves particular tests. Bang and Voice differ in length (0.5 s and 4 s), Ping is in
// the non-positional category, and Shots lists Bang at index 0 and Voice at index 1. Wood and
// Stone have a map entry, while Wood and Glass have none, which gives the lookup a pair to miss.
const char* GeomSounds() {
  return R"(
sample Short wave 64 length 0.5
sample Long wave 128 length 4.0
sound Bang sample Short distance 100 category 0
sound Voice sample Long distance 100 category 0
sound Ping sample Short category 3
list Shots sequential variations Bang Voice
material Wood A
material Stone B
material Glass B
map Wood Stone Bang
)";
}

// Installs itself as the scene's hooks for as long as it lives and then puts the previous ones
// back. Nested objects must therefore be destroyed in reverse order, as locals are.
class MutingHooks final : public ZSceneHooks {
 public:
  MutingHooks() : m_pPrevious(SetSceneHooks(this)) {}
  ~MutingHooks() override { SetSceneHooks(m_pPrevious); }
  // Matches a single geom by the address of its base record, so other geoms keep making noise
  // while it is installed.
  bool IsSoundMutedAt(const ZBaseGeom* record) override { return record == muted; }
  const ZBaseGeom* muted = nullptr;

 private:
  ZSceneHooks* m_pPrevious;
};

// Builds a scene with a root room, a sound engine and a camera to listen from. The order counts:
// the message registry is set before any name is registered, and the engine exists before the
// camera is given to it.
class GeomSoundTest : public test::SceneTest {
 protected:
  GeomSoundTest() : test::SceneTest(test::RoomSceneSizes()) {
    scene->SetMessageRegistry(&names);
    root = static_cast<ZROOM*>(MakeGeomOf(geomclass::ZROOM.classConstant, "ROOT"));
    scene->SetRootGeom(root);
    rig = std::make_unique<test::SoundEngineRig>(GeomSounds());
    ZGEOM* camera = MakeGeomOf(geomclass::ZCAMERA.classConstant, "Camera");
    root->AddChild(camera->GetBaseGeom(), 0);
    rig->Listen(camera);
  }
  ~GeomSoundTest() override {
    // The engine goes first, while the geoms its instances refer to still exist. Left to the
    // member's own destruction, it would go after the root had been deleted.
    rig.reset();
    ZGEOM::DeleteGeom(root);
  }

  ZGeomSoundEngine& Sound() { return rig->engine.Geoms(); }
  SoundHearer* Hearer() {
    auto* hearer = static_cast<SoundHearer*>(MakeGeomOf(kHearerConstant, "Hearer"));
    root->AddChild(hearer->GetBaseGeom(), 0);
    return hearer;
  }
  // Registering a name that is already known has to give back its existing number, because tests
  // compare this result with the numbers the engine sends.
  std::uint32_t Msg(const char* name) { return scene->RegisterMessageName(name); }

  ZMessageNameRegistry names;
  ZROOM* root = nullptr;
  std::unique_ptr<test::SoundEngineRig> rig;
};

// Follows one sound from the geom's call to the play record. The handle is valid at once, but the
// record appears after the next frame.
TEST_F(GeomSoundTest, PlaySoundWritesAPlayRecordOfTheSoundAtTheWorldPosition) {
  // The geom's PlaySound is not told which engine to use, so the installed one must be the rig's
  // for the rest of the test to mean anything.
  ASSERT_EQ(FindGeomSoundEngine(), &Sound());
  test::TestGeom* emitter = MakeChild("Emitter", root);
  emitter->SetPosition(ZVec3{100.0f, 0.0f, 50.0f});
  test::TestGeom* maker = MakeChild("Maker", root);

  // The vector is an offset from the emitter: z is 50 + 10 = 60, and x stays 100. The 5 is the
  // noise type, which comes back in the noise record below.
  const std::uint32_t handle = emitter->PlaySound(nullptr, ZVec3{0.0f, 0.0f, 10.0f}, rig->SoundId("Bang"), 5,
                                                  Ref(maker), 0);
  ASSERT_NE(handle, 0u);
  EXPECT_EQ(Sound().GetInstanceGeom(handle), Ref(emitter));
  rig->Frame();
  const test::RigPlay* play = rig->LastPlay(handle);
  ASSERT_NE(play, nullptr);
  EXPECT_EQ(play->sound, rig->Id("Bang"));
  EXPECT_EQ(play->command.opcode, std::uint32_t(SYNTHCMD_PLAY3D));
  EXPECT_FLOAT_EQ(play->Position().x, 100.0f);
  EXPECT_FLOAT_EQ(play->Position().z, 60.0f);

  // The one-shot is the noise the geom makes, at the same point, with its maker.
  ASSERT_EQ(rig->engine.noises.size(), 1u);
  EXPECT_EQ(rig->engine.noises[0].source, Ref(emitter));
  EXPECT_EQ(rig->engine.noises[0].type, 5);
  EXPECT_EQ(rig->engine.noises[0].maker, Ref(maker));
  EXPECT_FLOAT_EQ(rig->engine.noises[0].position.z, 60.0f);

  // Where the geom's room mutes sound the noise is not made; the sound still plays.
  MutingHooks hooks;
  // The hooks compare base records, so the emitter's own record is what has to be given here.
  hooks.muted = emitter->GetBaseGeom();
  EXPECT_NE(emitter->PlaySound(nullptr, ZVec3{0.0f, 0.0f, 0.0f}, rig->SoundId("Bang"), 5, 0, 0), 0u);
  EXPECT_EQ(rig->engine.noises.size(), 1u);

  // Without a sound, or of a record that is no sound, nothing plays.
  EXPECT_EQ(emitter->PlaySound(nullptr, ZVec3{0.0f, 0.0f, 0.0f}, 0, 0, 0, 0), 0u);
  // A record id moved on by one no longer points at the start of a sound record. It must be
  // refused with handle 0 and not read as a sound.
  EXPECT_EQ(emitter->PlaySound(nullptr, ZVec3{0.0f, 0.0f, 0.0f}, rig->SoundId("Bang") + 1, 0, 0, 0), 0u);
}

// Two instances of the same sound get the same notifications, and one then loses its lists.
// Whatever the hearer receives must therefore carry the handle of the other.
TEST_F(GeomSoundTest, NotificationsReachTheGeomsWhenTheRepliesCome) {
  SoundHearer* hearer = Hearer();
  test::TestGeom* speaker = MakeChild("Speaker", root);
  const std::uint32_t voice = speaker->PlaySound(nullptr, ZVec3{0, 0, 0}, rig->SoundId("Voice"), 0, 0, 0);
  const std::uint32_t silenced = speaker->PlaySound(nullptr, ZVec3{0, 0, 0}, rig->SoundId("Voice"), 0, 0, 0);
  ASSERT_NE(voice, 0u);
  for (std::uint32_t h : {voice, silenced}) {
    Sound().AddStartNotify(h, Ref(hearer));
    Sound().AddStopNotify(h, Ref(hearer));
  }
  // Drops the start and the stop list together. The silenced instance still plays and still gets
  // its started reply below, but no message comes of it.
  Sound().ReleaseNotifyLists(silenced);
  rig->Frame();
  EXPECT_TRUE(hearer->received.empty()) << "nothing before the synthesiser answers";

  rig->Started(voice);
  rig->Started(silenced);
  rig->StreamPage(voice, 3);
  rig->StreamPage(voice, 4);  // told once only
  using Received = std::vector<std::pair<std::uint32_t, std::uint32_t>>;
  // Four replies lead to two messages, each with the instance's handle as its data. The second
  // page brings no further ready message.
  EXPECT_EQ(hearer->received,
            (Received{{Msg("MSG_SOUNDNOTIFYSTARTED"), voice}, {Msg("MSG_SOUNDMETASTREAMREADY"), voice}}));
  // The speech data is the page that came last, inside the speech window.
  const std::uint8_t* window = nullptr;
  std::size_t size = 0;
  ASSERT_TRUE(Sound().GetSpeechWindow(window, size));
  // The window holds eight pages of 4096 bytes. Page 4 starts 16384 bytes in, which shows that the
  // later page replaced page 3 even though no message announced it.
  EXPECT_EQ(size, 32768u);
  EXPECT_EQ(Sound().GetInstanceSpeechData(voice), window + 4 * 4096);

  hearer->received.clear();
  // Voice lasts 4.0 s, so 4.1 s takes both instances past their end.
  rig->Run(4.1f);  // both have played their length
  EXPECT_EQ(hearer->received, (Received{{Msg("MSG_SOUNDNOTIFYSTOPPED"), voice}}));
  std::uint32_t flags = 0;
  // By the time the stop message has arrived the instance is gone, so its handle no longer
  // answers.
  EXPECT_FALSE(Sound().GetInstanceFlags(voice, flags));
}

// Every operation on a handle whose instance was released, its record since handed to a new
// instance, leaves the new one alone and reads nothing.
TEST_F(GeomSoundTest, AStaleHandleDoesNothing) {
  SoundHearer* hearer = Hearer();
  const std::uint32_t stale = Sound().CreateDefaultInstance(rig->SoundId("Ping"));
  ASSERT_NE(stale, 0u);
  // Releasing before creating again is what lets the new instance take over the old record. In the
  // opposite order the two would have separate records and the test would prove nothing.
  Sound().ReleaseInstance(stale);
  const std::uint32_t live = Sound().CreateDefaultInstance(rig->SoundId("Ping"));
  ASSERT_NE(live, 0u);
  // Although the record is reused, the handle is a new one. That difference is what lets the
  // engine tell an old handle from the current owner.
  ASSERT_NE(live, stale);
  ZSoundInstance* instance = rig->Instance(live);
  ASSERT_NE(instance, nullptr);
  const std::uint32_t flagsBefore = instance->m_uFlags;

  // Each value differs from what a new instance holds, for example 0.25 against a volume of 1.0
  // and 7 against a base volume of 100. A call that reached the live instance would show up in the
  // checks below.
  Sound().ChangeInstanceFlags(stale, 0x80, 0x2);
  Sound().SetInstanceVolume(stale, 0.25f);
  Sound().SetInstancePitch(stale, 300);
  Sound().SetInstancePercent(stale, 7);
  Sound().SetInstancePriorityClass(stale, 8);
  Sound().AddStopNotify(stale, Ref(hearer));
  // With a fade time of zero this would stop a valid instance immediately, so it is one of the
  // harsher calls to make on a stale handle.
  Sound().FadeOutInstance(stale, 0.0f);
  Sound().ReleaseInstance(stale);
  ASSERT_EQ(rig->Instance(live), instance);
  EXPECT_EQ(instance->m_uFlags, flagsBefore);
  EXPECT_FLOAT_EQ(instance->m_afVolume[0], 1.0f);
  EXPECT_EQ(instance->m_iPitch, 0);
  EXPECT_EQ(instance->m_nBaseVolume, 100);
  EXPECT_EQ(instance->m_nPriorityClass, 2);
  EXPECT_EQ(instance->m_uStopNotify, 0u);

  std::uint32_t flags = 0;
  // Queries on a stale handle answer with false, zero or null. A caller that needs to tell a
  // volume of zero from a dead handle can use the result of GetInstanceFlags.
  EXPECT_FALSE(Sound().GetInstanceFlags(stale, flags));
  EXPECT_EQ(Sound().GetInstanceGeom(stale), 0u);
  EXPECT_EQ(Sound().GetInstanceVolume(stale), 0.0f);
  EXPECT_EQ(Sound().GetInstanceValue(stale), 0.0f);
  EXPECT_EQ(Sound().GetInstanceDuration(stale), 0.0f);
  EXPECT_EQ(Sound().GetInstanceSpeechData(stale), nullptr);
  Sound().ReleaseInstance(live);
  // The live instance has now been released as well, and still no stop message has come, so the
  // hearer was not attached to it through the old handle.
  EXPECT_TRUE(hearer->received.empty());
}

// An instance's values are the engine record's: pitch and its factor, volume, fades, the play
// position, the time it was given and its sound's length.
TEST_F(GeomSoundTest, InstanceValuesAreTheRecordsOwn) {
  const std::uint32_t handle = Sound().CreateDefaultInstance(rig->SoundId("Voice"));
  ZSoundInstance* instance = rig->Instance(handle);
  ASSERT_NE(instance, nullptr);
  Sound().SetInstancePitch(handle, 300);
  // The second pitch replaces the first, since adding them would give 900. The factor for 600 is
  // 1.5, not the 1.41 that an exponential scale of 1200 per octave would give.
  Sound().SetInstancePitch(handle, 600);
  EXPECT_EQ(instance->m_iPitch, 600);
  EXPECT_EQ(instance->m_iPitchChange, 300);
  EXPECT_FLOAT_EQ(Sound().GetInstancePitchFactor(handle), 1.5f);
  EXPECT_FLOAT_EQ(Sound().GetInstanceDuration(handle), 4.0f);
  // No frame has run yet, so the time the instance was given is still the whole length of its
  // sound.
  EXPECT_FLOAT_EQ(Sound().GetInstanceValue(handle), 4.0f);
  Sound().SetInstanceVolume(handle, 1.5f);
  // Volume is limited to 1.0, so asking for 1.5 gives full volume. The priority class is limited
  // in the same way below, where 200 becomes 9.
  EXPECT_FLOAT_EQ(Sound().GetInstanceVolume(handle), 1.0f);
  Sound().SetInstancePercent(handle, 40);
  EXPECT_EQ(instance->m_nBaseVolume, 40);
  Sound().SetInstancePriorityClass(handle, 8);
  EXPECT_EQ(instance->m_nPriorityClass, 8);
  Sound().SetInstancePriorityClass(handle, 200);
  EXPECT_EQ(instance->m_nPriorityClass, 9);

  // Voice is 4 s long, so an offset of 5 s leaves 5 - 4 = 1 s as the play position.
  Sound().SetInstanceStartOffset(handle, 5.0f);  // wraps at the sample's length
  EXPECT_FLOAT_EQ(Sound().GetInstancePlayTime(handle), 1.0f);

  // Fading in over 0.5 s begins from silence, whatever the volume was before; here it was 1.0. The
  // target of 0.8 is kept aside until the fade reaches it.
  Sound().FadeInInstance(handle, 0.5f, 0.8f);
  EXPECT_FLOAT_EQ(Sound().GetInstanceVolume(handle), 0.0f);
  EXPECT_TRUE(instance->m_uFlags & ZSoundInstance::kFadingUp);
  EXPECT_FLOAT_EQ(instance->m_fFadeTarget, 0.8f);
  Sound().FadeOutInstance(handle, 0.0f);  // no time: stops at once
  // The instance record can still be read after the stop, because stopping clears the started flag
  // without freeing the record.
  EXPECT_FALSE(instance->m_uFlags & ZSoundInstance::kStarted);
}

TEST_F(GeomSoundTest, DefinitionsAnswerFromTheBlock) {
  const std::int32_t wood = rig->SoundId("Wood"), stone = rig->SoundId("Stone"), glass = rig->SoundId("Glass");
  // A map entry works in both directions, so callers need not know which material was named first.
  EXPECT_EQ(Sound().MapSound(wood, stone), rig->SoundId("Bang"));
  EXPECT_EQ(Sound().MapSound(stone, wood), rig->SoundId("Bang"));
  EXPECT_EQ(Sound().MapSound(wood, glass), 0);
  EXPECT_EQ(Sound().MapSound(wood, rig->SoundId("Bang")), 0) << "a sound is no material";
  EXPECT_EQ(Sound().MapSound(-1, stone), 0);

  const std::uint32_t shots = rig->Id("Shots");
  // List positions count from zero, so index 1 is the second of the two variations. Index 2 is one
  // past the end and gives 0, as a negative index does.
  EXPECT_EQ(Sound().GetSoundListSound(shots, 1), rig->SoundId("Voice"));
  EXPECT_EQ(Sound().GetSoundListSound(shots, 2), 0);
  EXPECT_EQ(Sound().GetSoundListSound(shots, -1), 0);
  EXPECT_EQ(Sound().GetSoundListSound(rig->Id("Bang"), 0), 0) << "a sound is no list";

  // The type is 1 for a sound and 2 for a list. Id 0 stands for no sound and gives -1, so it
  // cannot be mistaken for either.
  EXPECT_EQ(Sound().GetSoundDataType(rig->SoundId("Bang")), 1);
  EXPECT_EQ(Sound().GetSoundDataType(std::int32_t(shots)), 2);
  EXPECT_EQ(Sound().GetSoundDataType(0), -1);

  const ZSoundData* data = Sound().FindSoundData(rig->SoundId("Voice"));
  // The data is the record inside the definitions block itself and not a copy, so the pointer
  // depends on that block staying in place.
  EXPECT_EQ(data, AsSoundData(rig->engine.GetSoundRecord(rig->Id("Voice"))));
  EXPECT_EQ(Sound().FindSoundData(0), nullptr);
  test::TestGeom* geom = MakeChild("Geom", root);
  const std::uint32_t handle = Sound().CreateInstance(geom, rig->SoundId("Voice"), nullptr, ZVec3{0, 0, 0});
  EXPECT_EQ(Sound().GetInstanceDataIndex(handle), rig->SoundId("Voice"));
  // Binding succeeds when the geom and the data are the ones the instance was created with. The
  // two calls after it change one of them at a time, first the data and then the geom, and each is
  // refused.
  EXPECT_TRUE(Sound().BindSoundData(handle, geom, data));
  EXPECT_FALSE(Sound().BindSoundData(handle, geom, Sound().FindSoundData(rig->SoundId("Bang"))));
  EXPECT_FALSE(Sound().BindSoundData(handle, root, data));
}

class OtherSound final : public ZGeomSoundEngine {
 public:
  void PlayOneShot(ZGEOM*, const ZVec3&, std::uint32_t, std::int32_t, std::uint32_t, std::uint32_t) override {}
  std::uint32_t CreateInstance(ZGEOM*, std::int32_t, const ZMat3*, const ZVec3&) override { return 0; }
  std::uint32_t CreateDefaultInstance(std::int32_t) override { return 0; }
  ZGEOMREF GetInstanceGeom(std::uint32_t) override { return 0; }
  std::int32_t GetInstanceDataIndex(std::uint32_t) override { return 0; }
  const ZSoundData* FindSoundData(std::int32_t) override { return nullptr; }
  bool BindSoundData(std::uint32_t, ZGEOM*, const ZSoundData*) override { return false; }
};

// The engine serves geoms from its start to its shutdown, or to its end without one, and
// then gives back the engine installed before.
TEST(GeomSoundInstallTest, TheEngineServesGeomsWhileItRuns) {
  // A known engine is installed first, so that giving back the previous one can be told apart from
  // merely clearing the slot.
  OtherSound other;
  ZGeomSoundEngine* const outer = SetGeomSoundEngine(&other);
  {
    test::RigSoundEngine engine;
    EXPECT_EQ(FindGeomSoundEngine(), &other) << "not before it starts";
    engine.Init();
    EXPECT_EQ(FindGeomSoundEngine(), &engine.Geoms());
    engine.Shutdown();
    EXPECT_EQ(FindGeomSoundEngine(), &other);
    // Starting again after a shutdown must install the engine once more. This time the end of the
    // scope destroys it without a Shutdown, which covers the other way of giving the slot back.
    engine.Init();
  }
  EXPECT_EQ(FindGeomSoundEngine(), &other);
  // The local engine is about to be destroyed, so the one found at the start is put back before
  // its address goes stale.
  SetGeomSoundEngine(outer);
}

}  // namespace

}  // namespace vq
