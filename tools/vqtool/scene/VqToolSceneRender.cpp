// vqtool scene render PACKAGE --frames N --size WxH --out FILE.bmp|.tga|.jpg [--camera PATH]:
// loads a scene package as `scene dump` does, ticks it N frames of 1/30 s of game time, drawing
// the frames before the last as the game draws them, and renders the scene as it then stands
// headless on the OpenGL device (EGL, offscreen) through the game's own render module and
// renderer, at W x H; the back buffer is written with the renderer's screenshot writers (by the
// extension). --camera looks through the camera at that path below the root in place of the
// scene's own for that last frame; --keys plays a key file into the frames (as `scene dump`
// does); --game-data plays the scene with the game's own data object, as the game does (what
// only it keeps, such as the picture-in-picture window, then shows); --overlays keeps, over the
// camera asked for, the cameras the scene draws over its view (the scope's overlay). The frame
// depends only on the package, N, the size, the camera, the keys and those choices, so two runs
// on one machine write the same bytes. The last line
// printed names the device ("device: OpenGL: RENDERER; VERSION"): which rasteriser, and with
// which vector width, made the image.
//
// Where no OpenGL context can be made the command fails (exit 1) and says why: an image from
// the null device would be a blank that looks like a result. So does a frame that drew nothing
// through a material (its effect files missing: the log names the effects and materials not
// made). Bad arguments exit with 2.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/drawing/_wintel/renderd3d/ZD3DSharedResources.h"
#include "engine/drawing/_wintel/renderd3d/effects/ZRenderMaterialResourceD3DFX.h"
#include "engine/geomsbase/kinds/ZCAMERA.h"
#include "engine/zstdlib/containers/CGlobalCom.h"
#include "tools/vqtool/render/VqHeadlessRender.h"
#include "tools/vqtool/scene/VqSceneSession.h"
#include "tools/vqtool/VqTool.h"
#include "velmor3/velmor3/ZWQ3GameData.h"

namespace vq::tool {

namespace {

constexpr const char* kUsage =
    "usage: vqtool scene render PACKAGE --frames N --size WxH --out FILE.bmp|.tga|.jpg [--camera PATH] [--keys FILE]\n"
    "       [--game-data] [--overlays]\n";

int RenderUsage(const char* why = nullptr) {
  if (why) std::fprintf(stderr, "vqtool scene render: %s\n", why);
  std::fputs(kUsage, stderr);
  return 2;
}

bool ParseRenderSize(const std::string& text, int& width, int& height) {
  char* end = nullptr;
  const long w = std::strtol(text.c_str(), &end, 10);
  if (!end || *end != 'x') return false;
  const char* rest = end + 1;
  const long h = std::strtol(rest, &end, 10);
  if (!end || end == rest || *end) return false;
  // The device's smallest and largest targets.
  if (w < 16 || h < 16 || w > 4096 || h > 4096) return false;
  width = int(w);
  height = int(h);
  return true;
}

bool IsImageName(const std::string& name) {
  for (const char* ext : {".bmp", ".tga", ".jpg"})
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ext) == 0) return true;
  return false;
}

// Loads, ticks and draws; the exit status.
int RenderScene(VqHeadlessRender& renderer, VqSceneSession& session, const std::string& package, int frames,
                const std::string& cameraPath, const std::string& out, bool overlays) {
  std::string error;
  if (!session.Load(package, error)) {
    std::fprintf(stderr, "vqtool scene render: %s\n", error.c_str());
    return 1;
  }
  ZCAMERA* camera = nullptr;
  if (!cameraPath.empty()) {
    ZGEOM* geom = session.FindGeom(cameraPath);
    camera = geom && geom->IsKindOf<ZCAMERA>() ? static_cast<ZCAMERA*>(geom) : nullptr;
    if (!camera) {
      std::fprintf(stderr, "vqtool scene render: no camera \"%s\" below the root\n", cameraPath.c_str());
      return 1;
    }
  }
  // The views start as the game starts them after a load, and the frames before the last are
  // drawn through the scene's own cameras as the game draws them: the scene plays on from what
  // they drew (a character is in view once a camera has drawn it, and a shot it fires leaves
  // from the weapon in its hand). The last frame is ticked, then drawn once through the camera
  // asked for.
  renderer.StartViews();
  renderer.SetTicksDraw(true);
  if (frames > 1) session.Tick(renderer.Sys(), frames - 1);
  renderer.SetTicksDraw(false);
  if (frames > 0) session.Tick(renderer.Sys(), 1);
  if (camera) renderer.StartViews(camera, overlays);
  // The visibility walk finds the rooms at the eye through the scene's collision world, which
  // the load made from the package's room volumes.
  // A frame that drew nothing through a material (every effect or layer missing) is a blank, not
  // a picture of the scene: the messages before say which effects and materials were not made.
  ZD3DSharedResources* shared = ZD3DSharedResources::Get();
  const std::uint64_t passes = shared ? shared->Effects().GetPassesBegun() : 0;
  renderer.DrawFrame();
  if (shared && shared->Effects().GetPassesBegun() == passes) {
    std::fprintf(stderr, "vqtool scene render: the frame drew nothing through a material (%d effect files made)\n",
                 shared->Effects().GetEffectCount());
    return 1;
  }
  if (!renderer.Render().SaveScreenshot(out.c_str())) {
    std::fprintf(stderr, "vqtool scene render: '%s' cannot be written\n", out.c_str());
    return 1;
  }
  std::printf("%s: %dx%d, frame %d\ndevice: %s\n", out.c_str(), renderer.Render().GetScreenWidth(),
              renderer.Render().GetScreenHeight(), frames, renderer.DeviceName().c_str());
  return 0;
}

}  // namespace

int SceneRenderMain(int argc, char** argv) {
  if (argc < 1) return RenderUsage();
  const std::string package = argv[0];
  int frames = -1, width = 0, height = 0;
  std::string out, cameraPath, keyFile;
  bool gamesData = false;
  bool overlays = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--game-data") {
      gamesData = true;
      continue;
    }
    if (arg == "--overlays") {
      overlays = true;
      continue;
    }
    if (i + 1 >= argc) return RenderUsage();
    const std::string value = argv[++i];
    if (arg == "--frames") {
      if (!ParseFrameCount(value.c_str(), frames)) return RenderUsage("--frames takes a count from 0 to 1000000");
    } else if (arg == "--size") {
      if (!ParseRenderSize(value, width, height)) return RenderUsage("--size takes WxH, each from 16 to 4096");
    } else if (arg == "--out") {
      if (!IsImageName(value)) return RenderUsage("--out names a .bmp, .tga or .jpg file");
      out = value;
    } else if (arg == "--camera") {
      cameraPath = value;
    } else if (arg == "--keys") {
      keyFile = value;
    } else {
      return RenderUsage();
    }
  }
  if (frames < 0 || width == 0 || out.empty()) return RenderUsage();
  // Read before the working folder changes, where a relative name still means what it said.
  std::unique_ptr<VqSceneKeys> keys;
  if (!keyFile.empty()) {
    std::string error;
    keys = VqSceneKeys::Load(keyFile, error);
    if (!keys) return RenderUsage(error.c_str());
  }

  // The package opens as the game opens it: from its project folder (the folder above the
  // package's own), which becomes the working folder, where the level scripts and the effect
  // files load from.
  std::error_code failed;
  const std::filesystem::path packagePath = std::filesystem::absolute(package, failed);
  const std::string outPath = std::filesystem::absolute(out, failed).string();
  const std::filesystem::path project = packagePath.parent_path().parent_path();
  std::filesystem::current_path(project, failed);
  if (failed) {
    std::fprintf(stderr, "vqtool scene render: the package's project folder '%s' cannot be entered\n",
                 project.string().c_str());
    return 1;
  }
  const std::string relative = (packagePath.parent_path().filename() / packagePath.filename()).string();
  CGlobalCom::Global().Clear();
  int status = 1;
  {
    VqHeadlessRender renderer;
    std::string error;
    if (!renderer.Open("gl", width, height, error)) {
      std::fprintf(stderr, "vqtool scene render: %s\n", error.c_str());
    } else {
      VqSceneSession session;
      if (keys) session.PlayKeys(std::move(keys));
      if (gamesData) {
        LinkGameData();
        session.UseGamesData();
      }
      status = RenderScene(renderer, session, relative, frames, cameraPath, outPath, overlays);
    }
  }
  CGlobalCom::Global().Clear();
  return status;
}

}  // namespace vq::tool
