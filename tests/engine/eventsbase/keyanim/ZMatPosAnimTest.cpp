/*
 * Plays short key tracks on geoms in a test scene and compares where the geoms end up, and what
 * the event has stored, with values worked out by hand. A test puts a track into the owner's extra
 * init data, runs the init stages, attaches the event, tells it that the owner is rendered and
 * then runs the scene clock. The order matters: the event reads its keys when it is attached and
 * can end itself there, and without a rendered owner it gets no updates unless it runs off-screen.
 * Times are counted from a clock reading taken beforehand. With ten frames a second and a
 * ten-frame track, x in the track is ten times the seconds played.
 */
#include "engine/eventsbase/keyanim/ZMatPosAnim.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "common/basic/ZByteOrder.h"
#include "engine/enginedata/gamedata/ZGameData.h"
#include "engine/enginedata/gamedata/ZGameStats.h"
#include "engine/geomsbase/buffers/ZMessagePayload.h"
#include "engine/geomsbase/buffers/ZMoveModifyRecord.h"
#include "engine/system/modules/ZGameDataFactoryBase.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/zstdlib/files/ZChunk.h"
#include "tests/engine/eventsbase/AnimEventFixture.h"
#include "tests/support/VqTestSupport.h"

namespace vq {

// A geom that stands in the game data as a player and writes down the pushes it is asked for.
class PushedPlayer final : public test::TestGeom, public IGamePlayer {
  VQ_GEOM_CLASS(PushedPlayer)
 public:
  // The test asks for the geom by this number, and the class entry below registers it under the
  // same one.
  static constexpr std::int32_t kClassConstant = 0x7E2000D7;
  std::uint32_t GetStateFlags() const override { return 0; }
  int OnMessage(std::uint32_t message, std::uint32_t data) override {
    // The message data is a handle, and Resolve gives null when it does not lead to a payload of
    // this type, so other messages are passed over. The record is copied because the sender's own
    // need not outlive the call.
    if (ZMoveModifyRecord* const* push = ZMessagePayload<ZMoveModifyRecord*>::Resolve(data)) {
      if (*push) pushes.push_back(**push);
      pushMessage = message;
    }
    return 0;
  }
  std::vector<ZMoveModifyRecord> pushes;
  std::uint32_t pushMessage = 0;
};
// A namespace-scope object, so the class is registered before a test runs and MakeGeomOf can
// create it.
ZGeomClassEntry s_PushedPlayer(PushedPlayer::kClassConstant,
                               ZGeomClassInfo("PushedPlayer", sizeof(PushedPlayer), "TestGeom",
                                              PushedPlayer::kClassConstant),
                               &CreateGeomOfClass<PushedPlayer>);
ZGeomClassEntry& PushedPlayer::StaticClassEntry() { return s_PushedPlayer; }

namespace {

constexpr float kHalfPi = 1.5707964f;

// Frames 0..10, one sample a frame: x runs 0 -> 10, the rotation turns 90 degrees about y.
ZKeyTrackDesc SlideTrack() {
  ZKeyTrackDesc t;
  t.firstFrame = 0;
  t.lastFrame = 10;
  // Just the two end frames are sampled; what lies between has to be blended, so frame 5 gives x =
  // 5 and 45 degrees.
  t.rotationSamples = {0, 10};
  ZQuat turned;
  ZQuat::FromAxisAngle(turned, ZVec3{0, 1, 0}, kHalfPi);
  t.rotations = {{0, 0, 0, 1}, turned};
  t.positionSamples = {0, 10};
  t.positions = {{0, 0, 0}, {10, 0, 0}};
  return t;
}

// One identity rotation sample keeps the turn constant, so a test can check positions without a
// rotation mixed in.
ZKeyTrackDesc MoveOnlyTrack() {
  ZKeyTrackDesc t = SlideTrack();
  t.rotationSamples = {0};
  t.rotations = {{0, 0, 0, 1}};
  return t;
}

void ExpectNear(const ZVec3& got, const ZVec3& want, const std::string& label) {
  EXPECT_NEAR(got.x, want.x, 1e-3f) << label;
  EXPECT_NEAR(got.y, want.y, 1e-3f) << label;
  EXPECT_NEAR(got.z, want.z, 1e-3f) << label;
}

class ZMatPosAnimTest : public test::AnimEventTest {
 protected:
  void SetUp() override {
    AnimEventTest::SetUp();
    LinkMatPosAnim();
  }
  // A geom under 'parent' with the track, at a placement, brought into the scene.
  test::TestGeom* Animated(const char* name, ZGROUP* parent, const ZKeyTrackDesc& track,
                           const ZVec3& position = {0, 0, 0}, const ZMat3* rotation = nullptr) {
    test::TestGeom* geom = MakeChild(name, parent);
    // The track and the placement go in before the init stages: a run relative to the current
    // placement takes it as its base. Without a rotation the geom stands unturned.
    GiveExtraInitData(geom, Build(&track, nullptr));
    ZMat3 r;
    ZMat3::SetIdentity(r);
    geom->SetMatrixAndPosition(rotation ? *rotation : r, position);
    EXPECT_TRUE(root->RunInitStages());
    return geom;
  }
  // The setup runs after the rate is set, so it can replace the 10 frames a second. The result is
  // null when the event ended itself at init, as it does with damaged keys.
  ZMatPosAnim* Play(ZGEOM* owner, const std::function<void(ZMatPosAnim*)>& setup = {}) {
    return Attach<ZMatPosAnim>(owner, "MatPosAnim", [&](ZMatPosAnim* a) {
      a->m_fFps = 10.0f;
      if (setup) setup(a);
    });
  }
  static ZVec3 Position(const ZGEOM* g) {
    ZVec3 p;
    g->GetBaseGeom()->GetPosition(p);
    return p;
  }
  static ZMat3 Rotation(const ZGEOM* g) {
    ZMat3 m;
    g->GetBaseGeom()->GetMatrix(m);
    return m;
  }
  // Stands in for the renderer: this message tells the event that its owner is now drawn, which
  // starts the updates of an event that does not run off-screen.
  void Show(ZGEOM* g) { g->HandleMessage(ZMatPosAnim::kMsgRenderEntryMade, 0, nullptr); }
  // The data is a payload handle for messages that carry one, and 0 for the rest.
  void Send(ZGEOM* g, const char* name, std::uint32_t data = 0) { g->HandleMessage(messages.Id(name), data, nullptr); }
};

TEST_F(ZMatPosAnimTest, PlacementsFollowTheTrackAndTheBaseSettings) {
  ZMat3 quarter;  // 90 degrees about y: local x maps to -z
  ZMat3::SetAxisAngle(quarter, kHalfPi, ZVec3{0, 1, 0});
  struct Case {
    const char* name;
    ZVec3 ownerAt;
    bool ownerTurned;
    std::function<void(ZMatPosAnim*)> setup;
    ZVec3 want;  // half way: key position (5, 0, 0)
  };
  // All cases are read at frame 5, where the key position is (5, 0, 0). Relative to an owner at x
  // = 100 that gives 105. Turned by the quarter it becomes (0, 0, -5), which added to an owner at
  // (100, 0, 0) gives (100, 0, -5). The last two cases have the same turned owner and differ just
  // in m_bRelativeToStart.
  const Case cases[] = {
      {"relative to the placement at init", {100, 0, 0}, false, {}, {105, 0, 0}},
      {"absolute, shifted by the base position", {100, 0, 0}, false,
       [](ZMatPosAnim* a) {
         a->m_bRelativeToCurrent = false;
         a->m_vBasePosition = {0, 0, 50};
       },
       {5, 0, 50}},
      {"key positions turned by the extra rotation", {0, 0, 0}, false,
       [&](ZMatPosAnim* a) {
         a->m_bRelativeToCurrent = false;
         a->SetExtraRotation(quarter);
       },
       {0, 0, -5}},
      {"relative to start turns the path with the owner", {100, 0, 0}, true,
       [](ZMatPosAnim* a) { a->m_bRelativeToStart = true; }, {100, 0, -5}},
      {"without relative to start the owner's turn leaves the path", {100, 0, 0}, true, {}, {105, 0, 0}},
  };
  for (const Case& c : cases) {
    // A copy per case, as Animated takes the rotation by pointer and uses null for "not turned".
    ZMat3 turned = quarter;
    test::TestGeom* door = Animated("door", root, MoveOnlyTrack(), c.ownerAt, c.ownerTurned ? &turned : nullptr);
    const EngineTicks start = scene->now;
    ZMatPosAnim* anim = Play(door, c.setup);
    ASSERT_NE(anim, nullptr) << c.name;
    Show(door);
    // Half a second at 10 frames a second is frame 5.
    RunUntil(start, 0.5f);
    ExpectNear(Position(door), c.want, c.name);
    // The name and the place under the root are used again by the next case, so the old door goes
    // first.
    ZGEOM::DeleteGeom(door);
  }
}

TEST_F(ZMatPosAnimTest, RotationsTurnTheBaseRotationRows) {
  test::TestGeom* door = Animated("door", root, SlideTrack());
  const EngineTicks start = scene->now;
  // Both flags are needed to look at the last key: a loop would wrap past it, and deleting at the
  // end would take away the door that is read below.
  Play(door, [](ZMatPosAnim* a) {
    a->m_bLoop = false;
    a->m_bDeleteAtEnd = false;
  });
  Show(door);
  // Twice the length of the one-second track, so the run is well over.
  RunUntil(start, 2.0f);
  // The run ended on its last key: a quarter turn about y, right (local x) now along -z.
  const ZMat3 m = Rotation(door);
  ExpectNear(m.row2, {0, 0, -1}, "right row");
  ExpectNear(m.row1, {0, 1, 0}, "up row");
  ExpectNear(Position(door), {10, 0, 0}, "end position");
}

TEST_F(ZMatPosAnimTest, ALoopingRunWrapsAndAOneShotRunEndsWithItsAction) {
  {
    test::TestGeom* fan = Animated("fan", root, MoveOnlyTrack(), {100, 0, 0});
    const EngineTicks start = scene->now;
    Play(fan);
    Show(fan);
    // 1.5 seconds are 15 frames; less one round of 10 that leaves frame 5, so x = 100 + 5.
    RunUntil(start, 1.5f);
    ExpectNear(Position(fan), {105, 0, 0}, "a second and a half: half way again");
    ZGEOM::DeleteGeom(fan);
  }
  struct Case {
    const char* name;
    bool deleteAtEnd, disableAtEnd, parentIfOnlyChild;
    int siblings;  // other children of the owner's group
    // What must be left after the end: the owner gone, its group gone with it, the owner kept but
    // disabled, or the owner kept with the event no longer updating.
    enum { kOwnerDeleted, kGroupDeleted, kDisabled, kStopped } want;
  };
  const Case cases[] = {
      {"delete at end", true, false, false, 0, Case::kOwnerDeleted},
      {"the group goes when the owner is its only child", true, false, true, 0, Case::kGroupDeleted},
      {"only the owner goes when it has a sibling", true, false, true, 1, Case::kOwnerDeleted},
      {"disable at end", false, true, false, 0, Case::kDisabled},
      {"no end action stops the updates", false, false, false, 0, Case::kStopped},
  };
  for (const Case& c : cases) {
    ZGROUP* group = MakeGroup("group", root);
    for (int i = 0; i < c.siblings; ++i) MakeChild("sibling", group);
    test::TestGeom* door = Animated("door", group, MoveOnlyTrack());
    // Refs are taken while both geoms exist, because the pointers may be dead after the end.
    // Looking up a ref gives null once its geom is deleted.
    const ZGEOMREF doorRef = Ref(door), groupRef = Ref(group);
    const EngineTicks start = scene->now;
    ZMatPosAnim* anim = Play(door, [&](ZMatPosAnim* a) {
      a->m_bLoop = false;
      a->m_bDeleteAtEnd = c.deleteAtEnd;
      a->m_bDisableAtEnd = c.disableAtEnd;
      a->m_bDeleteParentIfOnlyChild = c.parentIfOnlyChild;
    });
    Show(door);
    // Frame 8.75 of 10, so no end action may have happened yet. The second run, to 1.25 seconds,
    // passes the end at 1.0.
    RunUntil(start, 0.875f);
    ASSERT_EQ(GetGeomFromRef(doorRef), door) << c.name << ": still running";
    RunUntil(start, 1.25f);
    // Deleting the group takes the door with it, so the door must be gone in both of these cases.
    EXPECT_EQ(GetGeomFromRef(doorRef) == nullptr, c.want == Case::kOwnerDeleted || c.want == Case::kGroupDeleted)
        << c.name;
    EXPECT_EQ(GetGeomFromRef(groupRef) == nullptr, c.want == Case::kGroupDeleted) << c.name;
    if (c.want == Case::kDisabled) {
      EXPECT_TRUE(door->GetBaseGeom()->GetFlags() & kGeomDisabled) << c.name;
    }
    // The event is looked at in this case alone, as in the deleting cases it goes away together
    // with its owner.
    if (c.want == Case::kStopped) {
      EXPECT_FALSE(anim->m_bPlaying) << c.name;
      EXPECT_EQ(anim->m_Flags & kEventFrameUpdate, 0u) << c.name;
      // The door rests on the last key, x = 10, and not on the last frame that was drawn before
      // it.
      ExpectNear(Position(door), {10, 0, 0}, c.name);
    }
    // Clears away whatever the case left, siblings included; after a group delete there is nothing
    // to do.
    if (GetGeomFromRef(groupRef)) ZGEOM::DeleteGeom(group);
  }
}

TEST_F(ZMatPosAnimTest, StopContinueAndPauseMessages) {
  test::TestGeom* door = Animated("door", root, MoveOnlyTrack());
  const EngineTicks start = scene->now;
  // At one frame a second, x equals the seconds played, so each position below can be read as a
  // time.
  ZMatPosAnim* anim = Play(door, [](ZMatPosAnim* a) { a->m_fFps = 1.0f; });  // ten seconds long
  Show(door);
  Send(door, "ContinueAnim");
  EXPECT_TRUE(anim->m_bPlaying) << "continue without a stop is ignored";
  RunUntil(start, 2.0f);
  Send(door, "StopAnim");
  const EngineTicks stoppedAt = anim->m_StopTime;
  // Two seconds are 2048 ticks, so the scene clock counts 1024 ticks a second.
  EXPECT_EQ(stoppedAt, start + 2048);
  RunUntil(start, 3.0f);
  Send(door, "StopAnim");
  EXPECT_EQ(anim->m_StopTime, stoppedAt) << "a second stop keeps the first time";
  // The clock is at 3 seconds, but the door stays at 2, where it was stopped.
  ExpectNear(Position(door), {2, 0, 0}, "stopped");
  RunUntil(start, 5.0f);
  Send(door, "ContinueAnim");
  // The message does not have to move the door at once, so one more step is run before looking.
  // The tolerance leaves room for that step.
  Frame(1);
  // Stopped at 2 and continued at 5 seconds, the door jumps to x = 5: the time spent stopped still
  // counts as played.
  EXPECT_NEAR(Position(door).x, 5.0f, 0.01f) << "continues where the clock stands";
  // Zero stands for "not stopped", which is what lets a later stop record its own time.
  EXPECT_EQ(anim->m_StopTime, 0);

  Send(door, "ForceStopAnim");
  RunUntil(start, 7.0f);
  EXPECT_NEAR(Position(door).x, 5.0f, 0.01f) << "force-stopped: no updates";
  // A forced stop ends the updates yet leaves the playing flag set, unlike a run that reaches its
  // end, so the flag alone does not tell whether the door moves.
  EXPECT_TRUE(anim->m_bPlaying);
}

TEST_F(ZMatPosAnimTest, FrameQueryAnswersMinusOneUntilTheOwnerIsRendered) {
  test::TestGeom* door = Animated("door", root, MoveOnlyTrack());
  const EngineTicks start = scene->now;
  Play(door);
  // Starts at a value the event would not answer, so the -1 below must have been written by it.
  float frame = 99.0f;
  {
    // The payload wraps the address of frame, and the event writes its answer through it while the
    // message is handled. The block keeps the payload alive for that call.
    ZMessagePayload<float*> ask(&frame);
    Send(door, "MSG_GetMatPosFrameNr", ask.Handle());
  }
  EXPECT_EQ(frame, -1.0f);
  Show(door);
  RunUntil(start, 0.5f);
  {
    ZMessagePayload<float*> ask(&frame);
    Send(door, "MSG_GetMatPosFrameNr", ask.Handle());
  }
  EXPECT_NEAR(frame, 5.0f, 1e-3f);
  door->HandleMessage(ZMatPosAnim::kMsgRenderEntryRemoved, 0, nullptr);
  // With updates the door would have reached x = 7.5 by now.
  RunUntil(start, 0.75f);
  EXPECT_NEAR(Position(door).x, 5.0f, 0.01f) << "no updates while not rendered";
}

TEST_F(ZMatPosAnimTest, AnEventThatDoesNotStartPlayingWaitsForItsStartMessage) {
  test::TestGeom* door = Animated("door", root, MoveOnlyTrack());
  const std::uint16_t open = messages.Id("OpenDoor");
  ZMatPosAnim* anim = Play(door, [&](ZMatPosAnim* a) {
    // These two settings go together: with playing off at the start, the message is what sets the
    // event going.
    a->m_bStartPlaying = false;
    a->m_iStartMessage = open;
  });
  Show(door);  // run off-screen is forced on: visibility does not start it
  // A full track length passes, so a door that had started on its own would be seen playing.
  RunUntil(scene->now, 1.0f);
  EXPECT_FALSE(anim->m_bPlaying);
  ExpectNear(Position(door), {0, 0, 0}, "waiting");
  // The time of the message is the new zero: half a second later the track is at frame 5.
  const EngineTicks opened = scene->now;
  door->HandleMessage(open, 0, nullptr);
  EXPECT_TRUE(anim->m_bPlaying);
  RunUntil(opened, 0.5f);
  ExpectNear(Position(door), {5, 0, 0}, "half way after the start message");
}

TEST_F(ZMatPosAnimTest, SiblingsShareTheirRandomPhaseWithoutDrawingFromTheEngine) {
  ZGROUP* a = MakeGroup("a", root);
  ZGROUP* b = MakeGroup("b", root);
  test::TestGeom* a1 = Animated("a1", a, MoveOnlyTrack());
  test::TestGeom* a2 = Animated("a2", a, MoveOnlyTrack());
  test::TestGeom* b1 = Animated("b1", b, MoveOnlyTrack());
  // The shared phase must be equal for children of one group and different between groups, so it
  // has to depend on the parent.
  const auto shared = [](ZMatPosAnim* e) { e->m_ePhase = EAnimPhase::eSiblingSharedRandom; };
  ZMatPosAnim* pa1 = Play(a1, shared);
  ZMatPosAnim* pa2 = Play(a2, shared);
  ZMatPosAnim* pb1 = Play(b1, shared);
  EXPECT_EQ(pa1->m_fPhaseOffset, pa2->m_fPhaseOffset);
  EXPECT_NE(pa1->m_fPhaseOffset, pb1->m_fPhaseOffset);
  // Checked before c1 is attached, because that event does draw.
  EXPECT_EQ(random.draws, 0) << "the engine's sequence is left alone";

  test::TestGeom* c1 = Animated("c1", root, MoveOnlyTrack());
  ZMatPosAnim* pc1 = Play(c1, [](ZMatPosAnim* e) { e->m_ePhase = EAnimPhase::eRandom; });
  EXPECT_EQ(random.draws, 1);
  // One draw, and a quarter of the ten frames is 2.5; the offset is kept as a negative number,
  // -2.5.
  EXPECT_FLOAT_EQ(pc1->m_fPhaseOffset, -0.25f * 10.0f) << "a quarter of ten frames, as seconds";
}

TEST_F(ZMatPosAnimTest, MissingOrDamagedKeysEndTheEventAtInit) {
  // Captures the log so the cases can tell a quiet end from a reported one.
  test::ScopedLogCapture log;
  struct Case {
    const char* name;
    // Receives the bytes to change and the data they belong to. The relocation offsets in the
    // latter say where the table words lie.
    std::function<void(std::vector<std::uint8_t>&, const ZAnimExtraInitData&)> damage;
    bool logged;
  };
  // Word i of the "KEYS" payload inside the bytes of the extra init data.
  const auto payloadWord = [](const ZAnimExtraInitData& d, int i) {
    // The first relocated word lies 16 bytes, or four words, into the payload, so stepping back 16
    // gives its start. Word 0 is therefore at relocations[0] - 16 and word 4 at relocations[0]
    // itself.
    return d.relocations[0] - 16 + 4 * std::uint32_t(i);
  };
  const auto put = [](std::vector<std::uint8_t>& bytes, std::uint32_t at, std::uint32_t value) {
    std::memcpy(&bytes[at], &value, 4);
  };
  // An owner without a KEYS chunk simply has no track, so the event ends quietly. A chunk that is
  // there but points outside the data, or claims more samples than its tables hold, is reported in
  // the log as well.
  const Case cases[] = {
      {"no KEYS chunk", [](std::vector<std::uint8_t>& bytes, const ZAnimExtraInitData&) {
         StoreLE32(bytes.data() + (SerializedChunkChild(bytes.data(), 0) - bytes.data()), 0x4E4F5045);
       }, false},
      {"a table past the extra init data",
       [&](std::vector<std::uint8_t>& bytes, const ZAnimExtraInitData& d) {
         // Eight past the size of the data, so the table starts beyond its last byte.
         put(bytes, d.relocations[2], std::uint32_t(bytes.size()) + 8);  // rotation keys in the tail
       }, true},
      {"a table before the extra init data",
       [&](std::vector<std::uint8_t>& bytes, const ZAnimExtraInitData& d) {
         // Position keys (any bytes read as floats) relocated to 12 bytes before the data.
         put(bytes, d.relocations[5], 0xFFFFFFF4u);
       }, true},
      {"a sample count the tables cannot hold",
       [&](std::vector<std::uint8_t>& bytes, const ZAnimExtraInitData& d) { put(bytes, payloadWord(d, 0), 5000); },
       true},
  };
  for (const Case& c : cases) {
    test::TestGeom* door = MakeChild("door", root);
    const ZKeyTrackDesc track = MoveOnlyTrack();
    ZAnimExtraInitData data = Build(&track, nullptr);
    // The damage is done after the data is built and before the geom receives it. Both arguments
    // refer to the same object, and just the bytes are changed.
    c.damage(data.bytes, data);
    GiveExtraInitData(door, data);
    ZMat3 r;
    ZMat3::SetIdentity(r);
    door->SetMatrixAndPosition(r, {7, 7, 7});
    ASSERT_TRUE(root->RunInitStages());
    // Lines logged up to here do not count; the comparison looks for new ones from the attach
    // alone.
    const std::size_t linesBefore = log.Lines().size();
    // Applying at init asks for a placement straight away, so an event that used the bad keys
    // before giving up would move the door off (7, 7, 7).
    EXPECT_EQ(Play(door, [](ZMatPosAnim* a) { a->m_bApplyAtInit = true; }), nullptr) << c.name;
    EXPECT_EQ(log.Lines().size() > linesBefore, c.logged) << c.name;
    RunUntil(scene->now, 0.5f);
    ExpectNear(Position(door), {7, 7, 7}, c.name);
    ZGEOM::DeleteGeom(door);
  }
}

// Before each move a solid animated geom asks the players near it to make room: a free push
// with its record, box and the poses before and after the move. A geom with no category bit (it
// stands in no collision world), or a player far away, asks nothing.
TEST_F(ZMatPosAnimTest, ASolidMovingGeomAsksNearPlayersToMakeRoom) {
  ZGameData gameData;
  // The global is pointed at a local object for the length of the test, so the old pointer is kept
  // and put back at the end.
  ZGameData* previous = g_pGameData;
  g_pGameData = &gameData;
  ZGEOM* geom = MakeGeomOf(PushedPlayer::kClassConstant, "Player");
  ASSERT_NE(geom, nullptr);
  ASSERT_TRUE(root->AddChild(geom->GetBaseGeom(), 0));
  auto* player = static_cast<PushedPlayer*>(geom);
  gameData.SetPlayer(player, 0);

  // The first case is the reference and the other two change one thing each. The crate starts at x
  // = 100 with a half size of 20, so its near face is at 80, 20 units from the player at 60. At
  // 5000 the player is far out of reach.
  const struct {
    const char* name;
    std::uint32_t category;
    ZVec3 half;
    ZVec3 playerAt;
    bool asks;
  } kCases[] = {
      {"solid and near", 0x01, {20, 50, 20}, {60, 0, 0}, true},
      {"no category bit", 0x00, {20, 50, 20}, {60, 0, 0}, false},
      {"far away", 0x01, {20, 50, 20}, {5000, 0, 0}, false},
  };
  for (const auto& c : kCases) {
    // One player serves all cases, so pushes from the case before must not be counted again.
    player->pushes.clear();
    player->SetPosition(c.playerAt);
    test::TestGeom* crate = Animated("crate", root, MoveOnlyTrack(), {100, 0, 0});
    // The case's category bit is what makes the crate solid; with 0 nothing is set and it stays
    // out of the collision world.
    crate->GetBaseGeom()->ChangeFlags(c.category, 0);
    crate->GetBaseGeom()->SetSize(c.half);
    const EngineTicks start = scene->now;
    ASSERT_NE(Play(crate), nullptr) << c.name;
    Show(crate);
    RunUntil(start, 0.5f);
    EXPECT_EQ(!player->pushes.empty(), c.asks) << c.name;
    if (c.asks && !player->pushes.empty()) {
      EXPECT_EQ(player->pushMessage, std::uint32_t(messages.Id("MSG_MOVEMODIFY"))) << c.name;
      // One push is asked for before each move, so the last record belongs to the latest move and
      // its end pose must be where the crate stands now.
      const ZMoveModifyRecord& push = player->pushes.back();
      EXPECT_EQ(push.record, crate->GetBaseGeom()) << c.name;
      EXPECT_GT(push.share, 1.0f) << "a free push";
      EXPECT_EQ(push.handled, 0);
      ExpectNear(push.halfSize, c.half, c.name);
      // The track runs towards larger x, so the pose before the move has the smaller one.
      EXPECT_LT(push.startPosition.x, push.endPosition.x) << "from where it stood to where it goes";
      ExpectNear(push.endPosition, Position(crate), c.name);
    }
    ZGEOM::DeleteGeom(crate);
  }
  g_pGameData = previous;
}

}  // namespace
}  // namespace vq
