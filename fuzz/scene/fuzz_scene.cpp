// Scene packages, loaded the way the game loads its default scene: the input is the package
// SCENES\fuzz.zip of a project folder, the database is made for the scene path the system
// interface gives "fuzz" and opens it (ReloadScene: the package mounted, its files read
// through the file services by the names the scene path gives them), with the game's classes
// linked, the runtime components made and the game's render module on the null device taking
// the render files; then ticked a few frames, the last ones drawn through that module (views,
// render entries and their light lists, the skinned characters' bones), and described. A
// package that loads must also save its state, load that state back, and save it again to the
// same bytes. An input loaded means a scene loaded.
//
// The seeds are the package writer's, the demo package among them. An input that is no zip
// archive is taken as the package's files in the record form of VqFuzzScene.h, loaded from
// memory (the form of older regression inputs). The mutator damages one of the entries the load reads at a time
// (VqFuzzZip.h), which reaches each kind's reader with the rest of the package sound.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>

#include "engine/enginedata/database/ZEngineDataBase.h"
#include "engine/enginedata/package/ZScenePackageWriter.h"
#include "engine/startup/ZEngineStartup.h"
#include "engine/system/_wintel/ZSysFileWintel.h"
#include "engine/zstdlib/text/ZString.h"
#include "fuzz/support/VqFuzz.h"
#include "fuzz/support/VqFuzzRender.h"
#include "fuzz/support/VqFuzzScene.h"
#include "fuzz/support/VqFuzzZip.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"

using namespace vq;

extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size, std::size_t maxSize);

namespace {

fuzz::PinnedSystem* s_sys = nullptr;
// The scene path of "fuzz" in the project folder, as the game makes a scene path.
std::string* s_scenePath = nullptr;
fuzz::NullDeviceRender* s_render = nullptr;

bool IsZip(const std::uint8_t* data, std::size_t size) {
  return size >= 4 && std::memcmp(data, "PK\x03\x04", 4) == 0;
}

// The entries the load reads: the scene's files below the project folder ("SCENES/fuzz.gms").
bool IsSceneEntry(const std::string& name) {
  const std::string prefix = std::string(kDefaultSceneEntryFolder) + "/fuzz.";
  return name.size() > prefix.size() && CompareNoCaseN(name.c_str(), prefix.c_str(), int(prefix.size())) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::QuietLog();
  s_sys = new fuzz::PinnedSystem;
  s_sys->SetProjectFolder((fuzz::ScratchDir() + "/project").c_str());
  auto* files = new ZSysFileWintel;  // the file services that mount a package
  files->SetProjectPath(s_sys->GetProjectPath());
  s_scenePath = new std::string(s_sys->GetScenePath("fuzz").c_str());
  // The level's script modules come from the build's demo module folder.
  s_sys->SetVariable("OverrideScriptPath", VQ_DEMO_SCRIPT_DIR);
  // The game's render module, drawing on the null device: the package's render files go to it.
  s_render = new fuzz::NullDeviceRender(*s_sys);
  LinkGameCharacters();
  if (!LinkSceneClasses()) return 1;
  return 0;
}

#ifdef VQ_FUZZ_LIBFUZZER
// One entry of the package mutated (most of the time), or the archive bytes as a whole.
extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size, std::size_t maxSize,
                                               unsigned seed) {
  std::minstd_rand rng(seed);
  std::vector<fuzz::ZipEntry> entries;
  std::vector<std::size_t> read;
  if (IsZip(data, size) && fuzz::SplitZip(data, size, entries))
    for (std::size_t i = 0; i < entries.size(); ++i)
      if (IsSceneEntry(entries[i].name)) read.push_back(i);
  if (rng() % 8 == 0 || read.empty()) return LLVMFuzzerMutate(data, size, maxSize);
  fuzz::ZipEntry& entry = entries[read[rng() % read.size()]];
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
  if (zip) fuzz::WriteScratchFile("project/SCENES/fuzz.zip", data, size);
  auto load = [&](std::unique_ptr<ZEngineDataBase>& db) {
    g_pSysFile->UnmountAll();
    if (!zip) return db->LoadScene("fuzz", fuzz::ReadSceneRecords(data, size));
    db->ReloadScene();
    return db->IsSceneLoaded();
  };
  auto db = std::make_unique<ZEngineDataBase>(s_scenePath->c_str());
  if (load(db)) {
    fuzz::NoteLoaded();
    s_render->StartViews();
    for (int frame = 1; frame <= 4; ++frame) fuzz::TickSceneFrame(*s_sys, *db, frame);
    db->DescribeTree();
    std::vector<std::uint8_t> control, state;
    const bool saved = db->SaveSceneState(control, state);
    s_render->StopViews();
    if (saved) {
      db.reset();
      db = std::make_unique<ZEngineDataBase>(s_scenePath->c_str());
      db->SetStateToLoad(control, state);
      if (!load(db)) {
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
