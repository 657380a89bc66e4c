// Sounds a geom starts through the sound engine geoms are given: one-shots at a point of the
// geom (muted by its room), sound instances bound to their geom and data, and nothing at all
// while no sound engine runs.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/services/ZGeomSoundEngine.h"
#include "engine/geomsbase/services/ZSceneHooks.h"
#include "tests/engine/geomsbase/SceneTestFixtures.h"

namespace vq {

// Checks what a geom asks of the sound engine by installing a fake that logs calls as text and
// answers from fields the test sets. PlaySound may send a one-shot at a world point, then create
// an instance, look up its geom and its data, and bind them; the look-ups leave no log line. The
// engine is a global pointer to a local object, so it has to be unset once that object is gone.
// Muting comes from separate scene hooks held by the fixture.
struct ZSoundData {
  int id;
};

namespace {

// %g prints whole numbers without decimals, so 111 comes out as "111" and the expected log lines
// can be plain literals.
std::string Vec(const ZVec3& v) {
  char text[64];
  std::snprintf(text, sizeof text, "%g,%g,%g", v.x, v.y, v.z);
  return text;
}

// Records every call; the answers are set by the test.
class FakeSoundEngine final : public ZGeomSoundEngine {
 public:
  void PlayOneShot(ZGEOM* geom, const ZVec3& world, std::uint32_t a, std::int32_t soundId, std::uint32_t b,
                   std::uint32_t c) override {
    log.push_back("oneshot " + std::string(geom->GetName()) + " at " + Vec(world) + " " + std::to_string(a) +
                  " " + std::to_string(soundId) + " " + std::to_string(b) + " " + std::to_string(c));
  }
  std::uint32_t CreateInstance(ZGEOM* geom, std::int32_t soundId, const ZMat3* orientation,
                               const ZVec3& local) override {
    // The suffix appears only when an orientation is passed; the expected lines have none, as the
    // tests pass null.
    log.push_back("instance " + std::string(geom->GetName()) + " " + std::to_string(soundId) + " at " +
                  Vec(local) + (orientation ? " oriented" : ""));
    return instance;
  }
  std::uint32_t CreateDefaultInstance(std::int32_t soundId) override {
    log.push_back("default " + std::to_string(soundId));
    return instance;
  }
  ZGEOMREF GetInstanceGeom(std::uint32_t) override { return instanceGeom; }
  // The same 4 that FindSoundData accepts, so data is found only if PlaySound hands this index on
  // unchanged.
  std::int32_t GetInstanceDataIndex(std::uint32_t) override { return 4; }
  const ZSoundData* FindSoundData(std::int32_t index) override {
    return index == 4 && hasData ? &data : nullptr;
  }
  bool BindSoundData(std::uint32_t h, ZGEOM* geom, const ZSoundData* d) override {
    // Logged before the answer, so a refused binding still shows. The id, 44, proves that the data
    // found is the data bound.
    log.push_back("bind " + std::to_string(h) + " " + geom->GetName() + " " + std::to_string(d->id));
    return bindOk;
  }

  std::vector<std::string> log;
  std::uint32_t instance = 9;
  ZGEOMREF instanceGeom = 0;
  bool hasData = true;
  bool bindOk = true;
  ZSoundData data{44};
};

class MuteHooks final : public ZSceneHooks {
 public:
  // Puts itself in front of the current hooks and the destructor puts those back, so nested hooks
  // have to go in reverse order.
  MuteHooks() { m_pPrevious = SetSceneHooks(this); }
  ~MuteHooks() override { SetSceneHooks(m_pPrevious); }
  bool IsSoundMutedAt(const ZBaseGeom* record) override { return record == mutedRecord; }
  const ZBaseGeom* mutedRecord = nullptr;

 private:
  ZSceneHooks* m_pPrevious;
};

class ZGEOMSoundTest : public test::SceneTest {
 protected:
  void SetUp() override {
    root = MakeRoot();
    ZGROUP* g = MakeGroup("g", root);
    // The group's 100, the speaker's 10 and the local x of 1 add up to the world x of 111 in the
    // expected one-shot.
    g->GetBaseGeom()->SetPosition(ZVec3{100.0f, 0.0f, 0.0f});
    speaker = MakeChild("speaker", g);
    speaker->GetBaseGeom()->SetPosition(ZVec3{10.0f, 0.0f, 0.0f});
    other = MakeChild("other", root);
  }
  // Engines are locals of the test bodies and are destroyed by now; this drops the pointer a test
  // may have left behind.
  void TearDown() override { SetGeomSoundEngine(nullptr); }
  ZGROUP* root = nullptr;
  test::TestGeom* speaker = nullptr;
  test::TestGeom* other = nullptr;
  MuteHooks hooks;
};

TEST_F(ZGEOMSoundTest, PlaySoundPlaysOneShotsAndBindsInstances) {
  const ZVec3 local{1.0f, 2.0f, 3.0f};
  // The last four numbers are a, the sound id, b and c, where PlaySound takes the sound id before
  // a.
  const std::string oneShot = "oneshot speaker at 111,2,3 1 5 6 7";
  const std::string instance = "instance speaker 5 at 1,2,3";
  struct Case {
    const char* what;
    std::uint32_t a;
    std::int32_t soundId;
    bool muted;
    bool instanceMade;
    int instanceGeom;  // 0 none, 1 the speaker, 2 another geom, 3 a deleted one
    bool hasData;
    bool bindOk;
    std::uint32_t expected;
    std::vector<std::string> log;
  } cases[] = {
      {"one-shot only", 1, 0, false, true, 1, true, true, 0, {"oneshot speaker at 111,2,3 1 0 6 7"}},
      {"muted one-shot", 1, 0, true, true, 1, true, true, 0, {}},
      {"instance", 0, 5, false, true, 1, true, true, 9, {instance, "bind 9 speaker 44"}},
      {"one-shot and instance",
       1,
       5,
       false,
       true,
       1,
       true,
       true,
       9,
       {oneShot, instance, "bind 9 speaker 44"}},
      {"muting leaves the instance", 1, 5, true, true, 1, true, true, 9, {instance, "bind 9 speaker 44"}},
      {"instance bound to the geom it names",
       0,
       5,
       false,
       true,
       2,
       true,
       true,
       9,
       {instance, "bind 9 other 44"}},
      {"no instance made", 0, 5, false, false, 1, true, true, 0, {instance}},
      {"instance geom does not resolve", 0, 5, false, true, 0, true, true, 0, {instance}},
      {"instance geom deleted", 0, 5, false, true, 3, true, true, 0, {instance}},
      {"no sound data", 0, 5, false, true, 1, false, true, 0, {instance}},
      {"binding refused", 0, 5, false, true, 1, true, false, 0, {instance, "bind 9 speaker 44"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new engine for each case, so the log and the answers start afresh.
    FakeSoundEngine engine;
    SetGeomSoundEngine(&engine);
    hooks.mutedRecord = c.muted ? speaker->GetBaseGeom() : nullptr;
    // A handle of 0 stands for no instance: PlaySound then returns 0 and binds nothing.
    engine.instance = c.instanceMade ? 9 : 0;
    engine.hasData = c.hasData;
    engine.bindOk = c.bindOk;
    if (c.instanceGeom == 1) engine.instanceGeom = Ref(speaker);
    if (c.instanceGeom == 2) engine.instanceGeom = Ref(other);
    // The reference is taken while the geom lives and goes stale with the deletion. It is not 0,
    // so only resolving it shows that the geom is gone.
    if (c.instanceGeom == 3) {
      ZGEOM* gone = MakeChild("gone", root);
      engine.instanceGeom = Ref(gone);
      ZGEOM::DeleteGeom(gone);
    }
    EXPECT_EQ(speaker->PlaySound(nullptr, local, c.soundId, c.a, 6, 7), c.expected);
    EXPECT_EQ(engine.log, c.log);
    // The engine dies at the end of this pass, so the pointer to it has to go first.
    SetGeomSoundEngine(nullptr);
  }
}

TEST_F(ZGEOMSoundTest, WithoutASoundEngineNothingPlays) {
  EXPECT_EQ(FindGeomSoundEngine(), nullptr);
  // Asks for both a one-shot (a is 1) and an instance (sound 5); without an engine neither happens
  // and the handle is 0.
  EXPECT_EQ(speaker->PlaySound(nullptr, ZVec3{0.0f, 0.0f, 0.0f}, 5, 1, 0, 0), 0u);
  EXPECT_EQ(ZGEOM::CreateSoundInstance(5), 0u);
  FakeSoundEngine engine;
  // A value other than the fake's usual 9 shows that the handle is passed through as it is. No
  // geom takes part, so no bind is logged.
  engine.instance = 77;
  SetGeomSoundEngine(&engine);
  EXPECT_EQ(ZGEOM::CreateSoundInstance(5), 77u);
  EXPECT_EQ(engine.log, (std::vector<std::string>{"default 5"}));
}

}  // namespace
}  // namespace vq
