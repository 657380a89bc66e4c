/*
 * Shows a sliding section of a data source's rows on a fixed set of borrowed buttons: button row
 * plus m_nTopRow gives the data row. BuildViews finds the source, opens it with SetUp and Begin
 * and lends the buttons; RemoveViews returns them and calls End. Scrolling changes m_nTopRow and
 * has FillRows rewrite the buttons in place, so the focus stays on its button while the data moves
 * beneath it. Tick reports the focused data row to the source, HandleAction turns keys into
 * scrolling, selection or activation, and Refresh rebuilds the rows while keeping focus, arrows
 * and outside links.
 */
#include "engine/zwindows/xmlinterface/elements/ZGUIList.h"

#include <algorithm>

#include "common/basic/ZLog.h"
#include "engine/zwindows/controls/ZBUTTON.h"
#include "engine/zwindows/controls/ZControlStates.h"
#include "engine/zwindows/font/ZFONT.h"
#include "engine/zwindows/manager/ZWINDOWS.h"
#include "engine/zwindows/objects/ZWINGROUP.h"
#include "engine/zwindows/text/ZLINEOBJ.h"
#include "engine/zwindows/xmlinterface/elements/ZButtonGraphic.h"
#include "engine/zwindows/xmlinterface/elements/ZElementHelpers.h"
#include "engine/zwindows/xmlinterface/elements/ZGUIGroup.h"
#include "engine/zwindows/xmlinterface/system/IGUIListInterface.h"
#include "engine/zwindows/xmlinterface/system/IMenuSystemLinks.h"
#include "engine/zwindows/xmlinterface/system/IWindowInterface.h"
#include "engine/zwindows/xmlinterface/system/ZMenuElements.h"
#include "engine/zwindows/xmlinterface/system/ZMenuViewBuilder.h"
#include "engine/zwindows/xmlinterface/system/ZXMLGUISystem.h"

namespace vq {

namespace {

// The colour types a column text shows a line for, among the row's input flags.
constexpr std::int32_t kColumnLineTypes[] = {ZMenuViewBuilder::kColorNormal, ZMenuViewBuilder::kColorFocus,
                                             ZMenuViewBuilder::kColorDisabled};

}  // namespace

// A font height of 18 and a top window line space of 4 give a pitch of 22; without a font just the
// line space counts, and without a top window just the font.
std::int32_t MenuLinePitch(const IGUIElement* element, ZMenuViewBuilder* builder) {
  const ZFONT* font = builder ? builder->GetFont(element->m_nFont) : nullptr;
  std::int32_t pitch = font ? std::int32_t(font->GetFontHeight()) : 0;
  ZXMLGUISystem* system = element->GetElementSystem();
  if (IWindowInterface* top = system ? system->GetTopWindow() : nullptr) pitch += top->m_nLineSpace;
  return pitch;
}

std::string CutMenuDataText(const IGUIElement* element, std::string text) {
  if (text.size() > std::size_t(IGUIListInterface::kMaxRowTextLength)) {
    // The log line gives the length and not the text itself.
    Log("Menu: element \"%s\": a text of %zu characters from its data source is cut to %d", element->GetName(),
        text.size(), IGUIListInterface::kMaxRowTextLength);
    text.resize(IGUIListInterface::kMaxRowTextLength);
  }
  return text;
}

// --- Reading

ZButtonGraphic* ZGUIList::ReadButtonGraphic(const char** attributes, const char* name) const {
  std::string value;
  // Null comes back both for a missing attribute and for an unknown name, but just the unknown
  // name is logged.
  if (!ReadXMLAttrString(value, attributes, name)) return nullptr;
  ZButtonGraphic* graphic = m_pRegistry ? m_pRegistry->FindButtonGraphic(value.c_str()) : nullptr;
  if (!graphic) {
    Log("Menu: list \"%s\": %s names the button graphic \"%s\", which is not defined; it has none", m_Name, name,
        value.c_str());
  }
  return graphic;
}

void ZGUIList::ReadAttributes(const char** attributes, ZMenuElements* registry) {
  IGUIElement::ReadAttributes(attributes, registry);
  ReadXMLAttrFixedString(m_Border, attributes, "Border");
  ReadXMLAttrFixedString(m_Interface, attributes, "Interface");
  ReadXMLAttrString(m_Window, attributes, "Window");
  ReadXMLAttrInt(m_nLineDistance, attributes, "LineDistance");
  ReadXMLAttrInt(m_nNumVisibleButtons, attributes, "NumVisibleButtons");
  ReadXMLAttrXY(m_SizeX, m_SizeY, attributes, "Size");
  ReadXMLAttrBool(m_bListFocus, attributes, "ListFocus");
  ReadXMLAttrBool(m_bDisabled, attributes, "Disabled");
  ReadXMLAttrBool(m_bLinkOut, attributes, "LinkOut");
  ReadXMLAttrBool(m_bPlaceArrowsButtonRight, attributes, "PlaceArrowsButtonRight");
  ReadXMLAttrBool(m_bUseDoubleArrowPos, attributes, "UseDoubleArrowPos");
  ReadXMLAttrXY(m_ArrowsPosX, m_ArrowsPosY, attributes, "ArrowsPos");
  ReadXMLAttrXY(m_ArrowsPos2X, m_ArrowsPos2Y, attributes, "ArrowsPos2");
  // Assigning on success alone lets a missing or unknown name leave an earlier graphic in place.
  if (ZButtonGraphic* graphic = ReadButtonGraphic(attributes, "ButtonGraphicBorder")) m_pButtonGraphicBorder = graphic;
  if (ZButtonGraphic* graphic = ReadButtonGraphic(attributes, "ButtonGraphicUp")) m_pButtonGraphicUp = graphic;
  if (ZButtonGraphic* graphic = ReadButtonGraphic(attributes, "ButtonGraphicDown")) m_pButtonGraphicDown = graphic;
  // Without the attribute the set called "Default" is looked up, and its absence is not logged;
  // just a set the menu file names itself earns a message.
  std::string iconSet = "Default";
  const bool named = ReadXMLAttrString(iconSet, attributes, "IconColorSet");
  m_pIconColorSet = registry ? registry->FindColorSet(iconSet.c_str()) : nullptr;
  if (named && !m_pIconColorSet) {
    Log("Menu: list \"%s\": IconColorSet names the colour set \"%s\", which is not defined; it has none", m_Name,
        iconSet.c_str());
  }
}

void ZGUIList::ReadChild(const char* tag, ZGUIBase* child) {
  // The first item line wins and later ones are ignored.
  if (!XMLNameEquals(tag, "ItemLine") || m_ItemLine.present) return;
  ZGUIGroup* group = child ? child->AsGroup() : nullptr;
  if (!group) return;
  m_ItemLine.present = true;
  // The height read here becomes the distance between rows in BuildViews.
  group->GetSize(m_ItemLine.sizeX, m_ItemLine.sizeY);
  m_ItemLine.count = std::min<std::int32_t>(group->m_nElementCount, kMaxItemColumns);
  if (group->m_nElementCount > kMaxItemColumns) {
    Log("Menu: list \"%s\": its item line has %d elements; only the first %d become columns", m_Name,
        int(group->m_nElementCount), kMaxItemColumns);
  }
  // The elements serve as column templates: BuildViews reads their position, font, colours,
  // alignment and shadow and never asks them for views. The pointers are copied, so elements
  // joining the group later do not become columns.
  for (int i = 0; i < m_ItemLine.count; ++i) m_ItemLine.elements[i] = group->m_apElements[i];
}

// --- Views

IGUIListInterface* ZGUIList::FindSource() const {
  // The list's own name stands in when the menu file gives no Interface.
  const char* name = m_Interface[0] ? m_Interface : m_Name;
  ZMenuElements* registry = m_pRegistry ? m_pRegistry : FindMenuElements();
  IGUIListInterface* source = registry ? registry->FindListInterface(name) : nullptr;
  if (!source) Log("Menu: list \"%s\": no menu factory offers the list data source \"%s\"; it shows nothing", m_Name, name);
  return source;
}

// Asks the source anew on each call, since its data can grow or shrink while the list is shown. A
// negative count becomes 0, which the clamps elsewhere need as a valid upper bound.
std::int32_t ZGUIList::RowCount() const { return m_pSource ? std::max<std::int32_t>(0, m_pSource->GetRowCount()) : 0; }

// Needs a source; FillRows, through which the row fillers are reached, returns early without one.
std::string ZGUIList::RowText(std::int32_t dataRow, std::int32_t column) {
  std::string text;
  m_pSource->GetRowText(dataRow, column, text);
  return CutMenuDataText(this, std::move(text));
}

ZLINEOBJ* ZGUIList::GetColumnLine(int row, int column, int line) const {
  if (row < 0 || row >= m_nVisibleRows || column < 0 || column >= kMaxItemColumns || line < 0 ||
      line >= kLinesPerColumn)
    return nullptr;
  // The table exists just for lists with an item line, and a slot whose line was not made is null.
  return m_pColumnLines ? m_pColumnLines->at[row][column][line] : nullptr;
}

ZGUILayout* ZGUIList::CreateViews(ZGUILayout* out, float x, float y, ZMenuViewBuilder* builder, ZWINGROUP* parent) {
  *out = ZGUILayout{};
  if (m_bViewsBuilt) {
    // A second set of views would leave the first one lent out for good.
    Log("Menu: element \"%s\" is asked for its views while it shows them; refused", m_Name);
    return out;
  }
  if (!builder || !parent) return out;  // nowhere to show rows: nothing is lent or begun
  // Builder, parent and position are kept so that Refresh can rebuild at the same place without
  // the caller.
  m_pBuilder = builder;
  m_pParent = parent;
  m_fViewX = x;
  m_fViewY = y;
  BuildViews(false, out);
  return out;
}

// With refreshing set, the border button and the arrows are still there from before and are not
// borrowed again; the border picture and the rows are made anew.
void ZGUIList::BuildViews(bool refreshing, ZGUILayout* out) {
  *out = ZGUILayout{};
  ZMenuViewBuilder* builder = m_pBuilder;
  const float x = m_fViewX;
  const float y = m_fViewY;
  m_pSource = FindSource();
  // Leaves m_bViewsBuilt false, so no End is owed for a source that never began.
  if (!m_pSource) return;
  // Set before Begin, so that RemoveViews runs and calls End even if not a single row can be made
  // afterwards.
  m_bViewsBuilt = true;
  m_pSource->SetUp(m_Window.c_str(), m_Name);
  m_pSource->Begin();

  if (m_Border[0]) {
    m_pBorderView = builder->CreateGraphicView(x, y, m_pColorSet, m_pParent, m_Border, ZMenuViewBuilder::kKeepLayer);
  }
  if (!refreshing) {
    if (m_pButtonGraphicBorder) {
      // The sub-index passed here comes back in HandleAction and tells the border and the arrows
      // apart from rows, which use their own row number.
      m_pBorderButton = builder->CreateButtonView(x, y, m_pColorSet, m_pParent, m_nId, kBorderSubIndex, m_nAlignment,
                                                  m_pButtonGraphicBorder, kRowViewFlags, m_nFont, false, false);
    }
    if (m_pButtonGraphicUp) {
      m_pUpArrow = builder->CreateButtonView(x, y, m_pColorSet, m_pParent, m_nId, kUpArrowSubIndex, m_nAlignment,
                                             m_pButtonGraphicUp, kRowViewFlags, m_nFont, false, false);
    }
    if (m_pButtonGraphicDown) {
      m_pDownArrow = builder->CreateButtonView(x, y, m_pColorSet, m_pParent, m_nId, kDownArrowSubIndex,
                                               m_nAlignment, m_pButtonGraphicDown, kRowViewFlags, m_nFont, false, false);
    }
  }

  const std::int32_t total = RowCount();
  // -1 leaves the number of visible rows to the source.
  std::int32_t visible = m_nNumVisibleButtons == -1 ? m_pSource->GetVisibleRowCount() : m_nNumVisibleButtons;
  if (visible > kMaxVisibleRows) {
    Log("Menu: list \"%s\": %d visible rows asked for; it shows at most %d", m_Name, int(visible), kMaxVisibleRows);
    visible = kMaxVisibleRows;
  }
  // Ten rows asked for with four in the data give four buttons; a negative request gives none.
  visible = std::clamp<std::int32_t>(visible, 0, total);
  const float upHeight = m_pButtonGraphicUp ? m_pButtonGraphicUp->m_H : 0.0f;
  const bool arrowsAbove = m_pUpArrow && !m_bPlaceArrowsButtonRight;
  // An up arrow above the list pushes the rows down: with y 100 and an arrow 16 high they begin at
  // 116.
  const float rowsY = arrowsAbove ? y + upHeight : y;
  const bool itemLine = m_ItemLine.present;
  if (itemLine && !m_pColumnLines) m_pColumnLines = std::make_unique<ColumnLines>();
  // An item line's height takes precedence, then LineDistance unless it is -1, then the pitch
  // derived from the font.
  const float pitch = itemLine ? m_ItemLine.sizeY
                               : float(m_nLineDistance != -1 ? m_nLineDistance : MenuLinePitch(this, builder));
  const std::int32_t viewFlags = m_bDisabled ? kDisabledRowViewFlags : kRowViewFlags;

  // One button per data row the source does not skip, until the visible count is reached.
  m_nVisibleRows = 0;
  for (std::int32_t dataRow = 0; dataRow < total && m_nVisibleRows < visible; ++dataRow) {
    if (m_pSource->IsRowSkipped(dataRow)) continue;
    const int row = m_nVisibleRows;
    ZBUTTON* button = nullptr;
    if (itemLine) {
      // Item line rows are placed by their middle: with rowsY 100 and pitch 20, row 2 sits at 40 +
      // 10 + 100 = 150, where a plain text row would sit at 140. No graphic is passed because
      // FillItemLineRow applies it on each fill, after FillRows has taken the old pictures off.
      button = builder->CreateButtonView(x, pitch * float(row) + pitch / 2 + rowsY, m_pColorSet, m_pParent, m_nId, row,
                                         m_nAlignment, nullptr, viewFlags, m_nFont, false, false);
      for (int column = 0; button && column < m_ItemLine.count; ++column) {
        const IGUIElement* item = m_ItemLine.elements[column];
        const float cx = item->m_X != kUnsetPosition ? item->m_X : 0.0f;
        const float cy = item->m_Y > kUnsetPosition ? item->m_Y : 0.0f;
        int made = 0;
        for (std::int32_t type : kColumnLineTypes) {
          // A line is made just for the colour types among the row's flags, and made packs them
          // into the first slots of the column.
          if (!(viewFlags & type)) continue;
          if (ZLINEOBJ* line = builder->CreateLineView(button, cx, cy, item->m_pColorSet, type, item->m_nFont)) {
            ZMenuViewBuilder::ApplyLineAlignment(line, item->m_nAlignment);
            m_pColumnLines->at[row][column][made++] = line;
          }
        }
        if (item->m_bShadow) {
          // The shadow is a further line one pixel right and down. Its background colour type is
          // how FillItemLineRow recognises it and leaves its colour alone.
          if (ZLINEOBJ* line = builder->CreateLineView(button, cx + 1.0f, cy + 1.0f, nullptr,
                                                       ZMenuViewBuilder::kColorBackground, item->m_nFont)) {
            ZMenuViewBuilder::ApplyLineAlignment(line, item->m_nAlignment);
            m_pColumnLines->at[row][column][made++] = line;
          }
        }
      }
    } else {
      button = builder->CreateButtonView(x, rowsY + pitch * float(row), m_pColorSet, m_pParent, m_nId, row,
                                         m_nAlignment, m_pButtonGraphic, kRowViewFlags, m_nFont, true, m_bShadow);
    }
    if (!button) break;  // the pool ran dry: fewer rows are shown
    m_apRows[row] = button;
    // Rows are linked among themselves here; the first row's up link and the last row's down link
    // are left for the window to set.
    if (row > 0) LinkButtonsVertically(m_apRows[row - 1], button);
    if (m_bDisabled) button->Disable();
    // Counted last, so m_nVisibleRows covers just rows whose button is stored and linked.
    ++m_nVisibleRows;
  }

  // Arrows.
  m_nTopRow = 0;
  // -1 matches no data row, so the next Tick reports the focus to the source again.
  m_nFocusedRow = -1;
  // Known only now, because the buttons may have run out early. Rows beginning at 116 with pitch
  // 20 and five buttons put the down arrow at 216.
  const float rowsBottom = rowsY + pitch * float(m_nVisibleRows);
  if (!m_bPlaceArrowsButtonRight) {
    if (m_pDownArrow) m_pDownArrow->SetPosition(ZVec3{x, rowsBottom, 0.0f});
  } else {
    const float upX = x + m_ArrowsPosX;
    const float upY = y + m_ArrowsPosY;
    if (m_pUpArrow) m_pUpArrow->SetPosition(ZVec3{upX, upY, 0.0f});
    if (m_pDownArrow) {
      // Without a second position the down arrow sits directly beneath the up arrow, one up
      // arrow's height lower.
      m_pDownArrow->SetPosition(m_bUseDoubleArrowPos ? ZVec3{x + m_ArrowsPos2X, y + m_ArrowsPos2Y, 0.0f}
                                                     : ZVec3{upX, upY + upHeight, 0.0f});
    }
  }

  // Runs after the arrows are in place, as it also decides which of them is hidden.
  FillRows();

  if (m_pBorderView) {
    ZVec2 size;
    GetGroupExtent(m_pBorderView, size);
    out->width = size.x;
    out->height = size.y + 10.0f;
  } else {
    out->width = m_SizeX;
    out->height = pitch * float(m_nVisibleRows);
    // Each arrow present adds a row's pitch and the up arrow's height: five rows of 20 with two
    // arrows 16 high give 100 + 2 * 36 = 172.
    for (ZBUTTON* arrow : {m_pUpArrow, m_pDownArrow})
      if (arrow) out->height += pitch + upHeight;
  }
  // With LinkOut the window's neighbours link to the first and last rows themselves. Otherwise
  // they link to the border button, and a list without one is not linkable.
  if (m_bLinkOut) {
    ZBUTTON* first = m_nVisibleRows > 0 ? m_apRows[0] : nullptr;
    out->top = out->left = out->right = first;
    out->bottom = m_nVisibleRows > 0 ? m_apRows[m_nVisibleRows - 1] : nullptr;
  } else {
    out->top = out->bottom = out->left = out->right = m_pBorderButton;
  }
  out->linkable = out->top != nullptr;
}

void ZGUIList::RemoveViews(bool refreshing) {
  if (!m_bViewsBuilt) return;
  // The column lines live inside the row buttons, so their pointers are cleared along with the
  // button that held them.
  for (int row = 0; row < m_nVisibleRows; ++row) {
    if (m_pBuilder) m_pBuilder->ReleaseButtonView(m_apRows[row]);
    m_apRows[row] = nullptr;
    if (m_pColumnLines) {
      for (auto& column : m_pColumnLines->at[row])
        for (ZLINEOBJ*& line : column) line = nullptr;
    }
  }
  m_nVisibleRows = 0;
  // Returned on a refresh too, since BuildViews borrows a new one each time.
  if (m_pBorderView && m_pBuilder) m_pBuilder->ReleaseGraphicView(m_pBorderView);
  m_pBorderView = nullptr;
  // Closes what Begin opened, after the rows filled from the source are gone; BuildViews looks the
  // source up again.
  if (m_pSource) m_pSource->End();
  m_pSource = nullptr;
  if (!refreshing) {
    // A refresh skips this block and so keeps both the fixed buttons and the links to the window's
    // other controls.
    for (ZBUTTON** button : {&m_pBorderButton, &m_pUpArrow, &m_pDownArrow}) {
      if (*button && m_pBuilder) m_pBuilder->ReleaseButtonView(*button);
      *button = nullptr;
    }
    // The window links the next views it builds anew.
    m_OutUp = m_OutDown = 0;
    m_bOutLinksTaken = false;
  }
  m_nKeyRow = -1;
  m_bViewsBuilt = false;
}

void ZGUIList::DestroyViews(ZMenuViewBuilder* builder) {
  if (!m_bViewsBuilt) return;
  // The caller's builder takes precedence; with null, the one kept from CreateViews takes the
  // views back.
  if (builder) m_pBuilder = builder;
  RemoveViews(false);
  m_pBuilder = nullptr;
  m_pParent = nullptr;
}

void ZGUIList::Refresh() {
  if (!m_bViewsBuilt) return;
  // The focus must be noted before the buttons go, and as a data row, because the rebuild sets
  // m_nTopRow back to 0.
  const int focused = FocusedVisibleRow();
  const std::int32_t focusedData = focused >= 0 ? m_nTopRow + focused : -1;
  // The source hears of the refresh before it is closed and asked for its rows again.
  if (m_pSource) m_pSource->OnRefresh();
  RemoveViews(true);
  ZGUILayout ignored;
  BuildViews(true, &ignored);
  // The rebuilt rows carry none of the window's links: they get the kept ones.
  ApplyEndLinks();
  if (focusedData >= 0 && m_nVisibleRows > 0) {
    // If the data shrank, the focus moves to the last row. Button 2 with top row 5 was data row 7;
    // with six rows left it becomes row 5, and with four visible rows BringIntoView makes the top
    // row 2, so button 3 takes the focus.
    const std::int32_t row = std::min(focusedData, RowCount() - 1);
    BringIntoView(row);
    m_apRows[row - m_nTopRow]->TakeFocus();
  }
}

// --- Rows

void ZGUIList::FillRows() {
  if (!m_pSource) return;
  const std::int32_t total = RowCount();
  // Every row gives its pictures back before any takes new ones: an icon moving to another
  // row must be free in its pool when that row asks for it.
  if (m_ItemLine.present)
    for (int row = 0; row < m_nVisibleRows; ++row) m_pBuilder->ReleaseButtonGraphic(m_apRows[row]);
  // A button past the end of the data gets -1, which the fillers show as an empty row.
  for (int row = 0; row < m_nVisibleRows; ++row) {
    const std::int32_t dataRow = m_nTopRow + row;
    if (m_ItemLine.present) {
      FillItemLineRow(row, dataRow < total ? dataRow : -1);
    } else {
      FillTextRow(row, dataRow < total ? dataRow : -1);
    }
  }
  // An arrow is visible just while there are rows to scroll to in its direction.
  if (m_pUpArrow) m_pUpArrow->SetHidden(m_nTopRow == 0);
  if (m_pDownArrow) m_pDownArrow->SetHidden(m_nTopRow + m_nVisibleRows >= total);
  // The end links depend on m_nTopRow, so they are set again on each fill.
  ApplyEndLinks();
}

void ZGUIList::TakeOutLinks() {
  // The window links the list after CreateViews has returned, so its links are read at the first
  // Tick, HandleAction or SetFocus and then kept. They must be read before ApplyEndLinks puts null
  // in their place.
  if (m_bOutLinksTaken || m_nVisibleRows == 0) return;
  // Held as references and resolved to objects at each use, rather than as pointers.
  m_OutUp = GetRefFromGeom(m_apRows[0]->GetLink(kFocusUp));
  m_OutDown = GetRefFromGeom(m_apRows[m_nVisibleRows - 1]->GetLink(kFocusDown));
  m_bOutLinksTaken = true;
  ApplyEndLinks();
}

void ZGUIList::ApplyEndLinks() {
  // Before the window has linked the list there is nothing to keep yet.
  if (!m_bOutLinksTaken || m_nVisibleRows == 0) return;
  // While rows remain beyond an end, that end's link is null. The key then leaves the focus where
  // it is and HandleRowAction scrolls instead. At the true end of the data the window's neighbour
  // is linked again.
  const bool above = m_nTopRow > 0;
  const bool below = m_nTopRow + m_nVisibleRows < RowCount();
  m_apRows[0]->SetLink(above ? nullptr : ZCONTROL::AsControl(GetGeomFromRef(m_OutUp)), kFocusUp);
  m_apRows[m_nVisibleRows - 1]->SetLink(below ? nullptr : ZCONTROL::AsControl(GetGeomFromRef(m_OutDown)),
                                        kFocusDown);
}

void ZGUIList::FillItemLineRow(int row, std::int32_t dataRow) {
  ZBUTTON* button = m_apRows[row];
  // A row the data no longer holds (the source shrank since the rows were built) shows empty.
  const char* setName = dataRow >= 0 ? m_pSource->GetRowColorSetName(dataRow) : nullptr;
  const ZColorSet* rowSet = setName && m_pRegistry ? m_pRegistry->FindColorSet(setName) : nullptr;
  for (int column = 0; column < m_ItemLine.count; ++column) {
    // A colour set named for the row overrides the columns' own sets.
    const ZColorSet* set = rowSet ? rowSet : m_ItemLine.elements[column]->m_pColorSet;
    for (ZLINEOBJ* line : m_pColumnLines->at[row][column]) {
      if (line && line->m_nStateMask != ZMenuViewBuilder::kColorBackground)
        ZMenuViewBuilder::ApplyColorByType(line, set, line->m_nStateMask);
    }
  }
  if (m_pButtonGraphic) {
    // The list's own graphic goes on first and the row's icons are added after it.
    m_pBuilder->ApplyButtonGraphic(button, m_pButtonGraphic, m_pIconColorSet, 0.0f, 0.0f, m_nAlignment, nullptr,
                                   nullptr);
  }
  // A source that never ends its icon list is held to what one row can show.
  for (std::int32_t n = 0; dataRow >= 0 && n < ZMenuViewBuilder::kMaxParts; ++n) {
    // Null ends the icon list. A name without a graphic is passed over and the next icon is still
    // asked for.
    const char* icon = m_pSource->GetRowIcon(dataRow, n);
    if (!icon) break;
    if (const ZButtonGraphic* graphic = m_pRegistry ? m_pRegistry->FindButtonGraphic(icon) : nullptr) {
      m_pBuilder->ApplyButtonGraphic(button, graphic, m_pIconColorSet, 0.0f, 0.0f, m_nAlignment, nullptr, nullptr);
    }
  }
  // Shows the button's current state again once the new pictures and colours are on it.
  button->ShowState(button->GetState());
  for (int column = 0; column < m_ItemLine.count; ++column) {
    const std::string text = dataRow >= 0 ? RowText(dataRow, column) : std::string();
    for (ZLINEOBJ* line : m_pColumnLines->at[row][column])
      if (line) line->TakeText(text.c_str());
  }
}

void ZGUIList::FillTextRow(int row, std::int32_t dataRow) {
  ZBUTTON* button = m_apRows[row];
  const std::string text = dataRow >= 0 ? RowText(dataRow, 0) : std::string();
  button->SetChildrenText(text.c_str());
  // In a disabled list the rows keep the disabled state BuildViews gave them. Otherwise the source
  // decides row by row, and an empty row is disabled without asking the source.
  if (!m_bDisabled) {
    if (dataRow >= 0 && m_pSource->IsRowEnabled(dataRow)) {
      button->Enable();
    } else {
      button->Disable();
    }
  }
  const char* setName = dataRow >= 0 ? m_pSource->GetRowColorSetName(dataRow) : nullptr;
  const ZColorSet* rowSet = setName && m_pRegistry ? m_pRegistry->FindColorSet(setName) : nullptr;
  ApplyColorSetToGroup(button, rowSet ? rowSet : m_pColorSet);
}

// Does not check the range itself; HandleRowAction makes sure there is a row in that direction
// before calling.
void ZGUIList::Scroll(std::int32_t delta) {
  m_nTopRow += delta;
  FindMenuSystemLinks()->PlayInterfaceSound(kScrollSound);
  FillRows();
}

// Moves the top row as little as possible. With five visible rows and top row 0, data row 7 gives
// 7 - 5 + 1 = 3, so rows 3 to 7 show; a row already in view leaves the top where it is. For a
// valid data row, the row minus m_nTopRow is its button afterwards.
void ZGUIList::BringIntoView(std::int32_t dataRow) {
  if (dataRow < m_nTopRow) m_nTopRow = dataRow;
  if (dataRow >= m_nTopRow + m_nVisibleRows) m_nTopRow = dataRow - m_nVisibleRows + 1;
  // Keeps the last page full, and falls to 0 when the data has fewer rows than there are buttons.
  m_nTopRow = std::clamp<std::int32_t>(m_nTopRow, 0, std::max<std::int32_t>(0, RowCount() - m_nVisibleRows));
  FillRows();
}

// Answers a button index, not a data row; -1 means that the focus is elsewhere or that there are
// no rows.
int ZGUIList::FocusedVisibleRow() const {
  if (m_nVisibleRows == 0) return -1;
  ZWINDOWS* manager = m_apRows[0]->GetWindowManager();
  const ZGEOM* focus = manager ? manager->GetFocus() : nullptr;
  if (!focus) return -1;
  for (int row = 0; row < m_nVisibleRows; ++row)
    if (m_apRows[row] == focus) return row;
  return -1;
}

// --- Behaviour

void ZGUIList::Tick(bool /*flag*/) {
  if (!m_pSource) return;
  TakeOutLinks();
  // Comes before the row count is read, so changes the source makes to its data here count in this
  // same frame.
  m_pSource->OnFrame();
  const std::int32_t total = RowCount();
  const int focused = FocusedVisibleRow();
  // Remembers where the focus stood this frame, so HandleAction can tell whether a key has just
  // moved it.
  m_nKeyRow = focused;
  // Compares data rows, so scrolling beneath an unmoved focus is reported as well, while an
  // unchanged row is not reported again.
  if (focused >= 0 && m_nTopRow + focused < total && m_nTopRow + focused != m_nFocusedRow) {
    m_nFocusedRow = m_nTopRow + focused;
    m_pSource->SetFocusedRow(m_nFocusedRow);
  }
  const std::int32_t highlighted = m_pSource->GetHighlightedRow();
  for (int row = 0; row < m_nVisibleRows; ++row) {
    ZBUTTON* button = m_apRows[row];
    // The focused row and disabled rows keep their state; the other rows show the source's
    // highlight as the pressed state.
    if (row == focused || button->IsDisabled()) continue;
    button->SetState(m_nTopRow + row == highlighted ? kControlPressed : kControlNormal);
  }
  m_nFlag = total > m_nVisibleRows ? kScrollableFlag : 1;
}

void ZGUIList::HandleAction(std::int32_t action, std::int32_t subIndex, ZXMLGUISystem* /*system*/) {
  if (!m_pSource) return;
  TakeOutLinks();
  // The focus on this row now, and on another row before: the key brought it here.
  const int focused = FocusedVisibleRow();
  // Separates a key that moved the focus from one that found it already there. Going down from row
  // 3 to the last row 4, the action names row 4 while m_nKeyRow is still 3, so it counts as
  // arrived and does not scroll. The next press finds 4 in both and scrolls.
  const bool arrived = focused >= 0 && focused == subIndex && m_nKeyRow >= 0 && m_nKeyRow != subIndex;
  HandleRowAction(action, subIndex, arrived);
  // The action may have moved the focus, and another key can come before the next Tick.
  m_nKeyRow = FocusedVisibleRow();
}

void ZGUIList::HandleRowAction(std::int32_t action, std::int32_t subIndex, bool arrived) {
  const std::int32_t total = RowCount();
  // Selecting the border steps into the list, and the second select action below steps back out to
  // the border.
  if (action == kListActionSelect && subIndex == kBorderSubIndex) {
    if (m_nVisibleRows > 0) m_apRows[0]->TakeFocus();
    return;
  }
  if (action == kListActionSelect2 && m_pBorderButton) {
    m_pBorderButton->TakeFocus();
    return;
  }
  // Handled before the data row is worked out, since these sub-indexes name fixed buttons and not
  // rows.
  if (subIndex == kUpArrowSubIndex || subIndex == kDownArrowSubIndex || subIndex == kBorderSubIndex) {
    if (action != kListActionSelect) return;
    if (subIndex == kDownArrowSubIndex && m_nTopRow + m_nVisibleRows < total) Scroll(1);
    if (subIndex == kUpArrowSubIndex && m_nTopRow > 0) Scroll(-1);
    return;
  }
  const std::int32_t dataRow = m_nTopRow + subIndex;
  if (subIndex < 0 || subIndex >= m_nVisibleRows || dataRow >= total) {
    // Button ids come from views; a stale one (or data that shrank) names no row of the data.
    Log("Menu: list \"%s\": action %d for row %d, which is outside its %d rows; ignored", m_Name, int(action),
        int(dataRow), int(total));
    return;
  }
  if (action == kListActionMisc) {
    // This action marks the row through Select; what neither scrolls nor selects goes to Activate
    // with its code, including up and down keys.
    m_pSource->Select(dataRow);
  } else if (action == kListActionDown && !arrived && subIndex == m_nVisibleRows - 1 &&
             m_nTopRow + m_nVisibleRows < total) {
    // The focus stays on the last button. With five buttons and top row 0 it moves from data row 4
    // to 5, which Tick then reports.
    Scroll(1);
  } else if (action == kListActionUp && !arrived && subIndex == 0 && m_nTopRow > 0) {
    Scroll(-1);
  } else {
    m_pSource->Activate(dataRow, action);
  }
}

bool ZGUIList::SetFocus(bool /*restore*/) {
  if (m_bDisabled || !m_pSource) return false;
  TakeOutLinks();
  // The border stands for the whole list unless ListFocus sends the focus straight to a row.
  if (m_pBorderButton && !m_bListFocus) {
    m_pBorderButton->TakeFocus();
    return true;
  }
  if (m_nVisibleRows == 0) return false;
  const std::int32_t total = RowCount();
  // The source keeps the focused row, as Tick reported it, so the list can return to that row
  // after being shown anew.
  std::int32_t row = m_pSource->GetFocusedRow();
  if (row >= total) {
    Log("Menu: list \"%s\": the focused row %d is outside its %d rows; the last row takes the focus", m_Name,
        int(row), int(total));
    row = total - 1;
  }
  // Also catches the -1 that an empty data set produces just above.
  if (row < 0) row = 0;
  // Must come before the button is picked, because the index below depends on the new m_nTopRow.
  BringIntoView(row);
  m_apRows[row - m_nTopRow]->TakeFocus();
  // Recorded at once, so a key pressed before the next Tick is not mistaken for the one that
  // brought the focus here.
  m_nKeyRow = row - m_nTopRow;
  return true;
}

}  // namespace vq
