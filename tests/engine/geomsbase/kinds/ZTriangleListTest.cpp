/*
 * Checks how a triangle list loads its table of rain material names and hands itself to the room
 * it lies in. A table is built in memory and loaded first, then init stage 0 hides the list,
 * resets the texture ids its table covers and stores the list's reference in the room. That last
 * step needs both an own box and a loaded table, so the tests leave out one or the other. The own
 * box also decides where the bounds come from and whether the groups above count them.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/basic/ZByteOrder.h"
#include "engine/geomsbase/groups/ZROOM.h"
#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "engine/geomsbase/kinds/ZTriangleList.h"
#include "tests/engine/geomsbase/SceneTestFixtures.h"
#include "tests/support/VqTestSupport.h"

namespace vq {
namespace {

// A rain table block; `count` overrides the stated entry count.
std::vector<std::uint8_t> RainTable(const std::vector<std::string>& names, std::int64_t count = -1) {
  // The block is a 12-byte header with the entry count at offset 8 in little-endian order, then 32
  // bytes per entry with the name at offset 12. A name of 20 letters fills its entry to the end
  // and has no terminating zero. Two names give 12 + 2 * 32 = 76 bytes.
  std::vector<std::uint8_t> b(12, 0);
  StoreLE32(b.data() + 8, count < 0 ? std::uint32_t(names.size()) : std::uint32_t(count));
  for (const std::string& n : names) {
    std::uint8_t entry[32] = {};
    std::memcpy(entry + 12, n.data(), std::min<std::size_t>(n.size(), 20));
    b.insert(b.end(), entry, entry + 32);
  }
  return b;
}

class ZTriangleListTest : public test::SceneTest {
 protected:
  // Root and yard are both rooms, so a test can tell whether a list went to the nearest room or to
  // the outermost one.
  ZTriangleListTest() {
    root = static_cast<ZROOM*>(MakeGeomOf(geomclass::ZROOM.classConstant, "ROOT"));
    scene->SetRootGeom(root);
    room = static_cast<ZROOM*>(MakeGeomOf(geomclass::ZROOM.classConstant, "Yard"));
    EXPECT_TRUE(root->AddChild(room->GetBaseGeom(), 0));
  }
  ZTriangleList* List(ZGROUP* parent) {
    auto* list = static_cast<ZTriangleList*>(MakeGeomOf(geomclass::ZTriangleList.classConstant, "Rain"));
    EXPECT_TRUE(parent->AddChild(list->GetBaseGeom(), 0));
    return list;
  }
  ZROOM* root;
  ZROOM* room;
};

TEST_F(ZTriangleListTest, AListWithItsOwnBoxCarriesItsRoomsRain) {
  // The list hangs under a plain group, so finding its room means going up past the direct parent
  // and stopping at Yard, before the root.
  ZGROUP* group = MakeGroup("Roofs", room);
  ZTriangleList* list = List(group);
  const auto table = RainTable({"Grass", "Roof_Tiles_Wet", "ExactlyTwentyLetters"});
  ASSERT_TRUE(list->LoadRainTable(table.data(), table.size()));
  EXPECT_EQ(list->GetRainMaterials(),
            (std::vector<std::string>{"Grass", "Roof_Tiles_Wet", "ExactlyTwentyLetters"}));
  list->m_lOwnBox = 1;
  list->m_vBoxCenter = ZVec3{1, 2, 3};
  list->m_vBoxHalfSize = ZVec3{30, 4, 12};
  // Index 1 lies within the three table entries and index 5 beyond them, so init must reset the
  // first and keep the second.
  list->m_lRainTextureIds[1] = 77;
  list->m_lRainTextureIds[5] = 55;
  test::ScopedLogCapture log;
  list->OnInitStage0();
  EXPECT_NE(list->GetBaseGeom()->GetFlags() & kGeomHidden, 0u);
  EXPECT_EQ(room->m_RainTriangleList, Ref(list));
  EXPECT_EQ(root->m_RainTriangleList, 0u);
  EXPECT_EQ(list->m_lRainTextureIds[1], -1);
  EXPECT_EQ(list->m_lRainTextureIds[5], 55) << "only the table's entries are reset";
  // One line is logged per table entry, so three names give three lines, and the second run
  // through Reinit brings the total to six.
  ASSERT_EQ(log.Lines().size(), 3u);
  EXPECT_TRUE(log.Contains("TriangleList Yard\\Roofs\\Rain Rain Texture id -1 on material Roof_Tiles_Wet"));
  EXPECT_FALSE(list->IsExcludedFromBounds());
  list->UpdateBounds();
  EXPECT_EQ(list->GetBaseGeom()->GetCenter().y, 2.0f);
  EXPECT_FLOAT_EQ(list->GetBaseGeom()->GetRadius(), ZVec3::Length(ZVec3{30, 4, 12}) + 1.0f);
  list->Reinit();
  EXPECT_EQ(log.Lines().size(), 6u) << "Reinit runs init stage 0 again";
}

TEST_F(ZTriangleListTest, WithoutItsOwnBoxTheListTakesThePrimsBoundsAndStaysOutOfItsGroups) {
  ZTriangleList* list = List(room);
  EXPECT_TRUE(list->IsExcludedFromBounds());
  list->UpdateBounds();
  EXPECT_EQ(list->GetBaseGeom()->GetSize().x, 50.0f) << "a standard object without prim: a 100-unit cube";
  // Without an own box the radius is the half extent plus 1, 50 + 1, and not the cube's half
  // diagonal, which would be about 86.6.
  EXPECT_EQ(list->GetBaseGeom()->GetRadius(), 51.0f);
  list->OnInitStage0();
  // The list is hidden even in this case, but the room gets no reference to it.
  EXPECT_EQ(room->m_RainTriangleList, 0u);
  EXPECT_NE(list->GetBaseGeom()->GetFlags() & kGeomHidden, 0u);
  EXPECT_EQ(list->m_fValue1, 45.0f);
  EXPECT_EQ(list->m_bFlags[2], 1);
  EXPECT_EQ(list->m_lRainTextureIds[15], -1);
}

TEST_F(ZTriangleListTest, AnEmptyTablePrintsNothingAndAMissingOneLeavesTheRoomAlone) {
  ZTriangleList* empty = List(room);
  const auto table = RainTable({});
  ASSERT_TRUE(empty->LoadRainTable(table.data(), table.size()));
  empty->m_lOwnBox = 1;
  {
    test::ScopedLogCapture log;
    // A table with no entries still counts as loaded, so the room receives the list although
    // nothing is logged.
    empty->OnInitStage0();
    EXPECT_TRUE(log.Lines().empty());
  }
  EXPECT_EQ(room->m_RainTriangleList, Ref(empty));

  // Cleared because the room still refers to the first list; otherwise the final check could not
  // show that the second one left it alone.
  room->m_RainTriangleList = 0;
  ZTriangleList* missing = List(room);
  missing->m_lOwnBox = 1;
  test::ScopedLogCapture log;
  missing->OnInitStage0();
  EXPECT_TRUE(log.Contains("has its own box but no rain table"));
  EXPECT_EQ(room->m_RainTriangleList, 0u);
}

TEST_F(ZTriangleListTest, RainTablesAreCheckedAgainstTheirSize) {
  const auto two = RainTable({"A", "B"});
  // The size must match the count exactly, so a count of one is refused for its 32 spare bytes
  // just as a count of three is for missing ones. Seventeen entries do match their size, 12 + 17 *
  // 32 = 556 bytes, and fail on the limit alone.
  const struct {
    const char* what;
    std::vector<std::uint8_t> block;
  } cases[] = {
      {"shorter than the header", std::vector<std::uint8_t>(two.begin(), two.begin() + 8)},
      {"cut inside an entry", std::vector<std::uint8_t>(two.begin(), two.end() - 3)},
      {"count says three", RainTable({"A", "B"}, 3)},
      {"count says one", RainTable({"A", "B"}, 1)},
      {"seventeen entries", RainTable(std::vector<std::string>(17, "M"))},
      {"a count near 2^32", RainTable({"A", "B"}, 0xFFFFFFFFll)},
  };
  for (const auto& c : cases) {
    ZTriangleList* list = List(room);
    test::ScopedLogCapture log;
    EXPECT_FALSE(list->LoadRainTable(c.block.data(), c.block.size())) << c.what;
    // A refused block leaves the list without a table, as if nothing had been loaded.
    EXPECT_FALSE(list->HasRainTable()) << c.what;
    EXPECT_TRUE(log.Contains("rain table refused")) << c.what;
  }
  // Sixteen is the largest count accepted, one below the refused case above.
  ZTriangleList* sixteen = List(room);
  const auto full = RainTable(std::vector<std::string>(16, "M"));
  EXPECT_TRUE(sixteen->LoadRainTable(full.data(), full.size()));
}

}  // namespace
}  // namespace vq
