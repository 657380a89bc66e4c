// vqtool scene listen: a generated scene whose level script plays a looped low tone at a geom
// on the listener's left from the start and a one-shot high tone at a geom on its right a
// second later, heard through the game's platform sound engine on the loopback device. The WAV
// it writes holds each tone in the window it plays and not before, on its side for as long as
// it plays; a camera turned round hears the sides swap; two runs write the same bytes; and the
// command refuses what it cannot play.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "common/basic/ZByteOrder.h"
#include "tests/support/VqTestSupport.h"
#include "tools/vqtool/sound/VqSoundDescription.h"

namespace vq {
namespace {

constexpr int kRate = 44100;
constexpr double kLowHz = 300, kHighHz = 1200;

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::string RunTool(const std::string& args, int* status) {
  return test::RunCommand(std::string(VQ_VQTOOL_PATH) + " " + args + " 2>&1", status);
}

const char* const kBanks =
    "sound low sine 300 length 1\n"
    "sound high sine 1200 length 0.5\n";

// The loop is placed by the device (category 0), the one-shot panned by the synthesiser
// (category 10). The speakers stand at the sounds' minimum distance: a steady pure tone farther
// off is matched in one channel by the room's reverberation at some pitches (at 300 Hz from
// 3 m with a minimum of 1 m the right channel carries more than the left), and a level would
// no longer tell the side.
const char* const kSound =
    "banks \"listen.banks\"\n"
    "sample LowSample wave low length 1\n"
    "sample HighSample wave high length 0.5\n"
    "sound Low sample LowSample loop distance 3\n"
    "sound High sample HighSample category 10 distance 3\n";

// A project folder: the scene package in SCENES/, the script module where the game looks for it.
struct Project {
  test::TempDir dir;
  std::string package;

  // `delayMs`: when the one-shot starts; `scene`: more geoms below the hall.
  explicit Project(int delayMs = 1000, bool withSound = true) {
    std::filesystem::create_directories(dir.File("scriptcs/_gamerelease"));
    std::filesystem::copy_file(VQ_LISTEN_SCRIPTS, dir.File("scriptcs/_gamerelease/vqlistenscripts.so"));
    dir.Write("listen.banks", kBanks);
    const std::string sound = dir.Write("listen.sound", kSound);
    tool::LevelSoundFiles files;
    std::string error;
    EXPECT_TRUE(tool::BuildLevelSound(kSound, sound, files, error)) << error;
    std::string scene =
        "define ScriptCModule text \"vqlistenscripts\"\n"
        "define MainCamera geom \"Hall/Ear\"\n"
        "define ListenLoop ints " + std::to_string(files.definitions.ids["Low"]) + "\n"
        "define ListenOnce ints " + std::to_string(files.definitions.ids["High"]) + "\n"
        "define ListenDelayMs ints " + std::to_string(delayMs) + "\n" +
        (withSound ? "sound \"listen.sound\"\n" : "") +
        "geom ZROOM Hall {\n"
        "  geom ZCAMERA Ear position=0,0,0\n"
        "  geom ZCAMERA Behind position=0,0,0 rotation=0,1,0,180\n"
        "  group Speakers {\n"
        "    object Left position=-300,0,0\n"
        "    object Right position=300,0,0\n"
        "  }\n"
        "  object Director {\n"
        "    controller ScriptC {\n"
        "      string Class \"listen_tones\"\n"
        "      geoms Parameters \"Hall/Speakers/Left\" \"Hall/Speakers/Right\"\n"
        "    }\n"
        "  }\n"
        "}\n";
    const std::string description = dir.Write("listen.scene", scene);
    package = dir.File("SCENES/Listen.zip");
    int status = -1;
    const std::string said = RunTool("scene build " + description + " " + package, &status);
    EXPECT_EQ(status, 0) << said;
  }
};

struct Heard {
  int status = -1;
  std::string output;
  std::vector<std::int16_t> samples;  // interleaved stereo
  std::vector<std::uint8_t> bytes;
};

Heard Listen(const Project& project, const std::string& args, const std::string& out) {
  Heard h;
  h.output = RunTool("scene listen " + project.package + " " + args + " --out " + out, &h.status);
  h.bytes = test::ReadFileBytes(out);
  if (h.bytes.size() >= 44)
    for (std::size_t at = 44; at + 1 < h.bytes.size(); at += 2) h.samples.push_back(std::int16_t(LoadLE16(&h.bytes[at])));
  return h;
}

// The amplitude of a frequency in one channel over [from, to) seconds (Goertzel), as a sine's
// peak in full-scale units.
double Level(const std::vector<std::int16_t>& s, int channel, double hz, double from, double to) {
  const std::size_t a = std::size_t(from * kRate), b = std::size_t(to * kRate);
  const double w = 2 * M_PI * hz / kRate, c = 2 * std::cos(w);
  double s1 = 0, s2 = 0;
  for (std::size_t i = a; i < b && 2 * i + 1 < s.size(); ++i) {
    const double s0 = s[2 * i + std::size_t(channel)] / 32768.0 + c * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  const double power = s1 * s1 + s2 * s2 - c * s1 * s2;
  return 2 * std::sqrt(std::max(power, 0.0)) / double(b - a);
}

double Db(double level) { return 20 * std::log10(std::max(level, 1e-9)); }

// How much louder a frequency is on the left than on the right over [from, to) seconds, in dB.
double LeftOverRight(const std::vector<std::int16_t>& s, double hz, double from, double to) {
  return Db(Level(s, 0, hz, from, to)) - Db(Level(s, 1, hz, from, to));
}

// Each tone on its side in every window it plays: the loop on `loopSide` (+1 left, −1 right)
// from the start to the end, the one-shot on the other side while it plays.
void ExpectSides(const std::vector<std::int16_t>& s, int loopSide) {
  constexpr double kMargin = 5;  // dB
  const double loopWindows[][2] = {{0.1, 0.4}, {0.4, 0.7}, {0.7, 1.0}, {1.0, 1.3}, {1.3, 1.6}, {1.6, 2.0}};
  for (const auto& w : loopWindows)
    EXPECT_GT(loopSide * LeftOverRight(s, kLowHz, w[0], w[1]), kMargin) << "the loop over " << w[0] << "-" << w[1] << " s";
  const double onceWindows[][2] = {{1.05, 1.25}, {1.25, 1.45}};
  for (const auto& w : onceWindows)
    EXPECT_LT(loopSide * LeftOverRight(s, kHighHz, w[0], w[1]), -kMargin) << "the one-shot over " << w[0] << "-" << w[1] << " s";
}

bool NoDevice(const Heard& h) { return h.status != 0 && Has(h.output, "no loopback sound device"); }

TEST(VqToolSceneListen, EachToneIsHeardWhereAndWhenItPlays) {
  Project project;
  const Heard h = Listen(project, "--seconds 2", project.dir.File("heard.wav"));
  if (NoDevice(h)) GTEST_SKIP() << h.output;
  ASSERT_EQ(h.status, 0) << h.output;
  ASSERT_EQ(h.bytes.size(), 44u + 2 * 2 * 2 * kRate);
  EXPECT_EQ(std::string(h.bytes.begin(), h.bytes.begin() + 4), "RIFF");
  EXPECT_EQ(LoadLE16(&h.bytes[22]), 2);
  EXPECT_EQ(LoadLE32(&h.bytes[24]), std::uint32_t(kRate));
  EXPECT_EQ(LoadLE16(&h.bytes[34]), 16);

  constexpr double kPresent = -40, kAbsent = -70;
  // The loop from the start; no high tone before its second.
  for (int channel : {0, 1}) {
    EXPECT_GT(Db(Level(h.samples, channel, kLowHz, 0.1, 0.9)), kPresent) << channel;
    EXPECT_LT(Db(Level(h.samples, channel, kHighHz, 0.1, 0.95)), kAbsent) << channel;
  }
  // The one-shot from its second, while the loop plays on; it dies away once it has played.
  for (int channel : {0, 1}) {
    const double heard = Db(Level(h.samples, channel, kHighHz, 1.1, 1.4));
    EXPECT_GT(heard, kPresent) << channel;
    EXPECT_GT(Db(Level(h.samples, channel, kLowHz, 1.1, 1.9)), kPresent) << channel;
    EXPECT_LT(Db(Level(h.samples, channel, kHighHz, 1.8, 2.0)), heard - 15) << channel;
  }

  // Each on its side for as long as it plays; from a camera turned round the sides swap.
  {
    SCOPED_TRACE("the main camera");
    ExpectSides(h.samples, +1);
  }
  const Heard turned = Listen(project, "--seconds 2 --from-camera Hall/Behind", project.dir.File("turned.wav"));
  ASSERT_EQ(turned.status, 0) << turned.output;
  ASSERT_EQ(turned.bytes.size(), h.bytes.size());
  EXPECT_FALSE(turned.bytes == h.bytes);
  {
    SCOPED_TRACE("the camera turned round");
    ExpectSides(turned.samples, -1);
  }

  // Two runs write the same bytes.
  const Heard again = Listen(project, "--seconds 2", project.dir.File("again.wav"));
  ASSERT_EQ(again.status, 0) << again.output;
  EXPECT_TRUE(again.bytes == h.bytes);
}

TEST(VqToolSceneListen, RefusesWhatItCannotPlay) {
  Project project;
  const std::string out = project.dir.File("refused.wav");
  const struct {
    std::string args;
    int status;
    const char* message;
  } cases[] = {
      {"--seconds 0", 2, "--seconds takes a time above 0"},
      {"--seconds 601", 2, "--seconds takes a time above 0"},
      {"--seconds two", 2, "--seconds takes a time above 0"},
      {"--seconds 1 --from-camera Hall/Nobody", 1, "no camera \"Hall/Nobody\" below the root"},
      {"--seconds 1 --from-camera Hall/Speakers/Left", 1, "no camera \"Hall/Speakers/Left\" below the root"},
      {"--seconds 1 --keys " + project.dir.File("none.keys"), 2, "cannot read the key file"},
  };
  for (const auto& c : cases) {
    const Heard h = Listen(project, c.args, out);
    if (NoDevice(h)) GTEST_SKIP() << h.output;
    EXPECT_EQ(h.status, c.status) << c.args << "\n" << h.output;
    EXPECT_TRUE(Has(h.output, c.message)) << c.args << "\n" << h.output;
    EXPECT_TRUE(h.bytes.empty()) << c.args;
  }
  int status = -1;
  const std::string said = RunTool("scene listen " + project.package + " --seconds 1 --out " +
                                       project.dir.File("refused.mp3"), &status);
  EXPECT_EQ(status, 2) << said;
  EXPECT_TRUE(Has(said, "--out names a .wav file")) << said;

  // A package without sound plays silent, with a warning.
  Project silent(1000, false);
  const Heard h = Listen(silent, "--seconds 0.5", silent.dir.File("silent.wav"));
  ASSERT_EQ(h.status, 0) << h.output;
  EXPECT_TRUE(Has(h.output, "warning: the package carries no sound")) << h.output;
  ASSERT_EQ(h.samples.size(), std::size_t(kRate));
  // Silence, but for the mixer's last bit of rounding.
  for (std::int16_t v : h.samples) ASSERT_LE(std::abs(int(v)), 1);
}

}  // namespace
}  // namespace vq
