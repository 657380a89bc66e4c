// Tables and element groups read from menu files through the standard factory and shown through
// the view builder: the table's headings, cells and scroll buttons against worked-out
// positions, its scrolling and sorting, and the group's placement of its elements.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/zwindows/controls/ZControlStates.h"
#include "engine/zwindows/manager/ZWINDOWS.h"
#include "engine/zwindows/xmlinterface/elements/ZGUIGroup.h"
#include "engine/zwindows/xmlinterface/elements/ZGUITable.h"
#include "engine/zwindows/xmlinterface/elements/ZTextBlock.h"
#include "tests/engine/zwindows/xmlinterface/elements/ListTestScene.h"
#include "tests/support/VqTestSupport.h"

namespace vq {
namespace {

// Adds the table helpers to the shared scene. The source is a reference into the factory, so a
// test can change its rows and columns before the table is shown or while it is.
class TableTest : public test::ListTestScene {
 protected:
  // Shows the table at (30, 40), the origin of the positions checked below. An unknown name is
  // recorded as a failure and gives null, so the caller has to assert before using the result.
  ZGUITable* ShowTable(const char* name, ZGUILayout& layout) {
    auto* table = Find<ZGUITable>(name);
    EXPECT_NE(table, nullptr);
    if (table) table->CreateViews(&layout, 30.0f, 40.0f, &builder, window);
    return table;
  }
  // The texts of a visible row's cells.
  static std::vector<std::string> Row(ZGUITable* table, int row) {
    // The number of columns comes from the table, so it must have its views; the row is a visible
    // one and not a data row.
    std::vector<std::string> texts;
    for (int column = 0; column < table->m_nColumns; ++column) texts.push_back(TextOf(table->GetCell(row, column)));
    return texts;
  }
  test::RecordingTableSource& source = factory.scores;
};

TEST_F(TableTest, HeadingsCellsAndScrollButtonsStandAtTheirColumnsAndRows) {
  Load("<GuiElement Type=\"GUITable\" Name=\"Scores\"/>");
  ZGUILayout layout;
  ZGUITable* table = ShowTable("Scores", layout);
  ASSERT_NE(table, nullptr);
  // The table's own name finds its source. Unlike a list's source, it hears no Begin when the
  // views are built.
  EXPECT_EQ(source.calls, (std::vector<std::string>{"SetUp Scores"}));
  ASSERT_EQ(table->m_nColumns, 3);
  ASSERT_EQ(table->m_nVisibleRows, 5) << "8 rows, 5 shown";

  // Columns 80 pixels wide from x 30; rows 15 pixels (the font's height) below the headings.
  for (int column = 0; column < 3; ++column) {
    ZBUTTON* heading = table->GetHeading(column);
    ASSERT_NE(heading, nullptr);
    EXPECT_EQ(PositionOf(heading), XY(30.0f + 80.0f * float(column), 40.0f)) << column;
    // Headings take the sub-indices from 0 up to the last column, and the two scroll buttons
    // follow directly: with three columns, 3 scrolls up and 4 scrolls down.
    EXPECT_EQ(heading->GetCommand(), table->MakeButtonId(column));
    EXPECT_EQ(TextOf(heading), "Head " + std::to_string(column));
    for (int row = 0; row < 5; ++row) {
      // The headings take the first line, so row 0 is at 40 + 15 = 55 and row 4 at 40 + 75 = 115.
      EXPECT_EQ(PositionOf(table->GetCell(row, column)),
                XY(30.0f + 80.0f * float(column), 40.0f + 15.0f * float(row + 1)))
          << row << "/" << column;
    }
  }
  // The scroll buttons stand right of the last column, at 30 + 3 * 80 = 270, level with the first
  // and the last visible row.
  EXPECT_EQ(PositionOf(table->GetScrollUp()), XY(270.0f, 55.0f));
  EXPECT_EQ(PositionOf(table->GetScrollDown()), XY(270.0f, 115.0f));
  EXPECT_EQ(table->GetScrollUp()->GetCommand(), table->MakeButtonId(3));
  EXPECT_EQ(table->GetScrollDown()->GetCommand(), table->MakeButtonId(4));
  EXPECT_EQ(Row(table, 0), (std::vector<std::string>{"0/0", "0/1", "0/2"}));
  EXPECT_EQ(Row(table, 4), (std::vector<std::string>{"4/0", "4/1", "4/2"}));
  // The width covers the three columns without the scroll buttons beside them. The height is six
  // lines of 15: the headings and five rows.
  EXPECT_EQ(layout.width, 240.0f);
  EXPECT_EQ(layout.height, 90.0f);
  EXPECT_TRUE(layout.linkable);
  EXPECT_EQ(layout.top, table->GetHeading(0));
  EXPECT_EQ(layout.bottom, table->GetScrollDown());

  // Left and right along the headings, down to the scroll buttons and back up.
  EXPECT_EQ(table->GetHeading(0)->GetLink(kFocusRight), table->GetHeading(1));
  EXPECT_EQ(table->GetHeading(2)->GetLink(kFocusLeft), table->GetHeading(1));
  for (int column = 0; column < 3; ++column)
    EXPECT_EQ(table->GetHeading(column)->GetLink(kFocusDown), table->GetScrollUp()) << column;
  // All headings lead down to the same button, but a button has one link upwards, and that goes to
  // the last heading, the one nearest to it.
  EXPECT_EQ(table->GetScrollUp()->GetLink(kFocusUp), table->GetHeading(2));
  EXPECT_EQ(table->GetScrollUp()->GetLink(kFocusDown), table->GetScrollDown());
  EXPECT_EQ(table->GetScrollDown()->GetLink(kFocusUp), table->GetScrollUp());

  EXPECT_TRUE(table->SetFocus(false));
  EXPECT_EQ(windows->GetFocus(), table->GetHeading(0));

  // One action with the top row expected after it and the source's call, or null when the source
  // must hear nothing.
  struct Step {
    const char* what;
    std::int32_t action;
    std::int32_t subIndex;
    std::int32_t top;
    const char* call;
  };
  // The steps depend on their order. With 8 rows and 5 shown the last page starts at 8 - 5 = 3, so
  // the fourth scroll leaves the top there, and the later step up gives 2.
  const Step steps[] = {
      {"scroll down", 127, 4, 1, nullptr},
      {"scroll down", 127, 4, 2, nullptr},
      {"scroll down to the last page", 127, 4, 3, nullptr},
      {"no further than the last page", 127, 4, 3, nullptr},
      {"a heading sorts by its column plus the top row", 127, 1, 3, "Activate 4"},
      {"only the select action acts", 123, 4, 3, nullptr},
      {"scroll up", 127, 3, 2, nullptr},
      {"a sub-index past the buttons does nothing", 127, 9, 2, nullptr},
  };
  for (const Step& step : steps) {
    source.calls.clear();
    table->HandleAction(step.action, step.subIndex, nullptr);
    EXPECT_EQ(table->m_nTopRow, step.top) << step.what;
    EXPECT_EQ(source.calls, step.call ? std::vector<std::string>{step.call} : std::vector<std::string>{}) << step.what;
    // Opposite corners of the page are compared, so both the first and the last visible row must
    // have been filled again from the new top: at top 3 they are "3/0" and "7/2".
    EXPECT_EQ(Row(table, 0)[0], std::to_string(step.top) + "/0") << step.what;
    EXPECT_EQ(Row(table, 4)[2], std::to_string(step.top + 4) + "/2") << step.what;
  }

  // The source lost rows: cells past them show empty and are not asked for.
  source.rows = 3;
  table->UpdateText();
  EXPECT_EQ(table->m_nTopRow, 0);
  EXPECT_EQ(Row(table, 2), (std::vector<std::string>{"2/0", "2/1", "2/2"}));
  EXPECT_EQ(Row(table, 3), (std::vector<std::string>{"", "", ""}));
  EXPECT_TRUE(source.outside.empty());

  table->DestroyViews(&builder);
  EXPECT_EQ(table->GetHeading(0), nullptr);
  EXPECT_EQ(table->GetScrollUp(), nullptr);
  ZWINGROUP* buttons = builder.GetPool(ZMenuViewBuilder::kPoolButtons);
  int free = 0;
  // Headings and scroll buttons come from the same button pool, so the full count proves that both
  // kinds were returned.
  for (ZBaseGeom* c = buttons->GetFirstChild(); c; c = c->GetNextSibling()) ++free;
  EXPECT_EQ(free, kPoolButtons + kExtraButtons);
}

TEST_F(TableTest, DataTheTableCannotTrustIsRefusedOrCutWithALogLine) {
  Load("<GuiElement Type=\"GUITable\" Name=\"Scores\"/><GuiElement Type=\"GUITable\" Name=\"Nowhere\"/>");
  test::ScopedLogCapture log;

  ZGUILayout layout;
  // Without a source the table builds no views, so it offers no link and takes no focus, and the
  // calls that follow must get by without headings.
  ZGUITable* lost = ShowTable("Nowhere", layout);
  ASSERT_NE(lost, nullptr);
  EXPECT_EQ(lost->GetHeading(0), nullptr);
  EXPECT_FALSE(layout.linkable);
  EXPECT_FALSE(lost->SetFocus(false));
  lost->HandleAction(127, 0, nullptr);
  lost->DestroyViews(&builder);
  EXPECT_TRUE(log.Contains("table \"Nowhere\": no menu factory offers the table data source \"Nowhere\""));

  // Both values are out of range and are set before the table is shown: 7 columns are cut to 5
  // with a log line, and a negative number of rows counts as none.
  source.columns = 7;
  source.rows = -4;
  ZGUITable* table = ShowTable("Scores", layout);
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->m_nColumns, ZGUITable::kMaxColumns);
  EXPECT_EQ(table->m_nVisibleRows, 0);
  EXPECT_NE(table->GetHeading(4), nullptr);
  EXPECT_EQ(TextOf(table->GetHeading(4)), "Head 4");
  // One line of 15 pixels: the headings are shown even when there are no rows.
  EXPECT_EQ(layout.height, 15.0f);
  EXPECT_TRUE(log.Contains("table \"Scores\": its data source has 7 columns; it shows the first 5"));
  // With five columns the headings take sub-indices 0 to 4, so 5 scrolls up and 6 scrolls down.
  // The top must not leave 0, where a last page worked out from -4 rows would be negative.
  table->HandleAction(127, 6, nullptr);  // scroll down with nothing to show
  EXPECT_EQ(table->m_nTopRow, 0);
  EXPECT_TRUE(source.outside.empty());
  table->DestroyViews(&builder);
}

TEST_F(TableTest, AGroupShowsItsElementsAtItsPositionMovedByTheirOwn) {
  Load("<GuiElement Type=\"TextBlock\" Name=\"A\" Text=\"%A\"/>"
       "<GuiElement Type=\"TextBlock\" Name=\"B\" Text=\"%B\" X=\"50\" Y=\"8\"/>"
       "<GuiElement Type=\"TextBlock\" Name=\"C\" Text=\"%C\" Y=\"30\"/>");
  // The cast relies on the factory making a ZGUIGroup for the name "ItemLine". The group is built
  // by hand here, so its children and attributes are passed in directly.
  auto* group = static_cast<ZGUIGroup*>(registry.CreateNamedObject("ItemLine"));
  ASSERT_NE(group, nullptr);
  // The elements must be loaded first, since the group is given the registered objects.
  for (const char* name : {"A", "B", "C"}) group->ReadChild("GuiElement", registry.FindElement(name));
  // Names and values alternate, and the null at the end closes the list.
  const char* attributes[] = {"SizeX", "200", "SizeY", "48", "Navigation", "Horizontal", nullptr};
  group->ReadAttributes(attributes, &registry);
  float width = 0.0f, height = 0.0f;
  group->GetSize(width, height);
  EXPECT_EQ(width, 200.0f);
  EXPECT_EQ(height, 48.0f);
  EXPECT_EQ(group->m_nNavigation, ZGUIGroup::kHorizontal);

  ZGUILayout layout;
  // Set to a value no layout has, so the 0 below proves that CreateViews wrote the layout. A group
  // reports no extent and no links there; its size comes from GetSize.
  layout.width = -1.0f;
  group->CreateViews(&layout, 100.0f, 200.0f, &builder, window);
  EXPECT_EQ(layout.width, 0.0f);
  EXPECT_EQ(layout.top, nullptr);
  EXPECT_FALSE(layout.linkable);
  const struct {
    const char* name;
    std::pair<float, float> at;
  } expected[] = {{"A", {100.0f, 200.0f}}, {"B", {150.0f, 208.0f}}, {"C", {100.0f, 230.0f}}};
  // Each element stands at the group's position plus its own: B at 100 + 50 and 200 + 8, C at 200
  // + 30. An element's place does not depend on those before it.
  for (const auto& e : expected) {
    auto* block = Find<ZTextBlock>(e.name);
    ASSERT_NE(block, nullptr);
    ASSERT_NE(block->GetTextView(), nullptr) << e.name;
    EXPECT_EQ(PositionOf(block->GetTextView()), e.at) << e.name;
    EXPECT_EQ(TextOf(block->GetTextView()), e.name);
  }
  // Destroying the group destroys the views of its elements too, while the elements themselves
  // stay in the registry and can still be found.
  group->DestroyViews(&builder);
  for (const char* name : {"A", "B", "C"}) EXPECT_EQ(Find<ZTextBlock>(name)->GetTextView(), nullptr) << name;
}

}  // namespace
}  // namespace vq
