/*
 * Builds a small working menu scene in the constructor: graphic templates first, then a menu
 * window with a page, then the menu system created by class name and attached to that window.
 * System and element registry are pointed at each other, and the registry becomes the current one
 * for the whole program until the destructor puts the earlier one back. Tests then read menu text
 * into that registry and inspect the resulting geoms with the small helpers.
 */
#include "tests/engine/zwindows/xmlinterface/elements/ZTextEntryTestScene.h"

#include <vector>

#include "engine/geomsbase/classes/ZRoutClassRegistry.h"
#include "engine/geomsbase/events/ZEventBase.h"
#include "engine/zwindows/windows/ZWINPIC.h"
#include "engine/zwindows/xmlinterface/elements/ZGUIVirtualKeyboard.h"

namespace vq::test {

TextEntryTestScene::TextEntryTestScene() {
  EXPECT_TRUE(templatesFound);
  ZWINGROUP* graphics = builder.GetPool(ZMenuViewBuilder::kPoolGraphic);
  std::vector<const char*> names = {"Caret", ZGUIVirtualKeyboard::kKeyHighlightName,
                                    ZGUIVirtualKeyboard::kFunctionHighlightName, ZGUIVirtualKeyboard::kCursorName};
  for (const char* background : ZGUIVirtualKeyboard::kBackgroundNames) names.push_back(background);
  for (const char* name : names) {
    auto* graphic = static_cast<ZWINGROUP*>(graphics->CreateChildGeom(name, ZWINGROUP::kClassConstant, 0));
    auto* picture = MakeObject<ZWINPIC>(graphic, "picture");
    picture->m_nPicWord0 = 2;
    picture->m_nPicWord1 = 16;
  }

  // The system is an event of the menu window, as a menu scene makes it.
  LinkXMLGUISystem();
  MakeWindowGroup("unused");  // makes the window manager
  menu = static_cast<ZWINDOW*>(windows->CreateChildGeom("menu", ZWINDOW::kClassConstant, 0));
  menu->m_WindowsRef = Ref(windows);
  page = static_cast<ZWINGROUP*>(menu->CreateChildGeom("page", ZWINGROUP::kClassConstant, 0));
  const ZRoutClassEntry* entry = FindRoutClass(GetRoutClassRegistry(), "ZXMLGUISystem");
  EXPECT_NE(entry, nullptr);
  // A failed EXPECT does not stop the constructor, so the steps after this one check for a null
  // system themselves.
  system = entry ? static_cast<ZXMLGUISystem*>(entry->Create()) : nullptr;
  EXPECT_TRUE(system && menu->AttachEvent(system));
  // Running, as the scene leaves a started event: it hears the window input its group bubbles.
  if (system) system->m_nState = kEventRunning;
  if (system) system->SetElements(&registry);
  registry.SetGUISystem(system);
  previousElements = SetMenuElements(&registry);
}

TextEntryTestScene::~TextEntryTestScene() {
  // Done while the registry still exists, so the program is not left pointing at a destroyed one.
  SetMenuElements(previousElements);
  registry.SetGUISystem(nullptr);
}

void TextEntryTestScene::LoadMenuText(const std::string& text, const char* fileName) {
  // The reader gets a writable copy with an explicit size; the buffer has no terminating zero.
  std::vector<char> buffer(text.begin(), text.end());
  EXPECT_TRUE(reader.LoadText(fileName, buffer.data(), buffer.size(), &registry));
}

ZVec3 TextEntryTestScene::PositionOf(ZGEOM* geom) {
  // A null geom answers (0, 0, 0), which looks the same as a geom at its parent's origin.
  ZVec3 position{0.0f, 0.0f, 0.0f};
  if (geom) geom->GetBaseGeom()->GetPosition(position);
  return position;
}

// Looks at the geom's own flag only: one inside a hidden group is not reported as hidden, and
// neither is null.
bool TextEntryTestScene::IsHidden(ZGEOM* geom) { return geom && (geom->GetBaseGeom()->m_Flags & kGeomHidden); }

}  // namespace vq::test
