/*
 * Exercises the message loop of ZSysInterfaceWintel with a database that does nothing but count
 * its ticks. The counting module hands that database to g_pSys in Startup; after that a tick
 * raises g_frames and calls g_onFrame, through which a test posts messages or destroys the window
 * in the middle of a run. Both globals are shared by the tests, so SetUp resets them. Two tests go
 * through Init and Run, the other two call PumpMessages directly.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <thread>
#include <vector>

#include "common/basic/ZMemory.h"
#include "engine/system/modules/ZEngineDataModule.h"
#include "engine/system/modules/ZRenderModule.h"
#include "engine/system/modules/ZSoundModule.h"
#include "engine/system/_wintel/ZSysInterfaceWintel.h"
#include "engine/zstdlib/containers/CGlobalCom.h"
#include "platform/os/OsProcess.h"
#include "tests/engine/system/_wintel/SysRunFixture.h"
#include "tests/support/VqTestSupport.h"

namespace vq {
namespace {

int g_frames = 0;
void (*g_onFrame)(int frame) = nullptr;

struct CountingDatabase : IEngineDataBase {
  void Tick(int) override {
    // Counted before the hook runs, so the first tick reports frame 1 and a hook waiting for frame
    // 2 acts in the second tick.
    ++g_frames;
    if (g_onFrame) g_onFrame(g_frames);
  }
};

struct CountingEngineData : ZEngineDataModule {
  bool Startup() override {
    g_pSys->SetEngineDataBase(ZNEW CountingDatabase());
    return true;
  }
};

// The hooks are plain function pointers and cannot capture a local, so they find the window
// through g_pSys. The cast is unchecked and holds only while g_pSys is a ZSysInterfaceWintel.
window::Window& AppWindow() { return *static_cast<ZSysInterfaceWintel*>(g_pSys)->GetWindow(); }

class SysWindowTest : public test::SysRunFixture {
 protected:
  void SetUp() override {
    g_frames = 0;
    g_onFrame = nullptr;
    InstallModules([]() -> ZEngineDataModule* { return ZNEW CountingEngineData(); },
                   []() -> ZRenderModule* { return ZNEW ZRenderModule(); },
                   []() -> ZSoundModule* { return nullptr; });
  }
};

TEST_F(SysWindowTest, ClosingTheWindowEndsTheRun) {
  g_onFrame = [](int frame) {
    if (frame == 2) AppWindow().Destroy();
  };
  ZSysInterfaceWintel sys(nullptr, false);
  EXPECT_EQ(sys.GetWindow()->GetCaption(), "Corvane");
  sys.Init();
  sys.Run(Ini("DisableThreadAffinity\nDisableAudio\n").c_str());  // no AutoExit: only the close ends it
  EXPECT_EQ(g_frames, 2);
  EXPECT_FALSE(sys.m_bEngineStarted);
}

TEST_F(SysWindowTest, NoFramesRunWhileTheWindowIsInactive) {
  // SIGINT ends the process by default, so the handlers must be in place before the thread raises
  // it.
  os::InstallQuitSignalHandlers();
  std::thread interrupter;
  g_onFrame = [](int frame) {
    if (frame == 2) {
      AppWindow().PostMessage({window::MessageType::Deactivate, 0});
      AppWindow().PostMessage({window::MessageType::KillFocus, 0});
    }
  };
  ZSysInterfaceWintel sys(nullptr, false);
  sys.Init();
  // Once inactive, the run has no further frame whose hook could end it, so a second thread does.
  interrupter = std::thread([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::raise(SIGINT);
  });
  const auto start = std::chrono::steady_clock::now();
  sys.Run(Ini("DisableThreadAffinity\nDisableAudio\n").c_str());
  interrupter.join();
  EXPECT_EQ(g_frames, 2);
  EXPECT_EQ(sys.m_iActive, 0);
  // Shows that Run waited for the signal instead of returning on deactivation. The clock starts
  // after the thread does, so the bound stays 50 ms below the thread's 300 ms sleep.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(250));
}

TEST_F(SysWindowTest, FocusMessagesSetTheActiveFlag) {
  ZSysInterfaceWintel sys(nullptr, false);
  ASSERT_NE(sys.GetWindow(), nullptr);
  EXPECT_TRUE(sys.PumpMessages(nullptr));
  EXPECT_EQ(sys.m_iActive, 1);
  sys.GetWindow()->PostMessage({window::MessageType::KillFocus, 0});
  EXPECT_TRUE(sys.PumpMessages(nullptr));
  EXPECT_EQ(sys.m_iActive, 0);
  sys.GetWindow()->PostMessage({window::MessageType::SetFocus, 0});
  EXPECT_TRUE(sys.PumpMessages(nullptr));
  EXPECT_EQ(sys.m_iActive, 1);
  sys.GetWindow()->Destroy();
  EXPECT_FALSE(sys.PumpMessages(nullptr));
}

TEST_F(SysWindowTest, UnansweredMessagesReachTheHeadRenderWindow) {
  struct Window : ZRenderStackEntry {
    int HandleWindowMessage(const window::Message& message) override {
      seen.push_back(message.type);
      return 5;
    }
    std::vector<window::MessageType> seen;
  };
  ZSysInterfaceWintel sys(nullptr, false);
  EXPECT_TRUE(sys.PumpMessages(nullptr));  // what the window's creation queued
  // Attached only after the first pump, so the creation messages are not recorded and seen ends up
  // with exactly one entry.
  Window* head = ZNEW Window;
  sys.m_pRenderTop = head;
  sys.GetWindow()->PostMessage({window::MessageType::KillFocus, 0});
  EXPECT_TRUE(sys.PumpMessages(nullptr));
  ASSERT_EQ(head->seen.size(), 1u);
  EXPECT_EQ(head->seen[0], window::MessageType::KillFocus);
  sys.DeleteAttachedObjects();
}

}  // namespace
}  // namespace vq
