// Scene packages: the files of a package in memory loaded through the scene database with
// the headless stand-ins, then ticked a few frames and described; a package that loads must
// also save its state and load it again.
#include <memory>

#include "engine/enginedata/database/ZEngineDataBase.h"
#include "engine/geomsbase/classes/ZGeomClassRegistry.h"
#include "engine/system/ZSysInterface.h"
#include "fuzz/VqFuzz.h"
#include "fuzz/VqFuzzScene.h"

using namespace vq;

namespace {

ZSysInterface* s_sys = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::QuietLog();
  s_sys = new ZSysInterface(nullptr);
  if (!FinaliseSceneClassRegistries()) return 1;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto db = std::make_unique<ZEngineDataBase>("fuzz");
  if (!db->LoadScene("fuzz", fuzz::ReadSceneRecords(data, size))) return 0;
  for (int frame = 1; frame <= 3; ++frame) fuzz::TickSceneFrame(*s_sys, *db, frame);
  db->DescribeTree();
  std::vector<std::uint8_t> control, state;
  if (db->SaveSceneState(control, state)) {
    db.reset();
    db = std::make_unique<ZEngineDataBase>("fuzz");
    db->SetStateToLoad(std::move(control), std::move(state));
    db->LoadScene("fuzz", fuzz::ReadSceneRecords(data, size));
    db->DescribeTree();
  }
  db.reset();
  fuzz::ResetSceneClock(*s_sys);
  return 0;
}
