// The speaking text block: its speech found among the level's resources, started through the
// sound engine geoms use (a recording one here) with the title music turned down, and stopped
// when its views go.
#include "engine/zwindows/xmlinterface/elements/ZTextBlockSpeech.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/soundengine/ZSoundInstance.h"
#include "engine/enginedata/database/ZEngineDataBase.h"
#include "engine/enginedata/resources/ZResourceTreeWriter.h"
#include "engine/geomsbase/services/ZGeomSoundEngine.h"
#include "engine/system/interface/ZSysInterface.h"
#include "tests/engine/zwindows/xmlinterface/elements/ElementTestScene.h"
#include "tests/support/VqSoundEngineRig.h"

namespace vq {
namespace {

// Hands out instances 100, 101, ... for default instances, and records what is asked of them.
class RecordingGeomSound final : public ZGeomSoundEngine {
 public:
  // Installs itself as the current engine and keeps what the call hands back, which the destructor
  // reinstalls; engines stacked this way must therefore go in reverse order of their making.
  // m_pPrevious is declared last, so the recording members already exist when the engine becomes
  // reachable.
  RecordingGeomSound() : m_pPrevious(SetGeomSoundEngine(this)) {}
  ~RecordingGeomSound() override { SetGeomSoundEngine(m_pPrevious); }

  void PlayOneShot(ZGEOM*, const ZVec3&, std::uint32_t, std::int32_t, std::uint32_t, std::uint32_t) override {}
  std::uint32_t CreateInstance(ZGEOM*, std::int32_t, const ZMat3*, const ZVec3&) override { return 0; }
  // Handles count up from 100, so a second speech gets 101. None is ever 0, the value the block
  // reports when it has no instance.
  std::uint32_t CreateDefaultInstance(std::int32_t soundId) override {
    created.push_back(soundId);
    return next++;
  }
  ZGEOMREF GetInstanceGeom(std::uint32_t) override { return 0; }
  std::int32_t GetInstanceDataIndex(std::uint32_t) override { return 0; }
  const ZSoundData* FindSoundData(std::int32_t) override { return nullptr; }
  bool BindSoundData(std::uint32_t, ZGEOM*, const ZSoundData*) override { return false; }

  // Only the music geom owns an instance. Every other geom gets 0, so a volume recorded under 77
  // shows that the block went through the title music's geom.
  std::uint32_t GetSoundObjectInstance(const ZGEOM* geom) const override {
    return geom == musicGeom ? kMusicInstance : 0;
  }
  // Keeps the last volume per instance; an empty map means that no volume was touched at all.
  void SetInstanceVolume(std::uint32_t instance, float volume) override { volumes[instance] = volume; }
  void SetInstancePriorityClass(std::uint32_t instance, std::uint8_t priorityClass) override {
    priorities[instance] = priorityClass;
  }
  // The cast drops the fraction, so a fade of 0.5 seconds is logged as "in 0", just like an
  // immediate stop.
  void FadeOutInstance(std::uint32_t instance, float seconds) override {
    log.push_back("stop " + std::to_string(instance) + " in " + std::to_string(int(seconds)));
  }
  void ReleaseInstance(std::uint32_t instance) override { log.push_back("release " + std::to_string(instance)); }

  // Below the first created handle (100), so music and speech entries cannot collide in the maps.
  static constexpr std::uint32_t kMusicInstance = 77;
  const ZGEOM* musicGeom = nullptr;
  std::uint32_t next = 100;
  std::vector<std::int32_t> created;
  std::map<std::uint32_t, float> volumes;
  std::map<std::uint32_t, int> priorities;
  std::vector<std::string> log;

 private:
  ZGeomSoundEngine* m_pPrevious;
};

// Resources "AllLevels/Interface/Hello" (text "Hello there", sound 42) and ".../Caption" (a text
// without sound); the level's "TitleMusic" is a geom of the scene.
class TextBlockSpeechTest : public test::ElementTestScene {
 protected:
  // Builds the resource tree, loads it into a new database and publishes the music geom. It checks
  // with EXPECT because gtest's ASSERT macros return from the function, which a constructor does
  // not allow.
  TextBlockSpeechTest() : sys(nullptr) {
    ZResourceDesc hello;
    hello.name = "Hello";
    hello.hasText = true;
    hello.text = "Hello there";
    hello.hasObject = true;
    hello.object = 42;
    ZResourceDesc caption;
    caption.name = "Caption";
    caption.hasText = true;
    caption.text = "A caption";
    ZResourceDesc interface;
    interface.name = "Interface";
    interface.isFolder = true;
    // The children are copied in, so each level has to be complete before it is put into its
    // parent: first the texts, then "Interface", then "AllLevels".
    interface.children = {hello, caption};
    ZResourceDesc levels;
    levels.name = "AllLevels";
    levels.isFolder = true;
    levels.children = {interface};
    std::vector<std::uint8_t> tree;
    std::string error;
    EXPECT_TRUE(WriteResourceTree({levels}, tree, error)) << error;
    database = ZNEW ZEngineDataBase("menu");
    EXPECT_TRUE(database->Resources().LoadFromMemory(tree.data(), tree.size()));
    // The system interface owns the database from here on; the raw pointer is kept only for access
    // and is not deleted by the fixture.
    sys.SetEngineDataBase(database);

    ZGEOM* music = MakeChild("music", root);
    sound.musicGeom = music;
    const ZGEOMREF musicRef = Ref(music);
    // The level value is the geom's reference cast to an int. From that geom
    // GetSoundObjectInstance answers 77, the instance whose volume the tests check. Any other name
    // reports that there is no such value.
    scene->SetLevelIntLookup([musicRef](const char* name, std::int32_t& value) {
      if (std::string(name) != "TitleMusic") return false;
      value = std::int32_t(musicRef);
      return true;
    });
    window = MakeWindowGroup();
    EXPECT_TRUE(templatesFound);
  }
  // Runs before the members are destroyed, so the database goes while the recording engine is
  // still installed. After this body `sound` is destroyed before `sys`, being declared later.
  ~TextBlockSpeechTest() override {
    scene->SetLevelIntLookup({});
    sys.SetEngineDataBase(nullptr);
  }

  ZTextBlockSpeech* Make(std::vector<const char*> attributes) {
    return MakeElement<ZTextBlockSpeech>("TextBlockSpeech", std::move(attributes));
  }

  ZSysInterface sys;
  ZEngineDataBase* database = nullptr;
  RecordingGeomSound sound;
  ZWINGROUP* window = nullptr;
};

TEST_F(TextBlockSpeechTest, SpeaksItsLineWhileShownWithTheTitleMusicTurnedDown) {
  // Without a leading % the text is a resource key: "Hello" leads to the entry that has both the
  // words and sound 42.
  ZTextBlockSpeech* block = Make({"Name", "Greeting", "Text", "Hello"});
  ASSERT_NE(block, nullptr);
  EXPECT_TRUE(block->m_bShowText);
  ZGUILayout layout;
  block->CreateViews(&layout, 0.0f, 0.0f, &builder, window);
  ASSERT_NE(block->GetTextView(), nullptr);
  EXPECT_EQ(block->GetSpeechSound(), 42);
  EXPECT_EQ(sound.created, (std::vector<std::int32_t>{42}));
  EXPECT_EQ(block->GetSpeechInstance(), 100u);
  EXPECT_EQ(sound.priorities[100], int(ZTextBlockSpeech::kSpeechPriorityClass));
  // 0.125 is a power of two and exact in a float, so comparing for equality is sound here.
  EXPECT_EQ(sound.volumes[RecordingGeomSound::kMusicInstance], 0.125f);
  EXPECT_EQ(LineTexts(block->GetTextView()).front(), "Hello there");

  // A second CreateViews while shown is refused and starts no second line.
  block->CreateViews(&layout, 0.0f, 0.0f, &builder, window);
  EXPECT_EQ(sound.created.size(), 1u);

  block->DestroyViews(&builder);
  // The log keeps the order of calls: the fade has to be asked for while the handle is still held,
  // and the release comes after it.
  EXPECT_EQ(sound.log, (std::vector<std::string>{"stop 100 in 0", "release 100"}));
  EXPECT_EQ(block->GetSpeechInstance(), 0u);
  EXPECT_EQ(block->GetTextView(), nullptr);

  // Shown again, the sound found before is spoken again; hidden, it stops again.
  block->CreateViews(&layout, 0.0f, 0.0f, &builder, window);
  // The second showing makes a new instance (101) instead of reusing the released 100.
  EXPECT_EQ(sound.created, (std::vector<std::int32_t>{42, 42}));
  block->DestroyViews(&builder);
  // Each hiding logs a stop and a release, so two hidings give four entries.
  EXPECT_EQ(sound.log.size(), 4u);
}

TEST_F(TextBlockSpeechTest, WithoutASpeechResourceItIsAPlainTextBlock) {
  // A text without an object, a key that is no resource, a literal text.
  for (const char* text : {"Caption", "Nothing", "%Literal"}) {
    SCOPED_TRACE(text);
    ZTextBlockSpeech* block = Make({"Name", "Quiet", "Text", text});
    ASSERT_NE(block, nullptr);
    ZGUILayout layout;
    block->CreateViews(&layout, 0.0f, 0.0f, &builder, window);
    ASSERT_NE(block->GetTextView(), nullptr);
    EXPECT_EQ(block->GetSpeechSound(), 0);
    EXPECT_EQ(block->GetSpeechInstance(), 0u);
    // The block still takes room in the layout, so having no sound does not cost it its place as a
    // text.
    EXPECT_GT(layout.width, 0.0f);
    block->DestroyViews(&builder);
  }
  // The recorder is never cleared between the three cases, so these checks after the loop cover
  // all of them. Empty volumes also mean that the title music was not turned down for a silent
  // block.
  EXPECT_TRUE(sound.created.empty());
  EXPECT_TRUE(sound.volumes.empty());
  EXPECT_TRUE(sound.log.empty());
}

TEST_F(TextBlockSpeechTest, ShowTextFalseSpeaksWithoutShowingTheText) {
  ZTextBlockSpeech* block = Make({"Name", "Voice", "Text", "Hello", "ShowText", "False"});
  ASSERT_NE(block, nullptr);
  ZGUILayout layout;
  block->CreateViews(&layout, 0.0f, 0.0f, &builder, window);
  // The text view is made even though nothing is shown in it; only its lines stay empty.
  ASSERT_NE(block->GetTextView(), nullptr);
  EXPECT_EQ(sound.created, (std::vector<std::int32_t>{42}));
  for (const std::string& text : LineTexts(block->GetTextView())) EXPECT_EQ(text, "");
  // Refreshing the text must respect ShowText too, or the words would appear after the first
  // update.
  block->UpdateText();
  for (const std::string& text : LineTexts(block->GetTextView())) EXPECT_EQ(text, "");
  block->DestroyViews(&builder);
}

// The same line through the real sound engine: a playing instance of the speech's sound with
// the speech's priority class while shown, gone from the engine once the views are.
TEST_F(TextBlockSpeechTest, TheSoundEnginePlaysTheLineUntilTheViewsGo) {
  // The rig installs the engine's own geom side over the recording one for its life.
  auto rig = std::make_unique<test::SoundEngineRig>(R"(
sample Long wave 128 length 4.0
sound Line sample Long category 3
)");
  // The sound's id is known only once the rig has read its script, so this tree is built here and
  // not in the constructor. The resource has an object and no text, which is enough for it to be
  // spoken.
  ZResourceDesc hello;
  hello.name = "Spoken";
  hello.hasObject = true;
  hello.object = rig->Id("Line");
  ZResourceDesc interface;
  interface.name = "Interface";
  interface.isFolder = true;
  interface.children = {hello};
  ZResourceDesc levels;
  levels.name = "AllLevels";
  levels.isFolder = true;
  levels.children = {interface};
  std::vector<std::uint8_t> tree;
  std::string error;
  ASSERT_TRUE(WriteResourceTree({levels}, tree, error)) << error;
  ASSERT_TRUE(database->Resources().LoadFromMemory(tree.data(), tree.size()));

  ZTextBlockSpeech* block = Make({"Name", "Line", "Text", "Spoken"});
  ASSERT_NE(block, nullptr);
  // Counted before the views are made, so the last check compares against whatever the engine
  // already held instead of assuming zero.
  const int before = rig->CountInstances();
  ZGUILayout layout;
  block->CreateViews(&layout, 0.0f, 0.0f, &builder, window);
  // Kept in a local because the block reports 0 after DestroyViews, while the old handle is still
  // needed to ask the engine about it.
  const std::uint32_t handle = block->GetSpeechInstance();
  ASSERT_NE(handle, 0u);
  ZSoundInstance* instance = rig->Instance(handle);
  ASSERT_NE(instance, nullptr);
  EXPECT_EQ(instance->m_nPriorityClass, ZTextBlockSpeech::kSpeechPriorityClass);
  EXPECT_EQ(rig->CountOf("Line"), 1);
  EXPECT_TRUE(sound.created.empty()) << "the recording engine is not the one in use";

  block->DestroyViews(&builder);
  // Nothing updates the engine between the hiding and these checks, so the instance must be gone
  // by the time DestroyViews returns.
  EXPECT_EQ(rig->Instance(handle), nullptr);
  EXPECT_EQ(rig->CountOf("Line"), 0);
  EXPECT_EQ(rig->CountInstances(), before);
}

}  // namespace
}  // namespace vq
