// ZWQ3ControlsList: the game's list data source "Controls": the player's main actions and the
// keys or buttons the current bindings give them, one row each. Column 0 is the action's name
// followed by its binding ("Run: lshift"), column 1 the binding alone, so a list with an item
// line can show them side by side. The rows are read-only: picking one changes nothing.
#pragma once

#include <cstdint>
#include <string>

#include "engine/zwindows/xmlinterface/system/IGUIListInterface.h"

namespace vq {

class ZWQ3ControlsList final : public IGUIListInterface {
 public:
  static constexpr const char* kName = "Controls";
  static constexpr std::int32_t kVisibleRows = 4;

  // A binding the action manager cannot describe (no manager, or the action is unbound) shows
  // as "-".
  void GetRowText(std::int32_t row, std::int32_t column, std::string& out) override;
  std::int32_t GetRowCount() override;
  std::int32_t GetVisibleRowCount() override { return kVisibleRows; }
};

}  // namespace vq
