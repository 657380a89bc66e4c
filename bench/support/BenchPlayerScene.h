// The ground a benchmark of the game's player stands on: the scene classes finalised and the
// game characters linked, a render module whose characters draw the standard skeleton
// (installed as the global one for the scene's life), a scene context whose clock the benchmark
// steps, a geom buffer with its root group, and the player ("Body" in a group "Hero") made and
// initialised as a level makes him. Members are destroyed in reverse: the buffer and its geoms
// before the context, the renderer and the skeleton they use.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/drawing/prim/ZPrimControlWintel.h"
#include "engine/enginedata/scene/ZSceneContext.h"
#include "engine/geomsbase/buffers/ZGeomBuffer.h"
#include "engine/geomsbase/classes/ZGeomClassRegistry.h"
#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/geomsextend/animation/skeleton/ZSkeletonPrim.h"
#include "engine/geomsextend/animation/skeleton/ZStandardSkeleton.h"
#include "engine/system/modules/ZRenderModule.h"
#include "tests/support/VqLinkedRenderer.h"
#include "tests/support/VqScopedRandom.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"

namespace vq::bench {

// The prims of the characters: the standard skeleton.
class PlayerBenchRender final : public ZRenderModule {
 public:
  ZPrimControlBase* GetPrimControl() override { return &prims; }
  ZPrimControlWintel prims;
};

// A scene whose game clock the benchmark steps (engine ticks).
class PlayerBenchClock final : public ZSceneContext {
 public:
  EngineTicks GetGameTime() const override { return now; }
  EngineTicks now = 1000;
};

struct PlayerBenchScene {
  // A buffer of `geomCount` geom records and `eventBase` bytes of event memory (see ZGeomBuffer).
  PlayerBenchScene(std::uint32_t geomCount, std::uint32_t eventBase) {
    FinaliseSceneClassRegistries();
    LinkGameCharacters();
    previousModule = g_pRenderModule;
    g_pRenderModule = &render;
    skeleton = std::make_unique<ZSkeletonPrim>(MakeStandardSkeleton());
    skeletonPrim = render.prims.AddSkinnedModel(skeleton.get());
    renderer = std::make_unique<test::LinkedRenderer>(render.prims);
    context = std::make_unique<PlayerBenchClock>();
    buffer = std::make_unique<ZGeomBuffer>(geomCount * kBaseGeomStride, 0x800000, 0x1000, eventBase);
    root = static_cast<ZGROUP*>(buffer->CreateGeom("ROOT", geomclass::ZGROUP.classConstant, nullptr)->m_pGeom);
    context->SetRootGeom(root);
    context->SetInitStageCount(5);
  }
  ~PlayerBenchScene() {
    buffer.reset();
    context.reset();
    renderer.reset();
    g_pRenderModule = previousModule;
  }
  PlayerBenchScene(const PlayerBenchScene&) = delete;
  PlayerBenchScene& operator=(const PlayerBenchScene&) = delete;

  // The player in a group of his own at `at`, drawn with the skeleton, his movement modes made
  // and both run through their init stages; null when the class refuses him.
  ZVelmor3* AddPlayer(const ZVec3& at) {
    auto* group = static_cast<ZGROUP*>(root->CreateChildGeom("Hero", geomclass::ZGROUP.classConstant, 0));
    group->m_pBaseGeom->SetPosition(at);
    auto* player = static_cast<ZVelmor3*>(group->CreateChildGeom("Body", ZVelmor3::kClassConstant, 0));
    if (!player) return nullptr;
    player->m_pBaseGeom->SetRenderPrim(skeletonPrim);
    player->CreateMovementModes();
    group->RunInitStages();
    player->RunInitStages();
    return player;
  }

  test::ScopedFixedRandom random;
  PlayerBenchRender render;
  ZRenderModule* previousModule = nullptr;
  std::unique_ptr<ZSkeletonPrim> skeleton;
  std::uint32_t skeletonPrim = 0;
  std::unique_ptr<test::LinkedRenderer> renderer;
  std::unique_ptr<PlayerBenchClock> context;
  std::unique_ptr<ZGeomBuffer> buffer;
  ZGROUP* root = nullptr;
};

}  // namespace vq::bench
