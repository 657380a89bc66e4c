// Scene handles, class tests and event memory against their usual rivals.
//
//   Resolve*   one stream of random handles, half of them stale (their slot reused or freed),
//              resolved to a pointer or null: the geom buffer (ZGEOMREF) and the event buffer
//              (ZEVENTREF) against std::unordered_map and absl::flat_hash_map keyed by the
//              handle (holding the live handles only) and a plain std::vector indexed by the
//              handle (null for stale ones) — the limit. Each side sums what it found; the
//              stream is walked in order, and again with each position depending on the last
//              answer.
//   KindOf*    the class test of one class over geoms of a five-level hierarchy with siblings:
//              IsKindOf (a virtual call, an AND and a compare) against dynamic_cast.
//   Churn*     create/delete of mixed sizes (64 to 1000 bytes) over 1024 live places: the event
//              buffer's memory against std::pmr::unsynchronized_pool_resource (memory only, the
//              same work), and whole events (handle, lists, constructor) for reference.
// One thread each.
#include <absl/container/flat_hash_map.h>
#include <benchmark/benchmark.h>

#include <memory>
#include <memory_resource>
#include <random>
#include <unordered_map>
#include <vector>

#include "engine/enginedata/scene/ZSceneContext.h"
#include "engine/geomsbase/events/ZEventBase.h"
#include "engine/geomsbase/buffers/ZEventBuffer.h"
#include "engine/geomsbase/geoms/ZGEOM.h"
#include "engine/geomsbase/buffers/ZGeomBuffer.h"

namespace vq {
namespace {

// A five-level class tree under ZGEOM, with a sibling at every level.
#define BENCH_CLASS(Name, Base)                                               \
  class Name : public Base {                                                  \
    VQ_GEOM_CLASS(Name)                                                       \
   public:                                                                    \
    void UpdateBounds() override { m_pBaseGeom->UpdateBoundsFromPrim(true); } \
  };
BENCH_CLASS(BenchL1, ZGEOM)
BENCH_CLASS(BenchL1b, ZGEOM)
BENCH_CLASS(BenchL2, BenchL1)
BENCH_CLASS(BenchL2b, BenchL1)
BENCH_CLASS(BenchL3, BenchL2)
BENCH_CLASS(BenchL3b, BenchL2)
BENCH_CLASS(BenchL4, BenchL3)
BENCH_CLASS(BenchL4b, BenchL3)
#undef BENCH_CLASS

#define BENCH_ENTRY(Name, Base, Constant)                                                  \
  ZGeomClassEntry s_##Name(Constant, ZGeomClassInfo(#Name, sizeof(Name), #Base, Constant), \
                           &CreateGeomOfClass<Name>);                                      \
  ZGeomClassEntry& Name::StaticClassEntry() { return s_##Name; }
BENCH_ENTRY(BenchL1, ZGEOM, 0x7D000001)
BENCH_ENTRY(BenchL1b, ZGEOM, 0x7D000002)
BENCH_ENTRY(BenchL2, BenchL1, 0x7D000003)
BENCH_ENTRY(BenchL2b, BenchL1, 0x7D000004)
BENCH_ENTRY(BenchL3, BenchL2, 0x7D000005)
BENCH_ENTRY(BenchL3b, BenchL2, 0x7D000006)
BENCH_ENTRY(BenchL4, BenchL3, 0x7D000007)
BENCH_ENTRY(BenchL4b, BenchL3, 0x7D000008)
#undef BENCH_ENTRY

constexpr std::uint32_t kRecords = 8192;
constexpr int kLookups = 1 << 16;

// One scene for all benchmarks.
struct Scene {
  Scene() {
    FinaliseSceneClassRegistries();
    context = std::make_unique<ZSceneContext>();
    buffer = std::make_unique<ZGeomBuffer>(kRecords * kBaseGeomStride, 0x100000, 0x1000, 0x100000);
  }
  std::unique_ptr<ZSceneContext> context;
  std::unique_ptr<ZGeomBuffer> buffer;
};

Scene& GetScene() {
  static Scene scene;
  return scene;
}

// Handles of both kinds: every slot used twice (generation 0 freed, generation 1 live for
// half of them), so half of the stream is stale.
struct HandleSet {
  std::vector<std::uint32_t> stream;  // the handles looked up, in order
  std::vector<std::pair<std::uint32_t, void*>> live;
  std::uint32_t maxHandle = 0;
};

template <class Make, class Free, class RefOf>
HandleSet MakeHandles(std::uint32_t count, Make make, Free free, RefOf refOf) {
  HandleSet set;
  std::vector<void*> first;
  for (std::uint32_t i = 0; i < count; ++i) first.push_back(make());
  std::vector<std::uint32_t> stale;
  for (void* p : first) {
    stale.push_back(refOf(p));
    free(p);
  }
  for (std::uint32_t i = 0; i < count; ++i) {
    void* p = make();
    const std::uint32_t ref = refOf(p);
    if (i % 2 == 0) {
      set.live.push_back({ref, p});
    } else {
      stale.push_back(ref);
      free(p);
    }
  }
  std::mt19937 rng(7);
  for (int i = 0; i < kLookups; ++i) {
    const bool live = rng() & 1;
    const std::uint32_t ref = live ? set.live[rng() % set.live.size()].first : stale[rng() % stale.size()];
    set.stream.push_back(ref);
    set.maxHandle = std::max(set.maxHandle, ref);
  }
  for (auto& [ref, p] : set.live) set.maxHandle = std::max(set.maxHandle, ref);
  return set;
}

const HandleSet& GeomHandles() {
  static HandleSet set = [] {
    ZGeomBuffer& b = *GetScene().buffer;
    return MakeHandles(
        kRecords, [&] { return static_cast<void*>(b.AllocRecord()); },
        [&](void* p) { b.FreeRecord(static_cast<ZBaseGeom*>(p)); },
        [&](void* p) { return b.GetRefFromBaseGeom(static_cast<ZBaseGeom*>(p)); });
  }();
  return set;
}

const HandleSet& EventHandles() {
  static HandleSet set = [] {
    GetScene();
    return MakeHandles(
        kEventSlots,
        [] {
          return static_cast<void*>(new (ZSourceTag{__FILE__, __LINE__}) ZEventBase());
        },
        [](void* p) { DeleteEvent(static_cast<ZEventBase*>(p)); },
        [](void* p) { return static_cast<ZEventBase*>(p)->GetRef(); });
  }();
  return set;
}

// Range 1 of the Resolve benchmarks: 0 looks the stream up in order (throughput); 1 makes the
// next position depend on the last answer, as a walk over references does (latency).
template <class Lookup>
void RunLookups(benchmark::State& state, const HandleSet& set, Lookup lookup) {
  const bool dependent = state.range(1) != 0;
  for (auto _ : state) {
    std::uintptr_t found = 0;
    if (dependent) {
      std::uint32_t at = 0;
      for (int i = 0; i < kLookups; ++i) {
        const auto p = reinterpret_cast<std::uintptr_t>(lookup(set.stream[at]));
        found += p;
        at = (at + 1 + (p != 0)) & (kLookups - 1);
      }
    } else {
      for (std::uint32_t ref : set.stream) found += reinterpret_cast<std::uintptr_t>(lookup(ref));
    }
    benchmark::DoNotOptimize(found);
  }
  state.SetItemsProcessed(state.iterations() * std::int64_t(set.stream.size()));
}

const HandleSet& Handles(int kind) { return kind == 0 ? GeomHandles() : EventHandles(); }

void ResolveSceneBuffer(benchmark::State& state) {
  if (state.range(0) == 0) {
    const ZGeomBuffer& b = *GetScene().buffer;
    RunLookups(state, GeomHandles(), [&](std::uint32_t ref) { return b.GetBaseGeom(ref); });
  } else {
    const ZEventBuffer& e = GetScene().buffer->Events();
    const HandleSet& set = EventHandles();
    RunLookups(state, set, [&](std::uint32_t ref) { return e.GetEvent(ref); });
  }
}

void ResolveUnorderedMap(benchmark::State& state) {
  const HandleSet& set = Handles(int(state.range(0)));
  std::unordered_map<std::uint32_t, void*> map(set.live.begin(), set.live.end());
  RunLookups(state, set, [&](std::uint32_t ref) {
    auto it = map.find(ref);
    return it == map.end() ? nullptr : it->second;
  });
}

void ResolveFlatHashMap(benchmark::State& state) {
  const HandleSet& set = Handles(int(state.range(0)));
  absl::flat_hash_map<std::uint32_t, void*> map(set.live.begin(), set.live.end());
  RunLookups(state, set, [&](std::uint32_t ref) {
    auto it = map.find(ref);
    return it == map.end() ? nullptr : it->second;
  });
}

void ResolveVectorIndex(benchmark::State& state) {
  const HandleSet& set = Handles(int(state.range(0)));
  std::vector<void*> index(set.maxHandle + 1, nullptr);
  for (auto& [ref, p] : set.live) index[ref] = p;
  RunLookups(state, set, [&](std::uint32_t ref) { return index[ref]; });
}

// Range 0: geom handles (0) or event handles (1); range 1: in order (0) or dependent (1).
#define RESOLVE_ARGS ArgsProduct({{0, 1}, {0, 1}})
BENCHMARK(ResolveSceneBuffer)->RESOLVE_ARGS;
BENCHMARK(ResolveUnorderedMap)->RESOLVE_ARGS;
BENCHMARK(ResolveFlatHashMap)->RESOLVE_ARGS;
BENCHMARK(ResolveVectorIndex)->RESOLVE_ARGS;
#undef RESOLVE_ARGS

// Geoms of the eight bench classes in random order.
const std::vector<ZGEOM*>& KindGeoms() {
  static std::vector<ZGEOM*> geoms = [] {
    ZGeomBuffer& b = *GetScene().buffer;
    GeomHandles();  // the record slots the handle sets left free are reused here
    const std::int32_t constants[] = {0x7D000001, 0x7D000002, 0x7D000003, 0x7D000004,
                                      0x7D000005, 0x7D000006, 0x7D000007, 0x7D000008};
    std::mt19937 rng(11);
    std::vector<ZGEOM*> out;
    for (int i = 0; i < 2048; ++i) {
      ZBaseGeom* r = b.CreateGeom("g", constants[rng() % 8], nullptr);
      if (r) out.push_back(r->m_pGeom);
    }
    return out;
  }();
  return geoms;
}

void KindOfIsKindOf(benchmark::State& state) {
  const std::vector<ZGEOM*>& geoms = KindGeoms();
  for (auto _ : state) {
    int n = 0;
    for (ZGEOM* g : geoms) n += g->IsKindOf<BenchL2>();
    benchmark::DoNotOptimize(n);
  }
  state.SetItemsProcessed(state.iterations() * std::int64_t(geoms.size()));
}

void KindOfDynamicCast(benchmark::State& state) {
  const std::vector<ZGEOM*>& geoms = KindGeoms();
  for (auto _ : state) {
    int n = 0;
    for (ZGEOM* g : geoms) n += dynamic_cast<BenchL2*>(g) != nullptr;
    benchmark::DoNotOptimize(n);
  }
  state.SetItemsProcessed(state.iterations() * std::int64_t(geoms.size()));
}

BENCHMARK(KindOfIsKindOf);
BENCHMARK(KindOfDynamicCast);

constexpr int kPlaces = 1024;
constexpr int kChurnSteps = 1 << 14;
constexpr std::uint32_t kSizes[] = {64, 96, 200, 512, 1000};

struct ChurnPlan {
  std::vector<std::uint16_t> place;
  std::vector<std::uint16_t> size;
};

const ChurnPlan& Plan() {
  static ChurnPlan plan = [] {
    ChurnPlan p;
    std::mt19937 rng(3);
    for (int i = 0; i < kChurnSteps; ++i) {
      p.place.push_back(std::uint16_t(rng() % kPlaces));
      p.size.push_back(std::uint16_t(kSizes[rng() % 5]));
    }
    return p;
  }();
  return plan;
}

void ChurnEventBufferMemory(benchmark::State& state) {
  ZEventBuffer& e = GetScene().buffer->Events();
  EventHandles();
  const ChurnPlan& plan = Plan();
  std::vector<void*> live(kPlaces, nullptr);
  std::vector<std::uint32_t> words(kPlaces, 0);
  for (auto _ : state) {
    for (int i = 0; i < kChurnSteps; ++i) {
      const int at = plan.place[std::size_t(i)];
      if (live[std::size_t(at)]) e.FreeEvent(live[std::size_t(at)], words[std::size_t(at)]);
      live[std::size_t(at)] = e.AllocEvent(plan.size[std::size_t(i)], __FILE__, __LINE__);
      words[std::size_t(at)] = e.TakeAllocatedSize(live[std::size_t(at)]);
      benchmark::DoNotOptimize(live[std::size_t(at)]);
    }
  }
  for (int at = 0; at < kPlaces; ++at) {
    if (live[std::size_t(at)]) e.FreeEvent(live[std::size_t(at)], words[std::size_t(at)]);
  }
  state.SetItemsProcessed(state.iterations() * kChurnSteps);
}

void ChurnPoolResource(benchmark::State& state) {
  const ChurnPlan& plan = Plan();
  std::pmr::unsynchronized_pool_resource pool;
  std::vector<void*> live(kPlaces, nullptr);
  std::vector<std::uint32_t> sizes(kPlaces, 0);
  for (auto _ : state) {
    for (int i = 0; i < kChurnSteps; ++i) {
      const int at = plan.place[std::size_t(i)];
      if (live[std::size_t(at)]) pool.deallocate(live[std::size_t(at)], sizes[std::size_t(at)], 16);
      sizes[std::size_t(at)] = plan.size[std::size_t(i)];
      live[std::size_t(at)] = pool.allocate(sizes[std::size_t(at)], 16);
      benchmark::DoNotOptimize(live[std::size_t(at)]);
    }
  }
  for (int at = 0; at < kPlaces; ++at) {
    if (live[std::size_t(at)]) pool.deallocate(live[std::size_t(at)], sizes[std::size_t(at)], 16);
  }
  state.SetItemsProcessed(state.iterations() * kChurnSteps);
}

// Whole events: memory, handle, idle list, constructor and destructor.
template <std::size_t Bytes>
class SizedEvent : public ZEventBase {
  std::uint8_t m_pad[Bytes - sizeof(ZEventBase)] = {};
};

ZEventBase* NewSizedEvent(std::uint32_t size) {
  const ZSourceTag tag{__FILE__, __LINE__};
  switch (size) {
    case 64:
      return new (tag) ZEventBase();
    case 96:
      return new (tag) SizedEvent<96>();
    case 200:
      return new (tag) SizedEvent<200>();
    case 512:
      return new (tag) SizedEvent<512>();
    default:
      return new (tag) SizedEvent<1000>();
  }
}

void ChurnWholeEvents(benchmark::State& state) {
  EventHandles();
  const ChurnPlan& plan = Plan();
  std::vector<ZEventBase*> live(kPlaces, nullptr);
  for (auto _ : state) {
    for (int i = 0; i < kChurnSteps; ++i) {
      const int at = plan.place[std::size_t(i)];
      DeleteEvent(live[std::size_t(at)]);
      ZEventBase* e = NewSizedEvent(plan.size[std::size_t(i)]);
      live[std::size_t(at)] = e && KeepNewEvent(e) ? e : nullptr;
      benchmark::DoNotOptimize(live[std::size_t(at)]);
    }
  }
  for (ZEventBase* e : live) DeleteEvent(e);
  state.SetItemsProcessed(state.iterations() * kChurnSteps);
}

BENCHMARK(ChurnEventBufferMemory);
BENCHMARK(ChurnPoolResource);
BENCHMARK(ChurnWholeEvents);

}  // namespace
}  // namespace vq
