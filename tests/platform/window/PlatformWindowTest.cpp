/*
 * Tests the window layer from the message queue upwards: posting and fetching on a headless
 * window, the registry of window classes, and dispatch to a class procedure. The same basics are
 * then run on an SDL window, and the clock functions are checked around a short sleep. The class
 * registry outlives a single window, so the tests unregister the names they add. What the
 * procedure receives is kept in g_seen, which has to be cleared before a test relies on it.
 */
#include "platform/window/PlatformWindow.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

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
  // Destroy queues its own message behind the two already waiting, and closing the window discards
  // none of them: all three are fetched afterwards.
  w.Destroy();
  EXPECT_FALSE(w.IsOpen());
  Message m;
  // Peeking leaves the message in the queue, since GetMessage still returns Activate next.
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

// What the test class procedure saw.
struct Seen {
  std::vector<MessageType> types;
  void* userData = nullptr;
};
// The procedure is handed just a window and a message, so it records what it saw at namespace
// scope.
Seen g_seen;

int RecordingProcedure(Window& window, const Message& message) {
  g_seen.types.push_back(message.type);
  g_seen.userData = window.GetUserData();
  // A value other than 0 for one message type lets a test see that Dispatch passes the procedure's
  // answer back.
  return message.type == MessageType::PowerBroadcast ? 7 : 0;
}

TEST(WindowClassTest, RegistrationRefusesBadAndDuplicateClasses) {
  EXPECT_FALSE(RegisterWindowClass({"", 0, &RecordingProcedure}));
  EXPECT_FALSE(RegisterWindowClass({"NoProcedure", 0, nullptr}));
  ASSERT_TRUE(RegisterWindowClass({"TestClass", kClassDoubleClicks, &RecordingProcedure}));
  EXPECT_FALSE(RegisterWindowClass({"TestClass", 0, &RecordingProcedure}));
  ASSERT_NE(FindWindowClass("TestClass"), nullptr);
  // The refused duplicate asked for style 0, so this also shows that it did not overwrite the
  // first registration.
  EXPECT_EQ(FindWindowClass("TestClass")->style, kClassDoubleClicks);
  EXPECT_FALSE(IsWindowClassRegistered("testclass"));  // names compare exactly
  EXPECT_TRUE(UnregisterWindowClass("TestClass"));
  EXPECT_FALSE(IsWindowClassRegistered("TestClass"));
  EXPECT_FALSE(UnregisterWindowClass("TestClass"));
}

TEST(WindowClassTest, AWindowOfAClassSendsItsMessagesToTheClassProcedure) {
  ASSERT_TRUE(RegisterWindowClass({"ProcClass", 0, &RecordingProcedure}));
  g_seen = {};
  HeadlessWindow parent;
  parent.Create("parent", 10, 10);
  HeadlessWindow w;
  int owner = 0;
  // Must come before CreateInClass, because the procedure reads the user data while handling
  // Create. The address of `owner` serves purely as a recognisable value.
  w.SetUserData(&owner);
  WindowCreateInfo info;
  info.className = "ProcClass";
  info.caption = "Classy";
  info.exStyle = kExStyleClientEdge;
  // Left, top, right, bottom rather than a size: the width is 350 - 30 = 320 and the height 280 -
  // 40 = 240.
  info.client = {30, 40, 350, 280};
  info.parent = &parent;
  ASSERT_TRUE(w.CreateInClass(info));
  // The procedure saw the creation before CreateInClass returned, with the user data set.
  EXPECT_EQ(g_seen.types, std::vector<MessageType>{MessageType::Create});
  EXPECT_EQ(g_seen.userData, &owner);
  EXPECT_EQ(w.GetClassName(), "ProcClass");
  EXPECT_EQ(w.GetCaption(), "Classy");
  EXPECT_EQ(w.GetExStyle(), kExStyleClientEdge);
  EXPECT_EQ(w.GetParent(), &parent);
  int x = 0, y = 0;
  ASSERT_TRUE(w.GetPosition(x, y));
  EXPECT_EQ(x, 30);
  EXPECT_EQ(y, 40);
  EXPECT_EQ(w.Width(), 320);
  EXPECT_EQ(w.Height(), 240);

  // Pumped messages go to the procedure (its answer is the result), not the default procedure;
  // the quit message ends the pumping.
  EXPECT_EQ(w.Dispatch({MessageType::PowerBroadcast}), 7);
  w.PostMessage({MessageType::Close});
  w.PostMessage({MessageType::Quit});
  w.PostMessage({MessageType::Paint});
  // Delivers Close, then stops at Quit and returns false with Paint still queued. The second call
  // below delivers Paint and returns true.
  EXPECT_FALSE(w.DispatchMessages());
  EXPECT_EQ(g_seen.types.back(), MessageType::Close);
  // Close went to a procedure that does nothing with it, so the window stays open.
  EXPECT_TRUE(w.IsOpen());
  EXPECT_TRUE(w.DefaultMessages().empty());
  EXPECT_TRUE(w.DispatchMessages());
  EXPECT_EQ(g_seen.types.back(), MessageType::Paint);

  // An open window, an unknown class or an empty client area make nothing.
  EXPECT_FALSE(w.CreateInClass(info));
  HeadlessWindow other;
  info.className = "NoSuchClass";
  EXPECT_FALSE(other.CreateInClass(info));
  // The valid name is put back so that the empty area, 0 wide and 100 high, is the one thing left
  // to refuse.
  info.className = "ProcClass";
  info.client = {0, 0, 0, 100};
  EXPECT_FALSE(other.CreateInClass(info));
  EXPECT_FALSE(other.IsOpen());
  UnregisterWindowClass("ProcClass");
}

TEST(SdlWindowTest, OpensAWindowOnTheDummyDriver) {
  // The last argument 0 keeps a driver already chosen in the environment. Either way the variable
  // is set afterwards, so the getenv result below is not null, and the display check applies to
  // the dummy driver alone.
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
  // GetMessage returns true for Quit and hands it over like other messages, unlike
  // DispatchMessages, which stops there.
  ASSERT_TRUE(w->GetMessage(m));
  EXPECT_EQ(m.type, MessageType::Quit);
  w->Destroy();
  EXPECT_FALSE(w->IsOpen());
  // Destroy is looked for anywhere in the remaining queue, so other messages around it do not fail
  // the test.
  bool destroyed = false;
  while (w->GetMessage(m)) destroyed = destroyed || m.type == MessageType::Destroy;
  EXPECT_TRUE(destroyed);
}

TEST(PlatformClockTest, CountersAreMonotonic) {
  std::int64_t a = 0, b = 0, f = 0;
  ASSERT_TRUE(ReadPerformanceCounter(a));
  ASSERT_TRUE(ReadPerformanceFrequency(f));
  EXPECT_EQ(f, 1000000000);
  // Read after `a` and before the sleep, while both closing readings come after it, so the two
  // intervals each contain the whole sleep.
  const double ms = MonotonicMilliseconds();
  SleepMilliseconds(5);
  ASSERT_TRUE(ReadPerformanceCounter(b));
  // At 1000000000 counts a second, 5 ms are 5000000 counts. The millisecond check below allows 0.1
  // ms of slack.
  EXPECT_GE(b - a, 5000000);
  EXPECT_GE(MonotonicMilliseconds() - ms, 4.9);
  EXPECT_GT(ReadCycleCounter(), 0u);
}

}  // namespace
}  // namespace vq::window
