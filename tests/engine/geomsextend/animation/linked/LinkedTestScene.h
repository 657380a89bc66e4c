// A small scene for the linked-object tests: the scene test fixture with a render module whose
// prim control serves the standard skeleton as prim 1, the linked objects' renderer over it,
// an animation database built in memory, and a character (a group holding a ZLNKOBJ).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/drawing/standin/ZLinkedRenderStandIn.h"
#include "engine/drawing/standin/ZPrimControlStandIn.h"
#include "engine/geomsextend/animation/database/ZAnimDataBase.h"
#include "engine/geomsextend/animation/database/ZAnimResourceWriter.h"
#include "engine/geomsextend/animation/linked/ZLNKOBJ.h"
#include "engine/system/modules/ZRenderModule.h"
#include "tests/engine/geomsbase/SceneTestFixtures.h"

namespace vq::test {

// A render module whose prim control is the headless stand-in; current while it lives.
class PrimRenderModule final : public ZRenderModule {
 public:
  PrimRenderModule() : m_pPrevious(g_pRenderModule) { g_pRenderModule = this; }
  ~PrimRenderModule() override { g_pRenderModule = m_pPrevious; }
  ZPrimControlBase* GetPrimControl() override { return &prims; }
  ZPrimControlStandIn prims;

 private:
  ZRenderModule* m_pPrevious;
};

// An animation of `frames` frames whose root moves `step` units along z a frame (raw keys of
// the root bone), with the given flags.
ZAnimResourceDesc::Animation RootWalk(const std::string& name, int frames, float step,
                                      std::uint32_t flags = Animation::kFlagRootMotion, std::uint32_t flags2 = 0);
// An animation without tracks.
ZAnimResourceDesc::Animation Plain(const std::string& name, int frames, std::uint32_t flags2 = 0);

class LinkedTest : public SceneTest {
 protected:
  LinkedTest();
  ~LinkedTest() override;

  // Loads the description as the current animation database.
  void LoadAnimations(const ZAnimResourceDesc& desc);
  // A group "Hero" below the root holding a ZLNKOBJ "Body" on the skeleton prim, its init
  // stages run up to `stages` (5: all).
  ZLNKOBJ* MakeCharacter(int stages = 5, const char* name = "Body");
  // Advances the scene's game clock by `seconds` and runs the object's frame update.
  void Tick(ZLNKOBJ* object, float seconds);
  const Animation::Header* Anim(int index) const { return db->GetHeader(index); }

  PrimRenderModule render;
  std::unique_ptr<ZLinkedRenderStandIn> renderer;
  std::uint32_t skeletonPrim = 0;
  std::vector<std::uint8_t> anm;
  std::unique_ptr<ZAnimDataBase> db;
  ZGROUP* root = nullptr;
  ZGROUP* hero = nullptr;
};

}  // namespace vq::test
