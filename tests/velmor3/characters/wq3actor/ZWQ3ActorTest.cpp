// The game's NPC class: built from the registry as an actor of the character framework, the
// script native that writes its game flag word, which leaves every other geom alone, and what it
// does on hearing a shot.
#include <gtest/gtest.h>

#include <bit>
#include <limits>
#include <vector>

#include "engine/ScriptInterfaces/natives/ZScriptEngineNatives.h"
#include "engine/audio/soundengine/ISoundHearer.h"
#include "engine/eventsbase/projectiles/ZProjectileMessages.h"
#include "engine/eventsbase/services/ZEventRegistrations.h"
#include "engine/geomsbase/buffers/ZGeomBuffer.h"
#include "engine/geomsbase/buffers/ZMessagePayload.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsextend/actor/ZActor.h"
#include "engine/serializerlib/RTPProperties.h"
#include "engine/serializerlib/ZPackedItemReader.h"
#include "engine/serializerlib/ZPackedOutput.h"
#include "engine/serializerlib/ZSerializeHelpers.h"
#include "tests/engine/geomsbase/SceneTestFixtures.h"
#include "tests/engine/serializerlib/PackedPath.h"
#include "tests/engine/geomsextend/hands/HandsTestScene.h"
#include "tests/engine/zstdlib/streams/StreamTestUtil.h"
#include "tests/support/VqTestSupport.h"
#include "tests/velmor3/characters/PlayerTestScene.h"
#include "velmor3/background/clothbundle/ZWQ3WqAs.h"
#include "velmor3/characters/zvelmor3actions/ZDamageInfo.h"
#include "velmor3/characters/wq3actor/ZWQ3Actor.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"

namespace vq {
namespace {

using namespace scriptnatives;

class WQ3ActorTest : public test::HandsTest {
 protected:
  WQ3ActorTest() { LinkGameCharacters(); }
  ZGEOM* Make(std::int32_t classConstant, const char* name) {
    ZGEOM* geom = MakeGeomOf(classConstant, name);
    EXPECT_TRUE(geom && root->AddChild(geom->GetBaseGeom(), 0));
    return geom;
  }
  std::uint32_t R(const ZGEOM* geom) { return GetRefFromGeom(geom); }
};

TEST_F(WQ3ActorTest, ScriptsSetAndClearTheGameFlagBit30) {
  ZGEOM* geom = Make(ZWQ3Actor::kClassConstant, "Guard");
  ASSERT_TRUE(geom && geom->IsKindOf<ZActor>());
  auto* guard = static_cast<ZWQ3Actor*>(geom);
  guard->m_GameFlags = 0x5u;

  ActorSetGameFlag30(R(guard), true);
  EXPECT_EQ(guard->m_GameFlags, 0x40000005u);
  ActorSetGameFlag30(R(guard), false);
  EXPECT_EQ(guard->m_GameFlags, 0x5u);

  // The framework's natives still reach the game's actor.
  ActorSetMask1Bit14(R(guard), true);
  EXPECT_NE(guard->m_Mask1 & (1u << 14), 0u);
}

TEST_F(WQ3ActorTest, TheGameFlagNativeLeavesOtherGeomsAlone) {
  ZGEOM* actor = Make(ZActor::kClassConstant, "Plain");
  ZGEOM* other = MakeChild("Other", root);
  ZGEOM* gone = MakeChild("Gone", root);
  const std::uint32_t stale = R(gone);
  ZGEOM::DeleteGeom(gone);
  auto* plain = static_cast<ZActor*>(actor);
  const std::uint32_t mask1 = plain->m_Mask1, mask2 = plain->m_Mask2;
  for (std::uint32_t ref : {R(actor), R(other), stale, 0u}) ActorSetGameFlag30(ref, true);
  EXPECT_EQ(plain->m_Mask1, mask1);
  EXPECT_EQ(plain->m_Mask2, mask2);
}

// A shot among the noises heard turns the head toward its maker; other noises, and a shot whose
// maker is gone, leave the head where it was.
TEST_F(WQ3ActorTest, AHeardShotTurnsTheHeadTowardTheShooter) {
  ZGEOM* shooter = MakeChild("Shooter", root);
  ZGEOM* walker = MakeChild("Walker", root);
  ZGEOM* gone = MakeChild("Gone", root);
  const std::uint32_t goneRef = R(gone);
  ZGEOM::DeleteGeom(gone);
  const ZHeardNoise footstep{{0, 0, 50}, 8, 50.0f, R(walker), 0, 0};
  const ZHeardNoise shot{{0, 100, 300}, std::int32_t(ZWQ3Actor::kNoiseShot), 300.0f, R(shooter), 0, 0};
  const ZHeardNoise staleShot{{0, 100, 300}, std::int32_t(ZWQ3Actor::kNoiseShot), 300.0f, goneRef, 0, 0};
  const struct {
    const char* name;
    std::vector<ZHeardNoise> heard;
    ZGEOMREF looksAt;
  } cases[] = {
      {"a footstep, then a shot", {footstep, shot}, R(shooter)},
      {"only a footstep", {footstep}, 0},
      {"a shot by someone gone", {staleShot}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto* guard = static_cast<ZWQ3Actor*>(Make(ZWQ3Actor::kClassConstant, "Guard"));
    ASSERT_NE(guard, nullptr);
    guard->HearNoises(c.heard.data(), int(c.heard.size()));
    EXPECT_EQ(guard->GetHeadTarget().GetGeom(), c.looksAt);
  }
}

// A shot that names its shooter and weapon hurts him by the record's amount (the weapon here
// has no template to measure damage by) times the multiplier of the body part struck, and the
// log says where and how much; a hit without a shooter does nothing. Damage that is not a number
// of 0 or more is refused; emptied health leaves him dead, and a dead man takes no more.
TEST_F(WQ3ActorTest, AShotHurtsHimByTheBodyPartStruck) {
  auto* guard = static_cast<ZWQ3Actor*>(Make(ZWQ3Actor::kClassConstant, "Guard"));
  ZGEOM* shooter = MakeChild("Shooter", root);
  ZGEOM* weapon = MakeChild("Gun", root);
  scene->SetMessageRegistry(&messages.names);
  const std::uint16_t hitMessage = eventmsg::ProjectileHit.Id();
  ASSERT_NE(hitMessage, 0);
  ZProjectileHitInfo info;
  info.test.hitPoint = ZVec3{0.0f, 150.0f, 0.0f};
  info.test.segment = ZVec3{0.0f, 0.0f, -100.0f};
  std::uint16_t zone = 0;
  guard->GetHitZoneAtPoint(zone, info.test.hitPoint, info.test.segment);
  const float multiplier = ZLNKWHANDS::GetDamageMultiplier(std::uint8_t(zone & 0xFF));
  ASSERT_GT(multiplier, 0.0f);
  ASSERT_EQ(guard->m_fHealth, ZWQ3Actor::kFullHealth);

  auto send = [&](ZGEOMREF from, ZGEOMREF with) {
    info.shooter = from;
    info.weapon = with;
    ZMessagePayload<ZProjectileHitInfo> payload(info);
    guard->HandleMessage(hitMessage, payload.Handle(), nullptr);
  };
  {
    test::ScopedLogCapture log;
    send(R(shooter), R(weapon));
    EXPECT_FLOAT_EQ(guard->m_fHealth, ZWQ3Actor::kFullHealth - multiplier);
    EXPECT_TRUE(log.Contains("Guard is hurt: hit in the ")) << (log.Lines().empty() ? "" : log.Lines().back());
  }
  send(0, R(weapon));
  send(R(shooter), 0);
  EXPECT_FLOAT_EQ(guard->m_fHealth, ZWQ3Actor::kFullHealth - multiplier);

  ZDamageInfo record;
  record.Init(0, R(shooter));
  record.m_Hit = info.test;
  for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -1.0f}) {
    record.m_fAmount = bad;
    EXPECT_EQ(guard->TakeDamage(record), 0.0f);
  }
  EXPECT_FLOAT_EQ(guard->m_fHealth, ZWQ3Actor::kFullHealth - multiplier);
  EXPECT_TRUE(guard->IsAlive());

  record.m_fAmount = 2.0f * ZWQ3Actor::kFullHealth / multiplier;
  guard->TakeDamage(record);
  EXPECT_EQ(guard->m_fHealth, 0.0f);
  EXPECT_TRUE(guard->IsDead());
  record.m_fAmount = 1.0f;
  EXPECT_EQ(guard->TakeDamage(record), 0.0f);
  EXPECT_EQ(guard->m_fHealth, 0.0f);
  scene->SetMessageRegistry(nullptr);
}

// One guard's saved state as the scene's save writes it: his properties, then his exchange.
class WQ3GuardStateOf final : public ZSerializable {
 public:
  explicit WQ3GuardStateOf(ZGEOM* guard) : m_pGuard(guard) {}
  void Save(ISerializerStream* stream) override {
    RTP::SaveProperties(stream, m_pGuard->GetPropertyDescriptor(), m_pGuard);
  }
  void Load(ISerializerStream* stream) override {
    RTP::LoadProperties(stream, m_pGuard->GetPropertyDescriptor(), m_pGuard);
  }
  void Exchange(ISerializerStream* stream, bool writing) override { m_pGuard->Exchange(stream, writing); }

 private:
  ZGEOM* m_pGuard;
};

// A loaded guard strides on from the phase he was saved at; a phase no cycle has fails the load
// with a message and leaves his own phase alone.
TEST_F(WQ3ActorTest, TheWalkPhaseIsSavedAndLoadedWithHim) {
  auto* saved = static_cast<ZWQ3Actor*>(Make(ZWQ3Actor::kClassConstant, "Walker"));
  saved->m_fWalkPhase = 0.625f;
  WQ3GuardStateOf savedState(saved);
  const std::vector<std::uint8_t> bytes = test::SaveObjectState(savedState);

  auto* loaded = static_cast<ZWQ3Actor*>(Make(ZWQ3Actor::kClassConstant, "Loaded"));
  WQ3GuardStateOf loadedState(loaded);
  ASSERT_TRUE(test::LoadObjectState(loadedState, bytes));
  ASSERT_TRUE(buffer->LastLoadSucceeded());
  EXPECT_FLOAT_EQ(loaded->m_fWalkPhase, 0.625f);

  for (float bad : {1.0f, -0.25f, std::numeric_limits<float>::quiet_NaN()}) {
    saved->m_fWalkPhase = bad;
    const std::vector<std::uint8_t> damaged = test::SaveObjectState(savedState);
    auto* target = static_cast<ZWQ3Actor*>(Make(ZWQ3Actor::kClassConstant, "Target"));
    target->m_fWalkPhase = 0.5f;
    WQ3GuardStateOf targetState(target);
    test::ScopedLogCapture log;
    test::LoadObjectState(targetState, damaged);
    EXPECT_FALSE(buffer->LastLoadSucceeded()) << bad;
    EXPECT_TRUE(log.Contains("its walk phase is damaged")) << bad;
    EXPECT_FLOAT_EQ(target->m_fWalkPhase, 0.5f) << bad;
  }
}

// The level gives his disguise by the outfit's path and whether his clothes can be taken; a
// disguise that names no outfit is refused with a log line and he has none. An outfit's dress
// quality outside 0 to 4 is logged and the quality it had is kept.
TEST_F(WQ3ActorTest, LevelDataGivesHisDisguiseAndItsQuality) {
  auto* outfit = static_cast<ZWQ3WqAs*>(MakeGroup("Uniform", root, ZWQ3WqAs::kClassConstant));
  ZGEOM* crate = MakeChild("Crate", root);
  auto* guard = static_cast<ZWQ3Actor*>(Make(ZWQ3Actor::kClassConstant, "Guard"));
  ASSERT_TRUE(outfit && outfit->IsKindOf<ZWQ3WqAs>() && crate && guard);
  test::VectorSink sink;
  ZPackedOutput keys(&sink, nullptr, 1 | 2 | 8, 0, 0);
  const auto path = test::PackedPath;
  const std::int32_t disguise = keys.GetKeyId("m_rDisguise");

  {
    test::ScopedLogCapture log;
    ASSERT_TRUE(guard->SetSceneArray(keys, disguise, path("Uniform")));
    EXPECT_EQ(guard->m_rDisguise, R(outfit));
    EXPECT_FALSE(log.Contains("no outfit"));
  }
  {
    test::ScopedLogCapture log;
    ASSERT_TRUE(guard->SetSceneArray(keys, disguise, path("Crate")));
    EXPECT_EQ(guard->m_rDisguise, 0u) << "a crate is no disguise";
    EXPECT_TRUE(log.Contains("his disguise is no outfit; he has none"));
  }

  ZPackedItem available;
  available.key = keys.GetKeyId("m_bClothesAvailable");
  available.kind = ZPackedItem::kBool;
  available.boolean = true;
  ASSERT_TRUE(guard->SetSceneProperty(keys, available));
  EXPECT_TRUE(guard->m_bClothesAvailable);

  const struct {
    std::int32_t given;
    std::int32_t kept;
    bool logged;
  } kQualities[] = {{ZWQ3WqAs::kQualityPerfect, ZWQ3WqAs::kQualityPerfect, false},
                    {ZWQ3WqAs::kQualityVelmor, ZWQ3WqAs::kQualityVelmor, false},
                    {5, ZWQ3WqAs::kQualityVelmor, true},
                    {-1, ZWQ3WqAs::kQualityVelmor, true},
                    {ZWQ3WqAs::kQualityBad, ZWQ3WqAs::kQualityBad, false}};
  for (const auto& c : kQualities) {
    SCOPED_TRACE(c.given);
    ZPackedItem quality;
    quality.key = keys.GetKeyId("m_eDressQuality");
    quality.kind = ZPackedItem::kInt;
    quality.integer = c.given;
    test::ScopedLogCapture log;
    EXPECT_TRUE(outfit->SetSceneProperty(keys, quality));
    EXPECT_EQ(outfit->m_eDressQuality, c.kept);
    EXPECT_EQ(log.Contains("is none of 0 to 4"), c.logged);
  }
  EXPECT_TRUE(keys.Finish());
}

// Each step takes the surface of the floor under his feet as his contact material, which picks
// the step's sound: the level's floor (surface 3), a slab of surface 7, nothing below (1).
class WQ3ActorFloorTest : public test::PlayerTestScene {};

TEST_F(WQ3ActorFloorTest, AStepTakesTheMaterialOfTheFloorUnderHim) {
  ZMat3 identity;
  ZMat3::SetIdentity(identity);
  level->AddBox(identity, ZVec3{1000.0f, 5.0f, 0.0f}, ZVec3{100.0f, 5.0f, 100.0f}, 7);
  ASSERT_TRUE(level->Build());
  ZWQ3Actor* guard = MakeActorInGroup("Stepper", ZVec3{0.0f, 0.0f, 0.0f});
  ASSERT_NE(guard, nullptr);
  ZGEOM* group = guard->GetBaseGeom()->GetParentGroup();
  ASSERT_NE(group, nullptr);
  const struct {
    const char* where;
    ZVec3 at;
    std::int32_t material;
  } kSteps[] = {
      {"on the floor", {0.0f, 0.0f, 0.0f}, 3},
      {"on the slab", {1000.0f, 10.0f, 0.0f}, 7},
      {"high above everything", {0.0f, 3000.0f, 0.0f}, 1},
      {"back on the floor", {200.0f, 0.0f, 0.0f}, 3},
  };
  for (const auto& step : kSteps) {
    SCOPED_TRACE(step.where);
    group->GetBaseGeom()->SetPosition(step.at);
    guard->PlayFootstepSound(0);
    EXPECT_EQ(guard->m_ContactMaterialDescID, step.material);
  }
}

}  // namespace
}  // namespace vq
