/*
 * Unpacks the bank's palette rows on demand into a small set of slots and remembers which slot
 * holds which row. SetBank comes first and resets everything; GetPalette then maps a row to a
 * slot, calling UnpackPalette on a miss. Weights are the link with the blend: a slot at weight 0
 * may be taken over by the next miss, so a caller must add weight to a slot it still needs before
 * asking for more rows.
 */
#include "engine/eventsbase/postfilter/ZPostFilterPalettes.h"

#include <cstring>

#include "common/basic/ZAssert.h"
#include "common/basic/ZLog.h"

namespace vq {

namespace post_filter_palettes {
// Row map value of a row that was refused (logged once).
constexpr std::uint8_t kRefused = 254;
}  // namespace post_filter_palettes

ZPostFilterPaletteCache::ZPostFilterPaletteCache() {
  for (int k = 0; k < 256; ++k) m_Palettes[kIdentitySlot][k] = std::uint8_t(k);
}

void ZPostFilterPaletteCache::SetBank(const std::uint8_t* bank, std::size_t size) {
  // Stops before the identity slot, whose ramp is written once in the constructor and must survive
  // every reset.
  for (int s = 0; s < kSlots; ++s) m_Palettes[s].fill(0);
  m_Weights.fill(0.0f);
  m_UseCounts.fill(0);
  m_Owners.fill(0);
  m_nUnpacks = 0;
  m_pBank = bank;
  m_nBankSize = bank ? size : 0;
  m_nRows = 0;
  if (!bank) return;
  if (m_RowMap.empty()) m_RowMap.resize(kMaxRows);
  std::fill(m_RowMap.begin(), m_RowMap.end(), kUncached);
  if (size < 2) {
    Log("post filter: the palette bank holds %zu bytes, no row table; every palette is the identity", size);
    return;
  }
  // Row data starts right behind the offset table, so the first offset is also the table's size:
  // bytes 06 00 give 6 / 2 = 3 rows.
  std::uint32_t rows = std::uint32_t(bank[0] | bank[1] << 8) / 2;
  if (rows > kMaxRows) {
    Log("post filter: the palette bank claims %u rows; rows from %u on are refused", rows, kMaxRows);
    rows = kMaxRows;
  }
  if (std::size_t(rows) * 2 > size) {
    Log("post filter: the palette bank's row table (%u rows) runs past its %zu bytes; only %zu rows are kept", rows,
        size, size / 2);
    rows = std::uint32_t(size / 2);
  }
  m_nRows = rows;
}

void ZPostFilterPaletteCache::ReleaseRowMap() {
  m_RowMap.clear();
  m_RowMap.shrink_to_fit();
  m_pBank = nullptr;
  m_nBankSize = 0;
  // With no rows left, GetPalette answers with the identity slot before it would index the freed
  // map.
  m_nRows = 0;
}

bool ZPostFilterPaletteCache::UnpackPalette(std::uint32_t row, std::uint8_t out[256]) const {
  // Bytes a short row does not reach stay 0 as differences, so after the sums they repeat the last
  // level.
  std::memset(out, 0, 256);
  if (!m_pBank || row >= m_nRows) return false;
  std::size_t pos = std::size_t(m_pBank[2 * row] | m_pBank[2 * row + 1] << 8);
  std::size_t written = 0;
  for (;;) {
    if (pos >= m_nBankSize) return false;  // no terminator inside the bank
    const int c = std::int8_t(m_pBank[pos++]);
    if (c == 0) break;
    if (c > 0) {
      const std::size_t n = std::size_t(c);
      if (pos + n > m_nBankSize || written + n > 256) return false;
      std::memcpy(out + written, m_pBank + pos, n);
      pos += n;
      written += n;
    } else {
      if (pos >= m_nBankSize) return false;
      const std::size_t distance = m_pBank[pos++];
      const std::size_t n = std::size_t(-c);
      if (distance == 0 || distance > written || written + n > 256) return false;
      // Copied byte by byte because source and target may overlap: a distance of 1 repeats the
      // last byte n times.
      for (std::size_t i = 0; i < n; ++i, ++written) out[written] = out[written - distance];
    }
  }
  // Turns differences into levels: 5, 1, 1, 0 becomes 5, 6, 7, 7.
  for (int k = 1; k < 256; ++k) out[k] = std::uint8_t(out[k] + out[k - 1]);
  return true;
}

int ZPostFilterPaletteCache::GetPalette(std::uint16_t row) {
  if (row == 0xFFFF || row >= m_nRows || m_RowMap.empty()) return kIdentitySlot;
  std::uint8_t& mapped = m_RowMap[row];
  if (mapped == post_filter_palettes::kRefused) return kIdentitySlot;
  if (mapped != kUncached) {
    VQ_ASSERT_MSG(mapped < kSlots, "post filter: a row map entry past the cache");
    // Saturates because a wrap to 0 would make an owned slot look unowned, and its old row would
    // stay mapped after a takeover.
    if (m_UseCounts[mapped] != 0xFFFF) ++m_UseCounts[mapped];
    return mapped;
  }
  // Unpacked aside first, so a damaged row costs no cached palette its slot.
  std::uint8_t candidate[256];
  if (!UnpackPalette(row, candidate)) {
    Log("post filter: palette row %u of the bank is damaged; it blends as the identity", unsigned(row));
    mapped = post_filter_palettes::kRefused;
    return kIdentitySlot;
  }
  int slot = 0;
  std::uint32_t best = 0xFFFF;
  for (int s = 0; s < kSlots; ++s) {
    if (m_Weights[s] != 0.0f) continue;
    if (m_UseCounts[s] == 0) {
      slot = s;
      best = 0;
      break;
    }
    // Ties keep the lower slot: counts 3, 1, 1 choose slot 1.
    if (m_UseCounts[s] < best) {
      best = m_UseCounts[s];
      slot = s;
    }
  }
  // The former owner must be unmapped, or its row would return the new palette. Count 0 means no
  // owner yet; the stored 0 is then not a real row.
  if (m_UseCounts[slot] != 0) m_RowMap[m_Owners[slot]] = kUncached;
  mapped = std::uint8_t(slot);
  m_UseCounts[slot] = 1;
  m_Owners[slot] = row;
  std::memcpy(m_Palettes[slot].data(), candidate, 256);
  ++m_nUnpacks;
  return slot;
}

ZPostFilterPaletteCache& GetPostFilterPaletteCache() {
  static ZPostFilterPaletteCache cache;
  return cache;
}

}  // namespace vq
