// Lists read from menu files through the standard factory and shown through the view builder
// over a recording data source: attributes, row geometry, scrolling, focus, item lines, the
// border, and what the list does with data it cannot trust.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/zwindows/controls/ZControlStates.h"
#include "engine/zwindows/manager/ZWINDOWS.h"
#include "engine/zwindows/text/ZLINEOBJ.h"
#include "engine/zwindows/windows/ZWINPIC.h"
#include "engine/zwindows/xmlinterface/elements/ZButtonGraphic.h"
#include "engine/zwindows/xmlinterface/elements/ZColorSet.h"
#include "engine/zwindows/xmlinterface/elements/ZGUIList.h"
#include "engine/zwindows/xmlinterface/elements/ZGUITable.h"
#include "engine/zwindows/xmlinterface/elements/ZTextBlock.h"
#include "tests/engine/zwindows/xmlinterface/elements/ListTestScene.h"
#include "tests/support/VqTestSupport.h"

namespace vq {
namespace {

// Line colours that the column checks expect in the normal state: the first from the colour set
// "Default", the second from the set "Blue".
constexpr std::uint32_t kDefaultNormal = 0xFF101010u;
constexpr std::uint32_t kBlueNormal = 0xFF0000A0u;

// Joins the shared scene to the helpers for lists. A test loads its menu text, finds the list by
// name, sets up the source and shows the list. At the end it destroys the views, so that the free
// views left in the pools can be counted.
class ListTest : public test::ListTestScene {
 protected:
  // Shows the list at (10, 20) in the window.
  ZGUILayout Show(ZGUIList* list) {
    // The layout starts fresh on each call, so what a test reads from it was filled in by this one
    // CreateViews or is a default.
    ZGUILayout layout;
    list->CreateViews(&layout, 10.0f, 20.0f, &builder, window);
    return layout;
  }
  // Views that are lent leave the pool's child chain, so this count falls while a list is shown.
  // It must be back at kPoolButtons + kExtraButtons after DestroyViews, otherwise a button was not
  // returned.
  int FreeButtons() const { return CountChildren(builder.GetPool(ZMenuViewBuilder::kPoolButtons)); }
  int FreeLines() const { return CountChildren(builder.GetPool(ZMenuViewBuilder::kPoolLineObjs)); }
  // Walks the sibling chain of the direct children only, so views nested deeper are not counted.
  // An empty group gives 0.
  static int CountChildren(ZWINGROUP* group) {
    int count = 0;
    for (ZBaseGeom* c = group->GetFirstChild(); c; c = c->GetNextSibling()) ++count;
    return count;
  }
  // Counts only the direct children that are pictures; a button's text lines hang in the same
  // chain and are passed over. GetGeom may give null, so it is tested before the kind is asked
  // for.
  static int Pictures(ZWINGROUP* group) {
    int count = 0;
    for (ZBaseGeom* c = group->GetFirstChild(); c; c = c->GetNextSibling())
      if (c->GetGeom() && c->GetGeom()->IsKindOf<ZWINPIC>()) ++count;
    return count;
  }
  ZGEOM* Focus() const { return windows->GetFocus(); }
  // The texts of the first and the last row.
  static std::pair<std::string, std::string> Ends(ZGUIList* list) {
    // Needs at least one visible row: with none, the second lookup would ask for row -1 and the
    // first for a button that was not built.
    return {TextOf(list->GetRowButton(0)), TextOf(list->GetRowButton(list->GetVisibleRows() - 1))};
  }
  // A reference to the source inside the scene's factory, so a change made here is what the list
  // reads next, and its recorded calls can be checked directly.
  test::RecordingListSource& source = factory.levels;
};

TEST_F(ListTest, MenuFilesMakeListsTablesAndTheirItemLinesThroughTheStandardFactory) {
  test::ScopedLogCapture log;
  // Nine text blocks are one more than the eight columns an item line can hold, which makes the
  // list "Wide" run into its limit.
  std::string nine;
  for (int i = 0; i < 9; ++i) nine += "<GuiElement Type=\"TextBlock\" Name=\"Wide" + std::to_string(i) + "\"/>";
  Load("<GuiElement Type=\"GUIList\" Name=\"Picker\" Interface=\"Levels\" Window=\"LevelSelect\" Border=\"Panel\""
       " LineDistance=\"20\" NumVisibleButtons=\"12\" SizeX=\"250\" SizeY=\"180\" ListFocus=\"True\""
       " Disabled=\"True\" LinkOut=\"True\" PlaceArrowsButtonRight=\"True\" UseDoubleArrowPos=\"True\""
       " ArrowsPosX=\"260\" ArrowsPosY=\"4\" ArrowsPos2X=\"262\" ArrowsPos2Y=\"170\" ButtonGraphicBorder=\"Round\""
       " ButtonGraphicUp=\"Arrow\" ButtonGraphicDown=\"Arrow\" IconColorSet=\"Blue\">"
       "<ItemLine SizeY=\"24\"><GuiElement Type=\"TextBlock\" Name=\"Col0\"/>"
       "<GuiElement Type=\"TextBlock\" Name=\"Col1\" X=\"120\"/></ItemLine><ItemLine SizeY=\"99\"/></GuiElement>"
       "<GuiElement Type=\"GUIList\" Name=\"Plain\" ButtonGraphicUp=\"Nothing\"/>"
       "<GuiElement Type=\"GUIList\" Name=\"Wide\"><ItemLine>" + nine + "</ItemLine></GuiElement>"
       "<GuiElement Type=\"GUITable\" Name=\"Scores\"/>");

  // "Picker" sets its attributes to values other than the defaults checked on "Plain" below, for
  // example 250 against 300 for SizeX, so an attribute that was not read would show.
  auto* picker = Find<ZGUIList>("Picker");
  ASSERT_NE(picker, nullptr);
  EXPECT_STREQ(picker->m_Interface, "Levels");
  EXPECT_EQ(picker->m_Window, "LevelSelect");
  EXPECT_STREQ(picker->m_Border, "Panel");
  EXPECT_EQ(picker->m_nLineDistance, 20);
  EXPECT_EQ(picker->m_nNumVisibleButtons, 12);
  EXPECT_EQ(picker->m_SizeX, 250.0f);
  EXPECT_EQ(picker->m_SizeY, 180.0f);
  EXPECT_TRUE(picker->m_bListFocus && picker->m_bDisabled && picker->m_bLinkOut);
  EXPECT_TRUE(picker->m_bPlaceArrowsButtonRight && picker->m_bUseDoubleArrowPos);
  EXPECT_EQ(picker->m_ArrowsPosX, 260.0f);
  EXPECT_EQ(picker->m_ArrowsPosY, 4.0f);
  EXPECT_EQ(picker->m_ArrowsPos2X, 262.0f);
  EXPECT_EQ(picker->m_ArrowsPos2Y, 170.0f);
  EXPECT_EQ(picker->m_pButtonGraphicBorder, registry.FindButtonGraphic("Round"));
  EXPECT_EQ(picker->m_pButtonGraphicUp, registry.FindButtonGraphic("Arrow"));
  EXPECT_EQ(picker->m_pButtonGraphicDown, registry.FindButtonGraphic("Arrow"));
  EXPECT_EQ(picker->m_pIconColorSet, registry.FindColorSet("Blue"));
  // The first item line only.
  ASSERT_TRUE(picker->m_ItemLine.present);
  // 24 and not 99: the second ItemLine of the menu text must neither replace nor extend the first.
  EXPECT_EQ(picker->m_ItemLine.sizeY, 24.0f);
  ASSERT_EQ(picker->m_ItemLine.count, 2);
  // The same pointer as in the registry, so the item line refers to the registered element and
  // holds no copy of its own.
  EXPECT_EQ(picker->m_ItemLine.elements[1], registry.FindElement("Col1"));

  auto* plain = Find<ZGUIList>("Plain");
  ASSERT_NE(plain, nullptr);
  EXPECT_STREQ(plain->m_Interface, "");
  // -1 stands for "not given". For the visible rows it leaves the number to the source; for the
  // line distance, the row pitch can then come from the item line's SizeY, as the item line test
  // shows.
  EXPECT_EQ(plain->m_nLineDistance, -1);
  EXPECT_EQ(plain->m_nNumVisibleButtons, -1);
  EXPECT_EQ(plain->m_SizeX, 300.0f);
  EXPECT_EQ(plain->m_SizeY, 300.0f);
  EXPECT_FALSE(plain->m_bListFocus || plain->m_bDisabled || plain->m_bLinkOut || plain->m_ItemLine.present);
  // A graphic name that is not defined leaves the pointer null and writes a log line, and the list
  // itself is still made. A missing IconColorSet is no error and falls back to the set "Default".
  EXPECT_EQ(plain->m_pButtonGraphicUp, nullptr);
  EXPECT_TRUE(log.Contains("list \"Plain\": ButtonGraphicUp names the button graphic \"Nothing\", which is not defined"));
  EXPECT_EQ(plain->m_pIconColorSet, registry.FindColorSet("Default"));

  // More columns than a row holds: the first eight, logged.
  auto* wide = Find<ZGUIList>("Wide");
  ASSERT_NE(wide, nullptr);
  EXPECT_EQ(wide->m_ItemLine.count, ZGUIList::kMaxItemColumns);
  // Index 7 is the last column kept, so the order of the file decides which elements stay: Wide0
  // to Wide7 are in and Wide8 is dropped.
  EXPECT_EQ(wide->m_ItemLine.elements[7], registry.FindElement("Wide7"));
  EXPECT_TRUE(log.Contains("list \"Wide\": its item line has 9 elements; only the first 8 become columns"));

  EXPECT_NE(Find<ZGUITable>("Scores"), nullptr);
}

TEST_F(ListTest, SeventeenVisibleRowsScrollByOneAtTheirEnds) {
  Load("<GuiElement Type=\"GUIList\" Name=\"Levels\" Window=\"LevelSelect\" LineDistance=\"20\""
       " ButtonGraphicUp=\"Arrow\" ButtonGraphicDown=\"Arrow\"/>");
  auto* list = Find<ZGUIList>("Levels");
  ASSERT_NE(list, nullptr);
  // The menu text has no Interface attribute, so the source is looked up by the list's own name,
  // "Levels". SetUp comes before Begin, and no row is activated or selected while the views are
  // built.
  const ZGUILayout layout = Show(list);
  EXPECT_EQ(source.calls, (std::vector<std::string>{"SetUp LevelSelect Levels", "Begin"}));
  ASSERT_EQ(list->GetVisibleRows(), 17) << "the source decides without NumVisibleButtons";

  // The up arrow at the list's position, the rows one pitch apart below it, the down arrow
  // below the last row.
  EXPECT_EQ(PositionOf(list->GetUpArrow()), XY(10.0f, 20.0f));
  for (int row = 0; row < 17; ++row) {
    // The first row stands half a pitch below the list's y: 20 + 20 / 2 = 30. Row 16 is then at 30
    // + 16 * 20 = 350, and the down arrow one pitch further at 370.
    EXPECT_EQ(PositionOf(list->GetRowButton(row)), XY(10.0f, 30.0f + 20.0f * float(row))) << row;
    // The command carries the visible row and not the data row, so it stays the same while the
    // list scrolls; HandleAction adds the top row to it.
    EXPECT_EQ(list->GetRowButton(row)->GetCommand(), list->MakeButtonId(row));
  }
  EXPECT_EQ(PositionOf(list->GetDownArrow()), XY(10.0f, 370.0f));
  EXPECT_EQ(list->GetUpArrow()->GetCommand(), list->MakeButtonId(ZGUIList::kUpArrowSubIndex));
  EXPECT_EQ(list->GetDownArrow()->GetCommand(), list->MakeButtonId(ZGUIList::kDownArrowSubIndex));
  EXPECT_EQ(layout.width, 300.0f);
  // The rows take 17 * 20 = 340 and each of the two arrows adds 30, which gives 400. Without
  // arrows the height is that of the rows alone.
  EXPECT_EQ(layout.height, 17 * 20.0f + 2 * (20.0f + 10.0f));
  EXPECT_FALSE(layout.linkable) << "neither LinkOut nor a border button";
  // Neighbouring rows link to each other both ways, so the focus can move inside the page without
  // any scrolling.
  EXPECT_EQ(list->GetRowButton(3)->GetLink(kFocusDown), list->GetRowButton(4));
  EXPECT_EQ(list->GetRowButton(4)->GetLink(kFocusUp), list->GetRowButton(3));

  // One call of HandleAction and the state expected after it. The sub-index is a visible row or
  // one of the arrow constants, while the row in the source's call is a data row.
  struct Step {
    const char* what;
    std::int32_t action;
    std::int32_t subIndex;
    std::int32_t top;
    bool upHidden;
    bool downHidden;
    const char* call;  // what the source hears, or null
  };
  // The steps build on each other, so their order matters. The second step leaves the top at 1,
  // which is why visible row 5 is data row 6 in the third; the fourth brings the top back to 0
  // before the step that must not scroll.
  const Step steps[] = {
      {"down inside the rows goes to the source", 123, 15, 0, true, false, "Activate 15 123"},
      {"down on the last row scrolls by one", 123, 16, 1, false, false, nullptr},
      {"up below the first row goes to the source", 124, 5, 1, false, false, "Activate 6 124"},
      {"up on the first row scrolls back", 124, 0, 0, true, false, nullptr},
      {"up on the first row at the top does not scroll", 124, 0, 0, true, false, "Activate 0 124"},
      {"the down arrow scrolls", 127, ZGUIList::kDownArrowSubIndex, 1, false, false, nullptr},
      {"the up arrow scrolls", 127, ZGUIList::kUpArrowSubIndex, 0, true, false, nullptr},
      {"the up arrow at the top does nothing", 127, ZGUIList::kUpArrowSubIndex, 0, true, false, nullptr},
      {"another action on an arrow does nothing", 126, ZGUIList::kDownArrowSubIndex, 0, true, false, nullptr},
      {"the misc action selects the row", 135, 4, 0, true, false, "Select 4"},
      {"select activates the row", 127, 2, 0, true, false, "Activate 2 127"},
  };
  // Counts the steps that really moved the top row. The recorded sounds are not cleared between
  // steps, so the full list must hold exactly one scroll sound for each move so far.
  std::size_t scrolls = 0;
  for (const Step& step : steps) {
    const std::int32_t top = list->GetTopRow();
    // Cleared before each step, so that what remains afterwards is this step's call alone, or
    // nothing when the list deals with the action itself.
    source.calls.clear();
    list->HandleAction(step.action, step.subIndex, nullptr);
    EXPECT_EQ(list->GetTopRow(), step.top) << step.what;
    EXPECT_EQ(IsHidden(list->GetUpArrow()), step.upHidden) << step.what;
    EXPECT_EQ(IsHidden(list->GetDownArrow()), step.downHidden) << step.what;
    EXPECT_EQ(source.calls, step.call ? std::vector<std::string>{step.call} : std::vector<std::string>{}) << step.what;
    if (list->GetTopRow() != top) ++scrolls;
    EXPECT_EQ(links.sounds, std::vector<int>(scrolls, ZGUIList::kScrollSound)) << step.what;
    // The texts must follow the top row: with the top at 1, the first button shows "Row 1" and the
    // last one "Row 17".
    EXPECT_EQ(Ends(list), std::make_pair("Row " + std::to_string(step.top), "Row " + std::to_string(step.top + 16)))
        << step.what;
  }

  // To the end: 30 rows, 17 shown, the top stops at 13 and the down arrow hides.
  for (int i = 0; i < 20; ++i) list->HandleAction(123, 16, nullptr);
  EXPECT_EQ(list->GetTopRow(), 13);
  EXPECT_EQ(Ends(list), std::make_pair(std::string("Row 13"), std::string("Row 29")));
  EXPECT_TRUE(IsHidden(list->GetDownArrow()));
  EXPECT_FALSE(IsHidden(list->GetUpArrow()));
  list->HandleAction(127, ZGUIList::kDownArrowSubIndex, nullptr);
  EXPECT_EQ(list->GetTopRow(), 13);
  EXPECT_TRUE(source.outside.empty());

  // Taking the focus brings the source's focused row into view, never past the last page.
  struct FocusCase {
    std::int32_t focused;
    std::int32_t top;
    int row;
  };
  // Each case starts from the top row the previous one left. Row 29 is in view at top 13, in
  // visible row 16. Row 20, coming from top 0, moves the list just far enough to stand last: 20 -
  // 16 = 4. Row 10 is in view at top 0 and moves nothing. -1, no focused row, leads to the first
  // row.
  for (const FocusCase& c : {FocusCase{29, 13, 16}, FocusCase{0, 0, 0}, FocusCase{20, 4, 16}, FocusCase{-1, 0, 0},
                             FocusCase{10, 0, 10}}) {
    source.focused = c.focused;
    EXPECT_TRUE(list->SetFocus(false));
    EXPECT_EQ(list->GetTopRow(), c.top) << c.focused;
    EXPECT_EQ(Focus(), list->GetRowButton(c.row)) << c.focused;
  }

  // Destroying the views ends the source as its last call, clears the pointers to rows and arrows,
  // and gives every button and text line back to the pools.
  list->DestroyViews(&builder);
  EXPECT_EQ(source.calls.back(), "End");
  EXPECT_EQ(list->GetRowButton(0), nullptr);
  EXPECT_EQ(list->GetUpArrow(), nullptr);
  EXPECT_EQ(FreeButtons(), kPoolButtons + kExtraButtons);
  EXPECT_EQ(FreeLines(), kPoolLines + kExtraLines);
}

TEST_F(ListTest, TheVisibleRowsAreBoundedByTheDataAndTheLimit) {
  // One source size and one wish for visible rows, with the outcome. numVisible is text because it
  // goes straight into the menu attribute; flag is the value expected in m_nFlag.
  struct Case {
    const char* what;
    std::int32_t rows;
    const char* numVisible;
    std::set<std::int32_t> skipped;
    int shown;
    bool downHidden;
    std::int32_t flag;
    const char* logged;
  };
  // The number shown is the smallest of the wish, the limit of 17 and the rows that are not
  // skipped: 5 rows with 1 and 3 skipped leave 3 buttons. The down arrow hides only when the whole
  // data is in view.
  const Case cases[] = {
      {"fewer visible than rows", 30, "10", {}, 10, false, ZGUIList::kScrollableFlag, nullptr},
      {"fewer rows than visible", 5, "10", {}, 5, true, 1, nullptr},
      {"skipped rows get no button", 5, "10", {1, 3}, 3, false, ZGUIList::kScrollableFlag, nullptr},
      {"an empty source", 0, "10", {}, 0, true, 1, nullptr},
      {"more than seventeen asked for", 30, "20", {}, 17, false, ZGUIList::kScrollableFlag,
       "list \"Case4\": 20 visible rows asked for; it shows at most 17"},
      {"the source asks for more than seventeen", 30, "-1", {}, 17, false, ZGUIList::kScrollableFlag,
       "list \"Case5\": 40 visible rows asked for; it shows at most 17"},
  };
  int index = 0;
  for (const Case& c : cases) {
    // Each case gets an element name of its own, so a lookup cannot find the list of an earlier
    // case. The numbers in the expected log lines, Case4 and Case5, come from this index.
    const std::string name = "Case" + std::to_string(index++);
    Load("<GuiElement Type=\"GUIList\" Name=\"" + name + "\" Interface=\"Levels\" NumVisibleButtons=\"" +
         c.numVisible + "\" ButtonGraphicUp=\"Arrow\" ButtonGraphicDown=\"Arrow\"/>");
    auto* list = Find<ZGUIList>(name.c_str());
    ASSERT_NE(list, nullptr);
    // The source is set before the list is shown, because the rows are counted while the views are
    // built. The 40 matters only to the case with NumVisibleButtons -1, where the source decides.
    source.rows = c.rows;
    source.visible = 40;
    source.skipped = c.skipped;
    test::ScopedLogCapture log;
    Show(list);
    EXPECT_EQ(list->GetVisibleRows(), c.shown) << c.what;
    EXPECT_TRUE(IsHidden(list->GetUpArrow())) << c.what;
    EXPECT_EQ(IsHidden(list->GetDownArrow()), c.downHidden) << c.what;
    list->Tick(false);
    EXPECT_EQ(list->m_nFlag, c.flag) << c.what;
    if (c.logged) {
      EXPECT_TRUE(log.Contains(c.logged)) << c.what;
    }
    // With no row button and no border there is nothing to take the focus, so an empty list has to
    // answer false.
    EXPECT_EQ(list->SetFocus(false), c.shown > 0) << c.what;
    // Scrolling down from the last row stops at the data's end.
    for (int i = 0; i < 40 && c.shown > 0; ++i) list->HandleAction(123, c.shown - 1, nullptr);
    // The last possible top row is the data rows less the rows shown: 30 - 17 = 13, or 0 when all
    // fit. Skipped rows still count as data, so 5 rows with 3 shown end at 2.
    EXPECT_EQ(list->GetTopRow(), c.rows - c.shown) << c.what;
    EXPECT_TRUE(source.outside.empty()) << c.what;
    // The views go back before the next case, which would otherwise start with fewer free buttons
    // and fail the count.
    list->DestroyViews(&builder);
    EXPECT_EQ(FreeButtons(), kPoolButtons + kExtraButtons) << c.what;
  }
}

TEST_F(ListTest, TheFocusedRowIsToldToTheSourceAndTheHighlightedRowShowsSelected) {
  Load("<GuiElement Type=\"GUIList\" Name=\"Levels\" NumVisibleButtons=\"8\"/>");
  auto* list = Find<ZGUIList>("Levels");
  ASSERT_NE(list, nullptr);
  source.disabled = {7};
  Show(list);
  // Moving the top to 1 makes visible and data rows differ by one, so a mix-up of the two shows in
  // the checks below: data row 7 is now visible row 6.
  list->HandleAction(123, 7, nullptr);  // top row 1
  ASSERT_EQ(list->GetTopRow(), 1);
  EXPECT_TRUE(list->GetRowButton(6)->IsDisabled()) << "data row 7 is not enabled";
  EXPECT_FALSE(list->GetRowButton(5)->IsDisabled());

  source.highlighted = 6;
  source.calls.clear();
  list->GetRowButton(3)->TakeFocus();
  // Two frames with the focus unmoved: the source is ticked in both but hears of the focused row
  // once. Visible row 3 at top 1 is data row 4.
  list->Tick(false);
  list->Tick(false);
  EXPECT_EQ(source.frames, 2);
  EXPECT_EQ(source.calls, (std::vector<std::string>{"SetFocusedRow 4"})) << "told once, when it changes";
  EXPECT_EQ(list->GetFocusedRow(), 4);
  for (int row = 0; row < 8; ++row) {
    // Row 3 holds the focus, so its state is not one of the three expected here.
    if (row == 3) continue;
    // The highlighted data row 6 is visible row 5 and shows pressed; data row 7, which is not
    // enabled, is visible row 6.
    const std::uint32_t expected = row == 5 ? kControlPressed : row == 6 ? kControlDisabled : kControlNormal;
    EXPECT_EQ(list->GetRowButton(row)->GetState(), expected) << row;
  }
  list->GetRowButton(4)->TakeFocus();
  list->Tick(false);
  EXPECT_EQ(source.calls.back(), "SetFocusedRow 5");
  EXPECT_EQ(list->GetRowButton(3)->GetState(), std::uint32_t(kControlNormal));
  list->DestroyViews(&builder);
}

TEST_F(ListTest, ItemLineRowsPlaceTheirColumnsAndShowTheRowsColoursAndIcons) {
  ZWINGROUP* parts = builder.GetPool(ZMenuViewBuilder::kPoolButtonGraphic);
  // Showing a graphic takes a picture of that name out of this pool. Four rows use one Badge each
  // and one row the Star, so two Badges are left over. All seven must be back at the end.
  for (int i = 0; i < 6; ++i) MakeObject<ZWINPIC>(parts, "Badge");
  MakeObject<ZWINPIC>(parts, "Star");
  Load("<ButtonGraphicDefinition Name=\"Badge\"><GraphicElement Name=\"Badge\"><Type Value=\"Normal\"/>"
       "</GraphicElement></ButtonGraphicDefinition>"
       "<ButtonGraphicDefinition Name=\"Star\"><GraphicElement Name=\"Star\" X=\"200\"><Type Value=\"Normal\"/>"
       "</GraphicElement></ButtonGraphicDefinition>"
       "<GuiElement Type=\"GUIList\" Name=\"Levels\" NumVisibleButtons=\"4\" ButtonGraphic=\"Badge\""
       " IconColorSet=\"Blue\"><ItemLine SizeY=\"24\"><GuiElement Type=\"TextBlock\" Name=\"Col0\"/>"
       "<GuiElement Type=\"TextBlock\" Name=\"Col1\" X=\"120\" Y=\"2\" ColorSet=\"Blue\" Alignment=\"Right\""
       " Shadow=\"False\"/></ItemLine></GuiElement>");
  auto* list = Find<ZGUIList>("Levels");
  ASSERT_NE(list, nullptr);
  source.blueRow = 2;
  const ZGUILayout layout = Show(list);
  ASSERT_EQ(list->GetVisibleRows(), 4);
  EXPECT_EQ(layout.height, 4 * 24.0f);

  for (int row = 0; row < 4; ++row) {
    // The item line's SizeY of 24 is the row pitch here, since no LineDistance is given. The first
    // row is again half a pitch down: 20 + 12 = 32.
    EXPECT_EQ(PositionOf(list->GetRowButton(row)), XY(10.0f, 24.0f * float(row) + 12.0f + 20.0f)) << row;
  }
  // Column 0: normal and focus lines at the row's origin and the shadow one pixel off; column
  // 1: two lines at its own position, right-aligned, no shadow.
  ZBUTTON* row1 = list->GetRowButton(1);
  // Three lines for column 0 and two for column 1, which has no shadow, make five children with
  // text, in column order.
  EXPECT_EQ(LineTexts(row1), (std::vector<std::string>{"Row 1", "Row 1", "Row 1", "Row 1/1", "Row 1/1"}));
  EXPECT_EQ(PositionOf(list->GetColumnLine(1, 0, 0)), XY(0.0f, 0.0f));
  EXPECT_EQ(PositionOf(list->GetColumnLine(1, 0, 2)), XY(1.0f, 1.0f));
  EXPECT_EQ(list->GetColumnLine(1, 0, 2)->m_nStateMask, ZMenuViewBuilder::kColorBackground);
  EXPECT_EQ(PositionOf(list->GetColumnLine(1, 1, 0)), XY(120.0f, 2.0f));
  EXPECT_EQ(list->GetColumnLine(1, 1, 2), nullptr);
  // Only the low four bits are compared, so other alignment bits may be set without failing this
  // check.
  EXPECT_EQ(list->GetColumnLine(1, 1, 0)->GetAlignment() & 0x0F, 2) << "right-aligned";

  // Colours: each column its own set, a row the source names "Blue" all blue.
  EXPECT_EQ(list->GetColumnLine(1, 0, 0)->m_nColor, kDefaultNormal);
  EXPECT_EQ(list->GetColumnLine(1, 1, 0)->m_nColor, kBlueNormal);
  EXPECT_EQ(list->GetColumnLine(2, 0, 0)->m_nColor, kBlueNormal);
  // Icons: every row the list's graphic in the icon colours, data row 2 the star as well (row
  // 3's icon names no graphic and is passed over).
  EXPECT_EQ(Pictures(list->GetRowButton(0)), 1);
  // The list's own Badge and the row's Star are both present, so a row's icon adds to the list
  // graphic and does not replace it.
  EXPECT_EQ(Pictures(list->GetRowButton(2)), 2);
  EXPECT_EQ(Pictures(list->GetRowButton(3)), 1);

  // Scrolled by one, the colours and icons move with their data rows.
  list->HandleAction(123, 3, nullptr);
  ASSERT_EQ(list->GetTopRow(), 1);
  EXPECT_EQ(list->GetColumnLine(1, 0, 0)->m_nColor, kBlueNormal);
  EXPECT_EQ(list->GetColumnLine(2, 0, 0)->m_nColor, kDefaultNormal);
  EXPECT_EQ(Pictures(list->GetRowButton(1)), 2);
  EXPECT_EQ(Pictures(list->GetRowButton(2)), 1);
  EXPECT_EQ(LineTexts(list->GetRowButton(3)).back(), "Row 4/1");

  // A source that never ends a row's icons is held to what a row can show.
  source.endlessIcons = true;
  list->HandleAction(124, 0, nullptr);
  EXPECT_EQ(list->GetTopRow(), 0);

  list->DestroyViews(&builder);
  EXPECT_EQ(CountChildren(parts), 7);
  EXPECT_EQ(FreeLines(), kPoolLines + kExtraLines);
}

TEST_F(ListTest, TheBorderTakesTheFocusUnlessTheListTakesItItself) {
  ZWINGROUP* panel = MakeObject<ZWINGROUP>(builder.GetPool(ZMenuViewBuilder::kPoolGraphic), "Panel");
  auto* picture = MakeObject<ZWINPIC>(panel, "face");
  // These two values are the picture's width and height, 200 by 150, from which the border's
  // extent is taken.
  picture->m_nPicWord0 = 200;
  picture->m_nPicWord1 = 150;
  Load("<GuiElement Type=\"GUIList\" Name=\"Bordered\" Interface=\"Levels\" NumVisibleButtons=\"5\""
       " Border=\"Panel\" ButtonGraphicBorder=\"Round\"/>"
       "<GuiElement Type=\"GUIList\" Name=\"Focused\" Interface=\"Levels\" NumVisibleButtons=\"5\""
       " ButtonGraphicBorder=\"Round\" ListFocus=\"True\" LinkOut=\"True\"/>"
       "<GuiElement Type=\"GUIList\" Name=\"Off\" Interface=\"Levels\" NumVisibleButtons=\"5\" Disabled=\"True\"/>");

  auto* bordered = Find<ZGUIList>("Bordered");
  ASSERT_NE(bordered, nullptr);
  // The three lists share one source, so each is destroyed before the next one is shown.
  ZGUILayout layout = Show(bordered);
  ZBUTTON* border = bordered->GetBorderButton();
  ASSERT_NE(border, nullptr);
  EXPECT_EQ(border->GetCommand(), bordered->MakeButtonId(ZGUIList::kBorderSubIndex));
  EXPECT_EQ(bordered->GetBorderView(), panel);
  EXPECT_EQ(layout.width, 200.0f);
  EXPECT_EQ(layout.height, 160.0f) << "the border's extent and 10";
  EXPECT_TRUE(layout.linkable);
  // With a border button the whole list is one stop for its neighbours: all four sides lead to the
  // border and none to a row.
  EXPECT_TRUE(layout.top == border && layout.bottom == border && layout.left == border && layout.right == border);
  EXPECT_TRUE(bordered->SetFocus(false));
  EXPECT_EQ(Focus(), border);
  // Selecting the border moves the focus into the rows, and action 128 on a row moves it back out.
  // The list handles both itself, so the source's last call is still the one from the setup.
  bordered->HandleAction(127, ZGUIList::kBorderSubIndex, nullptr);
  EXPECT_EQ(Focus(), bordered->GetRowButton(0));
  bordered->HandleAction(128, 2, nullptr);
  EXPECT_EQ(Focus(), border);
  EXPECT_EQ(source.calls.back(), "Begin") << "no row was activated";
  bordered->DestroyViews(&builder);
  // The panel was lent from the graphic pool and must hang there again, ready for the next list
  // that names it.
  EXPECT_EQ(panel->GetBaseGeom()->GetParentGroup(), builder.GetPool(ZMenuViewBuilder::kPoolGraphic));

  auto* focused = Find<ZGUIList>("Focused");
  ASSERT_NE(focused, nullptr);
  layout = Show(focused);
  // With ListFocus and LinkOut the rows themselves are the way in and out, so the layout ends at
  // the first and the last of the five rows, and SetFocus goes straight to the source's focused
  // row.
  EXPECT_EQ(layout.top, focused->GetRowButton(0));
  EXPECT_EQ(layout.bottom, focused->GetRowButton(4));
  source.focused = 3;
  EXPECT_TRUE(focused->SetFocus(false));
  EXPECT_EQ(Focus(), focused->GetRowButton(3));
  focused->DestroyViews(&builder);

  auto* off = Find<ZGUIList>("Off");
  ASSERT_NE(off, nullptr);
  Show(off);
  EXPECT_FALSE(off->SetFocus(true));
  // A disabled list still builds its rows, but each one is disabled even though the source did not
  // ask for it.
  for (int row = 0; row < 5; ++row) EXPECT_TRUE(off->GetRowButton(row)->IsDisabled()) << row;
  off->DestroyViews(&builder);
}

TEST_F(ListTest, RefreshRebuildsTheRowsAndKeepsTheFocusedRow) {
  Load("<GuiElement Type=\"GUIList\" Name=\"Levels\" NumVisibleButtons=\"6\" ButtonGraphicDown=\"Arrow\"/>");
  auto* list = Find<ZGUIList>("Levels");
  ASSERT_NE(list, nullptr);
  Show(list);
  ZBUTTON* arrow = list->GetDownArrow();
  source.focused = 21;
  ASSERT_TRUE(list->SetFocus(false));
  // Six rows are visible, so focused row 21 stands last at top 21 - 5 = 16.
  ASSERT_EQ(list->GetTopRow(), 16);
  source.calls.clear();
  // The source grows before the refresh, so the rebuilt rows have to be counted from the new data.
  source.rows = 40;
  list->Refresh();
  // The source is ended and set up again, in this order. The two spaces in the SetUp entry enclose
  // the empty window name, as the list has no Window attribute.
  EXPECT_EQ(source.calls, (std::vector<std::string>{"OnRefresh", "End", "SetUp  Levels", "Begin"}));
  EXPECT_EQ(list->GetDownArrow(), arrow) << "the arrows stay";
  // The focused button is looked up again, because the row buttons were given back and lent anew.
  // Only its text tells that the focus is still on the same data row.
  ZBUTTON* focus = dynamic_cast<ZBUTTON*>(Focus());
  ASSERT_NE(focus, nullptr);
  EXPECT_EQ(TextOf(focus), "Row 21");
  EXPECT_FALSE(IsHidden(arrow)) << "the new rows follow";
  list->DestroyViews(&builder);
  EXPECT_EQ(FreeButtons(), kPoolButtons + kExtraButtons);
}

TEST_F(ListTest, DataTheListCannotTrustIsRefusedOrCutWithALogLine) {
  Load("<GuiElement Type=\"GUIList\" Name=\"Lost\" Interface=\"Nowhere\"/>"
       "<GuiElement Type=\"GUIList\" Name=\"Levels\" NumVisibleButtons=\"17\"/>");
  // The capture starts after loading, so the lines found below come from showing and using the
  // lists.
  test::ScopedLogCapture log;

  // A source no factory offers: nothing is shown or lent.
  auto* lost = Find<ZGUIList>("Lost");
  ASSERT_NE(lost, nullptr);
  const ZGUILayout empty = Show(lost);
  EXPECT_EQ(lost->GetVisibleRows(), 0);
  EXPECT_EQ(empty.height, 0.0f);
  EXPECT_FALSE(lost->SetFocus(false));
  // Without a source there are no rows, and each of these calls has to do nothing: no row is
  // looked up and no view is returned that was not lent.
  lost->HandleAction(127, 0, nullptr);
  lost->Tick(false);
  lost->DestroyViews(&builder);
  EXPECT_EQ(FreeButtons(), kPoolButtons + kExtraButtons);
  EXPECT_TRUE(log.Contains("list \"Lost\": no menu factory offers the list data source \"Nowhere\""));

  auto* list = Find<ZGUIList>("Levels");
  ASSERT_NE(list, nullptr);
  source.longText = std::string(300, 'x');
  Show(list);
  std::string shown = TextOf(list->GetRowButton(0));
  // The text line puts line breaks into a text this long; they are removed so that only the
  // characters kept are counted.
  shown.erase(std::remove(shown.begin(), shown.end(), '\n'), shown.end());  // wrapped by the line
  EXPECT_EQ(shown, std::string(254, 'x'));
  EXPECT_TRUE(log.Contains("element \"Levels\": a text of 300 characters from its data source is cut to 254"));

  // A button id whose sub-index names no row.
  source.calls.clear();
  // One sub-index past the 17 visible rows and one below zero. Neither may reach the source,
  // whatever the action.
  list->HandleAction(135, 20, nullptr);
  list->HandleAction(127, -3, nullptr);
  EXPECT_TRUE(source.calls.empty());
  EXPECT_TRUE(log.Contains("list \"Levels\": action 135 for row 20, which is outside its 30 rows; ignored"));

  // The source lost rows since the list was built: rows past its end show empty and are
  // never asked for or acted on.
  for (int i = 0; i < 13; ++i) list->HandleAction(123, 16, nullptr);
  ASSERT_EQ(list->GetTopRow(), 13);
  source.rows = 20;
  // Visible row 16 at top 13 is data row 29, past the 20 rows left. The tick must not report it as
  // focused, and selecting it must not activate it.
  list->GetRowButton(16)->TakeFocus();
  ASSERT_EQ(Focus(), list->GetRowButton(16));
  list->Tick(false);
  list->HandleAction(127, 16, nullptr);
  EXPECT_TRUE(log.Contains("action 127 for row 29, which is outside its 20 rows"));
  // Scrolling up by one puts the top at 12, so visible row 7 is data row 19, the last one left,
  // and row 8 has no data.
  list->HandleAction(124, 0, nullptr);
  EXPECT_EQ(TextOf(list->GetRowButton(7)), "Row 19");
  EXPECT_EQ(TextOf(list->GetRowButton(8)), "");
  EXPECT_TRUE(source.calls.empty());

  // A focused row past the data: the last row takes the focus.
  source.focused = 45;
  EXPECT_TRUE(list->SetFocus(false));
  EXPECT_EQ(TextOf(dynamic_cast<ZBUTTON*>(Focus())), "Row 19");
  // Row 19 would already be in view at top 12, but the last page now starts at 20 - 17 = 3, so the
  // top is brought back there and the focus lands on visible row 16.
  EXPECT_EQ(list->GetTopRow(), 3) << "the last page of the 20 rows left";
  EXPECT_TRUE(log.Contains("list \"Levels\": the focused row 45 is outside its 20 rows"));
  EXPECT_TRUE(source.outside.empty());

  // Views asked for twice: refused, nothing more lent.
  const int free = FreeButtons();
  Show(list);
  EXPECT_EQ(FreeButtons(), free);
  EXPECT_TRUE(log.Contains("element \"Levels\" is asked for its views while it shows them; refused"));
  list->DestroyViews(&builder);
}

}  // namespace
}  // namespace vq
