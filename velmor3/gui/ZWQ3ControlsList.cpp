/*
 * Builds the rows of a list from a fixed table of actions. The binding is asked of the action
 * manager each time a row's text is read and is not cached here.
 */
#include "velmor3/gui/ZWQ3ControlsList.h"

#include "engine/system/input/ZActionManager.h"

namespace vq {

namespace {

struct ControlRow {
  const char* label;
  const char* action;  // the bound action of the default key scripts
};

// Table order is row order, and kRowCount is computed from the table, so a new entry needs no
// other change.
const ControlRow kControlRows[] = {
    {"Move forward", "MoveUp"},   {"Move back", "MoveDown"},         {"Move left", "MoveLeft"},
    {"Move right", "MoveRight"},  {"Run", "Run"},                     {"Crouch and sneak", "CrouchSneak"},
    {"Use", "UseAction"},         {"Fire", "FireWeapon"},             {"Reload", "ReloadWeapon"},
    {"Pause menu", "ZW_CANCEL"},
};
constexpr std::int32_t kRowCount = std::int32_t(sizeof(kControlRows) / sizeof(kControlRows[0]));

std::string Binding(const char* action) {
  std::string text = g_pActionManager ? g_pActionManager->DescribeBinding(action, false) : std::string();
  return text.empty() ? "-" : text;
}

}  // namespace

std::int32_t ZWQ3ControlsList::GetRowCount() { return kRowCount; }

void ZWQ3ControlsList::GetRowText(std::int32_t row, std::int32_t column, std::string& out) {
  out.clear();
  // With ten entries, rows -1 and 10 both leave out empty.
  if (row < 0 || row >= kRowCount) return;
  const ControlRow& entry = kControlRows[row];
  // Columns other than 0 all give the binding alone.
  out = column == 0 ? std::string(entry.label) + ": " + Binding(entry.action) : Binding(entry.action);
}

}  // namespace vq
