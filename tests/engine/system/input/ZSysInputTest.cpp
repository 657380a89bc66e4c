/*
 * Exercises the input layer from single devices up to the manager that holds them. The first tests
 * drive keyboard, mouse and pad objects directly, feeding in state changes with explicit times and
 * reading names, axes and history back. The InputFixture tests go through ZSysInput, which takes
 * ownership of added devices and reads time from the fixture's `now`, so a test moves time by
 * changing that integer. The last test plugs a recording fake into the global menu link and checks
 * which menu calls come out.
 */
#include "engine/system/input/ZSysInput.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/system/modules/ZMenuSystemLink.h"

namespace vq {
namespace {

TEST(InputNamesTest, ControlAndAxisNames) {
  ZKeyboardDevice kb;
  ZMouseDevice ms;
  ZGameControlDevice gc;
  struct Case {
    ZInputDevice* device;
    const char* name;
    int id;
  };
  // Lookup is case-sensitive ("Space" gives -1) and accepts aliases: "space" and "spc" both give
  // 57. A name can also belong to two ids. "num," resolves to 179, yet id 83 reports the same name
  // below, so name to id and back is not a round trip.
  const Case lookups[] = {
      {&kb, "num,", 179}, {&kb, "space", 57},  {&kb, "spc", 57},       {&kb, "esc", 1},     {&kb, "escape", 1},
      {&kb, "pause", 197}, {&kb, "=", 13},    {&kb, "num=", 141},     {&kb, "lt", 86},     {&kb, "Space", -1},
      {&kb, "nokey", -1},  {&ms, "wheeldn", 9}, {&ms, "wheeldown", 9}, {&ms, "middle", 2}, {&ms, "mb4", 3},
      {&gc, "left1", 6},   {&gc, "start", 11},  {&gc, "a", -1},
  };
  for (const Case& c : lookups) EXPECT_EQ(c.device->FindControl(c.name), c.id) << c.name;
  EXPECT_STREQ(kb.GetControlName(57), "space");
  EXPECT_STREQ(kb.GetControlName(83), "num,");
  EXPECT_STREQ(kb.GetControlName(14), "backspace");
  // 300 lies past the 256 keyboard controls, and such an id yields null rather than an empty
  // string.
  EXPECT_EQ(kb.GetControlName(300), nullptr);
  EXPECT_STREQ(ms.GetControlName(1), "mb2");
  EXPECT_EQ(ms.FindAxis("wheel"), 2);
  EXPECT_EQ(gc.FindAxis("righty"), 3);
  EXPECT_STREQ(gc.GetAxisName(0), "leftx");
  int entries = 0;
  // The table has no stored length; an entry with a null name ends it.
  for (const ZInputName* e = g_KeyboardControlNames; e->name; ++e) ++entries;
  EXPECT_EQ(entries, 121);
  EXPECT_EQ(kb.GetControlCount(), 256);
  EXPECT_EQ(ms.GetControlCount(), 10);
  EXPECT_EQ(ms.GetAxisCount(), 3);
  EXPECT_EQ(gc.GetAxisCount(), 4);
}

TEST(InputDeviceTest, StateChangesShiftTheFourChangeTimes) {
  ZKeyboardDevice kb;
  kb.SetControlState(30, 1, 100);
  kb.SetControlState(30, 1, 150);  // no change: ignored
  kb.SetControlState(30, 0, 200);
  kb.SetControlState(30, 1, 300);
  kb.SetControlState(30, 0, 400);
  kb.SetControlState(30, 1, 500);
  kb.SetControlState(-1, 1, 600);
  EXPECT_EQ(kb.IsDown(30), 1);
  // Index 0 is the newest change. The real changes came at 100, 200, 300, 400 and 500; with four
  // places, 100 has dropped out, and the repeated press at 150 never took one.
  EXPECT_EQ(kb.GetChangeTime(30, 0), 500);
  EXPECT_EQ(kb.GetChangeTime(30, 1), 400);
  EXPECT_EQ(kb.GetChangeTime(30, 2), 300);
  EXPECT_EQ(kb.GetChangeTime(30, 3), 200);
  EXPECT_EQ(kb.IsDown(-1), 0);

  kb.ResetControl(30);
  EXPECT_EQ(kb.IsDown(30), 0);
  EXPECT_EQ(kb.GetChangeTime(30, 0), 0);

  ZMouseDevice ms;
  // Mouse axes accumulate: 5 and then -2 leave a value of 3, while the change holds just the
  // latest step, -2.
  ms.AddAxisChange(0, 5.0f);
  ms.AddAxisChange(0, -2.0f);
  EXPECT_EQ(ms.GetAxis(0), 3.0f);
  EXPECT_EQ(ms.GetAxisChange(0), -2.0f);
  ZGameControlDevice gc;
  // Pad axes are absolute: the second call replaces the value, and the change is new minus old,
  // 0.25 - 0.5 = -0.25.
  gc.SetAxisValue(1, 0.5f);
  gc.SetAxisValue(1, 0.25f);
  EXPECT_EQ(gc.GetAxis(1), 0.25f);
  EXPECT_EQ(gc.GetAxisChange(1), -0.25f);

  gc.SetControlState(3, 1, 10);
  // With false, a held control stays down but its change times and the axis values are cleared;
  // true releases the control as well.
  gc.Reset(false);
  EXPECT_EQ(gc.IsDown(3), 1);
  EXPECT_EQ(gc.GetChangeTime(3, 0), 0);
  EXPECT_EQ(gc.GetAxis(1), 0.0f);
  gc.Reset(true);
  EXPECT_EQ(gc.IsDown(3), 0);
}

TEST(InputDeviceTest, RadialDeadZone) {
  struct Case {
    float x, y, ex, ey;
  };
  // The length beyond the zone is rescaled to 0..1 with the direction kept: (0.65 - 0.3) / (1 -
  // 0.3) = 0.5. A length of exactly 0.3 still gives zero, and (1, 1), about 1.414 long, is cut to
  // length 1, or 0.7071 per axis.
  const Case cases[] = {
      {0.2f, 0.1f, 0.0f, 0.0f}, {1.0f, 0.0f, 1.0f, 0.0f}, {0.65f, 0.0f, 0.5f, 0.0f},
      {0.0f, -0.65f, 0.0f, -0.5f}, {1.0f, 1.0f, 0.70710678f, 0.70710678f}, {0.3f, 0.0f, 0.0f, 0.0f},
  };
  for (const Case& c : cases) {
    // The function changes its arguments in place, so the case values are copied first.
    float x = c.x, y = c.y;
    ApplyRadialDeadZone(x, y, 0.3f);
    EXPECT_NEAR(x, c.ex, 1e-5) << c.x << "," << c.y;
    EXPECT_NEAR(y, c.ey, 1e-5) << c.x << "," << c.y;
    EXPECT_LE(std::sqrt(x * x + y * y), 1.0f + 1e-6f);
  }
}

TEST(InputDeviceTest, TextHooksHaveTwoPlacesAndAZeroResultRemovesOne) {
  ZKeyboardDevice kb;
  // Static, so that the hooks can reach it without a capture; clearing it keeps a repeated run in
  // the same process independent.
  static std::vector<int> seen;
  seen.clear();
  auto keep = [](int c, int, void*) -> int { seen.push_back(c); return 1; };
  auto once = [](int c, int, void*) -> int { seen.push_back(-c); return 0; };
  auto third = [](int, int, void*) -> int { return 1; };
  EXPECT_TRUE(kb.AddTextHook(keep, nullptr));
  EXPECT_TRUE(kb.AddTextHook(once, nullptr));
  EXPECT_FALSE(kb.AddTextHook(third, nullptr));
  kb.DeliverText('a', 0);
  kb.DeliverText('b', 0);
  // Both hooks see 'a' in the order they were added. `once` returns 0 and loses its place, so 'b'
  // reaches `keep` alone, and removing `once` afterwards fails.
  EXPECT_EQ(seen, (std::vector<int>{'a', -'a', 'b'}));
  EXPECT_FALSE(kb.RemoveTextHook(once));
  EXPECT_TRUE(kb.RemoveTextHook(keep));
  EXPECT_FALSE(kb.HasTextHook());
}

struct InputFixture : ::testing::Test {
  InputFixture() { input.SetClock([](void* u) { return *static_cast<std::int32_t*>(u); }, &now); }
  ZInputDevice* Add(std::unique_ptr<ZInputDevice> d, const char* name) {
    ZInputDevice* raw = d.get();
    // The raw pointer is taken before the move and stays valid while `input` keeps the device. The
    // name is set before adding, as the device is registered under it.
    raw->SetName(name);
    EXPECT_TRUE(input.AddDevice(std::move(d)));
    return raw;
  }
  // Declared before `input`, so it outlives the manager whose clock points at it.
  std::int32_t now = 10000;
  ZSysInput input;
};

TEST_F(InputFixture, DeviceNamesAndLookup) {
  Add(std::make_unique<ZKeyboardDevice>(), "Keyboard");
  Add(std::make_unique<ZGameControlDevice>(), "Pad A");
  Add(std::make_unique<ZMouseDevice>(), "Mouse");
  Add(std::make_unique<ZGameControlDevice>(), "Pad B");
  Add(std::make_unique<ZKeyboardDevice>(), "Second keyboard");
  EXPECT_STREQ(input.GetDeviceName(0), "kb");
  EXPECT_STREQ(input.GetDeviceName(1), "gc");
  EXPECT_STREQ(input.GetDeviceName(2), "ms");
  EXPECT_STREQ(input.GetDeviceName(3), "gc1");
  // Just the first keyboard gets the short name "kb"; a later one keeps its own. Pads are numbered
  // instead, counting pads and not table slots, so the pad in slot 3 is "gc1".
  EXPECT_STREQ(input.GetDeviceName(4), "Second keyboard");
  EXPECT_STREQ(input.GetDeviceName(5), "Undefined");
  EXPECT_STREQ(input.GetDeviceName(-1), "Undefined");

  struct Case {
    const char* name;
    int index;
  };
  // The digits after "gc" are read as a number, so "gc0" equals "gc" and "gc01" equals "gc1". A
  // device's own name must match exactly, which is why "pad b" fails.
  const Case cases[] = {{"kb", 0},  {"keyboard", 0}, {"ms", 2},    {"mouse", 2},     {"gc", 1},
                        {"gc0", 1}, {"gc1", 3},      {"gc01", 3},  {"gc2", -1},      {"gc123", -1},
                        {"gcx", -1}, {"Pad B", 3},   {"pad b", -1}, {"Second keyboard", 4}, {"", -1}};
  for (const Case& c : cases) EXPECT_EQ(input.FindDevice(c.name), c.index) << c.name;

  EXPECT_EQ(input.CountDevicesOfClass(kInputGameControl), 2);
  EXPECT_EQ(input.FindDeviceOfClass(kInputKeyboard, 1), 4);
  EXPECT_EQ(input.GetDeviceClass(2), kInputMouse);
  EXPECT_EQ(input.GetDeviceClass(7), -1);
  EXPECT_EQ(input.GetDevice(-1), nullptr);

  int device = 0, control = 0;
  EXPECT_TRUE(input.ResolveControl("gc1", "cross", device, control));
  EXPECT_EQ(device, 3);
  EXPECT_EQ(control, 2);
  EXPECT_FALSE(input.ResolveControl("gc", "a", device, control));
  EXPECT_EQ(device, 1);  // written even though the control does not resolve
  EXPECT_EQ(control, -1);
  EXPECT_FALSE(input.ResolveControl("joystick", "a", device, control));
  EXPECT_EQ(device, -1);
  EXPECT_TRUE(input.ResolveAxis("ms", "wheel", device, control));
  EXPECT_EQ(control, 2);
}

TEST_F(InputFixture, QueriesWithoutDevicesReturnNothing) {
  // Starting at 5 shows that a failed search really writes -1 to both outputs.
  int device = 5, control = 5;
  EXPECT_EQ(input.FindDevice("kb"), -1);
  EXPECT_EQ(input.IsDown(0, 1), 0);
  EXPECT_EQ(input.GetAxis(0, 0), 0.0f);
  EXPECT_EQ(input.GetAxisChange(-1, 0), 0.0f);
  EXPECT_FALSE(input.AddTextHook(0, [](int, int, void*) { return 1; }, nullptr));
  EXPECT_FALSE(input.FindAnyPressed(device, control));
  EXPECT_EQ(device, -1);
  EXPECT_EQ(control, -1);
  EXPECT_TRUE(input.Poll());
}

TEST_F(InputFixture, TableHoldsAtMost32Devices) {
  for (int i = 0; i < 32; ++i) Add(std::make_unique<ZGameControlDevice>(), "pad");
  EXPECT_FALSE(input.AddDevice(std::make_unique<ZGameControlDevice>()));
  EXPECT_EQ(input.GetDeviceCount(), 32);
  // The first pad is plain "gc", so the 32nd is "gc31". The identical "pad" names do not stop
  // devices from being added.
  EXPECT_STREQ(input.GetDeviceName(31), "gc31");
}

TEST_F(InputFixture, FindAnyPressedSeesHeldAndJustTappedControls) {
  ZInputDevice* kb = Add(std::make_unique<ZKeyboardDevice>(), "kb");
  ZInputDevice* ms = Add(std::make_unique<ZMouseDevice>(), "ms");
  int device = 0, control = 0;
  EXPECT_FALSE(input.FindAnyPressed(device, control));

  ms->SetControlState(1, 1, now - 500);  // held for a while
  EXPECT_TRUE(input.FindAnyPressed(device, control));
  EXPECT_EQ(device, 1);
  EXPECT_EQ(control, 1);

  // The key is already up again, but its press is 60 ticks old and still counts. It wins over the
  // held mouse button because device 0 comes first.
  kb->SetControlState(57, 1, now - 60);  // tapped within the last 102 ticks
  kb->SetControlState(57, 0, now - 40);
  EXPECT_TRUE(input.FindAnyPressed(device, control));
  EXPECT_EQ(device, 0);
  EXPECT_EQ(control, 57);

  // The key press at 9940 is now 130 ticks old. The mouse button is released at this very tick,
  // but its press dates from 9500, so a fresh release alone does not count as pressed.
  now += 70;  // the press is now older than 102 ticks
  ms->SetControlState(1, 0, now);
  EXPECT_FALSE(input.FindAnyPressed(device, control));
}

TEST_F(InputFixture, DisabledPollingAndEnableAll) {
  ZInputDevice* kb = Add(std::make_unique<ZKeyboardDevice>(), "kb");
  input.SetPollingDisabled(true);
  input.Poll();
  EXPECT_EQ(kb->GetLastPollTime(), 0);
  input.SetPollingDisabled(false);
  input.Poll();
  // The poll time is recorded although the device is not enabled, so polling and enabling are
  // separate states.
  EXPECT_EQ(kb->GetLastPollTime(), now);
  EXPECT_FALSE(kb->IsEnabled());
  input.EnableAll();
  EXPECT_TRUE(kb->IsEnabled());
  input.DisableAll();
  EXPECT_FALSE(kb->IsEnabled());
}

class FakeMenus : public ZMenuSystemLink {
 public:
  // An empty `top` stands for no open window, reported as null.
  const char* GetTopWindowName() override { return top.empty() ? nullptr : top.c_str(); }
  void OpenWindow(const char* name, int, int) override { calls.push_back(std::string("window ") + name); }
  void OpenMenu(const char* name, int) override { calls.push_back(std::string("menu ") + name); }
  bool GetSceneValue(const char* name, std::int32_t& value) override {
    if (!std::strcmp(name, "NewsPaperMissingController") && news) { value = 7; return true; }
    if (!std::strcmp(name, "MenuZWindows") && geom) { value = 99; return true; }
    return false;
  }
  void SendToMenuGeom(std::int32_t g, std::int32_t v) override { calls.push_back("geom " + std::to_string(g) + " " + std::to_string(v)); }
  std::string top;
  bool news = true, geom = true;
  std::vector<std::string> calls;
};

TEST_F(InputFixture, ControllerLossOpensTheLossMenuOnce) {
  EXPECT_FALSE(input.HandleControllerLoss());  // no menu system
  FakeMenus menus;
  // The link is a global pointing at a local object, so it must be set back to null before `menus`
  // goes out of scope.
  g_pMenuSystemLink = &menus;
  EXPECT_TRUE(input.HandleControllerLoss());
  menus.top = "Pause";
  EXPECT_TRUE(input.HandleControllerLoss());
  menus.top = "ControllerLossMenu";
  EXPECT_TRUE(input.HandleControllerLoss());
  menus.geom = false;
  EXPECT_FALSE(input.HandleControllerLoss());
  g_pMenuSystemLink = nullptr;
  // One entry per successful call: no window open gives a menu, "Pause" on top gives a window, and
  // the loss menu on top sends the two scene values, 99 then 7. The call without "MenuZWindows"
  // returned false and sent nothing.
  EXPECT_EQ(menus.calls, (std::vector<std::string>{"menu ControllerLossMenu", "window ControllerLossMenu", "geom 99 7"}));
}

}  // namespace
}  // namespace vq
