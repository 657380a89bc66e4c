// IGUITableInterface: the data source of a table element (online statistics, score tables).
// The game offers its sources by name through its menu factory; a table finds its own by its
// element name. A table asks only for cells inside the counts it was given (at most its
// column limit) and keeps the texts to IGUIListInterface::kMaxRowTextLength characters.
#pragma once

#include <cstdint>
#include <string>

namespace vq {

class IGUITableInterface {
 public:
  virtual ~IGUITableInterface() = default;

  // Called when the table builds its views, with its name.
  virtual void SetUp(const char* /*element*/) {}
  virtual void GetCounts(std::int32_t& columns, std::int32_t& rows) = 0;
  // The text of a cell; row -1 asks for the column's heading. Texts are localisation keys
  // (shown literally after a leading '%').
  virtual void GetCellText(std::int32_t row, std::int32_t column, std::string& out) = 0;
  // A heading button was used: `value` is its column plus the table's top row (what the
  // source sorts by).
  virtual void Activate(std::int32_t /*value*/) {}
};

}  // namespace vq
