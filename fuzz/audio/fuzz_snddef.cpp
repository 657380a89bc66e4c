// The level's sound-definition block ("snd"): checked as the scene load hands it over, and
// when it passes, every record read through the engine's accessors and the dump, the user
// options built from it, and the block saved and loaded back through the packed stream.
//
// Input: the block.
#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#include "engine/audio/soundengine/IAudioUserOptions.h"
#include "engine/audio/soundengine/ZSoundDefinitionStore.h"
#include "engine/serializerlib/ZPackedInput.h"
#include "engine/serializerlib/ZPackedOutput.h"
#include "fuzz/support/VqFuzz.h"
#include "tools/vqtool/sound/VqSoundDefinitions.h"

using namespace vq;

namespace {

using Sink = fuzz::BytesSink;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::QuietLog();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::uint8_t> input(data, data + size);
  ZSoundDefinitionStore store;
  std::string error;
  if (!store.SetBlock(input, error)) return 0;
  fuzz::NoteLoaded();
  const ZSoundDefinitions& d = store.Definitions();
  std::uint32_t sum = 0;
  for (std::uint32_t k = 0; k < kSndKindCount; ++k)
    for (std::uint32_t i = 0; i < d.GetRecordCount(k); ++i) {
      const ZSoundDefinitionId id = d.IdOf(d.GetRecordByIndex(k, i));
      // The length's bits: a damaged length may be negative or too large for an integer.
      sum += std::bit_cast<std::uint32_t>(d.GetSoundLength(id)) + d.GetSampleFlag(id);
      for (std::uint32_t m = 0; m < d.GetRecordCount(kSndKindMaterialA); ++m)
        sum += d.GetMappedSound(id, d.IdOf(d.GetRecordByIndex(kSndKindMaterialA, m)));
    }
  IAudioUserOptions options(&d);
  sum += std::uint32_t(options.Count());
  std::string json;
  if (!tool::DumpSoundDefinitions(input, json, error)) __builtin_trap();  // the same checks passed

  // Changed state saved and loaded back into the scene's block gives the same bytes.
  if (store.Size()) store.Block()[store.Size() / 2] ^= 0x01;
  const std::vector<std::uint8_t> changed(store.Block(), store.Block() + store.Size());
  Sink sink;
  {
    ZPackedOutput out(&sink, nullptr, 1 | 2 | 8, 1, 0);
    if (!store.Serialize(out, error) || !out.Finish()) __builtin_trap();
  }
  ZSoundDefinitionStore fresh;
  if (!fresh.SetBlock(input, error)) __builtin_trap();
  fuzz::BytesSource source(sink.bytes.data(), sink.bytes.size());
  ZPackedInput in(&source, nullptr);
  const bool restored = fresh.Serialize(in, error);
  const bool loaded = in.Finish() && restored;
  // The flipped byte may damage the block; then the load is refused and the block stays.
  const std::vector<std::uint8_t> now(fresh.Block(), fresh.Block() + fresh.Size());
  if (loaded ? now != changed : now != input) __builtin_trap();
  return int(sum & 0);
}
