// A planar mirror on the OpenGL device (Mesa's llvmpipe). The camera "Eye" at (0, 0, -100)
// looks along +z at a mirror 120 wide and 80 high standing in the plane z = 0 (a box 0.2 deep
// whose thinnest axis, z, is its normal), facing the camera. Before it stand a crate, a bar
// that passes through the mirror plane and a crate high up whose image crosses the mirror's
// top edge; behind it stands a block.
//
// What a mirror shows at a pixel is what the camera sees there of the scene mirrored through
// the mirror plane. So the reflection target (the first post-filter surface) is compared with
// a second frame: the same camera, no mirror, and in the scene only the mirror images (z
// negated) of what stands before the mirror. Inside the mirror's screen area the two agree
// (the bar's back half and the block, behind the mirror plane, show in neither); outside it
// the reflection target keeps the clear colour; and the camera's own picture is the same
// whether the mirror reflects or not. Two mirrors in different planes each show the scene
// mirrored through their own plane, inside their own area.
//
// The objects are stone lit by the ambient light alone, dark over a clear colour far from it,
// so each pixel is classified as object or background; the classes must agree, with a pixel
// of slack at the silhouettes (drawn through another view and projection).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/drawing/_wintel/renderd3d/ZDirect3DDevice.h"
#include "engine/drawing/_wintel/renderd3d/ZRenderWintelD3D.h"
#include "engine/geomsbase/classes/ZGeomClassRegistry.h"
#include "engine/geomsbase/kinds/ZCAMERA.h"
#include "tests/support/VqTestSupport.h"
#include "tests/tools/SceneFrame.h"
#include "tests/tools/SpotScene.h"

namespace vq {
namespace {

constexpr int kWidth = 320, kHeight = 240;
constexpr std::uint32_t kClear = 0x3070B0u;

struct Picture {
  int width = 0, height = 0;
  std::vector<std::uint32_t> argb;  // rows from the top
  std::uint32_t At(int x, int y) const { return argb[std::size_t(y) * std::size_t(width) + std::size_t(x)]; }
};

// The surface's pixels, through a copy in system memory.
Picture ReadSurface(d3d9::Surface* surface) {
  Picture out;
  ZDirect3DDevice* device = D3DState().device;
  if (!surface || !device) return out;
  d3d9::SurfaceDesc desc{};
  surface->GetDesc(&desc);
  d3d9::Surface* copy = nullptr;
  device->CreateOffscreenPlainSurface(desc.width, desc.height, d3d9::Format::A8R8G8B8, d3d9::Pool::SystemMem, &copy);
  if (!copy) return out;
  if (d3d9::Succeeded(device->GetDevice()->GetRenderTargetData(surface, copy))) {
    d3d9::LockedRect lr{};
    if (d3d9::Succeeded(copy->LockRect(&lr, nullptr, d3d9::lock::kReadOnly))) {
      out.width = int(desc.width);
      out.height = int(desc.height);
      out.argb.resize(std::size_t(out.width) * std::size_t(out.height));
      for (int y = 0; y < out.height; ++y)
        std::memcpy(&out.argb[std::size_t(y) * std::size_t(out.width)],
                    static_cast<const std::uint8_t*>(lr.bits) + std::size_t(y) * lr.pitch, 4 * std::size_t(out.width));
      copy->UnlockRect();
    }
  }
  copy->Release();
  return out;
}

Picture FromFrame(const test::SceneFrame& frame) {
  Picture out{frame.width, frame.height, {}};
  out.argb.resize(std::size_t(frame.width) * std::size_t(frame.height));
  for (int y = 0; y < frame.height; ++y)
    for (int x = 0; x < frame.width; ++x)
      out.argb[std::size_t(y) * std::size_t(frame.width) + std::size_t(x)] =
          0xFF000000u | std::uint32_t(frame.Channel(x, y, 2)) << 16 | std::uint32_t(frame.Channel(x, y, 1)) << 8 |
          std::uint32_t(frame.Channel(x, y, 0));
  return out;
}

// Builds the package of `objects` (lines of a prim description's meshes and models, and the
// scene's object lines) and draws one frame through Eye, cleared to kClear: the screenshot and
// the reflection target as they stand after it. False (test skipped) without GL.
bool DrawScene(const std::string& prims, const std::string& objects, Picture& frame, Picture& reflection,
               bool& noGl) {
  test::TempDir dir;
  std::ofstream(dir.File("mirror.prims")) << prims;
  const std::string demo = test::SourceDir() + "/demo";
  std::filesystem::copy(demo + "/Shaders", dir.File("Shaders"), std::filesystem::copy_options::recursive);
  std::ofstream(dir.File("mirror.scene")) << "prims \"mirror.prims\"\n"
                                          << "textures \"" << demo << "/scenes/demo.texdesc\"\n"
                                          << "materials \"" << demo << "/scenes/demo.matdesc\"\n"
                                          << "geom ZCAMERA Eye position=0,0,-100\n"
                                          << objects;
  const std::string zip = dir.File("SCENES/Mirror.zip");
  int status = -1;
  const std::string said = test::RunCommand(
      std::string(VQ_VQTOOL_PATH) + " scene build " + dir.File("mirror.scene") + " " + zip + " 2>&1", &status);
  EXPECT_EQ(status, 0) << said;
  if (status != 0) return false;

  test::InProject project(zip);
  tool::VqHeadlessRender renderer;
  std::string error;
  if (!renderer.Open("gl", kWidth, kHeight, error)) {
    noGl = true;
    return false;
  }
  tool::VqSceneSession session;
  EXPECT_TRUE(session.Load(project.relative, error)) << error;
  ZGEOM* eye = session.FindGeom("Eye");
  EXPECT_TRUE(eye && eye->IsKindOf<ZCAMERA>());
  if (!eye || !eye->IsKindOf<ZCAMERA>()) return false;
  static_cast<ZCAMERA*>(eye)->SetClearColor(kClear);
  renderer.StartViews(static_cast<ZCAMERA*>(eye));
  renderer.DrawFrame();
  reflection = ReadSurface(renderer.Render().GetPostFilterTargetSurface(0));
  const std::string bmp = dir.File("frame.bmp");
  EXPECT_TRUE(renderer.Render().SaveScreenshot(bmp.c_str()));
  test::SceneFrame shot;
  EXPECT_TRUE(test::ReadSceneFrame(bmp, shot));
  frame = FromFrame(shot);
  return frame.width == kWidth && frame.height == kHeight;
}

bool IsBackground(std::uint32_t argb) {
  const int r = int(argb >> 16 & 0xFF), g = int(argb >> 8 & 0xFF), b = int(argb & 0xFF);
  return std::abs(r - 0x30) <= 2 && std::abs(g - 0x70) <= 2 && std::abs(b - 0xB0) <= 2;
}

// The scene's meshes: stone boxes, lit by nothing but the ambient light. The mirrors draw in
// the main view only, the others in reflections too (layer 9). `mirrorOptions` are the mirror
// models' ("reflector 0,0,0,0" for mirrors, "" for plain boxes).
std::string Prims(const char* mirrorOptions) {
  std::string prims;
  const struct {
    const char* name;
    const char* box;
  } mirrors[] = {{"Mirror", "-60,-40,-0.1 60,40,0.1"}, {"LeftMirror", "-60,-40,-0.1 -5,40,0.1"},
                 {"RightMirror", "5,-40,-0.1 60,40,0.1"}};
  for (const auto& m : mirrors)
    prims += std::string("mesh ") + m.name + "Box material 1 flags 0x80 {\n  cuboid " + m.box + "\n}\nmodel " + m.name +
             " " + mirrorOptions + " {\n  sub " + m.name + "Box\n}\n";
  return prims +
         "mesh CrateBox material 1 flags 0x80 layer 9 {\n  cuboid -8,-8,-8 8,8,8\n}\n"
         "model Crate {\n  sub CrateBox\n}\n"
         "mesh BarBox material 1 flags 0x80 layer 9 {\n  cuboid -2,-3,-30 2,3,30\n}\n"
         "model Bar {\n  sub BarBox\n}\n"
         "mesh FrontBarBox material 1 flags 0x80 layer 9 {\n  cuboid -2,-3,0.1 2,3,30\n}\n"
         "model FrontBar {\n  sub FrontBarBox\n}\n";
}

// A mirror's screen area (what is not background in a frame of the mirror alone) and the frame
// of the scene mirrored through its plane.
struct MirrorView {
  Picture area;
  Picture mirrored;
};

// Inside each mirror's area the reflection shows an object where the mirrored scene has one and
// nothing where it has none; outside every area it shows nothing. Pixels within a pixel of an
// area's edge, or (inside) of a silhouette, are left out. Returns the object pixels shown.
int ExpectReflection(const Picture& reflection, const std::vector<MirrorView>& mirrors) {
  const auto near = [](int x, int y, const std::function<bool(int, int)>& test) {
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx)
        if (test(std::clamp(x + dx, 0, kWidth - 1), std::clamp(y + dy, 0, kHeight - 1))) return true;
    return false;
  };
  int wrong = 0, shown = 0;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const bool object = !IsBackground(reflection.At(x, y));
      const MirrorView* in = nullptr;
      bool edge = false;
      for (const MirrorView& m : mirrors) {
        const auto inArea = [&](int a, int b) { return !IsBackground(m.area.At(a, b)); };
        const bool inside = inArea(x, y);
        edge = edge || (inside ? near(x, y, [&](int a, int b) { return !inArea(a, b); }) : near(x, y, inArea));
        if (inside) in = &m;
      }
      if (edge) continue;
      if (!in) {
        if (object && wrong++ < 10) ADD_FAILURE() << "outside the mirrors, the reflection drew at " << x << "," << y;
        continue;
      }
      shown += object;
      const Picture& mirrored = in->mirrored;
      const bool objectAround = near(x, y, [&](int a, int b) { return !IsBackground(mirrored.At(a, b)); });
      const bool backgroundAround = near(x, y, [&](int a, int b) { return IsBackground(mirrored.At(a, b)); });
      if (((object && !objectAround) || (!object && !backgroundAround)) && wrong++ < 10)
        ADD_FAILURE() << "at " << x << "," << y << " the mirror shows " << (object ? "an object" : "nothing")
                      << " (reflection " << std::hex << reflection.At(x, y) << ", mirrored scene " << mirrored.At(x, y)
                      << std::dec << ")";
    }
  EXPECT_EQ(wrong, 0);
  return shown;
}

// Draws a scene of plain boxes (no reflector) and keeps its frame.
Picture Plain(const std::string& objects, bool& noGl) {
  Picture frame, reflection;
  EXPECT_TRUE(DrawScene(Prims(""), objects, frame, reflection, noGl));
  return frame;
}

// Before the mirror: a crate, a bar through the mirror plane, and a crate high up whose image
// crosses the mirror's top edge; behind the mirror: a block.
constexpr const char* kMirrorScene =
    "object Mirror prim=Mirror\n"
    "object Crate position=20,0,-50 prim=Crate\n"
    "object Bar position=-20,0,0 prim=Bar\n"
    "object Block position=-30,15,30 prim=Crate\n"
    "object High position=40,55,-30 prim=Crate\n";
// The mirror images of what stands before the mirror: the crates and the bar's front half.
constexpr const char* kMirroredScene =
    "object Crate position=20,0,50 prim=Crate\n"
    "object Bar position=-20,0,0 prim=FrontBar\n"
    "object High position=40,55,30 prim=Crate\n";

TEST(SceneReflectorGl, AMirrorShowsTheMirroredSceneInsideItsAreaOnly) {
  ASSERT_TRUE(FinaliseSceneClassRegistries());
  Picture frame, reflection;
  bool noGl = false;
  const bool drawn = DrawScene(Prims("reflector 0,0,0,0"), kMirrorScene, frame, reflection, noGl);
  if (noGl) GTEST_SKIP() << "no OpenGL device";
  ASSERT_TRUE(drawn);
  ASSERT_EQ(reflection.width, kWidth);
  ASSERT_EQ(reflection.height, kHeight);

  // The camera's own picture does not change when the mirror reflects.
  const Picture plain = Plain(kMirrorScene, noGl);
  ASSERT_EQ(plain.argb.size(), frame.argb.size());
  int changed = 0;
  for (std::size_t i = 0; i < frame.argb.size(); ++i) changed += frame.argb[i] != plain.argb[i];
  EXPECT_EQ(changed, 0) << "pixels of the camera's picture changed by the reflection";

  const int shown = ExpectReflection(reflection, {{Plain("object Mirror prim=Mirror\n", noGl), Plain(kMirroredScene, noGl)}});
  // The crate's image (a 16-unit box 150 away) and the bar's front half are there.
  EXPECT_GT(shown, 500);
  EXPECT_FALSE(IsBackground(reflection.At(192, 120))) << "the crate's mirror image";
  EXPECT_FALSE(IsBackground(reflection.At(117, 120))) << "the bar's front half";
  // The bar's back half would show from x 91 to 112, the block about (56, 68); the high
  // crate's image is cut at the mirror's top edge (row 23).
  EXPECT_FALSE(IsBackground(reflection.At(234, 28))) << "the high crate inside the mirror";
  for (const auto& [x, y] : {std::pair{95, 120}, {105, 120}, {56, 68}, {234, 12}})
    EXPECT_TRUE(IsBackground(reflection.At(x, y))) << "behind the mirror, shown at " << x << "," << y;
}

// Two mirrors side by side in different planes, z = 0 on the left and z = 20 on the right:
// each shows the scene mirrored through its own plane, only where its own stencil value lies.
// The left crate's image in the right mirror would fall over the left mirror's area; the right
// crate's image in the left mirror beyond its edge.
TEST(SceneReflectorGl, EachMirrorShowsItsOwnReflectionOnly) {
  ASSERT_TRUE(FinaliseSceneClassRegistries());
  const char* const scene =
      "object Left prim=LeftMirror\n"
      "object Right position=0,0,20 prim=RightMirror\n"
      "object LeftCrate position=-30,0,-50 prim=Crate\n"
      "object RightCrate position=40,0,-40 prim=Crate\n";
  Picture frame, reflection;
  bool noGl = false;
  const bool drawn = DrawScene(Prims("reflector 0,0,0,0"), scene, frame, reflection, noGl);
  if (noGl) GTEST_SKIP() << "no OpenGL device";
  ASSERT_TRUE(drawn);
  ASSERT_EQ(reflection.width, kWidth);
  const int shown = ExpectReflection(
      reflection,
      {{Plain("object Left prim=LeftMirror\n", noGl),
        Plain("object LeftCrate position=-30,0,50 prim=Crate\nobject RightCrate position=40,0,40 prim=Crate\n", noGl)},
       {Plain("object Right position=0,0,20 prim=RightMirror\n", noGl),
        Plain("object LeftCrate position=-30,0,90 prim=Crate\nobject RightCrate position=40,0,80 prim=Crate\n", noGl)}});
  EXPECT_GT(shown, 300);
  EXPECT_FALSE(IsBackground(reflection.At(112, 120))) << "the left crate in the left mirror";
  EXPECT_FALSE(IsBackground(reflection.At(214, 120))) << "the right crate in the right mirror";
}

}  // namespace
}  // namespace vq
