// The crowd's readers: its grid block from the scene data and its saved state (see
// VqFuzzCrowd.h for the input).
#include "fuzz/support/VqFuzz.h"
#include "fuzz/support/VqFuzzCrowd.h"

using namespace vq;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::QuietLog();
  // Runs once per process, before the first input builds a CrowdScene.
  FinaliseSceneClassRegistries();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  double sum = 0.0;
  if (data[0] == fuzz::kCrowdGrid) {
    fuzz::CrowdScene scene(data + 1, size - 1, fuzz::kCrowdGridPersons);
    if (!scene.Flow()) return 0;
    fuzz::NoteLoaded();
    sum += scene.Run(40);
    // The state just saved goes back into the same scene, so Load also meets bytes that Save
    // wrote.
    const std::vector<std::uint8_t> saved = scene.Save();
    if (scene.Load(saved.data(), saved.size())) sum += scene.Run(8);
  } else if (data[0] == fuzz::kCrowdSave) {
    const std::vector<std::uint8_t> grid = fuzz::CrowdSaveGrid();
    fuzz::CrowdScene scene(grid.data(), grid.size(), fuzz::kCrowdSavePersons);
    if (!scene.Flow()) return 0;
    // A refused load does not return early: the scene still runs with whatever the attempt left in
    // it, and just an accepted one is noted as loaded.
    if (scene.Load(data + 1, size - 1)) fuzz::NoteLoaded();
    sum += scene.Run(40);
  }
  // The volatile store keeps the optimiser from discarding the sum.
  volatile double sink = sum;
  (void)sink;
  return 0;
}
