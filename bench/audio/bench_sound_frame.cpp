// The sound engine's frame with 511 playing instances: cull against the listener, compute the
// priorities, sort and write the batch (the loudest 65 play records, the listener, the master
// volume), against the same cull and priorities with std::partial_sort of the same keys for the
// 65 records and the same writes. Both sides write their batch into a command area of their
// own; the two batches must be byte for byte the same before either is timed. The engine sorts
// every candidate (the order also serves the grouped instances the partial sort does not
// handle), so the partial sort has the advantage of sorting only the first 65.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/basic/ZByteOrder.h"
#include "engine/audio/soundengine/ZDllSound.h"
#include "engine/audio/soundengine/ZSoundInstance.h"
#include "engine/audio/synth/ZSynthCommands.h"
#include "engine/geomsbase/buffers/ZGeomBuffer.h"
#include "tests/support/VqQuietSoundEngine.h"
#include "tools/vqtool/sound/VqSoundDefinitions.h"

namespace {

using namespace vq;

const char* kDescription = R"(
sample Wave wave 64 length 2.0
sound Near sample Wave distance 10 category 0
sound Ui sample Wave category 3
)";

using BenchSoundEngine = test::QuietSoundEngine;

struct Level {
  // An empty scene: the instances play at no geom.
  ZGeomBuffer geoms{16 * kBaseGeomStride, 0x4000, 0x1000, 0x4000};
  BenchSoundEngine engine;
  std::vector<ZSoundInstanceHandle> sources, audible, direct, stopped, sorted;
  std::vector<ZSoundSortKey> keys;
  std::vector<std::uint8_t> area = std::vector<std::uint8_t>(sound_engine::kCommandCapacity);
  ZSynthRecordWriter writer{area.data(), std::uint32_t(area.size())};

  Level() {
    tool::SoundDefinitionBlock block;
    std::string error;
    if (!tool::BuildSoundDefinitions(kDescription, "bench", block, error)) std::abort();
    engine.Init();
    engine.StartScene("bench");
    if (!engine.SetSoundDefinitions(block.bytes)) std::abort();
    for (int i = 0; i < 511; ++i) {
      const bool positional = i % 4 != 0;
      ZSoundInstance* instance =
          positional ? engine.CreateInstance(block.ids.at("Near"), nullptr, nullptr, nullptr)
                     : engine.GetInstance(engine.Create2DInstance(block.ids.at("Ui")));
      if (!instance) std::abort();
      // Distances up to 700,000 units (those beyond 512,007 are culled) and 97 volumes.
      instance->m_vWorldPosition = ZVec3{0.0f, 0.0f, float((i * 7919) % 700000)};
      instance->SetVolume(float(1 + (i * 37) % 97) / 100.0f, 0);
    }
    sources = engine.GetSources();
    if (sources.size() != 511) std::abort();
  }

  void Cull() {
    audible.clear();
    direct.clear();
    stopped.clear();
    engine.CullAndClassify(sources, audible, direct, stopped);
  }
};

// The engine's own steps.
std::uint32_t EngineFrame(Level& level) {
  level.Cull();
  level.engine.SortByPriority(level.direct, level.sorted);
  ZSynthRecordWriter& out = level.engine.Commands();
  out.Rewind();
  level.engine.WriteFrameCommands(level.sorted, level.audible, level.stopped);
  out.End();
  return out.Used();
}

// The same priorities, the top 65 by std::partial_sort, the same records.
std::uint32_t PartialSortFrame(Level& level) {
  level.Cull();
  BenchSoundEngine& engine = level.engine;
  std::vector<ZSoundSortKey>& keys = level.keys;
  keys.clear();
  for (ZSoundInstanceHandle handle : level.direct) {
    ZSoundInstance* instance = engine.GetInstance(handle);
    if (!instance || !engine.GetSampleRecord(engine.GetSoundRecord(instance->m_uCurrentSound))) continue;
    keys.push_back({-engine.ComputePriority(*instance), std::uint32_t(keys.size()), handle});
  }
  const std::size_t top = std::min<std::size_t>(sound_engine::kMaxPlayRecords, keys.size());
  std::partial_sort(keys.begin(), keys.begin() + std::ptrdiff_t(top), keys.end(),
                    [](const ZSoundSortKey& a, const ZSoundSortKey& b) {
                      return a.key < b.key || (a.key == b.key && a.order < b.order);
                    });
  ZSynthRecordWriter& out = level.writer;
  out.Rewind();
  for (std::size_t i = 0; i < top; ++i) {
    ZSoundInstance& instance = *engine.GetInstance(keys[i].handle);
    ZPlayCommand command = engine.PlayCommandFor(instance);
    command.opcode = SYNTHCMD_PLAY;
    out.Play(command);
    if (instance.m_iState == ZSoundInstance::kStateRestart) instance.m_iState = ZSoundInstance::kStatePlaying;
  }
  out.Listener(ZListenerCommand{});
  out.SetMasterVolume(engine.GetMasterVolume());
  out.End();
  return out.Used();
}

// Both sides write the same batch (after a first frame has moved every instance to playing).
void Check(Level& level) {
  EngineFrame(level);
  const std::uint32_t a = EngineFrame(level);
  const std::uint32_t b = PartialSortFrame(level);
  const std::uint32_t plays = (a - synthrec::kListenerSize - synthrec::kSetMasterVolumeSize) / synthrec::kPlaySize;
  if (a != b || plays != sound_engine::kMaxPlayRecords ||
      std::memcmp(level.engine.GetCommandArea(), level.area.data(), a + synthrec::kEndSize) != 0) {
    std::fprintf(stderr, "bench_sound_frame: the batches differ (%u and %u bytes)\n", a, b);
    std::abort();
  }
}

template <std::uint32_t (*Frame)(Level&)>
void BM_Frame(benchmark::State& state) {
  Level level;
  Check(level);
  for (auto _ : state) {
    const std::uint32_t used = Frame(level);
    benchmark::DoNotOptimize(used);
  }
  state.counters["candidates"] = double(level.direct.size());
}

void BM_SoundFrame_Engine(benchmark::State& state) { BM_Frame<EngineFrame>(state); }
void BM_SoundFrame_PartialSort(benchmark::State& state) { BM_Frame<PartialSortFrame>(state); }

BENCHMARK(BM_SoundFrame_Engine)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SoundFrame_PartialSort)->Unit(benchmark::kMicrosecond);

}  // namespace
