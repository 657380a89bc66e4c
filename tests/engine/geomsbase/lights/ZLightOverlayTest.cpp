/*
 * Checks how a light overlay turns its place in the view into sprite batches. The fixture sets the
 * overlay's sizes and materials, runs its init stages, which build the sprite records, and gives
 * it a simple camera; a test then places the overlay and calls CustomDraw or ComputeIntensity.
 * RecordingDraw collects the batches, and ScriptedCollision decides by call number which occlusion
 * segments are blocked.
 */
#include <gtest/gtest.h>

#include <cmath>

#include <vector>

#include "engine/geomsbase/services/ZCollisionBase.h"
#include "engine/geomsbase/lights/ZLightOverlay.h"
#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "engine/system/modules/ZDrawBufferSimple.h"
#include "engine/zstdlib/math/ZCameraView.h"
#include "tests/engine/geomsbase/SceneTestFixtures.h"

namespace vq {
namespace {

// Stores the pointer to each sprite block and not a copy, so a test reads the block as it is at
// the time of the check and should do so before the next draw.
class RecordingDraw final : public ZDrawBufferSimple {
 public:
  struct Batch {
    std::uint32_t material;
    const ZSpriteBlock* block;
    ZVec3 position;
    int kind, flag0, flag1;
  };
  void AddBatch(std::uint32_t material, const void* batch, const ZMat3&, const ZVec3& position,
                int renderKind, int flag0, int flag1) override {
    batches.push_back(
        {material, static_cast<const ZSpriteBlock*>(batch), position, renderKind, flag0, flag1});
  }
  std::vector<Batch> batches;
};

// Segment tests answered in call order: the central test first, then one per sample. Calls
// listed in `hits` hit the record given.
class ScriptedCollision final : public ZCollisionBase {
 public:
  // Installs itself and remembers the world it replaced. Instances can be nested, as long as they
  // are destroyed in reverse order of creation.
  ScriptedCollision() { m_pPrevious = SetCollisionWorld(this); }
  ~ScriptedCollision() override { SetCollisionWorld(m_pPrevious); }
  bool LineTest(std::uint32_t, const ZVec3&, const ZVec3&, std::uint8_t, int, std::uint32_t, std::uint32_t,
                ZCollisionHit& hit) override {
    // Misses count as well, so `calls` is the total number of segments tested and the numbers in
    // `hits` start at 0.
    const int call = calls++;
    for (auto& [n, record] : hits) {
      if (n != call) continue;
      hit.fraction = 0.5f;
      hit.record = record;
      return true;
    }
    return false;
  }
  std::vector<std::pair<int, ZBaseGeom*>> hits;
  int calls = 0;

 private:
  ZCollisionBase* m_pPrevious;
};

class ZLightOverlayTest : public test::SceneTest {
 protected:
  void SetUp() override {
    // A camera at the origin looking down +z; half extents at depth z are 0.5 z.
    ZMat3::SetIdentity(view.rotation);
    view.position = ZVec3{0, 0, 0};
    view.focal = 1.0f;
    view.scaleY = 1.0f;
    view.viewportAspect = 1.0f;
    overlay = static_cast<ZLightOverlay*>(MakeGeomOf(geomclass::ZLightOverlay.classConstant, "flare"));
    overlay->m_fSize = 1.0f;
    overlay->m_fInnerFadeRadius = 0.5f;
    overlay->m_fOuterFadeRadius = 1.0f;
    overlay->m_ElementSizes[0] = 0.1f;
    // Element 1 gets no size at all, so these tests cover an element with no size, one with a size
    // but no material, and two complete ones.
    overlay->m_ElementSizes[2] = 0.2f;
    overlay->m_ElementSizes[3] = 0.3f;  // no material: never drawn
    overlay->m_Elements[0] = {11, 0.0f, 0.0f};
    overlay->m_Elements[2] = {13, 2.0f, 0.0f};
    // The records are made during the init stages from the sizes above, so the fields have to be
    // set before this point.
    scene->SetInitStageCount(5);
    ASSERT_TRUE(overlay->RunInitStages());
  }
  void Place(float x, float y, float z) { overlay->SetPosition(ZVec3{x, y, z}); }
  std::uint32_t Alpha(const RecordingDraw::Batch& b) const { return b.block->sprite.GetColour() >> 24; }

  ZCameraView view{};
  ZLightOverlay* overlay = nullptr;
  RecordingDraw draw;
};

TEST_F(ZLightOverlayTest, InitMakesRecordsForElementsWithASize) {
  EXPECT_EQ(overlay->m_GlowRecord.count, 1);
  EXPECT_EQ(overlay->m_GlowRecord.sprite3D.width, 2.0f);
  EXPECT_EQ(overlay->m_GlowRecord.sprite3D.colours[3], 0xFFFFFFFFu);
  // A record depends on the size alone: element 3 gets one although it has no material, and is
  // left out only when drawing.
  const int counts[] = {1, 0, 1, 1, 0, 0};
  for (int i = 0; i < ZLightOverlay::kElements; ++i)
    EXPECT_EQ(overlay->m_ElementRecords[i].count, counts[i]) << i;
  EXPECT_EQ(overlay->m_ElementRecords[0].sprite.GetColour(), 0xFFFFFFFFu);
}

TEST_F(ZLightOverlayTest, NothingIsDrawnNearerThanDepthSix) {
  Place(0, 0, 5.9f);
  EXPECT_FALSE(overlay->CustomDraw(&draw, &view));
  EXPECT_TRUE(draw.batches.empty());
  Place(0, 0, 6.0f);
  EXPECT_TRUE(overlay->CustomDraw(&draw, &view));
  EXPECT_EQ(draw.batches.size(), 2u) << "elements 0 and 2: 3 has no material";
}

TEST_F(ZLightOverlayTest, IntensityFadesWithTheDistanceFromTheViewAxis) {
  // At depth 10 the smaller half extent is 5; with size 1, r = axis distance / 6.
  const struct {
    float x;
    int intensity;
  } cases[] = {{0.0f, 255}, {2.9f, 255}, {4.5f, 127}, {6.0f, 0}, {6.1f, 0}};
  for (const auto& c : cases)
    EXPECT_EQ(overlay->ComputeIntensity(ZVec3{c.x, 0, 10}, view), c.intensity) << c.x;
  overlay->m_fInnerFadeRadius = overlay->m_fOuterFadeRadius = 0.75f;
  EXPECT_EQ(overlay->ComputeIntensity(ZVec3{4.5f, 0, 10}, view), 255) << "equal radii: no band, no 0/0";
  // A size from scene data that makes the fade fraction NaN gives no light, not an undefined
  // conversion.
  overlay->m_fInnerFadeRadius = 0.5f;
  overlay->m_fOuterFadeRadius = 1.0f;
  overlay->m_fSize = NAN;
  EXPECT_EQ(overlay->ComputeIntensity(ZVec3{4.5f, 0, 10}, view), 0);
}

TEST_F(ZLightOverlayTest, BlockedSamplesTakeTheirShareOfTheAlpha) {
  Place(0, 0, 20);
  overlay->m_nOcclusionSamples = 4;
  test::TestGeom* wall = MakeGeom("wall");
  ScriptedCollision collision;
  collision.hits = {{2, wall->GetBaseGeom()},
                    {3, overlay->GetBaseGeom()}};  // the overlay itself does not block
  ASSERT_TRUE(overlay->CustomDraw(&draw, &view));
  // One central test and four samples. Two samples hit something, but the one that hits the
  // overlay's own record counts as clear, so 3 of 4 remain.
  EXPECT_EQ(collision.calls, 5);
  ASSERT_EQ(draw.batches.size(), 2u);
  EXPECT_EQ(Alpha(draw.batches[0]), 191u) << "0.75 × 255, truncated";
  EXPECT_EQ(draw.batches[0].block->sprite.GetColour() & 0xFFFFFFu, 0xFFFFFFu);
  EXPECT_EQ(draw.batches[0].kind, ZLightOverlay::kRenderKindSprites);

  // Replaces the script above while it is in scope. A blocked central segment ends the draw at
  // once, so no sample is tested.
  ScriptedCollision central;
  central.hits = {{0, wall->GetBaseGeom()}};
  draw.batches.clear();
  EXPECT_FALSE(overlay->CustomDraw(&draw, &view)) << "the segment to the light is blocked";
  EXPECT_EQ(central.calls, 1);
}

TEST_F(ZLightOverlayTest, ElementsLieAlongTheLineThroughTheScreenCentre) {
  Place(2, 1, 20);  // screen (0.1, -0.05)
  ASSERT_TRUE(overlay->CustomDraw(&draw, &view));
  ASSERT_EQ(draw.batches.size(), 2u);
  const RecordingDraw::Batch& onLight = draw.batches[0];
  const RecordingDraw::Batch& mirrored = draw.batches[1];
  EXPECT_EQ(onLight.material, 11u);
  // Elements are placed at depth 6 whatever the light's depth. The light's slope x / z is 2 / 20 =
  // 0.1, which gives 0.6 there, and y gives 0.05 × 6 = 0.3.
  EXPECT_NEAR(onLight.position.x, 0.6f, 1e-5f);
  EXPECT_NEAR(onLight.position.y, 0.3f, 1e-5f);
  EXPECT_EQ(onLight.position.z, 6.0f);
  EXPECT_NEAR(mirrored.position.x, -0.6f, 1e-5f) << "axis offset 2: through the centre";
  EXPECT_NEAR(mirrored.position.y, -0.3f, 1e-5f);
  // Sizes scale with the same depth: 6 × 0.1 = 0.6 for element 0 and 6 × 0.2 = 1.2 for element 2.
  EXPECT_NEAR(onLight.block->sprite.GetExtent(), 0.6f, 1e-5f) << "6 × element size";
  EXPECT_NEAR(mirrored.block->sprite.GetExtent(), 1.2f, 1e-5f);
}

}  // namespace
}  // namespace vq
