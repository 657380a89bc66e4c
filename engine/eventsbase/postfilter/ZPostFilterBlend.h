// The frame blend of a camera's post filter: the parameter sets of its source entries mixed
// layer by layer in priority order over the camera's default set.
//
// Colour groups: from priority 3 down to 0 each layer's group blend (its entries' palettes
// weighted by fBlend[g], 16-bit fixed point) covers min(1, sum of fValue) of what the higher
// layers left; the default set's palettes fill the rest. Mask: the per-priority mask blends
// raise the default mask and level (maximum). Averaged channels (Colour, Values5, Values6 and
// Vector6) are means over all entries weighted by fValue x fBlend[c]; layered ones (LevelsA,
// LevelsB, LevelsC) mix each priority's mean over the level below by the layer's coverage.
// A layer whose weights sum to 0 leaves a layered value as it was. Small values are cut to 0
// (kPostFilterCut) where the filter's fields say so.
#pragma once

#include <cstdint>
#include <span>

#include "engine/eventsbase/postfilter/ZPostFilterPalettes.h"
#include "engine/eventsbase/postfilter/ZPostFilterSource.h"
#include "engine/system/modules/ZPostFilter.h"

namespace vq {

struct ZPostFilterBlendResult {
  std::uint8_t palettes[kPostFilterGroups][9][256];
  std::uint8_t mask[256];
  float maskLevel;  // before the filter's own cut
  ZPostFilterFields fields;
};

// The group blend of one priority into `out` (nine palettes); the layer's coverage, 0 when it
// has no entry for the group.
float BlendPostFilterGroup(std::span<const ZPostFilterSource* const> entries, int priority, int group,
                           ZPostFilterPaletteCache& cache, std::uint8_t out[9][256]);
// The mask blend of one priority into `out`; the layer's mask level (V / S), or -1 when it has
// no mask entry; `coverage` = min(1, sum of fValue).
float BlendPostFilterMask(std::span<const ZPostFilterSource* const> entries, int priority,
                          ZPostFilterPaletteCache& cache, std::uint8_t out[256], float& coverage);
// The whole blend. Every entry has a set.
void BlendPostFilter(std::span<const ZPostFilterSource* const> entries, const ZPostFilterParameterSet& defaults,
                     ZPostFilterPaletteCache& cache, ZPostFilterBlendResult& out);
// Writes a blend into a filter: mask level, fields, the group tables and the mask table
// (tables that do not lock are skipped), then Commit.
void WritePostFilter(const ZPostFilterBlendResult& blend, ZPostFilter& filter);

}  // namespace vq
