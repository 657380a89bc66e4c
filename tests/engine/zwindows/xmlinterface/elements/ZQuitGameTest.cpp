// The quit button against the real scene database: a scene opened the way the game opens one
// (by request, from the scenes folder), the button made by the standard factory from its
// attributes. Its activate action closes the scene at the end of the frame and asks the engine
// to quit; any other action leaves the scene as it was.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "common/basic/ZMemory.h"
#include "engine/enginedata/database/ZEngineDataBase.h"
#include "engine/system/interface/ZSysInterface.h"
#include "engine/zwindows/xmlinterface/elements/ZQuitGame.h"
#include "engine/zwindows/xmlinterface/system/ZMenuElements.h"
#include "tests/engine/enginedata/SceneDatabaseFixtures.h"

namespace vq {
namespace {

TEST(ZQuitGameTest, ItsActivateActionClosesTheSceneAndQuitsAtTheEndOfTheFrame) {
  const struct {
    std::int32_t action;
    bool quits;
  } cases[] = {
      {127, true},   // select: the activate action
      {123, false},  // down: only moves the focus
      {134, false},  // cancel
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.action);
    auto sys = std::make_unique<ZSysInterface>(nullptr);
    ASSERT_TRUE(FinaliseSceneClassRegistries());
    ZRecordingSubsystems recorder;
    ZSceneSubsystems parts = recorder.All(true);
    // The system interface owns its scene database, as the game's does.
    auto* owned = ZNEW ZEngineDataBase("t", &parts);
    sys->SetEngineDataBase(owned);
    ZEngineDataBase& db = *owned;
    test::ScopedScenesFolder folder;
    std::string error;
    ASSERT_TRUE(folder.Add(test::Files(test::SmallScene()), "t", error)) << error;
    db.SetNextScene("t.zip");
    db.OpenScene();
    ASSERT_TRUE(db.IsSceneLoaded()) << db.LastLoadError();

    ZMenuElements registry;
    auto* quit = dynamic_cast<ZQuitGame*>(registry.CreateElement("QuitGame"));
    ASSERT_NE(quit, nullptr);
    const char* attributes[] = {"Name", "Quit", nullptr};
    quit->ReadAttributes(attributes, &registry);
    quit->HandleAction(c.action, 0, nullptr);
    EXPECT_TRUE(db.IsSceneLoaded()) << "the scene closes at the end of the frame, not in the handler";
    EXPECT_FALSE(sys->m_bQuitRequested);
    db.OpenScene();  // what the world tick does last
    EXPECT_EQ(db.IsSceneLoaded(), !c.quits);
    EXPECT_EQ(sys->m_bQuitRequested, c.quits);
    sys->SetEngineDataBase(nullptr);  // deletes it while its subsystems are still here
  }
}

}  // namespace
}  // namespace vq
