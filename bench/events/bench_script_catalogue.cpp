// Script message catalogue look-up (name -> id) against std::unordered_map<std::string,
// std::uint16_t> holding the same 831 names. Both sides get the same C strings: fresh copies
// of the catalogue names (hits) and names that are not in it (misses: each name with one more
// letter, and each name with its last letter dropped), in one shuffled order. The map is asked
// through a transparent hash with a std::string_view, so no look-up allocates on either side;
// building the view costs the map side a strlen that the catalogue's hash loop does inline.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/zstdlib/zscriptc/ZScriptCatalogue.h"

namespace {

using namespace vq;

struct CatalogueNames {
  std::vector<std::string> hits, misses;
  CatalogueNames() {
    for (int id = kFirstCatalogueMessageId; id <= kLastCatalogueMessageId; ++id) {
      const std::string name = GetCatalogueMessageName(static_cast<std::uint32_t>(id));
      hits.emplace_back(name.data(), name.size());
      misses.push_back(name + "s");
      misses.push_back(name.substr(0, name.size() - 1));
    }
    // A dropped last letter can leave another catalogue name ("m01_nexttourpoint" and the like).
    std::erase_if(misses, [](const std::string& s) { return FindCatalogueMessage(s.c_str()) != 0; });
    std::shuffle(hits.begin(), hits.end(), std::mt19937(3));
    std::shuffle(misses.begin(), misses.end(), std::mt19937(4));
  }
};

const CatalogueNames& Names() {
  static const CatalogueNames names;
  return names;
}

struct ViewHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
using NameMap = std::unordered_map<std::string, std::uint16_t, ViewHash, std::equal_to<>>;

template <class Lookup>
void RunLookups(benchmark::State& state, Lookup&& lookup, bool hits) {
  const auto& keys = hits ? Names().hits : Names().misses;
  std::size_t i = 0;
  std::uint64_t sum = 0;
  for (auto _ : state) {
    sum += lookup(keys[i].c_str());
    if (++i == keys.size()) i = 0;
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations());
}

void BM_Catalogue(benchmark::State& state, bool hits) {
  RunLookups(state, [](const char* name) { return FindCatalogueMessage(name); }, hits);
}

void BM_UnorderedMap(benchmark::State& state, bool hits) {
  NameMap map;
  for (int id = kFirstCatalogueMessageId; id <= kLastCatalogueMessageId; ++id)
    map.emplace(GetCatalogueMessageName(static_cast<std::uint32_t>(id)), static_cast<std::uint16_t>(id));
  RunLookups(
      state,
      [&](const char* name) -> std::uint16_t {
        const auto it = map.find(std::string_view(name));
        return it == map.end() ? 0 : it->second;
      },
      hits);
}

BENCHMARK_CAPTURE(BM_Catalogue, hits, true);
BENCHMARK_CAPTURE(BM_UnorderedMap, hits, true);
BENCHMARK_CAPTURE(BM_Catalogue, misses, false);
BENCHMARK_CAPTURE(BM_UnorderedMap, misses, false);

}  // namespace
