// A small scene for the scene-event tests: the scene-layer fixture with a message registry, a
// root, the game's links faked, an event that logs the messages its geom receives, and a clock
// the test steps frame by frame through the event walk.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/enginedata/resources/ZMessageNameRegistry.h"
#include "engine/eventsbase/services/ZEventGameLinks.h"
#include "engine/geomsbase/classes/ZRoutClassRegistry.h"
#include "engine/zstdlib/math/ZMath.h"
#include "tests/engine/geomsbase/SceneTestFixtures.h"

namespace vq::test {

struct SinkEntry {
  std::string geom;
  std::uint32_t message;
  std::uint32_t data;
  bool operator==(const SinkEntry&) const = default;
};

// Full name "ZGEOM_TestMessageSink": appends every message its geom receives to `log`.
class MessageSink : public CBaseEvent<ZGEOM> {
 public:
  static std::vector<SinkEntry> log;
  int OnMessage(std::uint16_t message, std::uint32_t data) override;
};

class FakeGameLinks final : public IEventGameLinks {
 public:
  FakeGameLinks() { m_pPrevious = SetEventGameLinks(this); }
  ~FakeGameLinks() override { SetEventGameLinks(m_pPrevious); }
  ZGEOMREF GetPlayerGeom(int index) const override { return index == 0 ? player : 0; }
  ZGEOMREF GetRenderCamera() const override { return camera; }
  // Records each free-camera move (the record and the speed) while it has a free camera.
  bool MoveFreeCamera(ZBaseGeom* record, float speed) override {
    if (!freeCamera) return false;
    freeCameraMoves.push_back({record, speed});
    return true;
  }
  ZGEOMREF player = 0;
  ZGEOMREF camera = 0;
  bool freeCamera = false;
  std::vector<std::pair<ZBaseGeom*, float>> freeCameraMoves;

 private:
  IEventGameLinks* m_pPrevious;
};

class EventSceneTest : public SceneTest {
 protected:
  explicit EventSceneTest(SceneSizes sizes = {});
  ~EventSceneTest() override;
  // A new event of the routine class (by either name), not yet attached.
  template <class T>
  T* Create(const char* className) {
    const ZRoutClassEntry* entry = FindRoutClass(GetRoutClassRegistry(), className);
    EXPECT_NE(entry, nullptr) << className;
    return entry ? static_cast<T*>(entry->Create()) : nullptr;
  }
  // Runs the init stages of the geoms made so far, attaches the event to `owner` and runs it
  // to the running state; null when it ended.
  template <class T>
  T* Start(ZGEOM* owner, T* event) {
    EXPECT_TRUE(root->RunInitStages());
    EXPECT_TRUE(owner->AttachEvent(event));
    return static_cast<T*>(AdvanceEventToStage(event, 5, true));
  }
  // A geom under the root with a message sink attached.
  TestGeom* MakeSink(const char* name);
  std::uint16_t Id(const char* message) { return registry.Register(message); }
  // One walk of the event lists after `ticks` of game time.
  void Frame(EngineTicks ticks);
  // Frames of `ticks` until `seconds` of game time have passed.
  void RunFor(float seconds, EngineTicks ticks = 128);

  ZMessageNameRegistry registry;
  FakeGameLinks links;
  // A fixed sequence of random numbers (a linear congruential generator).
  std::uint32_t randomState = 12345;
  ZMathRandomSource random{};
  const ZMathRandomSource* previousRandom = nullptr;
  ZGROUP* root = nullptr;
};

}  // namespace vq::test
