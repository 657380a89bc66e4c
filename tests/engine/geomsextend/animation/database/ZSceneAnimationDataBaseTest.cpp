// The scene load hands its "anm" file to the animation database: a good file becomes the
// current database, a damaged one fails the load naming the scene and the kind, an unload
// frees the database.
#include <gtest/gtest.h>

#include "common/basic/ZByteOrder.h"
#include "engine/geomsextend/animation/controller/ZLnkAnimController.h"
#include "engine/geomsextend/animation/database/ZAnimChunkTree.h"
#include "engine/geomsextend/animation/database/ZAnimNameTable.h"
#include "engine/geomsextend/animation/database/ZSceneAnimationDataBase.h"
#include "engine/geomsextend/animation/tracks/ZAnimBlockCache.h"
#include "tests/engine/enginedata/SceneDatabaseFixtures.h"
#include "tests/engine/geomsextend/animation/AnimTestResources.h"

namespace vq {
namespace {

class SceneAnimationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sys = std::make_unique<ZSysInterface>(nullptr);
    ASSERT_TRUE(FinaliseSceneClassRegistries());
  }
  void TearDown() override { sys.reset(); }

  static ZScenePackageFiles FilesWith(const std::vector<std::uint8_t>& anm) {
    ZScenePackageFiles files = test::Files(test::SmallScene());
    files.Set(ZSceneDataKind::kAnm, anm);
    return files;
  }

  std::unique_ptr<ZSysInterface> sys;
  ZRecordingSubsystems recorder;
  ZSceneAnimationDataBase animations;
};

TEST_F(SceneAnimationTest, LoadMakesTheCurrentDataBaseAndUnloadFreesIt) {
  ZSceneSubsystems parts = recorder.All(false);
  parts.animation = &animations;
  ZEngineDataBase db("t", &parts);
  ASSERT_TRUE(db.LoadScene("t", FilesWith(test::WriteAnim(test::SmallAnimDescription()))))
      << db.LastLoadError();
  ASSERT_NE(animations.GetDataBase(), nullptr);
  EXPECT_EQ(ZAnimDataBase::Current(), animations.GetDataBase());
  EXPECT_EQ(ZAnimDataBase::Current()->GetHeaderCount(), 5);
  EXPECT_STREQ(ZAnimDataBase::Current()->GetHeaderName(Animation::GetHeader(1)), "Idle");
  // The name table and the events are found through the resource the scene keeps.
  ZAnimNameTable names;
  short id = 0;
  ASSERT_TRUE(names.Locate());
  EXPECT_TRUE(names.Find(&id, "walk"));
  EXPECT_EQ(id, 7);
  EXPECT_EQ(ZAnimDataBase::Current()->FindNamedEvent(Animation::GetHeader(0)->m_EventOffset, "Foot_R"), 12);
  // Its characters share a cache of decoded key blocks, empty until they sample.
  ZAnimBlockCache* cache = animations.GetDataBase()->GetBlockCache();
  ASSERT_NE(cache, nullptr);
  EXPECT_EQ(cache->GetCapacity(), kBlockCacheDefaultEntries);
  EXPECT_EQ(cache->GetUsed(), 0);

  db.UnloadScene();
  EXPECT_EQ(animations.GetDataBase(), nullptr);
  EXPECT_EQ(ZAnimDataBase::Current(), nullptr);
}

TEST_F(SceneAnimationTest, LoadResolvesTheEyeAimChannels) {
  ZSceneSubsystems parts = recorder.All(false);
  parts.animation = &animations;
  ZAnimResourceDesc d = test::SmallAnimDescription();
  for (const char* name : {"E_AimL_Left", "E_AimL_Right", "E_AimL_Down", "E_AimL_Up", "E_AimR_Left", "E_AimR_Right",
                           "E_AimR_Down", "E_AimR_Up"})
    d.facialNames.push_back(name);
  for (bool withEyes : {true, false}) {
    SCOPED_TRACE(withEyes);
    ZEngineDataBase db("t", &parts);
    ASSERT_TRUE(db.LoadScene("t", FilesWith(test::WriteAnim(withEyes ? d : test::SmallAnimDescription()))))
        << db.LastLoadError();
    EXPECT_EQ(ZLnkAnimController::IsEyeAimEnabled(), withEyes);
    if (withEyes) {
      EXPECT_EQ(ZLnkAnimController::GetEyeAimChannel(7), 3 + 7);  // after the three others
    }
    db.UnloadScene();
    EXPECT_FALSE(ZLnkAnimController::IsEyeAimEnabled());
  }
}

TEST_F(SceneAnimationTest, DamagedFileFailsTheSceneLoad) {
  std::vector<std::uint8_t> anm = test::WriteAnim(test::SmallAnimDescription());
  Animation::ChunkView block;
  std::string error;
  ASSERT_TRUE(Animation::FindRootChild(anm.data(), anm.size(), 4, &block, &error));
  StoreLE32(anm.data() + (block.data - anm.data()) + 4, 0x01000000u);  // key data past the block

  ZSceneSubsystems parts = recorder.All(false);
  parts.animation = &animations;
  ZEngineDataBase db("t", &parts);
  EXPECT_FALSE(db.LoadScene("t", FilesWith(anm)));
  EXPECT_NE(db.LastLoadError().find("scene \"t\", kind anm: the database areas take"), std::string::npos)
      << db.LastLoadError();
  EXPECT_FALSE(db.IsSceneLoaded());
  EXPECT_EQ(animations.GetDataBase(), nullptr);
  EXPECT_EQ(ZAnimDataBase::Current(), nullptr);
}

// A scene database made without explicit subsystems (as the game's module makes it) uses the
// installed animation subsystem in place of its stand-in.
TEST_F(SceneAnimationTest, InstalledSubsystemServesDataBasesWithoutExplicitParts) {
  ISceneAnimation* previous = InstallSceneAnimation(&animations);
  {
    ZEngineDataBase db("t");
    ASSERT_TRUE(db.LoadScene("t", FilesWith(test::WriteAnim(test::SmallAnimDescription()))))
        << db.LastLoadError();
    EXPECT_EQ(ZAnimDataBase::Current(), animations.GetDataBase());
    EXPECT_NE(ZAnimDataBase::Current(), nullptr);
  }
  EXPECT_EQ(ZAnimDataBase::Current(), nullptr);
  InstallSceneAnimation(previous);
  ZEngineDataBase plain("t");
  ASSERT_TRUE(plain.LoadScene("t", FilesWith(test::WriteAnim(test::SmallAnimDescription()))));
  EXPECT_EQ(ZAnimDataBase::Current(), nullptr);
}

}  // namespace
}  // namespace vq
