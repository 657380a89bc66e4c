// vqtool scene dump PACKAGE [--frames N] [--save-load] [--bones]: loads a scene package
// through the engine's own scene database (with the headless stand-ins for the subsystems it
// feeds; the stand-in render module serves the package's prims and poses skinned objects'
// bones each drawn frame) and prints the geom tree (ZEngineDataBase::DescribeTree). --frames N
// first ticks the scene N frames of 1/30 s of game time (the first few after a load are not
// drawn); --save-load then saves the scene state and loads it into a fresh database before
// printing; --bones adds, under each skinned linked object, a line per bone with its world
// position. A package that does not load prints the loader's message and exits with 1.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "common/basic/ZComponent.h"
#include "engine/drawing/standin/ZRenderModuleStandIn.h"
#include "engine/geomsextend/animation/database/ZSceneAnimationDataBase.h"
#include "engine/geomsextend/animation/bones/ZBones.h"
#include "engine/geomsextend/animation/linked/ZLNKOBJ.h"
#include "engine/geomsextend/animation/skeleton/ZSkeletonPrim.h"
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

// Under a skinned linked object: "bone I NAME world=X,Y,Z" per bone (" hidden" for a hidden
// one), from the bones its render entry holds (the prim's default pose without one).
void AppendBones(const ZGEOM& geom, int depth, std::string& out) {
  if (!geom.IsKindOf<ZLNKOBJ>()) return;
  const auto& object = static_cast<const ZLNKOBJ&>(geom);
  const ZSkeletonPrim* skeleton = object.GetSkeleton();
  if (!skeleton) return;
  const int count = skeleton->BoneCount();
  std::vector<float> local;
  const float* records = object.GetRenderEntry() ? object.GetRenderEntry()->GetBoneRecords() : nullptr;
  if (!records) {
    local.resize(std::size_t(count) * 12);
    ZBones::ComposeDefaultPose(*skeleton, local.data());
    records = local.data();
  }
  ZMat3 rotation;
  ZVec3 position;
  object.GetWorldTransformOf(rotation, position);
  const ZBones* bones = object.GetBones();
  for (int b = 0; b < count; ++b) {
    const float* r = records + 12 * b;
    ZVec3 world;
    ZMat3::RotateVec(world, ZVec3{r[9], r[10], r[11]}, rotation);
    ZVec3::AddTo(world, position);
    char text[160];
    std::snprintf(text, sizeof text, "bone %d %s world=%.2f,%.2f,%.2f%s\n", b,
                  skeleton->definitions[std::size_t(b)].name, double(world.x), double(world.y), double(world.z),
                  bones && bones->IsBoneHidden(unsigned(b)) ? " hidden" : "");
    out.append(std::size_t(depth + 1) * 2, ' ');
    out += text;
  }
}

}  // namespace

int SceneDumpMain(int argc, char** argv) {
  if (argc < 1) {
    std::fprintf(stderr, "usage: vqtool scene dump PACKAGE [--frames N] [--save-load] [--bones]\n");
    return 2;
  }
  const std::string package = argv[0];
  int frames = 0;
  bool saveLoad = false;
  bool bones = false;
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
    } else if (arg == "--bones") {
      bones = true;
    } else {
      std::fprintf(stderr, "usage: vqtool scene dump PACKAGE [--frames N] [--save-load] [--bones]\n");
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
  std::fputs(db->DescribeTree(bones ? ZEngineDataBase::ZGeomLineAppendix(&AppendBones) : nullptr).c_str(), stdout);
  return 0;
}

}  // namespace vq::tool
