// A frame's draw items: collecting 4,096 visible geoms into render entries, and sorting 4,096
// render-object instances by (material rank, serial), the draw object's radix sorter against
// std::sort and Boost's spreadsort (integer_sort) on the same items with the same order. One
// thread each; every sort starts from the same shuffled copy and its result is checked once.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <boost/sort/spreadsort/integer_sort.hpp>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "bench/support/BenchMaterialSubClass.h"
#include "engine/drawing/_wintel/renderd3d/ZRenderEntryD3D.h"
#include "engine/drawing/draw/ZDrawItemSort.h"
#include "engine/drawing/draw/ZRenderDraw.h"
#include "engine/drawing/entry/ZVisibleItem.h"
#include "engine/drawing/material/ZRenderMaterialInstance.h"
#include "engine/drawing/material/ZRenderObject.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"

namespace {

using namespace vq;

// Shared by the sorts and the collection. SetItemsProcessed multiplies the iterations by it, so
// all four benchmarks report items per second.
constexpr int kItems = 4096;
// 4,096 items over 200 materials is about 20 items a rank, so ties on rank are common and the
// serial often decides the order.
constexpr int kMaterials = 200;

using bench::BenchSubClass;

class BenchMaterial final : public ZRenderMaterialInstance {
 public:
  BenchMaterial(ZRenderMaterialSubClass* sub, std::uint16_t rank)
      : ZRenderMaterialInstance("bench", sub, 0, ZRenderMaterialParam(), rank) {
    SetRank(rank);
  }
  void ApplyMaterialBinders(ZMaterialDrawContext&) override {}
  int DrawObjects(ZRenderObjectInstance* const*, int, ZMaterialDrawContext&) override { return 0; }
  void InstanceHook() override {}
  ZRenderObject* CreateRenderObject(PrimRef) override { return nullptr; }
  void DestroyObject(ZRenderObject*) override {}
};

class BenchObject final : public ZRenderObject {
 public:
  using ZRenderObject::ZRenderObject;
  // Defined below BenchInstance, because the body needs that class to be complete.
  ZRenderObjectInstance* CreateInstance(std::uint32_t owner) override;
};

class BenchInstance final : public ZRenderObjectInstance {
 public:
  using ZRenderObjectInstance::ZRenderObjectInstance;
  void Draw(ZMaterialDrawContext&) override {}
};

// Returns a raw owning pointer, which DrawItems puts into a unique_ptr.
ZRenderObjectInstance* BenchObject::CreateInstance(std::uint32_t owner) { return new BenchInstance(*this, owner); }

// 4,096 instances over 200 materials, each of 4,096 objects its own, in a shuffled order.
struct DrawItems {
  // Members are destroyed in reverse order: instances, objects, materials, then sub. Each layer
  // was built from a pointer or reference to the one before, so keep this order of declaration.
  BenchSubClass sub;
  std::vector<std::unique_ptr<BenchMaterial>> materials;
  std::vector<std::unique_ptr<BenchObject>> objects;
  std::vector<std::unique_ptr<ZRenderObjectInstance>> instances;
  // Both vectors below only borrow the pointers that instances owns.
  std::vector<ZRenderObjectInstance*> shuffled;
  std::vector<ZRenderObjectInstance*> sorted;

  DrawItems() {
    // The fixed seed gives every run the same choice of materials and the same shuffle with a
    // given standard library.
    std::mt19937 random(46);
    // Ranks are spread 37 apart, from 0 to 199 * 37 = 7363. That fits in 16 bits but not in 8, so
    // both bytes of the rank vary.
    for (int m = 0; m < kMaterials; ++m) materials.push_back(std::make_unique<BenchMaterial>(&sub, std::uint16_t(m * 37)));
    for (int i = 0; i < kItems; ++i) {
      objects.push_back(std::make_unique<BenchObject>(materials[random() % kMaterials].get(), 0));
      instances.emplace_back(objects.back()->CreateInstance(std::uint32_t(i)));
      shuffled.push_back(instances.back().get());
    }
    std::shuffle(shuffled.begin(), shuffled.end(), random);
    sorted = shuffled;
    // The reference for Check. It compares pointer by pointer, which works because a (rank,
    // serial) pair that differs for each item leaves only one right order.
    std::sort(sorted.begin(), sorted.end(), DrawItemLess);
  }
};

// Built on the first call and then shared by the three sorts, so callers must copy shuffled and
// leave it and sorted as they are.
DrawItems& Items() {
  static DrawItems items;
  return items;
}

// Called after the loop, so it is not timed and sees the last iteration's result.
void Check(benchmark::State& state, const std::vector<ZRenderObjectInstance*>& result) {
  if (result != Items().sorted) state.SkipWithError("wrong order");
}

void BM_SortDrawItems_Radix(benchmark::State& state) {
  std::vector<ZRenderObjectInstance*> work;
  ZDrawItemSorter sorter;
  for (auto _ : state) {
    // The sort works in place, so without a new copy later iterations would get sorted input. The
    // copy is timed, alike in all three sorts, and work keeps its capacity from one iteration to
    // the next.
    work = Items().shuffled;
    sorter.Sort(work.data(), int(work.size()));
    benchmark::DoNotOptimize(work.data());
  }
  Check(state, work);
  state.SetItemsProcessed(std::int64_t(state.iterations()) * kItems);
}

void BM_SortDrawItems_StdSort(benchmark::State& state) {
  std::vector<ZRenderObjectInstance*> work;
  for (auto _ : state) {
    work = Items().shuffled;
    std::sort(work.begin(), work.end(), DrawItemLess);
    benchmark::DoNotOptimize(work.data());
  }
  Check(state, work);
  state.SetItemsProcessed(std::int64_t(state.iterations()) * kItems);
}

// spreadsort needs one integer key per item: (rank << 32) | serial, the order DrawItemLess
// gives.
void BM_SortDrawItems_Spreadsort(benchmark::State& state) {
  std::vector<ZRenderObjectInstance*> work;
  for (auto _ : state) {
    work = Items().shuffled;
    // Rank 37 with serial 5 gives 37 * 2^32 + 5, above every key of rank 36. The serial must fit
    // in 32 bits, or it would run into the rank.
    auto key = [](const ZRenderObjectInstance* item) {
      return (std::uint64_t(item->GetRank()) << 32) | std::uint64_t(item->GetSerial());
    };
    // integer_sort splits the items into bins by the shifted key and finishes small bins with the
    // comparison, so both functors must use the same key.
    boost::sort::spreadsort::integer_sort(
        work.begin(), work.end(), [&](const ZRenderObjectInstance* item, unsigned shift) { return key(item) >> shift; },
        [&](const ZRenderObjectInstance* a, const ZRenderObjectInstance* b) { return key(a) < key(b); });
    benchmark::DoNotOptimize(work.data());
  }
  Check(state, work);
  state.SetItemsProcessed(std::int64_t(state.iterations()) * kItems);
}

// One frame of collection: 4,096 visible geoms (entries live from the frames before) into an
// output array, then the end-of-frame purge that keeps them.
void BM_CollectEntries(benchmark::State& state) {
  RegisterRenderEntriesD3D();
  struct Draw final : ZRenderDraw {
    IView* CreateViewObject(ZRender*, int, int) override { return nullptr; }
  };
  auto draw = std::make_unique<Draw>();
  // These three vectors get their full size here and must not grow later: items point into
  // records, and pointers into items.
  std::vector<ZBaseGeom> records(kItems);
  std::vector<ZVisibleItem> items(kItems);
  std::vector<const ZVisibleItem*> pointers(kItems);
  for (int i = 0; i < kItems; ++i) {
    items[i] = ZVisibleItem{};
    items[i].m_mRotation = ZMat3{{0, 0, 1}, {0, 1, 0}, {1, 0, 0}};
    items[i].m_vPosition = {float(i), 0.0f, 0.0f};
    items[i].m_pRecord = &records[i];
    pointers[i] = &items[i];
  }
  std::vector<ZRenderEntry*> out(kItems);
  int written = 0;
  for (auto _ : state) {
    written = draw->CollectEntries(out.data(), kItems, pointers.data(), kItems, nullptr, nullptr);
    draw->PurgeUncollectedEntries();
    benchmark::DoNotOptimize(out.data());
  }
  if (written != kItems) state.SkipWithError("entries missing");
  state.SetItemsProcessed(std::int64_t(state.iterations()) * kItems);
  // draw is declared before records and items and so outlives them. Releasing the entries here
  // happens while the geoms they were collected from still exist.
  draw->ReleaseAllEntries();
}

BENCHMARK(BM_SortDrawItems_Radix);
BENCHMARK(BM_SortDrawItems_StdSort);
BENCHMARK(BM_SortDrawItems_Spreadsort);
BENCHMARK(BM_CollectEntries);

}  // namespace

// Defines main, so only one source file of the program may have it.
BENCHMARK_MAIN();
