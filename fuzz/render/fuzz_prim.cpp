// Prim data through the scene package path: the input is a scene package in the record form of
// VqFuzzScene.h, loaded by a scene database whose render module is the game's one on the null
// device (the prm entry compacted, installed, each geom's prim checked as the load takes it).
// Every geom prim that the load kept then answers the prim queries from inside its blocks, and
// the run-time prims made at the bottom end save and put back as they were. The mutator damages the prm
// record only (most of the time), so the prim data meets a sound scene around it.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/enginedata/database/ZEngineDataBase.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "fuzz/support/VqFuzz.h"
#include "fuzz/support/VqFuzzRenderModule.h"
#include "fuzz/support/VqFuzzPrims.h"
#include "fuzz/support/VqFuzzScene.h"

using namespace vq;

extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size, std::size_t maxSize);

namespace {

fuzz::PinnedSystem* s_sys = nullptr;
fuzz::NullDeviceRender* s_render = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) { return fuzz::StartRenderModuleTarget(s_sys, s_render); }

#ifdef VQ_FUZZ_LIBFUZZER
// The prm record mutated (most of the time), or the records as a whole.
extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size, std::size_t maxSize,
                                               unsigned seed) {
  return fuzz::MutateSceneKind(data, size, maxSize, seed, ZSceneDataKind::kPrm, &LLVMFuzzerMutate);
}
#endif

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  s_sys->Pin();
  fuzz::ScopedRuntimeComponents runtime;
  ZEngineDataBase db("fuzz");
  if (!db.LoadScene("fuzz", fuzz::ReadSceneRecords(data, size))) return 0;
  ZPrimControlWintel& prims = s_render->Module().Prims();
  if (prims.Data().IsInstalled()) fuzz::NoteLoaded();
  ZGROUP* root = db.GetRoot();
  int exercised = 0;
  for (ZBaseGeom* r = root ? root->m_pBaseGeom : nullptr; r && exercised < 64; root->NextDescendant(r)) {
    if (!r->m_RenderPrim) continue;
    fuzz::ExercisePrim(prims, r->m_RenderPrim);
    ++exercised;
  }
  if (prims.Data().IsInstalled()) {
    const ZPrimRunTimeState saved = prims.Data().SaveRunTimeState();
    std::string error;
    if (!prims.Data().RestoreRunTimeState(saved, error)) std::abort();
  }
  db.CloseScene();
  return 0;
}
