#include "platform/window/PlatformWindow.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/window/PlatformClock.h"

namespace vq::window {
namespace {

TEST(HeadlessWindowTest, MessagesComeOutInTheOrderTheyWerePosted) {
  HeadlessWindow w;
  EXPECT_FALSE(w.IsOpen());
  EXPECT_FALSE(w.HasDisplay());
  ASSERT_TRUE(w.Create("Corvane", 640, 480));
  EXPECT_EQ(w.GetCaption(), "Corvane");
  EXPECT_EQ(w.Width(), 640);
  EXPECT_FALSE(w.PeekMessage());
  EXPECT_FALSE(w.WaitMessage(-1));  // nothing can arrive: never blocks

  w.PostMessage({MessageType::Activate, 0});
  w.PostMessage({MessageType::SysCommand, kSysCommandRestore});
  w.Destroy();
  EXPECT_FALSE(w.IsOpen());
  Message m;
  ASSERT_TRUE(w.PeekMessage());
  ASSERT_TRUE(w.GetMessage(m));
  EXPECT_EQ(m.type, MessageType::Activate);
  ASSERT_TRUE(w.GetMessage(m));
  EXPECT_EQ(m.type, MessageType::SysCommand);
  EXPECT_EQ(m.param, kSysCommandRestore);
  ASSERT_TRUE(w.GetMessage(m));
  EXPECT_EQ(m.type, MessageType::Destroy);
  EXPECT_FALSE(w.GetMessage(m));
  w.ShowMessageBox("", "hello");
  EXPECT_EQ(w.MessageBoxCount(), 1);
}

TEST(SdlWindowTest, OpensAWindowOnTheDummyDriver) {
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  std::unique_ptr<Window> w = CreateSdlWindow();
  ASSERT_NE(w, nullptr);
  EXPECT_FALSE(w->IsHeadless());
  if (std::string(std::getenv("SDL_VIDEODRIVER")) == "dummy") {
    EXPECT_FALSE(w->HasDisplay());  // no screen
  }
  ASSERT_TRUE(w->Create("Corvane", 640, 480));
  EXPECT_EQ(w->GetCaption(), "Corvane");
  w->SetCaption("Velmor Quenmar");
  EXPECT_EQ(w->GetCaption(), "Velmor Quenmar");
  int x = -1, y = -1;
  EXPECT_TRUE(w->GetPosition(x, y));
  w->PostMessage({MessageType::Quit, 0});
  Message m;
  ASSERT_TRUE(w->GetMessage(m));
  EXPECT_EQ(m.type, MessageType::Quit);
  w->Destroy();
  EXPECT_FALSE(w->IsOpen());
  bool destroyed = false;
  while (w->GetMessage(m)) destroyed = destroyed || m.type == MessageType::Destroy;
  EXPECT_TRUE(destroyed);
}

TEST(PlatformClockTest, CountersAreMonotonic) {
  std::int64_t a = 0, b = 0, f = 0;
  ASSERT_TRUE(ReadPerformanceCounter(a));
  ASSERT_TRUE(ReadPerformanceFrequency(f));
  EXPECT_EQ(f, 1000000000);
  const double ms = MonotonicMilliseconds();
  SleepMilliseconds(5);
  ASSERT_TRUE(ReadPerformanceCounter(b));
  EXPECT_GE(b - a, 5000000);
  EXPECT_GE(MonotonicMilliseconds() - ms, 4.9);
  EXPECT_GT(ReadCycleCounter(), 0u);
}

}  // namespace
}  // namespace vq::window
