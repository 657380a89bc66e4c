// vqtool scene render: a ticked package drawn headless on the OpenGL device (Mesa's llvmpipe
// here), its frames before the last played as the game plays them, and the bundled demo
// compared with the reference images kept in tests/tools/reference (made again by
// tests/tools/reference/make-demo-references), one reference a test case.
//
// Mesa's CPU path is pinned (GALLIUM_OVERRIDE_CPU_CAPS, which this test's environment sets),
// yet a processor of another maker still rounds a few pixels the other way: the engine's own
// lighting takes approximate reciprocals, whose last bits differ between makers. So frames are
// compared as tests/support/VqImageCompare.h describes, which lets scattered pixels differ and
// refuses a patch of them; TheComparisonRefusesBrokenFrames shows it on frames broken from the
// references. A mismatch prints what differs and the environment, and keeps the rendered
// image and a map of the differing pixels in $VQ_ARTIFACT_DIR (CI sets it), else in
// render-artifacts/ beside the test.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "tests/support/VqImageCompare.h"
#include "tests/support/VqTestSupport.h"

namespace vq {
namespace {

struct Rendered {
  int status = -1;
  std::string output;  // stdout and stderr
  std::string device;  // the device line, without "device: "
};

// Runs the command in the demo's folder (its level scripts load from there). Its compiled
// effects go to a cache folder of this test's own: the user's cache is shared by every checkout
// of the project, and a cache file compiled there from another checkout's effect files, newer
// than this one's, would be taken for this one's.
Rendered RenderDemo(const std::string& args) {
  static const test::TempDir cache;
  Rendered r;
  r.output = test::RunCommand(std::string("cd '") + VQ_DEMO_DIR + "' && XDG_CACHE_HOME='" + cache.File("") + "' '" +
                                  VQ_VQTOOL_PATH + "' scene render " + args + " 2>&1",
                              &r.status);
  const std::size_t at = r.output.find("\ndevice: ");
  if (at != std::string::npos) {
    const std::size_t start = at + 9;
    r.device = r.output.substr(start, r.output.find('\n', start) - start);
  }
  return r;
}

bool NoGl(const Rendered& r) { return r.status != 0 && r.output.find("no OpenGL device") != std::string::npos; }

std::string Demo() { return std::string(VQ_DEMO_DIR) + "/SCENES/Demo.zip"; }

TEST(VqToolSceneRender, TheSameCommandWritesTheSameBytesInEveryFormat) {
  test::TempDir dir;
  for (const char* ext : {".bmp", ".tga", ".jpg"}) {
    std::vector<std::uint8_t> runs[2];
    for (int run = 0; run < 2; ++run) {
      const std::string out = dir.File("frame" + std::to_string(run) + ext);
      const Rendered r = RenderDemo(Demo() + " --frames 40 --size 160x120 --out " + out);
      if (NoGl(r)) GTEST_SKIP() << r.output;
      ASSERT_EQ(r.status, 0) << r.output;
      runs[run] = test::ReadFileBytes(out);
    }
    ASSERT_FALSE(runs[0].empty()) << ext;
    EXPECT_EQ(runs[0], runs[1]) << ext;
    int status = -1;
    EXPECT_EQ(test::RunCommand("identify -format '%w %h' '" + dir.File(std::string("frame0") + ext) + "'", &status),
              "160 120")
        << ext;
  }
}

// During the opening cut sequence the scene's own view shows the cut sequence's camera;
// --camera shows another.
TEST(VqToolSceneRender, TheCameraChosenIsTheOneDrawn) {
  test::TempDir dir;
  const Rendered own = RenderDemo(Demo() + " --frames 5 --size 64x48 --out " + dir.File("own.bmp"));
  if (NoGl(own)) GTEST_SKIP() << own.output;
  ASSERT_EQ(own.status, 0) << own.output;
  const Rendered cut =
      RenderDemo(Demo() + " --frames 5 --size 64x48 --out " + dir.File("cut.bmp") + " --camera OpeningCamera");
  ASSERT_EQ(cut.status, 0) << cut.output;
  const Rendered room =
      RenderDemo(Demo() + " --frames 5 --size 64x48 --out " + dir.File("room.bmp") + " --camera Camera01");
  ASSERT_EQ(room.status, 0) << room.output;
  EXPECT_EQ(test::ReadFileBytes(dir.File("own.bmp")), test::ReadFileBytes(dir.File("cut.bmp")));
  EXPECT_NE(test::ReadFileBytes(dir.File("room.bmp")), test::ReadFileBytes(dir.File("cut.bmp")));
}

// 2.8 s in, the demo's guard fires its pistol at the lantern. The game has drawn the
// guard by then, so the shot leaves the muzzle of the pistol in its hand, hits the lantern and
// breaks it; the tool's frames before the one it renders play the same way.
TEST(VqToolSceneRender, TheFramesBeforeTheRenderedOnePlayAsTheGamesDo) {
  test::TempDir dir;
  const Rendered r = RenderDemo(Demo() + " --frames 100 --size 64x48 --out " + dir.File("shot.bmp") +
                                " --camera MarksCamera");
  if (NoGl(r)) GTEST_SKIP() << r.output;
  ASSERT_EQ(r.status, 0) << r.output;
  const std::string fires = "demo_guard: fires at the lantern ";
  const std::size_t at = r.output.find(fires);
  ASSERT_NE(at, std::string::npos) << r.output;
  const std::string lantern = r.output.substr(at + fires.size(), 8);
  EXPECT_NE(r.output.find("demo_guard: the shot hit geom " + lantern), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("Shatter: \"Lantern\" breaks"), std::string::npos) << r.output;
}

TEST(VqToolSceneRender, BadRequestsFailWithoutWritingAnImage) {
  test::TempDir dir;
  const std::string out = dir.File("x.bmp");
  struct Case {
    std::string args;
    int status;
    const char* says;
  };
  const Case cases[] = {
      {Demo() + " --size 64x48 --out " + out, 2, "usage"},
      {Demo() + " --frames 1 --out " + out, 2, "usage"},
      {Demo() + " --frames -1 --size 64x48 --out " + out, 2, "--frames"},
      {Demo() + " --frames 1 --size 64 --out " + out, 2, "--size"},
      {Demo() + " --frames 1 --size 8x8 --out " + out, 2, "--size"},
      {Demo() + " --frames 1 --size 64x48 --out " + dir.File("x.png"), 2, "--out"},
      {Demo() + " --frames 1 --size 64x48 --out " + out + " --camera", 2, "usage"},
      {Demo() + " --frames 1 --size 64x48 --out " + out + " --camera Room01/Crate", 1, "no camera \"Room01/Crate\""},
      {dir.File("missing.zip") + " --frames 1 --size 64x48 --out " + out, 1, "missing.zip"},
  };
  for (const Case& c : cases) {
    const Rendered r = RenderDemo(c.args);
    if (NoGl(r)) GTEST_SKIP() << r.output;
    EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.output;
    EXPECT_NE(r.output.find(c.says), std::string::npos) << c.args << "\n" << r.output;
    EXPECT_FALSE(std::filesystem::exists(out)) << c.args;
  }
}

// The demo without its effect files draws nothing through its materials: the command names
// the materials whose layers could not be made and which files it looked for, and fails
// without writing an image.
TEST(VqToolSceneRender, AFrameWithoutItsEffectFilesFails) {
  test::TempDir dir;
  for (const auto& entry : std::filesystem::directory_iterator(VQ_DEMO_DIR))
    if (entry.path().filename() != "Shaders")
      std::filesystem::create_symlink(entry.path(), dir.File(entry.path().filename().string()));
  Rendered r;
  r.output = test::RunCommand("cd '" + dir.File("") + "' && XDG_CACHE_HOME='" + dir.File("cache") + "' '" +
                                  VQ_VQTOOL_PATH + "' scene render SCENES/Demo.zip --frames 1 --size 64x48 --out " +
                                  dir.File("x.bmp") + " 2>&1",
                              &r.status);
  if (NoGl(r)) GTEST_SKIP() << r.output;
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_NE(r.output.find("Materials: material \"Stone\" (sub-class Static): layer \"Ambient\" is not made: "),
            std::string::npos)
      << r.output;
  EXPECT_NE(r.output.find("Standard00.fx (not made)"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("the frame drew nothing through a material"), std::string::npos) << r.output;
  EXPECT_FALSE(std::filesystem::exists(dir.File("x.bmp")));
}

std::string ArtifactDir() {
  const char* dir = std::getenv("VQ_ARTIFACT_DIR");
  const std::string path = dir && *dir ? dir : std::filesystem::absolute("render-artifacts").string();
  std::filesystem::create_directories(path);
  return path;
}

std::string Trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  return text;
}

// The processor's model name, as make-demo-references writes it beside the device.
std::string ProcessorName() {
  return Trimmed(test::RunCommand("sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1"));
}

std::string ReferenceFolder() { return test::SourceDir() + "/tests/tools/reference"; }

// The reference images' stems, RUN-FRAMES-CAMERA (the demo ticked FRAMES frames with a run
// played from its keys and seen through CAMERA at 320 x 240), in name order; read when the cases
// are listed, so each is a test case of its own. RUN "demo" is the player's run of the demo
// (demo/player.keys), "hide" his walk into the closet by his start (reference/hide.keys),
// "course" his way over the movement course east of it (reference/course.keys), "sentry" his
// walk up to the sentry beside the ramp, who shoots him near death (reference/sentry.keys),
// "stealth" his knock-out of the lookout north of his start, whose uniform he takes and whose
// body he hides in the bin, before he hides in the closet (reference/stealth.keys),
// "pip" the player's run again played with the game's own data object (--game-data), which
// keeps the picture-in-picture camera: the lantern the guard shoots shows in its window;
// "rifle" his unpacking of the rifle, its scope and his shot (reference/rifle.keys), with the
// game's data object and the overlays the scene draws over the view (--overlays); "neardeath"
// the sentry's shots again (reference/neardeath.keys), until his near-death post filter shows.
std::string ReferenceKeys(const std::string& stem) {
  if (stem.starts_with("hide-")) return ReferenceFolder() + "/hide.keys";
  if (stem.starts_with("course-")) return ReferenceFolder() + "/course.keys";
  if (stem.starts_with("sentry-")) return ReferenceFolder() + "/sentry.keys";
  if (stem.starts_with("rifle-")) return ReferenceFolder() + "/rifle.keys";
  if (stem.starts_with("stealth-")) return ReferenceFolder() + "/stealth.keys";
  if (stem.starts_with("neardeath-")) return ReferenceFolder() + "/neardeath.keys";
  return test::SourceDir() + "/demo/player.keys";
}
std::string ReferenceOptions(const std::string& stem) {
  if (stem.starts_with("pip-")) return " --game-data";
  if (stem.starts_with("rifle-")) return " --game-data --overlays";
  return "";
}

std::vector<std::string> ReferenceStems() {
  std::vector<std::string> stems;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(ReferenceFolder(), error)) {
    const std::string name = entry.path().filename().string();
    if ((name.starts_with("demo-") || name.starts_with("hide-") || name.starts_with("course-") ||
         name.starts_with("pip-") || name.starts_with("sentry-") || name.starts_with("rifle-") ||
         name.starts_with("stealth-") || name.starts_with("neardeath-")) &&
        name.ends_with(".png"))
      stems.push_back(entry.path().stem().string());
  }
  std::sort(stems.begin(), stems.end());
  return stems;
}

class DemoFrame : public testing::TestWithParam<std::string> {};

TEST_P(DemoFrame, MatchesItsReferenceImage) {
  const std::string stem = GetParam();
  const std::string reference = ReferenceFolder() + "/" + stem + ".png";
  const std::size_t run = stem.find('-');
  const std::size_t dash = stem.find('-', run + 1);
  ASSERT_NE(dash, std::string::npos) << stem;
  const std::string frames = std::to_string(std::stoi(stem.substr(run + 1, dash - run - 1)));
  const std::string camera = stem.substr(dash + 1);
  test::TempDir dir;
  const std::string out = dir.File(stem + ".bmp");
  const Rendered r = RenderDemo(Demo() + " --frames " + frames + " --size 320x240 --out " + out + " --camera " + camera +
                                " --keys " + ReferenceKeys(stem) + ReferenceOptions(stem));
  if (NoGl(r)) GTEST_SKIP() << r.output;
  ASSERT_EQ(r.status, 0) << r.output;

  test::RgbImage want, got;
  std::string error;
  ASSERT_TRUE(test::ReadRgbImage(reference, &want, &error)) << error;
  ASSERT_TRUE(test::ReadRgbImage(out, &got, &error)) << error;
  const test::ImageComparison c = test::CompareImages(want, got);
  if (c.Matches()) return;

  const std::string kept = ArtifactDir() + "/" + stem + "-rendered.png";
  const std::string map = ArtifactDir() + "/" + stem + "-difference.png";
  test::RunCommand("convert '" + out + "' '" + kept + "'");
  if (c.sameSize) test::WriteRgbImage(map, c.map);
  // The device's line, then "processor: NAME".
  const std::string environment = test::ReadFileText(ReferenceFolder() + "/demo.environment");
  const char* caps = std::getenv("GALLIUM_OVERRIDE_CPU_CAPS");
  const char* threads = std::getenv("LP_NUM_THREADS");
  ADD_FAILURE() << stem << " differs from " << reference << ": " << c.Describe() << "\n"
                << "environment: GALLIUM_OVERRIDE_CPU_CAPS=" << (caps ? caps : "(unset)")
                << ", LP_NUM_THREADS=" << (threads ? threads : "(unset)") << "\n  device now: " << r.device
                << "\n  processor now: " << ProcessorName() << "\n  references made on:\n" << Trimmed(environment)
                << "\nkept: " << kept << "\n      " << map << " (differing pixels in red)";
}

INSTANTIATE_TEST_SUITE_P(VqToolSceneRender, DemoFrame, testing::ValuesIn(ReferenceStems()),
                         [](const testing::TestParamInfo<std::string>& info) {
                           std::string name = info.param;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

// ---- frames broken from the references, for the comparison ----

// A window of the picture: left, top, width, height.
struct Area {
  int x = 0, y = 0, w = 0, h = 0;
};

// Brightness of a pixel, 0 to 255.
float Luma(const test::RgbImage& image, int x, int y) {
  const std::uint8_t* p = image.At(x, y);
  return 0.299f * float(p[0]) + 0.587f * float(p[1]) + 0.114f * float(p[2]);
}

float MeanLuma(const test::RgbImage& image, const Area& a) {
  float sum = 0.0f;
  for (int y = a.y; y < a.y + a.h; ++y)
    for (int x = a.x; x < a.x + a.w; ++x) sum += Luma(image, x, y);
  return sum / float(a.w * a.h);
}

// Mean colour and brightness of the ring of `border` pixels round an area (inside the picture).
struct Ring {
  float luma = 0.0f;
  float rgb[3] = {0.0f, 0.0f, 0.0f};
};
Ring RingAround(const test::RgbImage& image, const Area& a, int border) {
  Ring ring;
  int n = 0;
  for (int y = std::max(0, a.y - border); y < std::min(image.height, a.y + a.h + border); ++y) {
    for (int x = std::max(0, a.x - border); x < std::min(image.width, a.x + a.w + border); ++x) {
      if (x >= a.x && x < a.x + a.w && y >= a.y && y < a.y + a.h) continue;
      ring.luma += Luma(image, x, y);
      for (int k = 0; k < 3; ++k) ring.rgb[k] += float(image.At(x, y)[k]);
      ++n;
    }
  }
  ring.luma /= float(std::max(n, 1));
  for (float& c : ring.rgb) c /= float(std::max(n, 1));
  return ring;
}

// The area of the given size (on a 2-pixel lattice, kept `margin` from the picture's edges)
// with the highest score.
template <class Score>
Area Best(const test::RgbImage& image, int w, int h, int margin, Score score) {
  Area best{margin, margin, w, h};
  float bestScore = -1e30f;
  for (int y = margin; y + h + margin <= image.height; y += 2) {
    for (int x = margin; x + w + margin <= image.width; x += 2) {
      const Area a{x, y, w, h};
      const float s = score(a);
      if (s > bestScore) {
        bestScore = s;
        best = a;
      }
    }
  }
  return best;
}

std::uint8_t Clamped(float v) { return std::uint8_t(std::clamp(std::lround(v), 0l, 255l)); }

// The pool of the brightest light in view lit a quarter less at its centre, fading to
// unchanged 24 pixels out: a light of the wrong strength. Null when nothing is lit.
bool DarkenPool(test::RgbImage& image) {
  const Area a = Best(image, 48, 48, 0, [&](const Area& w) { return MeanLuma(image, w); });
  if (MeanLuma(image, a) < 60.0f) return false;
  const float cx = float(a.x) + 24.0f, cy = float(a.y) + 24.0f;
  for (int y = a.y; y < a.y + a.h; ++y) {
    for (int x = a.x; x < a.x + a.w; ++x) {
      const float r = std::hypot(float(x) - cx, float(y) - cy);
      const float factor = 1.0f - 0.25f * std::max(0.0f, 1.0f - r / 24.0f);
      for (int k = 0; k < 3; ++k) image.At(x, y)[k] = Clamped(float(image.At(x, y)[k]) * factor);
    }
  }
  return true;
}

// The patch darkest against what surrounds it, of the same colour but less lit (24 x 12, a
// character's shadow on the floor at this size), lit as its surroundings are: a shadow that is
// not drawn. Its own texture stays. False when no such patch is a quarter darker than its
// surroundings.
float Chroma(const float rgb[3], int k) { return rgb[k] / std::max(rgb[0] + rgb[1] + rgb[2], 1.0f); }
bool LiftShadow(test::RgbImage& image) {
  auto ratio = [&](const Area& w) {
    float inside[3] = {0.0f, 0.0f, 0.0f};
    for (int y = w.y; y < w.y + w.h; ++y)
      for (int x = w.x; x < w.x + w.w; ++x)
        for (int k = 0; k < 3; ++k) inside[k] += float(image.At(x, y)[k]) / float(w.w * w.h);
    const Ring ring = RingAround(image, w, 6);
    const float luma = MeanLuma(image, w);
    if (luma < 30.0f || ring.luma < 50.0f) return 0.0f;
    // A surface in shadow, not the edge of something dark in front of it: even inside.
    float spread = 0.0f;
    for (int y = w.y; y < w.y + w.h; ++y)
      for (int x = w.x; x < w.x + w.w; ++x) spread += std::fabs(Luma(image, x, y) - luma) / float(w.w * w.h);
    if (spread > 0.15f * luma) return 0.0f;
    for (int k = 0; k < 3; ++k)
      if (std::fabs(Chroma(inside, k) - Chroma(ring.rgb, k)) > 0.03f) return 0.0f;
    return ring.luma / luma;
  };
  const Area a = Best(image, 24, 12, 6, ratio);
  const float lift = ratio(a);
  if (lift < 1.33f) return false;
  for (int y = a.y; y < a.y + a.h; ++y)
    for (int x = a.x; x < a.x + a.w; ++x)
      for (int k = 0; k < 3; ++k) image.At(x, y)[k] = Clamped(float(image.At(x, y)[k]) * lift);
  return true;
}

// The 40 x 40 area of the most edges, its contents moved `by` pixels to the right. Only steps of
// brightness beyond the comparison's level tolerance count as edges: a dim, grainy floor is full
// of small steps, yet moved it still lies within the levels every pixel is allowed, so no
// comparison could see the move.
float EdgeStep(float a, float b) {
  const float step = std::fabs(a - b);
  return step > float(test::ImageComparison::kMatchLevels) ? step : 0.0f;
}
float EdgeSum(const test::RgbImage& image, const Area& a) {
  float sum = 0.0f;
  for (int y = a.y; y < a.y + a.h; y += 2)
    for (int x = a.x; x < a.x + a.w; x += 2)
      sum += EdgeStep(Luma(image, x + 1, y), Luma(image, x, y)) + EdgeStep(Luma(image, x, y + 1), Luma(image, x, y));
  return sum;
}
// With `rowsToTheEdge` the rest of those rows moves along, as edges a pixel over in a renderer's
// frame do: a window moved on its own loses its last column, and a line one pixel wide there,
// which a renderer a pixel off still draws beside it, would count as missing.
bool MoveBusiestArea(test::RgbImage& image, int by, bool rowsToTheEdge = false) {
  const Area a = Best(image, 40, 40, 8, [&](const Area& w) { return EdgeSum(image, w); });
  const test::RgbImage before = image;
  // Moved to the picture's edge, the last column keeps what it shows: edges that round another
  // way move inside the picture, they do not push its border column out of it.
  const int end = rowsToTheEdge ? image.width - 1 : a.x + a.w;
  for (int y = a.y; y < a.y + a.h; ++y)
    for (int x = a.x; x < end; ++x)
      for (int k = 0; k < 3; ++k) image.At(x, y)[k] = before.At(x - by, y)[k];
  return true;
}

// A figure the size of a character standing at mid distance (12 x 40), the one that stands
// out most from its surroundings, painted over in their colour: a character not drawn. False
// when nothing of that size stands out by 40 levels.
bool BlankFigure(test::RgbImage& image) {
  auto contrast = [&](const Area& w) { return std::fabs(MeanLuma(image, w) - RingAround(image, w, 4).luma); };
  const Area a = Best(image, 12, 40, 4, contrast);
  if (contrast(a) < 40.0f) return false;
  const Ring ring = RingAround(image, a, 4);
  for (int y = a.y; y < a.y + a.h; ++y)
    for (int x = a.x; x < a.x + a.w; ++x)
      for (int k = 0; k < 3; ++k) image.At(x, y)[k] = Clamped(ring.rgb[k]);
  return true;
}

// What a processor of another maker does to a frame: every pixel a level or two off.
bool RoundEveryPixel(test::RgbImage& image) {
  std::mt19937 random(7);
  for (std::uint8_t& c : image.rgb) c = Clamped(float(c) + float(int(random() % 5) - 2));
  return true;
}

// Single pixels rounded the other way where it shows most: 40 of them, anywhere, of any colour.
bool ScatterPixels(test::RgbImage& image) {
  std::mt19937 random(11);
  for (int i = 0; i < 40; ++i) {
    std::uint8_t* p = image.At(int(random() % std::uint32_t(image.width)), int(random() % std::uint32_t(image.height)));
    for (int k = 0; k < 3; ++k) p[k] = std::uint8_t(random() % 256);
  }
  return true;
}

bool MoveEdgesOnePixel(test::RgbImage& image) { return MoveBusiestArea(image, 1, true); }
bool MoveObject(test::RgbImage& image) { return MoveBusiestArea(image, 4); }

// Every reference, rounded as another processor rounds it, matches itself; broken as a faulty
// renderer breaks it, it does not. Each fault is one of the size that a wrong light, a missing
// shadow, a moved object or a missing character leaves in a frame of 320 x 240.
TEST(VqToolSceneRender, TheComparisonRefusesBrokenFrames) {
  struct Case {
    const char* what;
    bool (*change)(test::RgbImage&);
    bool matches;
  };
  const Case cases[] = {
      {"every pixel within 2 levels", RoundEveryPixel, true},
      {"40 single pixels of any colour", ScatterPixels, true},
      {"the busiest area's edges one pixel over", MoveEdgesOnePixel, true},
      {"a light's pool a quarter darker", DarkenPool, false},
      {"a shadow lit as its surroundings", LiftShadow, false},
      {"the busiest area moved 4 pixels", MoveObject, false},
      {"a character-sized figure painted over", BlankFigure, false},
  };
  const std::vector<std::string> stems = ReferenceStems();
  ASSERT_FALSE(stems.empty()) << "no reference images in " << ReferenceFolder();
  int applied[std::size(cases)] = {};
  for (const std::string& stem : stems) {
    test::RgbImage reference;
    std::string error;
    ASSERT_TRUE(test::ReadRgbImage(ReferenceFolder() + "/" + stem + ".png", &reference, &error)) << error;
    EXPECT_TRUE(test::CompareImages(reference, reference).Matches()) << stem;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
      test::RgbImage changed = reference;
      if (!cases[i].change(changed)) continue;
      ++applied[i];
      const test::ImageComparison c = test::CompareImages(reference, changed);
      EXPECT_EQ(c.Matches(), cases[i].matches) << stem << ", " << cases[i].what << ": " << c.Describe();
    }
  }
  // Each fault found its kind of place in some reference.
  for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_GT(applied[i], 0) << cases[i].what;
  // Pictures of another size never match.
  test::RgbImage small;
  small.width = small.height = 8;
  small.rgb.assign(8 * 8 * 3, 0);
  test::RgbImage other = small;
  other.width = 4;
  other.rgb.resize(4 * 8 * 3);
  EXPECT_FALSE(test::CompareImages(small, other).Matches());
}

}  // namespace
}  // namespace vq
