// The palette bank of the post filters and the cache its rows are unpacked into.
//
// The bank (the resource the level define "PostFilterPalettes" names) begins with a table of
// 16-bit byte offsets, one per palette row, relative to the bank's start; the row count is the
// first offset divided by 2 (at most 32,768 rows). A row is a run of signed control bytes c
// ending at c = 0: c > 0 copies the next c bytes to the output, c < 0 reads a distance d and
// copies -c bytes one at a time from d bytes back in the output (the copy may overlap what it
// writes); then each output byte 1..255 becomes itself plus the byte before it (mod 256). A
// palette is 256 bytes: the output level of each input level.
//
// Every read stays inside the bank and every write inside the 256 bytes: a row that would
// leave them (a distance before the output's start, more than 256 bytes, an offset past the
// bank, a missing terminator) is refused, logged once, and blends as the identity ramp, as
// row 0xFFFF does. A row that ends early leaves the rest of its output 0 before the sums.
//
// The cache has 37 slots {weight, use count, owning row} with a palette each; the row map
// gives each bank row its slot (255: not cached). GetPalette takes a cached row's slot (its
// use count grows, saturating at 0xFFFF) or takes the slot of weight exactly 0 with the
// smallest use count (the first with count 0 at once) and unpacks the row into it. The
// identity slot (kIdentitySlot) stands outside the 37: never evicted, never unpacked into.
// One cache serves every camera of the level; it belongs to the main thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vq {

class ZPostFilterPaletteCache {
 public:
  static constexpr int kSlots = 37;
  static constexpr int kIdentitySlot = kSlots;
  static constexpr std::uint32_t kMaxRows = 32768;
  static constexpr std::uint8_t kUncached = 255;

  ZPostFilterPaletteCache();

  // Takes a bank (borrowed; null forgets it) and resets the cache: palettes cleared, every row
  // uncached, use counts and owners 0. A bank shorter than its offset table, or whose table
  // claims more than 32,768 rows, keeps only the rows whose offsets it holds (logged).
  void SetBank(const std::uint8_t* bank, std::size_t size);
  bool HasBank() const { return m_pBank != nullptr; }
  std::uint32_t RowCount() const { return m_nRows; }
  // Frees the row map (the next SetBank makes a new one).
  void ReleaseRowMap();

  // Unpacks row `row` of the bank into `out`; false for a row that cannot be unpacked.
  bool UnpackPalette(std::uint32_t row, std::uint8_t out[256]) const;
  // The slot holding row `row` (0xFFFF and refused rows: kIdentitySlot).
  int GetPalette(std::uint16_t row);

  void ClearWeights() { m_Weights.fill(0.0f); }
  void AddWeight(int slot, float weight) { m_Weights[slot] += weight; }
  float Weight(int slot) const { return m_Weights[slot]; }
  const std::uint8_t* Palette(int slot) const { return m_Palettes[slot].data(); }
  std::uint16_t UseCount(int slot) const { return m_UseCounts[slot]; }
  std::uint16_t Owner(int slot) const { return m_Owners[slot]; }
  // Rows unpacked since the bank was set (a measure of the cache's misses).
  std::uint32_t Unpacks() const { return m_nUnpacks; }

 private:
  const std::uint8_t* m_pBank = nullptr;
  std::size_t m_nBankSize = 0;
  std::uint32_t m_nRows = 0;
  std::vector<std::uint8_t> m_RowMap;  // per row: slot, kUncached, or kRefused
  std::array<float, kSlots + 1> m_Weights{};
  std::array<std::uint16_t, kSlots> m_UseCounts{};
  std::array<std::uint16_t, kSlots> m_Owners{};
  std::array<std::array<std::uint8_t, 256>, kSlots + 1> m_Palettes{};
  std::uint32_t m_nUnpacks = 0;
};

// The level's one cache.
ZPostFilterPaletteCache& GetPostFilterPaletteCache();

}  // namespace vq
