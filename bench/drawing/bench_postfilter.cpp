// The post-filter blend and the palette unpack against their anchors.
//
//   Blend/N     ZPostFilterBlend's frame blend of N entries (1, 8, 32) spread over the four
//               priorities and the four colour groups, each entry's set with nine real palette
//               rows per group, over a default set; the palette cache is warm (every row
//               unpacked once before timing), as in a running scene.
//   EigenBlend  the anchor: the same layering of the same 256-entry palettes (weights per
//               palette, coverage per priority, the default filling the rest) computed in
//               floats with Eigen arrays (vectorised), then rounded to bytes. It skips the
//               scalar channels and the mask, which the blend also does (a small share).
//   CopyTables  the floor: memcpy of the 4 x 3 x 1 KB group tables the blend writes.
//   Unpack      one 256-byte palette row decoded from the bank (literal runs of differences,
//               then the running sum), per row of a 64-row bank;
//   Lz4         the anchor: LZ4_decompress_safe of the same 64 palettes compressed one by one,
//               each giving back its 256 bytes.
// One thread each; results are consumed.
#include <benchmark/benchmark.h>
#include <lz4.h>

#include <Eigen/Core>
#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/eventsbase/postfilter/ZPostFilterBlend.h"
#include "engine/eventsbase/postfilter/ZPostFilterPalettes.h"

namespace vq {
namespace {

using Palette = std::array<std::uint8_t, 256>;

Palette BenchPalette(int seed) {
  Palette p{};
  for (int k = 0; k < 256; ++k) p[k] = std::uint8_t((k * (seed % 7 + 1)) / 2 + seed * 37 + (k * k * seed) / 511);
  return p;
}

std::vector<std::uint8_t> BenchBank(int rows) {
  std::vector<std::uint8_t> bank(std::size_t(rows) * 2);
  for (int r = 0; r < rows; ++r) {
    const std::size_t offset = bank.size();
    bank[2 * std::size_t(r)] = std::uint8_t(offset);
    bank[2 * std::size_t(r) + 1] = std::uint8_t(offset >> 8);
    const Palette p = BenchPalette(r);
    std::uint8_t deltas[256];
    for (int k = 0; k < 256; ++k) deltas[k] = std::uint8_t(p[k] - (k ? p[k - 1] : 0));
    for (int at = 0; at < 256; at += 127) {
      const int n = std::min(127, 256 - at);
      bank.push_back(std::uint8_t(n));
      bank.insert(bank.end(), deltas + at, deltas + at + n);
    }
    bank.push_back(0);
  }
  return bank;
}

struct BlendScene {
  explicit BlendScene(int n) : bank(BenchBank(72)), entries(std::size_t(n)), sets(std::size_t(n)) {
    cache.SetBank(bank.data(), bank.size());
    for (auto& row : defaults.PaletteRows) row = kPostFilterNoRow;
    defaults.MaskPaletteRow = kPostFilterNoRow;
    for (int i = 0; i < n; ++i) {
      ZPostFilterParameterSet& set = sets[std::size_t(i)];
      for (int r = 0; r < 36; ++r) set.PaletteRows[r] = std::uint16_t((i * 5 + r) % 72);
      set.MaskPaletteRow = kPostFilterNoRow;
      ZPostFilterSource& e = entries[std::size_t(i)];
      e.priority = EPriority(i % 4);
      e.fValue = 0.3f + 0.1f * float(i % 5);
      for (int c = 0; c < 8; ++c) e.fBlend[c] = 1.0f + float((i + c) % 3);
      e.pSet = &set;
      pointers.push_back(&e);
    }
    for (int r = 0; r < 72; ++r) {
      const Palette p = BenchPalette(r);
      palettes.emplace_back(Eigen::Map<const Eigen::Array<std::uint8_t, 256, 1>>(p.data()).cast<float>());
    }
  }
  std::vector<std::uint8_t> bank;
  ZPostFilterPaletteCache cache;
  std::vector<ZPostFilterSource> entries;
  std::vector<ZPostFilterParameterSet> sets;
  std::vector<const ZPostFilterSource*> pointers;
  ZPostFilterParameterSet defaults;
  std::vector<Eigen::Array<float, 256, 1>> palettes;
};

void BM_Blend(benchmark::State& state) {
  BlendScene scene(int(state.range(0)));
  auto out = std::make_unique<ZPostFilterBlendResult>();
  BlendPostFilter(scene.pointers, scene.defaults, scene.cache, *out);  // warm the cache
  for (auto _ : state) {
    BlendPostFilter(scene.pointers, scene.defaults, scene.cache, *out);
    benchmark::DoNotOptimize(out->palettes[3][8][255]);
  }
}
BENCHMARK(BM_Blend)->Arg(1)->Arg(8)->Arg(32);

void BM_EigenBlend(benchmark::State& state) {
  BlendScene scene(int(state.range(0)));
  std::uint8_t out[4][9][256];
  const Eigen::Array<float, 256, 1> identity = Eigen::Array<float, 256, 1>::LinSpaced(256, 0.0f, 255.0f);
  for (auto _ : state) {
    for (int g = 0; g < 4; ++g) {
      float remaining = 1.0f;
      Eigen::Array<float, 256, 1> result[9];
      for (auto& r : result) r.setZero();
      for (int priority = 3; priority >= 0; --priority) {
        float total = 0.0f, blend = 0.0f;
        for (const ZPostFilterSource* e : scene.pointers) {
          if (int(e->priority) != priority) continue;
          total += e->fValue;
          blend += e->fBlend[g];
        }
        if (total == 0.0f) continue;
        const float cover = std::min(total, 1.0f) * remaining;
        for (int p = 0; p < 9; ++p) {
          for (const ZPostFilterSource* e : scene.pointers) {
            if (int(e->priority) != priority) continue;
            result[p] += (cover * e->fBlend[g] / blend) * scene.palettes[e->pSet->PaletteRows[9 * g + p]];
          }
        }
        remaining -= cover;
      }
      for (int p = 0; p < 9; ++p) {
        result[p] += remaining * identity;
        Eigen::Map<Eigen::Array<std::uint8_t, 256, 1>> bytes(out[g][p]);
        bytes = result[p].min(255.0f).cast<std::uint8_t>();
      }
    }
    benchmark::DoNotOptimize(out[3][8][255]);
  }
}
BENCHMARK(BM_EigenBlend)->Arg(1)->Arg(8)->Arg(32);

void BM_CopyTables(benchmark::State& state) {
  std::vector<std::uint32_t> from(4 * 3 * 256, 7), to(4 * 3 * 256);
  for (auto _ : state) {
    std::uint32_t* src = from.data();
    std::uint32_t* dst = to.data();
    benchmark::DoNotOptimize(src);
    benchmark::DoNotOptimize(dst);
    std::memcpy(dst, src, to.size() * sizeof(std::uint32_t));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_CopyTables);

void BM_Unpack(benchmark::State& state) {
  const std::vector<std::uint8_t> bank = BenchBank(64);
  ZPostFilterPaletteCache cache;
  cache.SetBank(bank.data(), bank.size());
  std::uint8_t out[256];
  std::uint32_t row = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(cache.UnpackPalette(row, out));
    benchmark::DoNotOptimize(out[255]);
    row = (row + 1) & 63;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Unpack);

void BM_Lz4(benchmark::State& state) {
  std::vector<std::vector<char>> packed;
  for (int r = 0; r < 64; ++r) {
    const Palette p = BenchPalette(r);
    std::vector<char> buffer(std::size_t(LZ4_compressBound(256)));
    const int n = LZ4_compress_default(reinterpret_cast<const char*>(p.data()), buffer.data(), 256, int(buffer.size()));
    buffer.resize(std::size_t(n));
    packed.push_back(buffer);
  }
  char out[256];
  std::size_t row = 0;
  for (auto _ : state) {
    const std::vector<char>& in = packed[row];
    benchmark::DoNotOptimize(LZ4_decompress_safe(in.data(), out, int(in.size()), 256));
    benchmark::DoNotOptimize(out[255]);
    row = (row + 1) & 63;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Lz4);

}  // namespace
}  // namespace vq
