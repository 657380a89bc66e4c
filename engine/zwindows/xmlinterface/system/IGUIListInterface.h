// IGUIListInterface: the data source of a list element (saved games, profiles, levels, the
// button configuration, ...). The game offers its sources by name through its menu factory;
// a list finds its own by its "Interface" name (its element name when that is empty).
//
// Rows are data rows, counted from 0 to GetRowCount - 1; a list shows a window of them
// starting at its top row. A list asks only for rows inside the data and keeps the texts it is
// given to kMaxRowTextLength characters.
//
// A list calls SetUp and Begin when it builds its views and End when it removes them; OnFrame
// every frame it is shown; OnRefresh before it rebuilds itself in place.
#pragma once

#include <cstdint>
#include <string>

namespace vq {

class IGUIListInterface {
 public:
  static constexpr int kMaxRowTextLength = 254;

  virtual ~IGUIListInterface() = default;

  // The text of a column of a row (column 0 for a list without an item line).
  virtual void GetRowText(std::int32_t row, std::int32_t column, std::string& out) = 0;
  // A window-system action (code 123 and up) reached the row's button.
  virtual void Activate(std::int32_t /*row*/, std::int32_t /*action*/) {}
  // The row was picked (the misc action 135).
  virtual void Select(std::int32_t /*row*/) {}
  virtual bool IsRowEnabled(std::int32_t /*row*/) { return true; }
  // The row whose button took the focus.
  virtual void SetFocusedRow(std::int32_t /*row*/) {}
  virtual void Begin() {}
  virtual std::int32_t GetRowCount() = 0;
  // The menu window the list belongs to (its "Window"; may be empty) and the list's name.
  virtual void SetUp(const char* /*window*/, const char* /*element*/) {}
  virtual void End() {}
  // How many rows to show when the list does not say (NumVisibleButtons -1).
  virtual std::int32_t GetVisibleRowCount() = 0;
  // The row that gets the focus when the list takes it; -1: the first.
  virtual std::int32_t GetFocusedRow() { return -1; }
  // The row shown selected (state 2); -1: none.
  virtual std::int32_t GetHighlightedRow() { return -1; }
  virtual void OnRefresh() {}
  virtual void OnFrame() {}
  // A skipped row gets no button while the list builds its rows.
  virtual bool IsRowSkipped(std::int32_t /*row*/) { return false; }
  // The colour set of the row's texts, or null for the list's own.
  virtual const char* GetRowColorSetName(std::int32_t /*row*/) { return nullptr; }
  // The n-th button graphic (n from 0) drawn on the row after the list's own, or null after
  // the last.
  virtual const char* GetRowIcon(std::int32_t /*row*/, std::int32_t /*n*/) { return nullptr; }
};

}  // namespace vq
