/*
 * Runs a ZActionArbiter in a small scene under a hand-set clock and checks what its members, the
 * briefer and the sound engine receive. The fixture registers the message names, installs a
 * recording sound engine, and creates the arbiter and its settings. A test then places members,
 * sets the time with At or Frame, calls the arbiter and reads the logs the test geoms keep. An
 * alarm passes from being raised, through a delay, to the members and a while later to the
 * briefer. Notices, the member table, target reports, script events and the path service are
 * tested apart from that.
 */
#include "engine/geomsextend/arbiter/ZActionArbiter.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/enginedata/resources/ZMessageNameRegistry.h"
#include "engine/eventsbase/services/ZEventGameLinks.h"
#include "engine/geomsbase/buffers/ZMessagePayload.h"
#include "engine/geomsbase/services/ZGeomSoundEngine.h"
#include "engine/geomsextend/arbiter/IActorState.h"
#include "engine/geomsextend/registry/ZCharacterRegistrations.h"
#include "engine/navigation/ZPathFinderAccess.h"
#include "engine/navigation/mesh/ZNavMeshWriter.h"
#include "engine/navigation/pf4/ZData.h"
#include "engine/navigation/pf4/ZMeshPathService.h"
#include "engine/zstdlib/math/ZMat.h"
#include "engine/zstdlib/text/ZMessageId.h"
#include "engine/zstdlib/text/ZString.h"
#include "tests/engine/geomsbase/SceneTestFixtures.h"
#include "tests/engine/geomsextend/ik/IKTestScene.h"

namespace vq {
namespace {

constexpr std::int32_t kArbiterActorConstant = 0x7E2000C1;  // registered below the actor class
constexpr std::int32_t kArbiterPlainConstant = 0x7E2000C2;  // a plain object
constexpr std::int32_t kArbiterListConstant = 0x7E1000C3;   // a list
// The class id from which the fixture creates the arbiter itself.
constexpr std::int32_t kArbiterClass = 0x80000c9;

// What a geom was sent, with the payloads copied while they were alive.
struct ArbiterReceived {
  std::string message;
  std::uint32_t data = 0;
  bool isReport = false;
  std::int32_t value = 0, second = 0, words = 0;
  std::string text;  // a script event's text or a briefer line
  // Kept for comparing addresses and for telling no text from empty text. The characters may be
  // gone once the message has been handled, so read text instead.
  const char* textPointer = nullptr;
  ZVec3 vector{0, 0, 0};
};

// Supplies message ids for the length of one test. The constructor resolves the ids on the global
// list against this registry and the destructor resets them, so that no id outlives the registry
// that gave it.
class ArbiterMessageNames final : public IMessageRegistry {
 public:
  // ResolveAll is handed this object before its constructor has ended. That works because names,
  // which RegisterMessage uses, is already built when the body runs.
  ArbiterMessageNames() { ZMessageIdList::GetList().ResolveAll(this); }
  ~ArbiterMessageNames() override { ZMessageIdList::GetList().ResetAll(); }
  std::int32_t RegisterMessage(const char* name, std::int32_t, std::int32_t, std::int32_t) override {
    return names.Register(name);
  }
  // The registry keeps names in lower case.
  std::string NameOf(std::uint32_t id) const {
    // The lookup takes 16 bits of the id. An id without a name is shown as its number, so a failed
    // comparison still tells which message came.
    const char* name = names.GetName(std::uint16_t(id));
    return name ? name : std::to_string(id);
  }
  ZMessageNameRegistry names;
};
// Set and cleared by the fixture. The test geoms are made from the class table and hold no link to
// the fixture, so they reach the names through this pointer.
ArbiterMessageNames* g_pArbiterNames = nullptr;

// Tries the data word as one payload kind and then the other. If it resolves as neither, as with a
// plain geom reference, the record keeps its defaults and only message and data are filled in.
ArbiterReceived DecodeArbiterMessage(std::uint32_t message, std::uint32_t data) {
  ArbiterReceived r;
  r.message = g_pArbiterNames ? g_pArbiterNames->NameOf(message) : std::to_string(message);
  r.data = data;
  if (const ZScriptEventData* e = ZMessagePayload<ZScriptEventData>::Resolve(data)) {
    r.isReport = e->event && std::string(e->event) == ZScriptEventData::kReportNewTarget;
    r.value = e->value;
    r.second = e->second;
    r.words = e->wordCount;
    // A null text becomes an empty string here, as std::string cannot be assigned from null;
    // textPointer keeps the difference.
    r.text = e->text ? e->text : "";
    r.textPointer = e->text;
    r.vector = e->vector;
  }
  if (const ZBrieferLine* line = ZMessagePayload<ZBrieferLine>::Resolve(data)) r.text = line->text ? line->text : "";
  return r;
}

// A geom that logs each message it is sent and answers 0. The arbiter reads state through
// IActorState: the tests use 1 for an active actor, 0 for one that is down and 2 for a dead one.
class ArbiterTestMember : public ZGEOM, public IActorState {
  VQ_GEOM_CLASS(ArbiterTestMember)

 public:
  void UpdateBounds() override { m_pBaseGeom->UpdateBoundsFromPrim(true); }
  std::int8_t GetActorState() const override { return state; }
  int OnMessage(std::uint32_t message, std::uint32_t data) override {
    received.push_back(DecodeArbiterMessage(message, data));
    return 0;
  }
  std::int8_t state = 1;
  std::vector<ArbiterReceived> received;
};

// The same code under another registration. It still implements IActorState, yet the arbiter must
// not take it for an actor, so being an actor has to follow from the registered class and not from
// the interface.
class ArbiterTestPlain : public ArbiterTestMember {
  VQ_GEOM_CLASS(ArbiterTestPlain)
};

// Stands in for the track-link list, so that the messages the arbiter sends to that list can be
// read back.
class ArbiterTestList : public ZLIST {
  VQ_GEOM_CLASS(ArbiterTestList)

 public:
  int OnMessage(std::uint32_t message, std::uint32_t data) override {
    received.push_back(DecodeArbiterMessage(message, data));
    return 0;
  }
  std::vector<ArbiterReceived> received;
};

// The third argument names the registered base, which sets the three classes apart: ZActor for the
// actor, ZSTDOBJ for the plain object and ZLIST for the list.
ZGeomClassEntry s_ArbiterTestMember(kArbiterActorConstant,
                                    ZGeomClassInfo("ArbiterTestMember", sizeof(ArbiterTestMember), "ZActor",
                                                   kArbiterActorConstant),
                                    &CreateGeomOfClass<ArbiterTestMember>);
ZGeomClassEntry s_ArbiterTestPlain(kArbiterPlainConstant,
                                   ZGeomClassInfo("ArbiterTestPlain", sizeof(ArbiterTestPlain), "ZSTDOBJ",
                                                  kArbiterPlainConstant),
                                   &CreateGeomOfClass<ArbiterTestPlain>);
ZGeomClassEntry s_ArbiterTestList(kArbiterListConstant,
                                  ZGeomClassInfo("ArbiterTestList", sizeof(ArbiterTestList), "ZLIST",
                                                 kArbiterListConstant),
                                  &CreateGeomOfClass<ArbiterTestList>);

}  // namespace

ZGeomClassEntry& ArbiterTestMember::StaticClassEntry() { return s_ArbiterTestMember; }
ZGeomClassEntry& ArbiterTestPlain::StaticClassEntry() { return s_ArbiterTestPlain; }
ZGeomClassEntry& ArbiterTestList::StaticClassEntry() { return s_ArbiterTestList; }

namespace {

// Records only what comes through CreateInstance. The other calls answer with nothing, so a sound
// started by another route would leave no trace in played.
class ArbiterRecordingSound final : public ZGeomSoundEngine {
 public:
  void PlayOneShot(ZGEOM*, const ZVec3&, std::uint32_t, std::int32_t, std::uint32_t, std::uint32_t) override {}
  std::uint32_t CreateInstance(ZGEOM* geom, std::int32_t soundId, const ZMat3*, const ZVec3& local) override {
    played.push_back({geom, soundId, local});
    return 0;
  }
  std::uint32_t CreateDefaultInstance(std::int32_t) override { return 0; }
  ZGEOMREF GetInstanceGeom(std::uint32_t) override { return 0; }
  std::int32_t GetInstanceDataIndex(std::uint32_t) override { return -1; }
  const ZSoundData* FindSoundData(std::int32_t) override { return nullptr; }
  bool BindSoundData(std::uint32_t, ZGEOM*, const ZSoundData*) override { return false; }
  struct Played {
    ZGEOM* geom;
    std::int32_t sound;
    ZVec3 local;
  };
  std::vector<Played> played;
};

// The game's answer for player 0.
class ArbiterPlayerLinks final : public IEventGameLinks {
 public:
  ZGEOMREF GetPlayerGeom(int index) const override { return index == 0 ? player : 0; }
  ZGEOMREF GetRenderCamera() const override { return 0; }
  ZGEOMREF player = 0;
};

// Holds an initialised arbiter with known ranges and delays, a briefer and the logs. Nothing moves
// the clock but At and Frame, so each test decides exactly which moments the arbiter sees.
class ArbiterTest : public test::SceneTest {
 protected:
  ArbiterTest() {
    g_pArbiterNames = &names;
    scene->SetMessageRegistry(&names.names);
    // The map is read at every lookup, so a test can take the briefer away midway by clearing it.
    // A name that is not in the map returns false and leaves value as it was.
    scene->SetLevelIntLookup([this](const char* name, std::int32_t& value) {
      auto it = levelValues.find(name);
      if (it == levelValues.end()) return false;
      value = it->second;
      return true;
    });
    // The destructor puts the previous engine back, as sound is a member and must not stay
    // installed once the fixture is gone.
    previousSound = SetGeomSoundEngine(&sound);
    root = MakeRoot();
    arbiter = static_cast<ZActionArbiter*>(MakeGeomOf(kArbiterClass, "guards"));
    EXPECT_TRUE(arbiter && arbiter->IsKindOf<ZActionArbiter>());
    arbiter->OnInitStage0();
    arbiter->m_fNoticeRadius = 5.0f;     // 500 units
    arbiter->m_fNoticeTimeWindow = 4.0f;
    arbiter->m_fGroupRange = 10.0f;      // 1000 units
    arbiter->m_fAlarmDelay = 2.0f;
    // Joined with false, so broadcasts to members do not reach the briefer. The arbiter finds it
    // through the level value set on the next line.
    briefer = Member("briefer", kArbiterPlainConstant, ZVec3{0, 0, 0}, false);
    levelValues["rIngameBriefer"] = std::int32_t(Ref(briefer));
  }
  ~ArbiterTest() override {
    // A test may have pointed this static at a list in its own scene; cleared here, it cannot
    // reach into the next test.
    ZLIST::s_pTrackLinkObjects = nullptr;
    SetGeomSoundEngine(previousSound);
    g_pArbiterNames = nullptr;
  }

  // Creates a geom, hangs it under parent or the root, places it and, if join is set, adds it to
  // the arbiter. The parent comes before the position because the position is given in world
  // space. The order of the calls is also the order of the arbiter's member records. Returns null
  // if the geom could not be made.
  ArbiterTestMember* Member(const char* name, std::int32_t constant, const ZVec3& at, bool join = true,
                            ZGROUP* parent = nullptr) {
    auto* m = static_cast<ArbiterTestMember*>(MakeGeomOf(constant, name));
    EXPECT_NE(m, nullptr);
    if (!m) return nullptr;
    EXPECT_TRUE((parent ? parent : root)->AddChild(m->m_pBaseGeom, 0));
    m->SetWorldPosition(at);
    if (join) arbiter->AddGeom(m);
    return m;
  }
  void At(float seconds) {
    // The clock counts 1024 ticks to the second, so 2.5 seconds is tick 2560.
    scene->now = EngineTicks(seconds * 1024.0f);
  }
  // Sets the time before the update, so the arbiter sees the new moment. It runs one update
  // however far the clock jumped; nothing in between is played through.
  void Frame(float seconds) {
    At(seconds);
    arbiter->OnFrameUpdate();
  }
  // Ignores case, since the registry hands names back in lower case while the tests write them as
  // the game does.
  static int Count(const std::vector<ArbiterReceived>& log, const char* message) {
    int n = 0;
    for (const ArbiterReceived& r : log) n += CompareNoCase(r.message.c_str(), message) == 0;
    return n;
  }
  ZActionArbiter::NoticeText Notice(std::int32_t id, const ZVec3& at, const char* text = "line") {
    ZActionArbiter::NoticeText n;
    n.text = text;
    n.id = id;
    n.position = at;
    return n;
  }

  ArbiterMessageNames names;
  std::map<std::string, std::int32_t> levelValues;
  ArbiterRecordingSound sound;
  ZGeomSoundEngine* previousSound = nullptr;
  ZGROUP* root = nullptr;
  ZActionArbiter* arbiter = nullptr;
  ArbiterTestMember* briefer = nullptr;
};

TEST_F(ArbiterTest, AnAlarmReachesEveryOtherMemberAfterItsDelayAndThenTheBriefer) {
  ZGROUP* post = MakeGroup("post", root);
  // The post stands at x = 100 and the source at 150 in the world, so the source is at 50 within
  // its parent. The sound check below relies on that.
  post->SetWorldPosition(ZVec3{100, 0, 0});
  ArbiterTestMember* source = Member("a", kArbiterActorConstant, ZVec3{150, 0, 0}, true, post);
  ArbiterTestMember* b = Member("b", kArbiterActorConstant, ZVec3{5000, 0, 0});
  ArbiterTestMember* plain = Member("c", kArbiterPlainConstant, ZVec3{0, 0, 9000});
  arbiter->m_nAlarmSound = 77;

  At(10.0f);
  arbiter->RaiseAlarm(Ref(source), 5, "Intruder");
  // Raised at 10 with the delay of 2 seconds, so due at 12.
  EXPECT_FLOAT_EQ(arbiter->GetAlarmDueTime(), 12.0f);
  Frame(11.0f);
  arbiter->RaiseAlarm(Ref(b), 5, "INTRUDER");  // the same alarm: not postponed, source kept
  EXPECT_FLOAT_EQ(arbiter->GetAlarmDueTime(), 12.0f);
  Frame(12.0f);
  EXPECT_TRUE(b->received.empty()) << "due, not yet past";
  Frame(12.01f);
  EXPECT_FALSE(arbiter->IsAlarmPending());
  ASSERT_EQ(b->received.size(), 1u);
  ASSERT_EQ(plain->received.size(), 1u) << "every member is told, actor or not";
  EXPECT_TRUE(source->received.empty()) << "not the one who raised it";
  for (const ArbiterReceived& r : {b->received[0], plain->received[0]}) {
    EXPECT_EQ(CompareNoCase(r.message.c_str(), "ScriptEvent"), 0);
    EXPECT_TRUE(r.isReport);
    EXPECT_EQ(r.value, 5);
    EXPECT_EQ(r.text, "Intruder");
    EXPECT_EQ(r.words, 3);
  }
  EXPECT_EQ(b->received[0].textPointer, plain->received[0].textPointer) << "one copy, lent to every member";
  ASSERT_EQ(sound.played.size(), 1u);
  EXPECT_EQ(sound.played[0].geom, post) << "played through the source's parent";
  EXPECT_EQ(sound.played[0].sound, 77);
  EXPECT_NEAR(sound.played[0].local.x, 50.0f, 1e-3f) << "at the source's place in it";

  // The briefer's time counts from the update that sent the alarm, not from the time it was due:
  // 12.01 + 1 = 13.01. Frame 12.5 is therefore too early and 13.5 late enough.
  EXPECT_NEAR(arbiter->GetBrieferDueTime(), 13.01f, 1e-3f);
  Frame(12.5f);
  EXPECT_EQ(Count(briefer->received, "MSG_DISPWARNING"), 0);
  Frame(13.5f);
  ASSERT_EQ(Count(briefer->received, "MSG_DISPWARNING"), 1);
  // RaiseAlarm was given no warning text, so the default one is shown.
  EXPECT_EQ(briefer->received.back().text, ZActionArbiter::kDefaultAlarmWarning);
  ASSERT_EQ(arbiter->GetNoticeCount(), 1);
  EXPECT_EQ(arbiter->GetNotice(0).id, ZActionArbiter::kAlarmWarningId);
  // The warning is recorded as a notice at the world position of the source, not at the 50 it has
  // within its parent.
  EXPECT_NEAR(arbiter->GetNotice(0).position.x, 150.0f, 1e-3f);
  // A negative time means that nothing is waiting for the briefer.
  EXPECT_LT(arbiter->GetBrieferDueTime(), 0.0f);

  // The name went with the dispatch: the same id and name make a new alarm.
  arbiter->RaiseAlarm(Ref(source), 5, "Intruder");
  EXPECT_TRUE(arbiter->IsAlarmPending());
}

TEST_F(ArbiterTest, AnAlarmWaitsWhileItsSourceIsDownAndCarriesItsOwnWarning) {
  ArbiterTestMember* source = Member("a", kArbiterActorConstant, ZVec3{0, 0, 0});
  ArbiterTestMember* b = Member("b", kArbiterActorConstant, ZVec3{100, 0, 0});
  At(1.0f);
  arbiter->RaiseAlarmWithText(Ref(source), 9, "noise", "Levels/Custom");
  arbiter->RaiseAlarmWithText(Ref(source), 9, "Noise", "Levels/Other");  // the same alarm: text kept
  source->state = 0;
  // The alarm was due at 1 + 2 = 3, so all three frames are past it and only the state of the
  // source holds it back.
  for (float t : {3.5f, 5.0f, 8.0f}) Frame(t);
  EXPECT_TRUE(arbiter->IsAlarmPending()) << "neither spread nor cleared while the source is down";
  EXPECT_TRUE(b->received.empty());
  EXPECT_TRUE(briefer->received.empty());
  source->state = 2;  // dead counts as active
  Frame(8.5f);
  EXPECT_FALSE(arbiter->IsAlarmPending());
  EXPECT_EQ(b->received.size(), 1u);
  // Sent at 8.5, the alarm reaches the briefer after 9.5.
  Frame(9.6f);
  ASSERT_EQ(briefer->received.size(), 1u);
  EXPECT_EQ(briefer->received[0].text, "Levels/Custom");

  // A plain geom as source is no actor: its alarm never spreads.
  ArbiterTestMember* plain = Member("p", kArbiterPlainConstant, ZVec3{0, 0, 0});
  arbiter->RaiseAlarm(Ref(plain), 10, "x");
  // Raised at 9.6 and due at 11.6, so at 20 the delay can no longer be what keeps it pending.
  Frame(20.0f);
  EXPECT_TRUE(arbiter->IsAlarmPending());
  EXPECT_FALSE(ZActionArbiter::IsActiveActor(plain));
  EXPECT_FALSE(ZActionArbiter::IsActiveActor(nullptr));
}

// A level script raises an alarm by sending "globalalarm" to the arbiter: the sender is the
// source, the data word the alarm id.
TEST_F(ArbiterTest, AGlobalAlarmMessageRaisesTheSendersAlarm) {
  ArbiterTestMember* source = Member("a", kArbiterActorConstant, ZVec3{0, 0, 0});
  ArbiterTestMember* b = Member("b", kArbiterActorConstant, ZVec3{100, 0, 0});
  const std::uint32_t globalAlarm = std::uint32_t(names.names.Register("globalalarm"));
  At(1.0f);
  arbiter->HandleMessage(globalAlarm, 7, source);
  ASSERT_TRUE(arbiter->IsAlarmPending());
  EXPECT_FLOAT_EQ(arbiter->GetAlarmDueTime(), 3.0f);
  // The second sender does not replace the first: b is still told below, and the one who raised an
  // alarm is not.
  arbiter->HandleMessage(globalAlarm, 7, b);  // the same alarm: not postponed
  EXPECT_FLOAT_EQ(arbiter->GetAlarmDueTime(), 3.0f);
  Frame(3.5f);
  EXPECT_FALSE(arbiter->IsAlarmPending());
  ASSERT_EQ(Count(b->received, "ScriptEvent"), 1);
  EXPECT_EQ(Count(source->received, "ScriptEvent"), 0) << "the sender raised it";
  const ArbiterReceived& report = b->received.back();
  EXPECT_TRUE(report.isReport);
  EXPECT_EQ(report.value, 7);
  // A message has no room for an alarm name, so the report goes out with a null text.
  EXPECT_EQ(report.textPointer, nullptr);

  // From no sender: no source, so nothing spreads.
  arbiter->HandleMessage(globalAlarm, 8, nullptr);
  Frame(10.0f);
  EXPECT_TRUE(arbiter->IsAlarmPending());
}

TEST_F(ArbiterTest, WarningsAreNotRepeatedNearbyWithinTheWindow) {
  struct Step {
    float time;
    std::int32_t id;
    ZVec3 at;
    bool shown;
  };
  // A notice is held back if one with the same id was recorded less than 500 units away and less
  // than 4 seconds ago. Both limits come from the fixture.
  const Step steps[] = {
      {1.0f, 4, {0, 0, 0}, true},
      {2.0f, 4, {300, 0, 0}, false},   // 3 m away, 1 s later: a repeat
      {2.5f, 5, {0, 0, 0}, true},      // another id
      {3.0f, 4, {600, 0, 0}, true},    // 6 m away: beyond the radius
      {5.5f, 4, {0, 0, 0}, true},      // 4.5 s after the first: past the window
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.time);
    At(s.time);
    const std::size_t before = briefer->received.size();
    arbiter->ShowWarning(Notice(s.id, s.at));
    EXPECT_EQ(briefer->received.size() - before, s.shown ? 1u : 0u);
  }
  // Four and not five, because the repeat was not recorded. Had it been, it would have held back
  // the next notice with id 4 as well, which came 1 second later and 300 units from it.
  EXPECT_EQ(arbiter->GetNoticeCount(), 4);
  arbiter->ShowInfo(Notice(6, {0, 0, 0}, "info"));
  EXPECT_EQ(CompareNoCase(briefer->received.back().message.c_str(), "MSG_DISPINFO"), 0);
  EXPECT_EQ(briefer->received.back().text, "info");

  // Switched off, nothing is recorded: switched on again the same notice shows at once.
  EXPECT_FALSE(arbiter->EnableWarnings(false));
  const std::size_t before = briefer->received.size();
  arbiter->ShowWarning(Notice(8, {0, 0, 0}));
  EXPECT_EQ(briefer->received.size(), before);
  EXPECT_EQ(arbiter->GetNoticeCount(), 5);
  // The switch answers with the new setting: false above, although warnings had been on, and true
  // here.
  EXPECT_TRUE(arbiter->EnableWarnings(true));
  arbiter->ShowWarning(Notice(8, {0, 0, 0}));
  EXPECT_EQ(briefer->received.size(), before + 1);
  EXPECT_FALSE(arbiter->EnableInfos(false));
  arbiter->ShowInfo(Notice(9, {0, 0, 0}));
  EXPECT_EQ(briefer->received.size(), before + 1);

  // While the player is down a notice is recorded but not shown.
  auto* player = static_cast<test::TestCharacter*>(MakeGeomOf(test::kTestCharacterConstant, "player"));
  ASSERT_NE(player, nullptr);
  ArbiterPlayerLinks links;
  links.player = Ref(player);
  IEventGameLinks* previous = SetEventGameLinks(&links);
  player->down = true;
  arbiter->ShowWarning(Notice(10, {0, 0, 0}));
  EXPECT_EQ(briefer->received.size(), before + 1);
  // The 5 from before plus ids 8 and 10. Id 9 was dropped while infos were off.
  EXPECT_EQ(arbiter->GetNoticeCount(), 7);
  player->down = false;
  // Needs a new id: 10 is already recorded at this place and time and would be taken for a repeat.
  arbiter->ShowWarning(Notice(12, {0, 0, 0}));
  EXPECT_EQ(briefer->received.size(), before + 2);
  // Put back before links goes out of scope, as the installed pointer refers to this local.
  SetEventGameLinks(previous);

  // Without a briefer the notice is still recorded.
  levelValues.clear();
  arbiter->ShowWarning(Notice(11, {0, 0, 0}));
  // Ids 12 and 11 bring the count from 7 to 9.
  EXPECT_EQ(arbiter->GetNoticeCount(), 9);
}

TEST_F(ArbiterTest, TheEleventhNoticeOverwritesTheOldest) {
  // A new id each time, so that no notice is held back as a repeat.
  for (int i = 0; i < 11; ++i) {
    At(float(i));
    arbiter->ShowWarning(Notice(100 + i, {0, 0, 0}));
  }
  EXPECT_EQ(arbiter->GetNoticeCount(), 10);
  // The notices form a ring of 10 slots. The eleventh, id 110, goes to slot 0 over id 100, and the
  // write position moves on to 1, where 101 is now the oldest.
  EXPECT_EQ(arbiter->GetNoticeWritePosition(), 1);
  EXPECT_EQ(arbiter->GetNotice(0).id, 110);
  EXPECT_EQ(arbiter->GetNotice(1).id, 101);
  // Clearing the targets rewinds the notice ring too.
  arbiter->ClearMemberTargets();
  EXPECT_EQ(arbiter->GetNoticeWritePosition(), 0);
  EXPECT_EQ(arbiter->GetNoticeCount(), 10) << "the count stays";
}

TEST_F(ArbiterTest, TheMemberTableFollowsTheList) {
  ArbiterTestMember* a = Member("a", kArbiterActorConstant, ZVec3{0, 0, 0});
  ArbiterTestMember* b = Member("b", kArbiterActorConstant, ZVec3{0, 0, 0});
  ArbiterTestMember* outsider = Member("o", kArbiterActorConstant, ZVec3{0, 0, 0}, false);
  // Only a and b joined, and their records stand in the order they were added.
  ASSERT_EQ(arbiter->GetMemberRecords().size(), 2u);
  EXPECT_TRUE(arbiter->SetMemberTarget(Ref(b), 42, ZVec3{1, 2, 3}));
  EXPECT_FALSE(arbiter->SetMemberTarget(Ref(outsider), 42, ZVec3{1, 2, 3}));
  EXPECT_EQ(arbiter->GetMemberRecords()[1].targetId, 42);

  // Moves the record of b from index 1 to index 0, so callers must not hold on to an index across
  // a removal.
  arbiter->RemoveGeom(a);
  ASSERT_EQ(arbiter->GetMemberRecords().size(), 1u);
  EXPECT_EQ(arbiter->GetMemberRecords()[0].targetId, 42) << "the remaining record keeps its target";
  // A reset sets only the target id back to -1; the position stays, as y = 2 from above shows. For
  // a geom that is no member the returned record has 0 as its member.
  const ZActionArbiter::MemberRecord reset = arbiter->ResetMemberTarget(Ref(b));
  EXPECT_EQ(reset.member, Ref(b));
  EXPECT_EQ(reset.targetId, -1);
  EXPECT_FLOAT_EQ(reset.targetPosition.y, 2.0f);
  EXPECT_EQ(arbiter->ResetMemberTarget(Ref(outsider)).member, 0u);

  // The list replaced as a scene value or a saved game does it.
  REFTAB refs(16, 0);
  refs.Add(RefWord(Ref(outsider)));
  refs.Add(RefWord(Ref(b)));
  // Swaps the whole list without a call to AddGeom or RemoveGeom. The member table has to follow
  // all the same, in the order of the new references.
  arbiter->SetRefs(refs);
  ASSERT_EQ(arbiter->GetMemberRecords().size(), 2u);
  EXPECT_EQ(arbiter->GetMemberRecords()[0].member, Ref(outsider));
  EXPECT_EQ(arbiter->GetMemberRecords()[1].targetId, -1);
}

TEST_F(ArbiterTest, TargetsAreReportedToAndQueriedFromMembersInRange) {
  ArbiterTestList* tracked = static_cast<ArbiterTestList*>(MakeGeomOf(kArbiterListConstant, "tracked"));
  // The first report has to run without a track-link list, so the pointer is cleared before it.
  ZLIST::s_pTrackLinkObjects = nullptr;
  // The group range is 1000 units. Seen from the seer at the origin, near at 900 is inside and far
  // at 1100 outside. The others in reach are left out for other reasons: one is down, one is no
  // actor and one is the target itself.
  ArbiterTestMember* seer = Member("seer", kArbiterActorConstant, ZVec3{0, 0, 0});
  ArbiterTestMember* near = Member("near", kArbiterActorConstant, ZVec3{900, 0, 0});
  ArbiterTestMember* far = Member("far", kArbiterActorConstant, ZVec3{1100, 0, 0});
  ArbiterTestMember* down = Member("down", kArbiterActorConstant, ZVec3{100, 0, 0});
  ArbiterTestMember* plain = Member("plain", kArbiterPlainConstant, ZVec3{100, 0, 0});
  ArbiterTestMember* target = Member("target", kArbiterActorConstant, ZVec3{200, 0, 0});
  ArbiterTestMember* distant = Member("distant", kArbiterActorConstant, ZVec3{5000, 0, 0});
  down->state = 0;

  arbiter->ReportTarget(Ref(seer), Ref(target), "spotted");
  EXPECT_TRUE(near->received.empty()) << "no track-link list: nothing";
  ZLIST::s_pTrackLinkObjects = tracked;
  arbiter->ReportTarget(Ref(seer), Ref(target), "spotted");
  ASSERT_EQ(near->received.size(), 1u);
  EXPECT_TRUE(near->received[0].isReport);
  // The report carries the reference of the target as its integer value.
  EXPECT_EQ(near->received[0].value, std::int32_t(Ref(target)));
  EXPECT_EQ(near->received[0].text, "spotted");
  for (ArbiterTestMember* m : {seer, far, down, plain, target, distant}) {
    EXPECT_TRUE(m->received.empty()) << m->GetName();
  }
  ASSERT_EQ(tracked->received.size(), 1u);
  EXPECT_EQ(CompareNoCase(tracked->received[0].message.c_str(), "MSG_ForceVisible"), 0);
  // The list is told which member got the report: the data word is the reference of near.
  EXPECT_EQ(tracked->received[0].data, Ref(near));
  arbiter->ReportTarget(Ref(seer), 0, "spotted");  // no target
  EXPECT_EQ(near->received.size(), 1u);

  // Attack queries go to actors near the target (down or not), never to the target itself.
  arbiter->QueryAttackTarget(Ref(target));
  // The range now counts from the target at x = 200, so far is only 900 away and is asked this
  // time, while distant at 4800 is not.
  for (ArbiterTestMember* m : {seer, near, far, down}) {
    ASSERT_FALSE(m->received.empty()) << m->GetName();
    EXPECT_EQ(CompareNoCase(m->received.back().message.c_str(), "QueryAttackTarget"), 0);
  }
  for (ArbiterTestMember* m : {plain, target, distant}) EXPECT_TRUE(m->received.empty()) << m->GetName();
}

TEST_F(ArbiterTest, ScriptEventsGoToMembersAndToTheNearestFirst) {
  // m3 is added before m1 and m2, so serving members in list order would pick m3 among the first
  // two and fail the test.
  ArbiterTestMember* centre = Member("centre", kArbiterActorConstant, ZVec3{0, 0, 0});
  ArbiterTestMember* m3 = Member("m3", kArbiterActorConstant, ZVec3{300, 0, 0});
  ArbiterTestMember* m1 = Member("m1", kArbiterPlainConstant, ZVec3{100, 0, 0});
  ArbiterTestMember* m2 = Member("m2", kArbiterActorConstant, ZVec3{0, 0, 200});
  std::vector<std::string> order;
  // Names the geoms that got anything since the last call and empties their logs. The names come
  // in the fixed order of this loop, so the result tells who was served but not in which order.
  auto served = [&]() {
    order.clear();
    for (ArbiterTestMember* m : {centre, m1, m2, m3}) {
      if (!m->received.empty()) order.push_back(m->GetName());
      m->received.clear();
    }
    return order;
  };
  // The last argument is the largest number of members to serve: 2 stops after m2, and 10 is more
  // than there are, so all three get the event. The centre is left out, and m1 shows that a member
  // need not be an actor.
  arbiter->SendScriptEventToNearest(centre, 3, 2);
  EXPECT_EQ(served(), (std::vector<std::string>{"m1", "m2"}));
  arbiter->SendScriptEventToNearest(centre, 3, 10);
  EXPECT_EQ(served(), (std::vector<std::string>{"m1", "m2", "m3"}));

  arbiter->BroadcastScriptEventPair(m2, 7, 8);
  EXPECT_EQ(served(), (std::vector<std::string>{"centre", "m1", "m3"}));
  // A vector event puts its id in value and spans 4 words, where the alarm report has 3.
  arbiter->BroadcastScriptEventVector(nullptr, 9, ZVec3{1, 2, 3});
  EXPECT_EQ(m3->received.back().value, 9);
  EXPECT_FLOAT_EQ(m3->received.back().vector.z, 3.0f);
  EXPECT_EQ(m3->received.back().words, 4);
  EXPECT_FALSE(m3->received.back().isReport);
  // Called only to empty the logs, so that the next check sees nothing but the broadcast.
  served();
  arbiter->BroadcastMessage(centre, "SomeGameMessage");
  ASSERT_FALSE(m1->received.empty());
  EXPECT_EQ(CompareNoCase(m1->received.back().message.c_str(), "SomeGameMessage"), 0);
  EXPECT_EQ(served(), (std::vector<std::string>{"m1", "m2", "m3"}));

  arbiter->SetUserValue(-12);
  EXPECT_EQ(arbiter->GetUserValue(), -12);
}

TEST_F(ArbiterTest, InitStageOneTakesTheScenesPathService) {
  ZNavMeshSource floor;
  floor.m_Graphs.resize(1);
  // A single square of 100 by 100 units is all the mesh the path service needs here.
  floor.m_Graphs[0].m_Polygons.push_back({{{0, 0, 0}, {100, 0, 0}, {100, 0, 100}, {0, 0, 100}}});
  std::vector<std::uint8_t> payload;
  ASSERT_TRUE(ZNavMeshWriter::Build(floor, payload, nullptr));
  // Declared before the service and the access object that refer to it, so it is destroyed after
  // both.
  const auto pathFinder = PF4RunTime::ZData::Create(std::move(payload), "the arbiter test's floor");
  ASSERT_NE(pathFinder, nullptr);
  ZMeshPathService navigation(*pathFinder);
  ZPathFinderAccess access(&navigation, pathFinder.get());
  // Without an installed access object the stage leaves the path service null. Running the stage
  // again after Install picks the service up, so it is looked up at the time of the call.
  arbiter->OnInitStage1();
  EXPECT_EQ(arbiter->GetPathService(), nullptr);
  access.Install();
  arbiter->OnInitStage1();
  EXPECT_EQ(arbiter->GetPathService(), &navigation);
}

}  // namespace
}  // namespace vq
