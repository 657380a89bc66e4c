/*
 * Drives the application window over a headless host window and records what it asks of its owner.
 * Messages take one of two ways in: posted to the host and drained by PumpMessages, or handed
 * straight to WindowProc when the return value matters. The owner's call list shows the order in
 * which timer, sound and renderer are told. A separate test compares the host's millisecond clock
 * with its performance counter.
 */
#include "engine/system/_wintel/ZAppWindow.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/system/_wintel/ZHostTimerSource.h"
#include "engine/system/_wintel/ZSysInputWintel.h"

namespace vq {
namespace {

using window::HeadlessWindow;
using window::Message;
using window::MessageType;

// Actions go into one list in the order they arrive, so a test can check order across sound, timer
// and renderer. Queries are answered from plain fields and leave no entry.
class RecordingOwner : public ZAppWindowOwner {
 public:
  void ResetTimerBase() override { calls.push_back("reset"); }
  bool IsFullScreen() const override { return fullScreen; }
  bool HasSound() const override { return true; }
  bool IsSoundPaused() const override { return paused; }
  void SetSoundPaused(bool p) override {
    paused = p;
    calls.push_back(p ? "pause" : "resume");
  }
  void OnSoundDeactivated() override { calls.push_back("deactivated"); }
  bool HasRenderWindow() const override { return hasRenderer; }
  // The 7 marks a result that came from the owner, as against the 0 the window returns for a
  // message it handles itself.
  int ForwardToRenderWindow(const Message& m) override {
    calls.push_back("forward " + std::to_string(static_cast<int>(m.type)));
    return 7;
  }
  bool hasRenderer = true;
  std::vector<std::string> calls;
  bool fullScreen = false;
  bool paused = false;
};

struct AppWindowTest : ::testing::Test {
  AppWindowTest() {
    auto host = std::make_unique<HeadlessWindow>();
    // The raw pointer is taken before the move, since the window owns the host afterwards. The
    // owner is declared ahead of the window and so outlives it.
    headless = host.get();
    window = std::make_unique<ZAppWindow>(std::move(host), owner);
    window->CreateAppWindow();
  }
  RecordingOwner owner;
  HeadlessWindow* headless;
  std::unique_ptr<ZAppWindow> window;
};

TEST_F(AppWindowTest, OpensCaptionedAndActive) {
  EXPECT_EQ(headless->GetCaption(), "Corvane");
  EXPECT_EQ(headless->Width(), 640);
  EXPECT_EQ(headless->Height(), 480);
  EXPECT_TRUE(window->IsActive());
  EXPECT_TRUE(window->PumpMessages());
}

TEST_F(AppWindowTest, FocusAndActivationDriveTheActiveFlagTimerAndSound) {
  input::HeadlessInput host;
  const auto kb = host.AddDevice(input::DeviceKind::Keyboard, "Keyboard");
  ZSysInputWintel input(&host);
  window->SetInput(&input);

  headless->PostMessage({MessageType::Deactivate, 0});
  headless->PostMessage({MessageType::KillFocus, 0});
  ASSERT_TRUE(window->PumpMessages());
  EXPECT_FALSE(window->IsActive());
  EXPECT_FALSE(host.IsAcquired(kb));
  EXPECT_TRUE(owner.paused);

  headless->PostMessage({MessageType::Activate, 0});
  headless->PostMessage({MessageType::SetFocus, 0});
  ASSERT_TRUE(window->PumpMessages());
  EXPECT_TRUE(window->IsActive());
  EXPECT_TRUE(host.IsAcquired(kb));
  EXPECT_FALSE(owner.paused);
  // The numbers are message types, in the order posted: deactivate 1, focus lost 3, activate 0,
  // focus gained 2. The sound is paused before the focus loss is forwarded and resumed before the
  // focus gain is.
  EXPECT_EQ(owner.calls, (std::vector<std::string>{"deactivated", "forward 1", "pause", "forward 3", "reset", "forward 0",
                                                   "resume", "reset", "forward 2"}));
  // The input is a local and dies before the fixture's window, so the window must let go of it
  // here.
  window->SetInput(nullptr);
}

// Regaining focus may only undo a pause that losing it caused.
TEST_F(AppWindowTest, SoundPausedBeforeFocusLossStaysPaused) {
  owner.paused = true;
  window->WindowProc({MessageType::KillFocus, 0});
  window->WindowProc({MessageType::SetFocus, 0});
  EXPECT_TRUE(owner.paused);
}

TEST_F(AppWindowTest, RestoreCommandIsSwallowedAndOthersAreForwarded) {
  EXPECT_EQ(window->WindowProc({MessageType::SysCommand, window::kSysCommandRestore}), 0);
  EXPECT_TRUE(owner.calls.empty());
  EXPECT_EQ(window->WindowProc({MessageType::SysCommand, 0xF020}), 7);
  EXPECT_EQ(window->WindowProc({MessageType::SysCommand, ZAppWindow::kSysCommandCensured}), 7);
  EXPECT_EQ(headless->MessageBoxCount(), 1);
}

TEST_F(AppWindowTest, ACloseRequestIsTheRenderersAndElseTheHostsDefault) {
  window->WindowProc({MessageType::Close, 0});
  EXPECT_EQ(owner.calls, (std::vector<std::string>{"forward " + std::to_string(int(MessageType::Close))}));
  EXPECT_TRUE(headless->IsOpen());
  // Without a renderer the host's default closes the window, and the pump then quits.
  owner.hasRenderer = false;
  window->WindowProc({MessageType::Close, 0});
  EXPECT_FALSE(headless->IsOpen());
  EXPECT_FALSE(window->PumpMessages());
}

TEST_F(AppWindowTest, ClosingTheWindowQuitsThePump) {
  // An ordinary message is queued ahead of the quit, and the pump must still report the quit,
  // once.
  headless->PostMessage({MessageType::Activate, 0});
  window->DestroyAppWindow();
  EXPECT_FALSE(window->PumpMessages());
  EXPECT_FALSE(headless->IsOpen());
  EXPECT_TRUE(window->PumpMessages());  // nothing left afterwards
}

// Each clock reading is bracketed by two counter readings, so the check holds however long
// the test is held up between readings (a loaded machine), whatever values the host's clocks
// hold.
TEST(HostTimerSourceTest, MillisecondsFollowTheCounter) {
  ZHostTimerSource source;
  std::int64_t before0 = 0, after0 = 0, before1 = 0, after1 = 0, f = 0;
  ASSERT_TRUE(source.ReadPerformanceFrequency(f));
  ASSERT_TRUE(source.ReadPerformanceCounter(before0));
  const double ms0 = source.ClockMilliseconds();
  ASSERT_TRUE(source.ReadPerformanceCounter(after0));
  source.SleepMilliseconds(20);
  ASSERT_TRUE(source.ReadPerformanceCounter(before1));
  const double ms1 = source.ClockMilliseconds();
  ASSERT_TRUE(source.ReadPerformanceCounter(after1));
  auto toMs = [&](std::int64_t counts) { return static_cast<double>(counts) / static_cast<double>(f) * 1000.0; };
  constexpr double kRounding = 0.01;
  // With 1000 counts a second and readings 0, 2, 22 and 25, the clock must have advanced between
  // 22 - 2 = 20 and 25 - 0 = 25 ms.
  EXPECT_GE(ms1 - ms0, toMs(before1 - after0) - kRounding);
  EXPECT_LE(ms1 - ms0, toMs(after1 - before0) + kRounding);
  EXPECT_GE(toMs(before1 - after0), 19.0);  // the sleep lasted its time
}

}  // namespace
}  // namespace vq
