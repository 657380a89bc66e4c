// Shadow pair selection for one camera frame: a point light reaching 64 characters and 16
// floor tiles. A frame gathers the light's shadow list (each character's swept shadow tested
// against every tile's box, 64 x 16 triangle-box pairs) and then offers every caster to the
// 16 pairs kept by priority, as the camera pass does before it draws any shadow. The two
// halves are timed alone too. One thread; items/s counts characters.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/drawing/_wintel/renderd3d/shadows/ZShadowPairs.h"
#include "engine/drawing/draw/ZRenderDrawBase.h"
#include "engine/drawing/entry/ZRenderEntryGeom.h"
#include "engine/drawing/lighting/ZShadowGatherer.h"
#include "engine/drawing/prim/ZPrimData.h"
#include "engine/drawing/prim/ZPrimRefs.h"
#include "engine/enginedata/scene/ZSceneContext.h"
#include "engine/geomsbase/buffers/ZGeomBuffer.h"
#include "engine/geomsbase/classes/ZGeomClassRegistry.h"
#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "engine/geomsbase/geoms/ZGEOM.h"
#include "engine/geomsbase/lights/ZLIGHTKinds.h"
#include "engine/geomsbase/lights/ZLightListLink.h"
#include "engine/geomsextend/ik/ZCTRLIKLNKOBJ.h"
#include "tests/support/VqRangeLists.h"

namespace {

using namespace vq;

// Times the listing and ranking of shadow pairs over one fixed scene, built on first use and
// shared by all three benchmarks. Gather writes the light's shadow list into a flat slot array,
// and Choose reads that array back and offers its casters to the pair set, so a Choose is only
// meaningful after a Gather. Each benchmark first calls Ready, which runs both steps once and
// skips the run if the scene was not built or the counts are not the expected ones.
constexpr int kCasters = 64;
constexpr int kReceivers = 16;
constexpr std::uint32_t kLightId = 9;

class BenchSceneContext final : public ZSceneContext {
 public:
  // A constant clock, so game time cannot make one iteration differ from the next.
  EngineTicks GetGameTime() const override { return 1000; }
};

// The draw object's answers: every character casts, every tile receives.
class BenchDraw final : public ZRenderDrawBase {
 public:
  IView* CreateViewObject(ZRender*, int, int) override { return nullptr; }
};


// Owns the geoms, the light's data block and both result buffers. The constructor may return early
// when a geom cannot be made; ok then stays false and the other members keep their initial values.
struct ShadowScene {
  ShadowScene() {
    FinaliseSceneClassRegistries();
    scene = std::make_unique<BenchSceneContext>();
    // The scene makes 1 + 64 + 16 = 81 geoms in this buffer.
    buffer = std::make_unique<ZGeomBuffer>(256 * kBaseGeomStride, 1u << 22, 1u << 14, 0x4000);
    constexpr std::uint32_t kRendered = entryrecord::kHasRenderEntry | entryrecord::kRenderable;
    light = buffer->CreateGeom("lamp", ZOMNILIGHT::StaticClassEntry().classConstant, nullptr);
    if (!light) return;
    light->SetPosition(ZVec3{0.0f, 600.0f, 0.0f});
    light->m_Flags |= kRendered;
    // The same id indexes ranges.lists below, which ties the lamp to the characters and tiles in
    // its range.
    light->m_LightWord = kLightId;
    // A point light of range 2000 (near 200), black shadow colour.
    block.assign(96, 0);
    const std::uint16_t type = primdata::kTypeLight;
    const float nearRange = 200.0f, range = 2000.0f;
    // The block is raw bytes, so values wider than a byte are copied in at their offsets instead
    // of being stored through a cast pointer.
    std::memcpy(&block[primdata::kType], &type, 2);
    block[primdata::light::kKind] = primdata::light::kKindPoint;
    std::memcpy(&block[primdata::light::kNear], &nearRange, 4);
    std::memcpy(&block[primdata::light::kRange], &range, 4);
    prim = AddDirectPrimRef(block.data(), std::uint32_t(block.size()));
    light->m_RenderPrim = prim;
    // Characters on an 8 x 8 grid 60 apart; 4 x 4 floor tiles of 150 under them.
    for (int i = 0; i < kCasters; ++i) {
      ZBaseGeom* r = buffer->CreateGeom(("c" + std::to_string(i)).c_str(),
                                        ZCTRLIKLNKOBJ::StaticClassEntry().classConstant, nullptr);
      if (!r) return;
      // Integer division gives the row: i = 10 is column 2, row 1, so x = -90 and z = -150. Both
      // axes run from -210 to 210, centred under the lamp.
      r->SetPosition(ZVec3{float(i % 8) * 60.0f - 210.0f, 0.0f, float(i / 8) * 60.0f - 210.0f});
      r->SetCenter(ZVec3{0.0f, 90.0f, 0.0f});
      r->SetSize(ZVec3{20.0f, 90.0f, 20.0f});
      r->SetRadius(93.0f);
      r->m_Flags |= kRendered;
      ranges.lists[kLightId].push_back(r);
      casters.push_back(r);
    }
    for (int i = 0; i < kReceivers; ++i) {
      ZBaseGeom* r = buffer->CreateGeom(("t" + std::to_string(i)).c_str(), geomclass::ZSTDOBJ.classConstant, nullptr);
      if (!r) return;
      // i = 6 is column 2, row 1: x = 75, z = -75. Sizes are half extents, so tiles 150 apart meet
      // edge to edge, and their tops lie at y = -5 + 5 = 0, level with the characters' feet (90 -
      // 90).
      r->SetPosition(ZVec3{float(i % 4) * 150.0f - 225.0f, -5.0f, float(i / 4) * 150.0f - 225.0f});
      r->SetCenter(ZVec3{0.0f, 0.0f, 0.0f});
      r->SetSize(ZVec3{75.0f, 5.0f, 75.0f});
      r->m_Flags |= entryrecord::kHasRenderEntry | entryrecord::kItemFlag3;
      ranges.lists[kLightId].push_back(r);
    }
    // Set last, so it is true only if every geom was made.
    ok = true;
  }
  ~ShadowScene() {
    // prim is still 0 if the lamp could not be made. The reference is released while block, whose
    // bytes it was made from, is still alive.
    if (prim) ReleaseDirectPrimRef(prim);
    buffer.reset();
    scene.reset();
  }

  int Gather() {
    ZShadowGatherer gatherer(draw, 2);
    // The capacity must match the length of list. A new gatherer starts the list afresh, so each
    // call replaces the last result.
    gatherer.BeginList(list, shadowlist::kPassSlots);
    gatherer.GatherLightShadows(ranges, light);
    return gatherer.EndList();
  }
  int Choose() {
    // Without this, pairs kept by the previous iteration would compete with the new offers.
    pairs.Clear();
    ZShadowListReader reader(list);
    for (int g = 0; g < reader.GetGroupCount(); ++g) {
      const ZShadowGroup group = reader.ReadGroup();
      for (int s = 0; s < group.subjectCount; ++s) {
        const ZShadowSubject subject = reader.ReadSubject();
        // The reader moves forward through the list, so reads must follow its nesting: a group,
        // then each subject followed by its receivers.
        const ZShadowSlot* receivers = reader.ReadReceivers(subject.receiverCount);
        // Ranges from about 753 for the middle of the front row to about 1169 for the back
        // corners, so the casters differ in distance.
        const float distance = ZVec3::Distance(subject.caster->m_vPosition, camera);
        pairs.Offer(subject.caster, group.source, receivers, subject.receiverCount, distance, false, false);
      }
    }
    return pairs.GetCount();
  }

  std::unique_ptr<BenchSceneContext> scene;
  std::unique_ptr<ZGeomBuffer> buffer;
  BenchDraw draw;
  test::RangeLists ranges;  // the light's range: the characters and the tiles
  ZBaseGeom* light = nullptr;
  std::vector<std::uint8_t> block;
  PrimRef prim = 0;
  std::vector<ZBaseGeom*> casters;
  ZVec3 camera{0.0f, 300.0f, -900.0f};
  ZShadowSlot list[shadowlist::kPassSlots] = {};
  ZShadowPairs pairs;
  bool ok = false;
};

ShadowScene& Scene() {
  static ShadowScene scene;
  return scene;
}

bool Ready(benchmark::State& state) {
  ShadowScene& s = Scene();
  // Tested before Gather, which would otherwise be handed a null light if the lamp was not made.
  if (!s.ok) {
    state.SkipWithError("the scene could not be made");
    return false;
  }
  // Every character must be listed with receivers, and 16 pairs kept.
  if (s.Gather() != 1 || s.Choose() != 16) {
    state.SkipWithError("the frame does not list the scene's pairs");
    return false;
  }
  return true;
}

void BM_ShadowPairFrame(benchmark::State& state) {
  if (!Ready(state)) return;
  ShadowScene& s = Scene();
  for (auto _ : state) {
    benchmark::DoNotOptimize(s.Gather());
    benchmark::DoNotOptimize(s.Choose());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kCasters);
}

void BM_ShadowGatherOnly(benchmark::State& state) {
  if (!Ready(state)) return;
  ShadowScene& s = Scene();
  for (auto _ : state) {
    benchmark::DoNotOptimize(s.Gather());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kCasters);
}

void BM_ShadowChooseOnly(benchmark::State& state) {
  if (!Ready(state)) return;
  ShadowScene& s = Scene();
  // Fills the list once outside the timing; Choose only reads it, so every iteration can reuse it.
  s.Gather();
  for (auto _ : state) {
    benchmark::DoNotOptimize(s.Choose());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kCasters);
}

BENCHMARK(BM_ShadowPairFrame);
BENCHMARK(BM_ShadowGatherOnly);
BENCHMARK(BM_ShadowChooseOnly);

}  // namespace

BENCHMARK_MAIN();
