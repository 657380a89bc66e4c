// A scene description's sound: the sound description it names is built as `vqtool snd build`
// builds it (with the bank description that one names), the package carries the level's
// sound files under the scene's name, `vqtool scene dump` shows them through the engine's
// readers, and a fault in any of the three descriptions is reported at its file and line.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/basic/ZByteOrder.h"
#include "engine/audio/soundengine/ZSoundDefinitions.h"
#include "engine/zstdlib/files/ZFileZip.h"
#include "tests/support/VqTestSupport.h"
#include "tools/vqtool/sound/VqSoundDescription.h"

namespace vq {
namespace {

std::string RunTool(const std::string& args, int* status) {
  return test::RunCommand(std::string(VQ_VQTOOL_PATH) + " " + args + " 2>&1", status);
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

const char* const kBanks =
    "sound low sine 300 length 0.5\n"
    "sound high sine 1200 length 0.25 rate 44100\n";

const char* const kSound =
    "banks \"banks/level.banks\"\n"
    "room Hall\n"
    "room Cellar\n"
    "portal door Hall Cellar 100,0,0 100,200,0 100,200,100 100,0,100 open 0\n"
    "sample LowSample wave low length 0.5\n"
    "sample HighSample wave high length 0.25\n"
    "sound Low sample LowSample loop\n"
    "sound High sample HighSample\n";

const char* const kScene =
    "sound \"sound/level.sound\"\n"
    "geom ZROOM Hall position=0,0,0\n"
    "geom ZROOM Cellar position=200,0,0\n";

struct Level {
  test::TempDir dir;
  std::string scene, sound;
  Level(const std::string& banks = kBanks, const std::string& sound = kSound, const std::string& scene = kScene) {
    dir.Write("sound/banks/level.banks", banks);
    this->sound = dir.Write("sound/level.sound", sound);
    this->scene = dir.Write("level.scene", scene);
  }
};

std::vector<std::uint8_t> ZipEntry(const std::string& zipPath, const std::string& name) {
  FsZip_t zip;
  std::vector<std::uint8_t> bytes;
  if (!zip.Open(zipPath.c_str(), 5)) return bytes;
  std::vector<std::string> names;
  zip.ListFiles(names);
  if (std::find(names.begin(), names.end(), name) != names.end() && !zip.ReadWhole(name.c_str(), bytes)) bytes.clear();
  zip.Close();
  return bytes;
}

TEST(VqSceneSound, ThePackageCarriesWhatTheSoundBuildWrites) {
  Level level;
  int status = -1;
  std::string said = RunTool("snd build " + level.sound + " " + level.dir.File("alone"), &status);
  ASSERT_EQ(status, 0) << said;
  const std::string package = level.dir.File("SCENES/Level.zip");
  said = RunTool("scene build " + level.scene + " " + package, &status);
  ASSERT_EQ(status, 0) << said;
  for (const char* ext : {"snd", "sgp", "whd", "wav"}) {
    const std::vector<std::uint8_t> alone = test::ReadFileBytes(level.dir.File(std::string("alone.") + ext));
    ASSERT_FALSE(alone.empty()) << ext;
    EXPECT_EQ(ZipEntry(package, std::string("SCENES/Level.") + ext), alone) << ext;
  }

  // The samples name their bank sounds' headers: the first sound's header follows the empty one.
  tool::LevelSoundFiles files;
  std::string error;
  ASSERT_TRUE(tool::BuildLevelSound(kSound, level.sound, files, error)) << error;
  ZSoundDefinitions definitions;
  ASSERT_TRUE(definitions.Attach(files.definitions.bytes.data(), std::uint32_t(files.definitions.bytes.size()), error))
      << error;
  ASSERT_EQ(files.banks.sounds.size(), 2u);
  const std::uint32_t expected[] = {files.banks.sounds[0].headerOffset, files.banks.sounds[1].headerOffset};
  EXPECT_EQ(expected[0], 52u);
  for (std::uint32_t i = 0; i < 2; ++i) {
    const std::uint8_t* sample = definitions.GetRecordByIndex(kSndKindSample, i);
    ASSERT_NE(sample, nullptr);
    EXPECT_EQ(LoadLE32(sample + snd::kSampleWave), expected[i]) << i;
  }

  said = RunTool("scene dump " + package, &status);
  ASSERT_EQ(status, 0) << said;
  EXPECT_TRUE(Has(said, "sound definitions: " + std::to_string(files.definitions.bytes.size()) +
                            " bytes, 2 sounds, 0 lists, 0 sequences, 2 samples, 0 materials A, 0 materials B, "
                            "0 groups, no stream file\n"))
      << said;
  EXPECT_TRUE(Has(said, ", 2 rooms, 1 portals, 0 links\n  room 0 Hall\n  room 1 Cellar\n")) << said;
  EXPECT_TRUE(Has(said, "wave headers: 156 bytes, 2 headers\n")) << said;
  EXPECT_TRUE(Has(said, "  header 52: format 1, 22050 Hz, 1 channels, 11025 frames, data at 16, plays\n")) << said;
  // Each sound's data starts on a 16-byte boundary.
  EXPECT_TRUE(Has(said, "  header 104: format 1, 44100 Hz, 1 channels, 11025 frames, data at 22080, plays\n")) << said;
  EXPECT_TRUE(Has(said, "wave samples: " + std::to_string(22080 + 11025 * 2) + " bytes\n")) << said;

  // A scene without a sound description carries none of the files and the dump says nothing.
  const std::string silent = level.dir.Write("silent.scene", "geom ZROOM Hall\n");
  said = RunTool("scene build " + silent + " " + level.dir.File("SCENES/Silent.zip"), &status);
  ASSERT_EQ(status, 0) << said;
  for (const char* ext : {"snd", "sgp", "whd", "wav"})
    EXPECT_TRUE(ZipEntry(level.dir.File("SCENES/Silent.zip"), std::string("SCENES/Silent.") + ext).empty()) << ext;
  said = RunTool("scene dump " + level.dir.File("SCENES/Silent.zip"), &status);
  EXPECT_EQ(status, 0) << said;
  EXPECT_FALSE(Has(said, "sound") || Has(said, "wave")) << said;
}

// A sound geom names its sound by the sound description's name; the package carries its id,
// and its events come with their values through a save and a load.
TEST(VqSceneSound, ASoundGeomNamesItsSoundByName) {
  Level level(kBanks, kSound,
              std::string(kScene) +
                  "geom ZSNDOBJ Fan position=50,0,0 {\n"
                  "  sound m_SoundId Low\n"
                  "  bool m_bEnabled false\n"
                  "  controller SoundMoveAround {\n"
                  "    float m_fSpeed 2\n"
                  "    geoms m_Path \"Hall\" \"Cellar\"\n"
                  "  }\n"
                  "}\n");
  int status = -1;
  const std::string package = level.dir.File("SCENES/Level.zip");
  std::string said = RunTool("scene build " + level.scene + " " + package, &status);
  ASSERT_EQ(status, 0) << said;
  tool::LevelSoundFiles files;
  std::string error;
  ASSERT_TRUE(tool::BuildLevelSound(kSound, level.sound, files, error)) << error;
  said = RunTool("scene dump " + package + " --frames 3 --save-load", &status);
  ASSERT_EQ(status, 0) << said;
  EXPECT_TRUE(Has(said, "sound=" + std::to_string(files.definitions.ids.at("Low")) + " enabled=0")) << said;
}

// Sounds spread along a spline and through a box are described with their values; a spline
// list naming a geom that is no editor spline stops its source with a message at load.
TEST(VqSceneSound, SpreadSoundsAreDescribed) {
  Level level(kBanks, kSound,
              std::string(kScene) +
                  "geom ZEditorSpline RiverBed {\n"
                  "  waypoints Points 1 A 0,0,0 B 0,0,1000\n"
                  "}\n"
                  "geom ZSNDOBJ River position=0,0,0 {\n"
                  "  sound m_SoundId Low\n"
                  "  controller SoundSpline {\n"
                  "    geoms m_Splines \"RiverBed\"\n"
                  "    float m_fWidth 4\n"
                  "    float m_fMaxDistance 60\n"
                  "  }\n"
                  "}\n"
                  "geom ZSNDOBJ Wind position=100,0,0 {\n"
                  "  sound m_SoundId High\n"
                  "  controller SoundVolumetricSource {\n"
                  "    float m_fSizeX 300\n"
                  "    float m_fInsideAttenuation 6\n"
                  "    bool m_bAudibleInside true\n"
                  "  }\n"
                  "}\n"
                  "geom ZSNDOBJ Stray position=0,0,0 {\n"
                  "  sound m_SoundId Low\n"
                  "  controller SoundSpline {\n"
                  "    geoms m_Splines \"Hall\"\n"
                  "  }\n"
                  "}\n");
  int status = -1;
  const std::string package = level.dir.File("SCENES/Level.zip");
  std::string said = RunTool("scene build " + level.scene + " " + package, &status);
  ASSERT_EQ(status, 0) << said;
  said = RunTool("scene dump " + package + " --frames 3 --save-load", &status);
  ASSERT_EQ(status, 0) << said;
  EXPECT_TRUE(Has(said, " events=SoundSpline\n")) << said;
  EXPECT_TRUE(Has(said, " events=SoundVolumetricSource\n")) << said;
  EXPECT_TRUE(Has(said, "SoundSpline on \"Stray\": a geom of its spline list is gone or is no editor spline; it stops"))
      << said;
}

TEST(VqSceneSound, FaultsAreReportedAtTheirFileAndLine) {
  const std::string soundTail = std::string(kSound).substr(std::string(kSound).find('\n') + 1);
  const struct {
    std::string banks, sound, scene;
    std::string message;
  } cases[] = {
      {kBanks, kSound, "sound \"sound/none.sound\"\n", "level.scene:1: no sound description"},
      {kBanks, kSound, std::string(kScene) + "sound \"sound/level.sound\"\n",
       "level.scene:4: the scene's sound is named twice"},
      {kBanks, kSound, "geom ZROOM Hall {\n  sound \"sound/level.sound\"\n}\n",
       "level.scene:2: \"sound\" belongs at the top level"},
      {kBanks, kSound, std::string(kScene) + "geom ZSNDOBJ Fan {\n  sound m_SoundId Nowhere\n}\n",
       "level.scene:5: no sound record \"Nowhere\" in the sound description named above"},
      {kBanks, kSound, std::string(kScene) + "geom ZSNDOBJ Fan {\n  sound m_bEnabled Low\n}\n",
       "level.scene:5: the value \"m_bEnabled\" of "},
      // A sound value names a record of the sound description, which must come first.
      {kBanks, kSound, std::string(kScene) + "define Shot sound Nowhere\n",
       "level.scene:4: expected the name of a sound record of the sound description named above"},
      {kBanks, kSound, "define Shot sound Low\n" + std::string(kScene),
       "level.scene:1: expected the name of a sound record of the sound description named above"},
      {kBanks, std::string(kSound) + "sound Odd sample Nowhere\n", kScene,
       "level.scene:1: the sound: "},
      {kBanks, std::string(kSound) + "room Hall\n", kScene, "level.sound:9: room 'Hall' is named twice"},
      {kBanks, std::string(kSound) + "sample Lost wave middle\n", kScene,
       "level.sound:9: 'wave': 'middle' is neither a sound of the banks nor an offset"},
      {kBanks, "banks \"banks/none.banks\"\n" + soundTail, kScene,
       "level.sound:1: the bank description \""},
      {kBanks, std::string(kSound) + "banks \"banks/level.banks\"\n", kScene, "level.sound:9: the banks are named twice"},
      {"sound low sine 300\nsound high sine 90000\n", kSound, kScene, "level.banks:2: "},
      // A streamed sound needs a stream file, named inside the package's folder.
      {std::string(kBanks) + "sound far sine 200 streamed\n", kSound, kScene,
       "hold streamed sounds, but its definitions name no stream file"},
      {std::string(kBanks) + "sound far sine 200 streamed\n", "stream \"../Level.str\"\n" + std::string(kSound), kScene,
       "the stream file \"../Level.str\" is not a relative path inside the project folder"},
      {std::string(kBanks) + "sound far sine 200 streamed\n", "stream \"/tmp/Level.str\"\n" + std::string(kSound),
       kScene, "the stream file \"/tmp/Level.str\" is not a relative path inside the project folder"},
      {std::string(kBanks) + "sound far sine 200 streamed\n", "stream \"SCENES/../Level.str\"\n" + std::string(kSound),
       kScene, "is not a relative path inside the project folder"},
  };
  for (const auto& c : cases) {
    Level level(c.banks, c.sound, c.scene);
    int status = -1;
    const std::string package = level.dir.File("SCENES/Level.zip");
    const std::string said = RunTool("scene build " + level.scene + " " + package, &status);
    EXPECT_EQ(status, 1) << c.message;
    EXPECT_TRUE(Has(said, c.message)) << c.message << "\n" << said;
    EXPECT_TRUE(test::ReadFileBytes(package).empty()) << c.message;
    EXPECT_TRUE(test::ReadFileBytes(level.dir.File("SCENES/Level.str")).empty()) << c.message;
  }
}

// Streamed sounds: the package does not carry the stream file; it is written where the name the
// definitions give finds it from the project folder.
TEST(VqSceneSound, TheStreamFileGoesBesideThePackage) {
  const std::string banks = std::string(kBanks) + "sound far sine 200 streamed length 0.5\n";
  const std::string sound = "stream \"SCENES/Level.str\"\n" + std::string(kSound) +
                            "sample FarSample wave far streamed length 0.5\nsound Far sample FarSample category 3\n";
  Level level(banks, sound);
  int status = -1;
  std::string said = RunTool("snd build " + level.sound + " " + level.dir.File("alone"), &status);
  ASSERT_EQ(status, 0) << said;
  const std::vector<std::uint8_t> stream = test::ReadFileBytes(level.dir.File("alone.str"));
  ASSERT_EQ(stream.size(), 16u + 11025u * 2);  // the reserved bytes, then 0.5 s of 16-bit 22,050 Hz
  const std::string package = level.dir.File("SCENES/Level.zip");
  said = RunTool("scene build " + level.scene + " " + package, &status);
  ASSERT_EQ(status, 0) << said;
  EXPECT_EQ(test::ReadFileBytes(level.dir.File("SCENES/Level.str")), stream);
  EXPECT_TRUE(ZipEntry(package, "SCENES/Level.str").empty());
  EXPECT_EQ(ZipEntry(package, "SCENES/Level.snd"), test::ReadFileBytes(level.dir.File("alone.snd")));

  // A name in another folder of the project: written there, when the package is written into
  // its own folder of the project; refused when the package lies elsewhere (no project folder
  // to find it from).
  Level music(banks, "stream \"MUSIC/Level.str\"\n" + sound.substr(sound.find('\n') + 1));
  said = RunTool("scene build " + music.scene + " " + music.dir.File("SCENES/Level.zip"), &status);
  ASSERT_EQ(status, 0) << said;
  EXPECT_EQ(test::ReadFileBytes(music.dir.File("MUSIC/Level.str")), stream);
  said = RunTool("scene build " + music.scene + " " + music.dir.File("elsewhere/Level.zip"), &status);
  EXPECT_EQ(status, 1);
  EXPECT_TRUE(Has(said, "the stream file \"MUSIC/Level.str\" is not in the package's folder \"SCENES\"")) << said;
  EXPECT_TRUE(test::ReadFileBytes(music.dir.File("elsewhere/Level.zip")).empty());
}

}  // namespace
}  // namespace vq
