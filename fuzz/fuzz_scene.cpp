// Scene packages: a package file read the way the game and `vqtool scene dump` read one (the
// file services mount it, LoadPackage takes its entries), with the runtime components made
// and the game's headless render module taking the prm file's skeletons, then ticked a few
// frames and described; a package that loads must also save its state,
// load that state back, and save it again to the same bytes.
//
// The input is the package (a zip archive; the seeds are the package writer's). An input
// that is no zip archive is taken as the package's files in the record form of
// VqFuzzScene.h, loaded from memory (the form of older regression inputs). The mutator
// damages one entry of the archive at a time (VqFuzzZip.h), which reaches each kind's reader
// with the rest of the package sound.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>

#include "engine/drawing/standin/ZRenderModuleStandIn.h"
#include "engine/enginedata/database/ZEngineDataBase.h"
#include "engine/geomsbase/classes/ZGeomClassRegistry.h"
#include "engine/system/_wintel/ZSysFileWintel.h"
#include "fuzz/VqFuzz.h"
#include "fuzz/VqFuzzScene.h"
#include "fuzz/VqFuzzZip.h"

using namespace vq;

extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size, std::size_t maxSize);

namespace {

fuzz::PinnedSystem* s_sys = nullptr;

bool IsZip(const std::uint8_t* data, std::size_t size) {
  return size >= 4 && std::memcmp(data, "PK\x03\x04", 4) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::QuietLog();
  s_sys = new fuzz::PinnedSystem;
  new ZSysFileWintel;  // the file services that mount a package
  // The game's headless render module: the package's prm file goes to its prim control.
  g_pRenderModule = new ZRenderModuleStandIn;
  if (!FinaliseSceneClassRegistries()) return 1;
  return 0;
}

#ifdef VQ_FUZZ_LIBFUZZER
// One entry of the package mutated (most of the time), or the archive bytes as a whole.
extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size, std::size_t maxSize,
                                               unsigned seed) {
  std::minstd_rand rng(seed);
  std::vector<fuzz::ZipEntry> entries;
  if (rng() % 8 == 0 || !IsZip(data, size) || !fuzz::SplitZip(data, size, entries))
    return LLVMFuzzerMutate(data, size, maxSize);
  fuzz::ZipEntry& entry = entries[rng() % entries.size()];
  const std::size_t before = entry.data.size();
  entry.data.resize(before + before / 4 + 64);
  entry.data.resize(LLVMFuzzerMutate(entry.data.data(), before, entry.data.size()));
  const std::vector<std::uint8_t> joined = fuzz::JoinZip(entries);
  if (joined.size() > maxSize) return LLVMFuzzerMutate(data, size, maxSize);
  std::memcpy(data, joined.data(), joined.size());
  return joined.size();
}
#endif

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  s_sys->Pin();
  fuzz::ScopedRuntimeComponents runtime;
  const bool zip = IsZip(data, size);
  const std::string path = zip ? fuzz::WriteScratchFile("fuzz.zip", data, size) : std::string();
  auto load = [&](ZEngineDataBase& db) {
    g_pSysFile->UnmountAll();
    return zip ? db.LoadPackage(path) : db.LoadScene("fuzz", fuzz::ReadSceneRecords(data, size));
  };
  auto db = std::make_unique<ZEngineDataBase>("fuzz");
  if (load(*db)) {
    for (int frame = 1; frame <= 3; ++frame) fuzz::TickSceneFrame(*s_sys, *db, frame);
    db->DescribeTree();
    std::vector<std::uint8_t> control, state;
    if (db->SaveSceneState(control, state)) {
      db.reset();
      db = std::make_unique<ZEngineDataBase>("fuzz");
      db->SetStateToLoad(control, state);
      if (!load(*db)) {
        std::fprintf(stderr, "fuzz_scene: a package's own saved state does not load back: %s\n",
                     db->LastLoadError().c_str());
        std::abort();
      }
      db->DescribeTree();
      std::vector<std::uint8_t> control2, state2;
      if (!db->SaveSceneState(control2, state2) || control2 != control || state2 != state) {
        std::fprintf(stderr, "fuzz_scene: a state loaded back does not save to the same bytes\n");
        std::abort();
      }
    }
  }
  db.reset();
  g_pSysFile->UnmountAll();
  return 0;
}
