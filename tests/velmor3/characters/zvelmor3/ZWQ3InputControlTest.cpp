// The player's input control: the default bindings read into its flags, the throw reported a
// frame late, secondary fire, the game-controller drop grace and the saved pair.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/serializerlib/ZPackedInput.h"
#include "engine/serializerlib/ZPackedOutput.h"
#include "engine/system/input/ZActionManager.h"
#include "engine/system/input/ZInputDevice.h"
#include "engine/system/input/ZSysInput.h"
#include "engine/system/interface/ZSysInterface.h"
#include "tests/engine/zstdlib/streams/StreamTestUtil.h"
#include "tests/velmor3/characters/SavedBytes.h"
#include "velmor3/characters/zvelmor3/ZWQ3InputControl.h"

namespace vq::test {
namespace {

// The system interface with its game-controller option set by hand.
struct ControllerSystem : ZSysInterface {
  ControllerSystem() : ZSysInterface(nullptr) { m_Options.useGameController = true; }
};

// Keyboard (device 0), mouse (1) and a game controller (2) on a clock the test moves, and an
// action manager made from the registered default scripts or from the test's own.
class InputControlTest : public ::testing::Test {
 protected:
  InputControlTest() {
    input.AddDevice(std::make_unique<ZKeyboardDevice>());
    input.AddDevice(std::make_unique<ZMouseDevice>());
    input.AddDevice(std::make_unique<ZGameControlDevice>());
    input.SetClock([](void* self) { return static_cast<InputControlTest*>(self)->now; }, this);
    previous = g_pActionManager;
  }
  ~InputControlTest() override { g_pActionManager = previous; }

  // The default scripts, as the program parses them.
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
    d.SetControlState(c, down, now);
  }
  void Frame(ZWQ3InputControl& control, std::int32_t ticks, bool blocked = false) {
    now += ticks;
    control.ReadInput(now, blocked);
  }

  ZSysInput input;
  std::unique_ptr<ZActionManager> manager;
  ZActionManager* previous = nullptr;
  std::int32_t now = 10000;
};

constexpr int kKeyboard = 0;
constexpr int kMouse = 1;

// Each key of the player's default bindings, held (or tapped) alone, shows in its flag and in
// no other.
TEST_F(InputControlTest, DefaultBindingsReachTheirFlags) {
  struct Flags {
    std::uint8_t lean, run, fire;
    bool toggle, zoom, cancel, drop, pickup, use;
  };
  const struct {
    int device;
    const char* control;
    bool tap;  // pressed and released within the tap time before the frame
    Flags expected;
  } kCases[] = {
      {kKeyboard, "lctrl", false, {ZWQ3InputControl::kCrouchSneak, 0, 0, false, false, false, false, false, false}},
      {kKeyboard, "z", false, {ZWQ3InputControl::kLeanLeft, 0, 0, false, false, false, false, false, false}},
      {kKeyboard, "c", false, {ZWQ3InputControl::kLeanRight, 0, 0, false, false, false, false, false, false}},
      {kKeyboard, "lshift", false, {0, ZWQ3InputControl::kRun, 0, false, false, false, false, false, false}},
      {kMouse, "left", false, {0, 0, ZWQ3InputControl::kFire, false, false, false, false, false, false}},
      {kMouse, "mb4", false, {0, 0, ZWQ3InputControl::kFireSecondary, false, false, false, false, false, false}},
      {kKeyboard, "x", false, {0, 0, ZWQ3InputControl::kFireSecondary, false, false, false, false, false, false}},
      {kKeyboard, "r", false, {0, 0, ZWQ3InputControl::kReload, false, false, false, false, false, false}},
      {kKeyboard, "f1", false, {0, 0, 0, true, false, false, false, false, false}},
      {kKeyboard, "v", false, {0, 0, 0, false, true, false, false, false, false}},
      {kMouse, "right", false, {0, 0, 0, false, false, true, false, false, false}},
      {kKeyboard, "g", true, {0, 0, 0, false, false, false, true, false, false}},
      {kKeyboard, "space", true, {0, 0, 0, false, false, false, false, true, false}},
      {kKeyboard, "e", true, {0, 0, 0, false, false, false, false, false, true}},
      // Keys of other actions of the group move no flag of the control.
      {kKeyboard, "w", false, {0, 0, 0, false, false, false, false, false, false}},
      {kKeyboard, "i", false, {0, 0, 0, false, false, false, false, false, false}},
  };
  for (const auto& c : kCases) {
    UseDefaultBindings();
    ZWQ3InputControl control;
    Set(c.device, c.control, true);
    if (c.tap) {
      now += 50;
      Set(c.device, c.control, false);
    }
    Frame(control, 10);
    const Flags& e = c.expected;
    EXPECT_EQ(control.m_nLeanFlags, e.lean) << c.control;
    EXPECT_EQ(control.m_nRunFlags, e.run) << c.control;
    EXPECT_EQ(control.m_nFireFlags, e.fire) << c.control;
    EXPECT_EQ(control.m_bToggleCamera, e.toggle) << c.control;
    EXPECT_EQ(control.m_bCameraZoom, e.zoom) << c.control;
    EXPECT_EQ(control.m_bCancelExit, e.cancel) << c.control;
    EXPECT_EQ(control.m_bDropItem, e.drop) << c.control;
    EXPECT_EQ(control.m_bPickupItem, e.pickup) << c.control;
    EXPECT_EQ(control.m_bUseAction, e.use) << c.control;
    EXPECT_EQ(control.IsUseRequested(), e.use) << c.control;
    EXPECT_FALSE(control.m_bThrowItem) << c.control;
    EXPECT_FALSE(control.m_bDropBody) << c.control;
    Set(c.device, c.control, false);
    now += 1000;
  }
}

// Holding g past the tap time throws; the first frame in which the throw is active reports
// nothing and the next one does. Letting go drops nothing and ends the hold.
TEST_F(InputControlTest, ThrowIsReportedTheFrameAfterItsHoldStarts) {
  UseDefaultBindings();
  ZWQ3InputControl control;
  Set(kKeyboard, "g", true);
  Frame(control, 100);
  EXPECT_FALSE(control.m_bThrowItem);
  EXPECT_EQ(control.m_fThrowHoldStart, 0.0f);
  Frame(control, 150);  // past the hold time: the throw is active from here
  EXPECT_FALSE(control.m_bThrowItem);
  EXPECT_EQ(control.m_fThrowHoldStart, float(now) / 1024.0f);
  Frame(control, 40);
  EXPECT_TRUE(control.m_bThrowItem);
  Frame(control, 40);
  EXPECT_TRUE(control.m_bThrowItem);
  Set(kKeyboard, "g", false);
  Frame(control, 10);
  EXPECT_FALSE(control.m_bThrowItem);
  EXPECT_FALSE(control.m_bDropItem);
  EXPECT_EQ(control.m_fThrowHoldStart, 0.0f);
}

// Secondary fire comes from either action, and the second is not even asked while the first
// is active: a tap of it is still there once the first lets go.
TEST_F(InputControlTest, SecondFireKeyCountsOnlyWhileTheFirstIsOff) {
  UseBindings("FireWeapon2=hold(kb,m);FireWeapon2b=tap(kb,x);");
  ZWQ3InputControl control;
  Frame(control, 10);
  EXPECT_EQ(control.m_nFireFlags, 0);
  Set(kKeyboard, "m", true);
  Set(kKeyboard, "x", true);
  Frame(control, 10);
  EXPECT_EQ(control.m_nFireFlags, ZWQ3InputControl::kFireSecondary);
  Set(kKeyboard, "m", false);
  Frame(control, 10);
  EXPECT_EQ(control.m_nFireFlags, ZWQ3InputControl::kFireSecondary);
  Frame(control, 10);  // the tap was taken
  EXPECT_EQ(control.m_nFireFlags, 0);
}

// In game-controller mode a drop within half a second of the last blocked frame is ignored,
// a later one is carried out; run and speed keys are not read. With keyboard and mouse the
// same drop is carried out at once.
TEST_F(InputControlTest, ControllerDropsWaitHalfASecondAfterABlock) {
  const char* kScript = "DropItem=hold(kb,g);DropBody=hold(kb,b);Run=hold(kb,lshift);MovementIncrease=hold(kb,u);";
  for (bool controllerMode : {false, true}) {
    std::unique_ptr<ControllerSystem> sys;
    if (controllerMode) sys = std::make_unique<ControllerSystem>();
    UseBindings(kScript);
    ZWQ3InputControl control;
    now = 4096;
    Frame(control, 0, true);  // a cut sequence holds the player
    Set(kKeyboard, "g", true);
    Set(kKeyboard, "b", true);
    Set(kKeyboard, "lshift", true);
    Set(kKeyboard, "u", true);
    Frame(control, 300);
    EXPECT_EQ(control.m_bDropItem, !controllerMode);
    EXPECT_EQ(control.m_bDropBody, !controllerMode);
    EXPECT_EQ(control.m_nRunFlags, controllerMode ? 0 : ZWQ3InputControl::kRun);
    EXPECT_EQ(control.m_nLeanFlags, controllerMode ? 0 : ZWQ3InputControl::kMovementIncrease);
    Frame(control, 211);  // 511 ticks after the block
    EXPECT_EQ(control.m_bDropItem, !controllerMode);
    Frame(control, 1);  // half a second
    EXPECT_TRUE(control.m_bDropItem);
    EXPECT_TRUE(control.m_bDropBody);
    EXPECT_EQ(control.m_fCutSeqTime, 0.0f);
    for (const char* key : {"g", "b", "lshift", "u"}) Set(kKeyboard, key, false);
  }
}

// The control made in game-controller mode tells the player's bindings so.
TEST_F(InputControlTest, ControllerModeAddsTheControllerLine) {
  UseDefaultBindings();
  {
    ZWQ3InputControl control;
    EXPECT_EQ(manager->FindAction("UseGameController"), nullptr);
  }
  ControllerSystem sys;
  ZWQ3InputControl control;
  ZActionMapTree* line = manager->FindAction("UseGameController");
  ASSERT_NE(line, nullptr);
  EXPECT_STREQ(line->m_pParent->GetName(), "WQControl");
  EXPECT_TRUE(line->IsActive(*manager));
}

// A control saved inactive reloads inactive, with its blocked moment; other channels carry
// neither.
TEST_F(InputControlTest, SavedStateReloads) {
  UseBindings("UseAction=hold(kb,e);");
  ZWQ3InputControl saved;
  saved.m_bActive = false;
  saved.m_fCutSeqTime = 12.25f;
  const std::vector<std::uint8_t> bytes = SaveOf(saved, 1);

  ZWQ3InputControl loaded;
  VectorSource source(bytes);
  ZPackedInput in(&source, nullptr);
  loaded.Load(&in);
  EXPECT_TRUE(in.Finish());
  EXPECT_FALSE(loaded.m_bActive);
  EXPECT_EQ(loaded.m_fCutSeqTime, 12.25f);
  Set(kKeyboard, "e", true);
  Frame(loaded, 10);
  EXPECT_TRUE(loaded.m_bUseAction);
  EXPECT_FALSE(loaded.IsUseRequested());
  EXPECT_EQ(SaveOf(loaded, 1), bytes);

  ZWQ3InputControl fresh;
  EXPECT_EQ(SaveOf(saved, 0), SaveOf(fresh, 0));
}

}  // namespace
}  // namespace vq::test
