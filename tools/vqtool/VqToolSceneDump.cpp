// vqtool scene dump PACKAGE [--frames N] [--save-load]: loads a scene package through the
// engine's own scene database (with the headless stand-ins for the subsystems it feeds; the
// stand-in render module serves the package's prims) and prints the geom tree
// (ZEngineDataBase::DescribeTree). --frames N first ticks the scene N frames of 1/30 s of game
// time; --save-load then saves the scene state and loads it into a fresh database before
// printing. A package that does not load prints the loader's message and exits with 1.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "common/basic/ZComponent.h"
#include "engine/drawing/standin/ZRenderModuleStandIn.h"
#include "engine/geomsextend/animation/database/ZSceneAnimationDataBase.h"
#include "engine/geomsextend/animation/linked/ZLNKOBJ.h"
#include "engine/enginedata/database/ZEngineDataBase.h"
#include "engine/geomsbase/classes/ZGeomClassRegistry.h"
#include "engine/system/interface/ZSysInterface.h"
#include "tools/vqtool/VqTool.h"

namespace vq::tool {

namespace {

// The clock of a dump: frames of 1/30 s, in game ticks of 1/1024 s.
void AdvanceFrame(ZSysInterface& sys, int frame) {
  ZFrameTimer& timer = sys.Timer();
  const std::int32_t ticks = std::int32_t(std::int64_t(frame) * 1024 / 30);
  timer.m_lPrevFrameTime = timer.m_lFrameTime;
  timer.m_lFrameTime = ticks;
  timer.m_lGameTicks = ticks;
}

}  // namespace

int SceneDumpMain(int argc, char** argv) {
  if (argc < 1) {
    std::fprintf(stderr, "usage: vqtool scene dump PACKAGE [--frames N] [--save-load]\n");
    return 2;
  }
  const std::string package = argv[0];
  int frames = 0;
  bool saveLoad = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--frames" && i + 1 < argc) {
      char* end = nullptr;
      const long n = std::strtol(argv[++i], &end, 10);
      if (!end || *end || n < 0 || n > 1000000) {
        std::fprintf(stderr, "vqtool scene dump: --frames takes a count from 0 to 1000000\n");
        return 2;
      }
      frames = int(n);
    } else if (arg == "--save-load") {
      saveLoad = true;
    } else {
      std::fprintf(stderr, "usage: vqtool scene dump PACKAGE [--frames N] [--save-load]\n");
      return 2;
    }
  }
  ZSysInterface sys(nullptr);  // the clocks the scene reads
  // The headless render module serves the package's prims (its skeletons) to the geoms.
  struct RenderModule {
    ZRenderModuleStandIn module;
    RenderModule() { g_pRenderModule = &module; }
    ~RenderModule() { g_pRenderModule = nullptr; }
  } render;
  // The level's animations go to the animation database, as in the game, so linked objects
  // find their animations.
  struct Animations {
    ZSceneAnimationDataBase database;
    ISceneAnimation* previous;
    Animations() : previous(InstallSceneAnimation(&database)) { LinkLinkedObjects(); }
    ~Animations() { InstallSceneAnimation(previous); }
  } animations;
  // The runtime components a loaded scene reaches (the water-box manager and its kin).
  struct RuntimeComponents {
    RuntimeComponents() { ZComponentRegistry::Get().CreateLevel(0); }
    ~RuntimeComponents() { ZComponentRegistry::Get().ReleaseLevel(0); }
  } runtime;
  if (!FinaliseSceneClassRegistries()) {
    std::fprintf(stderr, "vqtool scene dump: the geom class registry refused a class\n");
    return 1;
  }
  auto db = std::make_unique<ZEngineDataBase>(package.c_str());
  if (!db->LoadPackage(package)) {
    std::fprintf(stderr, "vqtool scene dump: %s\n", db->LastLoadError().c_str());
    return 1;
  }
  for (int f = 1; f <= frames; ++f) {
    AdvanceFrame(sys, f);
    db->Tick(1);
  }
  if (saveLoad) {
    std::vector<std::uint8_t> control, data;
    if (!db->SaveSceneState(control, data)) {
      std::fprintf(stderr, "vqtool scene dump: the scene state could not be saved\n");
      return 1;
    }
    db.reset();
    db = std::make_unique<ZEngineDataBase>(package.c_str());
    db->SetStateToLoad(std::move(control), std::move(data));
    if (!db->LoadPackage(package)) {
      std::fprintf(stderr, "vqtool scene dump: %s\n", db->LastLoadError().c_str());
      return 1;
    }
  }
  std::fputs(db->DescribeTree().c_str(), stdout);
  return 0;
}

}  // namespace vq::tool
