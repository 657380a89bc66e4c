// Scene package reading for generated scenes of 10,000 and 50,000 geoms (rooms of 50 objects,
// each with a position): the engine's unpacking of the packed geom data (a whole-buffer decode
// that sets up its decoder per call) against libdeflate's decoder called directly with one
// decoder kept for every run (the limit; both sides allocate their destination block and check
// the size), and checking the whole package (unpack, geom data,
// property stream walk) to show how the checks grow with the geom count.
#include <benchmark/benchmark.h>
#include <libdeflate.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/basic/ZByteOrder.h"
#include "engine/enginedata/ZScenePackage.h"
#include "engine/enginedata/ZScenePackageWriter.h"
#include "engine/geomsbase/ZGeomClassRegistry.h"

namespace {

using namespace vq;

const ZScenePackageFiles& Package(int geoms) {
  static ZScenePackageFiles cache[2];
  static bool made[2] = {};
  const int slot = geoms > 10000 ? 1 : 0;
  if (!made[slot]) {
    FinaliseSceneClassRegistries();
    ZSceneDesc scene;
    int n = 0;
    while (n < geoms) {
      ZSceneGeomDesc room;
      room.name = "Room" + std::to_string(n);
      room.classConstant = 0x100021;
      ++n;
      for (int i = 0; i < 50 && n < geoms; ++i, ++n) {
        ZSceneGeomDesc object;
        object.name = "Object" + std::to_string(n);
        object.classConstant = 0x200002;
        ZSceneProperty position;
        position.name = "Position";
        position.type = ZSceneProperty::kVec3;
        position.vec[0] = float(i);
        object.properties.push_back(position);
        room.children.push_back(std::move(object));
      }
      scene.geoms.push_back(std::move(room));
    }
    std::string error;
    if (!WriteScenePackageFiles("bench", scene, cache[slot], error)) std::abort();
    made[slot] = true;
  }
  return cache[slot];
}

void BM_UnpackGeoms_Engine(benchmark::State& state) {
  const std::vector<std::uint8_t>& gms = Package(int(state.range(0))).Get(ZSceneDataKind::kGms);
  std::string error;
  for (auto _ : state) {
    ZSceneBlock block;
    if (!UnpackSceneFile(gms.data(), gms.size(), block, error)) state.SkipWithError(error.c_str());
    benchmark::DoNotOptimize(block.Data()[block.Size() / 2]);
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * LoadLE32(gms.data()));
}

void BM_UnpackGeoms_Libdeflate(benchmark::State& state) {
  const std::vector<std::uint8_t>& gms = Package(int(state.range(0))).Get(ZSceneDataKind::kGms);
  const std::uint32_t unpacked = LoadLE32(gms.data());
  const std::uint32_t packed = LoadLE32(gms.data() + 4);
  libdeflate_decompressor* d = libdeflate_alloc_decompressor();
  for (auto _ : state) {
    ZSceneBlock block;
    block.Allocate(unpacked);
    std::size_t got = 0;
    if (libdeflate_deflate_decompress(d, gms.data() + 9, packed, block.Data(), unpacked, &got) !=
            LIBDEFLATE_SUCCESS ||
        got != unpacked)
      state.SkipWithError("libdeflate refused the payload");
    benchmark::DoNotOptimize(block.Data()[block.Size() / 2]);
  }
  libdeflate_free_decompressor(d);
  state.SetBytesProcessed(std::int64_t(state.iterations()) * unpacked);
}

void BM_CheckPackage(benchmark::State& state) {
  const ZScenePackageFiles& files = Package(int(state.range(0)));
  std::string error;
  for (auto _ : state) {
    ZScenePackage package;
    if (!package.Open("bench", files, error)) state.SkipWithError(error.c_str());
    benchmark::DoNotOptimize(package.View().GeomCount());
  }
  state.SetItemsProcessed(std::int64_t(state.iterations()) * state.range(0));
}

BENCHMARK(BM_UnpackGeoms_Engine)->Arg(10000)->Arg(50000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UnpackGeoms_Libdeflate)->Arg(10000)->Arg(50000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CheckPackage)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);

}  // namespace
