// Compressed key tracks: sampling one animation of 74 channel tracks (10 rotations, 64 values)
// and one of 70 bone tracks (66 rotations, 4 rotations with positions), 64 frames each,
// through the direct sampler, reading its keys from the stream's key index (Direct), starting
// each element from its block entry in the stream's offset table (Offsets) or walking the
// stream's bits (Walk, the bone tracks' path in the game), and the channels through the
// block cache (their path in the game), against the same keys kept as plain floats and
// interpolated with glm (glm::slerp, glm::mix). Both sides take the same frames
// (a fractional walk through the animation), write the same record layout through the same
// remap and blend angles the shorter way; the samplers' records are compared with glm's over
// the whole walk (within the keys' quantisation). glm's slerp takes an arc cosine and three
// sines where ours halves the arc and normalises: the cheaper form is ours (within the
// comparison's 0.01 radian); the keys glm reads are plain floats, ours are decoded from the
// stream's bits. items/s counts tracks.
//
// Decoding one 8-frame block (the 936 floats of the channel stream) against LZ4 decompressing
// the same 3744 bytes of floats (LZ4_decompress_safe, its fast path), one thread each.
#include <benchmark/benchmark.h>
#include <lz4.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <random>
#include <vector>

#include "engine/geomsextend/animation/tracks/AnimTrackEncoder.h"
#include "engine/geomsextend/animation/tracks/AnimTrackStream.h"
#include "engine/geomsextend/animation/tracks/ZAnimBlockCache.h"
#include "engine/geomsextend/animation/tracks/ZAnimTrackIndex.h"
#include "engine/geomsextend/animation/tracks/ZAnimTrackOffsets.h"
#include "tests/support/VqAnimTrackKeys.h"

namespace {

using namespace vq;

constexpr int kFrames = 64;
constexpr int kRecord = 12;
constexpr int kWalk = 256;  // frames sampled per iteration

struct Animation1 {
  std::vector<Animation::TrackKeys> tracks;
  std::vector<std::uint8_t> stream;
  std::vector<std::int16_t> remap;
  // The plain keys: per frame, per track, a rotation and its values.
  std::vector<glm::quat> rotations;  // [frame][rotation track]
  std::vector<float> values;         // [frame][value]
  std::vector<float> walk;
  int rotationTracks = 0, valueCount = 0;
};

Animation1 Make(bool channels) {
  std::mt19937 rng(channels ? 74 : 70);
  Animation1 a;
  if (channels) {
    for (int id = 0; id < 10; ++id) a.tracks.push_back(test::MakeAnimTrackKeys(rng, id, 3, 12, kFrames));
    for (int id = 10; id < 74; ++id)
      a.tracks.push_back(test::MakeAnimTrackKeys(rng, id, id % 2 ? 0 : 2, 12, kFrames));
  } else {
    for (int id = 0; id < 70; ++id)
      a.tracks.push_back(test::MakeAnimTrackKeys(rng, id, id < 4 ? 5 : 3, id < 4 ? 14 : 12, kFrames));
  }
  std::string why;
  if (!Animation::EncodeTrackStream(a.tracks, kFrames, &a.stream, &why)) std::abort();
  a.remap.assign(Animation::kNoIdLimit + 1, -1);
  for (std::size_t k = 0; k < a.tracks.size(); ++k)
    a.remap[std::size_t(a.tracks[k].id)] = std::int16_t(kRecord * k);
  for (const auto& t : a.tracks) {
    a.rotationTracks += Animation::TrackHasRotation(t.kind);
    a.valueCount += Animation::TrackScalarCount(t.kind);
  }
  for (int f = 0; f < kFrames; ++f) {
    for (const auto& t : a.tracks) {
      if (Animation::TrackHasRotation(t.kind)) {
        const ZQuat& q = t.rotations[std::size_t(f)];
        a.rotations.emplace_back(q.w, q.x, q.y, q.z);
      }
      const int n = Animation::TrackScalarCount(t.kind);
      for (int e = 0; e < n; ++e) a.values.push_back(t.values[std::size_t(f * n + e)]);
    }
  }
  for (int i = 0; i < kWalk; ++i) a.walk.push_back(std::fmod(0.37f * float(i) * 7.0f, float(kFrames - 1)));
  return a;
}

const Animation1& Channels() {
  static const Animation1 a = Make(true);
  return a;
}
const Animation1& Bones() {
  static const Animation1 a = Make(false);
  return a;
}

// The plain side: the same pair choice, blends and record layout. Called, as the samplers are,
// so that a profile counts each side's instructions per sample the same way.
[[gnu::noinline]] void SampleGlm(const Animation1& a, float x, float* out) {
  int i = int(std::floor(x));
  if (i >= kFrames - 1) i = kFrames - 2;
  const float t = x - float(i);
  const glm::quat* q0 = a.rotations.data() + std::size_t(i) * std::size_t(a.rotationTracks);
  const glm::quat* q1 = q0 + a.rotationTracks;
  const float* v0 = a.values.data() + std::size_t(i) * std::size_t(a.valueCount);
  const float* v1 = v0 + a.valueCount;
  for (const auto& tr : a.tracks) {
    float* rec = out + a.remap[std::size_t(tr.id)];
    if (Animation::TrackHasRotation(tr.kind)) {
      const glm::quat q = glm::slerp(*q0++, *q1++, t);
      rec[0] = q.x;
      rec[1] = q.y;
      rec[2] = q.z;
      rec[3] = q.w;
      if (tr.kind >= 4) {
        for (int e = 0; e < 3; ++e) rec[4 + e] = rec[9 + e] = glm::mix(*v0++, *v1++, t);
      }
    } else if (tr.kind == 0) {
      float p = *v0++, n = *v1++;
      if (std::fabs(p - n) > 3.1415927f) (p < 0.0f ? p : n) += 6.2831855f;
      float r = glm::mix(p, n, t);
      if (r > 6.2831855f) r -= 6.2831855f;
      rec[0] = r;
    } else {
      rec[0] = glm::mix(*v0++, *v1++, t);
    }
  }
}

// The two sides' records over the whole walk: each rotation within `kAngle` radians of the
// plain side's (q and -q are the same turn), each value within one quantisation step. Reports
// the worst of each and fails the benchmark past them.
template <typename Sample>
void CompareWithGlm(benchmark::State& state, const Animation1& a, Sample sample) {
  constexpr float kAngle = 0.01f;
  std::vector<float> plain(a.tracks.size() * kRecord), ours(plain.size());
  float worstAngle = 0.0f, worstSteps = 0.0f;
  for (float x : a.walk) {
    SampleGlm(a, x, plain.data());
    sample(x, ours.data());
    for (const auto& t : a.tracks) {
      const std::size_t r = std::size_t(a.remap[std::size_t(t.id)]);
      const int scalars = Animation::TrackScalarCount(t.kind);
      if (Animation::TrackHasRotation(t.kind)) {
        float dot = 0.0f;
        for (int e = 0; e < 4; ++e) dot += plain[r + std::size_t(e)] * ours[r + std::size_t(e)];
        worstAngle = std::max(worstAngle, 2.0f * std::acos(std::min(1.0f, std::fabs(dot))));
      }
      float lo = 0.0f, hi = 0.0f;
      test::AnimKeyRange(t.kind, t, &lo, &hi);
      if (t.kind == 0) lo = -3.1415927f, hi = 3.1415927f;
      if (t.kind == 1) lo = -1.0f, hi = 1.0f;
      const float step = (hi - lo) / float((1 << t.bits) - 1);
      const std::size_t at = r + (scalars == 1 ? 0u : 9u);
      for (int e = 0; e < scalars; ++e)
        worstSteps = std::max(worstSteps, std::fabs(plain[at + std::size_t(e)] - ours[at + std::size_t(e)]) / step);
    }
  }
  state.counters["worst_angle"] = worstAngle;
  state.counters["worst_value_steps"] = worstSteps;
  if (!(worstAngle <= kAngle) || !(worstSteps <= 1.0f)) state.SkipWithError("the samplers' records differ from glm's");
}

void Glm(benchmark::State& state, const Animation1& a) {
  std::vector<float> out(a.tracks.size() * kRecord);
  std::size_t w = 0;
  for (auto _ : state) {
    SampleGlm(a, a.walk[w++ % kWalk], out.data());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(std::int64_t(state.iterations()) * std::int64_t(a.tracks.size()));
}

// The direct sampler walking the stream's bits.
void Walk(benchmark::State& state, const Animation1& a) {
  std::vector<float> out(a.tracks.size() * kRecord);
  CompareWithGlm(state, a, [&](float x, float* records) {
    Animation::SampleTrack(a.stream.data(), kFrames, x, a.remap.data(), records, Animation::kNoIdLimit);
  });
  std::size_t w = 0;
  for (auto _ : state) {
    Animation::SampleTrack(a.stream.data(), kFrames, a.walk[w++ % kWalk], a.remap.data(), out.data(),
                           Animation::kNoIdLimit);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(std::int64_t(state.iterations()) * std::int64_t(a.tracks.size()));
}

// The direct sampler reading its keys from the stream's key index, built once when the stream
// is bound (outside the timing; BM_BuildIndex times it). Its bytes stand beside the stream's and
// the plain side's floats.
void Direct(benchmark::State& state, const Animation1& a) {
  std::vector<float> out(a.tracks.size() * kRecord);
  ZAnimTrackIndex index;
  if (!index.Build(a.stream.data(), kFrames)) std::abort();
  CompareWithGlm(state, a, [&](float x, float* records) {
    Animation::SampleTrackIndexed(&index, a.stream.data(), kFrames, x, a.remap.data(), records,
                                  Animation::kNoIdLimit);
  });
  std::size_t w = 0;
  for (auto _ : state) {
    Animation::SampleTrackIndexed(&index, a.stream.data(), kFrames, a.walk[w++ % kWalk], a.remap.data(),
                                  out.data(), Animation::kNoIdLimit);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(std::int64_t(state.iterations()) * std::int64_t(a.tracks.size()));
  state.counters["index_bytes"] = double(index.GetBytes());
  state.counters["stream_bytes"] = double(a.stream.size());
  state.counters["plain_bytes"] = double((a.rotations.size() * 4 + a.values.size()) * sizeof(float));
}

// The direct sampler starting each element from its entry in the stream's offset table, built
// once when the stream is bound (outside the timing; BM_Channels_BuildOffsets times it).
void Offsets(benchmark::State& state, const Animation1& a) {
  std::vector<float> out(a.tracks.size() * kRecord);
  ZAnimTrackOffsets offsets;
  if (!offsets.Build(a.stream.data(), kFrames)) std::abort();
  CompareWithGlm(state, a, [&](float x, float* records) {
    Animation::SampleTrackOffsets(&offsets, a.stream.data(), kFrames, x, a.remap.data(), records,
                                  Animation::kNoIdLimit);
  });
  std::size_t w = 0;
  for (auto _ : state) {
    Animation::SampleTrackOffsets(&offsets, a.stream.data(), kFrames, a.walk[w++ % kWalk], a.remap.data(),
                                  out.data(), Animation::kNoIdLimit);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(std::int64_t(state.iterations()) * std::int64_t(a.tracks.size()));
  state.counters["offsets_bytes"] = double(offsets.GetBytes());
  state.counters["stream_bytes"] = double(a.stream.size());
}

// Decoded blocks, as the game samples channel tracks: every block of the animation decoded
// once into the block cache (as it keeps them for the characters that share them), then each
// sample reads its block there. Bone tracks never go through the cache (the game samples them
// straight from the stream), so they have no such figure.
void Cached(benchmark::State& state, const Animation1& a) {
  std::vector<float> out(a.tracks.size() * kRecord);
  const int blocks = (kFrames + 7) / 8;
  if (Animation::GetTrackBlockFloats(a.stream.data()) > kBlockCacheFloats) std::abort();
  ZAnimBlockCache cache;
  cache.Create(1, blocks);
  for (int b = 0; b < blocks; ++b)
    Animation::SampleTrackCached(&cache, 0, a.stream.data(), kFrames, float(8 * b), a.remap.data(), out.data(),
                                 Animation::kNoIdLimit);
  CompareWithGlm(state, a, [&](float x, float* records) {
    Animation::SampleTrackCached(&cache, 0, a.stream.data(), kFrames, x, a.remap.data(), records,
                                 Animation::kNoIdLimit);
  });
  std::size_t w = 0;
  for (auto _ : state) {
    Animation::SampleTrackCached(&cache, 0, a.stream.data(), kFrames, a.walk[w++ % kWalk], a.remap.data(),
                                 out.data(), Animation::kNoIdLimit);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(std::int64_t(state.iterations()) * std::int64_t(a.tracks.size()));
  state.counters["hits"] = double(cache.GetHits());
}

void BM_Channels_Glm(benchmark::State& s) { Glm(s, Channels()); }
void BM_Channels_Direct(benchmark::State& s) { Direct(s, Channels()); }
void BM_Channels_Offsets(benchmark::State& s) { Offsets(s, Channels()); }
void BM_Channels_Walk(benchmark::State& s) { Walk(s, Channels()); }
void BM_Channels_Cached(benchmark::State& s) { Cached(s, Channels()); }
void BM_Bones_Glm(benchmark::State& s) { Glm(s, Bones()); }
void BM_Bones_Direct(benchmark::State& s) { Direct(s, Bones()); }
void BM_Bones_Offsets(benchmark::State& s) { Offsets(s, Bones()); }
void BM_Bones_Walk(benchmark::State& s) { Walk(s, Bones()); }
BENCHMARK(BM_Channels_Glm);
BENCHMARK(BM_Channels_Direct);
BENCHMARK(BM_Channels_Offsets);
BENCHMARK(BM_Channels_Walk);
BENCHMARK(BM_Channels_Cached);
BENCHMARK(BM_Bones_Glm);
BENCHMARK(BM_Bones_Direct);
BENCHMARK(BM_Bones_Offsets);
BENCHMARK(BM_Bones_Walk);

// Binding a stream: its key index built from the bits; items/s counts tracks.
void BuildIndex(benchmark::State& state, const Animation1& a) {
  ZAnimTrackIndex index;
  for (auto _ : state) {
    if (!index.Build(a.stream.data(), kFrames)) state.SkipWithError("the index was not built");
    benchmark::DoNotOptimize(index.GetRow(0));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(std::int64_t(state.iterations()) * std::int64_t(a.tracks.size()));
}
void BM_Channels_BuildIndex(benchmark::State& s) { BuildIndex(s, Channels()); }
BENCHMARK(BM_Channels_BuildIndex);

// Binding a stream: its offset table found from the bits; items/s counts tracks.
void BM_Channels_BuildOffsets(benchmark::State& state) {
  const Animation1& a = Channels();
  ZAnimTrackOffsets offsets;
  for (auto _ : state) {
    if (!offsets.Build(a.stream.data(), kFrames)) state.SkipWithError("the offset table was not built");
    benchmark::DoNotOptimize(offsets.GetRow(0));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(std::int64_t(state.iterations()) * std::int64_t(a.tracks.size()));
}
BENCHMARK(BM_Channels_BuildOffsets);

// One block of the channel stream decoded; bytes/s counts the 3744 decoded bytes.
void BM_DecodeBlock(benchmark::State& state) {
  const Animation1& a = Channels();
  std::vector<float> values(kBlockCacheFloats);
  ZAnimBlockCacheEntry e;
  e.values = values.data();
  e.valueCapacity = kBlockCacheFloats;
  int b = 0;
  for (auto _ : state) {
    Animation::DecodeTrackBlock(a.stream.data(), kFrames, b, &e);
    b = (b + 1) & 7;
    benchmark::DoNotOptimize(values.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(values.size() * sizeof(float)));
  state.counters["stream_bytes_per_block"] = double(a.stream.size()) / 8.0;
}
BENCHMARK(BM_DecodeBlock);

// LZ4 restoring the same 3744 bytes: the decoded floats of each block, compressed up front.
void BM_Lz4Block(benchmark::State& state) {
  const Animation1& a = Channels();
  std::vector<std::vector<char>> packed(8);
  std::vector<float> values(kBlockCacheFloats);
  ZAnimBlockCacheEntry e;
  e.values = values.data();
  e.valueCapacity = kBlockCacheFloats;
  const int raw = int(values.size() * sizeof(float));
  double packedBytes = 0.0;
  for (int b = 0; b < 8; ++b) {
    Animation::DecodeTrackBlock(a.stream.data(), kFrames, b, &e);
    packed[std::size_t(b)].resize(std::size_t(LZ4_compressBound(raw)));
    const int n =
        LZ4_compress_default(reinterpret_cast<const char*>(values.data()), packed[std::size_t(b)].data(), raw,
                             int(packed[std::size_t(b)].size()));
    packed[std::size_t(b)].resize(std::size_t(n));
    packedBytes += n;
  }
  std::vector<char> out(static_cast<std::size_t>(raw));
  int b = 0;
  for (auto _ : state) {
    const auto& p = packed[std::size_t(b)];
    const int n = LZ4_decompress_safe(p.data(), out.data(), int(p.size()), raw);
    benchmark::DoNotOptimize(n);
    b = (b + 1) & 7;
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * raw);
  state.counters["lz4_bytes_per_block"] = packedBytes / 8.0;
}
BENCHMARK(BM_Lz4Block);

}  // namespace
