// Prim data: installing and compacting a 64 MB prim file (16,384 mesh blocks of 4 KB behind one
// small model, stored in shuffled order), against memcpy and memmove of the same bytes.
//
// Install: the scene load copies the entry into the prim block, checks and compacts it (no
// pending release: the block stays) and installs it; the anchor is memcpy of the file into the
// same block. Compact: with one model released, every live block moves down to close the gap
// (in the order the file stores them); the anchor is one memmove of the whole file by the
// released model's bytes. Both sides work on the same buffer, restored outside the timing.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "engine/drawing/prim/ZPrimControlWintel.h"
#include "engine/drawing/prim/ZPrimDataWriter.h"

namespace vq {
namespace {

constexpr std::size_t kBlocks = 16384;
constexpr std::size_t kBlockBytes = 4096;

struct File {
  std::vector<std::uint8_t> bytes;
  PrimRef released = 0;  // a small model whose release frees one block
  std::size_t releasedBytes = 0;
};

const File& PrimFile() {
  static const File file = [] {
    File f;
    ZPrimDataWriter w;
    for (std::size_t i = 0; i < kBlocks; ++i) w.Add(std::vector<std::uint8_t>(kBlockBytes, std::uint8_t(i)));
    ZPrimDataWriter::ModelDesc model;
    f.released = w.AddModel(model);
    f.releasedBytes = primdata::model::kRecordSize;
    w.SetOrder(ZPrimDataWriter::Order::kShuffled, 1);
    f.bytes = w.Write();
    return f;
  }();
  return file;
}

void SetBytes(benchmark::State& state, std::size_t bytes) {
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bytes));
}

void BM_InstallPrimData(benchmark::State& state) {
  const File& file = PrimFile();
  ZPrimControlWintel prims;
  for (auto _ : state) {
    std::vector<std::uint8_t> block;
    block.reserve(file.bytes.size() + primdata::kDynamicReserve);
    block.assign(file.bytes.begin(), file.bytes.end());
    const std::size_t used = prims.CompactPrimData(block, block.size());
    benchmark::DoNotOptimize(prims.InstallPrimData(std::move(block), used + primdata::kDynamicReserve));
    state.PauseTiming();
    prims.Clear();
    state.ResumeTiming();
  }
  SetBytes(state, file.bytes.size());
}

void BM_InstallMemcpy(benchmark::State& state) {
  const File& file = PrimFile();
  for (auto _ : state) {
    std::vector<std::uint8_t> block;
    block.reserve(file.bytes.size() + primdata::kDynamicReserve);
    block.resize(file.bytes.size());
    std::memcpy(block.data(), file.bytes.data(), file.bytes.size());
    benchmark::DoNotOptimize(block.data());
    benchmark::ClobberMemory();
  }
  SetBytes(state, file.bytes.size());
}

void BM_CompactPrimData(benchmark::State& state) {
  const File& file = PrimFile();
  ZPrimControlWintel prims;
  std::vector<std::uint8_t> block = file.bytes;
  block.reserve(file.bytes.size() + primdata::kDynamicReserve);
  for (auto _ : state) {
    state.PauseTiming();
    std::memcpy(block.data(), file.bytes.data(), file.bytes.size());
    block.resize(file.bytes.size());
    prims.ReleaseHandle(file.released);
    state.ResumeTiming();
    benchmark::DoNotOptimize(prims.CompactPrimData(block, block.size()));
  }
  SetBytes(state, file.bytes.size());
}

void BM_CompactMemmove(benchmark::State& state) {
  const File& file = PrimFile();
  std::vector<std::uint8_t> block = file.bytes;
  for (auto _ : state) {
    state.PauseTiming();
    std::memcpy(block.data(), file.bytes.data(), file.bytes.size());
    state.ResumeTiming();
    std::memmove(block.data(), block.data() + file.releasedBytes, block.size() - file.releasedBytes);
    benchmark::DoNotOptimize(block.data());
    benchmark::ClobberMemory();
  }
  SetBytes(state, file.bytes.size());
}

BENCHMARK(BM_InstallPrimData)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_InstallMemcpy)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CompactPrimData)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CompactMemmove)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace vq
