// Static-shadow sampling: a region's bounds and margins, the bilinear grid and intensity, the
// constant and light regions, the cell index, light links with their fades, and the ambient
// byte that follows the shadow.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/drawing/entry/ZRenderEntryGeom.h"
#include "engine/drawing/lighting/ZStaticShadowSampling.h"
#include "engine/enginedata/resources/ZStaticShadowBlock.h"
#include "engine/enginedata/resources/ZStaticShadowWriter.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "tests/engine/drawing/lighting/StaticShadowTestBlock.h"

namespace vq {
namespace {

using namespace staticshadow;

// Builds a region for the tests from a box, flags and optional grid. With empty `cells` the region
// keeps the cells Box gave it for a w × h grid, and the light regions further down that pass 2, 2
// and no cells rely on those covering the points they sample.
ZStaticShadowSource::Region Region(ZVec3 min, ZVec3 max, std::uint8_t flags, std::uint8_t intensity = 255,
                                   std::uint16_t w = 0, std::uint16_t h = 0, std::vector<std::uint8_t> cells = {}) {
  ZStaticShadowSource::Region r = ZStaticShadowSource::Region::Box(min, max, flags, w, h);
  r.intensity = intensity;
  if (!cells.empty()) r.cells = cells;
  return r;
}

ZStaticShadowBlock Attach(const ZStaticShadowSource& source) { return test::AttachStaticShadows(source); }

// The block holds a single region, so the tests built on this pass index 0 to SampleRegion and
// Region().
ZStaticShadowBlock OneRegion(const ZStaticShadowSource::Region& r) {
  ZStaticShadowSource s;
  s.regions.push_back(r);
  return Attach(s);
}

// The height limit is global state shared by the tests, so this guard puts it back even when an
// assertion leaves the test early. Passing 0 restores the default because the setter falls back to
// it for values below 100.
struct HeightLimit {
  explicit HeightLimit(float v) { SetStaticShadowHeightLimit(v); }
  ~HeightLimit() { SetStaticShadowHeightLimit(0.0f); }
};

TEST(StaticShadowSampling, ARegionSamplesStrictlyInsideAndWithinTenUnitsOfItsHeight) {
  // A constant region needs no grid, and at intensity 255 a hit gives exactly 1, so in this test
  // the position alone decides the result.
  const ZStaticShadowBlock block = OneRegion(Region({0, 0, 0}, {100, 100, 100}, kFlagConstantOn));
  // The NaN row guards the form of the bounds test: every ordered comparison with NaN is false, so
  // a check written as "reject if below or above" would let the point through.
  struct Case {
    ZVec3 p;
    bool sampled;
  } cases[] = {
      {{50, 50, 50}, true},     {{0, 50, 50}, false},      {{100, 50, 50}, false},   {{50, 50, 0}, false},
      {{50, 50, 100}, false},   {{50, -10, 50}, true},     {{50, -10.01f, 50}, false}, {{50, 110, 50}, true},
      {{50, 110.01f, 50}, false}, {{NAN, 50, 50}, false},
  };
  for (const Case& c : cases) {
    float value = 0.0f;
    std::uint32_t payload = 0;
    EXPECT_EQ(SampleRegion(block, c.p, 0, value, payload), c.sampled) << c.p.x << "," << c.p.y << "," << c.p.z;
    // A miss must leave `value` as the caller passed it, here 0.
    EXPECT_EQ(value, c.sampled ? 1.0f : 0.0f);
  }
  // The height limit counts from the region's floor; below 100 it stays at its default.
  HeightLimit limit(100.0f);
  float value = 0.0f;
  std::uint32_t payload = 0;
  // The region's floor is y = 0, so a limit of 100 admits 99.9 and refuses 100, although the
  // margin above the box admitted 110 under the default limit.
  EXPECT_TRUE(SampleRegion(block, {50, 99.9f, 50}, 0, value, payload));
  // Cleared so that the shadow found by the call before cannot influence this one.
  value = 0.0f;
  EXPECT_FALSE(SampleRegion(block, {50, 100, 50}, 0, value, payload));
  SetStaticShadowHeightLimit(99.0f);
  EXPECT_EQ(GetStaticShadowHeightLimit(), kDefaultHeightLimit);
}

// Cells are 50 units wide and the sample blends four neighbouring ones by its distance into the
// cell. With only cell (0, 0) set, (25, 25) lies 0.5 along both axes and gets 0.5 × 0.5 = 0.25; x
// = 37.5 lies 0.75 along, leaving 0.25 × 0.5 = 0.125.
TEST(StaticShadowSampling, GridRegionsBlendTheirCellsAndScaleByIntensity) {
  const std::vector<std::uint8_t> all(4, 1), first{1, 0, 0, 0};
  // For the row before the grid, z = 30 gives (30 - 50) / 50 = -0.4, which is 0.6 into row -1.
  // That row counts as clear, so row 0 contributes its weight of 0.6. The constant cases show that
  // constant off beats both a full grid and constant on.
  struct Case {
    const char* name;
    ZStaticShadowSource::Region region;
    ZVec3 p;
    float expected;
  } cases[] = {
      {"full cell, intensity 255", Region({0, 0, 0}, {100, 10, 100}, 0, 255, 2, 2, all), {25, 5, 25}, 1.0f},
      {"full cell, intensity 128", Region({0, 0, 0}, {100, 10, 100}, 0, 128, 2, 2, all), {25, 5, 25}, 128.0f / 255.0f},
      {"one bit of four, midway", Region({0, 0, 0}, {100, 10, 100}, 0, 255, 2, 2, first), {25, 5, 25}, 0.25f},
      {"one bit, three quarters across", Region({0, 0, 0}, {100, 10, 100}, 0, 255, 2, 2, first), {37.5f, 5, 25}, 0.125f},
      // Cell (0, 0) starts at ceil(10 / 50) × 50 = 50: x 60 is 0.2 into it, z 30 before the grid.
      {"grid from the next multiple of 50", Region({10, 0, 10}, {200, 10, 200}, 0, 255, 2, 2, first), {60, 5, 50},
       0.8f},
      {"before the grid's first row", Region({10, 0, 10}, {200, 10, 200}, 0, 255, 2, 2, first), {60, 5, 30},
       0.8f * 0.6f},
      {"constant off", Region({0, 0, 0}, {100, 10, 100}, kFlagConstantOff, 255, 2, 2, all), {25, 5, 25}, 0.0f},
      {"constant on", Region({0, 0, 0}, {100, 10, 100}, kFlagConstantOn, 200), {25, 5, 25}, 200.0f / 255.0f},
      {"both constants", Region({0, 0, 0}, {100, 10, 100}, kFlagConstantOff | kFlagConstantOn, 255, 2, 2, all),
       {25, 5, 25}, 0.0f},
  };
  for (const Case& c : cases) {
    const ZStaticShadowBlock block = OneRegion(c.region);
    float value = 0.0f;
    std::uint32_t payload = 0;
    const bool raised = SampleRegion(block, c.p, 0, value, payload);
    EXPECT_NEAR(value, c.expected, 1e-6f) << c.name;
    // The return value says whether this region contributed anything, so a point inside the box
    // with a result of 0 still returns false.
    EXPECT_EQ(raised, c.expected > 0.0f) << c.name;
    EXPECT_EQ(payload, 0u) << c.name;
  }
}

TEST(StaticShadowSampling, ALightRegionNamesItsProjectorOnlyWhereNothingShadowsYet) {
  const ZStaticShadowBlock block = OneRegion(Region({0, 0, 0}, {100, 10, 100}, kFlagLight | kFlagPayload, 255, 2, 2,
                                                    {1, 0, 0, 0}));
  // The payload offset serves as the projector's key. It has to be nonzero because a payload of 0
  // stands for no projector.
  const std::uint32_t key = block.PayloadOffset(block.Region(0));
  ASSERT_NE(key, 0u);
  float value = 0.0f;
  std::uint32_t payload = 0;
  // A light region reports through `payload` and returns true while `value` stays 0, so callers
  // cannot take true to mean shadow.
  EXPECT_TRUE(SampleRegion(block, {10, 5, 10}, 0, value, payload));
  EXPECT_EQ(payload, key);
  EXPECT_EQ(value, 0.0f);
  // Uncovered cells, a shadow already found, or a light region without its payload: nothing.
  payload = 0;
  EXPECT_FALSE(SampleRegion(block, {90, 5, 90}, 0, value, payload));
  // This is the same point that gave the key above; the shadow already in `value` is the one
  // difference, and it is enough to suppress the projector.
  value = 0.5f;
  EXPECT_FALSE(SampleRegion(block, {10, 5, 10}, 0, value, payload));
  EXPECT_EQ(payload, 0u);
  // The light flag without kFlagPayload leaves nothing to name, so the region is passed over even
  // where its cells cover the point.
  const ZStaticShadowBlock bare = OneRegion(Region({0, 0, 0}, {100, 10, 100}, kFlagLight, 255, 2, 2));
  value = 0.0f;
  EXPECT_FALSE(SampleRegion(bare, {10, 5, 10}, 0, value, payload));
}

// Five light regions over one point and a shadow region beside them, with and without a cell
// index: the first four become links, the fifth is left out; links made on the entry's first
// frame start whole, later ones fade in.
TEST(StaticShadowSampling, LightRegionsBecomeAtMostFourLinks) {
  // Both passes must give the same links in the same order, so the cell index may speed up the
  // search but not change which regions are found or which four come first.
  for (const bool indexed : {false, true}) {
    ZStaticShadowSource s;
    for (int i = 0; i < 5; ++i)
      s.regions.push_back(Region({0, 0, 0}, {100, 10, 100}, kFlagLight | kFlagPayload, 255, 2, 2));
    s.regions.push_back(Region({300, 0, 0}, {400, 10, 100}, kFlagConstantOn));
    if (indexed) s.indexColumns = 4, s.indexRows = 2;
    const ZStaticShadowBlock block = Attach(s);
    // A fresh entry for each pass, so its links are made under the first-frame rule and start at
    // kFirstLinkWeight.
    ZRenderEntryGeom entry(ZRenderEntryRequest{});
    EXPECT_EQ(SampleStaticShadow(entry, &block, {50, 5, 50}, 0.1f), 0.0f);
    ASSERT_EQ(entry.GetLightLinkCount(), 4) << indexed;
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(entry.GetLightLink(i), block.PayloadOffset(block.Region(std::uint32_t(i)))) << i;
      EXPECT_EQ(entry.GetLightWeight(i), kFirstLinkWeight);
    }
    // The point is now in the shadow region alone. No light region touches the four links during
    // this call, so each loses 0.1 s × 2 per second = 0.2 and falls from 1 to 0.8.
    EXPECT_EQ(SampleStaticShadow(entry, &block, {350, 5, 50}, 0.1f), 1.0f) << indexed;
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(entry.GetLightWeight(i), 0.8f, 1e-6f) << "untouched links fade";
    // Back under the lights: they fade in again.
    SampleStaticShadow(entry, &block, {50, 5, 50}, 0.05f);
    // 0.05 s at 2 per second adds 0.1 to the 0.8 left by the previous call. The existing link is
    // found by its key and raised, not restarted.
    EXPECT_NEAR(entry.GetLightWeight(0), 0.9f, 1e-6f);
  }
}

TEST(StaticShadowSampling, LinksFadeAtTwoPerSecondWithinZeroAndOne) {
  ZRenderEntryGeom entry(ZRenderEntryRequest{});
  std::uint32_t touched = 0;
  // The ambient byte doubles as the first-frame mark: a new entry holds 255, and any other value
  // makes new links start at kLaterLinkWeight instead of whole.
  entry.SetAmbient(200);  // not the first frame
  AddLightLink(touched, entry, 0, 0.1f);
  EXPECT_EQ(entry.GetLightLinkCount(), 0) << "a null key";
  AddLightLink(touched, entry, 0x40, 0.1f);
  ASSERT_EQ(entry.GetLightLinkCount(), 1);
  EXPECT_EQ(entry.GetLightWeight(0), kLaterLinkWeight);
  // `touched` has one bit per link index, and bit 0 records that link 0 was met in this pass. The
  // links without a bit are the ones a sampling pass fades out.
  EXPECT_EQ(touched, 1u);
  AddLightLink(touched, entry, 0x40, 0.25f);
  EXPECT_EQ(entry.GetLightLinkCount(), 1) << "the same key again fades in";
  // The link started at 0.001, and 0.25 s at 2 per second adds 0.5.
  EXPECT_NEAR(entry.GetLightWeight(0), 0.501f, 1e-6f);
  // The third argument is the weight to move towards and the fourth the elapsed time. One second
  // would move the weight by 2, so it stops at the target; the next call takes 0.3 × 2 = 0.6 off,
  // leaving 0.4.
  FadeLightLink(entry, 0, 1.0f, 1.0f);
  EXPECT_EQ(entry.GetLightWeight(0), 1.0f);
  FadeLightLink(entry, 0, 0.0f, 0.3f);
  EXPECT_NEAR(entry.GetLightWeight(0), 0.4f, 1e-6f);
  FadeLightLink(entry, 0, 0.0f, 1.0f);
  EXPECT_EQ(entry.GetLightWeight(0), 0.0f);
  // Fading to 0 leaves the link in the list, still readable by index. Removal is a separate step,
  // so indices stay stable while a pass is fading links.
  entry.CompactLightLinks();
  EXPECT_EQ(entry.GetLightLinkCount(), 0);
}

TEST(StaticShadowSampling, TheAmbientByteFollowsTheShadow) {
  const ZStaticShadowBlock block = OneRegion(Region({0, 0, 0}, {100, 10, 100}, kFlagConstantOn));
  ZBaseGeom record;
  // UpdateEntryStaticLighting takes no position argument, so the sample point reaches it through
  // the entry's transform.
  auto at = [](ZRenderEntry& entry, ZVec3 p) {
    ZMat3 r;
    ZMat3::SetIdentity(r);
    entry.SetTransform(r, p);
  };
  // A byte of 255 jumps straight to its target, while other values move 15 % of the way per call.
  // The brightest result is 254, which keeps 255 free to mark an entry that has not been lit yet.
  struct Case {
    const char* name;
    std::uint8_t before;
    ZVec3 p;
    std::uint8_t after;
  } cases[] = {
      {"first frame in full shadow", 255, {50, 5, 50}, 0},
      {"first frame in the open", 255, {150, 5, 50}, 254},
      {"254 entering full shadow", 254, {50, 5, 50}, 215},  // trunc((1 + (0 - 1) × 0.15) × 254)
      {"0 leaving the shadow", 0, {150, 5, 50}, 38},       // trunc(0.15 × 254)
      {"0 staying in full shadow", 0, {50, 5, 50}, 0},
  };
  for (const Case& c : cases) {
    ZRenderEntryGeom entry(ZRenderEntryRequest{});
    entry.SetAmbient(c.before);
    at(entry, c.p);
    int count = 0;
    EXPECT_EQ(UpdateEntryStaticLighting(entry, &record, &block, count, 1.0f / 30), c.after) << c.name;
    EXPECT_EQ(entry.GetAmbient(), c.after) << c.name;
  }
  ZRenderEntryGeom entry(ZRenderEntryRequest{});
  int count = 0;
  EXPECT_EQ(UpdateEntryStaticLighting(entry, nullptr, &block, count, 0.1f), 254) << "no record";
  // The result does not depend on what the call before stored: in the open, both 255 and 254 lead
  // to 254.
  EXPECT_EQ(UpdateEntryStaticLighting(entry, &record, nullptr, count, 0.1f), 254) << "no block: no shadow";
}

TEST(StaticShadowSampling, AnEntryUnderALightIsLitWholeAndCountsItsLinks) {
  ZStaticShadowSource s;
  s.regions.push_back(Region({0, 0, 0}, {100, 10, 100}, kFlagLight | kFlagPayload, 255, 2, 2));
  s.regions.push_back(Region({0, 0, 0}, {100, 10, 100}, kFlagLight | kFlagPayload, 255, 2, 2));
  const ZStaticShadowBlock block = Attach(s);
  ZBaseGeom record;
  ZRenderEntryGeom entry(ZRenderEntryRequest{});
  ZMat3 r;
  ZMat3::SetIdentity(r);
  entry.SetTransform(r, {50, 5, 50});
  // Any value but 255 makes the entry take the gradual step. Here 100 + 154 × 0.15 = 123.1, cut to
  // 123. The step is the same 15 % at 0.1 s as at 1/30 s in the test above, so it counts calls,
  // not time.
  entry.SetAmbient(100);
  // `count` is a running maximum over entries: two links raise 1 to 2, and a starting value of 3
  // is left alone.
  int count = 1;
  // a = 1 with links: 100/254 moves 15 % of the way to 1.
  EXPECT_EQ(UpdateEntryStaticLighting(entry, &record, &block, count, 0.1f),
            std::uint8_t((100.0f / 254 + (1 - 100.0f / 254) * 0.15f) * 254));
  EXPECT_EQ(count, 2);
  count = 3;
  UpdateEntryStaticLighting(entry, &record, &block, count, 0.1f);
  EXPECT_EQ(count, 3) << "the larger count stays";
}

// A static entry takes, once, the light regions where it stands as links of full weight, by
// the same rules as a character's sampling (a shadow region met first keeps a later light
// region's projector away), keyed from its block's key base; its ambient byte stays.
TEST(StaticShadowSampling, AStaticEntryTakesTheLightRegionsWhereItStands) {
  ZStaticShadowSource s;
  s.regions.push_back(Region({0, 0, 0}, {100, 10, 100}, kFlagLight | kFlagPayload, 255, 2, 2));
  s.regions.push_back(Region({0, 0, 0}, {100, 10, 100}, kFlagLight | kFlagPayload, 255, 2, 2));
  // The order matters in this pair: the shadow region has the lower index, so it is sampled first
  // and the light region over the same box then yields no link.
  s.regions.push_back(Region({200, 0, 0}, {300, 10, 100}, kFlagConstantOn));
  s.regions.push_back(Region({200, 0, 0}, {300, 10, 100}, kFlagLight | kFlagPayload, 255, 2, 2));
  std::vector<std::uint8_t> bytes;
  std::string error;
  ASSERT_TRUE(WriteStaticShadowBlock(s, bytes, error)) << error;
  ZStaticShadowBlock block;
  // The last argument is the block's key base. Keys from PayloadKey include it, which is why each
  // link below must be greater than 4096.
  ASSERT_TRUE(block.Attach(bytes, error, 4096)) << error;
  struct Case {
    const char* name;
    ZVec3 p;
    std::vector<std::uint32_t> links;
  } cases[] = {
      {"under two lights", {50, 5, 50}, {block.PayloadKey(block.Region(0)), block.PayloadKey(block.Region(1))}},
      {"in a shadow listed before the light", {250, 5, 50}, {}},
      {"in the open", {150, 5, 50}, {}},
  };
  for (const Case& c : cases) {
    ZRenderEntryGeom entry(ZRenderEntryRequest{});
    // A leftover link that the fill must drop, including where no region covers the point and the
    // list ends up empty.
    ASSERT_TRUE(entry.AddLightLink(1, 0.5f));
    // With this byte the entry is past its first frame, yet the links must still come out at
    // weight 1: filling a static entry does not use the fade-in start weight.
    entry.SetAmbient(100);
    FillStaticLightLinks(entry, &block, c.p);
    ASSERT_EQ(entry.GetLightLinkCount(), int(c.links.size())) << c.name << ": the old link goes";
    for (int i = 0; i < entry.GetLightLinkCount(); ++i) {
      EXPECT_EQ(entry.GetLightLink(i), c.links[std::size_t(i)]) << c.name;
      EXPECT_GT(entry.GetLightLink(i), 4096u) << c.name;
      EXPECT_EQ(entry.GetLightWeight(i), 1.0f) << c.name;
    }
    EXPECT_EQ(entry.GetAmbient(), 100) << c.name;
  }
  ZRenderEntryGeom entry(ZRenderEntryRequest{});
  ASSERT_TRUE(entry.AddLightLink(1, 0.5f));
  FillStaticLightLinks(entry, nullptr, {50, 5, 50});
  EXPECT_EQ(entry.GetLightLinkCount(), 0) << "no block: no links";
}

// Two separate sets of flags are checked: the record's m_Flags for geoms that move or belong to
// one that does, and the entry's own bits for bones. A missing record also rules the entry out.
TEST(StaticShadowSampling, StaticEntriesAreThePlainGeomsThatNeverMove) {
  struct Case {
    const char* name;
    bool record;
    std::uint32_t flags;
    std::uint8_t entryFlags;
    bool isStatic;
  } cases[] = {
      {"a static geom", true, 0, 0, true},
      {"a dynamic geom", true, kGeomDynamic, 0, false},
      {"a geom owned by a dynamic one", true, kGeomDynamicOwned, 0, false},
      {"an entry with bones", true, 0, entryflag::kHasBones, false},
      {"an entry without a record", false, 0, 0, false},
  };
  for (const Case& c : cases) {
    // Declared before the entry that is given its address, so it outlives that entry.
    ZBaseGeom record;
    record.m_Flags = c.flags;
    ZRenderEntryRequest request;
    if (c.record) request.m_pRecord = &record;
    ZRenderEntryGeom entry(request);
    entry.SetFlagBits(c.entryFlags);
    EXPECT_EQ(IsStaticLinkEntry(entry), c.isStatic) << c.name;
  }
}

TEST(StaticShadowSampling, GridBitsOutsideTheGridAreClear) {
  // Bits run row by row from the lowest bit of each byte: z × width + x = 4 × 3 + 2 = 14, which is
  // bit 6 of byte 1, or 0x40.
  const std::uint8_t bits[] = {0x00, 0x40};  // bit 14 only: (2, 4) of a 3 × 5 grid
  const ZStaticShadowGrid grid{3, 5, bits};
  // (5, 3) is the telling case: 3 × 3 + 5 is also 14, so without a check on x it would read the
  // set bit of (2, 4). (2, 5) would be bit 17, past the two bytes, and the negative coordinates
  // arise when a sample lies before the grid's first row or column.
  struct Case {
    std::int64_t x, z;
    float bit;
  } cases[] = {{2, 4, 1.0f}, {1, 4, 0.0f}, {-1, 4, 0.0f}, {3, 4, 0.0f}, {2, 5, 0.0f}, {2, -1, 0.0f}, {5, 3, 0.0f}};
  for (const Case& c : cases) EXPECT_EQ(GridBit(grid, c.x, c.z), c.bit) << c.x << "," << c.z;
}

}  // namespace
}  // namespace vq
