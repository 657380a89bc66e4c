// The scene item tests run in: room for 256 records (or as many as a test asks for), the character framework's classes, a
// scene loaded past its last init stage, and a "Room" group under the root.
#pragma once

#include "engine/geomsextend/registry/ZCharacterRegistrations.h"
#include "tests/engine/geomsbase/SceneTestFixtures.h"

namespace vq::test {

class ItemSceneTest : public SceneTest {
 protected:
  ItemSceneTest() : SceneTest(Sizes(256, 0x20000)) {}
  explicit ItemSceneTest(SceneSizes sizes) : SceneTest(sizes) {}
  static SceneSizes Sizes(std::uint32_t records, std::uint32_t geomBytes) {
    SceneSizes sizes;
    sizes.recordBytes = records * kBaseGeomStride;
    sizes.geomBytes = geomBytes;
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
