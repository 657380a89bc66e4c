// The digests a save of the sound-definition block takes: the store's 1,000 chunk digests of
// the block, compared with the scene-load baseline to find the chunks to write, against
// OpenSSL's MD5() over the same chunks with the same comparison. The block is the sample
// level's, padded to the size given, with a few bytes of run-time state changed since the
// baseline; both sides must find the same changed chunks and the same digests.
#include <benchmark/benchmark.h>

// MD5() is a 1.1.1 interface that OpenSSL 3 keeps but marks deprecated; ask for that API level.
#define OPENSSL_API_COMPAT 10101
#include <openssl/md5.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/audio/soundengine/ZSoundDefinitionStore.h"
#include "tests/support/VqSoundDefinitionSample.h"
#include "tools/vqtool/sound/VqSoundDefinitions.h"

namespace {

using namespace vq;
using Digests = ZSoundDefinitionStore::Digests;

struct Level {
  ZSoundDefinitionStore store;
  explicit Level(std::uint32_t size) {
    tool::SoundDefinitionBlock b;
    std::string error;
    if (!tool::BuildSoundDefinitions(test::SoundDefinitionSample(), "bench", b, error)) std::abort();
    b.bytes.resize(size, 0);
    if (!store.SetBlock(b.bytes, error)) std::abort();
    for (std::uint32_t at : {b.ids.at("Shuffle") + 28, size / 3, size - 1}) store.Block()[at] ^= 0x21;
  }
};

int ChangedEngine(ZSoundDefinitionStore& store, Digests& now) {
  ZSoundDefinitionStore::ComputeDigests(store.Block(), store.Size(), now);
  int changed = 0;
  for (int i = 0; i < ZSoundDefinitionStore::kChunkCount; ++i)
    changed += std::memcmp(now[i].bytes, store.Baseline()[i].bytes, 16) != 0;
  return changed;
}

int ChangedOpenSsl(ZSoundDefinitionStore& store, Digests& now) {
  const std::uint32_t size = store.Size();
  int changed = 0;
  for (int i = 0; i < ZSoundDefinitionStore::kChunkCount; ++i) {
    MD5(store.Block() + ZSoundDefinitionStore::ChunkStart(size, i), ZSoundDefinitionStore::ChunkLength(size, i),
        now[i].bytes);
    changed += std::memcmp(now[i].bytes, store.Baseline()[i].bytes, 16) != 0;
  }
  return changed;
}

// Both sides agree before either is timed.
void Check(Level& level) {
  Digests a, b;
  const int ca = ChangedEngine(level.store, a), cb = ChangedOpenSsl(level.store, b);
  if (ca != cb || ca != 3 || std::memcmp(a.data(), b.data(), sizeof a) != 0) {
    std::fprintf(stderr, "bench_snd_digests: the two sides disagree (%d vs %d changed)\n", ca, cb);
    std::abort();
  }
}

template <int (*Changed)(ZSoundDefinitionStore&, Digests&)>
void BM_Digests(benchmark::State& state) {
  Level level(std::uint32_t(state.range(0)));
  Check(level);
  Digests now;
  for (auto _ : state) {
    const int changed = Changed(level.store, now);
    benchmark::DoNotOptimize(changed);
    benchmark::DoNotOptimize(now);
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * state.range(0));
}

void BM_SndDigests_Engine(benchmark::State& state) { BM_Digests<ChangedEngine>(state); }
void BM_SndDigests_OpenSSL(benchmark::State& state) { BM_Digests<ChangedOpenSsl>(state); }

BENCHMARK(BM_SndDigests_Engine)->Arg(64 << 10)->Arg(1 << 20);
BENCHMARK(BM_SndDigests_OpenSSL)->Arg(64 << 10)->Arg(1 << 20);

}  // namespace
