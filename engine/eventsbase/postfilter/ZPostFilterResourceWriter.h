// Writers of the renderer's post-filter resources, in the layouts the post-filter events read
// (for tools and tests): the palette bank, the box table, a channel's key array, an animation
// (eight key-array ids) and a list of parameter-set ids. Parameter sets have their own writer
// (EncodePostFilterParameterSet). All little-endian, field by field.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/eventsbase/postfilter/ZPostFilterSource.h"
#include "engine/zstdlib/math/ZVec.h"

namespace vq {

using ZPostFilterPalette = std::array<std::uint8_t, 256>;

// One palette packed as a row of the bank: the levels' differences (the first level as it is),
// as literal runs and repeats of the byte before, ending with a 0 control byte.
std::vector<std::uint8_t> PackPostFilterPalette(const ZPostFilterPalette& palette);
// The bank of the palettes, row r holding palette r: the table of 16-bit row offsets, then the
// rows. False, with `why`, when there are no palettes, more than 32,768, or a row would start
// past what a 16-bit offset reaches.
bool WritePostFilterPaletteBank(const std::vector<ZPostFilterPalette>& palettes, std::vector<std::uint8_t>& out,
                                std::string& why);

// A box of the table: the set it fades in, its layer and the width of its fade band per axis.
// The box geom, its size and its camera and reference come from its box event at load.
struct ZPostFilterBoxDesc {
  std::int32_t setId = 0;
  EPriority priority = EPriority::SCENE;
  ZVec3 band{};
};
// 72-byte records, the last one flagged.
std::vector<std::uint8_t> WritePostFilterBoxTable(const std::vector<ZPostFilterBoxDesc>& boxes);

// A key of channel c: its time and the channel's fields of `set`.
struct ZPostFilterKeyDesc {
  std::uint32_t time = 0;
  ZPostFilterParameterSet set;
};
// The channel's keys and the end key (time 0xFFFFFFFF).
std::vector<std::uint8_t> WritePostFilterKeys(int channel, const std::vector<ZPostFilterKeyDesc>& keys);
// Eight 32-bit key-array ids, channels 0 to 7.
std::vector<std::uint8_t> WritePostFilterAnimation(const std::array<std::uint32_t, 8>& keyArrays);
// A count, then the ids.
std::vector<std::uint8_t> WritePostFilterList(const std::vector<std::int32_t>& ids);

}  // namespace vq
