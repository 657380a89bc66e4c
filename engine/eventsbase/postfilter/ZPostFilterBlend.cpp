/*
 * Mixes the parameter sets of a camera's source entries into one result and hands it to the
 * filter. Palette bytes are mixed in integer fixed point, levels and colours in floats.
 * BlendPostFilter drives the rest: for each priority it asks for a layer and its coverage, then
 * merges that layer before going on to the next priority. The palette cache is shared by these
 * calls and its slot weights are scratch, so they are cleared before each mix. WritePostFilter
 * expects a finished result.
 */
#include "engine/eventsbase/postfilter/ZPostFilterBlend.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "common/basic/ZAssert.h"

namespace vq {

namespace post_filter_blend {

// The integer part of a fixed-point factor; a value that is not a number or far out of range
// (weights from scene data) gives 0 or the nearest bound rather than an undefined conversion.
int Trunc(float value) {
  if (!(value == value)) return 0;
  return int(std::clamp(value, -65536.0f, 65536.0f));
}

float Cut(float value) { return value < kPostFilterCut ? 0.0f : value; }

// Adds `factor` x palette into a 16-bit accumulator per level (wrapping), for every weighted
// slot (weight turned into a factor by `toFactor`), then keeps the high bytes.
template <class ToFactor>
void MixSlots(const ZPostFilterPaletteCache& cache, ToFactor&& toFactor, std::uint8_t out[256]) {
  // With factors that sum to 256 the largest total is 256 x 255 = 65280, which still fits 16 bits.
  // Two slots of factor 128 holding 200 and 100 add up to 38400, whose high byte is 150.
  std::uint16_t acc[256] = {};
  for (int s = 0; s <= ZPostFilterPaletteCache::kSlots; ++s) {
    const float w = cache.Weight(s);
    if (w == 0.0f) continue;
    const auto factor = std::uint16_t(toFactor(w));
    const std::uint8_t* palette = cache.Palette(s);
    for (int k = 0; k < 256; ++k) acc[k] = std::uint16_t(acc[k] + std::uint16_t(factor * palette[k]));
  }
  for (int k = 0; k < 256; ++k) out[k] = std::uint8_t(acc[k] >> 8);
}

// Merges one layer's palette into the group result.
void MergeLayer(std::uint8_t* result, const std::uint8_t* layer, float remaining, float e) {
  // The first layer to reach a palette sees remaining at 1 and must assign, since the result is
  // not filled beforehand; later layers add their share. With e = 0.5 the factor is 128 and a
  // layer byte of 200 contributes 100.
  if (remaining == 1.0f && e == 1.0f) {
    std::memcpy(result, layer, 256);
    return;
  }
  const int f = Trunc(e * 256.0f);
  for (int k = 0; k < 256; ++k) {
    const auto scaled = std::uint8_t((f * layer[k]) >> 8);
    result[k] = remaining == 1.0f ? scaled : std::uint8_t(result[k] + scaled);
  }
}

// A weighted sum of up to six values with the sum of its weights. The reader does the division and
// must check weight for 0 first.
struct Mean {
  float sum[6] = {};
  float weight = 0.0f;
  void Add(const float* values, int n, float w) {
    for (int i = 0; i < n; ++i) sum[i] += values[i] * w;
    weight += w;
  }
};

// A first value of -1 marks the whole channel as unset in a parameter set.
bool HasFirst(const float* values) { return values[0] != -1.0f; }

// new = A x M + (1 - A) x old over one layer; a layer of weight 0 leaves old as it is.
void Layer(float* values, int n, const Mean& mean, float coverage) {
  if (mean.weight == 0.0f) return;
  // Overlapping entries can push coverage past 1, so it is capped. An old value of 0.2 under a
  // mean of 0.8 at coverage 0.5 becomes 0.4 + 0.1 = 0.5.
  const float a = std::min(1.0f, coverage);
  for (int i = 0; i < n; ++i) values[i] = a * (mean.sum[i] / mean.weight) + (1.0f - a) * values[i];
}

}  // namespace post_filter_blend

float BlendPostFilterGroup(std::span<const ZPostFilterSource* const> entries, int priority, int group,
                           ZPostFilterPaletteCache& cache, std::uint8_t out[9][256]) {
  // fValue decides how much the layer covers, fBlend only how its entries share that cover:
  // entries with fBlend 1 and 3 get factors of 64 and 192 out of 256.
  float total = 0.0f, blend = 0.0f;
  bool any = false;
  for (const ZPostFilterSource* e : entries) {
    if (int(e->priority) != priority || !e->pSet->HasGroup(group)) continue;
    any = true;
    total += e->fValue;
    blend += e->fBlend[group];
  }
  if (!any || total == 0.0f) return 0.0f;
  for (int p = 0; p < 9; ++p) {
    cache.ClearWeights();
    for (const ZPostFilterSource* e : entries) {
      if (int(e->priority) != priority || !e->pSet->HasGroup(group)) continue;
      cache.AddWeight(cache.GetPalette(e->pSet->PaletteRows[9 * group + p]), e->fBlend[group]);
    }
    post_filter_blend::MixSlots(
        cache, [&](float w) { return post_filter_blend::Trunc(w * 256.0f / blend); }, out[p]);
  }
  return std::min(total, 1.0f);
}

float BlendPostFilterMask(std::span<const ZPostFilterSource* const> entries, int priority,
                          ZPostFilterPaletteCache& cache, std::uint8_t out[256], float& coverage) {
  // w is the plain cover, s the weight sum, v the weighted level. Two entries with fValue 0.5,
  // fBlend[4] 1 and levels 0.2 and 0.6 give w = 1, s = 1 and v = 0.4, so level 0.4 at full
  // coverage.
  float w = 0.0f, s = 0.0f, v = 0.0f;
  bool any = false;
  for (const ZPostFilterSource* e : entries) {
    if (int(e->priority) != priority || e->pSet->MaskPaletteRow == kPostFilterNoRow) continue;
    any = true;
    w += e->fValue;
    s += e->fBlend[4] * e->fValue;
    v += e->fBlend[4] * e->fValue * e->pSet->MaskLevel;
  }
  // On -1 neither out nor coverage has been written, so the caller must not use them.
  if (!any || s == 0.0f) return -1.0f;
  cache.ClearWeights();
  for (const ZPostFilterSource* e : entries) {
    if (int(e->priority) != priority || e->pSet->MaskPaletteRow == kPostFilterNoRow) continue;
    cache.AddWeight(cache.GetPalette(e->pSet->MaskPaletteRow), e->fBlend[4] * e->fValue);
  }
  post_filter_blend::MixSlots(
      cache, [&](float weight) { return post_filter_blend::Trunc(weight / s * 256.0f); }, out);
  coverage = std::min(w, 1.0f);
  return v / s;
}

void BlendPostFilter(std::span<const ZPostFilterSource* const> entries, const ZPostFilterParameterSet& defaults,
                     ZPostFilterPaletteCache& cache, ZPostFilterBlendResult& out) {
  using namespace post_filter_blend;
  for (const ZPostFilterSource* e : entries) VQ_ASSERT_MSG(e && e->pSet, "a post-filter entry without a set");

  // 1. Colour groups, from the highest priority down.
  std::uint8_t layer[9][256];
  for (int g = 0; g < kPostFilterGroups; ++g) {
    // The share that higher priorities left open. If priority 3 covers 0.5 and priority 2 covers
    // 1, the second gets e = 0.5, remaining falls to 0 and lower priorities are not evaluated.
    float remaining = 1.0f;
    for (int priority = kPostFilterPriorities - 1; priority >= 0 && remaining >= kPostFilterCut; --priority) {
      const float h = BlendPostFilterGroup(entries, priority, g, cache, layer);
      // The layer buffer holds an earlier blend or nothing at all here, so it must not be merged.
      if (h == 0.0f) continue;
      const float e = h * remaining;
      for (int p = 0; p < 9; ++p) MergeLayer(out.palettes[g][p], layer[p], remaining, e);
      remaining -= e;
    }
    if (remaining < kPostFilterCut) continue;
    const int f = Trunc(remaining * 256.0f);
    for (int p = 0; p < 9; ++p) {
      std::uint8_t* result = out.palettes[g][p];
      const std::uint16_t row = defaults.PaletteRows[9 * g + p];
      // Without a default row the identity ramp fills the rest: at remaining 0.25 the factor is 64
      // and level 200 adds 50.
      if (row == kPostFilterNoRow) {
        for (int k = 0; k < 256; ++k) {
          result[k] = remaining == 1.0f ? std::uint8_t(k)
                                        : std::uint8_t(result[k] + (std::uint16_t(k * f) >> 8));
        }
      } else {
        MergeLayer(result, cache.Palette(cache.GetPalette(row)), remaining, remaining);
      }
    }
  }

  // 2. Mask.
  if (defaults.MaskPaletteRow == kPostFilterNoRow) {
    std::memset(out.mask, 0, 256);
  } else {
    std::memcpy(out.mask, cache.Palette(cache.GetPalette(defaults.MaskPaletteRow)), 256);
  }
  out.maskLevel = defaults.MaskLevel;
  for (int priority = 0; priority < kPostFilterPriorities; ++priority) {
    std::uint8_t mask[256];
    float coverage = 0.0f;
    const float h = BlendPostFilterMask(entries, priority, cache, mask, coverage);
    if (h < 0.0f) continue;
    out.maskLevel = std::max(out.maskLevel, h * coverage);
    // Coverage 1 becomes 65536, the upper bound of Trunc, so a full layer keeps its bytes exactly;
    // at 0.5 a mask byte of 200 becomes 100.
    const int c = Trunc(coverage * 65536.0f);
    for (int k = 0; k < 256; ++k) out.mask[k] = std::max(out.mask[k], std::uint8_t((mask[k] * c) >> 16));
  }

  // 3. Averaged channels.
  Mean colour, values5, values6;
  for (const ZPostFilterSource* e : entries) {
    const ZPostFilterParameterSet& set = *e->pSet;
    if (set.HasGroup(2)) colour.Add(set.Colour, 4, e->fValue * e->fBlend[2]);
    if (HasFirst(set.Values5)) values5.Add(set.Values5, 6, e->fValue * e->fBlend[5]);
    if (HasFirst(set.Values6)) {
      float both[6] = {set.Values6[0], set.Values6[1], set.Values6[2], set.Vector6[0], set.Vector6[1], set.Vector6[2]};
      values6.Add(both, 6, e->fValue * e->fBlend[6]);
    }
  }
  ZPostFilterFields& fields = out.fields;
  for (int i = 0; i < 4; ++i) fields.Colour[i] = colour.weight != 0.0f ? colour.sum[i] / colour.weight : defaults.Colour[i];
  // Values5 falls back to 0 and not to the default set, unlike Colour and Values6.
  for (int i = 0; i < 6; ++i) fields.Values5[i] = values5.weight != 0.0f ? values5.sum[i] / values5.weight : 0.0f;
  for (int i = 0; i < 3; ++i) {
    if (values6.weight != 0.0f) {
      fields.Values6[i] = values6.sum[i] / values6.weight;
      fields.Vector6[i] = values6.sum[3 + i] / values6.weight;
    } else if (HasFirst(defaults.Values6)) {
      fields.Values6[i] = defaults.Values6[i];
      fields.Vector6[i] = defaults.Vector6[i];
    } else {
      fields.Values6[i] = i == 0 ? 1.0f : 0.0f;
      fields.Vector6[i] = 0.0f;
    }
  }

  // 4. Layered channels, from the lowest priority up.
  float levelsA[3], levelsB[3], levelsC[2];
  std::memcpy(levelsA, defaults.LevelsA, sizeof levelsA);
  std::memcpy(levelsB, defaults.LevelsB, sizeof levelsB);
  std::memcpy(levelsC, defaults.LevelsC, sizeof levelsC);
  // Going upward lays each higher priority over the result so far, so the highest has the last
  // word. Means and covers start afresh for each priority.
  for (int priority = 0; priority < kPostFilterPriorities; ++priority) {
    Mean a, b, c;
    float coverA = 0.0f, coverB = 0.0f, coverC = 0.0f;
    for (const ZPostFilterSource* e : entries) {
      if (int(e->priority) != priority) continue;
      const ZPostFilterParameterSet& set = *e->pSet;
      if (set.HasGroup(2)) {
        a.Add(set.LevelsA, 3, e->fBlend[2]);
        coverA += e->fValue;
      }
      if (set.HasGroup(3)) {
        b.Add(set.LevelsB, 3, e->fBlend[3]);
        coverB += e->fValue;
      }
      if (HasFirst(set.LevelsC)) {
        c.Add(set.LevelsC, 2, e->fBlend[7]);
        coverC += e->fValue;
      }
    }
    Layer(levelsA, 3, a, coverA);
    Layer(levelsB, 3, b, coverB);
    Layer(levelsC, 2, c, coverC);
  }

  // 5. The fields, cut where the filter wants it.
  fields.LevelA2 = Cut(levelsA[2]);
  fields.LevelA0 = Cut(levelsA[0]);
  // LevelA1, LevelB2 and Values6[0] are passed on uncut.
  fields.LevelA1 = levelsA[1];
  fields.LevelB0 = Cut(levelsB[0]);
  fields.LevelB2 = levelsB[2];
  fields.LevelB1 = Cut(levelsB[1]);
  fields.Values6[1] = Cut(fields.Values6[1]);
  fields.Values6[2] = Cut(fields.Values6[2]);
  fields.LevelC0 = Cut(levelsC[0]);
  fields.LevelC1 = Cut(levelsC[1]);
}

void WritePostFilter(const ZPostFilterBlendResult& blend, ZPostFilter& filter) {
  filter.SetMaskLevel(blend.maskLevel);
  filter.Fields() = blend.fields;
  for (int g = 0; g < kPostFilterGroups; ++g) {
    std::uint32_t* tables[kPostFilterGroupTables];
    bool all = true;
    for (int c = 0; c < kPostFilterGroupTables; ++c) {
      tables[c] = filter.LockGroupTable(g, c);
      // A group is written only when all its tables have locked, so it does not end up half old
      // and half new; the tables that did lock are still released below.
      all = all && tables[c];
    }
    if (all) {
      for (int c = 0; c < kPostFilterGroupTables; ++c) {
        const std::uint8_t* hi = blend.palettes[g][c];
        const std::uint8_t* mid = blend.palettes[g][3 + c];
        const std::uint8_t* lo = blend.palettes[g][6 + c];
        // Palettes c, 3 + c and 6 + c become the bytes of one entry: 0x12, 0x34 and 0x56 pack to
        // 0x00123456.
        for (int k = 0; k < 256; ++k) tables[c][k] = std::uint32_t(hi[k]) << 16 | std::uint32_t(mid[k]) << 8 | lo[k];
      }
    }
    for (int c = 0; c < kPostFilterGroupTables; ++c) {
      if (tables[c]) filter.UnlockGroupTable(g, c);
    }
  }
  if (std::uint8_t* mask = filter.LockMaskTable()) {
    std::memcpy(mask, blend.mask, 256);
    filter.UnlockMaskTable();
  }
  filter.Commit();
}

}  // namespace vq
