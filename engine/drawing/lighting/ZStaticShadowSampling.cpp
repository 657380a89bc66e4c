/*
 * Looks up the stored static shadow at a point and turns it into a render entry's ambient byte and
 * weighted links to light projectors. UpdateEntryStaticLighting drives the per-frame path: the
 * candidate regions pass through SampleRegion one after another, sharing a running darkest value,
 * while light regions add or strengthen links and untouched links fade. Region order matters,
 * since a light region counts only while that value is still 0. FillStaticLightLinks takes the
 * same walk without fading or ambient. The height limit is file-wide state that affects both
 * paths.
 */
#include "engine/drawing/lighting/ZStaticShadowSampling.h"

#include <algorithm>
#include <cmath>

#include "common/basic/ZAssert.h"
#include "engine/drawing/entry/ZRenderEntry.h"
#include "engine/enginedata/database/ZEngineDataBase.h"
#include "engine/enginedata/resources/ZStaticShadowBlock.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/groups/ZROOM.h"
#include "engine/system/interface/ZSysInterface.h"

namespace vq {

namespace {

using namespace staticshadow;

// The scene's height limit, set when its views start.
float s_fHeightLimit = kDefaultHeightLimit;

constexpr float kFlushBelow = 2.3460424e-29f;

// floor(v) as an integer, saturated far outside any grid (a grid is at most 65535 cells a
// side), so that a huge or non-finite coordinate reads as outside instead of overflowing.
std::int64_t FloorCell(float v) {
  // The comparison is negated so that NaN, which fails every comparison, leaves here instead of
  // reaching the integer cast.
  if (!(v > -1e6f)) return -1000000;
  if (!(v < 1e6f)) return 1000000;
  return std::int64_t(std::floor(v));
}

}  // namespace

void SetStaticShadowHeightLimit(float value) { s_fHeightLimit = value < 100.0f ? kDefaultHeightLimit : value; }
float GetStaticShadowHeightLimit() { return s_fHeightLimit; }

// Cells are packed row after row without padding, lowest bit first: with width 10, cell (3, 2) is
// bit 23, so byte 2, bit 7. Cells outside read 0, which lets the bilinear coverage run past the
// edges.
float GridBit(const ZStaticShadowGrid& grid, std::int64_t x, std::int64_t z) {
  if (!grid.bits || x < 0 || z < 0 || x >= grid.width || z >= grid.height) return 0.0f;
  const std::int64_t k = x + std::int64_t(grid.width) * z;
  return (grid.bits[k / 8] >> (k % 8)) & 1u ? 1.0f : 0.0f;
}

// `value` is both input and output: the darkest shadow found so far, raised only by a darker
// region. True means the region raised it or supplied a payload key; on false `value` is
// unchanged.
bool SampleRegion(const ZStaticShadowBlock& data, const ZVec3& p, std::uint32_t region, float& value,
                  std::uint32_t& payload) {
  payload = 0;
  if (region >= data.RegionCount()) return false;
  const ZStaticShadowRegion r = data.Region(region);
  if (!(p.x > r.min.x && p.x < r.max.x && p.z > r.min.z && p.z < r.max.z)) return false;
  if (!(p.y >= r.min.y - kYMargin && p.y <= r.max.y + kYMargin)) return false;
  if (!(p.y - r.min.y < s_fHeightLimit)) return false;

  // The bilinear coverage of the grid's cells around p.
  const ZStaticShadowGrid grid = data.Grid(r);
  // The grid starts at the first multiple of the cell size at or above the region's minimum. If
  // cells were 100 wide and min.x 130, the origin would be 200, and p.x = 150 would give cell -1
  // with fraction 0.5.
  const float gx = std::ceil(r.min.x / kCellSize) * kCellSize;
  const float gz = std::ceil(r.min.z / kCellSize) * kCellSize;
  const std::int64_t i = FloorCell((p.x - gx) / kCellSize);
  const std::int64_t k = FloorCell((p.z - gz) / kCellSize);
  const float fx = (p.x - (gx + kCellSize * float(i))) / kCellSize;
  const float fz = (p.z - (gz + kCellSize * float(k))) / kCellSize;
  // Evaluated only on demand, so regions with a constant flag never read the grid. With fx 0.25,
  // fz 0.5 and only cell (i, k) set, the result is 0.75 * 0.5 = 0.375.
  auto coverage = [&] {
    return ((1.0f - fx) * GridBit(grid, i, k) + fx * GridBit(grid, i + 1, k)) * (1.0f - fz) +
           fz * ((1.0f - fx) * GridBit(grid, i, k + 1) + fx * GridBit(grid, i + 1, k + 1));
  };

  const bool off = (r.flags & kFlagConstantOff) != 0, on = (r.flags & kFlagConstantOn) != 0;
  float s = 0.0f;
  // A light region leaves s at 0, so it never darkens; it can only report its key, and only if no
  // earlier region has cast shadow here.
  if (!(r.flags & kFlagLight)) {
    // Both constant flags together sample 0.
    s = on && !off ? 1.0f : (off || on) ? 0.0f : coverage();
  } else if ((r.flags & kFlagPayload) && !off && !on && value == 0.0f && coverage() > 0.0f) {
    // The light region's grid is its coverage: the projector reaches only its covered cells.
    payload = data.PayloadKey(r);
  }
  s *= float(r.intensity) / 255.0f;
  if (s > 0.0f) payload = 0;
  if (s > value || payload != 0) {
    value = std::min(s, 1.0f);
    return true;
  }
  return false;
}

void FadeLightLink(ZRenderEntry& entry, int i, float target, float frameSeconds) {
  VQ_ASSERT_MSG(entry.GetLightLinkCount() <= ZRenderEntry::kMaxLightLinks, "more than four light links");
  VQ_ASSERT_MSG(i >= 0 && i < entry.GetLightLinkCount(), "no such light link");
  const float step = kLinkFadePerSecond * frameSeconds;
  const float w = entry.GetLightWeight(i);
  entry.SetLightWeight(i, std::clamp(target > w ? w + step : w - step, 0.0f, 1.0f));
}

// Bit i of `touched` stands for link slot i and tells SampleStaticShadow which links not to fade
// out this frame. Key 0 means no light.
void AddLightLink(std::uint32_t& touched, ZRenderEntry& entry, std::uint32_t key, float frameSeconds) {
  if (key == 0) return;
  for (int i = 0; i < entry.GetLightLinkCount(); ++i) {
    if (entry.GetLightLink(i) != key) continue;
    FadeLightLink(entry, i, 1.0f, frameSeconds);
    touched |= 1u << i;
    return;
  }
  // Taken before the add, because a new link lands in this slot. A refused link sets no bit.
  const int n = entry.GetLightLinkCount();
  // UpdateEntryStaticLighting writes the new ambient only after sampling, so this test still sees
  // the previous one.
  const float weight = entry.GetAmbient() == ZRenderEntry::kAmbientFull ? kFirstLinkWeight : kLaterLinkWeight;
  if (entry.AddLightLink(key, weight)) touched |= 1u << n;
}

namespace {

// Samples, in order, the regions that may reach p: those listed for the cell of the block's
// index that p lies in (none outside the index), or every region of a block without one.
// `sample` (region number) is called for each.
template <typename Sample>
void SampleCandidateRegions(const ZStaticShadowBlock& data, const ZVec3& p, Sample&& sample) {
  if (!data.HasCellIndex()) {
    for (std::uint32_t region = 0; region < data.RegionCount(); ++region) sample(region);
    return;
  }
  const ZStaticShadowCellIndex index = data.CellIndex();
  // Uses the same height margin as SampleRegion, so points slightly above or below the index still
  // reach their regions.
  if (!(p.x > index.min.x && p.x < index.max.x && p.z > index.min.z && p.z < index.max.z &&
        p.y >= index.min.y - kYMargin && p.y <= index.max.y + kYMargin))
    return;
  // Strictly inside, so each fraction lies in 0..1; rounding may still reach the far edge.
  const float u = (p.x - index.min.x) / (index.max.x - index.min.x) * float(index.columns);
  const float v = (p.z - index.min.z) / (index.max.z - index.min.z) * float(index.rows);
  // For an index spanning x 0 to 1000 in 10 columns, p.x = 250 gives u = 2.5 and column 2.
  const std::uint32_t column = std::uint32_t(std::clamp(u, 0.0f, float(index.columns - 1)));
  const std::uint32_t row = std::uint32_t(std::clamp(v, 0.0f, float(index.rows - 1)));
  std::uint32_t count = 0;
  const std::uint8_t* regions = data.CellRegions(column, row, count);
  // Region numbers are stored as bytes here, so a cell can list only regions 0 to 255.
  for (std::uint32_t n = 0; n < count; ++n) sample(regions[n]);
}

}  // namespace

float SampleStaticShadow(ZRenderEntry& entry, const ZStaticShadowBlock* data, const ZVec3& p, float frameSeconds) {
  float value = 0.0f;
  std::uint32_t touched = 0;
  if (data) {
    SampleCandidateRegions(*data, p, [&](std::uint32_t region) {
      std::uint32_t payload = 0;
      if (SampleRegion(*data, p, region, value, payload)) AddLightLink(touched, entry, payload, frameSeconds);
    });
  }
  // Without a block nothing is touched, so every link fades towards 0.
  for (int i = 0; i < entry.GetLightLinkCount(); ++i)
    if (!(touched & (1u << i))) FadeLightLink(entry, i, 0.0f, frameSeconds);
  return value;
}

void FillStaticLightLinks(ZRenderEntry& entry, const ZStaticShadowBlock* data, const ZVec3& p) {
  entry.ClearLightLinks();
  if (!data) return;
  float value = 0.0f;
  SampleCandidateRegions(*data, p, [&](std::uint32_t region) {
    std::uint32_t payload = 0;
    if (!SampleRegion(*data, p, region, value, payload) || payload == 0) return;
    // Several regions may carry the same key; it is linked once.
    for (int i = 0; i < entry.GetLightLinkCount(); ++i)
      if (entry.GetLightLink(i) == payload) return;
    entry.AddLightLink(payload, 1.0f);
  });
}

bool IsStaticLinkEntry(const ZRenderEntry& entry) {
  const ZBaseGeom* record = entry.GetBaseGeom();
  return record && entry.GetKind() == kRenderEntryGeom && !(entry.GetFlags() & entryflag::kHasBones) &&
         !record->IsDynamicOrOwned();
}

// A room's own block takes precedence over the database's general one, which must be attached to
// be used. Null is a valid result that the samplers and ReadLinkProjector accept.
const ZStaticShadowBlock* FindStaticShadowBlock(const ZBaseGeom* record) {
  auto* database = g_pSys ? dynamic_cast<ZEngineDataBase*>(g_pSys->GetEngineDataBase()) : nullptr;
  if (!database) return nullptr;
  const ZROOM* room = record ? record->GetRoom() : nullptr;
  if (const ZStaticShadowBlock* own = room ? database->GetRoomStaticShadows(room->GetBaseGeom()) : nullptr)
    return own;
  const ZStaticShadowBlock* block = database->GetStaticShadows();
  return block && block->IsAttached() ? block : nullptr;
}

bool ReadLinkProjector(const ZStaticShadowBlock* block, const ZRenderEntry& entry, int index,
                       ZStaticShadowProjector& out) {
  return block && index >= 0 && index < entry.GetLightLinkCount() &&
         block->ReadProjector(entry.GetLightLink(index), out);
}

// `linkCount` is a running maximum over calls, so the caller must initialise it; an entry without
// links leaves it alone.
std::uint8_t UpdateEntryStaticLighting(ZRenderEntry& entry, const ZBaseGeom* record, const ZStaticShadowBlock* data,
                                       int& linkCount, float frameSeconds) {
  if (!record) {
    entry.SetAmbient(254);
    return 254;
  }
  const float d = SampleStaticShadow(entry, data, entry.GetTransform().pos, frameSeconds);
  float a = 1.0f - d;
  if (entry.GetLightLinkCount() > 0) {
    linkCount = std::max(linkCount, entry.GetLightLinkCount());
    // Any link, even one fading out, sets the ambient target to full and overrides the sampled
    // shadow.
    a = 1.0f;
  }
  std::uint8_t byte = 0;
  if (entry.GetAmbient() == ZRenderEntry::kAmbientFull) {
    byte = std::uint8_t(a * 254.0f);
  } else {
    const float g = float(entry.GetAmbient()) / 254.0f;
    // Moves part of the way to the target: with a follow factor of 0.1, ambient 127 and target 1
    // give 0.55, stored as 139.
    const float h = g + (a - g) * kAmbientFollow;
    byte = std::fabs(h) < kFlushBelow ? 0 : std::uint8_t(h * 254.0f);
  }
  entry.SetAmbient(byte);
  return byte;
}

}  // namespace vq
