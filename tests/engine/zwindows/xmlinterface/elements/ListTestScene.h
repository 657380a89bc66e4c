// The element scene for lists, tables and groups: pools large enough for 17 rows, a menu factory
// offering a list data source "Levels" and a table data source "Scores" that record what the
// elements ask of them, menu files read into the scene's registry, and menu-system links that
// record the interface sounds.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/zwindows/xmlinterface/system/IGUIListInterface.h"
#include "engine/zwindows/xmlinterface/system/IGUITableInterface.h"
#include "engine/zwindows/xmlinterface/system/IMenuFactoryInterface.h"
#include "engine/zwindows/xmlinterface/system/IMenuSystemLinks.h"
#include "engine/zwindows/xmlinterface/system/ZGUIXMLReader2.h"
#include "tests/engine/zwindows/xmlinterface/elements/ElementTestScene.h"

namespace vq::test {

// Rows "Row 0", "Row 1", ... (column c of an item line: "Row r/c").
class RecordingListSource final : public IGUIListInterface {
 public:
  void GetRowText(std::int32_t row, std::int32_t column, std::string& out) override;
  void Activate(std::int32_t row, std::int32_t action) override;
  void Select(std::int32_t row) override { calls.push_back("Select " + std::to_string(row)); }
  bool IsRowEnabled(std::int32_t row) override { return !disabled.count(row); }
  void SetFocusedRow(std::int32_t row) override { calls.push_back("SetFocusedRow " + std::to_string(row)); }
  void Begin() override { calls.push_back("Begin"); }
  std::int32_t GetRowCount() override { return rows; }
  void SetUp(const char* window, const char* element) override;
  void End() override { calls.push_back("End"); }
  std::int32_t GetVisibleRowCount() override { return visible; }
  std::int32_t GetFocusedRow() override { return focused; }
  std::int32_t GetHighlightedRow() override { return highlighted; }
  void OnRefresh() override { calls.push_back("OnRefresh"); }
  void OnFrame() override { ++frames; }
  bool IsRowSkipped(std::int32_t row) override { return skipped.count(row) != 0; }
  const char* GetRowColorSetName(std::int32_t row) override { return row == blueRow ? "Blue" : nullptr; }
  const char* GetRowIcon(std::int32_t row, std::int32_t n) override;
  // Every call that asked for a row outside the data.
  std::vector<std::string> outside;

  std::int32_t rows = 30;
  std::int32_t visible = 17;
  std::int32_t focused = -1;
  std::int32_t highlighted = -1;
  std::int32_t blueRow = -1;
  std::set<std::int32_t> disabled;
  std::set<std::int32_t> skipped;
  std::string longText;  // the text of row 0 when not empty
  bool endlessIcons = false;  // every row names the icon "Round" without end
  int frames = 0;
  std::vector<std::string> calls;  // Activate, Select, SetFocusedRow, SetUp, Begin, End, OnRefresh
};

// Cells "r/c", headings "%Head c".
class RecordingTableSource final : public IGUITableInterface {
 public:
  void SetUp(const char* element) override { calls.push_back(std::string("SetUp ") + element); }
  void GetCounts(std::int32_t& c, std::int32_t& r) override {
    c = columns;
    r = rows;
  }
  void GetCellText(std::int32_t row, std::int32_t column, std::string& out) override;
  void Activate(std::int32_t value) override { calls.push_back("Activate " + std::to_string(value)); }

  std::int32_t columns = 3;
  std::int32_t rows = 8;
  std::vector<std::string> outside;  // cells asked for outside the counts
  std::vector<std::string> calls;
};

class DataSourceFactory final : public IMenuFactoryInterface {
 public:
  IGUIListInterface* GetListInterface(const char* name) override;
  IGUITableInterface* GetTableInterface(const char* name) override;
  IWindowInterface* CreateWindow(const char*, ZMenuElements*) override { return nullptr; }
  IGUIElement* CreateElement(const char*) override { return nullptr; }

  RecordingListSource levels;
  RecordingTableSource scores;
};

class SoundLinks final : public IMenuSystemLinks {
 public:
  void SetWorldPaused(bool) override {}
  void SetSoundPaused(bool) override {}
  void SetMusicPaused(const char*, bool, float) override {}
  void ReleaseLevelSound(const char*) override {}
  bool PlayInterfaceSound(int index) override {
    sounds.push_back(index);
    return true;
  }
  void SetCursorValue(float) override {}
  bool IsMouseSwitchOff() const override { return false; }
  std::vector<int> sounds;
};

class ListTestScene : public ElementTestScene {
 protected:
  static constexpr int kExtraButtons = 16;
  static constexpr int kExtraLines = 60;
  static constexpr int kExtraGroups = 14;

  ListTestScene();
  ~ListTestScene() override;

  // Reads the menu file text into the registry (the button graphic "Arrow", 16 x 10, is
  // defined before it).
  void Load(const std::string& text);
  template <class T>
  T* Find(const char* name) {
    return dynamic_cast<T*>(registry.FindElement(name));
  }
  // The x and y of a geom's position, as XY gives them.
  static std::pair<float, float> PositionOf(ZGEOM* geom);
  static std::pair<float, float> XY(float x, float y) { return {x, y}; }
  static bool IsHidden(ZGEOM* geom);
  // The text of the first text line of a button or view group ("" without one).
  static std::string TextOf(ZWINGROUP* group);

  ZWINGROUP* window = nullptr;
  DataSourceFactory factory;
  SoundLinks links;
  IMenuSystemLinks* previousLinks = nullptr;
  ZGUIXMLReader2 reader;
};

}  // namespace vq::test
