// A scene for the controller types' tests: a root room with two rooms under it (RoomA holds the
// points with x below 0, RoomB the others), a camera the listener hears from at (1, 0, 0), the
// controller table filled with every type, a random source that hands out scripted numbers,
// game data whose intensity and music mode the test sets, and an engine over the recording
// back-end whose definitions each test describes.
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "audiolib/audiocontrollertypes/ZAudioControllerTypes.h"
#include "engine/audio/soundengine/ZAudioControllerManager.h"
#include "engine/audio/soundengine/ZSoundInstance.h"
#include "engine/enginedata/gamedata/ZGameData.h"
#include "engine/enginedata/gamedata/ZGameStats.h"
#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "engine/geomsbase/groups/ZROOM.h"
#include "engine/geomsbase/services/ZCollisionBase.h"
#include "engine/system/modules/ZGameDataFactoryBase.h"
#include "engine/zstdlib/math/ZMath.h"
#include "tests/engine/audio/soundengine/RecordingSoundEngine.h"
#include "tests/engine/geomsbase/SceneTestFixtures.h"
#include "tools/vqtool/sound/VqSoundDefinitions.h"

namespace vq::test {

// Numbers handed out in order; 0.5 once they run out.
class ScriptedRandom {
 public:
  ScriptedRandom() : m_source{&Unit, &Signed, this} {}
  void Set(const std::vector<float>& values) { m_values.assign(values.begin(), values.end()); }
  const ZMathRandomSource* Source() const { return &m_source; }
  int Drawn() const { return m_drawn; }

 private:
  static float Unit(void* self) { return static_cast<ScriptedRandom*>(self)->Next(); }
  static float Signed(void* self) { return static_cast<ScriptedRandom*>(self)->Next() * 2.0f - 1.0f; }
  float Next() {
    ++m_drawn;
    if (m_values.empty()) return 0.5f;
    const float v = m_values.front();
    m_values.pop_front();
    return v;
  }
  ZMathRandomSource m_source;
  std::deque<float> m_values;
  int m_drawn = 0;
};

class TwoRoomWorld final : public ZCollisionBase {
 public:
  int FindRoomsAtPoint(const ZVec3& point, ZROOM** out, int capacity) override {
    if (capacity < 1) return 0;
    out[0] = point.x < 0.0f ? roomA : roomB;
    return 1;
  }
  ZROOM* roomA = nullptr;
  ZROOM* roomB = nullptr;
};

class TestLevelControl final : public IGameLevelControl {
 public:
  int GetMusicMode() const override { return mode; }
  int mode = 0;
};

class TestGameData final : public ZGameData {
 public:
  IGameLevelControl* GetLevelControl() const override { return hasLevelControl ? &control : nullptr; }
  void SetIntensity(std::int32_t value) { GetGameStats()->m_nIntensity = value; }
  bool hasLevelControl = false;
  mutable TestLevelControl control;
};

// Samples and sounds every test may use: Wave and Other last 2 s, Long 30 s, Empty has no wave;
// A, B and C are non-positional sounds; Fx is a group under Master.
inline const char* ControllerTestSounds() {
  return R"(
sample Wave wave 64 length 2.0
sample Other wave 128 length 2.0
sample Long wave 64 length 30.0
sample Empty length 1.0
group Master max 32
group Fx parent Master volume 0.5 max 4 limit
sound A sample Wave category 3
sound B sample Other category 3
sound C sample Wave category 3
)";
}

class ControllerTypesTest : public SceneTest {
 protected:
  ControllerTypesTest() : SceneTest(RoomSceneSizes()) {
    RegisterAudioControllerTypes(types);
    root = static_cast<ZROOM*>(MakeGeomOf(geomclass::ZROOM.classConstant, "ROOT"));
    scene->SetRootGeom(root);
    rooms.roomA = Room("RoomA");
    rooms.roomB = Room("RoomB");
    camera = MakeGeomOf(geomclass::ZCAMERA.classConstant, "Camera");
    root->AddChild(camera->GetBaseGeom(), 0);
    camera->SetPosition({1.0f, 0.0f, 0.0f});
    previousRandom = SetMathRandomSource(random.Source());
    previousWorld = SetCollisionWorld(&rooms);
    previousGameData = g_pGameData;
    g_pGameData = &gameData;
  }
  ~ControllerTypesTest() override {
    engine.reset();
    g_pGameData = previousGameData;
    SetCollisionWorld(previousWorld);
    SetMathRandomSource(previousRandom);
    ZGEOM::DeleteGeom(root);
  }

  ZROOM* Room(const char* name) {
    auto* room = static_cast<ZROOM*>(MakeGeomOf(geomclass::ZROOM.classConstant, name));
    root->AddChild(room->GetBaseGeom(), 0);
    return room;
  }

  // A fresh engine with the common sounds and `text` (more statements).
  void Load(const std::string& text) {
    engine.reset();
    std::string error;
    ASSERT_TRUE(
        tool::BuildSoundDefinitions(std::string(ControllerTestSounds()) + text, "controllers", block, error))
        << error;
    engine = std::make_unique<RecordingSoundEngine>();
    ASSERT_TRUE(engine->Init());
    engine->StartScene("test");
    ASSERT_TRUE(engine->SetSoundDefinitions(block.bytes));
    engine->SetCamera2(camera);
    engine->now = 1024 * 10;
  }
  std::uint32_t Id(const char* name) const { return block.ids.at(name); }
  // The sound started at `position` (a positional instance of the root); null when it did not
  // start (and was freed).
  ZSoundInstance* Play(const char* sound, const ZVec3& position = {5.0f, 0.0f, 0.0f}) {
    const ZVec3 direction{0.0f, 0.0f, 1.0f};
    return engine->GetInstance(engine->CreatePositionedInstance(nullptr, Id(sound), &direction, &position));
  }
  // One frame `seconds` long.
  void Frame(float seconds) {
    engine->step = seconds;
    engine->now += EngineTicks(seconds * 1024.0f);
    engine->Update();
  }
  void Frames(int count, float seconds) {
    for (int i = 0; i < count; ++i) Frame(seconds);
  }
  float Seconds() const { return float(engine->now) / 1024.0f; }

  ZAudioControllerManager types;
  ScriptedRandom random;
  TwoRoomWorld rooms;
  TestGameData gameData;
  ZROOM* root;
  ZGEOM* camera;
  tool::SoundDefinitionBlock block;
  std::unique_ptr<RecordingSoundEngine> engine;

 private:
  const ZMathRandomSource* previousRandom = nullptr;
  ZCollisionBase* previousWorld = nullptr;
  ZGameData* previousGameData = nullptr;
};

}  // namespace vq::test
