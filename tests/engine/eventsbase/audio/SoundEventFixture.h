// A small scene over the real sound engine for the tests of sound-geom events: a room at the
// root, a camera the engine hears from, sound geoms that play sounds of a description the test
// gives, and events attached to them and run frame by frame on the scene's clock.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "engine/enginedata/resources/ZMessageNameRegistry.h"
#include "engine/eventsbase/audio/ZSoundGeomEvents.h"
#include "engine/geomsbase/classes/ZRoutClassRegistry.h"
#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/groups/ZROOM.h"
#include "tests/engine/geomsbase/SceneTestFixtures.h"
#include "tests/support/VqSoundEngineRig.h"

namespace vq::test {

class SoundEventFixture : public SceneTest {
 protected:
  // `sounds`: the sound tool's description of the sounds the geoms play.
  explicit SoundEventFixture(const char* sounds) : SceneTest(RoomSceneSizes()) {
    LinkSoundGeomEvents();
    scene->SetMessageRegistry(&names);
    scene->SetInitStageCount(5);
    scene->SetEventStage(5);
    root = static_cast<ZROOM*>(MakeGeomOf(geomclass::ZROOM.classConstant, "ROOT"));
    scene->SetRootGeom(root);
    rig = std::make_unique<SoundEngineRig>(sounds);
    camera = MakeGeomOf(geomclass::ZCAMERA.classConstant, "Camera");
    root->AddChild(camera->GetBaseGeom(), 0);
    rig->Listen(camera);
  }
  ~SoundEventFixture() override {
    rig.reset();
    ZGEOM::DeleteGeom(root);
  }

  // A sound geom at the root playing `sound`, through its init stages.
  ZSNDOBJ* SoundGeom(const char* sound) {
    auto* geom = static_cast<ZSNDOBJ*>(MakeGeomOf(ZSNDOBJ::kClassConstant, "Sound"));
    root->AddChild(geom->GetBaseGeom(), 0);
    geom->m_SoundId = rig->Id(sound);
    EXPECT_TRUE(geom->RunInitStages());
    return geom;
  }
  TestGeom* Point(const char* name, ZVec3 position) {
    TestGeom* geom = MakeChild(name, root);
    geom->SetPosition(position);
    return geom;
  }
  // An event of the class attached to `owner`, its values set by `setUp`, then started; null
  // when it ended on the way.
  template <class T, class SetUp>
  T* Attach(ZGEOM* owner, const char* className, SetUp setUp) {
    auto* event = static_cast<T*>(FindRoutClass(GetRoutClassRegistry(), className)->Create());
    EXPECT_NE(event, nullptr);
    setUp(*event);
    EXPECT_TRUE(owner->AttachEvent(event));
    return static_cast<T*>(AdvanceEventToStage(event, kEventRunning, true));
  }
  // The game clock moves on; the event runs its frame while it asks for one.
  void Frame(ZEventBase* event, float seconds) {
    scene->now += EngineTicks(seconds * 1024.0f);
    if (event->m_Flags & kEventFrameUpdate) event->SendMessage(kEventKindFrame, 0, 0);
  }
  ZVec3 Where(const ZGEOM* geom) {
    ZVec3 p;
    geom->GetWorldPosition(p);
    return p;
  }

  ZMessageNameRegistry names;
  ZROOM* root = nullptr;
  ZGEOM* camera = nullptr;
  std::unique_ptr<SoundEngineRig> rig;
};

}  // namespace vq::test
