// A small scene for the scene-layer tests: finalised class registries, a scene context with a
// clock the test sets, a geom buffer, geom classes and a routine class that records what runs.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/enginedata/scene/ZSceneContext.h"
#include "engine/geomsbase/events/ZBaseConRout.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/buffers/ZEventBuffer.h"
#include "engine/geomsbase/geoms/ZGEOM.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/geomsbase/buffers/ZGeomBuffer.h"
#include "engine/geomsbase/services/ZSceneHooks.h"
#include "tests/support/VqScopedRandom.h"

namespace vq::test {

// Test classes live in the process-wide registry beside the scene layer's own.
constexpr std::int32_t kTestGeomConstant = 0x7E200001;      // base ZSTDOBJ
constexpr std::int32_t kTestGroupConstant = 0x7E100002;     // base ZGROUP
constexpr std::int32_t kTestSkipSaveConstant = 0x7E100003;  // base ZSkipSaveGroup
constexpr std::int32_t kTestCodelessConstant = 0x7E200004;  // base ZSTDOBJ, registered without code

class TestGeom : public ZGEOM {
  VQ_GEOM_CLASS(TestGeom)
 public:
  // A standard object's bounds: the prim's, else a 100-unit cube.
  void UpdateBounds() override { m_pBaseGeom->UpdateBoundsFromPrim(true); }
  // Where the geom was last hung on a character's bone, and how often.
  void BoneParticleHook(const ZMat3& rotation, const ZVec3& position, ZBaseGeom* character,
                        std::int32_t key) override {
    (void)character;
    hookRotation = rotation;
    hookPosition = position;
    hookKey = key;
    ++hookCount;
  }
  // Runs first when a message reaches the geom itself (before its events), when set.
  int OnMessage(std::uint32_t message, std::uint32_t data) override {
    if (onMessage) onMessage(message, data);
    return 0;
  }
  std::function<void(std::uint32_t, std::uint32_t)> onMessage;
  int value = 0;
  ZMat3 hookRotation{};
  ZVec3 hookPosition{};
  std::int32_t hookKey = -1;
  int hookCount = 0;
};

class TestGroup : public ZGROUP {
  VQ_GEOM_CLASS(TestGroup)
};

class TestSkipSaveGroup : public ZGROUP {
  VQ_GEOM_CLASS(TestSkipSaveGroup)
};

// Records every membership change, moved record and deleted record as text.
class RecordingHooks final : public ZSceneHooks {
 public:
  RecordingHooks() { m_pPrevious = SetSceneHooks(this); }
  ~RecordingHooks() override { SetSceneHooks(m_pPrevious); }
  void OnMembershipChanged(ZBaseGeom* record, ZGeomMembership which, bool entering) override {
    static const char* const kNames[] = {"static", "dynamic", "index", "ancestry", "bounds"};
    log.push_back(std::string(entering ? "enter " : "leave ") + kNames[which] + " " +
                  record->GetDisplayName());
  }
  void OnRecordDeleted(ZBaseGeom* record) override {
    log.push_back(std::string("deleted ") + record->GetDisplayName());
  }
  std::vector<std::string> log;

 private:
  ZSceneHooks* m_pPrevious;
};

class TestSceneContext final : public ZSceneContext {
 public:
  EngineTicks GetGameTime() const override { return now; }
  EngineTicks now = 1000;
};

// Records every operation it runs into `log` as "<name>:<op>"; `script` runs after the
// operation is recorded and may stop or delete the event or its owner.
class RecordingEvent : public CBaseEvent<ZGEOM> {
 public:
  static std::vector<std::string> log;
  std::string name = "e";
  std::function<void(RecordingEvent*, const std::string& op)> script;
  int priority = 0;
  int resets = 0;    // Reset calls (ResetEvents)
  int notifies = 0;  // OnNotify calls (NotifyEvents)

  int GetUpdatePriority() const override { return priority; }
  void Reset() override { ++resets; }
  void OnNotify(std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) override { ++notifies; }
  void OnInit() override { Run("OnInit"); }
  void OnStage1() override { Run("OnStage1"); }
  void OnStart() override { Run("OnStart"); }
  void OnStage4() override { Run("OnStage4"); }
  void OnStop() override { Run("OnStop"); }
  void OnFrameUpdate() override { Run("OnFrameUpdate"); }
  void OnTimedUpdate() override { Run("OnTimedUpdate"); }
  int OnMessage(std::uint16_t message, std::uint32_t) override {
    Run("OnMessage" + std::to_string(message));
    return 0;
  }

 private:
  void Run(const std::string& op) {
    log.push_back(name + ":" + op);
    if (script) script(this, op);
  }
};

// Full name "ZGEOM_TestRecording", short name "TestRecording", initial flags 0x20.
constexpr const char* kRecordingFull = "ZGEOM_TestRecording";
constexpr const char* kRecordingShort = "TestRecording";

struct SceneSizes {
  std::uint32_t recordBytes = 64 * kBaseGeomStride;
  std::uint32_t geomBytes = 0x4000;
  std::uint32_t listBytes = 0x1000;
  std::uint32_t eventBase = 0x4000;
};

// Room for the groups, rooms and portals of a small level: 256 records, 1 MiB of geoms.
inline SceneSizes RoomSceneSizes() {
  SceneSizes s;
  s.recordBytes = 256 * kBaseGeomStride;
  s.geomBytes = 1u << 20;
  s.listBytes = 1u << 14;
  return s;
}

class SceneTest : public ::testing::Test {
 protected:
  explicit SceneTest(SceneSizes sizes = {});
  ~SceneTest() override;

  // A TestGeom (or another class by constant) on a new record; fails the test when none.
  TestGeom* MakeGeom(const char* name = "geom");
  ZGEOM* MakeGeomOf(std::int32_t classConstant, const char* name);
  // A recording event attached to `owner` and brought to `stage` (not started when -1).
  RecordingEvent* MakeEvent(ZGEOM* owner, const std::string& name = "e", int stage = -1);
  ZGEOMREF Ref(const ZGEOM* geom) const { return buffer->GetRefFromGeom(geom); }
  // A group (class by constant) added under `parent` when one is given.
  ZGROUP* MakeGroup(const char* name, ZGROUP* parent = nullptr,
                    std::int32_t classConstant = kTestGroupConstant);
  // A TestGeom added under `parent`.
  TestGeom* MakeChild(const char* name, ZGROUP* parent);
  // A root group named "ROOT", installed as the scene's root.
  ZGROUP* MakeRoot();

  std::unique_ptr<TestSceneContext> scene;
  std::unique_ptr<ZGeomBuffer> buffer;

 private:
  // Where no system interface gives the math types their random numbers (characters' walkers
  // draw some when they are made), the scene gives a fixed sequence of its own.
  ScopedFixedRandom m_Random{true};
};

// An object's saved-game state (channel 1, tagged and keyed, with the string table) under one
// object field, and loading it back into an object; true when the stream accepted it.
std::vector<std::uint8_t> SaveObjectState(ZSerializable& object);
bool LoadObjectState(ZSerializable& object, const std::vector<std::uint8_t>& bytes);

}  // namespace vq::test
