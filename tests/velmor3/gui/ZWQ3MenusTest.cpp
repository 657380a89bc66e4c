// The game's menus: its registry reads the demo's menu files, and the game data puts them to
// work. On a menu scene with the real menu system, the main menu's buttons open the second
// window and start the game, Escape opens the pause menu, which pauses the scene database's
// world and the sound module until it closes, and the log says each step.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/enginedata/database/ZEngineDataBase.h"
#include "engine/geomsbase/classes/ZRoutClassRegistry.h"
#include "engine/system/_wintel/ZSysFileWintel.h"
#include "engine/system/config/CConfiguration.h"
#include "engine/system/input/ZActionManager.h"
#include "engine/system/input/ZInputDevice.h"
#include "engine/system/input/ZSysInput.h"
#include "engine/system/interface/ZSysInterface.h"
#include "engine/system/modules/ZSoundModule.h"
#include "engine/drawing/prim/ZPrimDataWriter.h"
#include "engine/zwindows/controls/ZSlider.h"
#include "engine/zwindows/windows/ZPictureData.h"
#include "engine/zwindows/text/ZSIMPLEHTML.h"
#include "engine/zwindows/windows/ZWINPIC.h"
#include "engine/zwindows/windows/ZWINDOW.h"
#include "engine/zwindows/xmlinterface/elements/ZGUISlider.h"
#include "engine/zwindows/xmlinterface/elements/IGUIElement.h"
#include "engine/zwindows/xmlinterface/elements/ZGUIEdit.h"
#include "engine/zwindows/xmlinterface/elements/ZGUIList.h"
#include "engine/zwindows/xmlinterface/system/IMenuSystemLinks.h"
#include "engine/zwindows/xmlinterface/system/IOptionsInterface.h"
#include "engine/zwindows/xmlinterface/system/IWindowInterface.h"
#include "engine/zwindows/xmlinterface/system/ZXMLGUISystem.h"
#include "tests/engine/zwindows/xmlinterface/elements/ElementTestScene.h"
#include "tests/support/VqTestSupport.h"
#include "tests/velmor3/gui/DemoMenuFolder.h"
#include "velmor3/gui/ZWQ3MenuElements.h"
#include "velmor3/gui/ZWQ3TextPage.h"
#include "velmor3/velmor3/ZWQ3GameData.h"

namespace vq {
namespace {

using Names = std::vector<std::string>;

std::string Joined(const test::ScopedLogCapture& log) {
  std::string text;
  for (const std::string& line : log.Lines()) text += line + "\n";
  return text;
}

TEST(ZWQ3MenuElementsTest, TheDemosMenuFilesLoadIntoTheGamesRegistryOnce) {
  ZSysInterface sys{nullptr};
  ZSysFileWintel files;
  test::DemoMenuFolder folder;
  test::ScopedLogCapture log;
  ZWQ3MenuElements menus;
  menus.LoadMenuFilesForScene("Demo");
  const std::int32_t count = menus.GetCount();
  // Every scene reads them anew: the registry starts empty rather than holding two copies.
  menus.LoadMenuFilesForScene("Demo");

  EXPECT_FALSE(log.Contains("markup error")) << Joined(log);
  EXPECT_FALSE(log.Contains("did not all load")) << Joined(log);
  EXPECT_FALSE(log.Contains("no template")) << "the windows' buttons take the shared templates:\n" << Joined(log);
  for (const char* window : {"MainMenu", "AboutDemo", "InGameMenu", "Controls"})
    EXPECT_NE(menus.FindWindow(window), nullptr) << window;
  for (const char* element : {"StartDemo", "ShowAbout", "QuitFromMain", "AboutBack", "ResumeGame"})
    EXPECT_NE(menus.FindElement(element), nullptr) << element;
  EXPECT_NE(menus.FindColorSet("Default"), nullptr);
  EXPECT_TRUE(menus.FindWindow("InGameMenu")->m_bPauseEngine) << "the pause menu pauses the game";
  EXPECT_FALSE(menus.FindWindow("MainMenu")->m_bPauseEngine) << "the scene goes on behind the main menu";
  EXPECT_EQ(menus.GetCount(), count);
}

// The system interface of the game: the scene database and the sound module the menu links
// pause, and user settings in memory that the options store keeps its values in.
class GameSys final : public ZSysInterface {
 public:
  GameSys(IEngineDataBase* database, ZSoundModule* sound) : ZSysInterface(nullptr) {
    m_pEngineData = database;
    m_pSoundEngine = sound;
  }
  ~GameSys() override {
    m_pEngineData = nullptr;
    m_pSoundEngine = nullptr;
  }
  CConfiguration* GetConfiguration() override { return &settings; }

  CConfiguration settings{*this};
};

// The game data of a scene whose menu system is the event of a menu window, with the demo's
// menus loaded into the game's registry, and a keyboard under the default bindings.
class GameMenusTest : public test::ElementTestScene {
 protected:
  GameMenusTest() {
    input.AddDevice(std::make_unique<ZKeyboardDevice>());
    previousInput = g_pSysInput;
    g_pSysInput = &input;
    previousActions = g_pActionManager;
    actions = std::make_unique<ZActionManager>(true);
    g_pActionManager = actions.get();

    menus = game.GetMenuElements();
    EXPECT_EQ(FindMenuElements(), menus) << "the game data installs its registry";
    menus->LoadMenuFilesForScene("Demo");

    // Pools as large as the demo scene's for the windows' buttons (the Controls window shows
    // its title, four rows, two arrows and Back), and the arrows' pictures.
    for (int i = kPoolButtons; i < 16; ++i)
      MakeObject<ZBUTTON>(builder.GetPool(ZMenuViewBuilder::kPoolButtons), "button")->OnInitStage0();
    for (int i = kPoolLines; i < 64; ++i) MakeObject<ZLINEOBJ>(builder.GetPool(ZMenuViewBuilder::kPoolLineObjs), "line");
    for (const char* arrow : {"ListArrowUp", "ListArrowDown"})
      MakeObject<ZWINPIC>(builder.GetPool(ZMenuViewBuilder::kPoolButtonGraphic), arrow);

    LinkXMLGUISystem();
    MakeWindowGroup("unused");  // makes the window manager
    menu = static_cast<ZWINDOW*>(windows->CreateChildGeom("menu", ZWINDOW::kClassConstant, 0));
    menu->m_WindowsRef = Ref(windows);
    for (const char* level : {"Background", "Dialog"}) menu->CreateChildGeom(level, ZWINGROUP::kClassConstant, 0);
    const ZRoutClassEntry* entry = FindRoutClass(GetRoutClassRegistry(), "ZXMLGUISystem");
    EXPECT_NE(entry, nullptr);
    system = entry ? static_cast<ZXMLGUISystem*>(entry->Create()) : nullptr;
    EXPECT_TRUE(system && menu->AttachEvent(system));
    // Running, as the scene leaves a started event: it hears the window input its group bubbles.
    if (system) system->m_nState = kEventRunning;
    EXPECT_EQ(system->GetElements(), menus) << "the menu system takes the game's registry";
    // Its set-up, as the scene starts: the view builder on the scene's templates and fonts.
    system->m_TemplateGroup = Ref(templates);
    system->m_FontGroup = Ref(fonts);
    system->OnInit();
    EXPECT_EQ(menus->GetGUISystem(), system);
  }
  ~GameMenusTest() override {
    menus->SetGUISystem(nullptr);
    g_pActionManager = previousActions;
    g_pSysInput = previousInput;
  }

  // A key pressed and released on the keyboard, as the window manager reads it over its key
  // bindings in two frames.
  void Key(const char* name) {
    ZInputDevice& keyboard = *input.GetDevice(0);
    for (int state : {1, 0}) {
      now += 20;
      keyboard.SetControlState(keyboard.FindControl(name), state, now);
      input.Poll();
      windows->OnFrameUpdate();
    }
  }
  void Escape(bool down) {
    ZInputDevice& keyboard = *input.GetDevice(0);
    now += 20;
    keyboard.SetControlState(keyboard.FindControl("esc"), down ? 1 : 0, now);
    input.Poll();
  }
  // One frame's end in the game: the pause-menu key and the menu log.
  void EndFrame() { game.OnEndFrame(); }
  // What a click on the element's button tells the menu system.
  void Click(const char* element) {
    IGUIElement* e = menus->FindElement(element);
    ASSERT_NE(e, nullptr) << element;
    system->OnButtonPressed(e->MakeButtonId(0));
  }
  // The demo scene's graphic "AboutPage": a tagged-text object and the picture its page names,
  // hidden until the page shows it.
  ZWINPIC* MakeAboutPageTemplate() {
    auto* page = MakeObject<ZWINGROUP>(builder.GetPool(ZMenuViewBuilder::kPoolGraphic), "AboutPage");
    MakeObject<ZSIMPLEHTML>(page, "Text");
    auto* crate = MakeObject<ZWINPIC>(page, "Crate");
    // A 40 x 40 picture on a sprite prim of its own, in a render module made after the game's
    // system interface (which sets its own).
    pictures = std::make_unique<test::SpritePrimModule>();
    ZPrimDataWriter writer;
    const PrimRef spritePrim = writer.AddSprite(7, 5, 0);
    std::vector<std::uint8_t> prims = writer.Write();
    const std::size_t used = pictures->prims.CompactPrimData(prims, prims.size());
    EXPECT_TRUE(used && pictures->prims.InstallPrimData(std::move(prims), used + primdata::kDynamicReserve));
    primsprite::ZSprite2DRecord sprite{};
    primsprite::InitSprite2DTexCoords(sprite);
    sprite.width = 40.0f;
    sprite.height = 40.0f;
    sprite.colour = 0xFF5A3A1Au;
    const std::vector<std::uint8_t> bytes = ZPictureData::Write({{spritePrim, {sprite}}});
    ZPictureData data;
    std::string error;
    EXPECT_TRUE(data.Read(bytes.data(), bytes.size(), error)) << error;
    EXPECT_TRUE(crate->SetPicture(std::move(data)));
    crate->SetHidden(true);
    return crate;
  }
  Names Stack() const {
    Names names;
    for (int i = 0; i < system->GetWindowCount(); ++i) names.push_back(system->GetWindow(i)->GetName());
    return names;
  }

  ZEngineDataBase database{""};
  ZSoundModule sound;
  GameSys sys{&database, &sound};
  ZSysFileWintel files;
  test::DemoMenuFolder folder;
  ZSysInput input;
  ZSysInput* previousInput = nullptr;
  std::unique_ptr<ZActionManager> actions;
  ZActionManager* previousActions = nullptr;
  std::int32_t now = 1000;
  test::ScopedLogCapture log;
  ZWQ3GameData game;
  ZMenuElements* menus = nullptr;
  ZWINDOW* menu = nullptr;
  ZXMLGUISystem* system = nullptr;
  std::unique_ptr<test::SpritePrimModule> pictures;  // the page picture's prims, when made
};

TEST_F(GameMenusTest, TheMainMenuOpensItsSecondWindowGoesBackAndStartsTheGame) {
  system->OpenMenu("MainMenu", true);
  EndFrame();
  EXPECT_EQ(Stack(), (Names{"MainMenu"}));
  EXPECT_FALSE(database.IsPaused()) << "the scene goes on behind the main menu";
  EXPECT_FALSE(sound.IsPaused());
  EXPECT_TRUE(log.Contains("Menu: shows \"MainMenu\"")) << Joined(log);
  // Its title takes no focus: the first button has it.
  ASSERT_NE(system->GetFocusedElement(), nullptr);
  EXPECT_STREQ(system->GetFocusedElement()->GetName(), "StartDemo");
  EXPECT_TRUE(log.Contains("Menu: focus on \"StartDemo\"")) << Joined(log);

  Click("ShowAbout");
  EndFrame();
  EXPECT_EQ(Stack(), (Names{"MainMenu", "AboutDemo"}));
  EXPECT_TRUE(log.Contains("Menu: shows \"AboutDemo\"")) << Joined(log);
  EXPECT_TRUE(database.IsPaused()) << "the second window pauses the scene";
  // Escape (the window system's cancel) and the Back button each return to the main menu.
  system->OnAction(ZXMLGUISystem::kActionCancel);
  EndFrame();
  EXPECT_EQ(Stack(), (Names{"MainMenu"}));
  EXPECT_FALSE(database.IsPaused()) << "back on the main menu the scene goes on";
  Click("ShowAbout");
  Click("AboutBack");
  EndFrame();
  EXPECT_EQ(Stack(), (Names{"MainMenu"}));
  // The main menu itself stays on Escape: only its buttons leave it.
  system->OnAction(ZXMLGUISystem::kActionCancel);
  EXPECT_EQ(Stack(), (Names{"MainMenu"}));

  Click("StartDemo");
  EndFrame();
  EXPECT_EQ(system->GetWindowCount(), 0);
  EXPECT_TRUE(log.Contains("Menu: back in the game")) << Joined(log);
  EXPECT_FALSE(database.IsPaused());
}

TEST_F(GameMenusTest, EscapeOpensThePauseMenuThatPausesTheWorldAndTheSoundUntilItCloses) {
  Escape(true);
  EndFrame();
  EXPECT_EQ(Stack(), (Names{"InGameMenu"}));
  EXPECT_TRUE(database.IsPaused());
  EXPECT_TRUE(sound.IsPaused());
  Escape(false);
  EndFrame();
  EXPECT_EQ(Stack(), (Names{"InGameMenu"})) << "a released key opens nothing more";

  // The second Escape reaches the menu system as its cancel action and closes the menu; the
  // same press does not open it again.
  Escape(true);
  system->OnAction(ZXMLGUISystem::kActionCancel);
  EndFrame();
  EXPECT_EQ(system->GetWindowCount(), 0);
  EXPECT_FALSE(database.IsPaused());
  EXPECT_FALSE(sound.IsPaused());
  Escape(false);
  EndFrame();
  EXPECT_EQ(system->GetWindowCount(), 0);

  // Opened again, its Resume button closes it.
  Escape(true);
  EndFrame();
  EXPECT_EQ(Stack(), (Names{"InGameMenu"}));
  EXPECT_TRUE(database.IsPaused());
  Click("ResumeGame");
  EndFrame();
  EXPECT_EQ(system->GetWindowCount(), 0);
  EXPECT_FALSE(database.IsPaused());
  EXPECT_FALSE(sound.IsPaused());

  const std::string said = Joined(log);
  std::size_t at = 0;
  for (const char* line : {"Menu: Escape opens \"InGameMenu\"", "Menu: the world pauses", "Menu: the sound pauses",
                           "Menu: shows \"InGameMenu\"", "Menu: the world goes on", "Menu: the sound goes on",
                           "Menu: back in the game"}) {
    const std::size_t found = said.find(line, at);
    ASSERT_NE(found, std::string::npos) << "\"" << line << "\" in its turn in:\n" << said;
    at = found;
  }
}

// While the menus are open the pause-menu key opens nothing over them.
TEST_F(GameMenusTest, EscapeOverTheMainMenuOpensNoPauseMenu) {
  system->OpenMenu("MainMenu", true);
  EndFrame();
  Escape(true);
  system->OnAction(ZXMLGUISystem::kActionCancel);
  EndFrame();
  EXPECT_EQ(Stack(), (Names{"MainMenu"}));
  EXPECT_FALSE(database.IsPaused());
}

// The main menu's Options button opens the options window, with its profile name field, and
// its Back button returns to the main menu.
TEST_F(GameMenusTest, TheMainMenuOpensTheOptionsWindowAndBackReturns) {
  system->OpenMenu("MainMenu", true);
  EndFrame();
  Click("ShowOptions");
  EndFrame();
  EXPECT_EQ(Stack(), (Names{"MainMenu", "OptionsDemo"}));
  EXPECT_TRUE(log.Contains("Menu: shows \"OptionsDemo\"")) << Joined(log);
  EXPECT_NE(dynamic_cast<ZGUIEdit*>(menus->FindElement("ProfileName")), nullptr);
  Click("OptionsBack");
  EndFrame();
  EXPECT_EQ(Stack(), (Names{"MainMenu"}));
}

// The options window's music slider writes the volume into the store and the user settings;
// its Cancel button takes back the change.
TEST_F(GameMenusTest, TheOptionsWindowMovesTheMusicVolumeIntoTheSettingsAndCancelTakesItBack) {
  // One slider template for the window's first slider, the music volume.
  auto* slider = MakeObject<ZSlider>(builder.GetPool(ZMenuViewBuilder::kPoolSliders), "slider");
  MakeObject<ZBUTTON>(slider, "thumb")->OnInitStage0();
  slider->OnInitStage0();
  IOptionsInterface* options = menus->GetOptions();
  ASSERT_NE(options, nullptr);
  EXPECT_EQ(options->GetValue("Audio_Volume_Music", 0), 100) << "the store applied the volumes at the first load";

  system->OpenMenu("MainMenu", true);
  Click("ShowOptions");
  ASSERT_EQ(Stack(), (Names{"MainMenu", "OptionsDemo"}));
  auto* music = dynamic_cast<ZGUISlider*>(menus->FindElement("MusicVolume"));
  ASSERT_NE(music, nullptr);
  // This scene's menu system has no level groups to show windows in: the slider shows itself
  // in a group of the test, after its window opened.
  ZGUILayout layout;
  music->CreateViews(&layout, 0.0f, 0.0f, &builder, MakeWindowGroup("options"));
  ASSERT_EQ(music->GetSliderView(), slider);
  EXPECT_EQ(slider->GetValue(), 100);
  for (int i = 0; i < 3; ++i) slider->Navigate(125);  // left, as the keys move it
  EXPECT_TRUE(system->OnControlValue(Ref(slider), slider->GetValue()));
  EXPECT_EQ(options->GetValue("Audio_Volume_Music", 0), 70);
  EXPECT_STREQ(sys.settings.GetString("Audio_Volume_Music"), "70");

  Click("OptionsCancel");
  EXPECT_EQ(Stack(), (Names{"MainMenu"}));
  EXPECT_STREQ(sys.settings.GetString("Audio_Volume_Music"), "100");
}

// The pause menu's and the options' Controls buttons open the Controls window, whose list
// shows the keys of the player's main actions from the game's "Controls" rows under the
// bindings in force, four at a time, and scrolls at its ends.
TEST_F(GameMenusTest, TheControlsWindowListsTheKeysOfTheBindingsInForce) {
  system->OpenMenu("InGameMenu", true);
  Click("ShowControls");
  EndFrame();
  EXPECT_EQ(Stack(), (Names{"InGameMenu", "Controls"}));

  // The window's views, shown in a window group of the scene.
  IWindowInterface* controls = menus->FindWindow("Controls");
  ASSERT_NE(controls, nullptr);
  controls->CreateViews(&builder, true, MakeWindowGroup("controls"), false);
  auto* list = dynamic_cast<ZGUIList*>(menus->FindElement("Controls"));
  ASSERT_NE(list, nullptr) << "the standard factory makes the list";
  ASSERT_EQ(list->GetVisibleRows(), 4) << Joined(log);
  auto rowText = [&](int row) {
    const std::vector<std::string> texts = LineTexts(list->GetRowButton(row));
    return texts.empty() ? std::string() : texts.front();
  };
  EXPECT_EQ(rowText(0), "Move forward: w");
  EXPECT_EQ(rowText(3), "Move right: d");
  EXPECT_TRUE(list->SetFocus(false));
  EXPECT_EQ(windows->GetFocus(), list->GetRowButton(0));

  // Down on the last row, focused a frame before, scrolls the next action in.
  list->GetRowButton(3)->TakeFocus();
  list->Tick(false);
  list->HandleAction(123, 3, system);
  EXPECT_EQ(list->GetTopRow(), 1);
  EXPECT_EQ(rowText(3), "Run: lshift");
  // A binding changed in the game shows when the rows are built again, the focused row kept.
  ASSERT_TRUE(actions->ParseScript("WQControl={Run=hold(kb,rshift);};"));
  list->Refresh();
  EXPECT_EQ(rowText(3), "Run: rshift");
  EXPECT_EQ(windows->GetFocus(), list->GetRowButton(3));
  controls->DestroyViews(&builder, true);
  EXPECT_EQ(list->GetRowButton(0), nullptr);

  Click("ControlsBack");
  EndFrame();
  EXPECT_EQ(Stack(), (Names{"InGameMenu"}));

  // The options window opens it too.
  system->OpenWindow("OptionsDemo", true, false);
  Click("OptionsControls");
  EndFrame();
  EXPECT_EQ(Stack(), (Names{"InGameMenu", "OptionsDemo", "Controls"}));
}

// The Controls window by keys alone: down walks the list's rows, scrolls it at its last row
// while more rows follow, and leaves it for Back only at the end of the data; up does the
// same the other way; Return on Back closes the window.
TEST_F(GameMenusTest, TheKeysWalkTheControlsListScrollItAndLeaveItForBack) {
  system->OpenMenu("InGameMenu", true);
  Click("ShowControls");
  EndFrame();
  ASSERT_EQ(Stack(), (Names{"InGameMenu", "Controls"}));
  auto* list = dynamic_cast<ZGUIList*>(menus->FindElement("Controls"));
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->GetVisibleRows(), 4) << Joined(log);
  const auto focusedName = [&] {
    IGUIElement* element = system->GetFocusedElement();
    return std::string(element ? element->GetName() : "(none)");
  };
  const auto focusedRow = [&]() -> int {
    for (int row = 0; row < list->GetVisibleRows(); ++row)
      if (windows->GetFocus() == list->GetRowButton(row)) return row;
    return -1;
  };
  ASSERT_EQ(focusedRow(), 0) << focusedName();
  for (int step = 1; step <= 3; ++step) {
    Key("down");
    EXPECT_EQ(focusedRow(), step);
    EXPECT_EQ(list->GetTopRow(), 0) << "reaching the last row shown scrolls nothing";
  }
  const int rows = 10;
  for (int top = 1; top <= rows - 4; ++top) {
    Key("down");
    EXPECT_EQ(focusedRow(), 3);
    EXPECT_EQ(list->GetTopRow(), top);
  }
  Key("down");
  EXPECT_EQ(focusedName(), "ControlsBack") << "at the end of the data the focus leaves the list";
  Key("up");
  EXPECT_EQ(focusedRow(), 3);
  for (int step = 2; step >= 0; --step) Key("up");
  EXPECT_EQ(focusedRow(), 0);
  EXPECT_EQ(list->GetTopRow(), rows - 4);
  Key("up");
  EXPECT_EQ(focusedRow(), 0);
  EXPECT_EQ(list->GetTopRow(), rows - 5) << "up on the first row scrolls while rows lie above";
  for (int top = rows - 6; top >= 0; --top) Key("up");
  EXPECT_EQ(focusedRow(), 0);
  EXPECT_EQ(list->GetTopRow(), 0);
  Key("up");
  EXPECT_EQ(focusedName(), "ControlsBack") << "at the top of the data up leaves the list round to Back";
  Key("return");
  EndFrame();
  EXPECT_EQ(Stack(), (Names{"InGameMenu"}));
}

// The About window's page: the tagged text of "AboutDemo.page" laid out in the graphic's text
// object with the menu's fonts, the picture it names shown; returned to its pool empty.
TEST_F(GameMenusTest, TheAboutWindowLaysOutItsPageFileAsTaggedText) {
  ZWINPIC* crate = MakeAboutPageTemplate();
  system->OpenMenu("MainMenu", true);
  Click("ShowAbout");
  EndFrame();
  ASSERT_EQ(Stack(), (Names{"MainMenu", "AboutDemo"}));
  auto* page = dynamic_cast<ZWQ3TextPage*>(menus->FindElement("AboutText"));
  ASSERT_NE(page, nullptr) << "the game's factory makes the text page";
  ZSIMPLEHTML* text = page->GetPageText();
  ASSERT_NE(text, nullptr) << Joined(log);
  EXPECT_STREQ(text->GetText(), test::ReadFileText(test::SourceDir() + "/demo/menu/AboutDemo.page").c_str());
  EXPECT_EQ(text->GetFontCount(), 3) << "the menu's Header, Menu and Text";
  EXPECT_TRUE(text->GetErrorBuffer().empty()) << text->GetErrorBuffer();
  EXPECT_GT(text->m_nSprites, 100);
  EXPECT_FALSE(crate->GetBaseGeom()->m_Flags & kGeomHidden) << "the page shows the picture it names";
  EXPECT_EQ(crate->m_pSprites[0].colour, 0xFF5A3A1Au) << "the picture in its own colour, not the page's white";
  EXPECT_FALSE(log.Contains("text page")) << Joined(log);

  Click("AboutBack");
  EndFrame();
  EXPECT_EQ(Stack(), (Names{"MainMenu"}));
  EXPECT_EQ(page->GetPageText(), nullptr);
  EXPECT_EQ(text->m_nSprites, 0) << "the template goes back to its pool empty";
}

// Page files are data: a name reaching out of the menu folder, a missing, empty or oversized
// file, and a graphic without a text object each show no page and say why, naming the element.
TEST_F(GameMenusTest, ATextPageRefusesWhatItCannotShowAndSaysWhy) {
  MakeAboutPageTemplate();
  MakeObject<ZWINGROUP>(builder.GetPool(ZMenuViewBuilder::kPoolGraphic), "Plain");
  folder.Write("Empty.page", "");
  folder.Write("Huge.page", std::string(std::size_t(ZWQ3TextPage::kMaxPageBytes) + 1, 'x'));
  // A page of the largest size: a word and a comment that fills the rest.
  const std::string fits = "Fits<!--";
  folder.Write("Fits.page", fits + std::string(std::size_t(ZWQ3TextPage::kMaxPageBytes) - fits.size() - 3, 'x') + "-->");
  struct Case {
    const char* page;
    const char* graphic;
    const char* said;  // null: the page shows
  } cases[] = {
      {"../Menu/AboutDemo.page", "AboutPage", "\"../Menu/AboutDemo.page\" is not a plain name below \"Menu\""},
      {"Sub/../../secret", "AboutPage", "is not a plain name"},
      {"/etc/hostname", "AboutPage", "is not a plain name"},
      {"C:AboutDemo.page", "AboutPage", "is not a plain name"},
      {"Menu\\AboutDemo.page", "AboutPage", "is not a plain name"},
      {"", "AboutPage", "is not a plain name"},
      {"Missing.page", "AboutPage", "\"Menu/Missing.page\" is missing or empty"},
      {"Empty.page", "AboutPage", "\"Menu/Empty.page\" is missing or empty"},
      {"Huge.page", "AboutPage", "is 16385 bytes, more than the 16384 a page may be"},
      {"Fits.page", "AboutPage", nullptr},
      {"AboutDemo.page", "Plain", "its graphic \"Plain\" holds no tagged-text object"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    test::ScopedLogCapture said;
    auto* page = dynamic_cast<ZWQ3TextPage*>(menus->CreateElement(ZWQ3TextPage::kType));
    ASSERT_NE(page, nullptr);
    const char* attributes[] = {"Name", "Bad", "Graphic", c.graphic, "Page", c.page, nullptr};
    page->ReadAttributes(attributes, menus);
    ZGUILayout layout;
    page->CreateViews(&layout, 0.0f, 0.0f, &builder, MakeWindowGroup("window"));
    ASSERT_NE(page->GetGraphicView(), nullptr);
    if (c.said) {
      EXPECT_TRUE(said.Contains("Menu: text page \"Bad\": ")) << Joined(said);
      EXPECT_TRUE(said.Contains(c.said)) << Joined(said);
      if (ZSIMPLEHTML* text = page->GetPageText()) {
        EXPECT_EQ(text->m_nSprites, 0);
      }
    } else {
      EXPECT_FALSE(said.Contains("text page")) << Joined(said);
      ASSERT_NE(page->GetPageText(), nullptr);
      EXPECT_EQ(page->GetPageText()->m_nSprites, 4);
    }
    page->DestroyViews(&builder);
  }
}

}  // namespace
}  // namespace vq
