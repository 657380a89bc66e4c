// A scene for the particle tests: a root with a particle controller, a system interface whose
// random generator the test seeds, the game data that lists templates, a message registry, and
// helpers that make templates and emitters and step the scene's clock.
#pragma once

#include <memory>

#include "engine/enginedata/gamedata/ZGameData.h"
#include "engine/enginedata/gamedata/ZGameStats.h"
#include "engine/enginedata/resources/ZMessageNameRegistry.h"
#include "engine/enginedata/particles/ZParticleClasses.h"
#include "engine/enginedata/particles/ZParticleController.h"
#include "engine/enginedata/particles/ZParticleEmitter.h"
#include "engine/enginedata/particles/ZParticleTemplate.h"
#include "engine/system/modules/ZGameDataFactoryBase.h"
#include "engine/system/interface/ZSysInterface.h"
#include "tests/engine/geomsbase/SceneTestFixtures.h"

namespace vq::test {

constexpr std::int32_t kParticleTemplateClass = 0x2000e5;
constexpr std::int32_t kParticleControllerClass = 0x2000e4;
constexpr std::int32_t kParticleEmitterClass = 0x2000ff;

inline SceneSizes ParticleSceneSizes() {
  SceneSizes sizes;
  sizes.geomBytes = 0x10000;
  return sizes;
}

// The system interface with a project folder the test chooses.
struct ParticleSystem : ZSysInterface {
  ParticleSystem() : ZSysInterface(nullptr) {}
  void SetProjectFolder(const char* path) { m_ProjectPath = NormalisePath(path); }
};

class ParticleTest : public SceneTest {
 protected:
  ParticleTest() : SceneTest(ParticleSceneSizes()) {
    InstallParticleGeomClasses();
    sys = std::make_unique<ParticleSystem>();
    sys->SetRandomSeed(12345, __FILE__, __LINE__);
    previousGameData = g_pGameData;
    g_pGameData = &gameData;
    scene->SetMessageRegistry(&messages);
    scene->SetInitStageCount(5);
    root = MakeRoot();
    root->m_pBaseGeom->SetSize(ZVec3{50.0f, 60.0f, 70.0f});
    controller = static_cast<ZParticleController*>(Add(kParticleControllerClass, "Particles"));
    EXPECT_TRUE(controller->RunInitStages());
  }
  ~ParticleTest() override {
    root = nullptr;
    buffer.reset();
    g_pGameData = previousGameData;
  }

  ZGEOM* Add(std::int32_t cls, const char* name, ZGROUP* parent = nullptr) {
    ZGEOM* geom = MakeGeomOf(cls, name);
    if (geom) {
      EXPECT_TRUE((parent ? parent : root)->AddChild(geom->m_pBaseGeom, 0));
    }
    return geom;
  }
  // A template with a material, no drag, a lifetime of 1 s and size 2, not yet initialised.
  ZParticleTemplate* NewTemplate(const char* name) {
    auto* t = static_cast<ZParticleTemplate*>(Add(kParticleTemplateClass, name));
    t->m_Material = 7;
    t->m_fLifetime = 1.0f;
    t->m_fSize = 2.0f;
    return t;
  }
  static void Init(ZGEOM* geom) { EXPECT_TRUE(geom->RunInitStages()); }
  // Sets the scene's clock (ticks) and the frame's step (ticks) that led to it: the frame's
  // time stamp is `now`, the previous frame's `now - step`.
  void SetTime(EngineTicks now, EngineTicks step = 34) {
    scene->now = now;
    sys->Timer().m_lGameTicks = now;
    sys->Timer().m_lFrameTime = now;
    sys->Timer().m_lPrevFrameTime = now - step;
  }
  const ZParticle& First(std::uint32_t index) const {
    return controller->Pool()->blocks[controller->FirstBlock(index) - 1].particles[0];
  }
  static ZVec3 PositionAt(const ZParticle& p, const ZParticleTemplate& t, float age) {
    const float d = std::exp(-t.m_fDrag * age);
    ZVec3 x;
    ZVec3::AddScaled(x, p.a, p.b, d);
    ZVec3::AddScaledTo(x, t.m_vTerminalVelocity, age);
    return x;
  }
  static ZVec3 VelocityAt(const ZParticle& p, const ZParticleTemplate& t, float age) {
    const float d = std::exp(-t.m_fDrag * age);
    ZVec3 v;
    ZVec3::AddScaled(v, t.m_vTerminalVelocity, p.b, -t.m_fDrag * d);
    return v;
  }

  std::unique_ptr<ParticleSystem> sys;
  ZGameData gameData;
  ZGameData* previousGameData = nullptr;
  ZMessageNameRegistry messages;
  ZGROUP* root = nullptr;
  ZParticleController* controller = nullptr;
};

}  // namespace vq::test
