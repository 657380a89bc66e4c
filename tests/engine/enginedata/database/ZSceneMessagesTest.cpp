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
ZMessageId s_msgCatalogued("PathFinished");  // a script catalogue name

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

// Script modules are compiled against the catalogue's ids: registration gives a catalogue name
// its catalogue id, whatever its case, and every other name a dynamic id up to 1023.
TEST(ZSceneMessagesTest, CatalogueNamesGetTheirCatalogueIds) {
  ZSysInterface sys(nullptr);
  ASSERT_TRUE(FinaliseSceneClassRegistries());
  ZRecordingSubsystems recorder;
  ZSceneSubsystems parts = recorder.All(false);
  ZEngineDataBase db("t", &parts);
  ZScenePackageFiles files;
  std::string error;
  ASSERT_TRUE(WriteScenePackageFiles("t", ZSceneDesc(), files, error)) << error;
  ASSERT_TRUE(db.LoadScene("t", std::move(files))) << db.LastLoadError();
  EXPECT_EQ(s_msgCatalogued.Id(), 2109);
  EXPECT_EQ(db.RegisterMessage("LnkAnimEnd", 0), 2051);
  EXPECT_EQ(db.RegisterMessage("ho_happyfunness", 0), 2878);
  EXPECT_EQ(db.RegisterMessage("globalalarm", 5), 2048) << "a catalogue name keeps its id even when asked for another";
  const std::uint16_t dynamic = db.RegisterMessage("NotInTheCatalogue", 0);
  EXPECT_GE(dynamic, 1);
  EXPECT_LE(dynamic, 1023);
  EXPECT_EQ(db.RegisterMessage("notinthecatalogue", 0), dynamic);
  db.UnloadScene();
}

}  // namespace
}  // namespace vq
