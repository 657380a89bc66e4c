// vqtool scene render: a ticked package drawn headless on the OpenGL device (Mesa's llvmpipe
// here), its frames before the last played as the game plays them, and the bundled demo
// compared with the reference images kept in tests/tools/reference (made again by
// tests/tools/reference/make-demo-references).
//
// The comparison is exact when Mesa's CPU path is pinned (GALLIUM_OVERRIDE_CPU_CAPS, which this
// test's environment sets) and the device and the processor are the ones the references were
// made on (reference/demo.environment). On another processor every pixel must lie within
// kPinnedFuzzPercent of full scale of the reference's colour (ImageMagick's fuzz distance): the
// engine's own lighting takes approximate reciprocals, whose last bits differ between processor
// makers, so a few pixels round one level the other way. Otherwise a pixel counts as different
// when its colour lies more than kFuzzPercent from the reference's, and at most
// kMaxDifferentPerMille of the pixels may. A mismatch prints the tolerance and the environment,
// and keeps the rendered image and a difference image in $VQ_ARTIFACT_DIR (CI sets it), else in
// render-artifacts/ beside the test.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/VqTestSupport.h"

namespace vq {
namespace {

constexpr int kPinnedFuzzPercent = 2;
constexpr int kFuzzPercent = 4;
constexpr int kMaxDifferentPerMille = 10;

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

// Three seconds in, the demo's guard fires its pistol at the lantern. The game has drawn the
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

// Each reference image demo-FRAMES-CAMERA.png: the demo ticked FRAMES frames and seen through
// CAMERA at 320 x 240.
TEST(VqToolSceneRender, DemoFramesMatchTheirReferenceImages) {
  const std::string folder = test::SourceDir() + "/tests/tools/reference";
  std::vector<std::filesystem::path> references;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("demo-") && name.ends_with(".png")) references.push_back(entry.path());
  }
  std::sort(references.begin(), references.end());
  ASSERT_FALSE(references.empty()) << "no reference images in " << folder;
  // The device's line, then "processor: NAME".
  const std::string environment = test::ReadFileText(folder + "/demo.environment");
  const std::size_t lineEnd = environment.find('\n');
  const std::string madeOn = Trimmed(environment.substr(0, lineEnd));
  const std::string processorLine = lineEnd == std::string::npos ? "" : Trimmed(environment.substr(lineEnd + 1));
  const std::string madeOnProcessor =
      processorLine.starts_with("processor: ") ? processorLine.substr(std::string("processor: ").size()) : "";
  const std::string processor = ProcessorName();
  const char* caps = std::getenv("GALLIUM_OVERRIDE_CPU_CAPS");
  test::TempDir dir;
  for (const std::filesystem::path& reference : references) {
    const std::string stem = reference.stem().string();  // demo-FRAMES-CAMERA
    const std::size_t dash = stem.find('-', 5);
    ASSERT_NE(dash, std::string::npos) << stem;
    const std::string frames = std::to_string(std::stoi(stem.substr(5, dash - 5)));
    const std::string camera = stem.substr(dash + 1);
    const std::string out = dir.File(stem + ".bmp");
    const Rendered r = RenderDemo(Demo() + " --frames " + frames + " --size 320x240 --out " + out + " --camera " + camera);
    if (NoGl(r)) GTEST_SKIP() << r.output;
    ASSERT_EQ(r.status, 0) << r.output;

    const bool pinned = caps && *caps && r.device == madeOn;
    const bool exact = pinned && !processor.empty() && processor == madeOnProcessor;
    const std::string diff = ArtifactDir() + "/" + stem + "-difference.png";
    const std::string fuzz =
        exact ? "" : " -fuzz " + std::to_string(pinned ? kPinnedFuzzPercent : kFuzzPercent) + "%";
    int status = -1;
    // compare prints the count of differing pixels on stderr.
    const std::string counted = Trimmed(test::RunCommand(
        "compare -metric AE" + fuzz + " '" + reference.string() + "' '" + out + "' '" + diff + "' 2>&1", &status));
    ASSERT_TRUE(status == 0 || status == 1) << "compare failed on " << stem << ": " << counted;
    const long different = std::strtol(counted.c_str(), nullptr, 10);
    const long allowed = pinned ? 0 : 320L * 240L * kMaxDifferentPerMille / 1000;
    if (different <= allowed) {
      std::filesystem::remove(diff);
      continue;
    }
    const std::string kept = ArtifactDir() + "/" + stem + "-rendered.png";
    test::RunCommand("convert '" + out + "' '" + kept + "'");
    ADD_FAILURE() << stem << ": " << different << " pixels differ from " << reference.string() << "\n"
                  << "tolerance: "
                  << (exact    ? std::string("exact (CPU path pinned, same device and processor)")
                      : pinned ? std::to_string(kPinnedFuzzPercent) +
                                     "% colour distance, every pixel (CPU path pinned, same device, another processor)"
                               : std::to_string(kFuzzPercent) + "% colour distance, at most " + std::to_string(allowed) +
                                     " pixels")
                  << "\n"
                  << "environment: GALLIUM_OVERRIDE_CPU_CAPS=" << (caps ? caps : "(unset)")
                  << ", LP_NUM_THREADS=" << (std::getenv("LP_NUM_THREADS") ? std::getenv("LP_NUM_THREADS") : "(unset)")
                  << "\n  device now:        " << r.device << "\n  references made on: " << madeOn
                  << "\n  processor now:     " << processor << "\n  references made on: " << madeOnProcessor << "\n"
                  << "kept: " << kept << "\n      " << diff;
  }
}

}  // namespace
}  // namespace vq
