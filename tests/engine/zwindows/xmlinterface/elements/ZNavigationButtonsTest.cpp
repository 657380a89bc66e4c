/*
 * Runs the window buttons, the window timer and an all-input navigator against a real menu system,
 * with fake windows in place of real ones. The fixture registers three named windows, attaches the
 * system to a menu window, and ties system and registry to each other before a test starts. Tests
 * then send actions or ticks to an element and look at two results: the names on the window stack,
 * and the log which the fake windows share and which shows the order of the calls. The log also
 * records the opening of windows, so tests clear it before the step they compare in full.
 */
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "engine/geomsbase/classes/ZRoutClassRegistry.h"
#include "engine/system/interface/ZSysInterface.h"
#include "engine/zwindows/windows/ZWINDOW.h"
#include "engine/zwindows/xmlinterface/elements/ZCloseWindow.h"
#include "engine/zwindows/xmlinterface/elements/ZElementHelpers.h"
#include "engine/zwindows/xmlinterface/elements/ZOpenSubwindow.h"
#include "engine/zwindows/xmlinterface/elements/ZOpenWindowTimer.h"
#include "engine/zwindows/xmlinterface/system/IMenuFactoryInterface.h"
#include "engine/zwindows/xmlinterface/system/IWindowInterface.h"
#include "engine/zwindows/xmlinterface/system/ZXMLGUISystem.h"
#include "tests/engine/zwindows/xmlinterface/elements/ElementTestScene.h"

namespace vq {
namespace {

class NavigationButtonsTest : public test::TimedElementScene {};

// A window that records what the menu system and the buttons ask of it.
class RecordingWindow final : public IWindowInterface {
 public:
  // No views are made here, but the inherited m_bViewsBuilt must still follow show and hide, as it
  // would for a window with real views. DestroyViews() clears it again.
  void CreateViews(ZMenuViewBuilder*, bool, ZWINGROUP*, bool) override {
    log->push_back(std::string(GetName()) + ":show");
    m_bViewsBuilt = true;
  }
  // The closing flag chooses the word in the log, so a test can tell a window that is closed from
  // one that is only hidden.
  void DestroyViews(ZMenuViewBuilder*, bool closing) override {
    log->push_back(std::string(GetName()) + (closing ? ":close" : ":hide"));
    m_bViewsBuilt = false;
  }
  bool OnFrame(std::int32_t) override { return false; }
  void UpdateElements() override { log->push_back(std::string(GetName()) + ":revert"); }
  // The element must not be null, as its name goes into the log. The two flags are printed as 1 or
  // 0, for example "Main:sub Audio AudioButton focus=1 reset=0".
  void OpenSubwindow(const char* name, IGUIElement* element, bool focus, bool reset) override {
    log->push_back(std::string(GetName()) + ":sub " + name + " " + element->GetName() + " focus=" +
                   std::to_string(focus) + " reset=" + std::to_string(reset));
  }
  // Borrowed from the fixture and null until the factory sets it. The methods above write through
  // it unchecked, so a window made in another way needs it set before its first call.
  std::vector<std::string>* log = nullptr;
};

class RecordingWindowFactory final : public IMenuFactoryInterface {
 public:
  IGUIListInterface* GetListInterface(const char*) override { return nullptr; }
  IGUITableInterface* GetTableInterface(const char*) override { return nullptr; }
  // Answers only to the type "Recording" and gives null for others. The factory keeps no pointer
  // to the window it hands out.
  IWindowInterface* CreateWindow(const char* type, ZMenuElements*) override {
    if (std::string(type) != "Recording") return nullptr;
    auto* window = new RecordingWindow;
    window->log = log;
    return window;
  }
  IGUIElement* CreateElement(const char*) override { return nullptr; }
  std::vector<std::string>* log = nullptr;
};

// The buttons against the menu system: the windows "Main", "Options" and "Next" record what
// happens to them.
class NavigationButtonsSystemTest : public NavigationButtonsTest {
 protected:
  NavigationButtonsSystemTest() {
    // Must come before the windows are created, since each one copies this pointer when it is
    // made.
    factory.log = &log;
    EXPECT_TRUE(registry.AddFactory(&factory));
    for (const char* name : {"Main", "Options", "Next"}) {
      IWindowInterface* window = registry.CreateWindow("Recording");
      EXPECT_NE(window, nullptr);
      // The name is read as an attribute, just as from menu text. Tests and buttons later find the
      // window by this name.
      if (window) Read(window, {"Name", name}, &registry);
    }
    // The system is an event of the menu window, as a menu scene makes it.
    LinkXMLGUISystem();
    MakeWindowGroup("unused");  // makes the window manager
    menu = static_cast<ZWINDOW*>(windows->CreateChildGeom("menu", ZWINDOW::kClassConstant, 0));
    menu->m_WindowsRef = Ref(windows);
    // The system is created by class name through the registry instead of directly. If the entry
    // is missing, system stays null and the checks below report it without using the pointer.
    const ZRoutClassEntry* entry = FindRoutClass(GetRoutClassRegistry(), "ZXMLGUISystem");
    EXPECT_NE(entry, nullptr);
    system = entry ? static_cast<ZXMLGUISystem*>(entry->Create()) : nullptr;
    EXPECT_TRUE(system && menu->AttachEvent(system));
    // The link goes both ways: the system looks up windows in the registry, and an element that is
    // handed no system, such as the timer, reaches it through the registry.
    if (system) system->SetElements(&registry);
    registry.SetGUISystem(system);
    EXPECT_TRUE(templatesFound);
    // Installs this registry for the whole program, which the overload of
    // OpenOrRollBackMenuWindow() without a system argument relies on. The former one is kept so
    // that the destructor can put it back.
    previousElements = SetMenuElements(&registry);
  }
  ~NavigationButtonsSystemTest() override {
    // The installed pointer refers to a member of this fixture, so it must be put back before the
    // fixture is gone.
    SetMenuElements(previousElements);
    registry.SetGUISystem(nullptr);
  }

  // Lists the names from the bottom of the stack to the top, so the last one is the window in
  // front.
  std::vector<std::string> Stack() const {
    std::vector<std::string> names;
    for (int i = 0; i < system->GetWindowCount(); ++i) names.push_back(system->GetWindow(i)->GetName());
    return names;
  }

  std::vector<std::string> log;
  RecordingWindowFactory factory;
  ZWINDOW* menu = nullptr;
  ZXMLGUISystem* system = nullptr;
  ZMenuElements* previousElements = nullptr;
};

TEST_F(NavigationButtonsSystemTest, OpenWindowButtonsOpenOrRollBackOnTheirActivateAction) {
  // PushOnStack is left out here, and the window still lands on top of "Main": pushing is the
  // default, and only an explicit "False" replaces the top.
  auto* options = MakeElement<ZOpenWindow>("OpenWindow", {"Window", "Options"});
  auto* replace = MakeElement<ZOpenWindow>("OpenWindow", {"Window", "Next", "PushOnStack", "False"});
  auto* back = MakeElement<ZOpenWindow>("OpenWindow", {"Window", "Main", "RollBack", "True"});
  ASSERT_TRUE(options && replace && back);
  system->OpenWindow("Main", true, false);

  options->HandleAction(123, 0, system);  // not its activate action
  EXPECT_EQ(Stack(), (std::vector<std::string>{"Main"}));
  options->HandleAction(127, 0, system);
  EXPECT_EQ(Stack(), (std::vector<std::string>{"Main", "Options"}));
  replace->HandleAction(127, 0, system);
  EXPECT_EQ(Stack(), (std::vector<std::string>{"Main", "Next"})) << "without PushOnStack it replaces the top";
  back->HandleAction(127, 0, system);
  EXPECT_EQ(Stack(), (std::vector<std::string>{"Main"})) << "rolled back to Main, shown again";
  EXPECT_EQ(log.back(), "Main:show");

  // Open or roll back: an open window is rolled back to, another one opened.
  OpenOrRollBackMenuWindow(system, "Options", true, false);
  OpenOrRollBackMenuWindow(system, "Next", true, false);
  EXPECT_EQ(Stack(), (std::vector<std::string>{"Main", "Options", "Next"}));
  // "Options" is already open below "Next", so no second copy is opened. The stack is cut back to
  // it and "Next" goes.
  OpenOrRollBackMenuWindow(system, "Options", true, false);
  EXPECT_EQ(Stack(), (std::vector<std::string>{"Main", "Options"}));
  // The same through the game's installed registry.
  OpenOrRollBackMenuWindow("Next", true, false);
  EXPECT_EQ(Stack(), (std::vector<std::string>{"Main", "Options", "Next"}));
  OpenOrRollBackMenuWindow("Main", true, false);
  EXPECT_EQ(Stack(), (std::vector<std::string>{"Main"}));
}

TEST_F(NavigationButtonsSystemTest, ATimerOpensItsWindowThroughTheSystemOfItsRegistry) {
  auto* timer = MakeElement<ZOpenWindowTimer>("OpenWindowTimer", {"Window", "Next", "Time", "2"});
  ASSERT_NE(timer, nullptr);
  system->OpenWindow("Main", true, false);
  SetFrameSeconds(1.0f);
  timer->Tick(false);
  // With frames of 1 s and a Time of 2, the window is still closed after this second tick and
  // opens on the third.
  timer->Tick(false);
  EXPECT_EQ(Stack(), (std::vector<std::string>{"Main"}));
  timer->Tick(false);
  EXPECT_EQ(Stack(), (std::vector<std::string>{"Main", "Next"}));
}

TEST_F(NavigationButtonsSystemTest, ACancellingCloseButtonRevertsTheTopWindowBeforeClosingIt) {
  // All three type names make a ZCloseWindow. What differs between the buttons in this test comes
  // from the attributes Cancel and CloseAll.
  auto* cancel = MakeElement<ZCloseWindow>("CloseWindow", {"Cancel", "True"});
  auto* close = MakeElement<ZCloseWindow>("CloseAndDeleteVoiceMessage", {});
  auto* closeAll = MakeElement<ZCloseWindow>("CloseAndDeleteTextMessage", {"CloseAll", "True"});
  ASSERT_TRUE(cancel && close && closeAll);
  system->OpenWindow("Main", true, false);
  system->OpenWindow("Options", true, false);

  log.clear();
  cancel->HandleAction(124, 0, system);
  EXPECT_TRUE(log.empty()) << "not its activate action";
  cancel->HandleAction(127, 0, system);
  // The order matters: the revert has to reach "Options" while it is still open, then it closes,
  // and only then is "Main" shown again.
  EXPECT_EQ(log, (std::vector<std::string>{"Options:revert", "Options:close", "Main:show"}));
  EXPECT_EQ(Stack(), (std::vector<std::string>{"Main"}));

  system->OpenWindow("Options", true, false);
  log.clear();
  close->HandleAction(127, 0, system);
  EXPECT_EQ(log, (std::vector<std::string>{"Options:close", "Main:show"})) << "no revert without Cancel";

  system->OpenWindow("Options", true, false);
  closeAll->HandleAction(127, 0, system);
  // CloseAll does not stop at the window below: "Main" is closed too and the stack ends up empty.
  EXPECT_TRUE(Stack().empty());
}

TEST_F(NavigationButtonsSystemTest, ASubwindowButtonOpensItsWindowInTheTopWindowAndShowsWhenItIsShown) {
  auto* audio = MakeElement<ZOpenSubwindow>("OpenSubwindow", {"Name", "AudioButton", "Window", "Audio", "Text", "%A"});
  ASSERT_NE(audio, nullptr);
  system->OpenWindow("Main", true, false);
  log.clear();
  // No views exist yet, so the action works without them. The button passes itself along, which is
  // why its own name appears in the log.
  audio->HandleAction(127, 0, system);
  EXPECT_EQ(log, (std::vector<std::string>{"Main:sub Audio AudioButton focus=1 reset=0"}));

  ZGUILayout layout;
  audio->CreateViews(&layout, 0, 0, &builder, MakeWindowGroup());
  ZBUTTON* button = audio->GetButtonView();
  ASSERT_NE(button, nullptr);
  // A true argument presses the button, and the next false one releases it to normal. The focused
  // state set further down did not come from Tick(true), so Tick(false) must leave it alone.
  audio->Tick(true);
  EXPECT_EQ(button->GetState(), std::uint32_t(kControlPressed));
  audio->Tick(false);
  EXPECT_EQ(button->GetState(), std::uint32_t(kControlNormal));
  button->SetState(kControlFocused);
  audio->Tick(false);
  EXPECT_EQ(button->GetState(), std::uint32_t(kControlFocused)) << "only a selected button returns to normal";
}

// An all-input receiver hears actions meant for other elements while its view is shown.
class ReceivingNavigator final : public ZNavigator {
 public:
  // Notes the action first and then passes it on, so the navigator's own handling still runs.
  void HandleAction(std::int32_t action, std::int32_t subIndex, ZXMLGUISystem* system) override {
    heard.push_back(action);
    ZNavigator::HandleAction(action, subIndex, system);
  }
  std::vector<std::int32_t> heard;
};

TEST_F(NavigationButtonsSystemTest, ANavigatorReceivingAllInputHearsActionsWhileShown) {
  ReceivingNavigator receiver;
  // The receiver lives on the stack and no factory makes it, so its attributes are read into it
  // directly.
  Read(&receiver, {"Text", "%R", "ReceiveAllInput", "True"}, &registry);
  system->OpenWindow("Main", true, false);
  ZWINGROUP* group = MakeWindowGroup();
  ZGUILayout layout;
  receiver.CreateViews(&layout, 0, 0, &builder, group);
  system->OnAction(126);
  EXPECT_EQ(receiver.heard, (std::vector<std::int32_t>{126}));
  // Destroying the views also takes the receiver off the system's list. That has to happen before
  // the end of the test, because the system belongs to the fixture and outlives this local object.
  receiver.DestroyViews(&builder);
  system->OnAction(125);
  EXPECT_EQ(receiver.heard, (std::vector<std::int32_t>{126})) << "removed with its views";
}

}  // namespace
}  // namespace vq
