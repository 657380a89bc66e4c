// The demo's menus on the OpenGL device (Mesa's llvmpipe, headless), as the game shows them:
// the windows of the demo's menu files (demo/menu) in the game's registry, opened by the menu
// system over the demo scene's own menu templates, fonts and pictures. These come from the demo
// scene's description (demo/scenes/demo.scene, parsed as `vqtool scene build` parses it): its
// prims (the menu pictures of menu.prims and the fonts' prims), its textures (the fonts' glyph
// pages, the menu pictures' white texture) and the window tree below "MenuZWindows" (the menu
// window and the template pools, made geom by geom with the values the tree gives them). Every
// shown window object is drawn by its own Draw through an orthographic view of the whole
// 640 x 480 screen (the shared menu fixture, MenuGlTest); the 480 x 480 target is the screen's
// middle, pixels 80..559 across and 0..479 down, which holds the windows, centred on the screen.
// Three pictures: the Options window (tests/velmor3/gui/data/options_window.png; the demo's
// sliders show their names, tracks and thumbs, the music at the top, the effects at 40 and the
// rest at 0), the About window's page of tagged text (about_page.png) and the Controls window
// with its list's arrow (controls_window.png).
//
// The references are made again by running this program with VQ_WRITE_REFERENCE=1 in the
// environment (from the build folder: VQ_SOURCE_DIR=$PWD/.. VQ_WRITE_REFERENCE=1
// tests/velmor3/gui/test_velmor3_gui_gl); it then writes the images instead of comparing. The
// comparison (VqImageCompare.h) allows colours 8 levels apart within one pixel and a few
// scattered pixels (at most 6 in any 16 x 16 square, 2 per mille in all), so a processor of
// another maker passes and a moved, missing or recoloured text, slider or picture does not.
// Skips where no GL can be had.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/enginedata/package/ZScenePackageWriter.h"
#include "engine/geomsbase/classes/ZRoutClassRegistry.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/system/input/ZActionManager.h"
#include "engine/system/input/ZInputDevice.h"
#include "engine/system/input/ZSysInput.h"
#include "engine/zstdlib/containers/CCom.h"
#include "engine/zwindows/controls/ZCONTROL.h"
#include "engine/zwindows/controls/ZSlider.h"
#include "engine/zwindows/font/ZTTFONT.h"
#include "engine/zwindows/manager/ZWINDOWS.h"
#include "engine/zwindows/objects/ZWINGROUP.h"
#include "engine/zwindows/objects/ZWINOBJSPRITEHOLDER.h"
#include "engine/zwindows/text/ZSIMPLEHTML.h"
#include "engine/zwindows/windows/ZFRAME.h"
#include "engine/zwindows/windows/ZWINDOW.h"
#include "engine/zwindows/windows/ZWINPIC.h"
#include "engine/zwindows/xmlinterface/elements/ZGUISlider.h"
#include "engine/zwindows/xmlinterface/system/ZXMLGUISystem.h"
#include "tests/engine/zwindows/windows/WindowsTestScene.h"
#include "tests/engine/zwindows/xmlinterface/gl/MenuGlTest.h"
#include "tests/support/VqTestSupport.h"
#include "tests/velmor3/gui/DemoMenuFolder.h"
#include "tools/vqtool/scene/VqSceneDescription.h"
#include "velmor3/gui/ZWQ3MenuElements.h"
#include "velmor3/gui/ZWQ3TextPage.h"

namespace vq {
namespace {

const ZSceneGeomDesc* FindChild(const std::vector<ZSceneGeomDesc>& geoms, const char* name) {
  for (const ZSceneGeomDesc& geom : geoms)
    if (geom.name == name) return &geom;
  return nullptr;
}

const ZSceneProperty* FindValue(const std::vector<ZSceneProperty>& values, const char* name) {
  for (const ZSceneProperty& value : values)
    if (value.name == name) return &value;
  return nullptr;
}

// The geom at a path of names below `root` ("A/B/C"), or null.
ZGEOM* FindBelow(ZGROUP* root, const std::string& path) {
  ZGEOM* at = root;
  std::size_t start = 0;
  while (at && start <= path.size()) {
    if (!at->IsKindOf<ZGROUP>()) return nullptr;
    const std::size_t end = std::min(path.find('/', start), path.size());
    const std::string name = path.substr(start, end - start);
    ZBaseGeom* child = static_cast<ZGROUP*>(at)->GetFirstChild();
    while (child && name != child->GetDisplayName()) child = child->GetNextSibling();
    at = child ? child->GetGeom() : nullptr;
    start = end + 1;
  }
  return at;
}

class DemoMenusGl : public test::MenuGlTest {
 protected:
  static constexpr int kSide = 480;
  // Where the target lies on the 640 x 480 screen.
  static constexpr int kLeft = (640 - kSide) / 2;
  static constexpr int kTop = (480 - kSide) / 2;

  DemoMenusGl() : MenuGlTest(kSide, test::RoomSceneSizes()) {}

  void SetUp() override {
    MenuGlTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    LinkXMLGUISystem();
    const std::string path = test::SourceDir() + "/demo/scenes/demo.scene";
    std::string error;
    ASSERT_TRUE(tool::ParseSceneDescription(test::ReadFileText(path), path, description, error)) << error;
    // After the system interface, which sets its own render module.
    module = std::make_unique<test::WindowPrimModule>();
    std::vector<std::uint8_t> prims = description.primitives;
    const std::size_t used = module->prims.CompactPrimData(prims, prims.size());
    ASSERT_TRUE(used && module->prims.InstallPrimData(std::move(prims), used + primdata::kDynamicReserve));
    ASSERT_NO_FATAL_FAILURE(LoadTextures(description.textures));
    ASSERT_NO_FATAL_FAILURE(MakeMenuScene());
  }
  void TearDown() override {
    if (actions && g_pActionManager == actions.get()) g_pActionManager = previousActions;
    if (g_pSysInput == &input) g_pSysInput = previousInput;
    if (previousElements != &menus) SetMenuElements(previousElements);
    module.reset();
    MenuGlTest::TearDown();
  }

  // Makes the description's geom and its children under `parent`, with the values a menu tree
  // gives its geoms; frames' pieces are set once the whole tree stands.
  void Make(ZGROUP* parent, const ZSceneGeomDesc& desc) {
    ZGEOM* geom = parent->CreateChildGeom(desc.name.c_str(), desc.classConstant, 0);
    ASSERT_NE(geom, nullptr) << desc.name;
    for (const ZSceneProperty& value : desc.properties) {
      if (value.name == "PictureSprites" && geom->IsKindOf<ZWINPIC>()) {
        EXPECT_TRUE(static_cast<ZWINPIC*>(geom)->SetPicturePrim(std::uint32_t(value.integer))) << desc.name;
      } else if (value.name == "FontPrim" && geom->IsKindOf<ZTTFONT>()) {
        EXPECT_TRUE(static_cast<ZTTFONT*>(geom)->SetFontPrim(std::uint32_t(value.integer))) << desc.name;
      } else if ((value.name == "m_nWidth" || value.name == "m_nHeight") && geom->IsKindOf<ZFRAME>()) {
        auto* frame = static_cast<ZFRAME*>(geom);
        (value.name == "m_nWidth" ? frame->m_nWidth : frame->m_nHeight) = std::int32_t(value.integer);
      } else if (value.name == "Pieces" && geom->IsKindOf<ZFRAME>()) {
        frames.push_back({static_cast<ZFRAME*>(geom), value.paths});
      } else if (value.name == "m_WindowsRef" && geom->IsKindOf<ZWINDOW>() && value.paths.size() == 1) {
        EXPECT_EQ(value.paths.front(), "MenuZWindows");
        static_cast<ZWINDOW*>(geom)->m_WindowsRef = Ref(windows);
      } else if (value.name == "Position" && value.type == ZSceneProperty::kVec3) {
        geom->SetPosition(ZVec3{value.vec[0], value.vec[1], value.vec[2]});
      } else {
        ADD_FAILURE() << "the menu tree's geom \"" << desc.name << "\" has the value \"" << value.name
                      << "\", which this test does not give it";
      }
    }
    if (geom->IsKindOf<ZGROUP>()) {
      for (const ZSceneGeomDesc& child : desc.children) {
        Make(static_cast<ZGROUP*>(geom), child);
        if (HasFatalFailure()) return;
      }
    }
    // After the children, which would take it from their group as they are made; a scene gives
    // each geom its own flags.
    if (desc.flags & kGeomHidden) geom->GetBaseGeom()->ChangeFlags(kGeomHidden, 0);
    if (ZCONTROL* control = ZCONTROL::AsControl(geom)) control->OnInitStage0();
  }

  // The window manager "MenuZWindows" with the description's menu window, templates and fonts;
  // the menu system on the menu window, set up as its controller's values say, with the game's
  // registry reading the demo's menu files.
  void MakeMenuScene() {
    scene->SetLevelValues(&levelValues);
    root->CreateChildGeom("holder", ZWINOBJSPRITEHOLDER::kClassConstant, 0);
    const ZSceneGeomDesc* manager = FindChild(description.geoms, "MenuZWindows");
    ASSERT_NE(manager, nullptr) << "the demo scene has its menus' window manager";
    windows = static_cast<ZWINDOWS*>(root->CreateChildGeom("MenuZWindows", ZWINDOWS::kClassConstant, 0));
    ASSERT_NE(windows, nullptr);
    for (const ZSceneGeomDesc& child : manager->children) {
      ASSERT_NO_FATAL_FAILURE(Make(windows, child));
    }
    for (const auto& [frame, paths] : frames) {
      std::vector<ZGEOMREF> pieces;
      for (const std::string& piece : paths) pieces.push_back(Ref(FindBelow(root, piece)));
      EXPECT_TRUE(frame->SetPieces(pieces.data(), int(pieces.size())));
    }

    const ZSceneGeomDesc* menuDesc = FindChild(manager->children, "Menu");
    ASSERT_TRUE(menuDesc && !menuDesc->controllers.empty());
    const ZSceneControllerDesc& controller = menuDesc->controllers.front();
    ASSERT_EQ(controller.className, "ZXMLGUISystem");
    auto* menu = static_cast<ZWINDOW*>(FindBelow(windows, "Menu"));
    ASSERT_TRUE(menu && menu->m_WindowsRef == Ref(windows));

    input.AddDevice(std::make_unique<ZKeyboardDevice>());
    g_pSysInput = &input;
    actions = std::make_unique<ZActionManager>(true);
    g_pActionManager = actions.get();
    menus.LoadMenuFilesForScene("Demo");
    previousElements = SetMenuElements(&menus);
    const ZRoutClassEntry* entry = FindRoutClass(GetRoutClassRegistry(), "ZXMLGUISystem");
    ASSERT_NE(entry, nullptr);
    system = static_cast<ZXMLGUISystem*>(entry->Create());
    ASSERT_NE(system, nullptr);
    ASSERT_TRUE(menu->AttachEvent(system));
    system->SetElements(&menus);
    for (const char* group : {"m_TemplateGroup", "m_FontGroup"}) {
      const ZSceneProperty* value = FindValue(controller.properties, group);
      ASSERT_TRUE(value && value->paths.size() == 1) << group;
      const ZGEOMREF ref = Ref(FindBelow(root, value->paths.front()));
      ASSERT_NE(ref, 0u) << value->paths.front();
      (group[2] == 'T' ? system->m_TemplateGroup : system->m_FontGroup) = ref;
    }
    system->OnInit();
    ASSERT_EQ(menus.GetGUISystem(), system);
  }

  void Click(const char* element) {
    IGUIElement* e = menus.FindElement(element);
    ASSERT_NE(e, nullptr) << element;
    system->OnButtonPressed(e->MakeButtonId(0));
  }

  ZSceneDesc description;
  CCom levelValues;
  std::unique_ptr<test::WindowPrimModule> module;
  std::vector<std::pair<ZFRAME*, std::vector<std::string>>> frames;
  test::DemoMenuFolder folder;
  // A keyboard under the default key bindings, which the Controls list shows.
  ZSysInput input;
  ZSysInput* previousInput = g_pSysInput;
  std::unique_ptr<ZActionManager> actions;
  ZActionManager* previousActions = g_pActionManager;
  ZWQ3MenuElements menus;
  ZMenuElements* previousElements = nullptr;
  ZWINDOWS* windows = nullptr;
  ZXMLGUISystem* system = nullptr;
};

// One case draws the windows one after another: a second case in the same process draws the glyphs without
// their pages (the window GL fixture does so for any second case; CTest runs each case alone).
TEST_F(DemoMenusGl, TheOptionsAboutAndControlsWindowsShowAsTheirPictures) {
  system->OpenMenu("MainMenu", false);
  Click("ShowOptions");
  ASSERT_EQ(system->GetWindowCount(), 2);
  // Each of the five volume sliders holds a slider of the demo's pool (the pool would run dry
  // before the fifth were it as small as it once was).
  for (const char* name : {"MusicVolume", "SfxVolume", "DialogVolume", "AmbienceVolume", "MovieVolume"}) {
    auto* slider = dynamic_cast<ZGUISlider*>(menus.FindElement(name));
    ASSERT_NE(slider, nullptr) << name;
    ZSlider* view = slider->GetSliderView();
    ASSERT_NE(view, nullptr) << name << " shows no slider";
    EXPECT_FALSE(view->GetBaseGeom()->GetFlags() & kGeomHidden) << name;
  }
  // The right key moves two of them, as a player would: the music to the top, the effects to
  // 40 (the step is 10); the others stay at 0, as this test's store holds no user settings.
  const struct {
    const char* name;
    int presses;
    std::int32_t value;
  } moved[] = {{"MusicVolume", 12, 100}, {"SfxVolume", 4, 40}};
  for (const auto& m : moved) {
    ZSlider* view = dynamic_cast<ZGUISlider*>(menus.FindElement(m.name))->GetSliderView();
    for (int i = 0; i < m.presses; ++i) view->Navigate(126);
    EXPECT_EQ(view->GetValue(), m.value) << m.name;
  }
  DrawShown(windows);
  if (HasFatalFailure()) return;
  // On the target (the window, 440 x 400, at 20..459 across and 40..439 down): the title in the
  // bold heading font, the focused profile-name field in the focus colour, the first slider's
  // name in the normal colour.
  ExpectPixels({
      {200, 42, 0xFFFFFFu, "the title's O, in the bold heading font"},
      {22, 90, 0xFFD040u, "the P of the focused profile-name field, in the focus colour"},
      {121, 118, 0xC8C8C8u, "the M of the music slider's name, in the normal colour"},
      // The tracks, 110 pixels long from x 240, and the thumbs (8 x 16) centred where their
      // values stand along them: the music at the end, the effects at 40, the speech at 0.
      {300, 120, 0xFFFFFFu, "the music slider's track"},
      {349, 148, 0xFFFFFFu, "the effects slider's track, its last pixel"},
      {351, 148, 0x000000u, "past the end of the effects slider's track"},
      {351, 115, 0xE0E0E0u, "the music thumb at the track's end"},
      {283, 143, 0xE0E0E0u, "the effects thumb, 44 pixels along"},
      {241, 143, 0x000000u, "where the effects thumb would stand at 0"},
      {239, 171, 0xE0E0E0u, "the speech thumb at 0"},
      {440, 470, 0x000000u, "below the window"},
  });
  ExpectFrameMatchesReference("tests/velmor3/gui/data/options_window.png");

  // Back on the main menu, its About button opens the page.
  Click("OptionsBack");
  ASSERT_EQ(system->GetWindowCount(), 1);
  Click("ShowAbout");
  ASSERT_EQ(system->GetWindowCount(), 2);
  auto* page = dynamic_cast<ZWQ3TextPage*>(menus.FindElement("AboutText"));
  ASSERT_NE(page, nullptr);
  ASSERT_NE(page->GetPageText(), nullptr);
  EXPECT_TRUE(page->GetPageText()->GetErrorBuffer().empty()) << page->GetPageText()->GetErrorBuffer();
  DrawShown(windows);
  if (HasFatalFailure()) return;
  // On the target (the window, 400 x 260, at 40..439 across and 110..369 down): the page's
  // heading in gold in the bold font, its body in the plain one with a blue word, and the crate
  // (40 x 40) right of the text, which keeps the picture's border clear. The crate is in its own
  // colours, not the page's white: a dark frame, a light inside and a dark plank across it.
  ExpectPixels({
      {70, 148, 0xFFD040u, "the heading's H, gold, in the bold font"},
      {67, 222, 0x80C8FFu, "the E of \"Escape\", blue"},
      {381, 166, 0x5A3A1Au, "the crate's frame"},
      {390, 170, 0xA87440u, "the crate's inside"},
      {400, 184, 0x5A3A1Au, "the plank across the crate"},
      {379, 184, 0x000000u, "the border left of the crate, which the text keeps clear"},
      {240, 460, 0x000000u, "below the window"},
  });
  ExpectFrameMatchesReference("tests/velmor3/gui/data/about_page.png");

  // The options' Controls button opens the keys of the bindings in force, four rows at a time,
  // the arrow below them showing that more rows follow, the one above hidden at the top.
  Click("AboutBack");
  Click("ShowOptions");
  Click("OptionsControls");
  ASSERT_EQ(system->GetWindowCount(), 3);
  DrawShown(windows);
  if (HasFatalFailure()) return;
  // The down arrow (16 x 10, narrowing downwards) centred below the four rows; none above them.
  ExpectPixels({
      {235, 255, 0xFFFFFFu, "the down arrow's wide top"},
      {239, 262, 0xFFFFFFu, "the down arrow's tip"},
      {235, 262, 0x000000u, "beside the down arrow's tip"},
      {240, 165, 0x000000u, "where the hidden up arrow stands"},
  });
  ExpectFrameMatchesReference("tests/velmor3/gui/data/controls_window.png");
}

}  // namespace
}  // namespace vq
