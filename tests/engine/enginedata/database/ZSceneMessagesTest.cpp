// The message ids the program declares are given their ids by the scene a load opens, and
// go back to 0 when it closes.
#include <gtest/gtest.h>

#include "engine/enginedata/database/ZEngineDataBase.h"
#include "engine/enginedata/package/ZScenePackageWriter.h"
#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "engine/system/interface/ZSysInterface.h"
#include "engine/zstdlib/text/ZMessageId.h"

namespace vq {
namespace {

ZMessageId s_msgProbe("WaterBoxEnter");  // declared by the water boxes too

TEST(ZSceneMessagesTest, DeclaredMessageIdsResolveWhileASceneIsLoaded) {
  ZSysInterface sys(nullptr);
  ASSERT_TRUE(FinaliseSceneClassRegistries());
  ZRecordingSubsystems recorder;
  ZSceneSubsystems parts = recorder.All(false);
  ZEngineDataBase db("t", &parts);
  ZScenePackageFiles files;
  std::string error;
  ASSERT_TRUE(WriteScenePackageFiles("t", ZSceneDesc(), files, error)) << error;
  EXPECT_EQ(s_msgProbe.Id(), 0);
  ASSERT_TRUE(db.LoadScene("t", std::move(files))) << db.LastLoadError();
  EXPECT_NE(s_msgProbe.Id(), 0);
  EXPECT_EQ(db.RegisterMessage("waterboxenter", 0), s_msgProbe.Id())
      << "names compare without regard to case";
  db.UnloadScene();
  EXPECT_EQ(s_msgProbe.Id(), 0);
}

}  // namespace
}  // namespace vq
