// A menu window on the OpenGL device (Mesa's llvmpipe, headless), as the menu system shows it:
// the window read from menu XML (a frame behind it, a header text and three buttons, the first
// focused and marked by its button graphic's focus part), opened by the menu system over a
// menu scene (window manager, menu window with its level groups, template pools, the fonts
// "Header", "Menu" and "Text" built from DejaVu Sans at 16 pixels with their pages as textures
// 40 and 41), every shown window object drawn by its own Draw through an orthographic view of
// the whole 640 x 480 screen and the Sprites material with the project's Sprites effect, lower
// layers first: glyphs on their pages blended by coverage, pictures and frames on the white
// texture in their colours. The window is centred on the screen, so the 256 x 256 target (the
// screen's middle, pixels 192..447 across and 112..367 down) holds all of it. The frame is
// compared with tests/engine/zwindows/xmlinterface/gl/data/menu_window.png.
//
// The reference is made again by running this program with VQ_WRITE_REFERENCE=1 in the
// environment (from the build folder: VQ_SOURCE_DIR=$PWD/.. VQ_WRITE_REFERENCE=1
// tests/engine/zwindows/xmlinterface/test_xmlinterface_gl); it then writes the image instead of
// comparing. The comparison (VqImageCompare.h) allows colours 8 levels apart within one pixel
// and a few scattered pixels (at most 6 in any 16 x 16 square, 2 per mille in all), so a
// processor of another maker passes and a moved, missing or recoloured text, marker or frame
// does not. Skips where no GL can be had.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/drawing/_wintel/renderd3d/ZTextureManagerD3D.h"
#include "engine/drawing/prim/ZPrimDataWriter.h"
#include "engine/geomsbase/classes/ZRoutClassRegistry.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/zstdlib/containers/CCom.h"
#include "engine/zwindows/controls/ZBUTTON.h"
#include "engine/zwindows/font/ZTTFONT.h"
#include "engine/zwindows/manager/ZWINDOWS.h"
#include "engine/zwindows/objects/ZWINGROUP.h"
#include "engine/zwindows/objects/ZWINOBJ.h"
#include "engine/zwindows/objects/ZWINOBJSPRITEHOLDER.h"
#include "engine/zwindows/text/ZLINEOBJ.h"
#include "engine/zwindows/windows/ZFRAME.h"
#include "engine/zwindows/windows/ZPictureData.h"
#include "engine/zwindows/windows/ZWINDOW.h"
#include "engine/zwindows/windows/ZWINPIC.h"
#include "engine/zwindows/xmlinterface/system/ZGUIXMLReader2.h"
#include "engine/zwindows/xmlinterface/system/ZMenuElements.h"
#include "engine/zwindows/xmlinterface/system/ZXMLGUISystem.h"
#include "tests/engine/zwindows/xmlinterface/gl/MenuGlTest.h"
#include "tests/engine/zwindows/windows/WindowsTestScene.h"
#include "tests/support/VqTestSupport.h"
#include "tools/vqtool/font/VqFontBuild.h"

namespace vq {
namespace {

constexpr std::uint32_t kFirstPage = 40;  // the font's pages: 40 and 41
// The frame's pieces and the focus marker: drawn on the white texture in their colours.
constexpr std::uint16_t kFrameTexture = 11;
constexpr std::uint16_t kMarkerTexture = 12;

// The window: a frame of 200 x 176 pixels (an inner 184 x 160 and corners of 8), the header at
// the top, three buttons below it from x 40, each with the focus marker left of its text.
constexpr const char kMenuXml[] = R"(
<ColorSetDefinition Name="Default" NormalColor="200,200,200,255" FocusColor="255,208,64,255"
                    DisableColor="110,110,110,255"/>
<ColorSetDefinition Name="Heading" NormalColor="120,200,255,255" FocusColor="120,200,255,255"
                    DisableColor="120,200,255,255"/>
<ColorSetDefinition Name="Panel" NormalColor="40,60,100,255" FocusColor="40,60,100,255"
                    DisableColor="40,60,100,255"/>
<ButtonGraphicDefinition Name="Marked" W="10" H="16" TextOffsetX="16">
  <GraphicElement Name="FocusMarker" Priority="8"><Type Value="Focus"/></GraphicElement>
</ButtonGraphicDefinition>
<Window Name="Paused" W="200" H="176" LineSpace="10">
  <Navigation>
    <GuiElement Type="Frame" Name="Back" Frame="WindowFrame" ColorSet="Panel" X="0" Y="0" W="184" H="160"/>
  </Navigation>
  <Navigation>
    <GuiElement Type="TextBlock" Name="Title" ColorSet="Heading" Font="Header" Alignment="Center" Y="14"
                Text="%Paused"/>
    <GuiElement Type="CloseWindow" Name="Resume" ButtonGraphic="Marked" Font="Menu" Alignment="Left" X="40"
                Y="56" Text="%Resume"/>
    <GuiElement Type="OpenWindow" Name="Settings" ButtonGraphic="Marked" Font="Menu" Alignment="Left" X="40"
                Text="%Settings" Window="Paused"/>
    <GuiElement Type="QuitGame" Name="Quit" ButtonGraphic="Marked" Font="Menu" Alignment="Left" X="40"
                Text="%Quit"/>
  </Navigation>
</Window>
)";

class MenuWindowGl : public test::MenuGlTest {
 protected:
  static constexpr int kSide = 256;
  MenuWindowGl() : MenuGlTest(kSide, test::RoomSceneSizes()) {}

  void SetUp() override {
    MenuGlTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    LinkXMLGUISystem();
    std::string error;
    tool::VqFontBuildOptions options;
    options.pixelSize = 16;
    options.firstTexture = kFirstPage;
    ASSERT_TRUE(tool::BuildFont(test::ReadFileBytes(VQ_TEST_FONT), options, font, error)) << error;

    // After the system interface, which sets its own render module.
    ZPrimDataWriter writer;
    fontPrim = writer.Add(font.fontData);
    framePiece = writer.Add(
        ZPictureData::Write({{writer.AddSprite(kFrameTexture, 5, 0), {test::Sprite2D(4, -4, 8, 8)}}}));
    marker = writer.Add(
        ZPictureData::Write({{writer.AddSprite(kMarkerTexture, 5, 0), {test::Sprite2D(4, -8, 8, 8)}}}));
    module = std::make_unique<test::WindowPrimModule>();
    ASSERT_TRUE(module->Install(writer));
    ASSERT_NO_FATAL_FAILURE(LoadTextures(font.textures));
    ASSERT_NO_FATAL_FAILURE(MakeMenuScene());
  }
  void TearDown() override {
    SetMenuElements(previousElements);
    buffer.reset();
    textures.reset();
    module.reset();
    MenuGlTest::TearDown();
  }

  template <class T>
  T* Make(ZGROUP* parent, const char* name) {
    auto* made = static_cast<T*>(parent->CreateChildGeom(name, T::kClassConstant, 0));
    EXPECT_NE(made, nullptr) << name;
    return made;
  }

  // The menu scene: the sprite holder, the window manager with the menu window ("Background"
  // and "Dialog"), the template pools and the fonts; the menu system on the menu window, set
  // up, with the registry read from kMenuXml.
  void MakeMenuScene() {
    scene->SetLevelValues(&levelValues);
    Make<ZWINOBJSPRITEHOLDER>(root, "holder");
    windows = Make<ZWINDOWS>(root, "windows");
    ZWINDOW* menu = Make<ZWINDOW>(windows, "menu");
    ASSERT_TRUE(windows && menu);
    menu->m_WindowsRef = Ref(windows);
    Make<ZWINGROUP>(menu, "Background");
    Make<ZWINGROUP>(menu, "Dialog");

    templates = Make<ZWINGROUP>(root, "templates");
    const auto pool = [&](const char* name) { return Make<ZWINGROUP>(templates, name); };
    ZWINGROUP* lines = pool("LineObjs");
    for (int i = 0; i < 24; ++i) Make<ZLINEOBJ>(lines, "line");
    ZWINGROUP* buttons = pool("Buttons");
    for (int i = 0; i < 6; ++i) Make<ZBUTTON>(buttons, "button")->OnInitStage0();
    pool("Sliders");
    ZWINGROUP* groups = pool("Groups");
    for (int i = 0; i < 8; ++i) Make<ZWINGROUP>(groups, "group");
    pool("Graphic");
    // The marker of each button's focus: a small square picture.
    ZWINGROUP* buttonGraphic = pool("ButtonGraphic");
    for (int i = 0; i < 3; ++i) {
      auto* picture = Make<ZWINPIC>(buttonGraphic, "FocusMarker");
      ASSERT_TRUE(picture && picture->SetPicturePrim(marker));
      picture->SetColor(0xFFFFD040u, true);
    }
    // The window's frame: nine pieces of one picture, behind everything else (in the colour of
    // its element's colour set, dark blue).
    ZWINGROUP* frames = pool("Frames");
    auto* piece = Make<ZWINPIC>(templates, "FramePiece");
    ASSERT_TRUE(piece && piece->SetPicturePrim(framePiece));
    piece->SetHidden(true);
    auto* frame = Make<ZFRAME>(frames, "WindowFrame");
    ASSERT_NE(frame, nullptr);
    const ZGEOMREF pieces[] = {Ref(piece)};
    ASSERT_TRUE(frame->SetPieces(pieces, 1));
    frame->SetLayer(1);

    ZGROUP* fonts = Make<ZWINGROUP>(root, "fonts");
    for (const char* name : {"Header", "Menu", "Text"}) {
      auto* f = Make<ZTTFONT>(fonts, name);
      ASSERT_TRUE(f && f->SetFontPrim(fontPrim));
    }

    std::string text = kMenuXml;
    ZGUIXMLReader2 reader;
    ASSERT_TRUE(reader.LoadText("Menu/paused.xml", text.data(), text.size(), &registry));
    previousElements = SetMenuElements(&registry);
    const ZRoutClassEntry* entry = FindRoutClass(GetRoutClassRegistry(), "ZXMLGUISystem");
    ASSERT_NE(entry, nullptr);
    system = static_cast<ZXMLGUISystem*>(entry->Create());
    ASSERT_NE(system, nullptr);
    ASSERT_TRUE(menu->AttachEvent(system));
    system->SetElements(&registry);
    system->m_TemplateGroup = Ref(templates);
    system->m_FontGroup = Ref(fonts);
    system->OnInit();
  }

  CCom levelValues;
  std::unique_ptr<test::WindowPrimModule> module;
  tool::VqFontBuildResult font;
  PrimRef fontPrim = 0, framePiece = 0, marker = 0;
  ZWINDOWS* windows = nullptr;
  ZWINGROUP* templates = nullptr;
  ZMenuElements registry;
  ZMenuElements* previousElements = nullptr;
  ZXMLGUISystem* system = nullptr;
};

TEST_F(MenuWindowGl, AMenuWindowFromXmlShowsItsFrameHeaderAndFocusedButton) {
  system->OpenMenu("Paused", false);
  ASSERT_EQ(system->GetWindowCount(), 1);
  auto* focused = dynamic_cast<ZBUTTON*>(windows->GetFocus());
  ASSERT_NE(focused, nullptr) << "the first button takes the focus";
  DrawShown(windows);
  if (HasFatalFailure()) return;

  // The window (200 x 176) centred on the 640 x 480 screen: its frame covers x 220..419 and
  // y 152..327. The focused button (X 40, Y 56 in the window) has its 8 x 8 marker at x 260..267,
  // y 208..215; the button below it shows none.
  ExpectPixels({
      {220, 152, 0x283C64u, "the frame's top-left corner"},
      {419, 327, 0x283C64u, "the frame's bottom-right corner"},
      {219, 240, 0x000000u, "left of the frame"},
      {300, 328, 0x000000u, "below the frame"},
      {260, 208, 0xFFD040u, "the focus marker's first pixel"},
      {267, 215, 0xFFD040u, "the focus marker's last pixel"},
      {268, 212, 0x283C64u, "right of the marker"},
      {263, 238, 0x283C64u, "where the second button's marker would be"},
  }, -(640 - kSide) / 2, -(480 - kSide) / 2);
  ExpectFrameMatchesReference("tests/engine/zwindows/xmlinterface/gl/data/menu_window.png");
}

}  // namespace
}  // namespace vq
