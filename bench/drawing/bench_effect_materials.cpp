// Building the effect layers of a set of materials over the project's effect files with a
// warm compiled-effect cache against a cold one, on the null device (no GLSL is compiled, so
// what is measured is the effect layer's own work: reading sources, compiling or reading the
// cache, making effects and finding techniques).
//
//   Layers    the Standard material's ZFill, Ambient, Lighting and ShadowMap layers for the
//             four mesh kinds with and without the "Specular" and blending switches (8 effects
//             of Standard20.fx at shader quality 2), the Sprites and StaticShadow layers: 34
//             layer descriptions, 10 effects. Each iteration is a fresh effect resource, as at
//             the start of a run: the sources are read again either way.
//   Cold      the cache folder is emptied before each iteration (not timed): every effect is
//             compiled and its cache file written.
//   Warm      the cache files are there and fresh: every effect is read from its cache file.
// Run from the checkout: build/bench/bench_effect_materials (VQ_SOURCE_DIR names another).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/drawing/_wintel/renderd3d/ZD3DSharedResources.h"
#include "engine/drawing/_wintel/renderd3d/ZDirect3DDevice.h"
#include "engine/drawing/_wintel/renderd3d/effects/ZRenderMaterialLayerD3DFX.h"
#include "engine/drawing/_wintel/renderd3d/effects/ZRenderMaterialResourceD3DFX.h"
#include "engine/drawing/material/ZRenderMaterialSubClass.h"
#include "engine/system/_wintel/ZSysFileWintel.h"
#include "platform/d3d9/null/NullDevice.h"

namespace {

using namespace vq;
namespace fs = std::filesystem;

// A layer description ("NAME", "PATH", "IDEN") as material data carries it.
class Descriptions {
 public:
  void Add(const std::string& name, const std::string& path, const std::string& identifier) {
    for (const std::string* text : {&name, &path, &identifier}) m_Strings.push_back(*text);
  }
  // Lays the records out; the parameters stay valid while this lives.
  void Finish() {
    std::vector<std::uint32_t> stringAt;
    for (const std::string& s : m_Strings) {
      stringAt.push_back(Size());
      m_Bytes.insert(m_Bytes.end(), s.begin(), s.end());
      m_Bytes.push_back(0);
      while (m_Bytes.size() % 4) m_Bytes.push_back(0);
    }
    const std::uint32_t names[3] = {MakeFourCC("NAME"), MakeFourCC("PATH"), MakeFourCC("IDEN")};
    std::vector<std::uint32_t> listAt;
    for (std::size_t d = 0; d < m_Strings.size() / 3; ++d) {
      listAt.push_back(Size());
      for (int k = 0; k < 3; ++k) {
        Put(names[k]);
        Put(stringAt[d * 3 + std::size_t(k)]);
        Put(std::uint32_t(m_Strings[d * 3 + std::size_t(k)].size() + 1));
        Put(1);
      }
    }
    m_Roots.clear();
    for (std::uint32_t at : listAt) {
      m_Roots.push_back(Size());
      Put(MakeFourCC("LAYE"));
      Put(at);
      Put(3);
      Put(3);
    }
    m_Data = std::make_unique<ZRenderMaterialData>(m_Bytes.data(), Size());
  }
  std::size_t Count() const { return m_Roots.size(); }
  ZRenderMaterialParam Get(std::size_t i) const { return ZRenderMaterialParam(m_Data.get(), m_Roots[i]); }

 private:
  std::uint32_t Size() const { return std::uint32_t(m_Bytes.size()); }
  void Put(std::uint32_t v) {
    for (int i = 0; i < 4; ++i) m_Bytes.push_back(std::uint8_t(v >> (8 * i)));
  }
  std::vector<std::string> m_Strings;
  std::vector<std::uint8_t> m_Bytes;
  std::vector<std::uint32_t> m_Roots;
  std::unique_ptr<ZRenderMaterialData> m_Data;
};

class BenchSubClass : public ZRenderMaterialSubClass {
 public:
  BenchSubClass(std::uint16_t type, std::uint16_t sub) : ZRenderMaterialSubClass("bench", nullptr, type, sub, 0, 0) {}
  int DrawObjects(ZRenderMaterialInstance&, ZRenderObjectInstance* const*, int, ZMaterialDrawContext&) override {
    return 0;
  }
  ZRenderMaterialInstance* CreateInstance(const ZRenderMaterialRecord&, std::string&) override { return nullptr; }
  ZRenderObject* CreateRenderObject(PrimRef, ZRenderMaterialInstance&) override { return nullptr; }
};

struct Request {
  std::unique_ptr<BenchSubClass> sub;
  std::vector<ZMaterialSwitchD3D> switches;
  std::size_t description;
};

struct Setup {
  ZSysFileWintel files;
  d3d9::Direct3D* d3d = nullptr;
  d3d9::Device* device = nullptr;
  ZDirect3DDevice* manager = nullptr;
  ZD3DSharedResources* shared = nullptr;
  Descriptions descriptions;
  std::vector<Request> requests;
  std::string shaders, cache;

  Setup() {
    const char* root = std::getenv("VQ_SOURCE_DIR");
    shaders = std::string(root ? root : ".") + "/demo/Shaders/PC/FX";
    cache = (fs::temp_directory_path() / ("vq-bench-fx-" + std::to_string(getpid()))).string();
    d3d = d3d9::CreateNullDirect3D(std::make_shared<d3d9::NullScript>());
    d3d9::PresentParameters pp;
    d3d->CreateDevice(0, d3d9::DeviceType::Hal, nullptr, 0, &pp, &device);
    manager = new ZDirect3DDevice(device);
    manager->AddRef();
    shared = ZD3DSharedResources::CreateSharedResources();
    shared->m_lShaderQuality = 2;
    for (const char* layer : {"ZFill", "Ambient", "Lighting", "ShadowMap"}) descriptions.Add(layer, "Standard", layer);
    descriptions.Add("Ambient", "Sprites", "Sprites");
    descriptions.Add("Ambient", "StaticShadow", "StaticShadow");
    descriptions.Finish();
    for (std::uint16_t kind = 0; kind < 4; ++kind)
      for (bool on : {false, true})
        for (std::size_t d = 0; d < 4; ++d)
          requests.push_back({std::make_unique<BenchSubClass>(8, kind), {{"Specular", on}, {"BlendEnabled", on}}, d});
    requests.push_back({std::make_unique<BenchSubClass>(2, 1), {}, 4});
    requests.push_back({std::make_unique<BenchSubClass>(8, 0), {{"BlendEnabled", true}}, 5});
  }
  ~Setup() {
    ZD3DSharedResources::DestroySharedResources();
    manager->Release();
    device->Release();
    d3d->Release();
    fs::remove_all(cache);
  }
  // Every layer on a fresh resource; the number made.
  std::size_t BuildAll(ZRenderMaterialResourceD3DFX::Stats* stats) {
    ZRenderMaterialResourceD3DFX resource(shared);
    resource.SetDevice(manager);
    resource.SetShaderFolder(shaders);
    resource.SetCacheFolder(cache);
    std::size_t made = 0;
    for (Request& r : requests)
      if (resource.MakeLayer(r.sub.get(), r.switches, descriptions.Get(r.description))) ++made;
    if (stats) *stats = resource.GetStats();
    return made;
  }
};

Setup& TheSetup() {
  static Setup setup;
  return setup;
}

void Report(benchmark::State& state, const ZRenderMaterialResourceD3DFX::Stats& stats, std::size_t made) {
  state.counters["layers"] = double(made);
  state.counters["compiles"] = double(stats.compiles);
  state.counters["cacheLoads"] = double(stats.cacheLoads);
}

void BM_LayersColdCache(benchmark::State& state) {
  Setup& s = TheSetup();
  ZRenderMaterialResourceD3DFX::Stats stats;
  std::size_t made = 0;
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(s.cache);
    state.ResumeTiming();
    made = s.BuildAll(&stats);
    benchmark::DoNotOptimize(made);
  }
  Report(state, stats, made);
}
BENCHMARK(BM_LayersColdCache)->Unit(benchmark::kMillisecond);

void BM_LayersWarmCache(benchmark::State& state) {
  Setup& s = TheSetup();
  s.BuildAll(nullptr);  // fills the cache
  ZRenderMaterialResourceD3DFX::Stats stats;
  std::size_t made = 0;
  for (auto _ : state) {
    made = s.BuildAll(&stats);
    benchmark::DoNotOptimize(made);
  }
  Report(state, stats, made);
}
BENCHMARK(BM_LayersWarmCache)->Unit(benchmark::kMillisecond);

}  // namespace
