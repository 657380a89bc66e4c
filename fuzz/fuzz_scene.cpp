// Scene packages: the files of a package in memory loaded through the scene database with
// the headless stand-ins, then ticked a few frames and described; a package that loads must
// also save its state and load it again.
#include <memory>

#include "engine/enginedata/ZEngineDataBase.h"
#include "engine/geomsbase/ZGeomClassRegistry.h"
#include "engine/system/ZSysInterface.h"
#include "fuzz/VqFuzz.h"
#include "fuzz/VqFuzzScene.h"

using namespace vq;

namespace {

ZSysInterface* s_sys = nullptr;

void Tick(ZEngineDataBase& db, int frame) {
  ZFrameTimer& timer = s_sys->Timer();
  const std::int32_t ticks = std::int32_t(std::int64_t(frame) * 1024 / 30);
  timer.m_lPrevFrameTime = timer.m_lFrameTime;
  timer.m_lFrameTime = ticks;
  timer.m_lGameTicks = ticks;
  db.Tick(1);
}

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
  for (int frame = 1; frame <= 3; ++frame) Tick(*db, frame);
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
  // Timer back to the start, so that every input sees the same clock.
  s_sys->Timer().m_lFrameTime = s_sys->Timer().m_lPrevFrameTime = s_sys->Timer().m_lGameTicks = 0;
  return 0;
}
