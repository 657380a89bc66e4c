// The window manager: keys to the focus, listeners and bubbling, the pointer's press, hover,
// release and click, picking through cameras, the pointer's limits, the "UseMouse" setting,
// focus changes with their saved alphas, the window stack and the camera clear.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/geomsbase/kinds/ZCAMERA.h"
#include "engine/geomsbase/services/ZSceneServices.h"
#include "engine/serializerlib/ZPackedInput.h"
#include "engine/serializerlib/ZPackedItemReader.h"
#include "engine/serializerlib/ZPackedOutput.h"
#include "engine/system/config/CConfiguration.h"
#include "engine/system/input/ZActionManager.h"
#include "engine/system/input/ZInputDevice.h"
#include "engine/system/input/ZSysInput.h"
#include "engine/system/interface/ZSysInterface.h"
#include "engine/zstdlib/containers/CCom.h"
#include "engine/zwindows/ZWindowClasses.h"
#include "engine/zwindows/controls/ZBUTTON.h"
#include "engine/zwindows/controls/ZCONTROL.h"
#include "engine/zwindows/manager/ZWINDOWS.h"
#include "engine/zwindows/manager/ZWindowEvent.h"
#include "engine/zwindows/objects/ZWINOBJ.h"
#include "tests/engine/geomsbase/SceneTestFixtures.h"
#include "tests/engine/serializerlib/PackedPath.h"
#include "tests/engine/zstdlib/streams/StreamTestUtil.h"
#include "tests/support/VqTestSupport.h"

namespace vq {
namespace {

// Everything the test controls and listeners hear, in order, as "<name>:<what>".
std::vector<std::string> g_Heard;

std::string EventText(const ZWindowEvent& r) {
  auto name = [](std::uint64_t ref) {
    ZGEOM* g = GetGeomFromRef(ZGEOMREF(ref));
    return std::string(g ? g->GetName() : "0");
  };
  switch (std::uint32_t(r.kind)) {
    case kWinEventKeyDown: return "down " + std::to_string(r.data1);
    case kWinEventKeyUp: return "up " + std::to_string(r.data1);
    case kWinEventFocusGained: return "gained from " + name(r.data1);
    case kWinEventFocusLost: return "lost to " + name(r.data1);
    case kWinEventFocusChanged: return "focus " + name(r.data1) + ">" + name(r.data2);
    case kWinEventWindowActivated: return "activated " + name(r.data1) + " " + std::to_string(r.data2);
    case kWinEventWindowDeactivated: return "deactivated " + name(r.data1) + " " + std::to_string(r.data2);
    case kWinEventClick:
    case kWinEventDrag: {
      char text[64];
      std::snprintf(text, sizeof text, "%s %g,%g", r.kind == kWinEventClick ? "click" : "drag",
                    double(ZWindowEvent::ToFloat(r.data1)), double(ZWindowEvent::ToFloat(r.data2)));
      return text;
    }
    default: return "kind " + std::to_string(r.kind);
  }
}

// A control that records the pointer operations and the events it hears instead of acting on
// them, and handles the kinds of its mask.
class TestControl : public ZCONTROL {
  VQ_GEOM_CLASS(TestControl)

 public:
  static constexpr std::int32_t kClassConstant = 0x7E100130;

  void OnCancel() override { Note("cancel"); }
  void OnHover(bool afterRelease) override { Note(afterRelease ? "hover 1" : "hover 0"); }
  void OnPress(bool first) override { Note(first ? "press 1" : "press 0"); }
  void OnRelease() override { Note("release"); }
  ZCONTROL* FindNextFocus(int direction) override {
    Note("next " + std::to_string(direction));
    return ZCONTROL::AsControl(GetGeomFromRef(next));
  }
  bool HandleInput(ZWindowEvent& record) override {
    Note(EventText(record));
    return (std::uint32_t(record.kind) & handles) != 0;
  }
  void Note(const std::string& what) { g_Heard.push_back(std::string(GetName()) + ":" + what); }

  std::uint32_t handles = 0;
  ZGEOMREF next = 0;
};

ZGeomClassEntry s_TestControl(TestControl::kClassConstant,
                              ZGeomClassInfo("TestWinControl", sizeof(TestControl), "ZCONTROL",
                                             TestControl::kClassConstant),
                              &CreateGeomOfClass<TestControl>);
ZGeomClassEntry& TestControl::StaticClassEntry() { return s_TestControl; }

constexpr std::int32_t kCameraConstant = 0x400003;

// A system interface with a screen of 320 x 200 and user settings the test writes.
class ScreenSystem : public ZSysInterface {
 public:
  ScreenSystem() : ZSysInterface(nullptr) {
    m_iWidth = 320;
    m_iHeight = 200;
  }
  CConfiguration* GetConfiguration() override { return &settings; }
  CConfiguration settings{*this};
};

class WindowsTest : public test::SceneTest {
 protected:
  WindowsTest() : test::SceneTest(test::RoomSceneSizes()) {
    LinkWindowClasses();
    g_Heard.clear();
    scene->SetLevelValues(&levelValues);
    scene->SetLevelIntLookup(
        [this](const char* name, std::int32_t& value) { return levelValues.CopyValue(&value, 4, name, 0) == 4; });
    root = MakeRoot();
    input.AddDevice(std::make_unique<ZKeyboardDevice>());
    input.AddDevice(std::make_unique<ZMouseDevice>());
    input.SetClock([](void* self) { return static_cast<WindowsTest*>(self)->now; }, this);
    previousManager = g_pActionManager;
    g_pActionManager = nullptr;
    ZWINDOWS::RequestCameraSwitch(-1);
  }
  // The geoms go first: the manager's destructor still reads the level values.
  ~WindowsTest() override {
    buffer.reset();
    g_pActionManager = previousManager;
  }

  // The manager with its camera (full screen, priority 0) and pointer, initialised.
  ZWINDOWS* MakeManager(const char* useMouse = "1") {
    camera = static_cast<ZCAMERA*>(root->CreateChildGeom("camera", kCameraConstant, 0));
    windows = static_cast<ZWINDOWS*>(root->CreateChildGeom("windows", ZWINDOWS::kClassConstant, 0));
    pointer = static_cast<ZWINOBJ*>(windows->CreateChildGeom("pointer", ZWINOBJ::kClassConstant, 0));
    EXPECT_TRUE(camera && windows && pointer);
    windows->m_Camera = Ref(camera);
    windows->AddCamera(camera);
    windows->m_Pointer = Ref(pointer);
    sys.settings.SetString("UseMouse", useMouse);
    scene->SetInitStageCount(1);
    EXPECT_TRUE(windows->RunInitStages());
    return windows;
  }
  TestControl* MakeControl(const char* name, ZGROUP* parent) {
    return static_cast<TestControl*>(parent->CreateChildGeom(name, TestControl::kClassConstant, 0));
  }
  ZWINGROUP* MakeGroup(const char* name, ZGROUP* parent) {
    return static_cast<ZWINGROUP*>(parent->CreateChildGeom(name, ZWINGROUP::kClassConstant, 0));
  }
  // A w x h box whose left-top corner sits at (x, y) of the parent, hit-testable.
  ZWINOBJ* MakeBox(const char* name, ZGROUP* parent, float x, float y, float w, float h, float depth = 1.0f) {
    ZWINOBJ* obj = static_cast<ZWINOBJ*>(parent->CreateChildGeom(name, ZWINOBJ::kClassConstant, 0));
    EXPECT_TRUE(obj->AllocSprites(1, 1));
    primsprite::ZSprite2DRecord& s = obj->m_pSprites[0];
    s.position = ZVec3{w / 2, -h / 2, 0.0f};
    s.width = w;
    s.height = h;
    obj->m_pBlocks[0].count = 1;
    obj->m_pBlocks[0].records = obj->m_pSprites;
    obj->UpdateBounds();
    obj->SetPosition(x, y, depth);
    obj->SetStateMask(0x01);
    return obj;
  }
  void Mouse(float dx, float dy, bool button) {
    ZInputDevice& mouse = *input.GetDevice(1);
    now += 20;
    mouse.AddAxisChange(0, dx);
    mouse.AddAxisChange(1, dy);
    mouse.SetControlState(0, button ? 1 : 0, now);
  }
  // One frame with the mouse moved by (dx, dy) and its button as given; what was heard.
  std::vector<std::string> Frame(float dx = 0, float dy = 0, bool button = false) {
    Mouse(dx, dy, button);
    g_Heard.clear();
    windows->OnFrameUpdate();
    return g_Heard;
  }

  ScreenSystem sys;
  ZSysInput input;
  ZActionManager* previousManager = nullptr;
  std::int32_t now = 5000;
  CCom levelValues;
  ZGROUP* root = nullptr;
  ZCAMERA* camera = nullptr;
  ZWINDOWS* windows = nullptr;
  ZWINOBJ* pointer = nullptr;
};

using Heard = std::vector<std::string>;

TEST_F(WindowsTest, ManagerIsTheScenesRWindowsWhileItLives) {
  MakeManager();
  std::int32_t value = 0;
  ASSERT_TRUE(FindSceneServices()->FindLevelInt("rWindows", value));
  EXPECT_EQ(ZGEOMREF(value), Ref(windows));
  EXPECT_EQ(windows->GetWindowManager(), windows);
  EXPECT_EQ(camera->GetRenderRoot(), windows);
  EXPECT_EQ(camera->GetBaseGeom()->m_Flags & 0x210000u, 0x210000u);
  ZGEOM::DeleteGeom(windows);
  EXPECT_FALSE(FindSceneServices()->FindLevelInt("rWindows", value));
}

// Holding return over several frames: the focus hears one key-down and, on release, one key-up.
TEST_F(WindowsTest, HeldReturnGivesOneKeyDownAndOneKeyUp) {
  ZActionManager bindings(true);
  g_pActionManager = &bindings;
  MakeManager();
  TestControl* button = MakeControl("button", windows);
  windows->SetFocus(button);
  ZInputDevice& keyboard = *input.GetDevice(0);
  const int ret = keyboard.FindControl("return");
  keyboard.SetControlState(ret, 1, now);
  EXPECT_EQ(Frame(), (Heard{"button:down 127"}));
  EXPECT_EQ(Frame(), Heard{});
  EXPECT_EQ(Frame(), Heard{});
  keyboard.SetControlState(ret, 0, now);
  EXPECT_EQ(Frame(), (Heard{"button:up 127"}));
  EXPECT_EQ(Frame(), Heard{});
}

// Text entry: while a listener exists and a control has the focus, the keyboard's own events
// reach the focus as key events too; otherwise the keyboard is not listened to.
TEST_F(WindowsTest, KeyboardEventsReachTheFocusWhileAListenerAndAFocusExist) {
  MakeManager();
  TestControl* edit = MakeControl("edit", windows);
  ZInputDevice& keyboard = *input.GetDevice(0);
  Frame();
  EXPECT_FALSE(keyboard.HasTextHook());
  windows->SetFocus(edit);
  Frame();
  EXPECT_FALSE(keyboard.HasTextHook()) << "no listener yet";
  windows->AddListener(kWinEventKeyDown, 0, edit, 0.0f, false);
  Frame();
  ASSERT_TRUE(keyboard.HasTextHook());
  keyboard.DeliverText('a', 0x200);
  keyboard.DeliverText('a', 0);
  // The listener hears it first, then (unhandled) the focus as the target.
  EXPECT_EQ(Frame(), (Heard{"edit:down 97", "edit:down 97", "edit:up 97"}));
  windows->SetFocus(nullptr);
  Frame();
  EXPECT_FALSE(keyboard.HasTextHook());
}

// Listeners hear an event first, in ascending priority; one that handles it stops it. An
// unhandled targeted event bubbles from the target up its window groups until one handles it;
// a broadcast never reaches a target.
TEST_F(WindowsTest, ListenersInPriorityOrderThenBubblingButNeverForBroadcasts) {
  MakeManager();
  TestControl* panel = MakeControl("panel", windows);
  TestControl* button = MakeControl("button", panel);
  TestControl* late = MakeControl("late", windows);
  TestControl* early = MakeControl("early", windows);
  TestControl* filtered = MakeControl("filtered", windows);
  windows->AddListener(kWinEventKeyDown | kWinEventFocusChanged, 0, late, 10.0f, false);
  windows->AddListener(kWinEventKeyDown | kWinEventFocusChanged, 0, early, -2.0f, false);
  windows->AddListener(kWinEventKeyDown, 134, filtered, 0.0f, true);
  panel->handles = kWinEventKeyDown;

  g_Heard.clear();
  EXPECT_TRUE(windows->SendEvent(kWinEventKeyDown, 127, 0, button));
  EXPECT_EQ(g_Heard, (Heard{"early:down 127", "late:down 127", "button:down 127", "panel:down 127"}));

  g_Heard.clear();
  EXPECT_TRUE(windows->SendEvent(kWinEventKeyDown, 134, 0, button));
  EXPECT_EQ(g_Heard, (Heard{"early:down 134", "filtered:down 134", "late:down 134", "button:down 134",
                            "panel:down 134"}));

  early->handles = kWinEventKeyDown;
  g_Heard.clear();
  EXPECT_TRUE(windows->SendEvent(kWinEventKeyDown, 127, 0, button));
  EXPECT_EQ(g_Heard, (Heard{"early:down 127"}));

  g_Heard.clear();
  EXPECT_FALSE(windows->SendEvent(kWinEventFocusChanged, Ref(button), Ref(panel), button));
  EXPECT_EQ(g_Heard, (Heard{"early:focus button>panel", "late:focus button>panel"}));

  // Removing the listener's bit leaves the others.
  windows->RemoveListener(kWinEventKeyDown, 0, early);
  g_Heard.clear();
  windows->SendEvent(kWinEventKeyDown, 127, 0, nullptr);
  EXPECT_EQ(g_Heard, (Heard{"late:down 127"}));
}

// The pointer over a control hovers it; pressing and releasing on it gives release, hover and
// the click at the pointer; pressing on it and releasing outside cancels it and sends no click.
TEST_F(WindowsTest, PressAndReleaseOnAControlClicksAndReleasingOutsideCancels) {
  MakeManager();
  TestControl* button = MakeControl("button", windows);
  MakeBox("face", button, 100, 50, 40, 20);

  EXPECT_EQ(Frame(110, 60), (Heard{"button:hover 0"}));
  EXPECT_EQ(windows->GetHover(), Ref(button));
  EXPECT_EQ(Frame(0, 0, true), (Heard{"button:press 1"}));
  EXPECT_EQ(windows->GetPressed(), Ref(button));
  EXPECT_EQ(Frame(2, 1, true), (Heard{"button:drag 110,60", "button:press 0"}));
  // The pressed control hears where the pointer is on every frame it stays pressed, the frame
  // of the release too.
  EXPECT_EQ(Frame(0, 0, false),
            (Heard{"button:drag 112,61", "button:release", "button:hover 1", "button:click 112,61"}));
  EXPECT_EQ(windows->GetPressed(), 0u);

  EXPECT_EQ(Frame(0, 0, true), (Heard{"button:press 1"}));
  EXPECT_EQ(Frame(100, 0, true), (Heard{"button:drag 112,61", "button:cancel"}));
  EXPECT_EQ(windows->GetHover(), 0u);
  EXPECT_EQ(windows->GetPressed(), Ref(button)) << "still pressed while the button is down";
  EXPECT_EQ(Frame(0, 0, false), (Heard{"button:drag 212,61", "button:cancel"}));
  EXPECT_EQ(windows->GetPressed(), 0u);
  EXPECT_EQ(Frame(), Heard{});
}

// A pressed control deleted under the pointer is simply gone: nothing is sent to it.
TEST_F(WindowsTest, DeletingThePressedOrFocusedControlIsSafe) {
  MakeManager();
  TestControl* button = MakeControl("button", windows);
  MakeBox("face", button, 100, 50, 40, 20);
  TestControl* other = MakeControl("other", windows);
  Frame(110, 60);
  Frame(0, 0, true);
  windows->SetFocus(button);
  ZGEOM::DeleteGeom(button);
  EXPECT_EQ(Frame(0, 0, true), Heard{});
  EXPECT_EQ(Frame(0, 0, false), Heard{});
  EXPECT_EQ(windows->GetPressed(), 0u);
  // The deleted focus hears nothing more; the focus passes on from none.
  EXPECT_EQ(windows->GetFocus(), nullptr);
  g_Heard.clear();
  windows->SetFocus(other);
  EXPECT_EQ(g_Heard, (Heard{"other:gained from 0"}));
}

// The position is clamped to the screen and the pointer geom stays 4 pixels inside the right
// and bottom edges, on whole pixels.
TEST_F(WindowsTest, PointerStaysOnTheScreen) {
  MakeManager();
  const struct {
    float x, y;
    float mouseX, mouseY;
    float pointerX, pointerY;
  } kCases[] = {
      {10.4f, 20.6f, 10.4f, 20.6f, 10, 21},
      {-50, -3, 0, 0, 0, 0},
      {319.0f, 190.0f, 319.0f, 190.0f, 316, 190},
      {5000, 5000, 320, 200, 316, 196},
      {200, 199.5f, 200, 199.5f, 200, 196},
      {std::nanf(""), 50, 0, 50, 0, 50},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
    windows->PickAt(ZVec2{c.x, c.y});
    EXPECT_EQ(windows->GetMousePos().x, c.mouseX);
    EXPECT_EQ(windows->GetMousePos().y, c.mouseY);
    ZVec3 p;
    pointer->GetBaseGeom()->GetPosition(p);
    EXPECT_EQ(p.x, c.pointerX);
    EXPECT_EQ(p.y, c.pointerY);
    EXPECT_EQ(p.z, 1.0f);
  }
  // Movement through the mouse device is scaled by the speed and clamped the same way.
  windows->SetMouseSpeed(2.0f);
  Frame(-1000, 1000);
  EXPECT_EQ(windows->GetMousePos().x, 0.0f);
  EXPECT_EQ(windows->GetMousePos().y, 200.0f);
  Frame(30, -50);
  EXPECT_EQ(windows->GetMousePos().x, 60.0f);
  EXPECT_EQ(windows->GetMousePos().y, 100.0f);
}

TEST_F(WindowsTest, UseMouseOffHidesThePointerAndPicksNothing) {
  MakeManager("0");
  TestControl* button = MakeControl("button", windows);
  MakeBox("face", button, 100, 50, 40, 20);
  EXPECT_FALSE(windows->IsMouseEnabled());
  EXPECT_TRUE(pointer->GetBaseGeom()->m_Flags & kGeomHidden);
  EXPECT_EQ(Frame(110, 60), Heard{});
  EXPECT_EQ(Frame(0, 0, true), Heard{});
  EXPECT_EQ(windows->GetLastPick(), 0u);
  EXPECT_EQ(windows->GetHover(), 0u);

  windows->SetMouseEnabled(true);
  EXPECT_FALSE(pointer->GetBaseGeom()->m_Flags & kGeomHidden);
  EXPECT_EQ(Frame(110, 60), (Heard{"button:hover 0"}));
}

// Cameras are kept in descending priority; each picks in its own tree where its viewport holds
// the point, and the highest-priority camera with a hit wins.
TEST_F(WindowsTest, HighestPriorityCameraWithAHitWins) {
  MakeManager();
  ZWINOBJ* low = MakeBox("low", windows, 0, 0, 100, 100);
  ZWINGROUP* overlay = MakeGroup("overlay", root);
  ZWINOBJ* high = MakeBox("high", overlay, 0, 0, 50, 50);
  ZCAMERA* second = static_cast<ZCAMERA*>(root->CreateChildGeom("second", kCameraConstant, 0));
  second->SetRenderRoot(Ref(overlay));
  second->m_lRenderPriority = 5;
  ZCAMERA* third = static_cast<ZCAMERA*>(root->CreateChildGeom("third", kCameraConstant, 0));
  third->SetRenderRoot(Ref(overlay));
  third->m_lRenderPriority = -5;
  third->SetViewRect(0.5f, 0.0f, 0.5f, 1.0f);
  windows->AddCamera(second);
  windows->AddCamera(third);
  windows->AddCamera(second);
  EXPECT_EQ(windows->GetCameras(), (std::vector<ZGEOMREF>{Ref(second), Ref(camera), Ref(third)}));

  const struct {
    float x, y;
    const ZGEOM* hit;
  } kCases[] = {
      {10, 10, high},     // both trees hit: the priority-5 camera's
      {70, 70, low},      // only the manager's tree
      {170, 10, high},    // the right half: the third camera (overlay moved by its viewport) and the second
      {250, 150, nullptr},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
    EXPECT_EQ(windows->PickAt(ZVec2{c.x, c.y}), Ref(c.hit));
  }
  windows->RemoveCamera(Ref(second));
  EXPECT_EQ(windows->PickAt(ZVec2{10, 10}), Ref(low));
  EXPECT_EQ(windows->PickAt(ZVec2{170, 10}), Ref(high)) << "the third camera's viewport starts at 160";
}

// A focus change: the old focus hears 64, the new one 32, listeners the broadcast; the alphas
// of the new focus's pulsing objects (at most 8) are saved and come back when it loses the
// focus.
TEST_F(WindowsTest, FocusChangeRestoresThePulsingAlphas) {
  MakeManager();
  TestControl* first = MakeControl("first", windows);
  TestControl* second = MakeControl("second", windows);
  TestControl* watcher = MakeControl("watcher", windows);
  windows->AddListener(kWinEventFocusChanged, 0, watcher, 0.0f, false);
  std::vector<ZWINOBJ*> objs;
  for (int i = 0; i < 9; ++i) {
    ZWINOBJ* obj = MakeBox(("glow" + std::to_string(i)).c_str(), first, 0, 0, 4, 4);
    obj->m_nWinFlags |= kWinObjPulses;
    obj->SetAlpha(std::uint8_t(100 + i));
    objs.push_back(obj);
  }
  ZWINOBJ* steady = MakeBox("steady", first, 0, 0, 4, 4);
  steady->SetAlpha(30);

  g_Heard.clear();
  windows->SetFocus(first);
  EXPECT_EQ(g_Heard, (Heard{"first:gained from 0", "watcher:focus 0>first"}));
  EXPECT_EQ(windows->m_nSavedAlphas, 8);
  for (ZWINOBJ* obj : objs) obj->SetAlpha(77);
  steady->SetAlpha(77);

  g_Heard.clear();
  windows->SetFocus(second);
  EXPECT_EQ(g_Heard, (Heard{"first:lost to second", "second:gained from first", "watcher:focus first>second"}));
  for (int i = 0; i < 8; ++i) EXPECT_EQ(objs[std::size_t(i)]->m_nAlpha, 100 + i) << i;
  EXPECT_EQ(objs[8]->m_nAlpha, 77) << "only 8 are saved";
  EXPECT_EQ(steady->m_nAlpha, 77) << "not a pulsing object";

  g_Heard.clear();
  windows->SetFocus(second);
  EXPECT_EQ(g_Heard, Heard{}) << "no change, no events";

  // Releasing with moveNext hands the focus to the control's next candidate; without, it is
  // cleared.
  second->next = Ref(first);
  g_Heard.clear();
  windows->ReleaseFocus(second, true);
  EXPECT_EQ(windows->GetFocus(), first);
  EXPECT_EQ(g_Heard, (Heard{"second:next 0", "second:lost to first", "first:gained from second",
                            "watcher:focus second>first"}));
  g_Heard.clear();
  windows->ReleaseFocus(second, false);
  EXPECT_EQ(g_Heard, Heard{}) << "not the focus";
  windows->ReleaseFocus(first, false);
  EXPECT_EQ(windows->GetFocus(), nullptr);
  EXPECT_EQ(g_Heard, (Heard{"first:lost to 0", "watcher:focus 0>0"}));
}

TEST_F(WindowsTest, PulseAlphaRunsFrom250To50) {
  const struct {
    float phase;
    int alpha;
  } kCases[] = {{0.0f, 250}, {0.5f, 150}, {1.0f, 50}, {1.75f, 200}, {1.999f, 249}};
  for (const auto& c : kCases) EXPECT_EQ(ZWINDOWS::PulseAlpha(c.phase), c.alpha) << c.phase;
}

// A focused button's pulsing objects follow the pulse in real time (the bright half twice as
// fast); another control's do not; switching the pulse off leaves them at 254, and the focus
// moving on gives them their own alphas back.
TEST_F(WindowsTest, FocusedButtonPulses) {
  MakeManager();
  ZGEOM* button = windows->CreateChildGeom("button", ZBUTTON::kClassConstant, 0);
  TestControl* plain = MakeControl("plain", windows);
  ZWINOBJ* glow = MakeBox("glow", static_cast<ZGROUP*>(button), 0, 0, 4, 4);
  ZWINOBJ* plainGlow = MakeBox("plainGlow", plain, 0, 0, 4, 4);
  for (ZWINOBJ* obj : {glow, plainGlow}) {
    obj->m_nWinFlags |= kWinObjPulses;
    obj->SetAlpha(180);
  }
  sys.Timer().m_lPrevFrameTime = 0;
  sys.Timer().m_lFrameTime = 128;  // 1/8 s a frame: the phase moves by 1/4
  windows->SetFocus(plain);
  Frame();
  EXPECT_EQ(plainGlow->m_nAlpha, 180) << "only buttons and sliders pulse";

  windows->SetFocus(button);
  std::vector<int> alphas;
  for (int i = 0; i < 6; ++i) {
    Frame();
    alphas.push_back(glow->m_nAlpha);
  }
  EXPECT_EQ(alphas, (std::vector<int>{150, 250, 200, 150, 100, 50}));
  windows->SetPulse(false);
  EXPECT_EQ(glow->m_nAlpha, 254);
  Frame();
  EXPECT_EQ(glow->m_nAlpha, 254);
  windows->SetFocus(plain);
  EXPECT_EQ(glow->m_nAlpha, 180);
}

// Push and pop send the deactivate/activate pairs; entries are never removed, and deleted
// windows are skipped.
TEST_F(WindowsTest, WindowStackSendsItsEventPairs) {
  MakeManager();
  TestControl* a = MakeControl("a", windows);
  TestControl* b = MakeControl("b", windows);
  TestControl* c = MakeControl("c", windows);
  g_Heard.clear();
  windows->PushWindow(a);
  windows->PushWindow(b);
  EXPECT_EQ(g_Heard, (Heard{"a:activated 0 1", "a:deactivated b 0", "b:activated a 1"}));
  g_Heard.clear();
  windows->PopWindow();
  EXPECT_EQ(g_Heard, (Heard{"b:deactivated a 1", "a:activated b 0"}));
  EXPECT_EQ(windows->GetWindowStack(), (std::vector<ZGEOMREF>{Ref(b), Ref(a)}));

  windows->PushWindow(c);
  ZGEOM::DeleteGeom(c);
  g_Heard.clear();
  windows->PopWindow();
  EXPECT_EQ(g_Heard, (Heard{"b:deactivated a 1", "a:activated b 0"}));

  // Only a window may be pushed by reference.
  g_Heard.clear();
  windows->PushWindowByRef(Ref(a));
  EXPECT_EQ(g_Heard, Heard{});
  EXPECT_EQ(windows->GetWindowStack().size(), 3u);
}

// The process-wide camera switch request is taken once, at the next frame.
TEST_F(WindowsTest, CameraSwitchRequestIsAppliedOnce) {
  MakeManager();
  ZWINDOWS::RequestCameraSwitch(0);
  Frame();
  EXPECT_FALSE(windows->m_bCameraActive);
  EXPECT_FALSE(camera->IsActive());
  camera->Activate();
  Frame();
  EXPECT_TRUE(camera->IsActive()) << "the request was used up";
  ZWINDOWS::RequestCameraSwitch(1);
  camera->Deactivate();
  Frame();
  EXPECT_TRUE(windows->m_bCameraActive);
  EXPECT_TRUE(camera->IsActive());
}

// A manager whose camera is missing is bad scene data: it says so and picks nothing, and
// everything else goes on.
TEST_F(WindowsTest, ManagerWithoutACameraPicksNothing) {
  test::ScopedLogCapture log;
  ZWINDOWS* w = static_cast<ZWINDOWS*>(root->CreateChildGeom("windows", ZWINDOWS::kClassConstant, 0));
  MakeBox("box", w, 0, 0, 50, 50);
  scene->SetInitStageCount(1);
  ASSERT_TRUE(w->RunInitStages());
  EXPECT_TRUE(log.Contains("no camera draws it"));
  EXPECT_EQ(w->PickAt(ZVec2{10, 10}), 0u);
  TestControl* c = MakeControl("c", w);
  g_Heard.clear();
  w->SetFocus(c);
  EXPECT_EQ(g_Heard, (Heard{"c:gained from 0"}));
}

// The scene file's values: pointer, clear mode and no-clear flag, then the camera (which becomes
// a pick camera when it is one) and the attached geom.
TEST_F(WindowsTest, SceneValuesRoundTrip) {
  MakeManager();
  ZWINOBJ* attached = MakeBox("attached", windows, 0, 0, 1, 1);
  windows->m_bNoClear = true;
  windows->m_bCameraClearMode = true;
  windows->m_Attached = Ref(attached);
  auto save = [](ZWINDOWS* w) {
    test::VectorSink sink;
    ZPackedOutput out(&sink, nullptr, 1 | 2 | 8, 0, 0);
    out.BeginField(out.GetKeyId("Object"), kFieldObject);
    out.SerializeObject(*w);
    out.EndField(kFieldObject);
    EXPECT_TRUE(out.Finish());
    return sink.bytes;
  };
  auto load = [](ZWINDOWS* w, const std::vector<std::uint8_t>& bytes) {
    test::VectorSource src(bytes);
    ZPackedInput in(&src, nullptr);
    in.BeginField(in.GetKeyId("Object"), kFieldObject);
    in.SerializeObject(*w);
    in.EndField(kFieldObject);
    return in.Finish();
  };
  const std::vector<std::uint8_t> bytes = save(windows);
  ZWINDOWS* copy = static_cast<ZWINDOWS*>(root->CreateChildGeom("copy", ZWINDOWS::kClassConstant, 0));
  ASSERT_TRUE(load(copy, bytes));
  EXPECT_EQ(copy->m_Pointer, Ref(pointer));
  EXPECT_TRUE(copy->m_bNoClear);
  EXPECT_TRUE(copy->m_bCameraClearMode);
  EXPECT_EQ(copy->m_Camera, Ref(camera));
  EXPECT_EQ(copy->GetCameras(), (std::vector<ZGEOMREF>{Ref(camera)}));
  EXPECT_EQ(copy->GetAttached(), attached);

  // A camera value that names no camera is refused as a pick camera.
  windows->m_Camera = Ref(attached);
  test::ScopedLogCapture log;
  ZWINDOWS* third = static_cast<ZWINDOWS*>(root->CreateChildGeom("third", ZWINDOWS::kClassConstant, 0));
  ASSERT_TRUE(load(third, save(windows)));
  EXPECT_TRUE(third->GetCameras().empty());
  EXPECT_TRUE(log.Contains("is not a camera"));
}

// A scene file names the manager's pointer and camera by their paths: that camera becomes the
// manager's camera and its pick camera; a path to a geom that is no camera is refused, and one
// that names no geom is taken but leaves nothing to pick through.
TEST_F(WindowsTest, SceneFileNamesThePointerAndCameraByTheirPaths) {
  camera = static_cast<ZCAMERA*>(root->CreateChildGeom("camera", kCameraConstant, 0));
  ZWINDOWS* w = static_cast<ZWINDOWS*>(root->CreateChildGeom("windows", ZWINDOWS::kClassConstant, 0));
  MakeBox("box", w, 0, 0, 1, 1);
  test::VectorSink sink;
  ZPackedOutput keys(&sink, nullptr, 1 | 2 | 8, 0, 0);
  const auto path = test::PackedPath;
  EXPECT_FALSE(w->SetSceneArray(keys, keys.GetKeyId("Pointer"), path("camera")));
  EXPECT_EQ(w->m_Camera, 0u);
  ASSERT_TRUE(w->SetSceneArray(keys, keys.GetKeyId("m_Pointer"), path("windows/box")));
  EXPECT_EQ(w->m_Pointer, Ref(w->FindByPath("box")));
  EXPECT_EQ(w->m_Camera, 0u);
  ASSERT_TRUE(w->SetSceneArray(keys, keys.GetKeyId("Camera"), path("camera")));
  EXPECT_EQ(w->m_Camera, Ref(camera));
  EXPECT_EQ(w->GetCameras(), (std::vector<ZGEOMREF>{Ref(camera)}));

  test::ScopedLogCapture log;
  ZWINDOWS* other = static_cast<ZWINDOWS*>(root->CreateChildGeom("other", ZWINDOWS::kClassConstant, 0));
  ASSERT_TRUE(other->SetSceneArray(keys, keys.GetKeyId("Camera"), path("windows/box")));
  EXPECT_TRUE(other->GetCameras().empty());
  EXPECT_TRUE(log.Contains("is not a camera"));
  ASSERT_TRUE(other->SetSceneArray(keys, keys.GetKeyId("Camera"), path("nothing")));
  EXPECT_TRUE(log.Contains("no geom \"nothing\""));
  EXPECT_TRUE(other->GetCameras().empty());
  EXPECT_TRUE(keys.Finish());
}

TEST_F(WindowsTest, ClearModeFollowsNoClear) {
  MakeManager();
  EXPECT_EQ(camera->m_lViewMode, 5);
  EXPECT_TRUE(camera->m_lCameraFlags & 0x8000u);
  EXPECT_FALSE(windows->SetNoClear(true));
  EXPECT_EQ(camera->m_lViewMode, 0);
  EXPECT_FALSE(camera->m_lCameraFlags & 0x8000u);
  EXPECT_TRUE(windows->SetNoClear(false));
  windows->ApplyCameraClear(false);
  EXPECT_EQ(camera->m_lViewMode, 5);
  EXPECT_FALSE(camera->m_lCameraFlags & 0x8000u);
  windows->SetClearColorRGB(0x12, 0x34, 0x56);
  EXPECT_EQ(camera->m_lClearColor, 0x123456u);
}

}  // namespace
}  // namespace vq
