// The menu system's window stack against recording windows and elements: covering and
// uncovering windows, dialogs with their overlay level, the queue of waiting dialogs, requests
// made from callbacks, roll backs, leaving the menu with a hold, pausing, and the limits that
// menu data can reach.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/geomsbase/classes/ZRoutClassRegistry.h"
#include "engine/geomsbase/kinds/ZCAMERA.h"
#include "engine/zstdlib/containers/CCom.h"
#include "engine/zwindows/ZWindowClasses.h"
#include "engine/zwindows/controls/ZBUTTON.h"
#include "engine/zwindows/manager/ZWINDOWS.h"
#include "engine/zwindows/manager/ZWindowEvent.h"
#include "engine/zwindows/objects/ZWINOBJ.h"
#include "engine/zwindows/windows/ZWINDOW.h"
#include "engine/zwindows/xmlinterface/elements/IGUIElement.h"
#include "engine/zwindows/xmlinterface/system/CWinEvent.h"
#include "engine/zwindows/xmlinterface/system/IMenuFactoryInterface.h"
#include "engine/zwindows/xmlinterface/system/IMenuSystemLinks.h"
#include "engine/zwindows/xmlinterface/system/IWindowInterface.h"
#include "engine/zwindows/xmlinterface/system/ZAddResources.h"
#include "engine/zwindows/xmlinterface/system/ZMenuElements.h"
#include "engine/zwindows/xmlinterface/system/ZOpenMenu.h"
#include "engine/zwindows/xmlinterface/system/ZXMLGUISystem.h"
#include "engine/zwindows/text/ZLINEOBJ.h"
#include "engine/zwindows/windows/ZFRAME.h"
#include "tests/engine/geomsbase/SceneTestFixtures.h"
#include "tests/engine/zwindows/text/TextGeomFont.h"
#include "tests/support/VqTestSupport.h"

namespace vq {
namespace {

using Lines = std::vector<std::string>;

// What the fake windows, elements and links did, in order.
Lines g_Did;
// Callbacks of the fakes reach the system through this pointer; the fixture sets it once the
// system is attached and clears it on the way out.
ZXMLGUISystem* g_pSystem = nullptr;

void Did(const std::string& what) { g_Did.push_back(what); }

// Each call is logged as the window's name, a colon and the operation, so one window's part can be
// picked out by prefix. The public fields let a test decide how the window answers.
class FakeWindow : public IWindowInterface {
 public:
  // The fresh flag is read from the system during the call, because it describes the opening in
  // progress and is not among the arguments.
  void CreateViews(ZMenuViewBuilder*, bool firstOpen, ZWINGROUP* parent, bool) override {
    shownIn = parent;
    Did(Name() + ":create first=" + std::to_string(firstOpen) + " fresh=" + std::to_string(g_pSystem->IsFreshOpen()));
    // The fake keeps this flag in step with its create and destroy calls, as tests read it to see
    // whether a window on the stack is showing.
    m_bViewsBuilt = true;
  }
  void DestroyViews(ZMenuViewBuilder*, bool closing) override {
    Did(Name() + ":destroy closing=" + std::to_string(closing));
    m_bViewsBuilt = false;
  }
  bool OnFrame(std::int32_t focusId) override {
    Did(Name() + ":frame " + std::to_string(focusId));
    // A test hooks in here to call the system in the middle of a frame.
    if (onFrame) onFrame();
    return false;
  }
  void UpdateElements() override { Did(Name() + ":update"); }
  void Refresh() override { Did(Name() + ":refresh"); }
  // The call is logged before the answer, so a test can tell a window that was asked from one that
  // was not. True means the window dealt with the key itself and stays open.
  bool HandleBack() override {
    Did(Name() + ":back");
    return handlesBack;
  }
  bool IsDialog() override { return dialog; }
  bool IsTRC() override { return trc; }
  std::int32_t GetTRCPriority() override { return priority; }
  void OnElementAction(IGUIElement* element, std::int32_t action, std::int32_t subIndex) override {
    Did(Name() + ":element " + element->GetName() + " " + std::to_string(action) + " " + std::to_string(subIndex));
  }
  std::string Name() const { return GetName(); }

  bool dialog = false;
  bool trc = false;
  std::int32_t priority = 0;
  bool handlesBack = false;
  std::function<void()> onFrame;
  ZWINGROUP* shownIn = nullptr;  // the level group of the last CreateViews
};

// Stands in for a menu element. The system finds it through the id that MakeButtonId packs into a
// button, and the sub index given there comes back in HandleAction.
class FakeElement : public IGUIElement {
 public:
  void HandleAction(std::int32_t action, std::int32_t subIndex, ZXMLGUISystem* system) override {
    Did(std::string(GetName()) + ":action " + std::to_string(action) + " " + std::to_string(subIndex));
    EXPECT_EQ(system, g_pSystem);
    if (onAction) onAction();
  }
  void OnValue(std::int32_t value) override { Did(std::string(GetName()) + ":value " + std::to_string(value)); }
  // Counted and not logged, so the per-frame calls do not appear in the exact comparisons of
  // g_Did.
  void OnFocusFrame() override { ++focusFrames; }
  bool SetFocus(bool restore) override {
    Did(std::string(GetName()) + ":focus restore=" + std::to_string(restore));
    return true;
  }
  std::function<void()> onAction;
  int focusFrames = 0;
};

// Knows one window type and one element type and answers null for the rest, which is what makes
// the fixture's downcasts valid.
class FakeFactory final : public IMenuFactoryInterface {
 public:
  IGUIListInterface* GetListInterface(const char*) override { return nullptr; }
  IGUITableInterface* GetTableInterface(const char*) override { return nullptr; }
  IWindowInterface* CreateWindow(const char* type, ZMenuElements*) override {
    return std::string(type) == "Fake" ? new FakeWindow : nullptr;
  }
  IGUIElement* CreateElement(const char* type) override {
    return std::string(type) == "FakeElement" ? new FakeElement : nullptr;
  }
};

class RecordingLinks final : public IMenuSystemLinks {
 public:
  void SetWorldPaused(bool paused) override { Did("world " + std::to_string(paused)); }
  void SetSoundPaused(bool paused) override { Did("sound " + std::to_string(paused)); }
  void SetMusicPaused(const char* name, bool paused, float fadeSeconds) override {
    char text[96];
    // %g drops needless zeros, so a fade of 3 seconds reads "music TitleMusic 0 3"; std::to_string
    // would write 3.000000.
    std::snprintf(text, sizeof text, "music %s %d %g", name, int(paused), double(fadeSeconds));
    Did(text);
  }
  void ReleaseLevelSound(const char* name) override { Did(std::string("release ") + name); }
  bool PlayInterfaceSound(int index) override {
    Did("isound " + std::to_string(index));
    return true;
  }
  void SetCursorValue(float value) override {
    char text[32];
    std::snprintf(text, sizeof text, "cursor %g", double(value));
    Did(text);
  }
  bool IsMouseSwitchOff() const override { return false; }
};

// A window event that records which operation each window input message reached.
class KindRecorder final : public CWinEvent<ZGEOM> {
 public:
  bool OnButtonPressed(std::int32_t id) override { return Note("button " + std::to_string(id)); }
  bool OnPointer(std::uint64_t a, std::uint64_t b) override { return Note("pointer " + Pair(a, b)); }
  // A key is answered by its own flag, apart from the others, because a key that is not handled is
  // passed on as an action.
  bool OnKey(std::int32_t code) override {
    Note("key " + std::to_string(code));
    return keyHandled;
  }
  bool OnAction(std::int32_t action) override { return Note("action " + std::to_string(action)); }
  bool OnEvent16(std::uint64_t a) override { return Note("16 " + std::to_string(a)); }
  bool OnEvent32(std::uint64_t a) override { return Note("32 " + std::to_string(a)); }
  bool OnEvent64(std::uint64_t a) override { return Note("64 " + std::to_string(a)); }
  bool OnEvent128(std::uint64_t a, std::uint64_t b) override { return Note("128 " + Pair(a, b)); }
  bool OnEvent256(std::uint64_t a, bool flag) override { return Note("256 " + Pair(a, flag)); }
  bool OnEvent512(std::uint64_t a, bool flag) override { return Note("512 " + Pair(a, flag)); }
  bool OnControlValue(ZGEOMREF control, std::int32_t value) override { return Note("value " + Pair(control, value)); }
  bool OnEvent100000(std::uint64_t a, std::uint64_t b) override { return Note("100000 " + Pair(a, b)); }
  int OnGeomMessage(std::uint16_t message, std::uint32_t data) override {
    Note("message " + Pair(message, data));
    return 0;
  }

  Lines heard;
  bool keyHandled = false;
  // What the operations that go through Note return to the dispatcher, except for the key and the
  // geom message.
  bool answer = true;

 private:
  static std::string Pair(std::uint64_t a, std::uint64_t b) { return std::to_string(a) + "," + std::to_string(b); }
  bool Note(const std::string& what) {
    heard.push_back(what);
    return answer;
  }
};

// The test finds the class by this registered name and creates it through the registry, the same
// way the fixture obtains the menu system.
VQ_ROUTINE_CLASS(KindRecorder, ZGEOM, TestKindRecorder, 0, 0x20);

// Camera() below creates its geom with this constant and casts the result to ZCAMERA, so the two
// must agree.
constexpr std::int32_t kCameraConstant = 0x400003;

// Only the lines that start with one of the prefixes.
Lines Only(const Lines& lines, std::initializer_list<const char*> prefixes) {
  // Order is kept, which lets tests compare sequences. rfind from position 0 matches at the start
  // of a line alone, and a line is copied once even if several prefixes fit it.
  Lines out;
  for (const std::string& line : lines)
    for (const char* prefix : prefixes)
      if (line.rfind(prefix, 0) == 0) {
        out.push_back(line);
        break;
      }
  return out;
}

// Builds a small scene with a window manager that holds a pointer and a menu window, and attaches
// the system to that menu. The registry and the links are installed globally, so code that looks
// them up finds the fakes; tests then add windows and elements by name and drive the system
// directly.
class MenuSystemTest : public test::SceneTest {
 protected:
  MenuSystemTest() : test::SceneTest(test::RoomSceneSizes()) {
    // The classes are linked in before anything else, as the lines below create geoms by class
    // constant and look up the system by name.
    LinkWindowClasses();
    LinkXMLGUISystem();
    // The log is global and would otherwise still hold the lines of the test before.
    g_Did.clear();
    scene->SetLevelValues(&levelValues);
    // The map is consulted at each call, so a test can add or erase a name and run OnStage1 again
    // to have it seen. An unknown name returns false and leaves the value untouched.
    scene->SetLevelIntLookup([this](const char* name, std::int32_t& value) {
      const auto it = levelInts.find(name);
      if (it == levelInts.end()) return false;
      value = it->second;
      return true;
    });
    root = MakeRoot();
    windows = static_cast<ZWINDOWS*>(root->CreateChildGeom("windows", ZWINDOWS::kClassConstant, 0));
    pointer = static_cast<ZWINOBJ*>(windows->CreateChildGeom("pointer", ZWINOBJ::kClassConstant, 0));
    menu = static_cast<ZWINDOW*>(windows->CreateChildGeom("menu", ZWINDOW::kClassConstant, 0));
    // An EXPECT, since the fatal ASSERT forms return from the function and cannot be used in a
    // constructor.
    EXPECT_TRUE(windows && pointer && menu);
    // The manager is told its pointer and the menu its manager by reference; creating them as
    // children does not by itself give the test these two links.
    windows->m_Pointer = Ref(pointer);
    menu->m_WindowsRef = Ref(windows);
    EXPECT_TRUE(registry.AddFactory(&factory));
    // What was installed before is kept, so the destructor can put it back.
    previousLinks = SetMenuSystemLinks(&links);
    previousElements = SetMenuElements(&registry);
    const ZRoutClassEntry* entry = FindRoutClass(GetRoutClassRegistry(), "ZXMLGUISystem");
    EXPECT_NE(entry, nullptr);
    system = static_cast<ZXMLGUISystem*>(entry->Create());
    EXPECT_NE(system, nullptr);
    EXPECT_TRUE(menu->AttachEvent(system));
    system->SetElements(&registry);
    g_pSystem = system;
  }
  ~MenuSystemTest() override {
    // The registry and the links are members of this fixture, so the global pointers must let go
    // of them before they are destroyed.
    SetMenuElements(previousElements);
    SetMenuSystemLinks(previousLinks);
    g_pSystem = nullptr;
    // Done here, while the registry, links and factory still exist. Members of this class are
    // destroyed before those of its base, so leaving it to the base would be too late.
    buffer.reset();
  }

  // Registers a window that can then be opened by name; it does not open it. A higher priority
  // number wins among dialogs.
  FakeWindow* Window(const char* name, bool dialog = false, std::int32_t priority = 0, bool trc = false) {
    auto* window = static_cast<FakeWindow*>(registry.CreateWindow("Fake"));
    EXPECT_NE(window, nullptr);
    // snprintf cuts a name that does not fit and still ends it with a null.
    std::snprintf(window->m_Name, sizeof window->m_Name, "%s", name);
    window->dialog = dialog;
    window->priority = priority;
    window->trc = trc;
    return window;
  }
  // Makes an element known to the registry. It receives actions once a button with its id has the
  // focus or is pressed, or once it is added as an input receiver.
  FakeElement* Element(const char* name) {
    auto* element = static_cast<FakeElement*>(registry.CreateElement("FakeElement"));
    EXPECT_NE(element, nullptr);
    std::snprintf(element->m_Name, sizeof element->m_Name, "%s", name);
    return element;
  }
  // A focused button of the menu carrying the id.
  ZBUTTON* FocusButton(std::int32_t id) {
    auto* button = static_cast<ZBUTTON*>(menu->CreateChildGeom("button", ZBUTTON::kClassConstant, 0));
    EXPECT_NE(button, nullptr);
    // The command is the id from which the system works out the element and its sub index.
    button->SetCommand(id);
    windows->SetFocus(button);
    return button;
  }
  ZCAMERA* Camera(const char* levelName) {
    auto* camera = static_cast<ZCAMERA*>(root->CreateChildGeom(levelName, kCameraConstant, 0));
    EXPECT_NE(camera, nullptr);
    // The system finds its cameras by level value, so a camera must be made before OnStage1 is
    // called.
    levelInts[levelName] = std::int32_t(Ref(camera));
    return camera;
  }
  // Names run from the bottom of the stack to the top, so the last one is the window on top.
  // Waiting dialogs are not in it.
  std::vector<std::string> Stack() const {
    std::vector<std::string> names;
    for (int i = 0; i < system->GetWindowCount(); ++i) names.push_back(system->GetWindow(i)->GetName());
    return names;
  }

  CCom levelValues;
  // Level integers by name, among them scene references to cameras and groups stored as 32-bit
  // numbers.
  std::map<std::string, std::int32_t> levelInts;
  ZGROUP* root = nullptr;
  ZWINDOWS* windows = nullptr;
  ZWINOBJ* pointer = nullptr;
  ZWINDOW* menu = nullptr;
  FakeFactory factory;
  ZMenuElements registry;
  RecordingLinks links;
  IMenuSystemLinks* previousLinks = nullptr;
  ZMenuElements* previousElements = nullptr;
  ZXMLGUISystem* system = nullptr;
};

using Names = std::vector<std::string>;

// A window shown, first or again when the window over it closes, marks every text object of the
// window manager for redraw; texts elsewhere in the scene are left alone.
TEST_F(MenuSystemTest, ShowingAWindowMarksTheWindowManagersTextsForRedraw) {
  auto* inside = static_cast<ZLINEOBJ*>(menu->CreateChildGeom("inside", ZLINEOBJ::kClassConstant, 0));
  auto* outside = static_cast<ZLINEOBJ*>(root->CreateChildGeom("outside", ZLINEOBJ::kClassConstant, 0));
  ASSERT_TRUE(inside && outside);
  const auto drawn = [&] {
    // Clears the redraw mark, so a mark found later comes from the step under test. The complement
    // is an int after promotion, hence the cast back to the flags' width.
    for (ZLINEOBJ* text : {inside, outside}) text->m_nWinFlags &= std::uint8_t(~kWinObjDirty);
  };
  Window("Main");
  Window("Options");
  drawn();
  system->OpenMenu("Main", true);
  EXPECT_TRUE(inside->IsDirty());
  EXPECT_FALSE(outside->IsDirty());
  system->OpenWindow("Options", true, false);
  // Opening "Options" may have marked the texts too, so they are cleared again and the next check
  // speaks for the close alone.
  drawn();
  system->CloseWindow(false);  // Main is shown again
  EXPECT_TRUE(inside->IsDirty());
  EXPECT_FALSE(outside->IsDirty());
}

TEST_F(MenuSystemTest, CoveringWindowLosesItsViewsAndUncoveringRestoresThemAndTheFocus) {
  Window("Main");
  Window("Options");
  FakeElement* start = Element("Start");
  system->OpenMenu("Main", true);
  FocusButton(start->MakeButtonId(2));
  // One frame runs before the window is covered, so the system has seen which button holds the
  // focus and has something to restore.
  system->OnFrameUpdate();
  EXPECT_EQ(system->GetFocusId(), start->MakeButtonId(2));
  EXPECT_EQ(start->focusFrames, 1);

  g_Did.clear();
  system->OpenWindow("Options", true, false);
  // The covered window gives up its views before the new one builds its own, and closing=0 tells
  // it that it stays on the stack.
  EXPECT_EQ(Only(g_Did, {"Main:", "Options:"}), (Lines{"Main:destroy closing=0", "Options:create first=1 fresh=1"}));
  EXPECT_EQ(Stack(), (Names{"Main", "Options"}));

  // The focus is moved off the button, so the id found after the close can come only from what the
  // system remembered.
  windows->SetFocus(menu);
  g_Did.clear();
  system->CloseWindow(false);
  // The order matters: the closed window goes first, then the lower one builds its views again,
  // and only then can the focus return to a button in them. first=0 and fresh=0 mark this as a
  // return, not an opening.
  EXPECT_EQ(Only(g_Did, {"Main:", "Options:", "Start:", "isound"}),
            (Lines{"Options:destroy closing=1", "isound 13", "Main:create first=0 fresh=0", "Start:focus restore=1"}));
  EXPECT_EQ(system->GetFocusId(), start->MakeButtonId(2));
  EXPECT_EQ(Stack(), (Names{"Main"}));
}

// A menu opened by a name that names no window is not entered: the world goes on, and the next
// menu opens as usual.
TEST_F(MenuSystemTest, AMenuOfNoWindowIsNotEntered) {
  Window("Main");
  test::ScopedLogCapture log;
  system->OpenMenu("Nowhere", true);
  EXPECT_EQ(system->GetWindowCount(), 0);
  // Neither world nor sound may be touched, because a menu that was never entered would have
  // nothing to resume them later.
  EXPECT_EQ(Only(g_Did, {"world", "sound"}), Lines{});
  EXPECT_TRUE(log.Contains("there is no window named \"Nowhere\"; the menus are not entered"));
  system->OpenMenu("Main", true);
  EXPECT_EQ(Stack(), (Names{"Main"}));
  // The log was not cleared in between, so the first "world" line must come from the second,
  // successful opening.
  EXPECT_EQ(Only(g_Did, {"world"}).front(), "world 1") << "entered, the menu pauses the world";
}

TEST_F(MenuSystemTest, DialogKeepsTheWindowBelowAndClosingItRefreshesInsteadOfRebuilding) {
  Window("Main");
  Window("Confirm", true, 1);
  system->OpenMenu("Main", true);
  g_Did.clear();
  system->OpenWindow("Confirm", true, false);
  // There is no line from "Main": a dialog lies over the window and does not take its views away.
  EXPECT_EQ(Only(g_Did, {"Main:", "Confirm:"}), (Lines{"Confirm:create first=1 fresh=1"}));
  EXPECT_EQ(system->GetLevel(), ZXMLGUISystem::kLevelDialog);
  // In each line the first number is the paused flag and the second the fade in seconds, so the
  // music is first resumed with a fade of 3 and then paused at once.
  EXPECT_EQ(Only(g_Did, {"music TitleMusic"}), (Lines{"music TitleMusic 0 3", "music TitleMusic 1 0"}));

  g_Did.clear();
  system->CloseWindow(false);
  // The views of "Main" were kept, so a refresh is enough and no create follows.
  EXPECT_EQ(Only(g_Did, {"Main:", "Confirm:"}), (Lines{"Confirm:destroy closing=1", "Main:refresh"}));
  EXPECT_EQ(system->GetLevel(), ZXMLGUISystem::kLevelMenu);
  EXPECT_EQ(Only(g_Did, {"music TitleMusic"}), (Lines{"music TitleMusic 0 0", "music TitleMusic 0 0"}));
}

TEST_F(MenuSystemTest, DialogsOfOneLevelQueueOrReplaceByPriority) {
  struct Case {
    const char* first;
    const char* second;
    Names shownAfterBoth;
    Names shownAfterClose;
  };
  // Whichever comes first, the dialog with priority 5 ends on top. In the first row "Three" waits
  // at once; in the second it is already showing, gives way to "Five" and goes into the queue.
  const Case cases[] = {
      {"Five", "Three", {"Main", "Five"}, {"Main", "Three"}},
      {"Three", "Five", {"Main", "Five"}, {"Main", "Three"}},
  };
  Window("Main");
  Window("Five", true, 5);
  Window("Three", true, 3);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.first) + " then " + c.second);
    system->OpenMenu("Main", true);
    system->OpenWindow(c.first, true, false);
    system->OpenWindow(c.second, true, false);
    EXPECT_EQ(Stack(), c.shownAfterBoth);
    EXPECT_EQ(system->GetQueuedCount(), 1);
    // A dialog that is merely waiting counts as open.
    EXPECT_TRUE(system->IsWindowOpen("Three"));
    // Closing "Five" frees the dialog level, and the waiting "Three" takes its place without a new
    // request.
    system->CloseWindow(false);
    EXPECT_EQ(Stack(), c.shownAfterClose);
    EXPECT_EQ(system->GetQueuedCount(), 0);
    // Passing true closes the whole stack, so the next row starts from nothing.
    system->CloseWindow(true);
  }
}

TEST_F(MenuSystemTest, RequestsFromCallbacksRunAfterTheCallbacks) {
  FakeWindow* main = Window("Main");
  Window("Options");
  FakeElement* open = Element("Open");
  FakeElement* watcher = Element("Watcher");
  system->OpenMenu("Main", true);
  // A receiver hears input although none of its buttons is involved, which makes it a witness to
  // when the handlers are done.
  ASSERT_TRUE(system->AddInputReceiver(watcher));

  // A button's handler opens a window: nothing changes until the handlers are done.
  open->onAction = [&] {
    // The request is put off while handlers run, so the line logged right after it still finds
    // "Main" on top.
    system->OpenWindow("Options", true, false);
    Did(std::string("top during handler ") + system->GetTopWindow()->GetName());
  };
  g_Did.clear();
  EXPECT_TRUE(system->OnButtonPressed(open->MakeButtonId(0)));
  // The pressed element comes first, then the receiver with sub index 0, and the new window is
  // built after both. Opening at once could destroy the views of the button whose handler is still
  // running.
  EXPECT_EQ(Only(g_Did, {"Open:", "Watcher:", "top", "Options:create"}),
            (Lines{"Open:action 127 0", "top during handler Main", "Watcher:action 127 0",
                   "Options:create first=1 fresh=1"}));
  EXPECT_EQ(Stack(), (Names{"Main", "Options"}));

  // A window's per-frame callback closes it: the close comes after the frame.
  system->CloseWindow(false);
  main->onFrame = [&] {
    system->CloseWindow(false);
    // The count is still 1 here, since the close asked for one line above has not been carried
    // out.
    Did("count during frame " + std::to_string(system->GetWindowCount()));
  };
  g_Did.clear();
  system->OnFrameUpdate();
  // The -1 is the focus id when no button has the focus.
  EXPECT_EQ(Only(g_Did, {"Main:", "count"}), (Lines{"Main:frame -1", "count during frame 1", "Main:destroy closing=1"}));
  EXPECT_EQ(system->GetWindowCount(), 0);
}

TEST_F(MenuSystemTest, RollBackToTheNearestMarkOrANameReopensTheTarget) {
  Window("Main");
  FakeWindow* marked = Window("Marked");
  marked->m_bRollBackMark = true;
  Window("Deep");
  Window("Deeper");
  Window("Confirm", true, 1);

  struct Case {
    Names opened;  // over "Main"
    const char* target;
    Names after;
    Lines did;  // by the windows that had views and the target
  };
  // An empty target means the nearest window with m_bRollBackMark. In the first row the search
  // passes "Deeper" and "Deep" and stops at "Marked", so two windows remain.
  const Case cases[] = {
      // The dialog and the window it covered lose their views; the target is shown again, not
      // freshly.
      {{"Marked", "Deep", "Deeper", "Confirm"},
       "",
       {"Main", "Marked"},
       {"Confirm:destroy closing=1", "Deeper:destroy closing=1", "Marked:create first=1 fresh=0"}},
      {{"Marked", "Deep", "Deeper", "Confirm"},
       "Main",
       {"Main"},
       {"Confirm:destroy closing=1", "Deeper:destroy closing=1", "Main:create first=1 fresh=0"}},
      // A target under a dialog still shows: its views go before it is shown again.
      {{"Marked", "Confirm"},
       "Marked",
       {"Main", "Marked"},
       {"Confirm:destroy closing=1", "Marked:destroy closing=1", "Marked:create first=1 fresh=0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("target \"") + c.target + "\" over " + c.opened.back());
    // In the first row nothing is open yet, so this call must also be harmless on an empty stack.
    system->CloseWindow(true);
    system->OpenMenu("Main", true);
    for (const std::string& name : c.opened) system->OpenWindow(name.c_str(), true, false);
    g_Did.clear();
    system->RollBackToWindow(c.target, nullptr, false);
    EXPECT_EQ(Stack(), c.after);
    const std::string target = c.after.back();
    // "Deep" is left out of the filter: it lost its views when "Deeper" covered it. The temporary
    // string behind c_str() lives to the end of this expression, by which time Only has copied its
    // lines.
    EXPECT_EQ(Only(g_Did, {"Confirm:", "Deeper:", (target + ":").c_str()}), c.did);
    EXPECT_EQ(system->GetLevel(), ZXMLGUISystem::kLevelMenu);
    // The target may have lost its views long before, so being on the stack again is not enough;
    // they have to be built.
    EXPECT_TRUE(system->GetTopWindow()->m_bViewsBuilt);
  }
}

TEST_F(MenuSystemTest, RollBackWithAPushWindow) {
  Window("Main");
  Window("Deep");
  Window("Next");
  Window("Ask", true, 1);
  struct Case {
    const char* push;
    bool keep;
    Names after;
  };
  // keep decides whether the target itself stays. Rolling back to "Main" and pushing "Next" leaves
  // just "Next" without it and "Main" below "Next" with it. The last row pushes a dialog over the
  // kept window.
  const Case cases[] = {
      {"Next", false, {"Next"}},
      {"Next", true, {"Main", "Next"}},
      {"Ask", true, {"Main", "Ask"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.push) + (c.keep ? " keep" : ""));
    system->CloseWindow(true);
    system->OpenMenu("Main", true);
    system->OpenWindow("Deep", true, false);
    system->RollBackToWindow("Main", c.push, c.keep);
    EXPECT_EQ(Stack(), c.after);
    // With a push the window on top is the pushed one, and it must have its views whether or not
    // the target stayed below it.
    EXPECT_TRUE(system->GetTopWindow()->m_bViewsBuilt);
  }
}

TEST_F(MenuSystemTest, ClosingTheLastWindowUnderAHoldKeepsThePointerAndTheMenuCameras) {
  Window("Main");
  ZCAMERA* menuCam = Camera("MenuCam");
  ZCAMERA* mouseCam = Camera("MouseCam");
  ZCAMERA* dialogCam = Camera("DialogCam");
  // The cameras are looked up at this stage, and the menu camera is off until a menu opens.
  system->OnStage1();
  EXPECT_FALSE(menuCam->IsActive());

  // The same steps run once with a hold and once without, so each expectation below depends on
  // hold alone.
  for (int hold : {1, 0}) {
    SCOPED_TRACE("hold " + std::to_string(hold));
    system->AddMenuHold(hold);
    system->OpenMenu("Main", true);
    EXPECT_TRUE(menuCam->IsActive() && mouseCam->IsActive() && dialogCam->IsActive());
    EXPECT_TRUE(windows->IsMouseEnabled());
    g_Did.clear();
    system->CloseWindow(false);
    EXPECT_EQ(system->GetWindowCount(), 0);
    // Under a hold the menu and mouse cameras and the pointer stay on although no window is left;
    // without one they go off with the last window.
    EXPECT_EQ(menuCam->IsActive(), hold > 0);
    EXPECT_EQ(mouseCam->IsActive(), hold > 0);
    EXPECT_EQ(windows->IsMouseEnabled(), hold > 0);
    // The dialog camera is not covered by the hold and goes off in both runs.
    EXPECT_FALSE(dialogCam->IsActive());
    EXPECT_EQ(Only(g_Did, {"cursor"}), (Lines{"cursor 0.3"}));
    // Holds add up, so the same amount is taken back before the next run.
    system->AddMenuHold(-hold);
  }
}

TEST_F(MenuSystemTest, PausingFollowsTheWindowsUnlessA3DBackgroundShows) {
  Window("Paused");
  FakeWindow* live = Window("Live");
  // A window asks for a pause unless this flag is cleared, so "Live" lets the world run while it
  // is on top.
  live->m_bPauseEngine = false;
  struct Case {
    bool background3D;
    Lines onOpen, onLive, onClose;
  };
  // Without a 3D background, closing "Live" uncovers "Paused" and pauses again, and leaving the
  // menu resumes. With one, no pause is sent at any step, while the resume lines still are.
  const Case cases[] = {
      // Entering the menu pauses, and so does the window that asks for it.
      {false,
       {"world 1", "sound 1", "world 1", "sound 1"},
       {"world 0", "sound 0"},
       {"world 1", "sound 1", "world 0", "sound 0"}},
      {true, {}, {"world 0", "sound 0"}, {"world 0", "sound 0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.background3D ? "3D background" : "no 3D background");
    levelInts.erase("3dBackgroundCamExists");
    if (c.background3D) levelInts["3dBackgroundCamExists"] = 1;
    // The level value is read here, so the stage runs again for each row after the map has
    // changed.
    system->OnStage1();
    g_Did.clear();
    system->OpenMenu("Paused", true);
    EXPECT_EQ(Only(g_Did, {"world", "sound"}), c.onOpen);
    g_Did.clear();
    system->OpenWindow("Live", true, false);
    EXPECT_EQ(Only(g_Did, {"world", "sound"}), c.onLive);
    g_Did.clear();
    system->CloseWindow(false);  // back to "Paused"
    system->CloseWindow(false);  // leaves the menu
    EXPECT_EQ(Only(g_Did, {"world", "sound"}), c.onClose);
  }
}

TEST_F(MenuSystemTest, ActionsGoToTheFocusedElementTheWindowAndTheReceivers) {
  Window("Main");
  FakeElement* list = Element("List");
  FakeElement* watcher = Element("Watcher");
  system->OpenMenu("Main", true);
  // The focused element hears the action once, though it receives all input too.
  ASSERT_TRUE(system->AddInputReceiver(list));
  ASSERT_TRUE(system->AddInputReceiver(watcher));
  FocusButton(list->MakeButtonId(3));
  g_Did.clear();
  ZWindowEvent down;
  down.kind = kWinEventKeyDown;
  down.data1 = 123;
  EXPECT_TRUE(system->DispatchWindowEvent(down));
  EXPECT_TRUE(down.handled);
  // The focused element hears it first with its sub index 3, then the window, then the receivers
  // with sub index 0. "List" is a receiver as well but is skipped in that last step.
  EXPECT_EQ(g_Did, (Lines{"List:action 123 3", "Main:element List 123 3", "Watcher:action 123 0"}));
  EXPECT_EQ(system->GetFocusedElement(), list);

  // A button of no element, then no button at all: only the receivers hear it, unhandled.
  FocusButton(IGUIElement::kNoElementButton);
  g_Did.clear();
  EXPECT_FALSE(system->OnAction(124));
  // With the focus on a button of this kind the action stops: not even the receivers are told.
  EXPECT_TRUE(g_Did.empty());
  windows->SetFocus(menu);
  EXPECT_FALSE(system->OnAction(124));
  // With no button focused there is no focused element to skip, so "List" now hears the action as
  // a plain receiver, with sub index 0.
  EXPECT_EQ(g_Did, (Lines{"List:action 124 0", "Watcher:action 124 0"}));

  // A slider reports its value through the window manager's listener.
  auto* button = FocusButton(list->MakeButtonId(0));
  g_Did.clear();
  ZWindowEvent value;
  value.kind = 0x10000;
  // The event carries a reference to the control and its value. The element is not named; it is
  // found through the command id of that button.
  value.data1 = Ref(button);
  value.data2 = 7;
  EXPECT_TRUE(system->DispatchWindowEvent(value));
  EXPECT_EQ(g_Did, (Lines{"List:value 7"}));
}

TEST_F(MenuSystemTest, BackClosesOrRollsBackAsTheWindowSays) {
  FakeWindow* main = Window("Main");
  FakeWindow* keeps = Window("Keeps");
  keeps->handlesBack = true;
  FakeWindow* fixed = Window("Fixed");
  fixed->m_bPopOnBack = false;
  FakeWindow* leaf = Window("Leaf");
  leaf->m_RollBackWindow = "Main";
  Window("Ask", true, 1);
  system->OpenMenu("Main", true);
  // The stack has one window for each way of answering Back, so repeated presses meet them from
  // the top down.
  for (const char* name : {"Keeps", "Fixed", "Leaf", "Ask"}) system->OpenWindow(name, true, false);
  // The result says nothing about whether a window closed: the first two presses return false and
  // still change the stack.
  const auto back = [&] { return system->OnAction(ZXMLGUISystem::kActionCancel); };
  EXPECT_FALSE(back());  // the dialog closes
  EXPECT_EQ(Stack(), (Names{"Main", "Keeps", "Fixed", "Leaf"}));
  // m_RollBackWindow turns Back into a roll back, so "Fixed" and "Keeps" go too, without being
  // asked.
  EXPECT_FALSE(back());  // the leaf rolls back to its window
  EXPECT_EQ(Stack(), (Names{"Main"}));
  EXPECT_TRUE(main->m_bViewsBuilt);
  for (const char* name : {"Keeps", "Fixed"}) system->OpenWindow(name, true, false);
  back();  // lacks PopOnBack: stays
  EXPECT_EQ(Stack(), (Names{"Main", "Keeps", "Fixed"}));
  // A direct close is not bound by m_bPopOnBack; it removes "Fixed" so that "Keeps" is on top for
  // the next press.
  system->CloseWindow(false);
  g_Did.clear();
  back();  // handles it itself: stays
  // The window is asked and nothing else happens to it: no destroy line follows.
  EXPECT_EQ(Only(g_Did, {"Keeps:"}), (Lines{"Keeps:back"}));
  EXPECT_EQ(Stack(), (Names{"Main", "Keeps"}));
}

// Each block goes past one limit, checks that the stack or queue is unchanged and the log says
// why, and leaves just "Main" open for the next block.
TEST_F(MenuSystemTest, LimitsThatMenuDataReachesAreRefusedWithALogLine) {
  Window("Main");
  Window("Trc", true, 1, true);
  Window("Ask", true, 1);
  FakeElement* element = Element("Element");
  ZWINOBJ* notAControl = static_cast<ZWINOBJ*>(menu->CreateChildGeom("picture", ZWINOBJ::kClassConstant, 0));
  system->OpenMenu("Main", true);

  {
    SCOPED_TRACE("a 33rd window");
    test::ScopedLogCapture log;
    // The count starts at 1 because "Main" is open already; 31 more openings fill the 32 places.
    // The same window may be on the stack many times.
    for (int i = 1; i < ZXMLGUISystem::kMaxWindows; ++i) system->OpenWindow("Main", true, false);
    EXPECT_EQ(system->GetWindowCount(), ZXMLGUISystem::kMaxWindows);
    system->OpenWindow("Main", true, false);
    EXPECT_EQ(system->GetWindowCount(), ZXMLGUISystem::kMaxWindows);
    EXPECT_TRUE(log.Contains("Main cannot open: 32 windows are open already"));
    system->CloseWindow(true);
    system->OpenMenu("Main", true);
  }
  {
    SCOPED_TRACE("a 17th receiver");
    test::ScopedLogCapture log;
    // Adding the same element again takes another place, so one element is enough to fill the
    // list.
    for (int i = 0; i < ZXMLGUISystem::kMaxReceivers; ++i) EXPECT_TRUE(system->AddInputReceiver(element));
    EXPECT_FALSE(system->AddInputReceiver(element));
    EXPECT_TRUE(log.Contains("Element of the window Main cannot receive all input"));
  }
  {
    SCOPED_TRACE("a 5th queued window");
    test::ScopedLogCapture log;
    // With priority 9 this dialog keeps its place, so every "Ask" that follows has to wait.
    Window("Top", true, 9);
    system->OpenWindow("Top", true, false);
    // One request more than the queue holds; the last is refused and the earlier ones stay.
    for (int i = 0; i < ZXMLGUISystem::kMaxQueued + 1; ++i) system->OpenWindow("Ask", true, false);
    EXPECT_EQ(system->GetQueuedCount(), ZXMLGUISystem::kMaxQueued);
    EXPECT_TRUE(log.Contains("Ask cannot wait"));
    // Closing can bring a waiting dialog forward, so the close is repeated until neither the stack
    // nor the queue has anything left.
    system->CloseWindow(true);
    while (system->GetWindowCount() > 0) system->CloseWindow(true);
    EXPECT_EQ(system->GetQueuedCount(), 0);
    system->OpenMenu("Main", true);
  }
  {
    SCOPED_TRACE("a window or dialog over a TRC window");
    test::ScopedLogCapture log;
    system->OpenWindow("Trc", true, false);
    system->OpenWindow("Main", true, false);
    system->OpenWindow("Ask", true, false);
    // Both a plain window and a dialog are turned away, and neither is put in the queue to appear
    // later.
    EXPECT_EQ(Stack(), (Names{"Main", "Trc"}));
    EXPECT_TRUE(system->IsTRCWindowShown());
    EXPECT_TRUE(log.Contains("Main cannot open over the TRC window Trc"));
    EXPECT_TRUE(log.Contains("Ask cannot open over the TRC window Trc"));
    system->CloseWindow(false);
  }
  {
    SCOPED_TRACE("roll backs to what is not there");
    test::ScopedLogCapture log;
    system->RollBackToWindow("Nowhere", nullptr, false);
    system->RollBackToWindow("", nullptr, false);
    // The target is open but the window to push is unknown. The whole request is refused, so
    // "Main" stays where it is.
    system->RollBackToWindow("Main", "Missing", true);
    EXPECT_EQ(Stack(), (Names{"Main"}));
    EXPECT_TRUE(log.Contains("to the window Nowhere: it is not open"));
    EXPECT_TRUE(log.Contains("no open window is marked RollBackMark"));
    EXPECT_TRUE(log.Contains("there is no window named Missing"));
  }
  {
    SCOPED_TRACE("ids and controls that name no element");
    test::ScopedLogCapture log;
    g_Did.clear();
    // 999 is 0x3E7, the form in which the log shows it. The press counts as handled although it
    // leads to no element.
    EXPECT_TRUE(system->OnButtonPressed(999));
    // A value from a geom that is no control cannot be traced to an element, and unlike the press
    // above it is reported as not handled.
    EXPECT_FALSE(system->OnControlValue(Ref(notAControl), 3));
    FocusButton(998);
    EXPECT_TRUE(system->OnAction(123));
    EXPECT_TRUE(Only(g_Did, {"Element:"}).empty());
    EXPECT_TRUE(log.Contains("a button of the window Main names no element (id 0x3E7)"));
    EXPECT_TRUE(log.Contains("came from picture, which is not a control"));
    EXPECT_TRUE(log.Contains("the focused button of the window Main names no element (id 0x3E6)"));
  }
  {
    SCOPED_TRACE("an unknown window name");
    test::ScopedLogCapture log;
    system->OpenWindow("Unknown", true, false);
    EXPECT_EQ(Stack(), (Names{"Main"}));
    EXPECT_TRUE(log.Contains("no window named \"Unknown\""));
  }
}

TEST_F(MenuSystemTest, WindowInputMessagesReachOneOperationPerKind) {
  test::TestGeom* geom = MakeGeom("listener");
  auto* recorder = static_cast<KindRecorder*>(FindRoutClass(GetRoutClassRegistry(), "TestKindRecorder")->Create());
  ASSERT_NE(recorder, nullptr);
  ASSERT_TRUE(geom->AttachEvent(recorder));
  // The event is brought to its first stage before any message is sent to it.
  ASSERT_NE(AdvanceEventToStage(recorder, 1, true), nullptr);

  struct Case {
    std::uint32_t kind;
    std::uint64_t a, b;
    Lines heard;
  };
  // The numbers show how the data is passed on: 0x10005 arrives as 65541. Kind 4 reaches two
  // operations, because the recorder does not handle the key and it is then offered as an action.
  // The last kind is unknown and reaches none.
  const Case cases[] = {
      {1, 0x10005, 0, {"button 65541"}},
      {2, 3, 4, {"pointer 3,4"}},
      {4, 123, 0, {"key 123", "action 123"}},
      {8, 134, 0, {"action 134"}},
      {16, 5, 0, {"16 5"}},
      {32, 6, 0, {"32 6"}},
      {64, 7, 0, {"64 7"}},
      {128, 8, 9, {"128 8,9"}},
      {256, 10, 1, {"256 10,1"}},
      {512, 11, 0, {"512 11,0"}},
      {0x10000, 12, 13, {"value 12,13"}},
      {0x100000, 14, 15, {"100000 14,15"}},
      {0x200000, 16, 17, {}},
  };
  for (const bool answer : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE("kind " + std::to_string(c.kind) + (answer ? " handled" : " not handled"));
      recorder->heard.clear();
      recorder->answer = answer;
      // A new event for each row, since dispatching sets the handled flag in it.
      ZWindowEvent event;
      event.kind = c.kind;
      event.data1 = c.a;
      event.data2 = c.b;
      // The result is true when some operation was reached and answered true; the unknown kind
      // gives false even if the recorder would say yes.
      EXPECT_EQ(SendWindowEvent(geom, event), answer && !c.heard.empty());
      EXPECT_EQ(recorder->heard, c.heard);
    }
  }
  // A key the key operation handles is no action; other messages go to OnGeomMessage.
  recorder->heard.clear();
  recorder->keyHandled = true;
  ZWindowEvent key;
  key.kind = 4;
  key.data1 = 124;
  EXPECT_TRUE(SendWindowEvent(geom, key));
  EXPECT_EQ(recorder->heard, (Lines{"key 124"}));
  recorder->heard.clear();
  // 0x1234 is 4660 in the recorded line.
  geom->HandleMessage(0x1234, 99, nullptr);
  EXPECT_EQ(recorder->heard, (Lines{"message 4660,99"}));
}

TEST_F(MenuSystemTest, TheFreeFunctionsReachTheSystemThroughTheInstalledRegistry) {
  Window("Main");
  Window("Options");
  // The free functions take no system. They go through the registry the fixture installed, which
  // has to know the system first.
  registry.SetGUISystem(system);
  OpenMenuWindow("Main", true, false);
  OpenMenuWindow("Options", true, false);
  EXPECT_EQ(Stack(), (Names{"Main", "Options"}));
  CloseMenuWindow(true);
  EXPECT_EQ(system->GetWindowCount(), 0);
}

TEST_F(MenuSystemTest, OpenMenuWaitsForItsMessageThenAFurtherDelay) {
  Window("Main");
  registry.SetGUISystem(system);
  ZGROUP* group = MakeGroup("opener", root);
  auto* opener = static_cast<ZOpenMenu*>(FindRoutClass(GetRoutClassRegistry(), "ZOpenMenu")->Create());
  ASSERT_NE(opener, nullptr);
  ASSERT_TRUE(group->AttachEvent(opener));
  opener->SetWindowName("Main");
  // With a message number set, the opener must stay idle until exactly that number arrives.
  opener->m_nMessage = 77;

  // It waits for its message without per-frame updates.
  opener->OnStage1();
  EXPECT_EQ(opener->m_Flags & kEventFrameUpdate, 0u);
  // Another message is not taken and does not start the wait.
  EXPECT_EQ(opener->OnMessage(76, 0), 0);
  EXPECT_EQ(opener->m_Flags & kEventFrameUpdate, 0u);
  // The right message is taken and switches the per-frame updates on; from here the delay runs on
  // scene time.
  EXPECT_EQ(opener->OnMessage(77, 0), 1);
  EXPECT_NE(opener->m_Flags & kEventFrameUpdate, 0u);
  // One tick short of the delay nothing may open; the single tick added below reaches it and opens
  // the menu.
  scene->now += ZOpenMenu::kDelayTicks - 1;
  opener->OnFrameUpdate();
  EXPECT_EQ(system->GetWindowCount(), 0);
  scene->now += 1;
  opener->OnFrameUpdate();
  EXPECT_EQ(Stack(), (Names{"Main"}));

  // A TRC window showing holds it back; so does an empty name.
  system->CloseWindow(true);
  Window("Trc", true, 1, true);
  system->OpenMenu("Trc", true);
  opener->m_nMessage = 0;
  opener->OnStage1();
  opener->OnFrameUpdate();
  EXPECT_EQ(Stack(), (Names{"Trc"}));
}

TEST_F(MenuSystemTest, OpenMenuCutsAnOverlongWindowName) {
  test::ScopedLogCapture log;
  auto* opener = static_cast<ZOpenMenu*>(FindRoutClass(GetRoutClassRegistry(), "ZOpenMenu")->Create());
  ASSERT_NE(opener, nullptr);
  const std::string longName(200, 'w');
  opener->SetWindowName(longName.c_str());
  // One byte of kNameSize is for the closing null, so 127 of the 200 characters are kept.
  EXPECT_EQ(std::string(opener->m_WindowName), longName.substr(0, ZOpenMenu::kNameSize - 1));
  // This opener was not attached to a geom, so the test deletes it itself.
  DeleteEvent(opener);
  EXPECT_TRUE(log.Contains("longer than 127 characters"));
}

TEST_F(MenuSystemTest, AddResourcesMovesChildrenIntoTheResourceGroupsOfTheSameName) {
  ZGROUP* resources = MakeGroup("resources", root);
  ZGROUP* buttons = MakeGroup("Buttons", resources);
  ZGROUP* scene2 = MakeGroup("briefing", root);
  // This group shares its name with a resource group, and that match is what decides where its
  // children go. The "Nowhere" group below has no partner.
  ZGROUP* source = MakeGroup("Buttons", scene2);
  MakeChild("one", source);
  MakeChild("two", source);
  ZGROUP* stray = MakeGroup("Nowhere", scene2);
  MakeChild("three", stray);

  // Each event is attached to the "briefing" group, the one whose child groups are to be emptied
  // into the resources.
  const auto make = [&](const char* name) {
    auto* event = FindRoutClass(GetRoutClassRegistry(), name)->Create();
    EXPECT_NE(event, nullptr);
    EXPECT_TRUE(scene2->AttachEvent(event));
    return event;
  };
  {
    SCOPED_TRACE("no resource group");
    test::ScopedLogCapture log;
    // Without a resource group the briefing kind stays silent, while the frontend kind below logs
    // that the value is missing.
    make("ZAddResourcesBriefing")->OnStage1();
    EXPECT_TRUE(log.Lines().empty());
    make("ZAddResourcesFrontend")->OnStage1();
    EXPECT_TRUE(log.Contains("\"rResourceGroup\" is missing"));
    // Nothing has moved so far, so the children are still there for the successful run below.
    EXPECT_NE(source->GetFirstChild(), nullptr);
  }
  levelInts["rResourceGroup"] = std::int32_t(Ref(resources));
  test::ScopedLogCapture log;
  make("ZAddResourcesFrontend")->OnStage1();
  std::vector<std::string> moved;
  for (ZBaseGeom* child = buttons->GetFirstChild(); child; child = child->GetNextSibling())
    moved.push_back(child->GetDisplayName());
  // The children arrive in their old order.
  EXPECT_EQ(moved, (Names{"one", "two"}));
  EXPECT_EQ(source->GetFirstChild(), nullptr);
  // Children without a matching resource group stay where they were, and the log names the group.
  EXPECT_NE(stray->GetFirstChild(), nullptr);
  EXPECT_TRUE(log.Contains("has no group \"Nowhere\""));
}

TEST_F(MenuSystemTest, SetUpRefusesWrongSceneGeomsWithALogLine) {
  ZCAMERA* menuCam = Camera("MenuCam");
  (void)menuCam;
  // The level value exists but refers to a geom of the wrong class, which is a different case from
  // a missing name.
  levelInts["DialogCam"] = std::int32_t(Ref(MakeChild("notACamera", root)));
  levelInts["MenuZWindows"] = std::int32_t(Ref(MakeChild("notAManager", root)));
  // A "Background" that is no window group; a "Dialog" that is one, though not the menu's.
  MakeGroup("Background", menu);
  ZGROUP* elsewhere = MakeGroup("elsewhere", root);
  // This group has the right name and class but lies outside the menu, so the system must not pick
  // it up.
  ASSERT_NE(elsewhere->CreateChildGeom("Dialog", ZWINGROUP::kClassConstant, 0), nullptr);
  test::ScopedLogCapture log;
  system->OnInit();
  system->OnStage1();
  EXPECT_TRUE(log.Contains("Menu menu: its template group is missing"));
  EXPECT_TRUE(log.Contains("Menu menu: it has no \"Dialog\" window group"));
  EXPECT_TRUE(log.Contains("Menu menu: its \"Background\" is missing or not a window group"));
  EXPECT_TRUE(log.Contains("\"DialogCam\" (notACamera) is not a camera"));
  EXPECT_TRUE(log.Contains("\"MenuZWindows\" (notAManager) is not a window manager"));
  // One wrong entry does not spoil the rest: the proper camera is kept, and the refused one stays
  // null.
  EXPECT_EQ(system->GetCamera(ZXMLGUISystem::kMenuCam), menuCam);
  EXPECT_EQ(system->GetCamera(ZXMLGUISystem::kDialogCam), nullptr);
  // The system is published in the registry even though parts of the set-up were refused.
  EXPECT_EQ(registry.GetGUISystem(), system);

  // Without its "Dialog" group a dialog cannot open.
  Window("Ask", true, 1);
  system->OpenMenu("Ask", true);
  EXPECT_EQ(system->GetWindowCount(), 0);
  EXPECT_TRUE(log.Contains("the window Ask cannot open: the menu has no \"Dialog\" group"));
}

TEST_F(MenuSystemTest, SetUpFindsTheMenusOwnGroupsAndPublishesItself) {
  // The groups are made directly below the menu, where the system looks for them.
  for (const char* name : {"Dialog", "TRC", "Background"})
    ASSERT_NE(menu->CreateChildGeom(name, ZWINGROUP::kClassConstant, 0), nullptr);
  ZGROUP* templates = MakeGroup("templates", root);
  system->m_TemplateGroup = Ref(templates);
  test::ScopedLogCapture log;
  system->OnInit();
  EXPECT_FALSE(log.Contains("Dialog"));
  EXPECT_FALSE(log.Contains("Background"));
  // No font group was given, so this complaint is expected and shows that the log was being
  // captured during the set-up.
  EXPECT_TRUE(log.Contains("its font group is missing"));
  std::int32_t value = 0;
  // CopyValue returns the number of bytes it copied, so 4 means the value is there and has the
  // size of a 32-bit reference.
  EXPECT_TRUE(levelValues.CopyValue(&value, 4, "rMenu", 0) == 4 && ZGEOMREF(value) == Ref(menu));
  EXPECT_TRUE(levelValues.CopyValue(&value, 4, "rResourceGroup", 0) == 4 && ZGEOMREF(value) == Ref(templates));
  // The templates are stock to be lent out, so their group is hidden and does not show as part of
  // the scene.
  EXPECT_NE(templates->GetBaseGeom()->GetFlags() & kGeomHidden, 0u);
}

TEST_F(MenuSystemTest, CoveredLevelsDarkenWithAnOverlayFromTheTemplates) {
  const auto group = [](const char* name, ZGROUP* parent) {
    return static_cast<ZWINGROUP*>(parent->CreateChildGeom(name, ZWINGROUP::kClassConstant, 0));
  };
  ZGROUP* templates = MakeGroup("templates", root);
  // The set-up draws on these groups by name, along with "Groups" and "Frames" below.
  for (const char* pool : {"LineObjs", "Buttons", "Sliders", "Graphic", "ButtonGraphic"}) group(pool, templates);
  ZWINGROUP* groups = group("Groups", templates);
  for (const char* name : {"g0", "g1", "g2"}) group(name, groups);
  ZWINGROUP* frames = group("Frames", templates);
  ASSERT_NE(frames->CreateChildGeom("MenuOverlay1", ZFRAME::kClassConstant, 0), nullptr);
  ZGROUP* fonts = MakeGroup("fonts", root);
  for (const char* name : {"Header", "Menu", "Text"})
    ASSERT_NE(fonts->CreateChildGeom(name, testing_text::kTableFontConstant, 0), nullptr);
  ZWINGROUP* dialogs = group("Dialog", menu);
  group("Background", menu);
  system->m_TemplateGroup = Ref(templates);
  system->m_FontGroup = Ref(fonts);
  // The references have to be set before this call, which takes the templates and fonts from them.
  system->OnInit();

  FakeWindow* main = Window("Main");
  FakeWindow* ask = Window("Ask", true, 1);
  system->OpenMenu("Main", true);
  system->OpenWindow("Ask", true, false);
  // Each level shows in a group lent from "Groups" below its own scene group.
  ASSERT_NE(main->shownIn, nullptr);
  ASSERT_NE(ask->shownIn, nullptr);
  EXPECT_EQ(main->shownIn->GetBaseGeom()->GetParent(), menu->GetBaseGeom());
  // The dialog's level hangs below the "Dialog" group, while the menu's own level hangs directly
  // below the menu.
  EXPECT_EQ(ask->shownIn->GetBaseGeom()->GetParent(), dialogs->GetBaseGeom());
  // The menu level, covered by the dialog, is darkened over the whole screen.
  ZFRAME* overlay = system->GetOverlay(ZXMLGUISystem::kLevelMenu);
  // The overlay belongs to the level that is covered, not to the dialog that covers it.
  ASSERT_NE(overlay, nullptr);
  EXPECT_STREQ(overlay->GetName(), "MenuOverlay1");
  EXPECT_EQ(overlay->GetBaseGeom()->GetParent(), main->shownIn->GetBaseGeom());
  // The frame was moved out of its pool and not copied, so the pool is empty while the overlay is
  // in use.
  EXPECT_EQ(frames->GetFirstChild(), nullptr);

  system->CloseWindow(false);
  EXPECT_EQ(system->GetOverlay(ZXMLGUISystem::kLevelMenu), nullptr);
  // Closing the dialog gives the same frame back to the pool, ready for the next dialog.
  EXPECT_EQ(overlay->GetBaseGeom()->GetParent(), frames->GetBaseGeom());
}

}  // namespace
}  // namespace vq
