/*
 * Shows rows of a game-supplied data source as headings, cells and two scroll buttons. CreateViews
 * finds the source by element name, asks its counts and borrows the views; DestroyViews gives them
 * back and forgets the source. HandleAction changes the source or the top row, then calls
 * UpdateText, which reads all shown texts afresh, so no cell text is kept here. The number of
 * views is fixed when they are made, while the row count is read again at each UpdateText.
 */
#include "engine/zwindows/xmlinterface/elements/ZGUITable.h"

#include <algorithm>
#include <string>

#include "common/basic/ZLog.h"
#include "engine/zwindows/controls/ZBUTTON.h"
#include "engine/zwindows/controls/ZControlStates.h"
#include "engine/zwindows/objects/ZWINGROUP.h"
#include "engine/zwindows/xmlinterface/elements/ZButtonGraphic.h"
#include "engine/zwindows/xmlinterface/elements/ZGUIList.h"
#include "engine/zwindows/xmlinterface/elements/ZNavigator.h"
#include "engine/zwindows/xmlinterface/system/IGUITableInterface.h"
#include "engine/zwindows/xmlinterface/system/ZMenuElements.h"
#include "engine/zwindows/xmlinterface/system/ZMenuViewBuilder.h"
#include "engine/zwindows/xmlinterface/system/ZXMLGUISystem.h"

namespace vq {

ZGUILayout* ZGUITable::CreateViews(ZGUILayout* out, float x, float y, ZMenuViewBuilder* builder, ZWINGROUP* parent) {
  *out = ZGUILayout{};
  if (m_bViewsBuilt) {
    // A second set of views would leave the first one lent out for good.
    Log("Menu: element \"%s\" is asked for its views while it shows them; refused", m_Name);
    return out;
  }
  if (!builder || !parent) return out;  // nowhere to show rows: nothing is lent or begun
  // The source is looked up at each showing, because DestroyViews drops the pointer.
  ZMenuElements* registry = m_pRegistry ? m_pRegistry : FindMenuElements();
  m_pSource = registry ? registry->FindTableInterface(m_Name) : nullptr;
  if (!m_pSource) {
    Log("Menu: table \"%s\": no menu factory offers the table data source \"%s\"; it shows nothing", m_Name, m_Name);
    return out;
  }
  // Set before a view is borrowed, so DestroyViews also cleans up a table that got no columns or
  // only some of its views.
  m_bViewsBuilt = true;
  m_pBuilder = builder;
  // The source is set up before its counts are asked, as all sizes below follow from them.
  m_pSource->SetUp(m_Name);
  std::int32_t columns = 0;
  std::int32_t rows = 0;
  m_pSource->GetCounts(columns, rows);
  if (columns > kMaxColumns) {
    Log("Menu: table \"%s\": its data source has %d columns; it shows the first %d", m_Name, int(columns), kMaxColumns);
  }
  // The clamp keeps later loops inside the fixed arrays and turns a negative count into an empty
  // table.
  m_nColumns = std::clamp<std::int32_t>(columns, 0, kMaxColumns);
  m_nRows = std::max<std::int32_t>(rows, 0);
  // With 12 rows 5 are visible, with 3 rows 3. Rows the source gains later are reached by
  // scrolling, not by new cell views.
  m_nVisibleRows = std::min<std::int32_t>(m_nRows, kMaxVisibleRows);
  m_nTopRow = 0;
  const float rowHeight = float(m_nRowHeight != -1 ? m_nRowHeight : MenuLinePitch(this, builder));

  // Runs over the column widths and ends right of the last column, where the scroll buttons stand.
  // Three columns of 80 from x = 10 start at 10, 90 and 170, and the buttons at 250.
  float columnX = x;
  float columnLeft[kMaxColumns] = {};
  for (int column = 0; column < m_nColumns; ++column) {
    columnLeft[column] = columnX;
    m_apHeadings[column] = builder->CreateButtonView(columnX, y, m_pColorSet, parent, m_nId, column, m_nAlignment,
                                                     m_pButtonGraphic, kHeadingViewFlags, m_nFont, true, m_bShadow);
    if (column > 0 && m_apHeadings[column - 1] && m_apHeadings[column])
      LinkButtonsHorizontally(m_apHeadings[column - 1], m_apHeadings[column]);
    columnX += float(m_anColumnWidths[column]);
  }
  // With y = 100, a row height of 20 and 5 rows, scroll-up stands at 120 and scroll-down at 200.
  // With no rows the count is taken as 1, so scroll-down never lands on the heading line.
  const float lastRowY = y + rowHeight * float(std::max<std::int32_t>(m_nVisibleRows, 1));
  m_pScrollUp = builder->CreateButtonView(columnX, y + rowHeight, m_pColorSet, parent, m_nId, m_nColumns,
                                          m_nAlignment, m_pButtonGraphic, kHeadingViewFlags, m_nFont, false, false);
  m_pScrollDown = builder->CreateButtonView(columnX, lastRowY, m_pColorSet, parent, m_nId, m_nColumns + 1,
                                            m_nAlignment, m_pButtonGraphic, kHeadingViewFlags, m_nFont, false, false);
  for (int row = 0; row < m_nVisibleRows; ++row) {
    for (int column = 0; column < m_nColumns; ++column) {
      m_apCells[row][column] =
          builder->CreateTextView(columnLeft[column], y + rowHeight * float(row + 1), m_pColorSet, parent,
                                  ZMenuViewBuilder::kColorBackground, m_nFont, m_bShadow, m_nAlignment);
    }
  }

  // These links go one way: every heading leads down to scroll-up, but a button has one upward
  // link, which goes to the nearest heading, the last.
  for (int column = 0; column < m_nColumns; ++column) {
    if (m_apHeadings[column] && m_pScrollUp) m_apHeadings[column]->SetLink(m_pScrollUp, kFocusDown);
  }
  if (m_pScrollUp && m_nColumns > 0 && m_apHeadings[m_nColumns - 1])
    m_pScrollUp->SetLink(m_apHeadings[m_nColumns - 1], kFocusUp);
  if (m_pScrollUp && m_pScrollDown) LinkButtonsVertically(m_pScrollUp, m_pScrollDown);

  // Texts are filled in only now, when all heading and cell views have been asked for.
  UpdateText();

  // The column widths do not include the scroll buttons, so the width of their graphic is added;
  // the height counts the heading line as one more row.
  out->width = columnX - x + (m_pButtonGraphic ? m_pButtonGraphic->m_W : 0.0f);
  out->height = rowHeight * float(m_nVisibleRows + 1);
  out->top = out->left = m_nColumns > 0 ? m_apHeadings[0] : nullptr;
  out->right = m_pScrollUp;
  out->bottom = m_pScrollDown;
  out->linkable = out->top != nullptr;
  return out;
}

// A null builder is allowed: the one remembered by CreateViews then takes the views back.
void ZGUITable::DestroyViews(ZMenuViewBuilder* builder) {
  if (!m_bViewsBuilt) return;
  if (builder) m_pBuilder = builder;
  // Runs over the full arrays rather than the current counts; unused entries are null and skipped.
  for (int column = 0; column < kMaxColumns; ++column) {
    if (m_apHeadings[column]) m_pBuilder->ReleaseButtonView(m_apHeadings[column]);
    m_apHeadings[column] = nullptr;
    for (auto& row : m_apCells) {
      if (row[column]) m_pBuilder->ReleaseGroupView(row[column]);
      row[column] = nullptr;
    }
  }
  for (ZBUTTON** button : {&m_pScrollUp, &m_pScrollDown}) {
    if (*button) m_pBuilder->ReleaseButtonView(*button);
    *button = nullptr;
  }
  m_pSource = nullptr;
  m_pBuilder = nullptr;
  // With zero counts the getters return null and SetFocus returns false until views are made
  // again.
  m_nColumns = m_nVisibleRows = 0;
  m_bViewsBuilt = false;
}

void ZGUITable::UpdateText() {
  if (!m_pSource) return;
  // The source may have lost rows since the views were built: cells past its rows show empty.
  std::int32_t columns = 0;
  std::int32_t rows = 0;
  m_pSource->GetCounts(columns, rows);
  m_nRows = std::max<std::int32_t>(rows, 0);
  // Keeps the last page full when rows vanish: at top row 7 with 5 visible, a source that falls
  // from 12 rows to 8 moves the top row to 3.
  m_nTopRow = std::clamp<std::int32_t>(m_nTopRow, 0, std::max<std::int32_t>(0, m_nRows - m_nVisibleRows));
  // Columns the source has lost keep their views but get empty texts; columns it has gained are
  // not shown.
  const std::int32_t shownColumns = std::min(m_nColumns, std::max<std::int32_t>(columns, 0));
  for (int column = 0; column < m_nColumns; ++column) {
    std::string text;
    // Row -1 asks the source for the heading of the column.
    if (column < shownColumns) m_pSource->GetCellText(-1, column, text);
    if (m_apHeadings[column])
      m_apHeadings[column]->SetChildrenText(ResolveMenuText(CutMenuDataText(this, text).c_str()).c_str());
    for (int row = 0; row < m_nVisibleRows; ++row) {
      const std::int32_t dataRow = m_nTopRow + row;
      std::string cell;
      // The string stays empty past the source's rows, and is still set below so that an old text
      // does not linger.
      if (column < shownColumns && dataRow < m_nRows) m_pSource->GetCellText(dataRow, column, cell);
      if (m_apCells[row][column])
        m_apCells[row][column]->SetChildrenText(ResolveMenuText(CutMenuDataText(this, cell).c_str()).c_str());
    }
  }
}

// Sub-indices are those given to the buttons in CreateViews. With 3 columns, 0 to 2 are headings,
// 3 scrolls up and 4 scrolls down.
void ZGUITable::HandleAction(std::int32_t action, std::int32_t subIndex, ZXMLGUISystem* /*system*/) {
  if (action != ZXMLGUISystem::kActionSelect || !m_pSource) return;
  if (subIndex >= 0 && subIndex < m_nColumns) {
    m_pSource->Activate(subIndex + m_nTopRow);
  } else if (subIndex == m_nColumns) {
    if (m_nTopRow > 0) --m_nTopRow;
  } else if (subIndex == m_nColumns + 1) {
    // Stops once the last row is visible: with 12 rows and 5 visible, the top row goes no further
    // than 7.
    if (m_nTopRow + m_nVisibleRows < m_nRows) ++m_nTopRow;
  } else {
    return;
  }
  UpdateText();
}

bool ZGUITable::SetFocus(bool /*restore*/) {
  if (m_nColumns == 0 || !m_apHeadings[0]) return false;
  m_apHeadings[0]->TakeFocus();
  return true;
}

}  // namespace vq
