/*
 * Builds the geoms, template pools and registry entries that the element tests start from, and
 * reads text lines back out of shown groups. The constructor runs in dependency order: window
 * classes are linked before geoms are created by class constant, and pools and fonts are filled
 * before the view builder searches them. The colour sets and the button graphic go into the
 * registry last. The window manager is made only when a test first asks for a window group.
 */
#include "tests/engine/zwindows/xmlinterface/elements/ElementTestScene.h"

#include "engine/zwindows/ZWindowClasses.h"
#include "engine/zwindows/manager/ZWINDOWS.h"
#include "engine/zwindows/text/ZCHAROBJ.h"
#include "engine/zwindows/xmlinterface/elements/ZButtonGraphic.h"
#include "engine/zwindows/xmlinterface/elements/ZColorSet.h"
#include "tests/engine/zwindows/text/TextGeomFont.h"

namespace vq::test {

namespace {

void ReadNamed(ZGUIBase* object, std::vector<const char*> attributes, ZMenuElements* registry) {
  // ReadAttributes is given no count, so this null is what ends the name, value list.
  attributes.push_back(nullptr);
  object->ReadAttributes(attributes.data(), registry);
}

}  // namespace

ElementTestScene::ElementTestScene() : SceneTest(RoomSceneSizes()) {
  LinkWindowClasses();
  root = MakeRoot();
  root->CreateChildGeom("holder", ZWINOBJSPRITEHOLDER::kClassConstant, 0);

  templates = static_cast<ZGROUP*>(root->CreateChildGeom("templates", ZWINGROUP::kClassConstant, 0));
  auto pool = [&](const char* name) {
    return static_cast<ZGROUP*>(templates->CreateChildGeom(name, ZWINGROUP::kClassConstant, 0));
  };
  ZGROUP* lines = pool("LineObjs");
  for (int i = 0; i < kPoolLines; ++i) lines->CreateChildGeom("line", ZLINEOBJ::kClassConstant, 0);
  ZGROUP* buttons = pool("Buttons");
  for (int i = 0; i < kPoolButtons; ++i) {
    auto* button = static_cast<ZBUTTON*>(buttons->CreateChildGeom("button", ZBUTTON::kClassConstant, 0));
    button->OnInitStage0();
  }
  pool("Sliders");
  ZGROUP* groups = pool("Groups");
  for (int i = 0; i < 4; ++i) groups->CreateChildGeom("group", ZWINGROUP::kClassConstant, 0);
  // These three pools start empty; a test that needs such templates adds its own before showing an
  // element.
  for (const char* name : {"Graphic", "ButtonGraphic", "Frames"}) pool(name);

  fonts = static_cast<ZGROUP*>(root->CreateChildGeom("fonts", ZWINGROUP::kClassConstant, 0));
  for (const char* name : {"Header", "Menu", "Text"}) {
    fonts->CreateChildGeom(name, testing_text::kTableFontConstant, 0);
  }
  // The result is kept, not checked here, so each fixture decides whether to insist on it.
  templatesFound = builder.FindTemplates(templates, fonts);

  // Every colour in the two sets differs, so a test that finds 0xFF0000A0 on an object knows it
  // came from the normal colour of "Blue".
  ReadNamed(registry.CreateColorSet(), {"Name", "Default", "NormalColor", "0xFF101010", "FocusColor", "0xFF202020",
                                        "DisableColor", "0xFF303030"},
            &registry);
  ReadNamed(registry.CreateColorSet(), {"Name", "Blue", "NormalColor", "0xFF0000A0", "FocusColor", "0xFF0000B0",
                                        "DisableColor", "0xFF0000C0"},
            &registry);
  ReadNamed(registry.CreateButtonGraphic(), {"Name", "Round", "W", "40", "H", "24"}, &registry);
}

ElementTestScene::~ElementTestScene() = default;

ZWINGROUP* ElementTestScene::MakeWindowGroup(const char* name) {
  // Later calls reuse the manager and only add another group under it.
  if (!windows) windows = static_cast<ZWINDOWS*>(root->CreateChildGeom("windows", ZWINDOWS::kClassConstant, 0));
  return static_cast<ZWINGROUP*>(windows->CreateChildGeom(name, ZWINGROUP::kClassConstant, 0));
}

std::vector<std::string> ElementTestScene::LineTexts(ZWINGROUP* group) {
  std::vector<std::string> texts;
  for (ZBaseGeom* c = group ? group->GetFirstChild() : nullptr; c; c = c->GetNextSibling()) {
    ZGEOM* geom = c->GetGeom();
    if (!geom || !geom->IsKindOf<ZCHAROBJ>()) continue;
    const char* text = static_cast<ZCHAROBJ*>(geom)->GetText();
    // A line without text still gives an entry, so positions in the result match the text lines in
    // child order.
    texts.push_back(text ? text : "");
  }
  return texts;
}

std::vector<int> ElementTestScene::ShownLineTypes(ZWINGROUP* group) {
  std::vector<int> types;
  for (ZBaseGeom* c = group ? group->GetFirstChild() : nullptr; c; c = c->GetNextSibling()) {
    ZGEOM* geom = c->GetGeom();
    // Hidden lines are dropped here but not in LineTexts, so a group with two lines, one of them
    // hidden, gives two texts and one mask.
    if (!geom || !geom->IsKindOf<ZCHAROBJ>() || (c->m_Flags & kGeomHidden)) continue;
    types.push_back(static_cast<ZCHAROBJ*>(geom)->m_nStateMask);
  }
  return types;
}

}  // namespace vq::test
