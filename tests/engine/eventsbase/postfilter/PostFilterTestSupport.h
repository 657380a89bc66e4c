// Palette banks and parameter sets for the post-filter tests.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "engine/eventsbase/postfilter/ZPostFilterSource.h"

namespace vq::test {

using Palette = std::array<std::uint8_t, 256>;

// A palette that differs per seed (no two seeds below 64 give the same one).
inline Palette MakePalette(int seed) {
  Palette p{};
  for (int k = 0; k < 256; ++k) p[k] = std::uint8_t((k * (seed % 7 + 1)) / 2 + seed * 37 + (k * k * seed) / 511);
  return p;
}

// A row that stores `palette` as literal runs of its differences.
inline std::vector<std::uint8_t> EncodeRow(const Palette& palette) {
  std::vector<std::uint8_t> deltas(256);
  for (int k = 0; k < 256; ++k) deltas[k] = std::uint8_t(palette[k] - (k ? palette[k - 1] : 0));
  std::vector<std::uint8_t> row;
  for (std::size_t at = 0; at < deltas.size();) {
    const std::size_t n = std::min<std::size_t>(127, deltas.size() - at);
    row.push_back(std::uint8_t(n));
    row.insert(row.end(), deltas.begin() + long(at), deltas.begin() + long(at + n));
    at += n;
  }
  row.push_back(0);
  return row;
}

// A bank: the offset table, then the rows in order.
inline std::vector<std::uint8_t> MakeBank(const std::vector<std::vector<std::uint8_t>>& rows) {
  std::vector<std::uint8_t> bank(rows.size() * 2);
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const std::size_t offset = bank.size();
    bank[2 * r] = std::uint8_t(offset);
    bank[2 * r + 1] = std::uint8_t(offset >> 8);
    bank.insert(bank.end(), rows[r].begin(), rows[r].end());
  }
  return bank;
}

// A bank of `count` rows, row r holding MakePalette(r).
inline std::vector<std::uint8_t> MakePaletteBank(int count) {
  std::vector<std::vector<std::uint8_t>> rows;
  for (int r = 0; r < count; ++r) rows.push_back(EncodeRow(MakePalette(r)));
  return MakeBank(rows);
}

// A set with no palettes (identity everywhere), no mask and no channel-5, -6 or -7 data.
inline ZPostFilterParameterSet EmptySet() {
  ZPostFilterParameterSet set;
  for (auto& row : set.PaletteRows) row = kPostFilterNoRow;
  set.MaskPaletteRow = kPostFilterNoRow;
  set.Values5[0] = set.Values6[0] = set.LevelsC[0] = -1.0f;
  return set;
}

// A set whose group g palettes are rows base + p.
inline ZPostFilterParameterSet GroupSet(int group, int base) {
  ZPostFilterParameterSet set = EmptySet();
  for (int p = 0; p < 9; ++p) set.PaletteRows[9 * group + p] = std::uint16_t(base + p);
  return set;
}

inline std::vector<std::uint8_t> SetBytes(const ZPostFilterParameterSet& set) {
  std::vector<std::uint8_t> bytes(kPostFilterSetBytes);
  EncodePostFilterParameterSet(set, bytes.data());
  return bytes;
}

}  // namespace vq::test
