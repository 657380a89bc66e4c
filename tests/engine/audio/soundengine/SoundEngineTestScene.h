// A scene for the sound engine's tests: a root room with two rooms under it, a camera the
// listener hears from (Cam2) at the origin, the audio controller component, and an engine over
// the recording back-end with a small definition block built by the sound tool.
#pragma once

#include <memory>
#include <string>

#include "engine/audio/soundengine/ZAudioControllerManager.h"
#include "engine/audio/soundengine/ZSoundInstance.h"
#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "engine/geomsbase/groups/ZROOM.h"
#include "tests/engine/audio/soundengine/RecordingSoundEngine.h"
#include "tests/engine/geomsbase/SceneTestFixtures.h"
#include "tools/vqtool/sound/VqSoundDefinitions.h"

namespace vq::test {

// Sounds of every placement the engine treats differently. Near: attenuated by distance (near
// 1,000 units, far 512,007); Ui: non-positional; Silent: its sample has no wave.
inline const char* EngineSoundDescription() {
  return R"(
sample Wave wave 64 length 1.0
sample Brief wave 128 length 0.1
sample NoWave length 1.0
sound Near sample Wave distance 10 category 0
sound Ui sample Wave category 3
sound Short sample Brief category 3
sound Silent sample NoWave category 3
sound Looping sample Wave category 3 loop
list Pick sequential variations Ui
)";
}

class SoundEngineTest : public SceneTest {
 protected:
  SoundEngineTest() : SceneTest(RoomSceneSizes()) {
    root = static_cast<ZROOM*>(MakeGeomOf(geomclass::ZROOM.classConstant, "ROOT"));
    scene->SetRootGeom(root);
    roomA = Room("RoomA");
    roomB = Room("RoomB");
    camera = MakeGeomOf(geomclass::ZCAMERA.classConstant, "Camera");
    root->AddChild(camera->GetBaseGeom(), 0);
    std::string error;
    EXPECT_TRUE(tool::BuildSoundDefinitions(EngineSoundDescription(), "engine", block, error)) << error;
    engine = std::make_unique<RecordingSoundEngine>();
    EXPECT_TRUE(engine->Init());
    engine->StartScene("test");
    EXPECT_TRUE(engine->SetSoundDefinitions(block.bytes));
    engine->SetCamera2(camera);
    engine->batches.clear();
  }
  ~SoundEngineTest() override {
    engine.reset();
    ZGEOM::DeleteGeom(root);
  }

  ZROOM* Room(const char* name) {
    auto* room = static_cast<ZROOM*>(MakeGeomOf(geomclass::ZROOM.classConstant, name));
    root->AddChild(room->GetBaseGeom(), 0);
    return room;
  }
  // A geom in `room` (the root when null) at a position.
  ZGEOM* Emitter(const char* name, const ZVec3& position, ZGROUP* room = nullptr) {
    TestGeom* geom = MakeChild(name, room ? room : root);
    geom->SetPosition(position);
    return geom;
  }
  std::uint32_t Id(const char* name) const { return block.ids.at(name); }
  ZSoundInstance* Instance(std::uint32_t handle) const { return engine->GetInstance(handle); }
  // One frame `seconds` long.
  bool Frame(float seconds = 0.0f) {
    engine->step = seconds;
    engine->now += EngineTicks(seconds * 1024.0f);
    return engine->Update();
  }

  ZAudioControllerManager controllerTypes;  // the standard component instances save through
  ZROOM* root;
  ZROOM *roomA, *roomB;
  ZGEOM* camera;
  tool::SoundDefinitionBlock block;
  std::unique_ptr<RecordingSoundEngine> engine;
};

}  // namespace vq::test
