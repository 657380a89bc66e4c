// The particle pool and the fast exponential.
//
//   Frame/collisions:1  a full pool (64 blocks of 64 particles, one template) updated for 90
//                       frames of 1/30 s: drift, the collision step against one listed floor
//                       (every particle collides and bounces with restitution 0.5), the death
//                       scan. Per particle and frame.
//   Frame/collisions:0  the same pool and frames without collisions.
//   Positions           the limit of the closed form: the whole position (x, y and z) of every
//                       particle of the same pool at one age, nothing else (FastExpNeg and
//                       a + b d + V age per coordinate, as the update computes it), summed.
//   Exp/FastExpNeg      e^-x for 4,096 values in [0, 20] against std::exp (float, glibc), each
//   Exp/StdExp          summed; the counters give the largest relative error of FastExpNeg on
//                       [0, 2], [0, 5] and [0, 20].
// One thread; results are consumed.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/enginedata/gamedata/ZGameData.h"
#include "engine/enginedata/gamedata/ZGameStats.h"
#include "engine/enginedata/particles/ZParticleClasses.h"
#include "engine/enginedata/particles/ZParticleController.h"
#include "engine/enginedata/particles/ZParticleMath.h"
#include "engine/enginedata/particles/ZParticleTemplate.h"
#include "engine/enginedata/scene/ZSceneContext.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/services/ZCollisionBase.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/geomsbase/buffers/ZGeomBuffer.h"
#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "engine/system/modules/ZGameDataFactoryBase.h"
#include "engine/system/interface/ZSysInterface.h"
#include "tests/engine/enginedata/ParticleFakes.h"

namespace vq {
namespace {

constexpr int kFrames = 90;
constexpr int kPoolParticles = kParticlesPerBlock * kParticleBlocks;

// The plane y = 0 of one record, met from above, with a triangle of that plane: the particle
// tests' floor, without their world-to-record transform and call counts, so a frame measures
// the particles rather than the stand-in.
class PlaneWorld final : public ZCollisionBase {
 public:
  explicit PlaneWorld(ZBaseGeom* floor) : m_floor(floor) { m_previous = SetCollisionWorld(this); }
  ~PlaneWorld() override { SetCollisionWorld(m_previous); }
  static bool Hit(const ZVec3& start, const ZVec3& delta, ZCollisionHit& hit) {
    return test::FloorCollision::HitPlane(start, delta, hit);
  }
  bool LineTestRecord(ZBaseGeom* record, const ZVec3& start, const ZVec3& delta, std::uint8_t, std::uint32_t,
                      ZCollisionHit& hit) override {
    if (record != m_floor || !Hit(start, delta, hit)) return false;
    hit.record = record;
    return true;
  }
  bool LineTest(std::uint32_t, const ZVec3& start, const ZVec3& delta, std::uint8_t, int, std::uint32_t,
                std::uint32_t, ZCollisionHit& hit) override {
    if (!Hit(start, delta, hit)) return false;
    hit.record = m_floor;
    return true;
  }

 private:
  ZBaseGeom* m_floor;
  ZCollisionBase* m_previous;
};

// A scene with a full pool: particles rise from a metre above the floor and fall back.
struct Scene {
  explicit Scene(bool collisions) {
    InstallParticleGeomClasses();
    FinaliseSceneClassRegistries();
    sys = std::make_unique<ZSysInterface>(nullptr);
    sys->SetRandomSeed(99, __FILE__, __LINE__);
    previousGameData = g_pGameData;
    g_pGameData = &gameData;
    context = std::make_unique<ZSceneContext>();
    context->SetEventStage(5);
    context->SetInitStageCount(5);
    buffer = std::make_unique<ZGeomBuffer>(64 * kBaseGeomStride, 0x20000, 0x1000, 0x4000);
    root =
        static_cast<ZGROUP*>(buffer->CreateGeom("ROOT", geomclass::ZGROUP.classConstant, nullptr)->m_pGeom);
    context->SetRootGeom(root);
    floor = root->CreateChildGeom("Floor", geomclass::ZSTDOBJ.classConstant, 0);
    world = std::make_unique<PlaneWorld>(floor->GetBaseGeom());
    controller = static_cast<ZParticleController*>(
        root->CreateChildGeom("Particles", geomclass::ZParticleController.classConstant, 0));
    controller->RunInitStages();
    tmpl = static_cast<ZParticleTemplate*>(
        root->CreateChildGeom("Drop", geomclass::ZParticleTemplate.classConstant, 0));
    tmpl->m_Material = 1;
    tmpl->m_fLifetime = 10.0f;
    tmpl->m_fSize = 0.1f;
    tmpl->m_fDrag = 0.5f;
    tmpl->m_vAcceleration = ZVec3{0.0f, -9.81f, 0.0f};
    tmpl->m_fJitterAmount = 0.2f;
    tmpl->m_fCollisionChance = collisions ? 1.0f : 0.0f;
    tmpl->m_fBounce = 0.5f;
    tmpl->RunInitStages();
    SetTime(1024);
    for (int i = 0; i < kPoolParticles; ++i) {
      const float f = float(i) / float(kPoolParticles);
      controller->EmitParticle(tmpl->m_ControllerIndex, ZVec3{f * 10.0f, 1.0f, f * 5.0f},
                               ZVec3{1.0f - f, 2.0f + 3.0f * f, 0.5f}, 1024);
    }
  }
  ~Scene() {
    world.reset();
    buffer.reset();
    context.reset();
    g_pGameData = previousGameData;
  }
  void SetTime(EngineTicks now) {
    sys->Timer().m_lFrameTime = now - sys->Timer().m_lGameTicks;
    sys->Timer().m_lGameTicks = now;
  }

  std::unique_ptr<ZSysInterface> sys;
  ZGameData gameData;
  ZGameData* previousGameData = nullptr;
  std::unique_ptr<ZSceneContext> context;
  std::unique_ptr<ZGeomBuffer> buffer;
  std::unique_ptr<PlaneWorld> world;
  ZGROUP* root = nullptr;
  ZGEOM* floor = nullptr;
  ZParticleController* controller = nullptr;
  ZParticleTemplate* tmpl = nullptr;
};

void BM_Frame(benchmark::State& state) {
  const bool collisions = state.range(0) != 0;
  std::uint32_t live = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto scene = std::make_unique<Scene>(collisions);
    state.ResumeTiming();
    for (int frame = 1; frame <= kFrames; ++frame) {
      scene->SetTime(1024 + EngineTicks(std::int64_t(frame) * 1024 / 30));
      scene->controller->UpdateParticles();
    }
    live = scene->controller->LiveParticles();
    benchmark::DoNotOptimize(live);
    state.PauseTiming();
    scene.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kFrames * kPoolParticles);
  state.counters["live"] = double(live);
}
BENCHMARK(BM_Frame)->ArgName("collisions")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

void BM_Positions(benchmark::State& state) {
  Scene scene(false);
  const ZParticlePool& pool = *scene.controller->Pool();
  const ZVec3 V = scene.tmpl->m_vTerminalVelocity;
  const float k = scene.tmpl->m_fDrag;
  for (auto _ : state) {
    float sum = 0.0f;
    for (const ZParticleBlock& block : pool.blocks) {
      for (std::uint32_t j = 0; j < block.count; ++j) {
        const ZParticle& p = block.particles[j];
        const float a = 2.0f - p.birth;
        const float d = FastExpNeg(k * a);
        ZVec3 pos;
        ZVec3::AddScaled(pos, p.a, p.b, d);
        ZVec3::AddScaledTo(pos, V, a);
        sum += pos.x + pos.y + pos.z;
      }
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kPoolParticles);
}
BENCHMARK(BM_Positions);

std::vector<float> ExpInputs() {
  std::vector<float> x(4096);
  for (std::size_t i = 0; i < x.size(); ++i) x[i] = 20.0f * float((i * 2654435761u) % 4096) / 4096.0f;
  return x;
}

double WorstRelativeError(float to) {
  double worst = 0.0;
  for (int i = 0; i <= 200000; ++i) {
    const float x = to * float(i) / 200000.0f;
    const double e = std::exp(-double(x));
    worst = std::max(worst, std::fabs(double(FastExpNeg(x)) - e) / e);
  }
  return worst;
}

void BM_FastExpNeg(benchmark::State& state) {
  const std::vector<float> x = ExpInputs();
  for (auto _ : state) {
    float sum = 0.0f;
    for (float v : x) sum += FastExpNeg(v);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * std::int64_t(x.size()));
  state.counters["maxrel_0_2"] = WorstRelativeError(2.0f);
  state.counters["maxrel_0_5"] = WorstRelativeError(5.0f);
  state.counters["maxrel_0_20"] = WorstRelativeError(20.0f);
}
BENCHMARK(BM_FastExpNeg);

void BM_StdExp(benchmark::State& state) {
  const std::vector<float> x = ExpInputs();
  for (auto _ : state) {
    float sum = 0.0f;
    for (float v : x) sum += std::exp(-v);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * std::int64_t(x.size()));
}
BENCHMARK(BM_StdExp);

}  // namespace
}  // namespace vq

BENCHMARK_MAIN();
