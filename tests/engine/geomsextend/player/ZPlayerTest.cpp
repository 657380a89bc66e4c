// The player character: control locks and cut sequences, the choice of movement modes,
// standing and walking on a level of solid boxes, riding a lift, the walker, saving the
// movement mode, hit reactions, pushes by moving geoms, dragging and the search for the
// character in front of the player.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "engine/enginedata/resources/ZMessageNameRegistry.h"
#include "engine/geomsbase/buffers/ZMessagePayload.h"
#include "engine/geomsbase/buffers/ZMoveModifyRecord.h"
#include "engine/geomsextend/player/ZMovementBase.h"
#include "engine/geomsextend/player/ZMovementFlags.h"
#include "engine/geomsextend/player/ZPlayer.h"
#include "engine/geomsextend/player/ZPlayerInput.h"
#include "engine/geomsextend/items/ZItemTemplateWeapon.h"
#include "engine/boids/ZBoidList.h"
#include "engine/boids/ZHumanBoid.h"
#include "engine/navigation/ZPathFinderAccess.h"
#include "engine/navigation/mesh/ZNavMeshWriter.h"
#include "engine/navigation/pf4/ZData.h"
#include "engine/system/input/ZActionManager.h"
#include "engine/system/input/ZInputDevice.h"
#include "engine/system/input/ZSysInput.h"
#include "tests/engine/collision/CollisionBoxLevel.h"
#include "tests/engine/geomsextend/animation/linked/LinkedTestScene.h"
#include "tests/support/VqScopedGameData.h"
#include "tests/support/VqTestSupport.h"

namespace vq {
namespace test {

constexpr std::int32_t kTestPlayerConstant = 0x7E200081;  // base ZPlayer
constexpr std::int32_t kFakeActorConstant = 0x7E200082;   // base ZActor

// A player whose controls are the test's input flags, and that records its messages.
class TestPlayer : public ZPlayer {
  VQ_GEOM_CLASS(TestPlayer)
 public:
  void UpdateControls() override {
    SetStateFlags((GetStateFlags() & ~kInputBits) | (input & kInputBits));
    if (fromActions) SetStateFlags(ZPlayerInput::Apply(GetStateFlags(), ZPlayerInput::ReadMovementFlags()));
    SetDesiredDirection(desired);
  }
  int OnMessage(std::uint32_t message, std::uint32_t data) override {
    messages.push_back(message);
    return ZPlayer::OnMessage(message, data);
  }
  static constexpr std::uint32_t kInputBits = 0x7f | 0x400;
  std::uint32_t input = 0;
  bool fromActions = false;  // the input from the named actions instead
  ZVec3 desired{0.0f, 0.0f, 0.0f};
  std::vector<std::uint32_t> messages;
};

// Stands in for a body the player may drag (the registry knows it as an actor).
class FakeActor : public ZLNKWHANDS {
  VQ_GEOM_CLASS(FakeActor)
};

ZGeomClassEntry s_TestPlayer(kTestPlayerConstant,
                             ZGeomClassInfo("TestPlayer", sizeof(TestPlayer), "ZPlayer", kTestPlayerConstant),
                             &CreateGeomOfClass<TestPlayer>);
ZGeomClassEntry& TestPlayer::StaticClassEntry() { return s_TestPlayer; }
ZGeomClassEntry s_FakeActor(kFakeActorConstant,
                            ZGeomClassInfo("FakeActor", sizeof(FakeActor), "ZActor", kFakeActorConstant),
                            &CreateGeomOfClass<FakeActor>);
ZGeomClassEntry& FakeActor::StaticClassEntry() { return s_FakeActor; }

namespace {

ZMat3 Identity() {
  ZMat3 m;
  ZMat3::SetIdentity(m);
  return m;
}

class PlayerTest : public LinkedTest {
 protected:
  void SetUp() override {
    scene->SetMessageRegistry(&messages);
    scene->SetLevelIntLookup([this](const char* name, std::int32_t& value) {
      auto it = levelRefs.find(name);
      if (it == levelRefs.end()) return false;
      value = std::int32_t(it->second);
      return true;
    });
    // A floor whose top is at y = 0.
    level = std::make_unique<test::CollisionBoxLevel>(
        root, [this](std::int32_t classConstant, const char* name) { return MakeGeomOf(classConstant, name); });
    AddFloor();
  }
  void TearDown() override {
    level.reset();
    scene->SetLevelIntLookup(nullptr);
    scene->SetMessageRegistry(nullptr);
  }
  // A player in a group "Hero" with the engine's modes, its init stages run (up to `stages`),
  // placed with its feet at `feet`.
  TestPlayer* MakePlayer(const ZVec3& feet = ZVec3{0.0f, 0.0f, 0.0f}, int stages = 5) {
    hero = MakeGroup("Hero", root);
    hero->m_pBaseGeom->SetPosition(feet);
    auto* player = static_cast<TestPlayer*>(MakeGeomOf(kTestPlayerConstant, "Player"));
    EXPECT_NE(player, nullptr);
    if (!player) return nullptr;
    EXPECT_TRUE(hero->AddChild(player->m_pBaseGeom, 0));
    player->m_pBaseGeom->SetRenderPrim(skeletonPrim);
    player->CreateMovementModes();
    scene->SetInitStageCount(stages);
    hero->RunInitStages();
    player->RunInitStages();
    return player;
  }
  // Advances the game clock and runs the player's frame.
  void Frame(TestPlayer* player, float seconds) {
    scene->now += EngineTicks(seconds * 1024.0f + 0.5f);
    player->OnFrameUpdate();
  }
  ZVec3 Feet(TestPlayer* player) {
    ZVec3 position;
    player->GetWorldPosition(position);
    return position;
  }
  // A geom published as a level value that records the messages it gets.
  RecordingEvent* LevelListener(const char* name) {
    TestGeom* geom = MakeChild(name, root);
    levelRefs[name] = Ref(geom);
    return MakeEvent(geom, name, 2);
  }
  std::uint16_t Msg(const char* name) { return scene->RegisterMessageName(name); }
  std::string Heard(const char* listener, const char* message) {
    return std::string(listener) + ":OnMessage" + std::to_string(Msg(message));
  }

  ZMessageNameRegistry messages;
  std::map<std::string, ZGEOMREF> levelRefs;
  // The floor whose top is at y = 0 (surface 3), in the level's world from now on.
  void AddFloor() {
    level->AddBox(Identity(), ZVec3{0.0f, -50.0f, 0.0f}, ZVec3{5000.0f, 50.0f, 5000.0f}, 3);
    EXPECT_TRUE(level->Build());
  }
  // A solid box (surface `surface`), in the level's world from now on.
  void AddWall(const ZVec3& centre, const ZVec3& half, std::int32_t surface) {
    level->AddBox(Identity(), centre, half, surface);
    EXPECT_TRUE(level->Build());
  }
  // Only the floor is left.
  void OnlyTheFloor() {
    level->Clear();
    AddFloor();
  }

  std::unique_ptr<test::CollisionBoxLevel> level;
};

TEST_F(PlayerTest, ControlLocksNestAndTellTheInterfaceOnce) {
  LevelListener("CUI");
  TestPlayer* player = MakePlayer();
  RecordingEvent::log.clear();
  player->LockControls();
  player->LockControls();
  player->UnlockControls();
  EXPECT_FALSE(player->AreControlsEnabled());
  EXPECT_TRUE(player->GetStateFlags() & ZPlayer::kStateControlsLocked);
  EXPECT_EQ(RecordingEvent::log, std::vector<std::string>{Heard("CUI", "MSG_CUILOCK")});
  player->UnlockControls();
  EXPECT_TRUE(player->AreControlsEnabled());
  EXPECT_FALSE(player->GetStateFlags() & ZPlayer::kStateControlsLocked);
  EXPECT_EQ(RecordingEvent::log.back(), Heard("CUI", "MSG_CUIUNLOCK"));
  EXPECT_EQ(RecordingEvent::log.size(), 2u);

  // The messages lock and unlock too.
  player->HandleMessage(Msg("msg_DisableControls"), 0, nullptr);
  EXPECT_EQ(player->GetControlLockCount(), 1);
  player->HandleMessage(Msg("msg_EnableControls"), 0, nullptr);
  EXPECT_EQ(player->GetControlLockCount(), 0);
}

TEST_F(PlayerTest, MessagesBeforeInitAreIgnored) {
  TestPlayer* player = MakePlayer(ZVec3{0.0f, 0.0f, 0.0f}, 0);
  EXPECT_FALSE(player->IsInitialised());
  player->HandleMessage(Msg("msg_DisableControls"), 0, nullptr);
  EXPECT_EQ(player->GetControlLockCount(), 0);
  EXPECT_TRUE(player->AreControlsEnabled());
}

// Entered twice and left once, the player stays locked where it was; the last exit puts it
// back relative to the geom it stood on, which moved meanwhile.
TEST_F(PlayerTest, CutSequencesNestAndKeepTheAnchor) {
  TestPlayer* player = MakePlayer(ZVec3{100.0f, 0.0f, 0.0f});
  TestGeom* platform = MakeChild("Platform", root);
  player->SetContactGeom(Ref(platform));
  player->OnEnterCutSequence();
  player->OnEnterCutSequence();
  player->OnLeaveCutSequence();
  EXPECT_EQ(player->GetCutSequenceNesting(), 1);
  EXPECT_FALSE(player->AreControlsEnabled());
  platform->m_pBaseGeom->SetPosition(ZVec3{0.0f, 0.0f, 40.0f});
  player->OnLeaveCutSequence();
  EXPECT_EQ(player->GetCutSequenceNesting(), 0);
  EXPECT_TRUE(player->AreControlsEnabled());
  const ZVec3 feet = Feet(player);
  EXPECT_NEAR(feet.x, 100.0f, 1e-3f);
  EXPECT_NEAR(feet.z, 40.0f, 1e-3f);
  player->OnLeaveCutSequence();  // one exit too many: nothing
  EXPECT_EQ(player->GetCutSequenceNesting(), 0);
}

TEST_F(PlayerTest, ModesAreCreatedAndTheHighestActiveOneRuns) {
  TestPlayer* player = MakePlayer();
  for (int id : {1, 2, 3, 5}) {
    ASSERT_NE(player->GetMovementModeById(id), nullptr) << id;
    EXPECT_EQ(player->GetMovementModeById(id)->GetMovementId(), id);
  }
  EXPECT_EQ(player->GetMovementModeById(4), nullptr);
  EXPECT_EQ(player->GetMovementModeId(), 2);
  player->SetMovementMode(5);
  EXPECT_EQ(player->GetMovementModeId(), 5);
  player->SetMovementMode(2);

  player->input = movement::kWalk;
  Frame(player, 1.0f / 60.0f);
  EXPECT_EQ(player->GetMovementModeId(), 3);
  player->input = 0;
  Frame(player, 1.0f / 60.0f);
  EXPECT_EQ(player->GetMovementModeId(), 3);  // kept alive for 102 ticks
  Frame(player, 0.2f);
  EXPECT_EQ(player->GetMovementModeId(), 2);
}

// Placed above the floor the player stands on it; walking, it goes ahead and stops at a wall
// without entering it.
TEST_F(PlayerTest, StandsOnTheFloorAndStopsAtAWall) {
  TestPlayer* player = MakePlayer(ZVec3{0.0f, 30.0f, 0.0f});
  EXPECT_NEAR(Feet(player).y, 30.0f, 1e-3f);  // more than 10 below the placing sweep: not yet
  for (int i = 0; i < 30; ++i) Frame(player, 1.0f / 30.0f);
  EXPECT_NEAR(Feet(player).y, 0.0f, 0.05f);
  EXPECT_TRUE(player->IsOnGround());

  // A wall ahead: the player faces -z (its forward row is +z in its own record).
  ZMat3 rotation;
  ZVec3 view;
  player->GetViewTransform(rotation, view);
  const float ahead = -rotation.row0.z;
  const float wallFace = 300.0f * ahead;
  AddWall(ZVec3{0.0f, 100.0f, wallFace + 20.0f * ahead}, ZVec3{2000.0f, 100.0f, 20.0f}, 4);
  player->input = movement::kWalk;
  float last = 0.0f;
  for (int i = 0; i < 400; ++i) {
    Frame(player, 1.0f / 30.0f);
    const float along = Feet(player).z * ahead;
    EXPECT_GE(along, last - 1e-3f);
    EXPECT_LE(along, 300.0f - 35.0f + 0.02f) << i;
    last = along;
  }
  EXPECT_GT(last, 300.0f - 35.0f - 1.0f);
  EXPECT_LT(player->GetSpeed(), 1.0f);  // against the wall
}

// Long frames (a slow machine, a stall): a walk of more than the gathering margin in one frame
// still stops at a thin wall ahead instead of ending inside it or beyond it.
TEST_F(PlayerTest, ALongFramesWalkStopsAtAThinWall) {
  // Frame length, and the gap from the player's front to the wall: beyond what was gathered
  // around the player before the frame's move was known, within the move.
  const struct {
    float seconds;
    float gap;
  } kCases[] = {{0.5f, 28.0f}, {2.0f, 40.0f}};
  for (const auto& c : kCases) {
    const float seconds = c.seconds;
    SCOPED_TRACE(seconds);
    TestPlayer* player = MakePlayer();
    for (int i = 0; i < 10; ++i) Frame(player, 1.0f / 30.0f);
    ZMat3 rotation;
    ZVec3 view;
    player->GetViewTransform(rotation, view);
    const float ahead = -rotation.row0.z;
    const float start = Feet(player).z * ahead;
    const float wallFace = start + 35.0f + c.gap;
    AddWall(ZVec3{0.0f, 100.0f, (wallFace + 5.0f) * ahead}, ZVec3{2000.0f, 100.0f, 5.0f}, 4);
    player->input = movement::kWalk;
    for (int i = 0; i < 4; ++i) {
      Frame(player, seconds);
      EXPECT_LE(Feet(player).z * ahead + 35.0f, wallFace + 0.02f) << i;
    }
    EXPECT_GT(Feet(player).z * ahead + 35.0f, wallFace - 1.0f) << "it walked up to the wall";
    player->input = 0;
    OnlyTheFloor();
    hero->m_pBaseGeom->Delete();
  }
}

// Standing on a lift that rises 20 units in a half-second frame: the player rides up with it
// and reports a rising platform; falling likewise.
TEST_F(PlayerTest, RidesALiftAndReportsItsMotion) {
  // A standard object: the world's dynamic geoms are asked for those of node type 0.
  ZGEOM* lift = MakeGeomOf(geomclass::ZSTDOBJ.classConstant, "Lift");
  root->AddChild(lift->m_pBaseGeom, 0);
  lift->m_pBaseGeom->SetPosition(ZVec3{0.0f, 5.0f, 0.0f});
  lift->m_pBaseGeom->SetDynamic(true);
  lift->m_pBaseGeom->ChangeFlags(0x100 | 0xFF, 0);  // a moving platform that collides
  level->AddRecordBox(lift->m_pBaseGeom, ZVec3{200.0f, 5.0f, 200.0f}, 5);
  EXPECT_TRUE(level->Build());
  TestPlayer* player = MakePlayer(ZVec3{0.0f, 10.0f, 0.0f});
  for (int i = 0; i < 5; ++i) Frame(player, 1.0f / 30.0f);
  ASSERT_EQ(player->GetContactGeom(), Ref(lift));
  EXPECT_EQ(player->GetStateFlags() & ZPlayer::kStateMovingGeomMask, 0x40000000u);
  const struct {
    float move;
    std::uint32_t flags;
  } kSteps[] = {{20.0f, 0x50000000u}, {-20.0f, 0x60000000u}, {0.0f, 0x40000000u}};
  for (const auto& s : kSteps) {
    const float before = Feet(player).y;
    ZVec3 at;
    lift->m_pBaseGeom->GetPosition(at);
    at.y += s.move;
    lift->m_pBaseGeom->SetPosition(at);
    EXPECT_TRUE(level->Build());
    Frame(player, 0.5f);
    EXPECT_NEAR(Feet(player).y, before + s.move, 0.05f) << s.move;
    EXPECT_EQ(player->GetStateFlags() & ZPlayer::kStateMovingGeomMask, s.flags) << s.move;
  }
}

// The player's walker stands in the scene's navigation and boid list; the push that keeps
// walkers apart moves the player only while the walker has weight.
TEST_F(PlayerTest, TheWalkerCountsOnlyWithWeight) {
  ZNavMeshSource floor;
  floor.m_Graphs.resize(1);
  floor.m_Graphs[0].m_Polygons.push_back({{{-2000, 0, -2000}, {2000, 0, -2000}, {2000, 0, 2000}, {-2000, 0, 2000}}});
  std::vector<std::uint8_t> payload;
  ASSERT_TRUE(ZNavMeshWriter::Build(floor, payload, nullptr));
  const auto pathFinder = PF4RunTime::ZData::Create(std::move(payload), "the player test's floor");
  ASSERT_NE(pathFinder, nullptr);
  ZPathFinderAccess access(nullptr, pathFinder.get());
  access.Install();
  ScopedGameData gameData;
  gameData.data.SetBoidManager(std::make_unique<ZBoidList>());
  ZBoidList& boids = *ZBoidList::Scene();

  TestPlayer* player = MakePlayer();
  // Walkers push only for owners with a render entry: the player stands as drawn (this scene's
  // renderer makes no entries), and gives the entry up at the end.
  struct Drawn {
    ZBaseGeom* record;
    ~Drawn() { record->m_RenderEntry = 0; }
  } drawn{player->m_pBaseGeom};
  player->m_pBaseGeom->m_RenderEntry = 1;
  ZHumanBoid* walker = player->GetWalker();
  ASSERT_NE(walker, nullptr);
  EXPECT_EQ(walker->GetId(), ZPlayer::kWalkerId);
  EXPECT_TRUE(player->m_WalkerRecord.IsRegistered());
  EXPECT_EQ(player->m_WalkerRecord.categoryKey, access.GetCategoryKey(1));
  ASSERT_EQ(boids.GetCount(), 1);
  EXPECT_EQ(player->GetBoidWeight(), 1.0f);
  Frame(player, 1.0f / 30.0f);
  EXPECT_EQ(walker->m_eState, ZBoid::kNoClamp);

  // A walker standing 30 to the player's right pushes him (50 - 30) x 0.5 = 10 to the left.
  ZNavAgent agent;
  ZHumanBoid other(boids.TakeId(), pathFinder.get(), &agent, nullptr);
  const float x0 = Feet(player).x;
  other.PlaceAt(ZVec3{x0 + 30.0f, 0.0f, Feet(player).z});
  other.m_eState = ZBoid::kConstructed;
  boids.Append(&other);
  player->SetBoidWeight(0.0f);
  boids.UpdateAll(1.0f / 30.0f);
  Frame(player, 1.0f / 30.0f);
  EXPECT_NEAR(Feet(player).x, x0, 1e-3f);
  player->SetBoidWeight(1.0f);
  boids.UpdateAll(1.0f / 30.0f);
  EXPECT_FLOAT_EQ(walker->GetPush().x, -10.0f);
  Frame(player, 1.0f / 30.0f);
  EXPECT_NEAR(Feet(player).x, x0 - 10.0f, 1e-3f);
  boids.Remove(&other);
  pathFinder->RemoveAgent(agent);
}

TEST_F(PlayerTest, SavingKeepsTheMovementModeAndAnUnknownModeFallsBack) {
  TestPlayer* player = MakePlayer();
  player->SetMovementMode(5);
  const std::vector<std::uint8_t> saved = SaveObjectState(*player);
  player->SetMovementMode(2);
  ASSERT_TRUE(LoadObjectState(*player, saved));
  EXPECT_TRUE(buffer->LastLoadSucceeded());
  EXPECT_EQ(player->GetMovementModeId(), 5);

  // A save naming a mode the player does not have (one that saves nothing of its own) goes on
  // in the move mode and says so.
  struct ExtraMode final : ZMovementBase {
    ExtraMode(ZMovementPlayer* p) : ZMovementBase(p, 9) {}
    void Serialize(ISerializerStream*) override {}
  };
  player->RegisterMovementMode(new ExtraMode(player));
  player->SetMovementMode(9);
  const std::vector<std::uint8_t> unknown = SaveObjectState(*player);
  player->CreateMovementModes();  // modes 1, 2, 3, 5 again
  ScopedLogCapture log;
  ASSERT_TRUE(LoadObjectState(*player, unknown));
  EXPECT_TRUE(buffer->LastLoadSucceeded());
  EXPECT_EQ(player->GetMovementModeId(), 3);
  EXPECT_TRUE(log.Contains("its saved movement mode 9 is not one of its modes; it goes on in mode 3"));
}

TEST_F(PlayerTest, HitReactionsBySideAndZone) {
  TestPlayer* player = MakePlayer();
  const struct {
    int zone;
    bool front;
    const char* expected;
  } kCases[] = {{0, true, "HitShoulderLeftFront"}, {5, false, "HitShoulderLeftBack"}, {3, true, "HitTorsoFront"},
                {1, false, "HitTorsoBack"},        {6, false, "HitLegLeftFront"},     {8, true, "HitShoulderRightFront"},
                {7, false, "HitShoulderRightBack"}, {9, false, "HitLegRightFront"},   {10, true, nullptr}};
  for (const auto& c : kCases) {
    const ZHitZoneRecord hit{std::uint8_t(c.zone), c.front};
    const char* name = player->GetHitReactionName(&hit, 0, 0);
    if (c.expected)
      EXPECT_STREQ(name, c.expected) << c.zone;
    else
      EXPECT_EQ(name, nullptr);
  }
  // A heavy knife does not kill the player outright.
  auto* knife = static_cast<ZItemTemplateWeapon*>(MakeGeomOf(ZItemTemplateWeapon::kClassConstant, "Knife"));
  knife->m_WeaponType = WT_KNIFE;
  const ZHitZoneRecord hit{1, true};
  EXPECT_STREQ(player->GetHitAnimationName(&hit, true, knife), "*Hit*FrontSmall");
}

// A door that swings shut on the player stops where it touches the player's box.
TEST_F(PlayerTest, ALimitedPushStopsAtThePlayersBox) {
  TestPlayer* player = MakePlayer();
  TestGeom* door = MakeChild("Door", root);
  door->m_pBaseGeom->SetPosition(ZVec3{-200.0f, 100.0f, 0.0f});
  door->m_pBaseGeom->ChangeFlags(0xFF, 0);
  level->AddRecordBox(door->m_pBaseGeom, ZVec3{10.0f, 100.0f, 50.0f}, 2);
  EXPECT_TRUE(level->Build());
  ZMoveModifyRecord push;
  push.record = door->m_pBaseGeom;
  push.share = 1.0f;
  push.halfSize = ZVec3{10.0f, 100.0f, 50.0f};
  push.startRotation = Identity();
  push.endRotation = Identity();
  push.startPosition = ZVec3{-200.0f, 100.0f, 0.0f};
  push.endPosition = ZVec3{0.0f, 100.0f, 0.0f};
  ZMessagePayload<ZMoveModifyRecord*> payload(&push);
  player->HandleMessage(Msg("MSG_MOVEMODIFY"), payload.Handle(), nullptr);
  EXPECT_EQ(push.handled, 1);
  // Contact when the door's centre reaches x = -45: a share of 155 / 200, found to within
  // the step of half a unit (0.0025).
  EXPECT_LE(push.resultShare, 155.0f / 200.0f);
  EXPECT_GT(push.resultShare, 155.0f / 200.0f - 0.0025f);
  EXPECT_NEAR(push.endPosition.x, -200.0f + 200.0f * push.resultShare, 1e-3f);

  // A door that cannot reach the player moves all the way.
  push.handled = 0;
  push.startPosition = ZVec3{-300.0f, 100.0f, 0.0f};
  push.endPosition = ZVec3{-250.0f, 100.0f, 0.0f};
  player->HandleMessage(Msg("MSG_MOVEMODIFY"), payload.Handle(), nullptr);
  EXPECT_EQ(push.resultShare, 1.0f);

  // A player that is down is not asked.
  push.handled = 0;
  player->SetStateFlags(player->GetStateFlags() | ZPlayer::kStateDown);
  player->HandleMessage(Msg("MSG_MOVEMODIFY"), payload.Handle(), nullptr);
  EXPECT_EQ(push.handled, 0);
}

// A free push: a box that moves into the player makes it step aside in its next move; a wall
// behind it keeps it out of the wall, even where the two leave it no room.
TEST_F(PlayerTest, AFreePushMovesThePlayerAsideButNotIntoAWall) {
  const struct {
    float wallFace;
    bool room;
  } kCases[] = {{60.0f, true}, {40.0f, false}};
  for (const auto& c : kCases) {
    TestPlayer* player = MakePlayer();
    for (int i = 0; i < 3; ++i) Frame(player, 1.0f / 30.0f);
    AddWall(ZVec3{c.wallFace + 20.0f, 100.0f, 0.0f}, ZVec3{20.0f, 100.0f, 200.0f}, 4);
    TestGeom* crate = MakeChild("Crate", root);
    ZMoveModifyRecord push;
    push.record = crate->m_pBaseGeom;
    push.share = 2.0f;
    push.halfSize = ZVec3{30.0f, 50.0f, 30.0f};
    push.startRotation = Identity();
    push.endRotation = Identity();
    push.startPosition = ZVec3{-80.0f, 50.0f, 0.0f};
    push.endPosition = ZVec3{-50.0f, 50.0f, 0.0f};
    crate->m_pBaseGeom->SetPosition(push.startPosition);
    ZMessagePayload<ZMoveModifyRecord*> payload(&push);
    player->HandleMessage(Msg("MSG_MOVEMODIFY"), payload.Handle(), nullptr);
    EXPECT_EQ(push.handled, 0);
    EXPECT_TRUE(player->GetPushState().active);
    Frame(player, 1.0f / 30.0f);
    EXPECT_FALSE(player->GetPushState().active);
    const float x = Feet(player).x;
    EXPECT_LE(x + 35.0f, c.wallFace + 0.02f) << c.wallFace;  // never into the wall
    if (c.room) {
      EXPECT_GE(x - 35.0f, -20.0f - 0.02f);  // out of the crate's end box
    }
    OnlyTheFloor();
  }
}

// A crate whose leading face already presses on the player is refused: no push is kept.
TEST_F(PlayerTest, AFreePushIntoThePlayersFaceIsRefused) {
  TestPlayer* player = MakePlayer();
  for (int i = 0; i < 3; ++i) Frame(player, 1.0f / 30.0f);
  TestGeom* crate = MakeChild("Crate", root);
  ZMoveModifyRecord push;
  push.record = crate->m_pBaseGeom;
  push.share = 2.0f;
  push.halfSize = ZVec3{30.0f, 50.0f, 30.0f};
  push.startRotation = Identity();
  push.endRotation = Identity();
  push.startPosition = ZVec3{-60.0f, 50.0f, 0.0f};  // its face at x = -30, inside the player
  push.endPosition = ZVec3{-50.0f, 50.0f, 0.0f};
  crate->m_pBaseGeom->SetPosition(push.startPosition);
  ZMessagePayload<ZMoveModifyRecord*> payload(&push);
  player->HandleMessage(Msg("MSG_MOVEMODIFY"), payload.Handle(), nullptr);
  EXPECT_FALSE(player->GetPushState().active);

  // Farther back, the same move is taken.
  push.startPosition = ZVec3{-80.0f, 50.0f, 0.0f};
  crate->m_pBaseGeom->SetPosition(push.startPosition);
  player->HandleMessage(Msg("MSG_MOVEMODIFY"), payload.Handle(), nullptr);
  EXPECT_TRUE(player->GetPushState().active);
}

// The movement input comes from the named actions, so whatever drives them (keys, a played
// back recording) drives the player.
TEST_F(PlayerTest, TheInputComesFromTheNamedActions) {
  ZSysInput input;
  input.AddDevice(std::make_unique<ZKeyboardDevice>());
  ZActionManager manager(false);
  ZActionManager* previous = g_pActionManager;
  g_pActionManager = &manager;
  ASSERT_TRUE(manager.ParseScript(
      "MoveUp=hold(kb,w);MoveDown=hold(kb,s);MoveLeft=hold(kb,a);MoveRight=hold(kb,d);Run=hold(kb,lshift);"
      "CrouchSneak=hold(kb,lctrl);TurnHor=- hold(kb,e) hold(kb,q);"));
  ZInputDevice& kb = *input.GetDevice(0);
  auto hold = [&](const std::vector<const char*>& keys) {
    for (const char* name : {"w", "s", "a", "d", "lshift", "lctrl", "e", "q"}) {
      bool down = false;
      for (const char* k : keys) down = down || std::string(k) == name;
      kb.SetControlState(kb.FindControl(name), down, 0);
    }
  };
  const struct {
    std::vector<const char*> keys;
    std::uint32_t flags;
  } kCases[] = {
      {{}, 0},
      {{"w"}, movement::kWalk},
      {{"s"}, movement::kWalk | movement::kBackward},
      {{"w", "s"}, 0},
      {{"w", "lshift"}, movement::kRun},
      {{"s", "lshift"}, movement::kRun | movement::kBackward},
      {{"a"}, movement::kLeft},
      {{"a", "d"}, 0},
      {{"d", "lctrl"}, movement::kRight | movement::kSneak},
      {{"q"}, movement::kTurnLeft},
      {{"e"}, movement::kTurnRight},
  };
  for (const auto& c : kCases) {
    hold(c.keys);
    EXPECT_EQ(ZPlayerInput::ReadMovementFlags(), c.flags) << c.keys.size();
  }
  EXPECT_EQ(ZPlayerInput::Apply(0x40000 | movement::kWalk, movement::kRun), 0x40000u | movement::kRun);

  TestPlayer* player = MakePlayer();
  player->fromActions = true;
  hold({"w"});
  const float z0 = Feet(player).z;
  for (int i = 0; i < 10; ++i) Frame(player, 1.0f / 30.0f);
  EXPECT_LT(Feet(player).z, z0 - 1.0f);  // ahead is -z
  EXPECT_TRUE(player->IsMoving());
  hold({});
  Frame(player, 1.0f / 30.0f);
  EXPECT_FALSE(player->IsMoving());
  g_pActionManager = previous;
}

TEST_F(PlayerTest, DraggingABodyTellsIt) {
  TestPlayer* player = MakePlayer();
  ZGROUP* bodyGroup = MakeGroup("Corpse", root);
  ZGEOM* body = MakeGeomOf(kFakeActorConstant, "Body");
  ASSERT_TRUE(bodyGroup->AddChild(body->m_pBaseGeom, 0));
  RecordingEvent* ear = MakeEvent(body, "body", 2);
  (void)ear;
  RecordingEvent::log.clear();
  player->HandleMessage(Msg("DragdeadBody"), Ref(body), nullptr);
  EXPECT_TRUE(player->GetStateFlags() & ZPlayer::kStateDragging);
  EXPECT_EQ(player->GetDraggedBody(), Ref(body));
  EXPECT_EQ(RecordingEvent::log, std::vector<std::string>{Heard("body", "MSG_DRAGSTART")});
  player->StopDragging();
  EXPECT_FALSE(player->GetStateFlags() & ZPlayer::kStateDragging);
  EXPECT_EQ(RecordingEvent::log.back(), Heard("body", "MSG_DRAGEND"));

  // A plain geom is no body to drag.
  player->EndDrag(MakeChild("Stone", root));
  EXPECT_FALSE(player->GetStateFlags() & ZPlayer::kStateDragging);

  // Destroying the drag deletes the body's group.
  player->EndDrag(body);
  const ZGEOMREF group = Ref(bodyGroup);
  player->HandleMessage(Msg("MSG_DESTROYDRAG"), 0, nullptr);
  EXPECT_EQ(GetGeomFromRef(group), nullptr);
  EXPECT_EQ(player->GetDraggedBody(), 0u);
}

// The search for the character in front of the player, in a collision world as a loaded scene
// gives it: the character's body is a dynamic record of its own, and the scene's root a tree
// group, so the line of sight between the two heads is tested against the room's solids. The
// one in front is found; one behind the player, or behind a wall, is not.
TEST_F(PlayerTest, TheGroundSearchFindsTheCharacterInFrontOfThePlayer) {
  level.reset();
  root = static_cast<ZGROUP*>(MakeGeomOf(geomclass::ZTreeGroup.classConstant, "WORLD"));
  scene->SetRootGeom(root);
  level = std::make_unique<test::CollisionBoxLevel>(
      root, [this](std::int32_t classConstant, const char* name) { return MakeGeomOf(classConstant, name); });
  AddFloor();
  TestPlayer* player = MakePlayer();
  // A character 180 tall standing at `feet`: its body's box about its middle.
  const auto character = [&](const char* group, const ZVec3& feet) {
    ZGROUP* g = MakeGroup(group, root);
    g->m_pBaseGeom->SetPosition(ZVec3{feet.x, feet.y + 90.0f, feet.z});
    ZGEOM* body = MakeGeomOf(kFakeActorConstant, "Ground");
    EXPECT_TRUE(g->AddChild(body->m_pBaseGeom, 0));
    body->m_pBaseGeom->ChangeFlags(kGeomDynamic | test::CollisionBoxLevel::kBoxFlags, 0);
    level->AddRecordBox(body->m_pBaseGeom, ZVec3{25.0f, 90.0f, 25.0f});
    EXPECT_TRUE(level->Build());
    return body;
  };
  // Where the game looks: a box 160 deep before the player (ahead is -z).
  const ZVec3 offset{0.0f, 0.0f, -70.0f}, half{30.0f, 60.0f, 80.0f};
  ZGEOM* behind = character("Behind", ZVec3{0.0f, 0.0f, 80.0f});
  (void)behind;
  EXPECT_EQ(player->FindGround(offset, half), 0u) << "no one in front yet";
  ZGEOM* front = character("Front", ZVec3{0.0f, 0.0f, -80.0f});
  EXPECT_EQ(player->FindGround(offset, half), Ref(front));
  AddWall(ZVec3{0.0f, 100.0f, -40.0f}, ZVec3{100.0f, 100.0f, 5.0f}, 1);
  EXPECT_EQ(player->FindGround(offset, half), 0u) << "found through a wall";
}

}  // namespace
}  // namespace test
}  // namespace vq
