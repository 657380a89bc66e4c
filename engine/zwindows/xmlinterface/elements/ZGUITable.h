// ZGUITable: a table of up to kMaxColumns columns and kMaxVisibleRows visible rows over a data
// source the game offers under the element's name (IGUITableInterface).
//
// Views: a row of heading buttons (sub-indices 0 to columns - 1) laid left to right by the
// column widths at the table's position and linked left and right; the scroll-up and
// scroll-down buttons (sub-indices columns and columns + 1) right of the headings, beside the
// first and the last visible row; a text view per visible cell, row r at one row height times
// r + 1 below the headings. Down from any heading reaches the scroll-up button, and up from it
// the last heading; the two scroll buttons link to each other.
//
// Texts (headings and cells) are localisation keys under "AllLevels/Interface", cut to 254
// characters. More columns than kMaxColumns are cut (logged); a source no factory offers
// shows nothing (logged).
#pragma once

#include <cstdint>

#include "engine/zwindows/xmlinterface/elements/IGUIElement.h"

namespace vq {

class IGUITableInterface;

class ZGUITable : public IGUIElement {
 public:
  static constexpr int kMaxColumns = 5;
  static constexpr int kMaxVisibleRows = 5;
  static constexpr std::int32_t kDefaultColumnWidth = 80;
  static constexpr std::int32_t kHeadingViewFlags = 41;

  // A heading sorts (the source's Activate with its column plus the top row); the scroll
  // buttons move the top row by one while they can. Select (127) only.
  void HandleAction(std::int32_t action, std::int32_t subIndex, ZXMLGUISystem* system) override;
  // Refused (logged, the layout empty) while views exist.
  ZGUILayout* CreateViews(ZGUILayout* out, float x, float y, ZMenuViewBuilder* builder, ZWINGROUP* parent) override;
  void DestroyViews(ZMenuViewBuilder* builder) override;
  // The first heading takes the focus.
  bool SetFocus(bool restore) override;

  // Headings and cells from the source at the top row; cells past the source's rows are empty.
  virtual void UpdateText();

  ZBUTTON* GetHeading(int column) const { return column >= 0 && column < m_nColumns ? m_apHeadings[column] : nullptr; }
  ZWINGROUP* GetCell(int row, int column) const {
    return row >= 0 && row < m_nVisibleRows && column >= 0 && column < m_nColumns ? m_apCells[row][column] : nullptr;
  }
  ZBUTTON* GetScrollUp() const { return m_pScrollUp; }
  ZBUTTON* GetScrollDown() const { return m_pScrollDown; }

  IGUITableInterface* m_pSource = nullptr;  // the game's; only while views exist
  std::int32_t m_nColumns = 0;              // at most kMaxColumns
  std::int32_t m_nRows = 0;
  std::int32_t m_nVisibleRows = 0;  // at most kMaxVisibleRows
  std::int32_t m_nTopRow = 0;
  ZBUTTON* m_apHeadings[kMaxColumns] = {};
  ZWINGROUP* m_apCells[kMaxVisibleRows][kMaxColumns] = {};
  std::int32_t m_anColumnWidths[kMaxColumns] = {kDefaultColumnWidth, kDefaultColumnWidth, kDefaultColumnWidth,
                                                kDefaultColumnWidth, kDefaultColumnWidth};  // pixels
  std::int32_t m_nRowHeight = -1;  // pixels; -1: the font height plus the top window's line space
  ZBUTTON* m_pScrollUp = nullptr;
  ZBUTTON* m_pScrollDown = nullptr;

 private:
  ZMenuViewBuilder* m_pBuilder = nullptr;  // borrowed while views exist
  bool m_bViewsBuilt = false;
};

}  // namespace vq
