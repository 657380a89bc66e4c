// A record's prim as the renderer sees it: its box under a transform, and an own copy of a
// shared prim, which after the first frames is only made for a prim that is not already the
// record's own.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/services/ZSceneHooks.h"
#include "engine/system/interface/ZSysInterface.h"
#include "tests/engine/geomsbase/SceneTestFixtures.h"

namespace vq {
namespace {

// The renderer's side: prim 5 has a box (half size 1, 2, 3 about the transform's position),
// `unique` lists the prims that are a record's own, a copy is `copy` (0: none can be made).
class PrimHooks final : public ZSceneHooks {
 public:
  PrimHooks() { m_pPrevious = SetSceneHooks(this); }
  ~PrimHooks() override { SetSceneHooks(m_pPrevious); }
  bool GetPrimBox(std::uint32_t prim, const ZMatPos& transform, ZVec3& center, ZVec3& halfSize) override {
    log.push_back("box " + std::to_string(prim));
    if (prim != 5) return false;
    center = transform.pos;
    halfSize = ZVec3{1.0f, 2.0f, 3.0f};
    return true;
  }
  bool IsPrimUnique(std::uint32_t prim) override { return unique.count(prim) != 0; }
  std::uint32_t CopyPrim(std::uint32_t prim) override {
    log.push_back("copy " + std::to_string(prim));
    return copy;
  }
  void OnRenderPrimSet(ZBaseGeom* record) override {
    log.push_back("set " + std::to_string(record->m_RenderPrim));
  }
  std::set<std::uint32_t> unique;
  std::uint32_t copy = 0;
  std::vector<std::string> log;

 private:
  ZSceneHooks* m_pPrevious;
};

class ZBaseGeomPrimTest : public test::SceneTest {
 protected:
  PrimHooks hooks;
};

TEST_F(ZBaseGeomPrimTest, PrimBoxComesFromTheRendererForTheRecordsPrim) {
  ZMatPos transform;
  ZMat3::SetIdentity(transform.rot);
  transform.pos = ZVec3{7.0f, 8.0f, 9.0f};
  struct Case {
    std::uint32_t prim;
    bool answered;
    std::vector<std::string> log;
  } cases[] = {
      {0, false, {}},  // no prim: the renderer is not asked
      {5, true, {"box 5"}},
      {6, false, {"box 6"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.prim);
    ZBaseGeom* r = MakeGeom()->GetBaseGeom();
    r->m_RenderPrim = c.prim;
    hooks.log.clear();
    ZVec3 centre{-1.0f, -1.0f, -1.0f};
    ZVec3 half{-1.0f, -1.0f, -1.0f};
    EXPECT_EQ(r->GetPrimBox(centre, half, transform), c.answered);
    EXPECT_EQ(hooks.log, c.log);
    if (c.answered) {
      EXPECT_EQ(centre.y, 8.0f);
      EXPECT_EQ(half.z, 3.0f);
    }
  }
}

TEST_F(ZBaseGeomPrimTest, MakePrimUniqueCopiesSharedPrimsAndKeepsOwnOnesAfterTheFirstFrames) {
  struct Case {
    const char* what;
    int frame;  // -1: no system interface
    std::uint32_t prim;
    bool unique;
    std::uint32_t copy;
    std::uint32_t expectedPrim;
    std::vector<std::string> log;
  } cases[] = {
      {"early frames copy even an own prim", 50, 7, true, 20, 20, {"copy 7", "set 20"}},
      {"frame 100 is still early", 100, 7, true, 20, 20, {"copy 7", "set 20"}},
      {"without a system interface", -1, 7, true, 20, 20, {"copy 7", "set 20"}},
      {"later an own prim is kept", 101, 7, true, 20, 7, {}},
      {"later a shared prim is copied", 101, 7, false, 20, 20, {"copy 7", "set 20"}},
      {"a copy that cannot be made keeps the prim", 101, 7, false, 0, 7, {"copy 7"}},
      {"no prim, nothing to copy", 101, 0, false, 20, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<ZSysInterface> sys;
    if (c.frame >= 0) {
      sys = std::make_unique<ZSysInterface>(nullptr);
      sys->Timer().m_lFrameCount = c.frame;
    }
    ZBaseGeom* r = MakeGeom()->GetBaseGeom();
    r->m_RenderPrim = c.prim;
    hooks.unique = c.unique ? std::set<std::uint32_t>{c.prim} : std::set<std::uint32_t>{};
    hooks.copy = c.copy;
    hooks.log.clear();
    r->MakePrimUnique();
    EXPECT_EQ(r->m_RenderPrim, c.expectedPrim);
    EXPECT_EQ(hooks.log, c.log);
  }
}

}  // namespace
}  // namespace vq
