// Scene packages with one light, built by `vqtool scene build` for the light-pass tests: the
// room's walls hold the camera "Eye", which looks along +z at the far wall (z = 300, 400 units
// before the eye); the light stands at the origin. The spot "Spot" faces the same way (range
// 400, outer half-angle 0.3, inner 0.2, so its cone meets the wall in a circle of radius 92.8
// about the wall's middle); a point light in its place reaches as far. Light flags 2 ask for
// the per-pixel pass. The package draws with the demo's materials and effect files.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/drawing/_wintel/renderd3d/ZD3DSharedResources.h"
#include "engine/geomsbase/kinds/ZCAMERA.h"
#include "tests/support/VqTestSupport.h"
#include "tools/vqtool/render/VqHeadlessRender.h"
#include "tools/vqtool/scene/VqSceneSession.h"

namespace vq::test {

// `light` is the light's prim description line after its name ("cone ...", "point ..."),
// `geomClass` the class of its geom.
inline std::string BuildLightScene(const TempDir& dir, const std::string& light, const char* geomClass) {
  std::ofstream(dir.File("spot.prims")) << "light Spot " << light
                                        << "\n"
                                           "mesh Wall material 1 flags 0x80 {\n"
                                           "  cuboid -400,-400,-400 400,400,300 inward\n}\n"
                                           "model WallModel {\n  sub Wall\n}\n";
  // The demo's materials (material 1 is its stone) and their effect files.
  const std::string demo = SourceDir() + "/demo";
  std::filesystem::copy(demo + "/Shaders", dir.File("Shaders"), std::filesystem::copy_options::recursive);
  std::ofstream(dir.File("spot.scene")) << "prims \"spot.prims\"\n"
                                        << "textures \"" << demo << "/scenes/demo.texdesc\"\n"
                                        << "materials \"" << demo << "/scenes/demo.matdesc\"\n"
                                        << "geom ZCAMERA Eye position=0,0,-100\n"
                                        << "geom " << geomClass << " Spot position=0,0,0 prim=Spot\n"
                                        << "object Wall prim=WallModel\n";
  const std::string zip = dir.File("SCENES/Spot.zip");
  int status = -1;
  const std::string said = RunCommand(
      std::string(VQ_VQTOOL_PATH) + " scene build " + dir.File("spot.scene") + " " + zip + " 2>&1", &status);
  EXPECT_EQ(status, 0) << said;
  return zip;
}

inline std::string BuildSpotScene(const TempDir& dir, int lightFlags) {
  return BuildLightScene(
      dir, "cone intensity 2 near 0 range 400 outer 0.3 inner 0.2 flags " + std::to_string(lightFlags), "ZSPOTLIGHT");
}

// The package loads as the game loads it: from its project folder (the one above SCENES),
// the working folder while the scope lives.
struct InProject {
  explicit InProject(const std::filesystem::path& package)
      : previous(std::filesystem::current_path()), relative("SCENES/" + package.filename().string()) {
    std::filesystem::current_path(package.parent_path().parent_path());
  }
  ~InProject() { std::filesystem::current_path(previous); }
  InProject(const InProject&) = delete;
  InProject& operator=(const InProject&) = delete;
  std::filesystem::path previous;
  std::string relative;
};

// Draws one frame of the package through Eye on `backend` ("null" or "gl") at 320 x 240, as
// `vqtool scene render` draws one, at the shader quality the device's caps give, then calls
// `after` with the renderer. False with the reason in `error`; `noDevice` tells when it is
// the device that is missing.
template <typename AfterDraw>
bool DrawThroughEye(const char* backend, const std::string& package, AfterDraw after, std::string& error,
                    bool* noDevice = nullptr) {
  InProject project(package);
  tool::VqHeadlessRender renderer;
  if (!renderer.Open(backend, 320, 240, error)) {
    if (noDevice) *noDevice = true;
    return false;
  }
  tool::VqSceneSession session;
  if (!session.Load(project.relative, error)) return false;
  ZGEOM* eye = session.FindGeom("Eye");
  if (!eye || !eye->IsKindOf<ZCAMERA>()) {
    error = "no camera Eye";
    return false;
  }
  renderer.StartViews(static_cast<ZCAMERA*>(eye));
  // The walk finds the room at the eye through the scene's collision world, as the command's does.
  renderer.DrawFrame();
  after(renderer);
  return true;
}

}  // namespace vq::test
