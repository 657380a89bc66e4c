// The post-filter resource writers, read back by the readers the events use: packed palettes
// unpack to themselves, key arrays give their fields back per channel, and banks the offsets
// cannot hold are refused.
#include "engine/eventsbase/postfilter/ZPostFilterResourceWriter.h"

#include <gtest/gtest.h>

#include "engine/eventsbase/postfilter/ZPostFilterAnimEvent.h"
#include "engine/eventsbase/postfilter/ZPostFilterBoxEvent.h"
#include "engine/eventsbase/postfilter/ZPostFilterPalettes.h"
#include "tests/engine/eventsbase/RecordingResourceTable.h"
#include "tests/engine/eventsbase/postfilter/PostFilterTestSupport.h"

namespace vq {
namespace {

// The palettes differ in how their neighbouring levels differ: by 1 throughout, not at all, in a
// mix of both, and with little repetition. A packing mistake in one kind of run need not show in
// the others.
TEST(ZPostFilterResourceWriter, PackedPalettesUnpackToThemselves) {
  std::vector<ZPostFilterPalette> palettes;
  ZPostFilterPalette p{};
  for (int k = 0; k < 256; ++k) p[std::size_t(k)] = std::uint8_t(k);  // one long repeat
  palettes.push_back(p);
  p.fill(200);  // a level, then nothing but zero differences
  palettes.push_back(p);
  // Levels 0 to 99 are 0, levels 100 to 179 climb in steps of 3 up to 237, and the rest are 255.
  // The jump from 237 to 255 puts a single difference of 18 between two runs.
  for (int k = 0; k < 256; ++k) p[std::size_t(k)] = std::uint8_t(k < 100 ? 0 : k < 180 ? (k - 100) * 3 : 255);
  palettes.push_back(p);  // flat, ramp, flat
  for (int seed = 1; seed < 6; ++seed) palettes.push_back(test::MakePalette(seed));  // mostly literals
  std::vector<std::uint8_t> bank;
  std::string why;
  ASSERT_TRUE(WritePostFilterPaletteBank(palettes, bank, why)) << why;
  EXPECT_LT(PackPostFilterPalette(palettes[0]).size(), 16u) << "a ramp packs into repeats";
  ZPostFilterPaletteCache cache;
  // The cache gets a bare pointer and a length, so the bank has to stay alive and unchanged until
  // the cache is pointed at nothing below.
  cache.SetBank(bank.data(), bank.size());
  ASSERT_EQ(cache.RowCount(), palettes.size());
  for (std::size_t r = 0; r < palettes.size(); ++r) {
    std::uint8_t out[256];
    ASSERT_TRUE(cache.UnpackPalette(std::uint32_t(r), out)) << r;
    // A C array neither compares by content nor converts to the palette's std::array, hence the
    // copy through to_array.
    EXPECT_EQ(ZPostFilterPalette(std::to_array(out)), palettes[r]) << "row " << r;
  }
  cache.SetBank(nullptr, 0);
}

TEST(ZPostFilterResourceWriter, BanksTheRowOffsetsCannotHoldAreRefused) {
  std::vector<std::uint8_t> bank;
  std::string why;
  // A bank without rows is refused as well, not written as an empty one.
  EXPECT_FALSE(WritePostFilterPaletteBank({}, bank, why));
  // Palettes of literals only take some 260 bytes a row: a few hundred pass 64 KB.
  std::vector<ZPostFilterPalette> many;
  for (int i = 0; i < 300; ++i) {
    ZPostFilterPalette p{};
    // The square keeps the step between neighbours changing and the k % 3 term disturbs it
    // further, so few differences repeat. At about 260 bytes a row, 300 rows need some 78000
    // bytes, past the 65535 that 16 bits can reach.
    for (int k = 0; k < 256; ++k) p[std::size_t(k)] = std::uint8_t(k * k * (i + 3) / 7 + (k % 3) * 11);
    many.push_back(p);
  }
  EXPECT_FALSE(WritePostFilterPaletteBank(many, bank, why));
  EXPECT_NE(why.find("16-bit row offsets"), std::string::npos) << why;
}

TEST(ZPostFilterResourceWriter, KeyArraysGiveTheirChannelsFieldsBack) {
  // The set read back starts from the same empty set, so a filled field that no channel returns
  // shows up as a difference. The elements within a field differ too, so that swapped positions
  // show: LevelsA holds 0.5, 1.5, 2.5 and Values6 holds 1, 3, 5.
  ZPostFilterParameterSet written = test::EmptySet();
  for (int i = 0; i < 36; ++i) written.PaletteRows[i] = std::uint16_t(100 + i);
  written.MaskPaletteRow = 77;
  written.MaskLevel = 0.25f;
  const float levels[3] = {0.5f, 1.5f, 2.5f};
  for (int i = 0; i < 3; ++i) {
    written.LevelsA[i] = levels[i];
    written.LevelsB[i] = -levels[i];
    written.Values6[i] = levels[i] * 2;
    written.Vector6[i] = levels[i] * 3;
  }
  for (int i = 0; i < 4; ++i) written.Colour[i] = 0.1f * float(i + 1);
  for (int i = 0; i < 6; ++i) written.Values5[i] = float(i) + 0.5f;
  written.LevelsC[0] = 4.0f;
  written.LevelsC[1] = 5.0f;
  test::RecordingResourceTable table;
  std::array<std::uint32_t, 8> ids{};
  for (int c = 0; c < kPostFilterChannels; ++c) {
    ids[std::size_t(c)] = std::uint32_t(10 + c);
    // Each channel's keys become a resource of their own, from id 10 on, and resource 1 lists
    // those ids, so resolving has to follow both steps.
    table.resources[ids[std::size_t(c)]] = WritePostFilterKeys(c, {{3, written}, {9, written}});
  }
  table.resources[1] = WritePostFilterAnimation(ids);
  std::array<ZPostFilterKeyTrack, kPostFilterChannels> tracks;
  ASSERT_TRUE(ResolvePostFilterAnimation(1, tracks));
  ZPostFilterParameterSet read = test::EmptySet();
  for (int c = 0; c < kPostFilterChannels; ++c) {
    const ZPostFilterKeyTrack& track = tracks[std::size_t(c)];
    ASSERT_EQ(track.count, 2u) << "channel " << c << ": two keys before the end key";
    EXPECT_EQ(track.Time(1), 9u);
    // The second key lies one key length past the start, so a wrong length would spoil the fields.
    // Each channel fills in its own part, and the set is complete only after the last one.
    ApplyPostFilterKey(c, track.data + track.keyBytes, read);
  }
  std::uint8_t a[kPostFilterSetBytes], b[kPostFilterSetBytes];
  // Encoding both sets lets them be compared whole, as bytes, instead of field by field.
  EncodePostFilterParameterSet(written, a);
  EncodePostFilterParameterSet(read, b);
  EXPECT_EQ(std::vector<std::uint8_t>(a, a + kPostFilterSetBytes), std::vector<std::uint8_t>(b, b + kPostFilterSetBytes));
}

TEST(ZPostFilterResourceWriter, BoxTablesAndListsReadBack) {
  const std::vector<std::uint8_t> bytes =
      WritePostFilterBoxTable({{601, EPriority::CAMERA, {1, 2, 3}}, {602, EPriority::SCENEEFFECT, {0, 0, 0}}});
  ZPostFilterBoxTable table;
  ASSERT_TRUE(table.Load(bytes.data(), bytes.size()));
  ASSERT_EQ(table.Boxes().size(), 2u);
  EXPECT_EQ(table.Boxes()[0].setId, 601);
  EXPECT_EQ(table.Boxes()[0].priority, EPriority::CAMERA);
  EXPECT_EQ(table.Boxes()[0].m_vOuterSize.z, 3.0f);
  EXPECT_EQ(table.Boxes()[1].priority, EPriority::SCENEEFFECT);
  // A record past the flagged last one is not read.
  std::vector<std::uint8_t> longer = bytes;
  // A copy of the first record is put behind the flagged one, which makes three whole records. The
  // size of 2 shows that the flag ends the reading, and that a second load replaces the earlier
  // boxes instead of adding to them.
  longer.insert(longer.end(), bytes.begin(), bytes.begin() + long(kPostFilterBoxBytes));
  ASSERT_TRUE(table.Load(longer.data(), longer.size()));
  EXPECT_EQ(table.Boxes().size(), 2u);
  // The list is a 32-bit count followed by the ids, low byte first, and -1 becomes four 0xFF
  // bytes.
  EXPECT_EQ(WritePostFilterList({5, -1}), (std::vector<std::uint8_t>{2, 0, 0, 0, 5, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}));
}

}  // namespace
}  // namespace vq
