// The asset database: any "ASSET.DB" index read at construction, then every file's fragments
// and the free ranges walked.
#include <filesystem>
#include <string>

#include "engine/system/_wintel/ZAssetManager.h"
#include "fuzz/support/VqFuzz.h"

using namespace vq;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::QuietLog();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::filesystem::create_directories(fuzz::ScratchDir() + "/Assets");
  // The index has to be on disk before the manager below is constructed, because the constructor
  // is what reads it.
  fuzz::WriteScratchFile("Assets/ASSET.DB", data, size);
  const std::string folder = fuzz::ScratchDir() + "/Assets/";
  ZAssetManager assets(folder.c_str());
  if (assets.IsLoaded()) fuzz::NoteLoaded();
  std::uint64_t sum = assets.GetValue() + std::uint64_t(assets.GetFileCount());
  // Runs from -1 up to and including kMaxFiles, whatever GetFileCount reports, so look-ups just
  // outside the table are tried too.
  for (int i = -1; i <= ZAssetManager::kMaxFiles; ++i) sum += assets.GetFile(i) != nullptr;
  for (int i = 0; i < assets.GetFreeRangeCount(); ++i) sum += assets.GetFreeRange(i).m_size;
  sum += assets.GetEndRange().m_size;
  // The volatile store keeps the sums, and so the reads behind them, from being optimised away.
  volatile std::uint64_t sink = sum;
  (void)sink;
  return 0;
}
