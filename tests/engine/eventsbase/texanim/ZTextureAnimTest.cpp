/*
 * Checks that a texture animation sets frames that follow the game clock and wrap inside the
 * mesh's frame count in both directions, and that it ends itself when the mesh offers no frames.
 * The recording table plays both ends: it supplies the frame count for each mesh and collects the
 * frames set for each geom reference. A test therefore fills in the count first, then makes a
 * screen, attaches the event and walks the event lists.
 */
#include "engine/eventsbase/texanim/ZTextureAnim.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/geoms/ZSTDOBJ.h"
#include "tests/engine/eventsbase/AnimEventFixture.h"
#include "tests/engine/eventsbase/RecordingResourceTable.h"

namespace vq {
namespace {

class ZTextureAnimTest : public test::AnimEventTest {
 protected:
  void SetUp() override {
    AnimEventTest::SetUp();
    LinkTextureAnim();
  }
  // The mesh is set before the init stages run, so it is in place for whatever is attached
  // afterwards.
  ZGEOM* Screen(std::uint32_t mesh) {
    ZGEOM* geom = MakeGeomOf(geomclass::ZSTDOBJ.classConstant, "screen");
    EXPECT_TRUE(root->AddChild(geom->GetBaseGeom(), 0));
    geom->GetBaseGeom()->SetRenderPrim(mesh);
    EXPECT_TRUE(root->RunInitStages());
    return geom;
  }
  ZTextureAnim* Play(ZGEOM* owner, float speed) {
    return Attach<ZTextureAnim>(owner, "TextureAnim", [&](ZTextureAnim* a) { a->m_fSpeed = speed; });
  }
  test::RecordingResourceTable table;
};

TEST_F(ZTextureAnimTest, FramesCycleAtTheSpeedAndStayInsideTheFrameCount) {
  struct Case {
    const char* name;
    float speed;
    std::vector<float> want;  // after 0, 0.4 and 0.8 s
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Worked values on ten frames: 12.5 * 0.4 is 5 and 12.5 * 0.8 is 10, which wraps to 0.
  // Backwards, -6.25 * 0.4 is -2.5, which wraps to 7.5.
  const Case cases[] = {
      {"12.5 frames a second on ten frames", 12.5f, {0.0f, 5.0f, 0.0f}},
      {"backwards", -12.5f, {0.0f, 5.0f, 0.0f}},
      {"backwards by a quarter", -6.25f, {0.0f, 7.5f, 5.0f}},
      {"a speed that is not a number keeps the frame", nan, {0.0f, 0.0f, 0.0f}},
  };
  table.textureFrames[7] = 10;
  for (const Case& c : cases) {
    ZGEOM* screen = Screen(7);
    const std::uint32_t ref = Ref(screen);
    Play(screen, c.speed);
    const EngineTicks start = scene->now;
    std::vector<float> seen;
    for (float t : {0.0f, 0.4f, 0.8f}) {
      // A second has 1024 ticks, so 0.8 s rounds to 819 ticks and gives about frame 9.998 instead
      // of 0. The wrapped distance below accepts that.
      scene->now = start + EngineTicks(std::lround(t * 1024.0f));
      scene->EventLists().Walk(0, false, nullptr);
      seen.push_back(table.textureSet[ref].back());
    }
    for (std::size_t i = 0; i < seen.size(); ++i) {
      EXPECT_TRUE(seen[i] >= 0.0f && seen[i] < 10.0f) << c.name << " step " << i << ": " << seen[i];
      const float off = std::fabs(seen[i] - c.want[i]);  // frames wrap: 9.999 is next to 0
      EXPECT_LT(std::fmin(off, 10.0f - off), 0.02f) << c.name << " step " << i << ": " << seen[i];
    }
    ZGEOM::DeleteGeom(screen);
    table.textureSet.clear();
  }
}

TEST_F(ZTextureAnimTest, AMeshWithoutFramesEndsTheEventAtItsFirstUpdate) {
  table.textureFrames[8] = 0;  // an animated texture without frames: nothing to take it modulo
  for (std::uint32_t mesh : {8u, 9u /* no animated texture */}) {
    ZGEOM* screen = Screen(mesh);
    const std::uint32_t ref = Ref(screen);
    Play(screen, 12.5f);
    // Two frames are run, so an event that outlived its first update would have another chance to
    // set a frame.
    Frame(64);
    Frame(64);
    EXPECT_TRUE(table.textureSet[ref].empty()) << mesh;
    EXPECT_FALSE(screen->HasEvents()) << mesh;
    ZGEOM::DeleteGeom(screen);
  }
}

}  // namespace
}  // namespace vq
