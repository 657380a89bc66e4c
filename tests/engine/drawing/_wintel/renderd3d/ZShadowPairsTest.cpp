// The choice of dynamic shadow pairs: the light's reach of a caster, the distance term and
// the 16 records kept by priority.
#include "engine/drawing/_wintel/renderd3d/shadows/ZShadowPairs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/drawing/prim/ZPrimData.h"
#include "engine/drawing/prim/ZPrimRefs.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "tests/engine/geomsbase/SceneTestFixtures.h"

namespace vq {
namespace {

namespace pl = primdata::light;

struct LightValues {
  std::uint8_t kind = pl::kKindPoint;
  float nearRange = 100.0f, range = 1000.0f;
  float outer = 0.6f, inner = 0.3f, aspect = 1.0f;
  std::uint32_t keep = 0;        // word 24: keep pairs of no strength
  std::uint32_t shadow = 0;      // word 28: shadow colour RGB
};

class ShadowPairsTest : public test::SceneTest {
 protected:
  ShadowPairsTest() {
    root = MakeRoot();
    caster = MakeChild("caster", root)->GetBaseGeom();
    caster->SetCenter(ZVec3{0, 0, 0});
    caster->SetSize(ZVec3{10, 10, 10});
    caster->SetRadius(10.0f);
  }
  ~ShadowPairsTest() override {
    for (PrimRef ref : refs) ReleaseDirectPrimRef(ref);
    scene->SetRootGeom(nullptr);
  }
  // A light at `position` facing down its forward axis `forward` (world -y by default).
  ZBaseGeom* Light(const LightValues& v, ZVec3 position, bool facingDown = true) {
    ZBaseGeom* record = MakeChild("light", root)->GetBaseGeom();
    ZMat3 rotation;
    ZMat3::SetIdentity(rotation);
    if (facingDown) {
      rotation.row0 = {0, -1, 0};
      rotation.row1 = {0, 0, 1};
      rotation.row2 = {1, 0, 0};
    }
    record->SetMatrixAndPosition(rotation, position);
    auto& b = blocks.emplace_back(96, std::uint8_t(0));
    const std::uint16_t type = primdata::kTypeLight;
    std::memcpy(&b[primdata::kType], &type, 2);
    b[pl::kKind] = v.kind;
    const float cosOuter = std::cos(v.outer), cosInner = std::cos(v.inner);
    std::memcpy(&b[pl::kNear], &v.nearRange, 4);
    std::memcpy(&b[pl::kRange], &v.range, 4);
    std::memcpy(&b[pl::kOuter], &v.outer, 4);
    std::memcpy(&b[pl::kInner], &v.inner, 4);
    std::memcpy(&b[pl::kCosOuter], &cosOuter, 4);
    std::memcpy(&b[pl::kCosInner], &cosInner, 4);
    std::memcpy(&b[pl::kProjector], &v.aspect, 4);
    std::memcpy(&b[pl::kTexture], &v.keep, 4);
    std::memcpy(&b[pl::kParameter], &v.shadow, 4);
    refs.push_back(AddDirectPrimRef(b.data(), std::uint32_t(b.size())));
    record->m_RenderPrim = refs.back();
    return record;
  }

  ZGROUP* root = nullptr;
  ZBaseGeom* caster = nullptr;
  std::vector<std::vector<std::uint8_t>> blocks;
  std::vector<PrimRef> refs;
};

float Smooth(float g) { return g * g * (3.0f - 2.0f * g); }

TEST_F(ShadowPairsTest, TheLightsReachOfTheCaster) {
  const float outerCos = std::cos(0.6f), innerCos = std::cos(0.3f);
  const struct {
    const char* name;
    LightValues light;
    ZVec3 position;
    bool dotFade;
    float strength;
  } cases[] = {
      // Point light: full up to the near range (gap = distance - radius), falling to 0 at the range.
      {"point, within the near range", {}, {0, 100, 0}, false, 1.0f},
      {"point, half way", {}, {0, 560, 0}, false, 0.5f},
      {"point, beyond the range", {}, {0, 1100, 0}, false, 0.0f},
      // Dot fade: a light overhead casts fully, one at the caster's height not at all.
      {"point overhead, dot fade", {}, {0, 100, 0}, true, 1.0f},
      {"point at the horizon, dot fade", {}, {100, 0, 0}, true, 0.0f},
      {"point at 45 degrees, dot fade",
       {},
       {100, 100, 0},
       true,
       (1000.0f - (std::sqrt(20000.0f) - 10.0f)) / 900.0f * std::sqrt(0.5f)},
      {"hemisphere", {.kind = pl::kKindUnbounded}, {0, 5000, 0}, false, 1.0f},
      {"directional", {.kind = pl::kKindUnboundedRanged}, {0, 5000, 0}, false, 1.0f},
      {"unknown kind", {.kind = 5}, {0, 100, 0}, false, 0.0f},
      // Spot light straight overhead: inside the inner cone.
      {"spot, on its axis", {.kind = pl::kKindCone}, {0, 100, 0}, false, 1.0f},
      // 0.45 rad off the axis: between the inner (0.3) and outer (0.6) cones.
      {"spot, between its cones",
       {.kind = pl::kKindCone},
       {90 * std::tan(0.45f), 90, 0},
       false,
       Smooth((std::cos(0.45f) - outerCos) / (innerCos - outerCos))},
      {"spot, outside its cone", {.kind = pl::kKindCone}, {100, 100, 0}, false, 0.0f},
      {"spot, caster behind it", {.kind = pl::kKindCone}, {0, -100, 0}, false, 0.0f},
      {"projector, on its axis", {.kind = pl::kKindProjector}, {0, 100, 0}, false, 1.0f},
      {"projector, outside", {.kind = pl::kKindProjector}, {0, 100, 100}, false, 0.0f},
  };
  for (const auto& c : cases) {
    ZBaseGeom* light = Light(c.light, c.position);
    EXPECT_NEAR(ShadowLightStrength(*light, *caster, c.dotFade), c.strength, 1e-4f) << c.name;
  }
}

TEST_F(ShadowPairsTest, TheDistanceTermFallsToNothingAt2000) {
  EXPECT_FLOAT_EQ(ShadowDistanceBase(0.0f), 64.0f);
  // Below 2000 - 300 the term is the ceiling, damped.
  EXPECT_FLOAT_EQ(ShadowDistanceBase(1000.0f), 64.0f * (1.0f - 1000.0f * 0.00015f));
  EXPECT_NEAR(ShadowDistanceBase(1850.0f), 150.0f * 0.21333334f * (1.0f - 1850.0f * 0.00015f), 1e-3f);
  EXPECT_LE(ShadowDistanceBase(2000.0f), 0.0f);
  EXPECT_LE(ShadowDistanceBase(2500.0f), 0.0f);
  EXPECT_LE(ShadowDistanceBase(std::nanf("")), 0.0f);
}

TEST_F(ShadowPairsTest, SixteenStrongestPairsAreKeptInOrder) {
  ZBaseGeom* light = Light({}, ZVec3{0, 100, 0});
  ZShadowPairs pairs;
  // Priorities 1..16 offered out of order: held highest first.
  for (int i : {5, 1, 16, 9, 2, 14, 3, 12, 7, 4, 15, 6, 11, 8, 13, 10})
    EXPECT_TRUE(pairs.Insert(ZShadowRecord{caster, light, nullptr, 0, float(i), 1.0f, 0.0f}));
  ASSERT_EQ(pairs.GetCount(), 16);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(pairs.Get(i).priority, float(16 - i));
  // A seventeenth weaker than all, or as weak as the weakest, is dropped.
  EXPECT_FALSE(pairs.Insert(ZShadowRecord{caster, light, nullptr, 0, 0.5f, 1.0f, 0.0f}));
  EXPECT_FALSE(pairs.Insert(ZShadowRecord{caster, light, nullptr, 0, 1.0f, 1.0f, 0.0f}));
  EXPECT_EQ(pairs.Get(15).priority, 1.0f);
  // A stronger one pushes out the weakest and goes behind its equals.
  ZBaseGeom* other = MakeChild("other", root)->GetBaseGeom();
  EXPECT_TRUE(pairs.Insert(ZShadowRecord{other, light, nullptr, 0, 8.0f, 1.0f, 0.0f}));
  EXPECT_EQ(pairs.GetCount(), 16);
  EXPECT_EQ(pairs.Get(15).priority, 2.0f);
  EXPECT_EQ(pairs.Get(8).priority, 8.0f);
  EXPECT_EQ(pairs.Get(8).caster, caster);
  EXPECT_EQ(pairs.Get(9).caster, other);
}

TEST_F(ShadowPairsTest, OfferWeighsDistanceShadowColourAndThePlayer) {
  // A black shadow colour is full darkness: priority = strength.
  ZBaseGeom* black = Light({}, ZVec3{0, 100, 0});
  ZBaseGeom* grey = Light({.shadow = 0x808080}, ZVec3{0, 100, 0});
  ZBaseGeom* white = Light({.shadow = 0xFFFFFF}, ZVec3{0, 100, 0});
  ZBaseGeom* far = Light({}, ZVec3{0, 5000, 0});
  ZBaseGeom* farKept = Light({.keep = 1}, ZVec3{0, 5000, 0});
  const struct {
    const char* name;
    ZBaseGeom* light;
    float distance;
    bool player;
    bool kept;
    float priority;
  } cases[] = {
      {"black shadow, near", black, 0.0f, false, true, 64.0f},
      {"grey shadow", grey, 0.0f, false, true, 64.0f * (127.0f * 3.0f / 255.0f / 3.0f)},
      {"white shadow: no darkness", white, 0.0f, false, false, 0.0f},
      {"the player with a white shadow", white, 0.0f, true, true, 64.0f},
      {"at distance 2000", black, 2000.0f, false, false, 0.0f},
      {"the player at distance 2000", black, 2000.0f, true, false, 0.0f},
      {"out of the light's range", far, 0.0f, false, false, 0.0f},
      {"out of range, the player too", far, 0.0f, true, false, 0.0f},
      {"out of range, light keeps weak pairs: still no priority", farKept, 0.0f, false, false, 0.0f},
      {"out of range, light keeps weak pairs, the player", farKept, 0.0f, true, true, 64.0f},
  };
  for (const auto& c : cases) {
    ZShadowPairs pairs;
    EXPECT_EQ(pairs.Offer(caster, c.light, nullptr, 0, c.distance, c.player, false), c.kept) << c.name;
    if (c.kept && pairs.GetCount() == 1) { EXPECT_NEAR(pairs.Get(0).priority, c.priority, 1e-3f) << c.name; }
  }
}

}  // namespace
}  // namespace vq
