// Scene package reading for generated scenes of 10,000 and 50,000 geoms (rooms of 50 objects,
// each with a position): the engine's unpacking of the packed geom data (a whole-buffer decode
// that sets up its decoder per call) against libdeflate's decoder called directly with one
// decoder kept for every run (the limit; both sides allocate their destination block and check
// the size), and checking the whole package (unpack, geom data,
// property stream walk) to show how the checks grow with the geom count.
// The whole load (checks, BuildGeoms with the properties, the init stages; the recording
// stand-ins take the files) against the anchor of building the same tree by hand: as many
// 112-byte records and geom-sized objects allocated from a std::pmr::monotonic_buffer_resource,
// then one linking pass giving each its parent, first child and next sibling. BuildGeoms' geom
// loop (records, geoms, linking; the anchor's work) is timed inside the load as geom_loop_ms.
// Both are the thread's CPU time (what Google Benchmark reports for the anchor; the geom loop
// reads the thread's CPU clock, so time the thread waits for a core counts on neither side,
// while the page faults of first touches count on both), and both write into memory
// that is new to each run: the load's geom buffer takes fresh blocks from the allocator before
// its geom loop, so the anchor takes its record and object blocks from the same allocator at
// the start of each run, outside its timing, and pays the first touch of their pages inside
// it, as the geom loop does.
#include <benchmark/benchmark.h>
#include <libdeflate.h>
#include <time.h>

#include <algorithm>
#include <cstring>
#include <memory_resource>
#include <string>
#include <vector>

#include "common/basic/ZByteOrder.h"
#include "common/basic/ZMemory.h"
#include "engine/enginedata/database/ZEngineDataBase.h"
#include "engine/enginedata/package/ZScenePackage.h"
#include "engine/enginedata/package/ZScenePackageWriter.h"
#include "engine/geomsbase/classes/ZGeomClassRegistry.h"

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

// Times the geom loop of BuildGeoms (record allocation, geom creation, linking) from the
// first geom's parent choice to the last one's on the thread's CPU clock; the rest of the loop
// body for the last geom is left out, one geom in tens of thousands.
double ThreadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

class TimedDataBase final : public ZEngineDataBase {
 public:
  using ZEngineDataBase::ZEngineDataBase;
  std::size_t geoms = 0;
  double loopSeconds = 0.0;

 protected:
  ZGROUP* ChooseParentGroup(const ZGmsGeom& description, ZGROUP* proposed) override {
    if (m_seen == 0) m_start = ThreadSeconds();
    if (++m_seen == geoms) {
      loopSeconds += ThreadSeconds() - m_start;
      m_seen = 0;
    }
    return ZEngineDataBase::ChooseParentGroup(description, proposed);
  }

 private:
  std::size_t m_seen = 0;
  double m_start = 0.0;
};

void BM_LoadScene(benchmark::State& state) {
  const ZScenePackageFiles& files = Package(int(state.range(0)));
  ZRecordingSubsystems recorder;
  const ZSceneSubsystems parts = recorder.All(false);
  TimedDataBase db("bench", &parts);
  db.geoms = std::size_t(state.range(0));
  for (auto _ : state) {
    if (!db.LoadScene("bench", files)) state.SkipWithError(db.LastLoadError().c_str());
    benchmark::DoNotOptimize(db.LoadedRefs().size());
    state.PauseTiming();
    db.UnloadScene();
    recorder.ClearCalls();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(std::int64_t(state.iterations()) * state.range(0));
  // The geom loop's share, in milliseconds per load.
  state.counters["geom_loop_ms"] = db.loopSeconds * 1000.0 / double(state.iterations());
}

// A stored object with what the anchor links: a record as the geom buffer holds it, and an
// object of the geom class's size with a table of virtual operations.
struct AnchorRecord {
  AnchorRecord* parent;
  AnchorRecord* firstChild;
  AnchorRecord* nextSibling;
  void* object;
  const char* name;
  std::uint8_t rest[112 - 5 * sizeof(void*)];
};
static_assert(sizeof(AnchorRecord) == 112, "records are 112 bytes");

struct AnchorObject {
  virtual ~AnchorObject() = default;
  virtual std::uintptr_t Id() const { return reinterpret_cast<std::uintptr_t>(this); }
  AnchorRecord* record = nullptr;
};

void BM_BuildTree_PmrAnchor(benchmark::State& state) {
  const int n = int(state.range(0));
  const ZScenePackageFiles& files = Package(n);
  // The same tree as the package: rooms of one room geom and up to 50 objects.
  ZScenePackage package;
  std::string error;
  if (!package.Open("bench", files, error)) state.SkipWithError(error.c_str());
  const ZGmsView& view = package.View();
  const ZGeomClassEntry* object = FindGeomClass(GetGeomClassRegistry(), 0x200002);
  const std::size_t objectSize =
      std::max<std::size_t>(object ? object->ObjectSize() : 0, sizeof(AnchorObject));
  const std::size_t recordBytes = (std::size_t(n) + 1) * (sizeof(AnchorRecord) + 16);
  const std::size_t objectBytes = std::size_t(n) * (objectSize + alignof(std::max_align_t));
  std::vector<AnchorRecord*> built(view.GeomCount());
  for (auto _ : state) {
    // Blocks new to this run, from the allocator the geom buffer uses (see the head comment).
    state.PauseTiming();
    void* recordBlock = DebugNew(recordBytes, __FILE__, __LINE__);
    void* objectBlock = DebugNew(objectBytes, __FILE__, __LINE__);
    state.ResumeTiming();
    std::pmr::monotonic_buffer_resource records(recordBlock, recordBytes, std::pmr::null_memory_resource());
    std::pmr::monotonic_buffer_resource objects(objectBlock, objectBytes, std::pmr::null_memory_resource());
    auto* root = static_cast<AnchorRecord*>(records.allocate(sizeof(AnchorRecord), alignof(AnchorRecord)));
    std::memset(root, 0, sizeof(AnchorRecord));
    for (std::size_t i = 0; i < view.GeomCount(); ++i) {
      auto* record = static_cast<AnchorRecord*>(records.allocate(sizeof(AnchorRecord), alignof(AnchorRecord)));
      std::memset(record, 0, sizeof(AnchorRecord));
      void* at = objects.allocate(objectSize, alignof(std::max_align_t));
      std::memset(at, 0, objectSize);
      auto* geom = new (at) AnchorObject;
      geom->record = record;
      record->object = geom;
      record->name = view.Geom(i).name;
      built[i] = record;
    }
    // The linking pass: children in list order.
    std::vector<AnchorRecord*> lastChild(view.GeomCount() + 1, nullptr);
    for (std::size_t i = 0; i < view.GeomCount(); ++i) {
      const std::int32_t p = view.Geom(i).parent;
      AnchorRecord* parent = p < 0 ? root : built[std::size_t(p)];
      AnchorRecord*& last = lastChild[p < 0 ? view.GeomCount() : std::size_t(p)];
      built[i]->parent = parent;
      (last ? last->nextSibling : parent->firstChild) = built[i];
      last = built[i];
    }
    benchmark::DoNotOptimize(root->firstChild);
    state.PauseTiming();
    for (AnchorRecord* r : built) static_cast<AnchorObject*>(r->object)->~AnchorObject();
    SysFree(objectBlock);
    SysFree(recordBlock);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(std::int64_t(state.iterations()) * n);
}

BENCHMARK(BM_UnpackGeoms_Engine)->Arg(10000)->Arg(50000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UnpackGeoms_Libdeflate)->Arg(10000)->Arg(50000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CheckPackage)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadScene)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildTree_PmrAnchor)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);

}  // namespace
