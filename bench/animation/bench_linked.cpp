// The linked object's per-frame channel update against a plain loop.
//
//   UpdateAnimation  200 linked objects (the standard skeleton), each with two looping
//                    channels (a full-body walk of 32 frames, an upper-body wave of 20), one
//                    ZLNKOBJ::UpdateAnimation each per frame of 1/30 s: the controller's pose
//                    release, the frame advance with the last-frame and wrap rules, the
//                    channels' callbacks, the lip-sync check and the root-motion test.
//   FireCallbacks    the same channels' FireCallbacks alone after each frame's advance; the
//                    first channels (as many as the callback pool holds tables for, 25) carry
//                    four callbacks each that re-arm one animation length later. Here the
//                    frames run on without wrapping, so the re-armed callbacks keep coming due
//                    (in UpdateAnimation a looping channel wraps back below them).
//   PlainLoop        the floor: the same 400 channels' frame fields in a struct array, advanced
//                    with the same arithmetic (advance, show the last frame once, wrap keeping
//                    the phase), no callbacks, no object.
// Both channel sides advance the same frames; every side adds the frames it ends on to a sum
// that is consumed. One thread.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/drawing/prim/ZPrimControlWintel.h"
#include "engine/enginedata/scene/ZSceneContext.h"
#include "engine/geomsbase/buffers/ZGeomBuffer.h"
#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/geomsextend/animation/database/ZAnimDataBase.h"
#include "engine/geomsextend/animation/database/ZAnimResourceWriter.h"
#include "engine/geomsextend/animation/linked/ZLNKOBJ.h"
#include "engine/geomsextend/animation/skeleton/ZStandardSkeleton.h"
#include "engine/system/modules/ZRenderModule.h"

namespace vq {
namespace {

constexpr int kObjects = 200;
constexpr float kFrameSeconds = 1.0f / 30.0f;

class PrimModule final : public ZRenderModule {
 public:
  ZPrimControlBase* GetPrimControl() override { return &prims; }
  std::uint32_t AddSkinned(std::unique_ptr<ZSkeletonPrim> skeleton) { return prims.AddSkinnedModel(skeleton.get()); }
  ZPrimControlWintel prims;
};

struct Scene {
  Scene() {
    LinkLinkedObjects();
    FinaliseSceneClassRegistries();
    previousModule = g_pRenderModule;
    g_pRenderModule = &module;
    prim = module.AddSkinned(std::make_unique<ZSkeletonPrim>(MakeStandardSkeleton()));
    ZAnimResourceDesc d;
    for (const char* name : {"Walk", "Wave"}) {
      ZAnimResourceDesc::Animation a;
      a.name = name;
      a.frames = std::int16_t(name[1] == 'a' && name[2] == 'l' ? 32 : 20);
      a.flags2 = name[2] == 'v' ? Animation::kFlag2UpperBody : 0u;
      for (int e = 0; e < 4; ++e) a.events.push_back({e * 4 + 1, 7, 0, ""});
      d.animations.push_back(a);
    }
    std::string error;
    WriteAnimResource(d, &anm, &error);
    db.LoadResource(anm.data(), anm.size(), &error);
    context = std::make_unique<ZSceneContext>();
    buffer = std::make_unique<ZGeomBuffer>(512 * kBaseGeomStride, 0x80000, 0x1000, 0x4000);
    root = static_cast<ZGROUP*>(buffer->CreateGeom("ROOT", geomclass::ZGROUP.classConstant, nullptr)->m_pGeom);
    context->SetRootGeom(root);
    int withCallbacks = 0;
    for (int i = 0; i < kObjects; ++i) {
      ZGEOM* group = root->CreateChildGeom(("G" + std::to_string(i)).c_str(), geomclass::ZGROUP.classConstant, 0);
      auto* body = static_cast<ZLNKOBJ*>(
          static_cast<ZGROUP*>(group)->CreateChildGeom("Body", ZLNKOBJ::kClassConstant, 0));
      body->GetBaseGeom()->SetRenderPrim(prim);
      body->CreateBones();
      for (int a = 0; a < 2; ++a) {
        Animation::ActiveAnimation* c = body->PlayAnimation(db.GetHeader(a), playflags::kLoop,
                                                           0.0f, -1.0f, 0.8f + 0.01f * float(i % 20));
        // The pool holds a table for 25 channels at once.
        if (withCallbacks < Animation::ActiveAnimation::kPoolTables) {
          for (int e = 0; e < 4; ++e)
            c->AddCallback(float(e * 4 + 1), ZLNKOBJ::kCallbackMetaKeyEvent, std::uint32_t(e) * 16u,
                           Animation::kCallbackRearm, 0);
          ++withCallbacks;
        }
      }
      objects.push_back(body);
    }
  }
  ~Scene() {
    objects.clear();
    buffer.reset();
    context.reset();
    g_pRenderModule = previousModule;
  }

  PrimModule module;
  ZRenderModule* previousModule = nullptr;
  std::uint32_t prim = 0;
  std::vector<std::uint8_t> anm;
  ZAnimDataBase db;
  std::unique_ptr<ZSceneContext> context;
  std::unique_ptr<ZGeomBuffer> buffer;
  ZGROUP* root = nullptr;
  std::vector<ZLNKOBJ*> objects;
};

Scene& TheScene() {
  static Scene scene;
  return scene;
}

void BM_UpdateAnimation(benchmark::State& state) {
  Scene& s = TheScene();
  double sum = 0.0;
  for (auto _ : state) {
    for (ZLNKOBJ* o : s.objects) o->UpdateAnimation(kFrameSeconds);
    sum += s.objects.back()->GetChannel(0)->m_fFrame;
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations() * kObjects * 2);
}
BENCHMARK(BM_UpdateAnimation);

// Advances like UpdateAnimation's channel step (the shared rule), for both sides.
inline void Advance(float& frame, float start, float end, float dframe, float dt) {
  const float previous = frame;
  frame += dt * dframe;
  if (previous < end && end < frame) frame = end;
  if (frame > end) {
    const float length = end - start;
    frame = length > 0.0f ? start + std::fmod(frame - start, length) : start;
  }
}

void BM_FireCallbacks(benchmark::State& state) {
  Scene& s = TheScene();
  double sum = 0.0;
  for (auto _ : state) {
    for (ZLNKOBJ* o : s.objects) {
      for (int i = 0; i < 2; ++i) {
        Animation::ActiveAnimation* c = o->GetChannel(i);
        c->m_fFrame += kFrameSeconds * c->m_fDFrame;
        c->FireCallbacks();
      }
    }
    sum += s.objects.back()->GetChannel(0)->m_fFrame;
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations() * kObjects * 2);
}
BENCHMARK(BM_FireCallbacks)->Iterations(20000);

struct PlainChannel {
  float frame, start, end, dframe;
};

void BM_PlainLoop(benchmark::State& state) {
  Scene& s = TheScene();
  std::vector<PlainChannel> channels;
  for (ZLNKOBJ* o : s.objects)
    for (int i = 0; i < 2; ++i) {
      const Animation::ActiveAnimation* c = o->GetChannel(i);
      channels.push_back({c->m_fFrame, c->m_fStartFrame, c->m_fEndFrame, c->m_fDFrame});
    }
  double sum = 0.0;
  for (auto _ : state) {
    for (PlainChannel& c : channels) Advance(c.frame, c.start, c.end, c.dframe, kFrameSeconds);
    sum += channels.back().frame;
    benchmark::ClobberMemory();
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations() * kObjects * 2);
}
BENCHMARK(BM_PlainLoop);

}  // namespace
}  // namespace vq

BENCHMARK_MAIN();
