/*
 * Drives a ZSysInputWintel through a headless host and a hand-set clock, so each case can decide
 * which input arrives and at what time. A test first queues events or sets device state on the
 * host, then calls PollAt, and only then reads device states, change times or hooked characters,
 * because host input reaches the system at a poll. The later cases add a stub menu link for
 * controller loss and a text hook whose log is compared with the expected characters.
 */
#include "engine/system/_wintel/ZSysInputWintel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/system/modules/ZMenuSystemLink.h"
#include "engine/system/_wintel/ZInputDeviceWintel.h"

namespace vq {
namespace {

using input::DeviceKind;

// The host is declared before the system, so it is destroyed after it and the pointer the system
// was given stays valid. The clock value sits in the fixture for the same reason.
struct HostInputTest : ::testing::Test {
  HostInputTest() {
    kbId = host.AddDevice(DeviceKind::Keyboard, "Keyboard");
    msId = host.AddDevice(DeviceKind::Mouse, "Mouse");
    gcId = host.AddDevice(DeviceKind::Controller, "Pad", 6, 12);
    gc2Id = host.AddDevice(DeviceKind::Controller, "Pad 2", 4, 20);
    // The devices must exist by now, because construction builds the device table from what the
    // host already has.
    system = std::make_unique<ZSysInputWintel>(&host);
    // The lambda captures nothing, so it can be passed as a plain function. The current time
    // reaches it through the user pointer to now.
    system->SetClock([](void* u) { return *static_cast<std::int32_t*>(u); }, &now);
  }
  // These indices follow the order of the AddDevice calls in the constructor, so reordering those
  // calls breaks the three accessors.
  ZInputDevice* Kb() { return system->GetDevice(0); }
  ZInputDevice* Ms() { return system->GetDevice(1); }
  ZInputDevice* Gc() { return system->GetDevice(2); }
  void PollAt(std::int32_t t) {
    // The time is set before polling because changes are stamped with the clock at the poll, not
    // when the host queued them.
    now = t;
    system->Poll();
  }

  input::HeadlessInput host;
  std::uint32_t kbId, msId, gcId, gc2Id;
  std::int32_t now = 1000;
  std::unique_ptr<ZSysInputWintel> system;
};

TEST_F(HostInputTest, CreationFillsTheTableInEnumerationOrder) {
  EXPECT_EQ(system->GetDeviceCount(), 4);
  EXPECT_STREQ(system->GetDeviceName(0), "kb");
  EXPECT_STREQ(system->GetDeviceName(1), "ms");
  EXPECT_STREQ(system->GetDeviceName(2), "gc");
  EXPECT_STREQ(system->GetDeviceName(3), "gc1");
  EXPECT_STREQ(Gc()->GetName(), "Pad");
  EXPECT_TRUE(Kb()->IsEnabled());
  EXPECT_TRUE(host.IsAcquired(kbId));   // the keyboard acquires at creation
  EXPECT_FALSE(host.IsAcquired(msId));  // the others on their first poll
  auto* pad = static_cast<ZGameControlWintel*>(Gc());
  EXPECT_EQ(pad->GetStickCount(), 2);   // more than five axes
  EXPECT_EQ(pad->GetButtonCount(), 12);
  auto* pad2 = static_cast<ZGameControlWintel*>(system->GetDevice(3));
  EXPECT_EQ(pad2->GetStickCount(), 2);
  // The host announced 20 buttons for this pad, but the device reports at most 16.
  EXPECT_EQ(pad2->GetButtonCount(), 16);

  ZSysInputWintel empty(nullptr);
  EXPECT_EQ(empty.GetDeviceCount(), 0);
  EXPECT_EQ(empty.FindDevice("kb"), -1);
}

TEST_F(HostInputTest, KeyPressedAndReleasedBetweenPollsLeavesTwoChangesAtThePoll) {
  host.QueueKey(kbId, 30, true);
  host.QueueKey(kbId, 30, false);
  PollAt(2000);
  // Both events fall into one poll, so the final state is up and only the change times still show
  // the tap. Index 0 is the latest change and index 1 the one before it.
  EXPECT_EQ(Kb()->IsDown(30), 0);
  EXPECT_EQ(Kb()->GetChangeTime(30, 0), 2000);
  EXPECT_EQ(Kb()->GetChangeTime(30, 1), 2000);
  host.QueueKey(kbId, 57, true);
  PollAt(2010);
  EXPECT_EQ(system->IsDown(0, 57), 1);
}

TEST_F(HostInputTest, RightShiftFollowsTheLiveKeyState) {
  host.QueueKey(kbId, 54, true);
  host.SetKeyDownNow(54, false);  // its buffered press is not trusted
  PollAt(1100);
  EXPECT_EQ(Kb()->IsDown(54), 0);
  // No event is queued here: the live state alone turns the key down at the next poll.
  host.SetKeyDownNow(54, true);
  PollAt(1200);
  EXPECT_EQ(Kb()->IsDown(54), 1);
  EXPECT_EQ(Kb()->GetChangeTime(54, 0), 1200);
}

TEST_F(HostInputTest, MouseButtonsMotionAndWheelNotches) {
  host.SetMouseButton(msId, 0, true);
  host.MoveMouse(msId, 5, -3, 1);
  PollAt(1500);
  EXPECT_TRUE(host.IsAcquired(msId));
  EXPECT_EQ(Ms()->IsDown(0), 1);
  EXPECT_EQ(Ms()->GetAxisChange(0), 5.0f);
  EXPECT_EQ(Ms()->GetAxisChange(1), -3.0f);
  // One wheel notch acts as a press and a release within the same poll, so the button never reads
  // as down, yet both of its change times are 1500.
  EXPECT_EQ(Ms()->IsDown(ZMouseDevice::kWheelUp), 0);
  EXPECT_EQ(Ms()->GetChangeTime(ZMouseDevice::kWheelUp, 0), 1500);
  EXPECT_EQ(Ms()->GetChangeTime(ZMouseDevice::kWheelUp, 1), 1500);
  host.MoveMouse(msId, 2, 0, -1);
  PollAt(1510);
  // The axis value accumulates over polls, 5 + 2 = 7, and the wheel axis returns to 1 - 1 = 0.
  // GetAxisChange covers the last poll alone, so it drops to 0 once the mouse rests.
  EXPECT_EQ(Ms()->GetAxis(0), 7.0f);
  EXPECT_EQ(Ms()->GetAxis(2), 0.0f);
  EXPECT_EQ(Ms()->GetChangeTime(ZMouseDevice::kWheelDown, 1), 1510);
  PollAt(1520);
  EXPECT_EQ(Ms()->GetAxisChange(0), 0.0f);
}

TEST_F(HostInputTest, ControllerSticksButtonsAndLayoutOption) {
  input::ControllerState s;
  s.leftX = 649;  // about (0.65, 0.1): outside the radial dead zone
  s.leftY = 100;
  s.rightX = 999;
  s.rightY = 0;
  s.buttons[2] = 1;
  s.buttons[9] = 1;
  s.buttons[13] = 1;  // beyond the device's 12 buttons
  host.SetController(gcId, s);
  PollAt(3000);
  EXPECT_EQ(Gc()->IsDown(2), 1);
  EXPECT_EQ(Gc()->IsDown(9), 1);
  EXPECT_EQ(Gc()->IsDown(13), 0);
  EXPECT_NEAR(Gc()->GetAxis(2), 1.0f, 1e-5);
  EXPECT_NEAR(Gc()->GetAxis(3), 0.0f, 1e-5);
  // Raw 999 is full deflection. Here r is about 0.657, and the range from 0.3 to 1 is stretched to
  // 0 to 1 along the stick's direction, which gives about (0.505, 0.078). Scaling by r rather than
  // per axis keeps the small y value, which a separate 0.3 limit on each axis would remove.
  const float lx = 649.0f / 999.0f, ly = 100.0f / 999.0f;
  const float r = std::sqrt(lx * lx + ly * ly);
  EXPECT_NEAR(Gc()->GetAxis(0), lx * (r - 0.3f) / (r * 0.7f), 1e-5);
  EXPECT_NEAR(Gc()->GetAxis(1), ly * (r - 0.3f) / (r * 0.7f), 1e-5);

  system->SetOptions(ZSysInput::kOptionControllerLayout);
  // The host state is unchanged, so every difference from the previous poll comes from the layout
  // option. The axis change is taken after the swap: axis 3 goes from 0 to 1.
  PollAt(3010);
  EXPECT_NEAR(Gc()->GetAxis(2), 0.0f, 1e-5);  // right stick swapped
  EXPECT_NEAR(Gc()->GetAxis(3), 1.0f, 1e-5);
  EXPECT_EQ(Gc()->IsDown(9), 0);   // 9 <- 10
  EXPECT_EQ(Gc()->IsDown(11), 1);  // 11 <- 9
  EXPECT_NEAR(Gc()->GetAxisChange(3), 1.0f, 1e-5);
}

TEST_F(HostInputTest, FailedReadReleasesTheDeviceAndKeepsItsStates) {
  host.SetMouseButton(msId, 1, true);
  PollAt(100);
  host.SetReadFails(msId, true);
  // The button is let go while reads fail, so the device still reports it as down at 200. The poll
  // at 300 acquires the mouse again and picks up the release.
  host.SetMouseButton(msId, 1, false);
  PollAt(200);
  EXPECT_EQ(Ms()->IsDown(1), 1);
  EXPECT_FALSE(static_cast<ZMouseWintel*>(Ms())->IsAcquired());
  host.SetReadFails(msId, false);
  PollAt(300);
  EXPECT_EQ(Ms()->IsDown(1), 0);
  EXPECT_TRUE(static_cast<ZMouseWintel*>(Ms())->IsAcquired());
}

TEST_F(HostInputTest, FocusLossUnacquiresAndRegainAcquiresEveryDevice) {
  // The mouse and controllers acquire on their first poll. Without this one, the check that the
  // controller was released would pass even if UnacquireAll did nothing.
  PollAt(100);
  system->UnacquireAll();
  EXPECT_FALSE(host.IsAcquired(kbId));
  EXPECT_FALSE(host.IsAcquired(gcId));
  system->AcquireAll();
  EXPECT_TRUE(host.IsAcquired(kbId));
  EXPECT_TRUE(host.IsAcquired(msId));
  EXPECT_TRUE(host.IsAcquired(gcId));
}

// Records what the controller-loss handling asks of the menus; no menu is open.
class LossMenus : public ZMenuSystemLink {
 public:
  const char* GetTopWindowName() override { return nullptr; }
  // Windows and menus go into one list, so the tests check the name and the number of openings,
  // not which call was used.
  void OpenWindow(const char* name, int, int) override { opened.push_back(name); }
  void OpenMenu(const char* name, int) override { opened.push_back(name); }
  bool GetSceneValue(const char*, std::int32_t&) override { return false; }
  void SendToMenuGeom(std::int32_t, std::int32_t) override {}
  std::vector<std::string> opened;
};

TEST_F(HostInputTest, ControllersPluggedInOrPulledOutWhileRunning) {
  LossMenus menus;
  // The loss handling reaches the menus through this global, so it has to be set before the poll
  // that notices the removal.
  g_pMenuSystemLink = &menus;
  input::ControllerState held;
  held.buttons[2] = 1;
  held.leftX = 999;
  host.SetController(gcId, held);
  PollAt(100);
  ASSERT_EQ(Gc()->IsDown(2), 1);

  // Pulled out: the slot stays, reads as released and at rest, and the loss menu opens once.
  host.RemoveDevice(gcId);
  PollAt(110);
  EXPECT_EQ(system->GetDeviceCount(), 4);
  EXPECT_FALSE(Gc()->IsAttached());
  EXPECT_EQ(Gc()->IsDown(2), 0);
  EXPECT_EQ(Gc()->GetAxis(0), 0.0f);
  EXPECT_EQ(system->FindDevice("gc1"), 3);
  // A second poll with the pad still missing must not open the menu again.
  PollAt(120);
  EXPECT_EQ(menus.opened, (std::vector<std::string>{"ControllerLossMenu"}));

  // Plugged in again: it takes the lost controller's slot, so "gc" bindings reach it.
  const std::uint32_t again = host.AddDevice(DeviceKind::Controller, "Pad again", 6, 16);
  input::ControllerState cross;
  cross.buttons[2] = 1;
  host.SetController(again, cross);
  PollAt(130);
  EXPECT_EQ(system->GetDeviceCount(), 4);
  EXPECT_TRUE(Gc()->IsAttached());
  EXPECT_STREQ(Gc()->GetName(), "Pad again");
  EXPECT_EQ(Gc()->IsDown(2), 1);
  // Button 2 was also held before the loss. The release recorded at 110 is what makes it count as
  // a new press at 130.
  EXPECT_EQ(Gc()->GetChangeTime(2, 0), 130);

  // A further controller gets a new slot, enabled and read from its first poll.
  const std::uint32_t third = host.AddDevice(DeviceKind::Controller, "Pad 3", 6, 16);
  host.SetController(third, cross);
  PollAt(140);
  ASSERT_EQ(system->GetDeviceCount(), 5);
  EXPECT_STREQ(system->GetDeviceName(4), "gc2");
  EXPECT_EQ(system->GetDevice(4)->IsDown(2), 1);
  EXPECT_EQ(menus.opened.size(), 1u);  // nothing was lost this time
  g_pMenuSystemLink = nullptr;
}

struct TextLog {
  std::vector<int> chars;
  std::vector<int> modifiers;
};

// Both lists grow together, so the same index in each describes one delivery.
int Collect(int c, int m, void* user) {
  auto* log = static_cast<TextLog*>(user);
  log->chars.push_back(c);
  log->modifiers.push_back(m);
  return 1;
}

TEST_F(HostInputTest, HeldKeyRepeatsAfter204TicksThenEvery30) {
  TextLog log;
  ASSERT_TRUE(system->AddTextHook(0, Collect, &log));
  host.QueueKey(kbId, 30, true);
  std::vector<std::int32_t> deliveries;
  for (std::int32_t t = 1000; t <= 1300; t += 5) {
    const std::size_t before = log.chars.size();
    PollAt(t);
    if (log.chars.size() > before) deliveries.push_back(t);
  }
  // Polls come every 5 ticks, so a repeat lands on the first poll past its limit. The press at
  // 1000 repeats at 1205. Each later repeat needs more than 30 ticks since the previous delivery:
  // 1235 is exactly 30 and too early, so it comes at 1240, then 1275.
  EXPECT_EQ(deliveries, (std::vector<std::int32_t>{1000, 1205, 1240, 1275}));
  for (int c : log.chars) EXPECT_EQ(c, 'a');
  EXPECT_EQ(log.modifiers[0], kModPress);

  // Any other key event stops the repeat.
  log.chars.clear();
  host.QueueKey(kbId, 42, true);  // shift: no character
  // The next repeat would be due at 1310, and the shift event arrives at 1305. Running on to 1700
  // passes the 204 tick delay again, which shows that shift does not start a repeat of its own.
  for (std::int32_t t = 1305; t <= 1700; t += 5) PollAt(t);
  EXPECT_TRUE(log.chars.empty());
}

TEST_F(HostInputTest, SpecialKeysAndModifiers) {
  TextLog log;
  system->AddTextHook(0, Collect, &log);
  host.QueueKey(kbId, 42, true);   // left shift
  host.QueueKey(kbId, 30, true);   // A
  host.QueueKey(kbId, 30, false);
  host.QueueKey(kbId, 42, false);
  host.QueueKey(kbId, 59, true);   // F1
  host.QueueKey(kbId, 201, true);  // page up
  host.QueueKey(kbId, 41, true);   // the key left of 1
  host.QueueKey(kbId, 28, true);   // return
  host.QueueKey(kbId, 43, true);   // the layout's backslash key: also the key left of 1
  PollAt(5000);
  // A character key delivers on release as well as on press, hence the two 'A' entries, and the
  // second lacks kModPress. Shift is already up when the poll ends, so the capital shows that
  // modifiers are applied event by event in queue order.
  EXPECT_EQ(log.chars, (std::vector<int>{'A', 'A', 15, 0, 10, 9, 10}));
  EXPECT_EQ(log.modifiers[0], kModPress | kModLeftShift);
  EXPECT_EQ(log.modifiers[1], kModLeftShift);
}

// A character the host's layout reports with a key event wins over the backend's table: the
// shifted and AltGr characters of another layout, and no character where the host gave none.
TEST_F(HostInputTest, CharactersTheHostReportsWithKeyEventsAreDelivered) {
  TextLog log;
  system->AddTextHook(0, Collect, &log);
  host.QueueKey(kbId, 42, true);      // left shift
  host.QueueKey(kbId, 8, true, '/');  // 7, on a German layout
  host.QueueKey(kbId, 8, false, '/');
  host.QueueKey(kbId, 42, false);
  host.QueueKey(kbId, 184, true);      // AltGr
  host.QueueKey(kbId, 16, true, '@');  // q
  host.QueueKey(kbId, 16, false, '@');
  host.QueueKey(kbId, 184, false);
  host.QueueKey(kbId, 30, true, input::kCharNone);  // a, but the host produced nothing
  host.QueueKey(kbId, 30, false, input::kCharNone);
  host.QueueKey(kbId, 59, true, input::kCharNone);  // F1 keeps its fixed code
  PollAt(5000);
  // The host's characters also arrive on both press and release, while the two kCharNone events of
  // key 30 add nothing. Index 2 in the modifier log is therefore the press of '@'.
  EXPECT_EQ(log.chars, (std::vector<int>{'/', '/', '@', '@', 15}));
  EXPECT_EQ(log.modifiers[2], kModPress | kModRightAlt);
}

TEST_F(HostInputTest, DeadKeysAccentTheNextLetter) {
  TextLog log;
  system->AddTextHook(0, Collect, &log);
  // A layout character of -1 together with the key's name makes a key dead: key 40 acts as acute
  // and key 26 as grave.
  host.SetLayoutChar(40, -1, -1);
  host.SetKeyName(40, "Agudo");
  host.SetLayoutChar(26, -1, -1);
  host.SetKeyName(26, "GRAVE");
  auto tap = [&](int scan) {
    host.QueueKey(kbId, static_cast<std::uint8_t>(scan), true);
    host.QueueKey(kbId, static_cast<std::uint8_t>(scan), false);
  };
  tap(40);
  host.QueueKey(kbId, 18, true);  // e
  PollAt(100);
  host.QueueKey(kbId, 18, false);
  PollAt(101);
  // 233 is e with acute. The accent survives the release of the dead key that comes before the
  // letter.
  EXPECT_EQ(log.chars.front(), 233);

  log.chars.clear();
  host.QueueKey(kbId, 42, true);
  tap(26);  // shifted grave does nothing
  tap(40);  // shifted acute: diaeresis
  host.QueueKey(kbId, 22, true);  // U
  host.QueueKey(kbId, 22, false);
  host.QueueKey(kbId, 42, false);
  tap(26);
  tap(30);  // a
  tap(2);   // 1: no accent
  PollAt(200);
  // The accent applies to the press alone, so each release delivers the plain letter: 220 is U
  // with diaeresis, then 'U', and 224 is a with grave, then 'a'.
  EXPECT_EQ(log.chars, (std::vector<int>{220, 'U', 224, 'a', '1', '1'}));
}

}  // namespace
}  // namespace vq
