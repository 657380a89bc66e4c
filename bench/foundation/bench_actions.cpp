// Action evaluation per frame: every defined action of the default bindings is asked
// through its handle against a fake input state, as game code does each frame. The
// second benchmark measures the name look-up a handle repeats after the map changed;
// the third is the same look-up through a hash map, for scale. Then the cost of building
// maps: one script of N actions in one group (every tenth refers to the one before it
// through get), and a new manager per scene with the defaults and a user binding file of
// 2,000 actions. Items are actions: the time per action is the inverse of items_per_second.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/system/input/ZActionHandle.h"
#include "engine/system/input/ZActionManager.h"
#include "engine/system/input/ZSysInput.h"

namespace {

using namespace vq;

struct Scene {
  Scene() {
    input.SetClock([](void* u) { return *static_cast<std::int32_t*>(u); }, &now);
    input.AddDevice(std::make_unique<ZKeyboardDevice>());
    input.AddDevice(std::make_unique<ZMouseDevice>());
    input.AddDevice(std::make_unique<ZGameControlDevice>());
    manager = std::make_unique<ZActionManager>();
    CollectActions(&manager->GetRoot());
    for (const std::string& name : names) handles.emplace_back(name.c_str());
    // A few controls held and recently changed, so triggers do real comparisons.
    ZInputDevice* kb = input.GetDevice(0);
    for (int key : {17, 30, 42, 57}) kb->SetControlState(key, 1, now - 50);
    input.GetDevice(1)->SetControlState(0, 1, now - 10);
    input.GetDevice(2)->SetAxisValue(0, 0.5f);
  }
  void CollectActions(ZActionMapTree* node) {
    for (ZActionMapTree* c = node->m_pFirstChild; c; c = c->m_pNextSibling) {
      if (c->m_uKind == ZActionMapTree::kGroup) CollectActions(c);
      else names.push_back(c->GetName());
    }
  }
  std::int32_t now = 100000;
  ZSysInput input;
  std::unique_ptr<ZActionManager> manager;
  std::vector<std::string> names;
  std::vector<ZActionHandle> handles;
};

void BM_EvaluateEveryAction(benchmark::State& state) {
  Scene scene;
  float sink = 0;
  for (auto _ : state) {
    scene.now += 33;
    for (ZActionHandle& h : scene.handles) sink += h.IsActive() ? 1.0f : h.GetValue();
  }
  benchmark::DoNotOptimize(sink);
  state.counters["actions"] = static_cast<double>(scene.handles.size());
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(scene.handles.size()));
}
BENCHMARK(BM_EvaluateEveryAction);

void BM_ResolveAfterMapChange(benchmark::State& state) {
  Scene scene;
  for (auto _ : state) {
    scene.manager->ParseScript("");  // raises the generation
    for (ZActionHandle& h : scene.handles) benchmark::DoNotOptimize(h.Resolve());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(scene.handles.size()));
}
BENCHMARK(BM_ResolveAfterMapChange);

void BM_HashMapLookup(benchmark::State& state) {
  Scene scene;
  std::unordered_map<std::string, ZActionMapTree*> map;
  for (const std::string& n : scene.names) map.emplace(n, scene.manager->FindAction(n.c_str()));
  for (auto _ : state)
    for (const std::string& n : scene.names) benchmark::DoNotOptimize(map.find(n));
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(scene.names.size()));
}
BENCHMARK(BM_HashMapLookup);

// "G={A0=tap(kb,a);A1=hold(kb,b);...;};" with every tenth action "Ai=& get(Ai-1) hold(kb,c);".
std::string LargeScript(int actions) {
  std::string text = "G={";
  for (int i = 0; i < actions; ++i) {
    const std::string name = "A" + std::to_string(i);
    if (i % 10 == 9)
      text += name + "=& get(A" + std::to_string(i - 1) + ") hold(kb,c);";
    else
      text += name + (i % 2 ? "=hold(kb,b);" : "=tap(kb,a);");
  }
  return text + "};";
}

void BM_ParseScript(benchmark::State& state) {
  Scene scene;
  const std::string text = LargeScript(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    ZActionManager manager(false);
    benchmark::DoNotOptimize(manager.ParseScript(text.c_str()));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ParseScript)->Arg(1000)->Arg(8000)->Arg(32000)->Arg(128000)->Unit(benchmark::kMillisecond);

// What a scene load pays for its action map: the defaults and the player's binding file.
void BM_ManagerPerScene(benchmark::State& state) {
  Scene scene;
  const std::string path =
      (std::filesystem::temp_directory_path() / ("vq_bench_bindings_" + std::to_string(::getpid()) + ".cfg"))
          .string();
  const std::string text = "<Settings>\n<Controls>\n" + LargeScript(2000) + "\n</Controls>\n</Settings>\n";
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }
  ZActionManager::SetUserBindingFile(path.c_str());
  scene.manager.reset();
  for (auto _ : state) {
    ZActionManager manager;
    benchmark::DoNotOptimize(manager.FindAction("A1999"));
  }
  ZActionManager::SetUserBindingFile(nullptr);
  std::remove(path.c_str());
  state.SetItemsProcessed(state.iterations() * 2000);
}
BENCHMARK(BM_ManagerPerScene)->Unit(benchmark::kMicrosecond);

}  // namespace
