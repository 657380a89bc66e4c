// ZGUIList: a scrolling list of up to kMaxVisibleRows buttons over the rows of a data source the
// game offers by name (IGUIListInterface). The list shows the data rows from its top row on; a
// row button carries its visible row (0 to 16) as its sub-index, so the data row of a button is
// the top row plus its sub-index.
//
// A row is a text button, or, with an "ItemLine" group, a button holding one text per element
// of the group (its columns, at most kMaxItemColumns) placed at the element's own position in
// the row. Optional buttons: the border (sub-index 17), the up and down arrows (3333, 3334);
// each is made only when its button graphic is named, and survives the list rebuilding itself
// (Refresh).
//
// Geometry: rows start at the list's position, one pitch apart (the item line's height, else
// LineDistance, else the font height plus the top window's line space); an item-line row's
// button sits half a pitch below its row's top. Arrows not placed by ArrowsPos stand above the
// first row (the rows move down by the up arrow's height) and below the last row.
//
// Keys: the window manager moves the focus along the rows' links before the list hears the key,
// so the list tells a key pressed on a row from the focus arriving there by the row it last saw
// focused. Down on the last row shown scrolls while more rows follow and up on the first row
// while rows lie above; only at the ends of the data do those rows keep the links out of the
// list that the window gave them (LinkOut), so the focus leaves for the next element only then.
//
// Rules the data cannot break: at most 17 visible rows and 8 columns (more is cut and logged);
// a data source no factory offers shows nothing (logged); rows outside the data are never asked
// for or acted on (logged); texts longer than 254 characters are cut (logged).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/geomsbase/buffers/ZSceneRefs.h"
#include "engine/zwindows/xmlinterface/elements/IGUIElement.h"
#include "engine/zwindows/xmlinterface/system/ZXMLAttributes.h"

namespace vq {

class IGUIListInterface;
class ZLINEOBJ;

// The pitch of text rows: the element's font height plus the top window's line space (no
// window: none).
std::int32_t MenuLinePitch(const IGUIElement* element, ZMenuViewBuilder* builder);
// A text from an element's data source, cut to IGUIListInterface::kMaxRowTextLength
// characters (logged, naming the element).
std::string CutMenuDataText(const IGUIElement* element, std::string text);

class ZGUIList : public IGUIElement {
 public:
  static constexpr int kMaxVisibleRows = 17;
  static constexpr int kMaxItemColumns = 8;
  static constexpr std::int32_t kBorderSubIndex = 17;
  static constexpr std::int32_t kUpArrowSubIndex = 3333;
  static constexpr std::int32_t kDownArrowSubIndex = 3334;
  // Input flags of a row button: normal and focus lines; disabled lines for a disabled list.
  static constexpr std::int32_t kRowViewFlags = 9;
  static constexpr std::int32_t kDisabledRowViewFlags = 32;
  // m_nFlag while the data holds more rows than are shown (1 otherwise).
  static constexpr std::int32_t kScrollableFlag = 9;
  // The interface sound of a scroll.
  static constexpr int kScrollSound = 4;
  // The window-system actions the list acts on.
  static constexpr std::int32_t kListActionDown = 123;
  static constexpr std::int32_t kListActionUp = 124;
  static constexpr std::int32_t kListActionSelect = 127;
  static constexpr std::int32_t kListActionSelect2 = 128;
  static constexpr std::int32_t kListActionMisc = 135;
  // Lines of one column text in a row: up to three colour types and the shadow.
  static constexpr int kLinesPerColumn = 4;

  // "Border", "Interface", "Window", "LineDistance", "NumVisibleButtons", "SizeX"/"SizeY",
  // "ListFocus", "Disabled", "LinkOut", "PlaceArrowsButtonRight", "UseDoubleArrowPos",
  // "ArrowsPosX"/"ArrowsPosY", "ArrowsPos2X"/"ArrowsPos2Y", "ButtonGraphicBorder",
  // "ButtonGraphicUp", "ButtonGraphicDown", "IconColorSet" after the element's.
  void ReadAttributes(const char** attributes, ZMenuElements* registry) override;
  // The first "ItemLine" group becomes the row layout; later ones are ignored.
  void ReadChild(const char* tag, ZGUIBase* child) override;
  // OnFrame on the source; the focused row button's data row goes to SetFocusedRow; the other
  // rows show the source's highlighted row selected (state 2), the rest normal.
  void Tick(bool flag) override;
  void HandleAction(std::int32_t action, std::int32_t subIndex, ZXMLGUISystem* system) override;
  // Refused (logged, the layout empty) while views exist.
  ZGUILayout* CreateViews(ZGUILayout* out, float x, float y, ZMenuViewBuilder* builder, ZWINGROUP* parent) override;
  void DestroyViews(ZMenuViewBuilder* builder) override;
  // Refused for a disabled list. The border takes the focus when there is one and ListFocus is
  // off; otherwise the source's focused row is scrolled into view and takes it.
  bool SetFocus(bool restore) override;
  // Rebuilds the rows in place; a focused row keeps the focus.
  void Refresh() override;

  std::int32_t GetTopRow() const { return m_nTopRow; }
  // Row buttons shown (at most kMaxVisibleRows).
  int GetVisibleRows() const { return m_nVisibleRows; }
  ZBUTTON* GetRowButton(int row) const { return row >= 0 && row < m_nVisibleRows ? m_apRows[row] : nullptr; }
  ZBUTTON* GetBorderButton() const { return m_pBorderButton; }
  ZBUTTON* GetUpArrow() const { return m_pUpArrow; }
  ZBUTTON* GetDownArrow() const { return m_pDownArrow; }
  ZWINGROUP* GetBorderView() const { return m_pBorderView; }
  // The lines of a column text of a visible row (the shown ones and the shadow), or null.
  ZLINEOBJ* GetColumnLine(int row, int column, int line) const;
  // The data row the list last told the source it has the focus; -1: none.
  std::int32_t GetFocusedRow() const { return m_nFocusedRow; }

  // The item line: the elements that make a row's columns, and its Size.
  struct ItemLine {
    IGUIElement* elements[kMaxItemColumns] = {};
    std::int32_t count = 0;
    float sizeX = 0.0f;
    float sizeY = 0.0f;
    bool present = false;
  };

  std::int32_t m_nTopRow = 0;      // first data row shown
  std::int32_t m_nVisibleRows = 0;  // row buttons shown, at most kMaxVisibleRows
  std::int32_t m_nLineDistance = -1;  // pixels; -1: font height + the top window's line space
  std::int32_t m_nFocusedRow = -1;    // data row; -1: none
  ZBUTTON* m_apRows[kMaxVisibleRows] = {};  // lent by the view builder while shown
  // The text lines of each visible row's columns (item-line lists only): made when such a list
  // first builds its views, so that loading a list does not clear 4 KB it may never use.
  struct ColumnLines {
    ZLINEOBJ* at[kMaxVisibleRows][kMaxItemColumns][kLinesPerColumn] = {};
  };
  std::unique_ptr<ColumnLines> m_pColumnLines;
  char m_Border[kXMLFixedStringSize] = {};  // graphic template name; empty: none
  IGUIListInterface* m_pSource = nullptr;   // the game's; only while views exist
  std::string m_Window;
  char m_Interface[kXMLFixedStringSize] = {};  // data source name; empty: the element's name
  ItemLine m_ItemLine;
  float m_SizeX = 300.0f;
  float m_SizeY = 300.0f;
  std::int32_t m_nNumVisibleButtons = -1;  // -1: the source decides
  ZButtonGraphic* m_pButtonGraphicBorder = nullptr;
  ZButtonGraphic* m_pButtonGraphicUp = nullptr;
  ZButtonGraphic* m_pButtonGraphicDown = nullptr;
  ZColorSet* m_pIconColorSet = nullptr;  // the set of the row graphics; default "Default"
  bool m_bListFocus = false;
  bool m_bDisabled = false;
  bool m_bLinkOut = false;
  bool m_bPlaceArrowsButtonRight = false;
  bool m_bUseDoubleArrowPos = false;
  float m_ArrowsPosX = 0.0f;
  float m_ArrowsPosY = 0.0f;
  float m_ArrowsPos2X = 0.0f;
  float m_ArrowsPos2Y = 0.0f;
  ZWINGROUP* m_pBorderView = nullptr;
  ZBUTTON* m_pBorderButton = nullptr;
  ZBUTTON* m_pUpArrow = nullptr;
  ZBUTTON* m_pDownArrow = nullptr;

 private:
  // Rows, border view and (unless refreshing) the border and arrow buttons; the layout record.
  void BuildViews(bool refreshing, ZGUILayout* out);
  void RemoveViews(bool refreshing);
  // Shows the data rows from the top row on, and the arrows that can scroll.
  void FillRows();
  void FillItemLineRow(int row, std::int32_t dataRow);
  void FillTextRow(int row, std::int32_t dataRow);
  // HandleAction once the list knows whether the key only brought the focus to the row.
  void HandleRowAction(std::int32_t action, std::int32_t subIndex, bool arrived);
  // Moves the top row by delta with the scroll sound and fills the rows again.
  void Scroll(std::int32_t delta);
  // Keeps the links out of the list that the window set on the first and last rows (once per
  // build) and gives them to those rows only while the list cannot scroll that way.
  void TakeOutLinks();
  void ApplyEndLinks();
  // Scrolls so that the data row is shown, the top never past the last page.
  void BringIntoView(std::int32_t dataRow);
  // The source's row count, 0 for a negative one.
  std::int32_t RowCount() const;
  // The source's text cut to its limit (logged).
  std::string RowText(std::int32_t dataRow, std::int32_t column);
  // The visible row whose button has the window manager's focus, or -1.
  int FocusedVisibleRow() const;
  IGUIListInterface* FindSource() const;
  ZButtonGraphic* ReadButtonGraphic(const char** attributes, const char* name) const;

  ZMenuViewBuilder* m_pBuilder = nullptr;  // borrowed while views exist
  ZWINGROUP* m_pParent = nullptr;
  float m_fViewX = 0.0f;
  float m_fViewY = 0.0f;
  bool m_bViewsBuilt = false;
  int m_nKeyRow = -1;           // the visible row last seen with the focus; -1: none
  ZGEOMREF m_OutUp = 0;         // the first row's link up out of the list, as the window set it
  ZGEOMREF m_OutDown = 0;       // the last row's link down out of the list
  bool m_bOutLinksTaken = false;
};

}  // namespace vq
