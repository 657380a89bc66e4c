/*
 * Checks a block of static shadow data once, then reads regions, grids, cell lists and projectors
 * out of its bytes. Attach runs Check, which records each projector's offset in the sorted
 * m_Payloads and sets m_lCellIndex only once the cell index has passed. The accessors rely on
 * this: ReadProjector accepts only offsets found in m_Payloads, and CellRegions walks its list
 * without a bounds test. A failed Attach leaves the object empty.
 */
#include "engine/enginedata/resources/ZStaticShadowBlock.h"

#include <algorithm>
#include <cstdio>

#include "common/basic/ZByteOrder.h"

namespace vq {

namespace {

using namespace staticshadow;

std::string Format(const char* format, std::uint64_t a, std::uint64_t b = 0, std::uint64_t c = 0) {
  char text[160];
  std::snprintf(text, sizeof text, format, (unsigned long long)a, (unsigned long long)b, (unsigned long long)c);
  return text;
}

ZVec3 LoadVec3(const std::uint8_t* p) { return {LoadLEFloat(p), LoadLEFloat(p + 4), LoadLEFloat(p + 8)}; }

// Whether the region reads its grid's payload: a light region with a payload and no constant.
bool HasPayload(std::uint8_t flags) {
  return (flags & kFlagLight) && (flags & kFlagPayload) && !(flags & (kFlagConstantOff | kFlagConstantOn));
}

}  // namespace

// A 10x10 grid gives 100 / 8 = 12, moved up to 16, plus 4 for the size words: 20. An exact
// multiple of four still moves up to the next one, so 16x16 gives 32, then 36, then 40. The
// product is 64-bit so that large sizes do not overflow.
std::uint32_t ZStaticShadowBlock::PayloadDistance(std::uint32_t width, std::uint32_t height) {
  const std::uint64_t j = ((std::uint64_t(width) * height / 8 + 4) / 4) * 4;
  return std::uint32_t(4 + j);
}

bool ZStaticShadowBlock::Attach(std::vector<std::uint8_t> bytes, std::string& what, std::uint32_t keyBase) {
  Clear();
  // Keys are the base plus an offset, so a block whose end would pass 32 bits is refused before it
  // is stored; no key can then wrap.
  if (std::uint64_t(keyBase) + bytes.size() > 0xFFFFFFFFull) {
    what = Format("its keys from %llu on run past 32 bits (%llu bytes)", keyBase, bytes.size());
    return false;
  }
  m_bytes = std::move(bytes);
  m_nKeyBase = keyBase;
  if (Check(what)) return true;
  Clear();
  return false;
}

void ZStaticShadowBlock::Clear() {
  m_bytes.clear();
  m_bytes.shrink_to_fit();
  m_nRegions = 0;
  m_lCellIndex = 0;
  m_nKeyBase = 0;
  m_Payloads.clear();
}

bool ZStaticShadowBlock::Check(std::string& what) {
  const std::uint64_t size = m_bytes.size();
  if (size < kHeaderBytes) {
    what = Format("%llu bytes: too short for the header", size);
    return false;
  }
  const std::uint8_t* b = m_bytes.data();
  const std::uint32_t count = LoadLE32(b);
  if (kHeaderBytes + std::uint64_t(count) * kRegionBytes > size) {
    what = Format("%llu regions do not fit in %llu bytes", count, size);
    return false;
  }
  // Set before the loop, because Region answers only indexes below m_nRegions.
  m_nRegions = count;
  for (std::uint32_t i = 0; i < count; ++i) {
    const ZStaticShadowRegion region = Region(i);
    const std::uint64_t grid = region.gridOffset;
    if (grid + 4 > size) {
      what = Format("region %llu: its grid offset %llu lies outside the block", i, grid);
      return false;
    }
    const std::uint64_t w = LoadLE16(b + grid), h = LoadLE16(b + grid + 2);
    // One bit per grid cell, rounded up to whole bytes: 10x10 takes 13.
    const std::uint64_t bitBytes = (w * h + 7) / 8;
    if (grid + 4 + bitBytes > size) {
      what = Format("region %llu: its %llux%llu grid runs past the block", i, w, h);
      return false;
    }
    if (HasPayload(region.flags)) {
      const std::uint64_t payload = grid + PayloadDistance(std::uint32_t(w), std::uint32_t(h));
      if (payload + kProjectorBytes > size) {
        what = Format("region %llu: its projector at offset %llu runs past the block", i, payload);
        return false;
      }
      m_Payloads.push_back(std::uint32_t(payload));
    }
  }
  // Sorted for the binary searches in PayloadOffset and ReadProjector. Regions sharing a grid
  // leave duplicates, which do not disturb them.
  std::sort(m_Payloads.begin(), m_Payloads.end());

  // Offset 0 means that the block has no cell index, which is valid.
  const std::uint64_t index = LoadLE32(b + 4);
  if (index == 0) return true;
  if (index + kCellIndexHeaderBytes > size) {
    what = Format("the cell index offset %llu lies outside the block", index);
    return false;
  }
  const std::uint64_t columns = b[index + 24], rows = b[index + 25];
  if (columns == 0 || rows == 0) {
    what = Format("the cell index has %llu columns and %llu rows", columns, rows);
    return false;
  }
  const std::uint64_t lists = index + kCellIndexHeaderBytes;
  if (lists + columns * rows * 2 > size) {
    what = Format("the cell index's %llu cells run past the block", columns * rows);
    return false;
  }
  for (std::uint64_t cell = 0; cell < columns * rows; ++cell) {
    // A cell's offset counts from the start of the offset table, not of the block. The end mark is
    // tested before the region number, so it is not taken for one.
    std::uint64_t at = lists + LoadLE16(b + lists + cell * 2);
    for (;; ++at) {
      if (at >= size) {
        what = Format("cell %llu: its region list runs past the block", cell);
        return false;
      }
      if (b[at] == kEndOfList) break;
      if (b[at] >= count) {
        what = Format("cell %llu: region %llu of %llu regions", cell, b[at], count);
        return false;
      }
    }
  }
  m_lCellIndex = std::uint32_t(index);
  return true;
}

ZStaticShadowRegion ZStaticShadowBlock::Region(std::uint32_t i) const {
  ZStaticShadowRegion region;
  if (i >= m_nRegions) return region;
  const std::uint8_t* r = m_bytes.data() + kHeaderBytes + std::size_t(i) * kRegionBytes;
  region.min = LoadVec3(r);
  region.max = LoadVec3(r + 12);
  region.gridOffset = LoadLE32(r + 24);
  region.flags = r[30];
  region.intensity = r[31];
  return region;
}

// Only the two size words are checked here; Check has made sure of the bits for regions that came
// from Region.
ZStaticShadowGrid ZStaticShadowBlock::Grid(const ZStaticShadowRegion& region) const {
  ZStaticShadowGrid grid;
  if (std::uint64_t(region.gridOffset) + 4 > m_bytes.size()) return grid;
  const std::uint8_t* g = m_bytes.data() + region.gridOffset;
  grid.width = LoadLE16(g);
  grid.height = LoadLE16(g + 2);
  grid.bits = g + 4;
  return grid;
}

std::uint32_t ZStaticShadowBlock::PayloadOffset(const ZStaticShadowRegion& region) const {
  if (!HasPayload(region.flags)) return 0;
  const ZStaticShadowGrid grid = Grid(region);
  if (!grid.bits) return 0;
  const std::uint32_t offset = region.gridOffset + PayloadDistance(grid.width, grid.height);
  // Only an offset that Check recorded is accepted, since a caller can pass a region that did not
  // come from this block.
  return std::binary_search(m_Payloads.begin(), m_Payloads.end(), offset) ? offset : 0;
}

// With key base 1000, a projector at offset 200 has the key 1200. 0 can mean none, since a
// projector lies after its grid's size words and so never at offset 0.
std::uint32_t ZStaticShadowBlock::PayloadKey(const ZStaticShadowRegion& region) const {
  const std::uint32_t offset = PayloadOffset(region);
  return offset ? m_nKeyBase + offset : 0;
}

ZStaticShadowCellIndex ZStaticShadowBlock::CellIndex() const {
  ZStaticShadowCellIndex index;
  if (!m_lCellIndex) return index;
  const std::uint8_t* c = m_bytes.data() + m_lCellIndex;
  index.min = LoadVec3(c);
  index.max = LoadVec3(c + 12);
  index.columns = c[24];
  index.rows = c[25];
  return index;
}

const std::uint8_t* ZStaticShadowBlock::CellRegions(std::uint32_t column, std::uint32_t row,
                                                    std::uint32_t& count) const {
  count = 0;
  if (!m_lCellIndex) return nullptr;
  const std::uint8_t* c = m_bytes.data() + m_lCellIndex;
  if (column >= c[24] || row >= c[25]) return nullptr;
  const std::uint8_t* lists = c + kCellIndexHeaderBytes;
  // Cells lie row by row: with 8 columns, column 3 of row 2 is cell 19, whose offset word is at
  // byte 38 of the table.
  const std::uint8_t* list = lists + LoadLE16(lists + (std::size_t(row) * c[24] + column) * 2);
  while (list[count] != kEndOfList) ++count;
  return list;
}

bool ZStaticShadowBlock::ReadProjector(std::uint32_t key, ZStaticShadowProjector& out) const {
  // Tested first, as the subtraction would wrap. The result is written only when the key is known.
  if (key < m_nKeyBase) return false;
  const std::uint32_t offset = key - m_nKeyBase;
  if (!std::binary_search(m_Payloads.begin(), m_Payloads.end(), offset)) return false;
  const std::uint8_t* p = m_bytes.data() + offset;
  for (int i = 0; i < 16; ++i) out.projection[i] = LoadLEFloat(p + 4 * i);
  for (int i = 0; i < 3; ++i) out.colour[i] = LoadLEFloat(p + 64 + 4 * i);
  out.position = LoadVec3(p + 76);
  out.textureWord = LoadLE32(p + 88);
  return true;
}

}  // namespace vq
