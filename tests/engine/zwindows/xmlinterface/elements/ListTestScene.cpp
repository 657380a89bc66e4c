/*
 * Supplies list and table data whose texts spell out their own row and column, and logs what
 * elements ask for, so a test can check both the requests and what is shown. The scene's
 * constructor registers the factory that hands out these sources, installs the recording links and
 * enlarges the base scene's pools. Menu text then goes through Load into the same registry.
 */
#include "tests/engine/zwindows/xmlinterface/elements/ListTestScene.h"

#include <cstring>

#include "engine/zwindows/text/ZCHAROBJ.h"

namespace vq::test {

void RecordingListSource::GetRowText(std::int32_t row, std::int32_t column, std::string& out) {
  // A row outside the data is noted but still answered, so the element carries on and the test
  // inspects the list afterwards.
  if (row < 0 || row >= rows) outside.push_back("GetRowText " + std::to_string(row));
  if (row == 0 && !longText.empty()) {
    out = longText;
    return;
  }
  out = "Row " + std::to_string(row);
  // Row 4 gives "Row 4" for column 0 and "Row 4/2" for column 2.
  if (column > 0) out += "/" + std::to_string(column);
}

void RecordingListSource::Activate(std::int32_t row, std::int32_t action) {
  if (row < 0 || row >= rows) outside.push_back("Activate " + std::to_string(row));
  calls.push_back("Activate " + std::to_string(row) + " " + std::to_string(action));
}

void RecordingListSource::SetUp(const char* window, const char* element) {
  calls.push_back(std::string("SetUp ") + window + " " + element);
}

const char* RecordingListSource::GetRowIcon(std::int32_t row, std::int32_t n) {
  // No n gives null in this mode, so a caller that asks until null needs a limit of its own.
  if (endlessIcons) return "Round";
  // Row 2 shows one icon, which the registry defines; row 3 one it does not.
  if (n == 0 && row == 2) return "Star";
  if (n == 0 && row == 3) return "Missing";
  return nullptr;
}

void RecordingTableSource::GetCellText(std::int32_t row, std::int32_t column, std::string& out) {
  // Row -1 asks for the headings and is therefore not out of range.
  if ((row != -1 && (row < 0 || row >= rows)) || column < 0 || column >= columns)
    outside.push_back(std::to_string(row) + "/" + std::to_string(column));
  out = row == -1 ? "%Head " + std::to_string(column) : "%" + std::to_string(row) + "/" + std::to_string(column);
}

IGUIListInterface* DataSourceFactory::GetListInterface(const char* name) {
  // The source is a member of the factory, so callers must not delete it.
  return std::strcmp(name, "Levels") == 0 ? &levels : nullptr;
}

IGUITableInterface* DataSourceFactory::GetTableInterface(const char* name) {
  return std::strcmp(name, "Scores") == 0 ? &scores : nullptr;
}

ListTestScene::ListTestScene() {
  window = MakeWindowGroup();
  EXPECT_TRUE(templatesFound);
  EXPECT_TRUE(registry.AddFactory(&factory));
  previousLinks = SetMenuSystemLinks(&links);
  ZWINGROUP* buttons = builder.GetPool(ZMenuViewBuilder::kPoolButtons);
  // Added to the base scene's pools, this makes 6 + 16 = 22 buttons, and below 24 + 60 = 84 lines
  // and 4 + 14 = 18 groups.
  for (int i = 0; i < kExtraButtons; ++i) MakeObject<ZBUTTON>(buttons, "button")->OnInitStage0();
  ZWINGROUP* lines = builder.GetPool(ZMenuViewBuilder::kPoolLineObjs);
  for (int i = 0; i < kExtraLines; ++i) MakeObject<ZLINEOBJ>(lines, "line");
  ZWINGROUP* groups = builder.GetPool(ZMenuViewBuilder::kPoolGroups);
  for (int i = 0; i < kExtraGroups; ++i) MakeObject<ZWINGROUP>(groups, "group");
  Load("<ButtonGraphicDefinition Name=\"Arrow\" W=\"16\" H=\"10\"/>");
}

// The installed links are a member of this scene, so the earlier ones must be put back before it
// is destroyed, or the menu system would keep a dangling pointer.
ListTestScene::~ListTestScene() { SetMenuSystemLinks(previousLinks); }

void ListTestScene::Load(const std::string& text) {
  // The reader gets a writable copy and its length, with no terminator; the copy is gone once Load
  // returns.
  std::vector<char> buffer(text.begin(), text.end());
  EXPECT_TRUE(reader.LoadText("Menu/lists.xml", buffer.data(), buffer.size(), &registry));
}

std::pair<float, float> ListTestScene::PositionOf(ZGEOM* geom) {
  ZVec3 position{0.0f, 0.0f, 0.0f};
  // A null geom gives (0, 0), the same as one at the origin, so test for null separately.
  if (geom) geom->GetBaseGeom()->GetPosition(position);
  return {position.x, position.y};
}

// A null geom counts as not hidden.
bool ListTestScene::IsHidden(ZGEOM* geom) { return geom && (geom->GetBaseGeom()->m_Flags & kGeomHidden) != 0; }

std::string ListTestScene::TextOf(ZWINGROUP* group) {
  // LineTexts includes hidden lines, so the text returned may come from a line that is not shown.
  const std::vector<std::string> texts = LineTexts(group);
  return texts.empty() ? std::string() : texts.front();
}

}  // namespace vq::test
