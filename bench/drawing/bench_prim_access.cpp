// Reading a mesh's vertices through the mesh accessor against a plain strided copy.
//
// One Standard mesh of 65,536 40-byte vertices in installed prim data (written by the prim data
// writer, installed in the prim control). Accessor: GetPositions / GetNormals / GetTexCoords
// over the whole mesh on a locked accessor (the range and lock checks once per call, normals
// unpacked from their packed directions). Plain: the same fields copied with a loop over the
// same vertex bytes at stride 40 (memcpy of 12 or 8 bytes a vertex; normals unpacked with the
// same arithmetic inline). Both write the same output arrays, one thread each; each side reads
// back one output value per run. The floor is memory bandwidth: the mesh is 2.5 MiB, read once.
// Run: build/bench/bench_prim_access --benchmark_min_time=0.2
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "engine/drawing/_wintel/renderd3d/primaccess/ZPrimAccessMaterialsD3D.h"
#include "engine/drawing/_wintel/renderd3d/primaccess/ZPrimAccessMeshD3D.h"
#include "engine/drawing/prim/ZPrimControlWintel.h"
#include "engine/drawing/prim/ZPrimDataWriter.h"
#include "engine/drawing/prim/ZPrimRefs.h"

namespace {

using namespace vq;

constexpr int kVertices = 65536;

struct Mesh {
  ZPrimControlWintel prims;
  ZPrimAccessMaterialsD3D materials;
  PrimRef handle = 0;
  const std::uint8_t* vertices = nullptr;

  Mesh() {
    ZPrimDataWriter writer;
    ZPrimDataWriter::MeshDesc desc;
    desc.materialId = 1;
    desc.vertexCount = kVertices;
    desc.vertices.resize(std::size_t(kVertices) * kLayoutStandard.size);
    for (int i = 0; i < kVertices; ++i) {
      std::uint8_t* v = desc.vertices.data() + std::size_t(i) * kLayoutStandard.size;
      const float p[3] = {float(i), float(i & 255), -float(i)};
      std::memcpy(v, p, 12);
      const std::uint32_t n = PackDirection(0.0f, 1.0f, 0.0f);
      std::memcpy(v + 12, &n, 4);
      const float uv[2] = {float(i & 15) / 16, float(i >> 8) / 256};
      std::memcpy(v + 20, uv, 8);
    }
    desc.indices = {0, 1, 2};
    handle = writer.AddMesh(desc);
    const std::vector<std::uint8_t> file = writer.Write();
    prims.InstallPrimData(file, file.size() + primdata::kDynamicReserve);
    materials.Set(1, ZMeshAccessKind::kStandard);
    SetPrimAccessMaterials(&materials);
  }
  ~Mesh() { SetPrimAccessMaterials(nullptr); }
};

Mesh& TheMesh() {
  static Mesh mesh;
  return mesh;
}

ZPrimAccessMesh* Open() {
  PrimRef h = TheMesh().handle;
  auto* access = static_cast<ZPrimAccessMesh*>(CreatePrimAccess(&h));
  access->Lock(ZPrimAccess::kLockRead);
  TheMesh().vertices = access->GetVertexData();
  return access;
}

void Accessor_Positions(benchmark::State& state) {
  ZPrimAccessMesh* access = Open();
  std::vector<float> out(3 * kVertices);
  for (auto _ : state) {
    access->GetPositions(0, kVertices, out.data());
    benchmark::DoNotOptimize(out[3 * (kVertices - 1)]);
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * kVertices * 12);
  access->Unlock();
  access->Release();
}

void Plain_Positions(benchmark::State& state) {
  ZPrimAccessMesh* access = Open();
  const std::uint8_t* v = TheMesh().vertices;
  std::vector<float> out(3 * kVertices);
  for (auto _ : state) {
    for (int i = 0; i < kVertices; ++i) std::memcpy(&out[3 * i], v + std::size_t(i) * 40, 12);
    benchmark::DoNotOptimize(out[3 * (kVertices - 1)]);
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * kVertices * 12);
  access->Unlock();
  access->Release();
}

void Accessor_Normals(benchmark::State& state) {
  ZPrimAccessMesh* access = Open();
  std::vector<float> out(3 * kVertices);
  for (auto _ : state) {
    access->GetNormals(0, kVertices, out.data());
    benchmark::DoNotOptimize(out[3 * (kVertices - 1)]);
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * kVertices * 4);
  access->Unlock();
  access->Release();
}

void Plain_Normals(benchmark::State& state) {
  ZPrimAccessMesh* access = Open();
  const std::uint8_t* v = TheMesh().vertices;
  std::vector<float> out(3 * kVertices);
  for (auto _ : state) {
    for (int i = 0; i < kVertices; ++i) {
      std::uint32_t n;
      std::memcpy(&n, v + std::size_t(i) * 40 + 12, 4);
      out[3 * i] = float((n >> 16) & 255) * (2.0f / 255.0f) - 1.0f;
      out[3 * i + 1] = float((n >> 8) & 255) * (2.0f / 255.0f) - 1.0f;
      out[3 * i + 2] = float(n & 255) * (2.0f / 255.0f) - 1.0f;
    }
    benchmark::DoNotOptimize(out[3 * (kVertices - 1)]);
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * kVertices * 4);
  access->Unlock();
  access->Release();
}

void Accessor_TexCoords(benchmark::State& state) {
  ZPrimAccessMesh* access = Open();
  std::vector<float> out(2 * kVertices);
  for (auto _ : state) {
    access->GetTexCoords(0, kVertices, out.data());
    benchmark::DoNotOptimize(out[2 * (kVertices - 1)]);
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * kVertices * 8);
  access->Unlock();
  access->Release();
}

void Plain_TexCoords(benchmark::State& state) {
  ZPrimAccessMesh* access = Open();
  const std::uint8_t* v = TheMesh().vertices;
  std::vector<float> out(2 * kVertices);
  for (auto _ : state) {
    for (int i = 0; i < kVertices; ++i) std::memcpy(&out[2 * i], v + std::size_t(i) * 40 + 20, 8);
    benchmark::DoNotOptimize(out[2 * (kVertices - 1)]);
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * kVertices * 8);
  access->Unlock();
  access->Release();
}

BENCHMARK(Accessor_Positions);
BENCHMARK(Plain_Positions);
BENCHMARK(Accessor_Normals);
BENCHMARK(Plain_Normals);
BENCHMARK(Accessor_TexCoords);
BENCHMARK(Plain_TexCoords);

}  // namespace

BENCHMARK_MAIN();
