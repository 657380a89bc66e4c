/*
 * Checks palette unpacking, the palette cache and the frame blend built on them. Rows of a bank
 * are unpacked into cache slots, and the blend mixes those palettes by priority, coverage and
 * blend weight over a default set. The expected bytes come from a second, plainer computation that
 * takes its palettes from MakePalette and never touches the cache, so an error in unpacking or
 * slot handling shows up as a difference. Comparisons are exact, which makes the order of rounding
 * in the reference part of what is tested.
 */
#include "engine/eventsbase/postfilter/ZPostFilterBlend.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "engine/eventsbase/postfilter/ZPostFilterPalettes.h"
#include "tests/engine/eventsbase/postfilter/PostFilterTestSupport.h"

namespace vq {
namespace {

using test::MakePalette;
using test::Palette;

// The palette that changes nothing: entry k holds k. It stands for an absent row throughout these
// tests.
Palette Identity() {
  Palette p{};
  for (int k = 0; k < 256; ++k) p[k] = std::uint8_t(k);
  return p;
}

// The 256 bytes a list of differences sums up to.
Palette Sums(std::vector<std::uint8_t> deltas) {
  // Missing differences count as 0, so the last sum repeats to the end: {4, 4} gives 4, 8, 8, 8
  // and so on. Sums wrap at 256.
  deltas.resize(256, 0);
  Palette p{};
  for (int k = 0; k < 256; ++k) p[k] = std::uint8_t(deltas[k] + (k ? p[k - 1] : 0));
  return p;
}

// One bank and the row to read from it; deltas matters only where ok is true.
struct UnpackCase {
  const char* name;
  std::vector<std::uint8_t> bank;
  std::uint32_t row;
  bool ok;
  std::vector<std::uint8_t> deltas;  // what the row decodes to before the sums
};

TEST(ZPostFilterPaletteTest, UnpacksRowsAndRefusesThoseThatLeaveTheBankOrThePalette) {
  using test::MakeBank;
  std::vector<std::uint8_t> tooLong;
  for (int i = 0; i < 3; ++i) {
    // Three literal runs of 127 make 381 bytes, more than a palette holds, though each run is
    // valid by itself.
    tooLong.push_back(127);
    tooLong.insert(tooLong.end(), 127, 1);
  }
  tooLong.push_back(0);
  // 127 literal bytes, a copy of 128 (255 bytes), then another copy of 128.
  std::vector<std::uint8_t> copyPast{127};
  copyPast.insert(copyPast.end(), 127, 1);
  copyPast.insert(copyPast.end(), {std::uint8_t(-128), 1, std::uint8_t(-128), 1, 0});
  // In a row, a positive count n is followed by n literal bytes, a negative count -n by the
  // distance back from which n bytes are copied, and 0 ends the row. A copy may read bytes it has
  // just written: after 1, 2 a copy of 6 at distance 2 gives 1, 2, 1, 2, 1, 2, 1, 2.
  const UnpackCase cases[] = {
      {"literal", MakeBank({{3, 10, 20, 30, 0}}), 0, true, {10, 20, 30}},
      {"overlapping copy", MakeBank({{2, 1, 2, std::uint8_t(-6), 2, 0}}), 0, true, {1, 2, 1, 2, 1, 2, 1, 2}},
      {"copy then literal", MakeBank({{1, 7, std::uint8_t(-3), 1, 1, 9, 0}}), 0, true, {7, 7, 7, 7, 9}},
      {"second row", MakeBank({{1, 5, 0}, {2, 4, 4, 0}}), 1, true, {4, 4}},
      {"empty row", MakeBank({{0}}), 0, true, {}},
      {"copy from before the start", MakeBank({{1, 5, std::uint8_t(-3), 2, 0}}), 0, false, {}},
      {"copy distance 0", MakeBank({{1, 5, std::uint8_t(-3), 0, 0}}), 0, false, {}},
      {"more than 256 bytes", MakeBank({tooLong}), 0, false, {}},
      {"copy past 256 bytes", MakeBank({copyPast}), 0, false, {}},
      {"no terminator", MakeBank({{3, 1, 2, 3}}), 0, false, {}},
      {"literal past the bank", MakeBank({{9, 1, 2}}), 0, false, {}},
      {"copy distance past the bank", MakeBank({{1, 1, std::uint8_t(-2)}}), 0, false, {}},
      {"row offset past the bank", {4, 0, 0xF0, 0, 0}, 1, false, {}},
      {"row beyond the table", MakeBank({{0}}), 1, false, {}},
  };
  for (const UnpackCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh cache for each case, so that no slot filled by an earlier bank can answer for this
    // one.
    ZPostFilterPaletteCache cache;
    cache.SetBank(c.bank.data(), c.bank.size());
    std::uint8_t out[256];
    ASSERT_EQ(cache.UnpackPalette(c.row, out), c.ok);
    if (c.ok) {
      const Palette want = Sums(c.deltas);
      EXPECT_EQ(std::memcmp(out, want.data(), 256), 0);
    } else {
      // A refused row blends as the identity and is not cached.
      EXPECT_EQ(cache.GetPalette(std::uint16_t(c.row)), ZPostFilterPaletteCache::kIdentitySlot);
      EXPECT_EQ(std::memcmp(cache.Palette(ZPostFilterPaletteCache::kIdentitySlot), Identity().data(), 256), 0);
    }
  }
}

TEST(ZPostFilterPaletteTest, EncodedPalettesComeBackAndShortTablesKeepTheirRows) {
  const std::vector<std::uint8_t> bank = test::MakePaletteBank(40);
  ZPostFilterPaletteCache cache;
  cache.SetBank(bank.data(), bank.size());
  EXPECT_EQ(cache.RowCount(), 40u);
  for (int r = 0; r < 40; ++r) {
    std::uint8_t out[256];
    ASSERT_TRUE(cache.UnpackPalette(std::uint32_t(r), out)) << r;
    EXPECT_EQ(std::memcmp(out, MakePalette(r).data(), 256), 0) << r;
  }
  // A table that claims 100 rows in 10 bytes keeps the 5 whose offsets it holds.
  const std::uint8_t cut[10] = {200, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  cache.SetBank(cut, sizeof cut);
  EXPECT_EQ(cache.RowCount(), 5u);
  // Row 4 is inside the shortened table but does not unpack, so it falls back to the identity like
  // any refused row.
  EXPECT_EQ(cache.GetPalette(4), ZPostFilterPaletteCache::kIdentitySlot);
}

TEST(ZPostFilterPaletteTest, CacheEvictsTheUnweightedSlotUsedLeast) {
  const std::vector<std::uint8_t> bank = test::MakePaletteBank(60);
  ZPostFilterPaletteCache cache;
  cache.SetBank(bank.data(), bank.size());
  // The cache has 37 slots for rows. Afterwards slot r holds row r with a use count of 1, which
  // the evictions below build on.
  for (int r = 0; r < 37; ++r) ASSERT_EQ(cache.GetPalette(std::uint16_t(r)), r) << "empty slots fill in order";
  EXPECT_EQ(cache.Unpacks(), 37u);
  {
    ZPostFilterPaletteCache tie;
    tie.SetBank(bank.data(), bank.size());
    for (int r = 0; r < 37; ++r) tie.GetPalette(std::uint16_t(r));
    EXPECT_EQ(tie.GetPalette(50), 0) << "among equal counts the first slot goes";
  }
  // Every slot used twice more except slots 5, 9 and 20.
  for (int r = 0; r < 37; ++r) {
    if (r == 5 || r == 9 || r == 20) continue;
    cache.GetPalette(std::uint16_t(r));
    cache.GetPalette(std::uint16_t(r));
  }
  cache.GetPalette(20);
  EXPECT_EQ(cache.UseCount(0), 3);
  EXPECT_EQ(cache.UseCount(20), 2);
  EXPECT_EQ(cache.Unpacks(), 37u) << "hits unpack nothing";
  // Slots 5 and 9 are level at count 1, and 5 comes first; its weight is what makes the next
  // eviction pass over it.
  cache.AddWeight(5, 0.5f);  // in use by the blend: never evicted

  EXPECT_EQ(cache.GetPalette(40), 9) << "slot 9: unweighted, used least (5 is weighted)";
  EXPECT_EQ(cache.Owner(9), 40);
  EXPECT_EQ(cache.UseCount(9), 1);
  EXPECT_EQ(std::memcmp(cache.Palette(9), MakePalette(40).data(), 256), 0);
  EXPECT_EQ(cache.GetPalette(41), 9) << "the new row's count is 1 again, the smallest";
  // Two more hits bring slot 9 to 3, above slot 20's count of 2, so that the next eviction moves
  // on.
  EXPECT_EQ(cache.GetPalette(41), 9);
  EXPECT_EQ(cache.GetPalette(41), 9);
  EXPECT_EQ(cache.UseCount(9), 3);
  EXPECT_EQ(cache.GetPalette(9), 20) << "row 9 was unmapped; slot 20 (count 2) goes next";
  // Rows 40, 41 and 9 were unpacked since the 37 first ones; the hits in between added nothing.
  EXPECT_EQ(cache.Unpacks(), 40u);
  EXPECT_EQ(cache.GetPalette(0xFFFF), ZPostFilterPaletteCache::kIdentitySlot);

  // A new bank forgets every row.
  cache.SetBank(bank.data(), bank.size());
  // Row 40 sat in slot 9 before; landing in slot 0 shows that filling starts over.
  EXPECT_EQ(cache.GetPalette(40), 0);
  EXPECT_EQ(cache.UseCount(9), 0);
}

// ---- the frame blend against a direct computation from the palettes

struct RefEntry {
  int priority;
  float value;
  float blend;  // every channel
  int set;      // index into the test's sets
};

class ZPostFilterBlendTest : public ::testing::Test {
 protected:
  // The bank is a member, so the bytes handed to the cache live as long as the fixture.
  ZPostFilterBlendTest() : bank(test::MakePaletteBank(120)) { cache.SetBank(bank.data(), bank.size()); }

  // Sources for the rows of a table, kept alive by the test.
  std::vector<const ZPostFilterSource*> Entries(const std::vector<RefEntry>& rows) {
    std::vector<const ZPostFilterSource*> out;
    for (const RefEntry& r : rows) {
      auto& e = owned.emplace_back(std::make_unique<ZPostFilterSource>());
      e->priority = EPriority(r.priority);
      e->fValue = r.value;
      std::fill(std::begin(e->fBlend), std::end(e->fBlend), r.blend);
      // Points into sets, so a test must fill sets before calling Entries and must not grow or
      // replace it while the entries are in use.
      e->pSet = &sets[std::size_t(r.set)];
      out.push_back(e.get());
    }
    return out;
  }

  // Makes the palette afresh from its row number, independent of the bank and the cache.
  static Palette RowPalette(std::uint16_t row) { return row == kPostFilterNoRow ? Identity() : MakePalette(row); }

  // The colour groups as the blend defines them, straight from the palettes.
  void ReferenceGroups(const std::vector<const ZPostFilterSource*>& entries, const ZPostFilterParameterSet& defaults,
                       std::uint8_t out[4][9][256]) {
    for (int g = 0; g < 4; ++g) {
      float remaining = 1.0f;
      // Layers go from priority 3 down, each taking its part of what is still uncovered. With
      // coverages 0.3 and 0.5, the first takes 0.3, the second 0.5 x 0.7 = 0.35, and 0.35 is left
      // for the default set.
      for (int priority = 3; priority >= 0 && remaining >= kPostFilterCut; --priority) {
        float total = 0, blend = 0;
        std::vector<const ZPostFilterSource*> taken;
        for (const ZPostFilterSource* e : entries) {
          // Palette 0 decides for the whole group: if it is absent, the entry has no part in the
          // group even when its other eight rows are real.
          if (int(e->priority) == priority && e->pSet->PaletteRows[9 * g] != kPostFilterNoRow) {
            taken.push_back(e);
            total += e->fValue;
            blend += e->fBlend[g];
          }
        }
        // A layer of total value 0 must be passed over here, since the assignments below would
        // otherwise treat it as the first layer.
        if (taken.empty() || total == 0) continue;
        // Values of one priority add up but cover at most everything that is left: 0.5 + 0.5 hides
        // what lies below, and more than 1 gains nothing.
        const float e = std::min(total, 1.0f) * remaining;
        const int f = int(e * 256);
        for (int p = 0; p < 9; ++p) {
          // Blends of entries that name the same row are added before the conversion to an integer
          // share. Rounding each entry by itself could lose a step.
          std::map<std::uint16_t, float> weights;
          for (const ZPostFilterSource* t : taken) weights[t->pSet->PaletteRows[9 * g + p]] += t->fBlend[g];
          std::uint16_t acc[256] = {};
          for (const auto& [row, w] : weights) {
            const Palette pal = RowPalette(row);
            // Shares are in 256ths and rounded down, so together they stay within 256 and the sum
            // within 256 x 255 = 65280, which fits 16 bits.
            for (int k = 0; k < 256; ++k) acc[k] = std::uint16_t(acc[k] + int(w * 256 / blend) * pal[k]);
          }
          for (int k = 0; k < 256; ++k) {
            const int layer = acc[k] >> 8;
            if (remaining == 1.0f && e == 1.0f) {
              out[g][p][k] = std::uint8_t(layer);
            } else if (remaining == 1.0f) {
              // The first layer assigns instead of adding, because the caller passes an array that
              // has not been filled.
              out[g][p][k] = std::uint8_t((f * layer) >> 8);
            } else {
              out[g][p][k] = std::uint8_t(out[g][p][k] + ((f * layer) >> 8));
            }
          }
        }
        remaining -= e;
      }
      // Too little is left to show, so the default set is not added.
      if (remaining < kPostFilterCut) continue;
      const int f = int(remaining * 256);
      for (int p = 0; p < 9; ++p) {
        const Palette pal = RowPalette(defaults.PaletteRows[9 * g + p]);
        for (int k = 0; k < 256; ++k) {
          // With no layer above it the default palette is copied whole; otherwise it is added to
          // what the layers wrote.
          out[g][p][k] = remaining == 1.0f ? pal[k] : std::uint8_t(out[g][p][k] + ((f * pal[k]) >> 8));
        }
      }
    }
  }

  std::vector<std::uint8_t> bank;
  ZPostFilterPaletteCache cache;
  std::vector<ZPostFilterParameterSet> sets;
  std::vector<std::unique_ptr<ZPostFilterSource>> owned;
};

TEST_F(ZPostFilterBlendTest, WithoutEntriesTheDefaultSetIsTheResult) {
  ZPostFilterParameterSet defaults = test::GroupSet(1, 10);
  // Palette 0 of group 2 stays absent, which would keep an entry out of the group. The default set
  // has no such condition: its rows count one by one.
  defaults.PaletteRows[9 * 2 + 4] = 30;  // one real row in an otherwise identity group
  defaults.MaskPaletteRow = 50;
  defaults.MaskLevel = 0.25f;
  defaults.Colour[0] = 0.5f;
  // The same tiny number goes into two levels to show that the cut to 0 applies to the first and
  // not to the second.
  defaults.LevelsA[0] = 0.00005f;  // cut
  defaults.LevelsA[1] = 0.00005f;  // not cut
  defaults.LevelsB[2] = 0.75f;
  defaults.Values5[0] = 3.0f;      // channel 5 falls back to 0, not to the default
  defaults.Values6[0] = 0.5f;
  defaults.Vector6[2] = 2.0f;
  defaults.LevelsC[1] = 0.5f;
  auto out = std::make_unique<ZPostFilterBlendResult>();
  BlendPostFilter({}, defaults, cache, *out);
  for (int g = 0; g < 4; ++g) {
    for (int p = 0; p < 9; ++p) {
      const Palette want = RowPalette(defaults.PaletteRows[9 * g + p]);
      EXPECT_EQ(std::memcmp(out->palettes[g][p], want.data(), 256), 0) << g << "/" << p;
    }
  }
  EXPECT_EQ(std::memcmp(out->mask, MakePalette(50).data(), 256), 0);
  EXPECT_EQ(out->maskLevel, 0.25f);
  const ZPostFilterFields& f = out->fields;
  EXPECT_EQ(f.Colour[0], 0.5f);
  EXPECT_EQ(f.LevelA0, 0.0f);
  EXPECT_EQ(f.LevelA1, 0.00005f);
  EXPECT_EQ(f.LevelB2, 0.75f);
  EXPECT_EQ(f.Values5[0], 0.0f);
  EXPECT_EQ(f.Values6[0], 0.5f);
  EXPECT_EQ(f.Vector6[2], 2.0f);
  EXPECT_EQ(f.LevelC1, 0.5f);

  // A default set without channel-6 data gives (1, 0, 0) and a zero vector; no mask row an
  // all-zero mask.
  auto bare = std::make_unique<ZPostFilterBlendResult>();
  BlendPostFilter({}, test::EmptySet(), cache, *bare);
  EXPECT_EQ(bare->fields.Values6[0], 1.0f);
  EXPECT_EQ(bare->fields.Vector6[2], 0.0f);
  EXPECT_EQ(*std::max_element(std::begin(bare->mask), std::end(bare->mask)), 0);
}

TEST_F(ZPostFilterBlendTest, ColourGroupsMatchTheDirectComputation) {
  // Each set holds real rows in one group, and the row ranges do not overlap, so a palette taken
  // from the wrong set or group gives different bytes.
  sets = {test::GroupSet(0, 0), test::GroupSet(0, 9), test::GroupSet(1, 18), test::GroupSet(2, 27),
          test::GroupSet(3, 36), test::GroupSet(0, 45)};
  sets[5].PaletteRows[0] = kPostFilterNoRow;  // group 0 rows 1..8 real, palette 0 absent: no part
  ZPostFilterParameterSet defaults = test::GroupSet(0, 90);
  defaults.PaletteRows[9 * 3 + 2] = 100;
  struct Case {
    const char* name;
    std::vector<RefEntry> entries;
  };
  const Case cases[] = {
      {"one full camera effect", {{3, 1.0f, 1.0f, 0}, {0, 1.0f, 1.0f, 1}}},
      {"two of one priority 1:3", {{1, 0.5f, 1.0f, 0}, {1, 0.5f, 3.0f, 1}}},
      {"partial layers over the default", {{2, 0.3f, 1.0f, 0}, {1, 0.5f, 1.0f, 1}, {0, 0.1f, 2.0f, 2}}},
      {"every group", {{0, 0.6f, 1.0f, 2}, {1, 0.7f, 1.0f, 3}, {2, 0.8f, 1.0f, 4}, {3, 0.2f, 1.0f, 0}}},
      {"a set without palette 0 of the group", {{3, 1.0f, 1.0f, 5}}},
      {"weight 0 in a layer", {{2, 0.0f, 1.0f, 0}, {1, 0.4f, 1.0f, 1}}},
      {"thirty-two entries",
       [] {
         std::vector<RefEntry> v;
         // Spreads the entries over four priorities and six sets, with values from 0.05 to 0.35
         // and blends from 1 to 3, so that layers hold several entries with unequal shares.
         for (int i = 0; i < 32; ++i) v.push_back({i % 4, 0.05f * float(i % 7 + 1), 1.0f + float(i % 3), i % 6});
         return v;
       }()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<const ZPostFilterSource*> entries = Entries(c.entries);
    auto out = std::make_unique<ZPostFilterBlendResult>();
    // The cache is shared by the cases, so later ones also run on slots that earlier ones filled.
    BlendPostFilter(entries, defaults, cache, *out);
    std::uint8_t want[4][9][256];
    ReferenceGroups(entries, defaults, want);
    for (int g = 0; g < 4; ++g) {
      for (int p = 0; p < 9; ++p) ASSERT_EQ(std::memcmp(out->palettes[g][p], want[g][p], 256), 0) << g << "/" << p;
    }
  }
}

TEST_F(ZPostFilterBlendTest, EdgeCasesOfTheGroupBlend) {
  sets = {test::GroupSet(0, 0), test::GroupSet(0, 9)};
  const ZPostFilterParameterSet defaults = test::GroupSet(0, 90);
  {
    SCOPED_TRACE("a full camera effect hides everything below");
    auto out = std::make_unique<ZPostFilterBlendResult>();
    BlendPostFilter(Entries({{3, 1.0f, 1.0f, 0}, {0, 1.0f, 1.0f, 1}}), defaults, cache, *out);
    // Set 0 alone remains, and its palette p is row p.
    for (int p = 0; p < 9; ++p) EXPECT_EQ(std::memcmp(out->palettes[0][p], MakePalette(p).data(), 256), 0);
  }
  {
    SCOPED_TRACE("blend 1 and 3 mix 1:3; values 0.5 + 0.5 cover the layer");
    auto out = std::make_unique<ZPostFilterBlendResult>();
    BlendPostFilter(Entries({{1, 0.5f, 1.0f, 0}, {1, 0.5f, 3.0f, 1}}), defaults, cache, *out);
    // Palette 4 is row 4 in the first set and row 9 + 4 = 13 in the second.
    const Palette a = MakePalette(4), b = MakePalette(13);
    // Blends 1 and 3 out of 4 become 64 and 192 of 256.
    for (int k = 0; k < 256; ++k) ASSERT_EQ(out->palettes[0][4][k], std::uint8_t((64 * a[k] + 192 * b[k]) >> 8)) << k;
  }
  {
    SCOPED_TRACE("coverage 0.25 leaves three quarters to the default's identity rows");
    auto out = std::make_unique<ZPostFilterBlendResult>();
    BlendPostFilter(Entries({{0, 0.25f, 1.0f, 0}}), test::EmptySet(), cache, *out);
    const Palette a = MakePalette(0);
    for (int k = 0; k < 256; ++k) {
      // Both parts are rounded down before they are added. At k = 255, row 0 holds 127, so the
      // parts are 31 and 191 and the result 222; one shift over the sum would give 223.
      ASSERT_EQ(out->palettes[0][0][k], std::uint8_t(((64 * a[k]) >> 8) + ((k * 192) >> 8))) << k;
    }
  }
}

TEST_F(ZPostFilterBlendTest, MaskAndScalarChannels) {
  // Set a has real palettes in group 2 alone and b in group 3 alone, so the fully covering b does
  // not hide a's colour and A levels.
  ZPostFilterParameterSet a = test::GroupSet(2, 0), b = test::GroupSet(3, 9);
  a.MaskPaletteRow = 60;
  a.MaskLevel = 0.8f;
  a.Colour[1] = 1.0f;
  a.LevelsA[0] = 1.0f;
  a.Values5[0] = 4.0f;
  a.LevelsC[0] = 1.0f;
  a.LevelsC[1] = 0.0f;
  b.MaskPaletteRow = 61;
  b.MaskLevel = 0.2f;
  b.LevelsB[1] = 2.0f;
  b.Values6[0] = 3.0f;
  b.Vector6[0] = 6.0f;
  sets = {a, b};
  ZPostFilterParameterSet defaults = test::EmptySet();
  defaults.Colour[1] = 0.5f;
  defaults.LevelsA[0] = 0.5f;
  defaults.LevelsC[0] = 0.5f;
  defaults.LevelsC[1] = 0.5f;
  defaults.MaskLevel = 0.1f;
  defaults.MaskPaletteRow = 62;
  auto out = std::make_unique<ZPostFilterBlendResult>();
  // Set a covers half at priority 0, set b everything at priority 2.
  BlendPostFilter(Entries({{0, 0.5f, 1.0f, 0}, {2, 1.0f, 1.0f, 1}}), defaults, cache, *out);
  const ZPostFilterFields& f = out->fields;
  EXPECT_FLOAT_EQ(f.Colour[1], 1.0f) << "only set a has group 2";
  EXPECT_FLOAT_EQ(f.LevelA0, 0.75f) << "0.5 x 1.0 + 0.5 x 0.5";
  EXPECT_FLOAT_EQ(f.LevelB1, 2.0f) << "a full layer of b";
  // Set b carries -1 here and so has no channel-5 data. The value of a comes through whole despite
  // its coverage of 0.5, whereas the levels above are mixed with the default.
  EXPECT_FLOAT_EQ(f.Values5[0], 4.0f);
  EXPECT_FLOAT_EQ(f.Values6[0], 3.0f);
  EXPECT_FLOAT_EQ(f.Vector6[0], 6.0f);
  // Set b sits out again, its first C level being -1: 0.5 x 1.0 + 0.5 x 0.5 here, and 0.5 x 0.0 +
  // 0.5 x 0.5 for the next.
  EXPECT_FLOAT_EQ(f.LevelC0, 0.75f);
  EXPECT_FLOAT_EQ(f.LevelC1, 0.25f);
  // Mask: each layer's mask palette scaled by its coverage, maximum over the default's.
  EXPECT_FLOAT_EQ(out->maskLevel, std::max({0.1f, 0.8f * 0.5f, 0.2f * 1.0f}));
  const Palette m0 = MakePalette(62), ma = MakePalette(60), mb = MakePalette(61);
  for (int k = 0; k < 256; ++k) {
    const int layerA = (256 * ma[k]) >> 8, layerB = (256 * mb[k]) >> 8;
    // Coverage is in 65536ths: 0.5 is 32768, which turns a mask byte of 200 into 100, while b's
    // 65536 leaves its bytes as they are.
    const int want = std::max({int(m0[k]), (layerA * 32768) >> 16, (layerB * 65536) >> 16});
    ASSERT_EQ(out->mask[k], want) << k;
  }
}

}  // namespace
}  // namespace vq
