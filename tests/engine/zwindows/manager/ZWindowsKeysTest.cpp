// The window system's input keys: the default bindings polled into key codes, one event per
// change of state, the queue of five, the key state query and the keyboard device's events.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "engine/system/input/ZActionManager.h"
#include "engine/system/input/ZInputDevice.h"
#include "engine/system/input/ZSysInput.h"
#include "engine/zwindows/manager/ZWindowsKeys.h"

namespace vq::test {
namespace {

constexpr int kKeyboard = 0;
constexpr int kMouse = 1;

// A keyboard and a mouse on a clock the test moves, and an action manager from the registered
// default scripts or the test's own.
class WindowsKeysTest : public ::testing::Test {
 protected:
  WindowsKeysTest() {
    input.AddDevice(std::make_unique<ZKeyboardDevice>());
    input.AddDevice(std::make_unique<ZMouseDevice>());
    input.SetClock([](void* self) { return static_cast<WindowsKeysTest*>(self)->now; }, this);
    previous = g_pActionManager;
  }
  ~WindowsKeysTest() override { g_pActionManager = previous; }

  void UseDefaultBindings() {
    manager = std::make_unique<ZActionManager>(true);
    g_pActionManager = manager.get();
  }
  void UseBindings(const char* script) {
    manager = std::make_unique<ZActionManager>(false);
    ASSERT_TRUE(manager->ParseScript(script));
    g_pActionManager = manager.get();
  }
  void Set(int device, const char* control, bool down) {
    ZInputDevice& d = *input.GetDevice(device);
    const int c = d.FindControl(control);
    ASSERT_GE(c, 0) << control;
    now += 10;
    d.SetControlState(c, down, now);
  }
  // One frame's poll: the queued events as (code, flags).
  std::vector<std::pair<int, std::uint32_t>> Poll() {
    ZWindowsKeyQueue queue;
    keys.Poll(queue);
    std::vector<std::pair<int, std::uint32_t>> out;
    for (int i = 0; i < queue.Count(); ++i) {
      out.emplace_back(ZWindowsKeyQueue::Code(queue.At(i)), ZWindowsKeyQueue::Flags(queue.At(i)));
    }
    return out;
  }

  ZSysInput input;
  std::unique_ptr<ZActionManager> manager;
  ZActionManager* previous = nullptr;
  std::int32_t now = 10000;
  ZWindowsKeys keys{nullptr};
};

using Events = std::vector<std::pair<int, std::uint32_t>>;

// Each held key of the default bindings gives its code once when pressed and once when
// released, and nothing while it stays down.
TEST_F(WindowsKeysTest, DefaultBindingsGiveOneEventPerChange) {
  const struct {
    int device;
    const char* control;
    int code;
  } kCases[] = {
      {kKeyboard, "down", ZWindowsKeys::kDown},     {kKeyboard, "up", ZWindowsKeys::kUp},
      {kKeyboard, "left", ZWindowsKeys::kLeft},     {kKeyboard, "right", ZWindowsKeys::kRight},
      {kKeyboard, "return", 127},                   {kKeyboard, "esc", ZWindowsKeys::kCancel},
      {kMouse, "left", ZWindowsKeys::kLButton},     {kMouse, "right", ZWindowsKeys::kRButton},
      {kMouse, "middle", ZWindowsKeys::kMButton},
  };
  UseDefaultBindings();
  EXPECT_EQ(Poll(), Events{});
  for (const auto& c : kCases) {
    Set(c.device, c.control, true);
    EXPECT_EQ(Poll(), (Events{{c.code, ZWindowsKeys::kKeyPressed}})) << c.control;
    EXPECT_EQ(Poll(), Events{}) << c.control << " held";
    EXPECT_EQ(Poll(), Events{}) << c.control << " held";
    Set(c.device, c.control, false);
    EXPECT_EQ(Poll(), (Events{{c.code, 0u}})) << c.control;
    EXPECT_EQ(Poll(), Events{}) << c.control << " released";
  }
  EXPECT_TRUE(keys.HasPolled());
}

// Six actions change in one frame: five events are queued in slot order, the sixth is dropped
// (and not delivered a frame later either: its state was seen).
TEST_F(WindowsKeysTest, SixthEventOfAFrameIsDropped) {
  UseBindings(
      "ZWINDOWSKEYS_1={ZW_DOWN=hold(kb,a);ZW_UP=hold(kb,a);ZW_LEFT=hold(kb,a);ZW_RIGHT=hold(kb,a);"
      "ZW_SELECT=hold(kb,a);ZW_SELECT2=hold(kb,a);};");
  Set(kKeyboard, "a", true);
  const std::uint32_t p = ZWindowsKeys::kKeyPressed;
  EXPECT_EQ(Poll(), (Events{{123, p}, {124, p}, {125, p}, {126, p}, {127, p}}));
  EXPECT_EQ(Poll(), Events{});
  Set(kKeyboard, "a", false);
  EXPECT_EQ(Poll(), (Events{{123, 0u}, {124, 0u}, {125, 0u}, {126, 0u}, {127, 0u}}));
}

TEST_F(WindowsKeysTest, KeyStateAndActionNames) {
  EXPECT_EQ(keys.GetKeyState(127), -1) << "no action manager";
  UseBindings("ZWINDOWSKEYS_1={ZW_SELECT=hold(kb,return);};");
  EXPECT_EQ(keys.GetKeyState(127), 0);
  Set(kKeyboard, "return", true);
  EXPECT_EQ(keys.GetKeyState(127), 1);
  EXPECT_EQ(keys.GetKeyState(123), -1) << "ZW_DOWN has no node in this map";
  EXPECT_EQ(keys.GetKeyState(122), -1);
  EXPECT_EQ(keys.GetKeyState(141), -1);

  const struct {
    int code;
    const char* name;
  } kNames[] = {{123, "ZW_DOWN"}, {127, "ZW_SELECT"}, {131, "ZW_START"}, {132, "ZW_L1"}, {133, "ZW_R1"},
                {134, "ZW_CANCEL"}, {135, "ZW_MISC1"}, {136, "ZW_LBUTTON"}, {138, "ZW_MBUTTON"},
                {140, "ZW_MWHEELDOWN"}};
  for (const auto& n : kNames) EXPECT_STREQ(ZWindowsKeys::ActionName(n.code), n.name) << n.code;
  EXPECT_EQ(ZWindowsKeys::ActionName(122), nullptr);
  EXPECT_EQ(ZWindowsKeys::ActionName(141), nullptr);
}

// While registered, the keyboard's events land in the queue as (code, flags) with the pressed
// flag; once removed, nothing more arrives, and removing twice is harmless.
TEST_F(WindowsKeysTest, KeyboardCallbackQueuesDeviceEventsWhileRegistered) {
  ZWindowsKeyQueue queue;
  ZInputDevice& keyboard = *input.GetDevice(kKeyboard);
  ASSERT_TRUE(keys.SetKeyboardCallback(true, &queue));
  ASSERT_TRUE(keys.SetKeyboardCallback(true, &queue)) << "registering again keeps the one callback";
  keyboard.DeliverText('x', int(ZWindowsKeys::kKeyPressed));
  keyboard.DeliverText('x', 0);
  ASSERT_EQ(queue.Count(), 2);
  EXPECT_EQ(ZWindowsKeyQueue::Code(queue.At(0)), 'x');
  EXPECT_EQ(ZWindowsKeyQueue::Flags(queue.At(0)), ZWindowsKeys::kKeyPressed);
  EXPECT_EQ(ZWindowsKeyQueue::Flags(queue.At(1)), 0u);

  EXPECT_TRUE(keys.SetKeyboardCallback(false, nullptr));
  EXPECT_FALSE(keys.IsKeyboardCallbackRegistered());
  keyboard.DeliverText('y', int(ZWindowsKeys::kKeyPressed));
  EXPECT_EQ(queue.Count(), 2);
  EXPECT_FALSE(keyboard.HasTextHook());
  EXPECT_TRUE(keys.SetKeyboardCallback(false, nullptr));
}

TEST(WindowsKeysNoKeyboard, CallbackIsRefusedWithoutAKeyboard) {
  ZSysInput input;
  input.AddDevice(std::make_unique<ZMouseDevice>());
  ZWindowsKeys keys(nullptr);
  ZWindowsKeyQueue queue;
  EXPECT_FALSE(keys.SetKeyboardCallback(true, &queue));
  EXPECT_FALSE(keys.IsKeyboardCallbackRegistered());
}

}  // namespace
}  // namespace vq::test
