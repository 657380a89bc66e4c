// Sound geoms over the real sound engine: a geom plays its sound where it stands and follows
// its parent, stops and starts with its enabling and its messages, goes with its sound when
// asked to, and a one-shot played under a group is a sound geom that disappears with its
// sound. Its saved state comes back as it was saved.
#include "engine/audio/soundgeom/ZSNDOBJ.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/soundengine/ZDllSoundGeoms.h"
#include "engine/enginedata/resources/ZMessageNameRegistry.h"
#include "engine/geomsbase/buffers/ZEventBuffer.h"
#include "engine/geomsbase/classes/ZRoutClassRegistry.h"
#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "engine/geomsbase/events/ZBaseConRout.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/groups/ZROOM.h"
#include "engine/geomsbase/services/ZCollisionBase.h"
#include "tests/engine/geomsbase/SceneTestFixtures.h"
#include "tests/support/VqSoundEngineRig.h"

namespace vq {

// An event that lets its sound geom start or not.
class TestStartGate final : public CBaseEvent<ZSNDOBJ>, public ISoundStartGate {
 public:
  bool AllowsSoundStart(ZSNDOBJ& geom, bool& restart) override {
    ++asked;
    asker = &geom;
    restart = wantsRestart;
    return allow;
  }
  bool allow = false;
  bool wantsRestart = false;
  int asked = 0;
  ZSNDOBJ* asker = nullptr;
};

VQ_ROUTINE_CLASS(TestStartGate, ZSNDOBJ, TestStartGate, 0, 0);

// An event that only exists to hold or not hold per-frame updates.
class TestTicker final : public CBaseEvent<ZSNDOBJ> {};

VQ_ROUTINE_CLASS(TestTicker, ZSNDOBJ, TestTicker, 0, 0);

namespace {

const char* Sounds() {
  return R"(
sample Short wave 64 length 0.5
sample Long wave 128 length 4.0
sound Hum sample Long distance 100 category 0 loop
sound Click sample Short distance 100 category 0
sound Radio sample Long category 3 loop
)";
}

// The collision world's rooms at a point: one room everywhere.
class OneRoomWorld final : public ZCollisionBase {
 public:
  explicit OneRoomWorld(ZROOM* room) : m_pRoom(room), m_pPrevious(SetCollisionWorld(this)) {}
  ~OneRoomWorld() override { SetCollisionWorld(m_pPrevious); }
  int FindRoomsAtPoint(const ZVec3&, ZROOM** out, int capacity) override {
    if (capacity < 1) return 0;
    out[0] = m_pRoom;
    return 1;
  }

 private:
  ZROOM* m_pRoom;
  ZCollisionBase* m_pPrevious;
};

class SoundGeomTest : public test::SceneTest {
 protected:
  SoundGeomTest() : test::SceneTest(test::RoomSceneSizes()) {
    LinkSoundGeom();
    scene->SetMessageRegistry(&names);
    scene->SetInitStageCount(5);
    root = static_cast<ZROOM*>(MakeGeomOf(geomclass::ZROOM.classConstant, "ROOT"));
    scene->SetRootGeom(root);
    rig = std::make_unique<test::SoundEngineRig>(Sounds());
    ZGEOM* camera = MakeGeomOf(geomclass::ZCAMERA.classConstant, "Camera");
    root->AddChild(camera->GetBaseGeom(), 0);
    rig->Listen(camera);
  }
  ~SoundGeomTest() override {
    rig.reset();
    ZGEOM::DeleteGeom(root);
  }

  // A sound geom of `sound` under `parent` at a local position, not yet initialised.
  ZSNDOBJ* Make(const char* name, ZGROUP* parent, const std::string& sound, ZVec3 position = {0, 0, 0}) {
    auto* geom = static_cast<ZSNDOBJ*>(MakeGeomOf(ZSNDOBJ::kClassConstant, name));
    parent->AddChild(geom->GetBaseGeom(), 0);
    geom->SetPosition(position);
    geom->m_SoundId = rig->Id(sound);
    return geom;
  }
  // Made and through its init stages; fails the test when it left the scene.
  ZSNDOBJ* MakeStarted(const char* name, ZGROUP* parent, const std::string& sound, ZVec3 position = {0, 0, 0}) {
    ZSNDOBJ* geom = Make(name, parent, sound, position);
    EXPECT_TRUE(geom->RunInitStages());
    return geom;
  }
  std::uint32_t Msg(const char* name) { return scene->RegisterMessageName(name); }
  bool Alive(ZGEOMREF ref) { return GetGeomFromRef(ref) != nullptr; }
  bool Started(std::uint32_t handle) {
    const ZSoundInstance* instance = rig->Instance(handle);
    return instance && (instance->m_uFlags & ZSoundInstance::kStarted);
  }

  ZMessageNameRegistry names;
  ZROOM* root = nullptr;
  std::unique_ptr<test::SoundEngineRig> rig;
};

TEST_F(SoundGeomTest, PlaysItsSoundWhereItStandsAndFollowsItsParent) {
  ZGROUP* cart = MakeGroup("Cart", root);
  cart->SetPosition(ZVec3{100.0f, 0.0f, 0.0f});
  ZSNDOBJ* hum = MakeStarted("Hum", cart, "Hum", ZVec3{0.0f, 0.0f, 50.0f});
  const std::uint32_t handle = hum->m_hInstance;
  ASSERT_NE(handle, 0u);
  ASSERT_EQ(hum->GetSoundInstance(), rig->Instance(handle));
  const ZSoundInstance& instance = *rig->Instance(handle);
  EXPECT_TRUE(Started(handle));
  EXPECT_EQ(hum->m_bStarted, 1);
  EXPECT_EQ(instance.m_Owner, Ref(hum));
  EXPECT_EQ(instance.m_Target, Ref(cart));
  EXPECT_EQ(instance.m_uRequestedSound, rig->Id("Hum"));
  EXPECT_TRUE(instance.m_uFlags & ZSoundInstance::kFreeOnStop);
  EXPECT_TRUE(instance.m_uFlags & ZSoundInstance::kAutoCull);
  EXPECT_EQ(FindGeomSoundEngine()->GetSoundObjectInstance(hum), handle);
  EXPECT_EQ(FindGeomSoundEngine()->GetSoundObjectInstance(cart), 0u) << "no sound geom";

  rig->Frame();
  const test::RigPlay* play = rig->LastPlay(handle);
  ASSERT_NE(play, nullptr);
  EXPECT_EQ(play->sound, rig->Id("Hum"));
  EXPECT_FLOAT_EQ(play->Position().x, 100.0f);
  EXPECT_FLOAT_EQ(play->Position().z, 50.0f);

  // The parent moves, and so does the sound; the geom moves within its parent, and so does
  // the sound.
  cart->SetPosition(ZVec3{300.0f, 0.0f, 0.0f});
  hum->SetPosition(ZVec3{0.0f, 20.0f, 50.0f});
  rig->engine.plays.clear();
  rig->Frame();
  rig->Frame();
  play = rig->LastPlay(handle);
  ASSERT_NE(play, nullptr);
  EXPECT_FLOAT_EQ(play->Position().x, 300.0f);
  EXPECT_FLOAT_EQ(play->Position().y, 20.0f);
  EXPECT_FLOAT_EQ(play->Position().z, 50.0f);

  // Deleting the geom releases its sound.
  ZGEOM::DeleteGeom(hum);
  EXPECT_EQ(rig->Instance(handle), nullptr);
}

// Each step: what is done, then whether the sound runs and the enabled byte.
TEST_F(SoundGeomTest, EnablingAndMessagesStopAndStartTheSound) {
  ZSNDOBJ* hum = Make("Hum", root, "Hum");
  hum->m_bEnabled = 0;  // as the level data can say
  ASSERT_TRUE(hum->RunInitStages());
  const std::uint32_t handle = hum->m_hInstance;
  ASSERT_NE(handle, 0u);
  EXPECT_FALSE(Started(handle)) << "not enabled: not started at stage 1";

  struct Step {
    const char* what;
    std::function<void()> act;
    bool runs;
    int enabled;
    bool deactivated;
  };
  const std::vector<Step> steps = {
      {"ActivateSound", [&] { hum->HandleMessage(Msg("ActivateSound"), 0, nullptr); }, true, 1, false},
      {"DeactivateSound", [&] { hum->HandleMessage(Msg("DeactivateSound"), 0, nullptr); }, false, 0, true},
      {"ActivateSound again", [&] { hum->HandleMessage(Msg("ActivateSound"), 0, nullptr); }, true, 1, false},
      {"Disable", [&] { hum->Disable(); }, false, 1, true},
      {"Enable", [&] { hum->Enable(); }, true, 1, false},
      {"Deactivate", [&] { hum->HandleMessage(Msg("Deactivate"), 0, nullptr); }, false, 1, true},
      // Refused while the geom is disabled: only the enabled byte and the flag change.
      {"ActivateSound while disabled", [&] { hum->HandleMessage(Msg("ActivateSound"), 0, nullptr); }, false, 1,
       false},
      {"Activate", [&] { hum->HandleMessage(Msg("Activate"), 0, nullptr); }, true, 1, false},
  };
  for (const Step& step : steps) {
    step.act();
    rig->Frame();
    ASSERT_EQ(rig->Instance(handle), hum->GetSoundInstance()) << step.what;
    EXPECT_EQ(Started(handle), step.runs) << step.what;
    EXPECT_EQ(hum->m_bStarted, step.runs ? 1 : 0) << step.what;
    EXPECT_EQ(hum->m_bEnabled, step.enabled) << step.what;
    const bool deactivated = (rig->Instance(handle)->m_uFlags & ZSoundInstance::kDeactivated) != 0;
    EXPECT_EQ(deactivated, step.deactivated) << step.what;
  }
}

TEST_F(SoundGeomTest, DeleteSoundFadesAPlayingSoundOutAndThenTheGeomGoes) {
  ZSNDOBJ* hum = MakeStarted("Hum", root, "Hum");
  const ZGEOMREF ref = Ref(hum);
  const std::uint32_t handle = hum->m_hInstance;
  rig->Frame();
  rig->Started(handle);
  ASSERT_EQ(rig->Instance(handle)->m_iState, ZSoundInstance::kStatePlaying);
  hum->HandleMessage(Msg("DeleteSound"), 0, nullptr);
  rig->Run(1.5f);
  ASSERT_TRUE(Alive(ref)) << "still fading";
  EXPECT_LT(rig->Instance(handle)->m_afVolume[0], 0.5f);
  rig->Run(1.0f);
  EXPECT_FALSE(Alive(ref));
  EXPECT_EQ(rig->Instance(handle), nullptr);

  // A sound that does not play goes, with its geom, at the engine's next frame.
  ZSNDOBJ* quiet = Make("Quiet", root, "Click");
  quiet->m_bEnabled = 0;
  ASSERT_TRUE(quiet->RunInitStages());
  const ZGEOMREF quietRef = Ref(quiet);
  const std::uint32_t quietHandle = quiet->m_hInstance;
  quiet->HandleMessage(Msg("DeleteSound"), 0, nullptr);
  EXPECT_TRUE(Alive(quietRef));
  rig->Frame();
  EXPECT_FALSE(Alive(quietRef));
  EXPECT_EQ(rig->Instance(quietHandle), nullptr);
}

TEST_F(SoundGeomTest, AOneShotPlayedUnderAGroupIsASoundGeomThatGoesWithItsSound) {
  ZGROUP* crate = MakeGroup("Crate", root);
  crate->SetPosition(ZVec3{0.0f, 0.0f, 200.0f});
  const int children = crate->GetChildCount();
  const std::uint32_t handle = crate->PlaySound(nullptr, ZVec3{10.0f, 0.0f, 0.0f}, rig->SoundId("Click"), 0, 0, 0);
  ASSERT_NE(handle, 0u);
  const ZGEOMREF made = FindGeomSoundEngine()->GetInstanceGeom(handle);
  ZGEOM* geom = GetGeomFromRef(made);
  ASSERT_NE(geom, nullptr);
  ASSERT_TRUE(geom->IsKindOf<ZSNDOBJ>());
  EXPECT_EQ(geom->GetBaseGeom()->GetParent(), crate->GetBaseGeom());
  EXPECT_EQ(crate->GetChildCount(), children + 1);
  EXPECT_EQ(static_cast<ZSNDOBJ*>(geom)->m_hInstance, handle);
  rig->Frame();
  const test::RigPlay* play = rig->LastPlay(handle);
  ASSERT_NE(play, nullptr);
  EXPECT_FLOAT_EQ(play->Position().x, 10.0f);
  EXPECT_FLOAT_EQ(play->Position().z, 200.0f);

  rig->Run(1.0f);  // longer than the click
  EXPECT_EQ(rig->Instance(handle), nullptr);
  EXPECT_FALSE(Alive(made));
  EXPECT_EQ(crate->GetChildCount(), children);

  // Released by whoever holds the handle, it goes too.
  const std::uint32_t again = crate->PlaySound(nullptr, ZVec3{0, 0, 0}, rig->SoundId("Hum"), 0, 0, 0);
  const ZGEOMREF second = FindGeomSoundEngine()->GetInstanceGeom(again);
  ASSERT_TRUE(Alive(second));
  FindGeomSoundEngine()->ReleaseInstance(again);
  EXPECT_FALSE(Alive(second));
  EXPECT_EQ(crate->GetChildCount(), children);
}

TEST_F(SoundGeomTest, AStartGateThatRefusesKeepsTheSoundFromStarting) {
  ZSNDOBJ* hum = Make("Hum", root, "Hum");
  auto* gate = static_cast<TestStartGate*>(FindRoutClass(GetRoutClassRegistry(), "ZSNDOBJ_TestStartGate")->Create());
  ASSERT_NE(gate, nullptr);
  ASSERT_TRUE(hum->AttachEvent(gate));
  gate->EnableFrameUpdate(false);
  ASSERT_TRUE(hum->RunInitStages());
  EXPECT_EQ(gate->asked, 1);
  EXPECT_EQ(gate->asker, hum);
  EXPECT_FALSE(Started(hum->m_hInstance));
  EXPECT_EQ(hum->m_bStarted, 0);

  gate->allow = true;
  ASSERT_TRUE(hum->StartSound(0.0f));
  EXPECT_TRUE(Started(hum->m_hInstance));
  EXPECT_EQ(hum->m_bStarted, 1);

  // A gate without per-frame updates is not asked.
  gate->DisableFrameUpdate();
  gate->allow = false;
  hum->StopSound(0.0f);
  rig->Frame();
  EXPECT_TRUE(hum->StartSound(0.0f));
  EXPECT_EQ(gate->asked, 2);
}

TEST_F(SoundGeomTest, AFullPoolOrNoEngineTakesTheGeomOutOfTheScene) {
  std::vector<std::uint32_t> taken;
  while (ZSoundInstance* instance = rig->engine.AllocInstance()) taken.push_back(instance->GetHandle());
  ZSNDOBJ* late = Make("Late", root, "Hum");
  const ZGEOMREF lateRef = Ref(late);
  EXPECT_FALSE(late->RunInitStages());
  EXPECT_FALSE(Alive(lateRef));
  for (std::uint32_t handle : taken) rig->engine.FreeInstanceByHandle(handle);

  ZSNDOBJ* hum = MakeStarted("Hum", root, "Hum");
  const ZGEOMREF humRef = Ref(hum);
  hum->StopSound(0.0f);
  rig.reset();  // the engine shuts down
  EXPECT_FALSE(hum->StartSound(0.0f));
  EXPECT_FALSE(Alive(humRef));
}

TEST_F(SoundGeomTest, AGeomAtTheRootMovesIntoTheRoomAroundIt) {
  auto* hall = static_cast<ZROOM*>(MakeGeomOf(geomclass::ZROOM.classConstant, "Hall"));
  root->AddChild(hall->GetBaseGeom(), 0);
  hall->SetPosition(ZVec3{1000.0f, 0.0f, 0.0f});
  OneRoomWorld world(hall);
  ZSNDOBJ* hum = MakeStarted("Hum", root, "Hum", ZVec3{1200.0f, 0.0f, 0.0f});
  EXPECT_EQ(hum->GetBaseGeom()->GetParent(), hall->GetBaseGeom());
  ZVec3 position;
  hum->GetWorldPosition(position);
  EXPECT_FLOAT_EQ(position.x, 1200.0f) << "it stays where it was in the world";
  EXPECT_EQ(rig->Instance(hum->m_hInstance)->m_Target, Ref(hall));
  rig->Frame();
  const test::RigPlay* play = rig->LastPlay(hum->m_hInstance);
  ASSERT_NE(play, nullptr);
  EXPECT_FLOAT_EQ(play->Position().x, 1200.0f);

  // Below another group it stays where it is.
  ZGROUP* shelf = MakeGroup("Shelf", root);
  ZSNDOBJ* tick = MakeStarted("Tick", shelf, "Hum");
  EXPECT_EQ(tick->GetBaseGeom()->GetParent(), shelf->GetBaseGeom());
}

TEST_F(SoundGeomTest, ItsSavedStateComesBackAsSaved) {
  ZSNDOBJ* hum = Make("Hum", root, "Hum");
  hum->m_bEnabled = 0;
  ASSERT_TRUE(hum->RunInitStages());
  const std::uint32_t handle = hum->m_hInstance;
  const std::vector<std::uint8_t> saved = test::SaveObjectState(*hum);

  hum->m_SoundId = rig->Id("Click");
  hum->m_hInstance = 0;
  hum->m_bEnabled = 1;
  hum->m_bStarted = 1;
  ASSERT_TRUE(test::LoadObjectState(*hum, saved));
  EXPECT_EQ(hum->m_SoundId, rig->Id("Hum"));
  EXPECT_EQ(hum->m_hInstance, handle);
  EXPECT_EQ(hum->m_bEnabled, 0);
  EXPECT_EQ(hum->m_bStarted, 0);
  EXPECT_EQ(test::SaveObjectState(*hum), saved);
}

// A sound heard only from the room beside the root: culled while the listener is at the root.
// Its events that updated every frame wait without updates while it is culled and get them
// back, as they had them, when it is heard; an event that had none stays without.
TEST_F(SoundGeomTest, ACulledSoundHoldsItsUpdatingEventsUntilItIsHeard) {
  auto* side = static_cast<ZROOM*>(MakeGeomOf(geomclass::ZROOM.classConstant, "Side"));
  root->AddChild(side->GetBaseGeom(), 0);
  ZGEOM* ear = MakeGeomOf(geomclass::ZSTDOBJ.classConstant, "Ear");
  side->AddChild(ear->GetBaseGeom(), 0);
  ZSNDOBJ* radio = Make("Radio", root, "Radio");
  auto ticker = [&] {
    auto* event = static_cast<TestTicker*>(FindRoutClass(GetRoutClassRegistry(), "ZSNDOBJ_TestTicker")->Create());
    EXPECT_TRUE(radio->AttachEvent(event));
    return event->GetRef();
  };
  const ZEVENTREF moving = ticker();
  const ZEVENTREF pausedToo = ticker();
  const ZEVENTREF idle = ticker();
  GetEventFromRef(moving)->EnableFrameUpdate(false);
  GetEventFromRef(pausedToo)->EnableFrameUpdate(true);
  ASSERT_TRUE(radio->RunInitStages());
  ZSoundInstance* sound = rig->Instance(radio->m_hInstance);
  ASSERT_NE(sound, nullptr);
  sound->AddRoomInclude(Ref(side));
  auto flags = [&](ZEVENTREF ref) { return GetEventFromRef(ref)->m_Flags & (kEventFrameUpdate | kEventWhilePaused); };
  auto listed = [&](ZEVENTREF ref) { return GetEventFromRef(ref)->m_ListFlags & kEventFrameUpdate; };
  auto culled = [&] { return (sound->m_uFlags & ZSoundInstance::kEventsOff) != 0; };

  rig->Frame();
  ASSERT_TRUE(culled());
  EXPECT_EQ(flags(moving), 0u);
  EXPECT_EQ(flags(pausedToo), std::uint32_t(kEventWhilePaused));
  EXPECT_EQ(listed(moving) | listed(pausedToo), 0u) << "out of the update lists";
  // The engine's word after a start does not wake the events of a sound it culls.
  radio->HandleMessage(Msg("ActivateSoundEvents"), 0, nullptr);
  EXPECT_EQ(flags(moving), 0u);
  rig->Frame();
  EXPECT_EQ(flags(moving), 0u) << "held once, not toggled each frame";

  rig->engine.SetCamera1(ear);
  rig->Frame();
  EXPECT_FALSE(culled());
  EXPECT_EQ(flags(moving), std::uint32_t(kEventFrameUpdate));
  EXPECT_EQ(flags(pausedToo), std::uint32_t(kEventFrameUpdate | kEventWhilePaused));
  EXPECT_NE(listed(moving), 0u);
  EXPECT_EQ(flags(idle), 0u) << "never updated, not woken";

  // Held by other means while the sound is heard, the word after a start wakes them.
  radio->SetSoundEventsUpdating(false);
  EXPECT_EQ(flags(moving), 0u);
  radio->HandleMessage(Msg("ActivateSoundEvents"), 0, nullptr);
  EXPECT_EQ(flags(moving), std::uint32_t(kEventFrameUpdate));
  EXPECT_EQ(flags(idle), 0u);

  // An event deleted while held is skipped when the others wake.
  rig->engine.SetCamera1(nullptr);
  rig->Frame();
  ASSERT_TRUE(culled());
  DeleteEvent(GetEventFromRef(pausedToo));
  rig->engine.SetCamera1(ear);
  rig->Frame();
  EXPECT_FALSE(culled());
  EXPECT_EQ(flags(moving), std::uint32_t(kEventFrameUpdate));
  EXPECT_EQ(GetEventFromRef(pausedToo), nullptr);
}

}  // namespace
}  // namespace vq
