// Saved scene states: a saved game's two streams loaded into a scene package, the way a
// saved game is restored, then ticked a few frames (drawn through the game's render module on
// the null device), described, and saved and loaded again.
// A state that does not load must fail cleanly; one that loads must leave a scene that runs,
// and its state saved again must load again and save to the same bytes. Clocks, counters and
// the random seed are pinned (PinnedSystem), and the runtime components are made as `vqtool
// scene dump` makes them.
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "engine/enginedata/database/ZEngineDataBase.h"
#include "engine/geomsbase/classes/ZGeomClassRegistry.h"
#include "engine/system/interface/ZSysInterface.h"
#include "fuzz/support/VqFuzz.h"
#include "fuzz/support/VqFuzzScene.h"
#include "fuzz/support/VqFuzzState.h"

using namespace vq;

namespace {

fuzz::PinnedSystem* s_sys = nullptr;
fuzz::StateWorld* s_world = nullptr;
std::vector<ZScenePackageFiles>* s_scenes = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::QuietLog();
  s_sys = new fuzz::PinnedSystem;
  s_world = new fuzz::StateWorld(*s_sys);
  fuzz::UseBuildScriptModules(*s_sys);
  if (!FinaliseSceneClassRegistries()) return 1;
  s_scenes = new std::vector<ZScenePackageFiles>(fuzz::StateScenes(VQ_SOURCE_DIR));
  if (s_scenes->empty()) {
    std::fprintf(stderr, "fuzz_state: the scene descriptions under %s/demo/scenes do not build\n", VQ_SOURCE_DIR);
    std::abort();
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  s_sys->Pin();
  fuzz::ScopedRuntimeComponents runtime;
  fuzz::Cursor input(data, size);
  const ZScenePackageFiles& scene = (*s_scenes)[input.U8() % s_scenes->size()];
  const std::size_t controlSize = std::min<std::size_t>(input.U32(), input.RestSize());
  const std::uint8_t* control = input.Rest();
  auto db = std::make_unique<ZEngineDataBase>("fuzz");
  db->SetStateToLoad(fuzz::FrameStateStream(control, controlSize, false),
                     fuzz::FrameStateStream(control + controlSize, input.RestSize() - controlSize, true));
  if (db->LoadScene("fuzz", scene)) {
    fuzz::NoteLoaded();
    s_world->render.StartViews();
    for (int frame = 1; frame <= 3; ++frame) fuzz::TickSceneFrame(*s_sys, *db, frame);
    db->DescribeTree();
    std::vector<std::uint8_t> savedControl, savedData;
    const bool saved = db->SaveSceneState(savedControl, savedData);
    s_world->render.StopViews();
    if (saved) {
      db.reset();
      db = std::make_unique<ZEngineDataBase>("fuzz");
      db->SetStateToLoad(savedControl, savedData);
      if (!db->LoadScene("fuzz", scene)) {
        std::fprintf(stderr, "fuzz_state: a loaded state saved again does not load: %s\n",
                     db->LastLoadError().c_str());
        std::abort();
      }
      std::vector<std::uint8_t> againControl, againData;
      if (!db->SaveSceneState(againControl, againData) || againControl != savedControl ||
          againData != savedData) {
        std::fprintf(stderr, "fuzz_state: a state loaded back does not save to the same bytes\n");
        std::abort();
      }
    }
  } else if (db->IsSceneLoaded() || db->GetRoot()) {
    std::fprintf(stderr, "fuzz_state: a state that failed to load left a scene behind\n");
    std::abort();
  }
  db.reset();
  return 0;
}
