// The scene item tests run in: room for 256 records, the character framework's classes, a
// scene loaded past its last init stage, and a "Room" group under the root.
#pragma once

#include "engine/geomsextend/registry/ZCharacterRegistrations.h"
#include "tests/engine/geomsbase/SceneTestFixtures.h"

namespace vq::test {

class ItemSceneTest : public SceneTest {
 protected:
  ItemSceneTest() : SceneTest(Sizes()) {}
  static SceneSizes Sizes() {
    SceneSizes sizes;
    sizes.recordBytes = 256 * kBaseGeomStride;
    sizes.geomBytes = 0x20000;
    return sizes;
  }
  void SetUpItemScene() {
    LinkCharacterRegistrations();
    root = MakeRoot();
    scene->SetInitStageCount(5);
    scene->SetEventStage(5);
    scene->SetSceneLoaded(true);
    room = MakeGroup("Room", root);
  }

  ZGROUP* root = nullptr;
  ZGROUP* room = nullptr;
};

}  // namespace vq::test
