// The demo heard: its scene built from demo/scenes with its sound (its watch camera made the
// level's main camera), played headless through `vqtool scene listen` from the game's view.
// Each of the demo's sounds is a tone of its own pitch (demo/scenes/demo.banks), so that what
// the listener hears is told apart by frequency: the warehouse's hum while the view is in the warehouse and the course's hum once it looks
// along the course (5.3 s in), each room's sounds faint on the other side of the gate between
// them, which opens as its door swings open in the first second (and stays shut, the other
// room's sounds unheard, when the door is left out of the sound graph), the gate's fan louder
// while the opening camera stands near it than from the main camera farther off, the water
// along the quay (a spline) and in the pool (a box) in the warehouse, and the guard's shot
// (2.8 s in) the loudest moment of the run. The patrolling guard walks his round on the
// scene's navigation and is heard stepping on the concrete all the while; held to the spot
// (his patrol's script left out) he is not. The level's music, streamed from the stream file
// beside the package, plays from the start to the end of the run, and without that file the
// run is heard without it. The lantern the shot strikes is heard breaking as it breaks, and the
// game characters hear the shot and turn toward the shooter (the log says so). Followed by the
// game camera, the player is heard stepping while he walks, on the metal of the course's ramp,
// and not while he stands. Two runs write the same bytes. Levels
// are compared with margins of several dB.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "common/basic/ZByteOrder.h"
#include "tests/support/VqTestSupport.h"

namespace vq {
namespace {

constexpr int kRate = 44100;
constexpr double kWarehouseHz = 110, kCourseHz = 175, kFanHz = 620, kQuayHz = 260, kPoolHz = 390, kMusicHz = 740;
constexpr double kStepHz = 1000;  // a step on concrete
constexpr double kPresent = -45, kAbsent = -60;  // dB below full scale

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::string RunTool(const std::string& args, int* status) {
  return test::RunCommand(std::string(VQ_VQTOOL_PATH) + " " + args + " 2>&1", status);
}

// A project folder holding the demo's package, built from its description, and its script
// module where the game looks for it, built from a copy of the demo's descriptions whose main
// camera is the watch camera. `kWithoutDoorSound`: the copy's door has no sound portal;
// `kPatrolStands`: the patrolling guard has no script to walk him round; `kLanternUnheard`: the
// lantern's breaking names no sound. `kFollowingThePlayer`: the level's main camera stays the
// game camera, which follows the player, and the patrol stands (so that only the player steps).
enum class Variant { kAsBuilt, kWithoutDoorSound, kPatrolStands, kLanternUnheard, kFollowingThePlayer };

// Removes the block that opens with `opening` (its lines up to the first closing line "    }")
// from the text.
void RemoveBlock(std::string& text, const std::string& opening, const char* what) {
  const std::size_t at = text.find(opening);
  const std::size_t end = at == std::string::npos ? at : text.find("    }\n", at);
  EXPECT_NE(end, std::string::npos) << what;
  if (end != std::string::npos) text.erase(at, end + 6 - at);
}

struct DemoProject {
  test::TempDir dir;
  test::TempDir descriptions;  // the copy, apart from the project folder
  std::string package;
  explicit DemoProject(Variant variant = Variant::kAsBuilt) {
    std::filesystem::create_directories(dir.File("scriptcs/_gamerelease"));
    std::filesystem::copy_file(VQ_DEMO_SCRIPT, dir.File("scriptcs/_gamerelease/vqdemo.so"));
    package = dir.File("SCENES/Demo.zip");
    const std::filesystem::path copy = descriptions.File("scenes");
    std::filesystem::copy(std::filesystem::path(VQ_DEMO_SCENE).parent_path(), copy,
                          std::filesystem::copy_options::recursive);
    const std::string scene = (copy / "demo.scene").string();
    const std::vector<std::uint8_t> bytes = test::ReadFileBytes(scene);
    std::string text(bytes.begin(), bytes.end());
    // The view goes from the warehouse to the course on the watch camera's key track, which
    // the player's run (not played here) does not move.
    const std::string mainCamera = "define MainCamera geom \"GameCamera\"\n";
    const std::size_t main = text.find(mainCamera);
    EXPECT_NE(main, std::string::npos) << "the level's main camera";
    if (main != std::string::npos && variant != Variant::kFollowingThePlayer)
      text.replace(main, mainCamera.size(), "define MainCamera geom \"WatchCamera\"\n");
    if (variant == Variant::kWithoutDoorSound) RemoveBlock(text, "    controller SoundPortal {\n", "the door's sound portal");
    if (variant == Variant::kLanternUnheard) {
      const std::string shatter = "define DemoShatterSound sound Shatter\n";
      const std::size_t at = text.find(shatter);
      EXPECT_NE(at, std::string::npos) << "the lantern's sound";
      if (at != std::string::npos) text.erase(at, shatter.size());
    }
    if (variant == Variant::kPatrolStands || variant == Variant::kFollowingThePlayer) {
      const std::size_t patrol = text.find("group Patrol ");
      EXPECT_NE(patrol, std::string::npos) << "the patrol";
      if (patrol != std::string::npos) {
        std::string rest = text.substr(patrol);
        RemoveBlock(rest, "    controller ScriptC {\n", "the patrol's script");
        text.replace(patrol, std::string::npos, rest);
      }
    }
    std::filesystem::remove(scene);
    descriptions.Write("scenes/demo.scene", text);
    int status = -1;
    const std::string said = RunTool("scene build " + scene + " " + package, &status);
    EXPECT_EQ(status, 0) << said;
  }
};

struct Heard {
  int status = -1;
  std::string output;
  std::vector<std::uint8_t> bytes;
  std::vector<float> left;  // the left channel, full scale 1
};

Heard Listen(const DemoProject& project, const std::string& args, const std::string& out) {
  Heard h;
  h.output = RunTool("scene listen " + project.package + " " + args + " --out " + out, &h.status);
  h.bytes = test::ReadFileBytes(out);
  for (std::size_t at = 44; at + 3 < h.bytes.size(); at += 4) h.left.push_back(std::int16_t(LoadLE16(&h.bytes[at])) / 32768.0f);
  return h;
}

bool NoDevice(const Heard& h) { return h.status != 0 && Has(h.output, "no loopback sound device"); }

double Db(double level) { return 20 * std::log10(std::max(level, 1e-9)); }

// The amplitude of a frequency over [from, to) seconds (Goertzel), in dB of full scale.
double ToneDb(const std::vector<float>& s, double hz, double from, double to) {
  const std::size_t a = std::size_t(from * kRate), b = std::min(std::size_t(to * kRate), s.size());
  const double w = 2 * M_PI * hz / kRate, c = 2 * std::cos(w);
  double s1 = 0, s2 = 0;
  for (std::size_t i = a; i < b; ++i) {
    const double s0 = s[i] + c * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  return Db(2 * std::sqrt(std::max(s1 * s1 + s2 * s2 - c * s1 * s2, 0.0)) / double(b - a));
}

// The loudness of each 50 ms window, in dB of full scale.
std::vector<double> WindowLevels(const std::vector<float>& s) {
  constexpr std::size_t kWindow = kRate / 20;
  std::vector<double> levels;
  for (std::size_t at = 0; at + kWindow <= s.size(); at += kWindow) {
    double sum = 0;
    for (std::size_t i = at; i < at + kWindow; ++i) sum += double(s[i]) * s[i];
    levels.push_back(Db(std::sqrt(sum / kWindow)));
  }
  return levels;
}

TEST(VqDemoListen, WhatThePlayerHearsFromTheGamesView) {
  DemoProject project;
  const Heard h = Listen(project, "--seconds 7", project.dir.File("demo.wav"));
  if (NoDevice(h)) GTEST_SKIP() << h.output;
  ASSERT_EQ(h.status, 0) << h.output;
  ASSERT_EQ(h.left.size(), std::size_t(7 * kRate));
  EXPECT_TRUE(Has(h.output, "demo_guard: the shot sounds (playing)")) << h.output;
  EXPECT_TRUE(Has(h.output, "demo_car: its engine runs (heard)")) << h.output;
  // The game characters hear the shot through their hearing and turn toward the shooter.
  for (const char* hearer : {"Patrol", "Sentry"})
    EXPECT_TRUE(Has(h.output, std::string(hearer) + "\\Body hears the shot at (150, 100, -120) and turns toward the shooter"))
        << h.output;

  // The shot, 2.8 s in, is the loudest moment, well above the run's usual level.
  const std::vector<double> levels = WindowLevels(h.left);
  const auto loudest = std::max_element(levels.begin(), levels.end());
  const double at = double(loudest - levels.begin()) * 0.05;
  EXPECT_GE(at, 2.8);
  EXPECT_LT(at, 3.1);
  std::vector<double> sorted = levels;
  std::nth_element(sorted.begin(), sorted.begin() + std::ptrdiff_t(sorted.size() / 2), sorted.end());
  EXPECT_GT(*loudest, sorted[sorted.size() / 2] + 6) << "the shot at " << at << " s";

  // In the warehouse (the opening, then the main camera's first shot) its hum, and the course's
  // through the open gate; on the course (5.3 s in) the course's hum, and the warehouse's and
  // the fan's through the gate.
  const double courseInWarehouse = ToneDb(h.left, kCourseHz, 1.5, 2.7);
  // Within the run the door changes what is heard: in the first moments, before the visitor
  // has opened it, the course is heard through the gate far less than once it stands open,
  // while the warehouse's own hum is already there. (The view stands in the warehouse all the
  // while; a gate open from the start lets the course through some 13 dB below its open level.)
  EXPECT_LT(ToneDb(h.left, kCourseHz, 0.05, 0.3), courseInWarehouse - 20);
  EXPECT_GT(ToneDb(h.left, kWarehouseHz, 0.05, 0.3), kPresent);
  for (const std::array<double, 2>& window : {std::array{1.5, 2.7}, std::array{3.5, 5.0}}) {
    SCOPED_TRACE(testing::Message() << "the warehouse from " << window[0] << " s");
    EXPECT_GT(ToneDb(h.left, kWarehouseHz, window[0], window[1]), kPresent);
    EXPECT_GT(ToneDb(h.left, kCourseHz, window[0], window[1]), kAbsent);
  }
  EXPECT_GT(ToneDb(h.left, kQuayHz, 1.5, 2.7), kPresent);
  EXPECT_GT(ToneDb(h.left, kPoolHz, 1.5, 2.7), kPresent);
  const double warehouseOnCourse = ToneDb(h.left, kWarehouseHz, 5.6, 7.0);
  const double fanFromCourse = ToneDb(h.left, kFanHz, 5.6, 7.0);
  EXPECT_GT(ToneDb(h.left, kCourseHz, 5.6, 7.0), kPresent);
  EXPECT_GT(warehouseOnCourse, kPresent);
  EXPECT_GT(fanFromCourse, kPresent);

  // The fan turns all the time: louder from the opening camera, near the gate, than from the
  // main camera at the warehouse's south end.
  const double nearFan = ToneDb(h.left, kFanHz, 1.0, 2.7), farFan = ToneDb(h.left, kFanHz, 3.5, 5.0);
  EXPECT_GT(nearFan, kPresent);
  EXPECT_GT(nearFan, farFan + 6);

  // The music, started as the level starts, is heard from the first moments and, looping past
  // its 4 s, to the end, at the same level wherever the view stands.
  EXPECT_TRUE(Has(h.output, "the level's music plays")) << h.output;
  double quietestMusic = 0, loudestMusic = -200;
  for (const std::array<double, 2>& window : {std::array{0.1, 0.6}, std::array{1.5, 2.7}, std::array{3.5, 5.0},
                                              std::array{5.6, 7.0}}) {
    const double music = ToneDb(h.left, kMusicHz, window[0], window[1]);
    quietestMusic = std::min(quietestMusic, music);
    loudestMusic = std::max(loudestMusic, music);
  }
  EXPECT_GT(quietestMusic, kPresent);
  EXPECT_LT(loudestMusic - quietestMusic, 3);

  // The patrol steps all the way round: a tick on the concrete in every half second away from
  // the shot (whose crack is heard at every pitch). The steps are some 0.35 s apart; the tick
  // is counted in 0.1 s windows.
  for (double from = 0.1; from + 0.5 <= 7.0; from += 0.5) {
    if (from + 0.5 > 2.7 && from < 3.2) continue;
    double loudestStep = -200;
    for (double at = from; at < from + 0.5 - 1e-9; at += 0.1) loudestStep = std::max(loudestStep, ToneDb(h.left, kStepHz, at, at + 0.1));
    EXPECT_GT(loudestStep, kPresent) << "no step heard from " << from << " s";
  }

  // Two runs write the same bytes.
  const Heard again = Listen(project, "--seconds 7", project.dir.File("again.wav"));
  ASSERT_EQ(again.status, 0) << again.output;
  EXPECT_TRUE(again.bytes == h.bytes);

  // The music comes from the stream file: without it the rest of the run is heard, the music
  // not.
  std::filesystem::remove(project.dir.File("SCENES/Demo.str"));
  const Heard unstreamed = Listen(project, "--seconds 7", project.dir.File("unstreamed.wav"));
  ASSERT_EQ(unstreamed.status, 0) << unstreamed.output;
  // (Around the shot, whose crack is heard at every pitch.)
  EXPECT_LT(ToneDb(unstreamed.left, kMusicHz, 0.1, 2.7), kAbsent);
  EXPECT_LT(ToneDb(unstreamed.left, kMusicHz, 3.5, 7.0), kAbsent);
  EXPECT_GT(ToneDb(unstreamed.left, kWarehouseHz, 1.5, 2.7), kPresent);

  // With the door left out of the sound graph the gate stays shut: neither room hears the
  // other's sounds, and the fan is heard only in its own room.
  DemoProject shut(Variant::kWithoutDoorSound);
  const Heard closed = Listen(shut, "--seconds 7", shut.dir.File("shut.wav"));
  ASSERT_EQ(closed.status, 0) << closed.output;
  const double courseShut = ToneDb(closed.left, kCourseHz, 1.5, 2.7);
  const double warehouseShut = ToneDb(closed.left, kWarehouseHz, 5.6, 7.0);
  const double fanShut = ToneDb(closed.left, kFanHz, 5.6, 7.0);
  EXPECT_LT(courseShut, kAbsent);
  EXPECT_LT(warehouseShut, kAbsent);
  EXPECT_LT(fanShut, kAbsent);
  EXPECT_GT(courseInWarehouse, courseShut + 20);
  EXPECT_GT(warehouseOnCourse, warehouseShut + 20);
  EXPECT_GT(fanFromCourse, fanShut + 20);
  EXPECT_GT(ToneDb(closed.left, kWarehouseHz, 1.5, 2.7), kPresent);
}

// The root mean square of [from, to) seconds, in dB of full scale.
double LevelDb(const std::vector<float>& s, double from, double to) {
  const std::size_t a = std::size_t(from * kRate), b = std::min(std::size_t(to * kRate), s.size());
  double sum = 0;
  for (std::size_t i = a; i < b; ++i) sum += double(s[i]) * s[i];
  return Db(b > a ? std::sqrt(sum / double(b - a)) : 0.0);
}

// The lantern is heard breaking as the guard's shot strikes it: a falling whistle, 3,200 Hz down
// to 1,800 Hz over 0.4 s. It is told from the shot's crack by what a run whose lantern breaks
// silently lacks: the two runs are the same to the sample until it breaks, and what differs from
// then on is the whistle, high at its start and lower as it goes, and over after it.
TEST(VqDemoListen, TheLanternIsHeardBreakingWhenTheShotStrikesIt) {
  DemoProject project;
  const Heard h = Listen(project, "--seconds 4", project.dir.File("breaks.wav"));
  if (NoDevice(h)) GTEST_SKIP() << h.output;
  ASSERT_EQ(h.status, 0) << h.output;
  EXPECT_TRUE(Has(h.output, "demo_guard: the lantern breaks (heard)")) << h.output;
  DemoProject quiet(Variant::kLanternUnheard);
  const Heard q = Listen(quiet, "--seconds 4", quiet.dir.File("quiet.wav"));
  ASSERT_EQ(q.status, 0) << q.output;
  EXPECT_TRUE(Has(q.output, "demo_guard: the lantern breaks (silent)")) << q.output;
  ASSERT_EQ(h.left.size(), q.left.size());

  std::vector<float> whistle(h.left.size());
  for (std::size_t i = 0; i < whistle.size(); ++i) whistle[i] = h.left[i] - q.left[i];
  const auto first = std::find_if(whistle.begin(), whistle.end(), [](float v) { return v != 0.0f; });
  ASSERT_NE(first, whistle.end()) << "the lantern's breaking is not heard";
  const double onset = double(first - whistle.begin()) / kRate;
  // The guard fires 2.8 s in, and the bullet reaches the lantern within a frame or two.
  EXPECT_GE(onset, 2.8);
  EXPECT_LT(onset, 2.95);
  const double whistleDb = LevelDb(whistle, onset, onset + 0.35);
  EXPECT_GT(whistleDb, kPresent);
  // 3,200 Hz as it starts, some 2,100 Hz 0.3 s on.
  EXPECT_GT(ToneDb(whistle, 3150, onset, onset + 0.03), ToneDb(whistle, 2100, onset, onset + 0.03) + 10);
  EXPECT_GT(ToneDb(whistle, 2100, onset + 0.3, onset + 0.33), ToneDb(whistle, 3150, onset + 0.3, onset + 0.33) + 10);
  // Over once its 0.4 s have played (what else differs between the runs lies far below it).
  EXPECT_LT(LevelDb(whistle, onset + 0.45, 4.0), whistleDb - 30);
}

// The player's steps, heard from the game camera that follows him (tests/tools/reference/
// steps.keys): standing still for 3.3 s he makes no step; then he walks ahead for 1.5 s: his
// first step, on the floor just before the ramp's foot, ticks on its concrete, and from there
// up the course's metal ramp his shoes ring on the metal at every step, with no tick of a step
// on concrete; once he has stopped, nothing again. (The patrol stands, so that the steps heard
// are the player's.)
TEST(VqDemoListen, ThePlayerIsHeardSteppingWhileHeWalksAndNotWhileHeStands) {
  constexpr double kMetalHz = 1500;
  DemoProject project(Variant::kFollowingThePlayer);
  const Heard h = Listen(project, "--seconds 7 --keys " + test::SourceDir() + "/tests/tools/reference/steps.keys",
                         project.dir.File("steps.wav"));
  if (NoDevice(h)) GTEST_SKIP() << h.output;
  ASSERT_EQ(h.status, 0) << h.output;
  ASSERT_EQ(h.left.size(), std::size_t(7 * kRate));
  EXPECT_TRUE(Has(h.output, "demo_player: is on the ramp")) << h.output;
  // Standing, before he sets off (away from the shot, whose crack is heard at every pitch) and
  // from 0.4 s after he lets go of the key.
  for (const std::array<double, 2>& window : {std::array{0.1, 2.7}, std::array{5.2, 7.0}}) {
    for (double at = window[0]; at < window[1] - 1e-9; at += 0.1) {
      SCOPED_TRACE(testing::Message() << "standing, at " << at << " s");
      EXPECT_LT(ToneDb(h.left, kMetalHz, at, at + 0.1), kAbsent);
      EXPECT_LT(ToneDb(h.left, kStepHz, at, at + 0.1), kAbsent);
    }
  }
  // His first step, some 0.3 s after he sets off: concrete, not metal.
  double floorTick = -200, floorRing = -200;
  for (double at = 3.4; at < 3.9 - 1e-9; at += 0.1) {
    const double t = ToneDb(h.left, kStepHz, at, at + 0.1);
    if (t > floorTick) {
      floorTick = t;
      floorRing = ToneDb(h.left, kMetalHz, at, at + 0.1);
    }
  }
  EXPECT_GT(floorTick, kPresent) << "no step on the floor before the ramp";
  EXPECT_LT(floorRing, floorTick - 20) << "the floor's step heard on metal";
  // On the ramp: a ring in every 0.6 s (his steps are some 0.55 s apart), each well above any
  // tick.
  for (double from = 3.9; from + 0.6 <= 5.1 + 1e-9; from += 0.6) {
    double ring = -200, tick = -200;
    for (double at = from; at < from + 0.6 - 1e-9; at += 0.1) {
      const double r = ToneDb(h.left, kMetalHz, at, at + 0.1);
      if (r > ring) {
        ring = r;
        tick = ToneDb(h.left, kStepHz, at, at + 0.1);
      }
    }
    SCOPED_TRACE(testing::Message() << "walking, from " << from << " s");
    EXPECT_GT(ring, kPresent);
    EXPECT_LT(tick, ring - 20);
  }
}

// Held where he stands, the patrol makes no sound stepping: no tick is heard all the run (away
// from the shot), while the rest of the demo is heard as before.
TEST(VqDemoListen, AGuardStandingStillIsNotHeardStepping) {
  DemoProject project(Variant::kPatrolStands);
  const Heard h = Listen(project, "--seconds 7", project.dir.File("stands.wav"));
  if (NoDevice(h)) GTEST_SKIP() << h.output;
  ASSERT_EQ(h.status, 0) << h.output;
  EXPECT_FALSE(Has(h.output, "demo_patrol")) << h.output;
  for (const std::array<double, 2>& window : {std::array{0.1, 2.7}, std::array{3.2, 7.0}}) {
    SCOPED_TRACE(testing::Message() << "from " << window[0] << " s");
    for (double at = window[0]; at < window[1] - 1e-9; at += 0.1) EXPECT_LT(ToneDb(h.left, kStepHz, at, at + 0.1), kAbsent) << at;
  }
  EXPECT_GT(ToneDb(h.left, kWarehouseHz, 1.5, 2.7), kPresent);
}

}  // namespace
}  // namespace vq
