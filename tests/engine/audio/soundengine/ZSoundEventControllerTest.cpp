// Hearing through the sound engine: noises posted to the engine reach the characters and geoms
// that listen, within the noise's range and through the level's sound graph, a few listeners
// a frame, once each; the listeners are saved and loaded with the engine.
#include "engine/audio/soundengine/ZSoundEventController.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/audio/soundengine/ZSoundGraph.h"
#include "engine/enginedata/resources/ZMessageNameRegistry.h"
#include "engine/geomsbase/buffers/ZMessagePayload.h"
#include "engine/geomsbase/classes/ZGeomClassRegistry.h"
#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/groups/ZROOM.h"
#include "tests/engine/audio/soundengine/SoundSaveStreams.h"
#include "tests/engine/geomsbase/SceneTestFixtures.h"
#include "tests/support/VqSoundEngineRig.h"
#include "tests/support/VqSoundGraphPortal.h"
#include "tools/vqtool/sound/VqSoundGraphWrite.h"

namespace vq {

namespace {
constexpr std::int32_t kEarConstant = 0x7E2000C1;       // base ZSTDOBJ
constexpr std::int32_t kListenerConstant = 0x7E2000C2;  // base ZSTDOBJ
}  // namespace

// A character as the hearing sees one: it hears at its origin (or through its ear geoms) and
// keeps every list it is given.
class EarCharacter : public test::TestGeom, public ISoundHearer {
  // The macro declares StaticClassEntry, which is defined further down once the entry object it
  // returns exists.
  VQ_GEOM_CLASS(EarCharacter)
 public:
  bool IsOutOfHearing() const override { return outOfHearing; }
  ZVec3 GetEarPosition() override {
    ZVec3 p;
    GetWorldPosition(p);
    return p;
  }
  // Writes no more than capacity pointers and returns how many it wrote. With no ears set it
  // returns 0, and the character is then judged by its ear position.
  int GetEarGeoms(ZGEOM** out, int capacity) override {
    int n = 0;
    for (ZGEOM* g : ears)
      if (n < capacity) out[n++] = g;
    return n;
  }
  // Copies the noises, so a test can look at them after the call. Each call adds one list, which
  // makes heard.size() the number of deliveries and not the number of noises.
  void HearNoises(const ZHeardNoise* noises, int count) override {
    heard.emplace_back(noises, noises + count);
  }
  bool outOfHearing = false;
  std::vector<ZGEOM*> ears;
  std::vector<std::vector<ZHeardNoise>> heard;
};

// Any other geom: it reads the "Msg_SoundEvent" lists it receives. Its shape is a ball of
// radius 50 round its origin.
class ListeningGeom : public test::TestGeom {
  VQ_GEOM_CLASS(ListeningGeom)
 public:
  // The centre is taken relative to the geom's own origin. A sphere whose centre is 55 units away
  // touches the ball from a radius of 5 upwards, because 55 <= 5 + 50.
  bool IntersectsSphere(const ZVec3& c, float radius) override {
    return std::sqrt(c.x * c.x + c.y * c.y + c.z * c.z) <= radius + 50.0f;
  }
  // Data that does not resolve to a noise list is ignored. The message number is stored without
  // being checked, so that the test can compare it with the registered name.
  int OnMessage(std::uint32_t message, std::uint32_t data) override {
    if (const ZHeardNoiseList* list = ZMessagePayload<ZHeardNoiseList>::Resolve(data))
      heard.push_back({message, std::vector<ZHeardNoise>(list->noises, list->noises + list->count)});
    return 0;
  }
  struct Received {
    std::uint32_t message;
    std::vector<ZHeardNoise> noises;
  };
  std::vector<Received> heard;
};

// These entries are built during static initialization, so both classes are known before the first
// test creates a geom by its class constant.
ZGeomClassEntry s_EarCharacter(kEarConstant,
                               ZGeomClassInfo("EarCharacter", sizeof(EarCharacter), "ZSTDOBJ", kEarConstant),
                               &CreateGeomOfClass<EarCharacter>);
ZGeomClassEntry& EarCharacter::StaticClassEntry() { return s_EarCharacter; }
ZGeomClassEntry s_ListeningGeom(kListenerConstant,
                                ZGeomClassInfo("ListeningGeom", sizeof(ListeningGeom), "ZSTDOBJ", kListenerConstant),
                                &CreateGeomOfClass<ListeningGeom>);
ZGeomClassEntry& ListeningGeom::StaticClassEntry() { return s_ListeningGeom; }

namespace {

constexpr std::int32_t kShot = 1;       // 20 m, stopped by closed doors
constexpr std::int32_t kKnock = 2;      // 15 m, heard through closed doors
constexpr std::int32_t kHelp = 3;       // "HelpRequest...", 10 m
constexpr std::int32_t kFootstep = 4;  // 8 m

// The type number is the index into this table, so entry 0 only fills the place of the unused type
// 0. Ranges are in metres and positions in units of a centimetre: 20.0 carries 2000 units.
const ZSoundEventType kTypes[] = {
    {},
    {0, "Shot", 20.0f, 0, 7},
    {0, "Knock", 15.0f, ZSoundGraph::kHearClosed, 0},
    {0, "HelpRequestGuard", 10.0f, 0, 0},
    {0, "Footstep", 8.0f, 0, 0},
};
// By room noise level: super quiet, quiet, normal, noisy.
const ZSoundRoomFactor kFactors[] = {{0, 1.5f}, {0, 1.0f}, {0, 1.0f}, {0, 0.5f}};

// Rooms along x: A (graph room 0), B (1), C (2); a door A|B at x = 1000 (closed at first),
// an open arch B|C at x = 2000, both at z 400..600.
std::vector<std::uint8_t> ThreeRoomGraph() {
  // The position in this list is the graph's room number, which the portals use to name their two
  // sides. The names are the same as those the fixture gives its scene rooms.
  tool::VqSoundGraphContents s;
  s.rooms.resize(3);
  s.rooms[0].name = "RoomA";
  s.rooms[1].name = "RoomB";
  s.rooms[2].name = "RoomC";
  // The last argument is how far the portal is open at the start: 0 for the door, 1 for the arch.
  // The door is added first and is therefore portal 0, the number used later to open it.
  s.portals.push_back(test::PortalQuad("door", 0, 1, 1000, 400, 0));
  s.portals.push_back(test::PortalQuad("arch", 1, 2, 2000, 400, 1));
  std::vector<std::uint8_t> bytes;
  std::string error;
  EXPECT_TRUE(tool::WriteSoundGraph(s, bytes, error)) << error;
  return bytes;
}

class HearingTest : public test::SceneTest {
 protected:
  HearingTest() : test::SceneTest(test::RoomSceneSizes()) {
    scene->SetMessageRegistry(&names);
    root = static_cast<ZROOM*>(MakeGeomOf(geomclass::ZROOM.classConstant, "ROOT"));
    scene->SetRootGeom(root);
    for (ZROOM*& room : rooms) {
      static const char* const kNames[] = {"RoomA", "RoomB", "RoomC"};
      // room is a reference into the rooms array, so subtracting the start of the array gives its
      // index and with it the matching name.
      room = static_cast<ZROOM*>(MakeGeomOf(geomclass::ZROOM.classConstant, kNames[&room - rooms]));
      root->AddChild(room->GetBaseGeom(), 0);
    }
    rig = std::make_unique<test::SoundEngineRig>("sample S wave 64 length 0.5\nsound Bang sample S\n");
    const std::vector<std::uint8_t> graph = ThreeRoomGraph();
    std::string error;
    EXPECT_TRUE(rig->engine.AcceptSoundGraph(graph.data(), std::uint32_t(graph.size()), error)) << error;
    rig->engine.InitSoundGraph();
    // The count of 5 includes the empty entry 0, so the usable types are 1 to 4.
    rig->engine.SetSoundEventTypes(kTypes, 5, kFactors, 4);
  }
  ~HearingTest() override {
    // The engine goes first, while the geoms it has been tracking still exist.
    rig.reset();
    ZGEOM::DeleteGeom(root);
  }

  // Only valid while a scene is running: GetHearing returns null after EndScene, and this would
  // dereference it.
  ZSoundEventController& Hearing() { return *rig->engine.GetHearing(); }
  template <class T>
  T* Place(std::int32_t constant, const char* name, int room, const ZVec3& at, bool inView = false) {
    // The geom joins its room before it is placed, so the position given is a world position
    // whatever the parent. Flag 0x1000 is what puts a listener among those in view.
    auto* geom = static_cast<T*>(MakeGeomOf(constant, name));
    rooms[room]->AddChild(geom->GetBaseGeom(), 0);
    geom->SetWorldPosition(at);
    if (inView) geom->GetBaseGeom()->ChangeFlags(0x1000, 0);
    return geom;
  }
  EarCharacter* Character(const char* name, int room, const ZVec3& at, bool inView = false) {
    EarCharacter* c = Place<EarCharacter>(kEarConstant, name, room, at, inView);
    // Tracking is enough to make a character a listener. Other geoms have to be added with
    // AddHearingListener.
    rig->engine.Geoms().TrackGeom(c, true);
    return c;
  }
  // A geom that makes noises where it stands.
  test::TestGeom* Source(int room, const ZVec3& at) { return Place<test::TestGeom>(test::kTestGeomConstant, "gun", room, at); }
  // The noise is made at the source's current position. The result tells whether the engine
  // accepted the type, not whether anyone will hear it.
  bool Post(test::TestGeom* source, std::int32_t type, ZGEOM* maker = nullptr, ZGEOM* other = nullptr) {
    ZVec3 p;
    source->GetWorldPosition(p);
    return rig->engine.PostSoundEvent(source, p, type, maker, other);
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) rig->engine.UpdateHearing();
  }

  ZMessageNameRegistry names;
  ZROOM* root = nullptr;
  ZROOM* rooms[3] = {};
  std::unique_ptr<test::SoundEngineRig> rig;
};

TEST_F(HearingTest, ACharacterHearsWhatIsInRangeAndReachesItThroughTheRooms) {
  const ZVec3 inB{1500, 100, 500};
  // The guard is at z 500, so z 2499 is 1999 units away and z 2501 is 2001, either side of the
  // 2000 limit. The knock that misses is about 1281 units off, well inside its 1500; but its
  // straight line to the guard crosses the door's plane at z -125, outside the opening from 400 to
  // 600.
  struct Case {
    const char* what;
    int room;
    ZVec3 at;
    std::int32_t type;
    bool heard;
  } cases[] = {
      {"a shot in its room", 1, {1500, 100, 1000}, kShot, true},
      {"a shot just within range", 1, {1500, 100, 2499}, kShot, true},
      {"a shot 1 unit out of range", 1, {1500, 100, 2501}, kShot, false},
      {"a shot through the open arch", 2, {2500, 100, 500}, kShot, true},
      {"a shot behind the closed door", 0, {500, 100, 500}, kShot, false},
      {"a knock on the closed door's other side", 0, {700, 100, 500}, kKnock, true},
      {"a knock that misses the door", 0, {700, 100, -500}, kKnock, false},
  };
  for (const Case& c : cases) {
    // Guard and source are made anew for each row and removed at its end, so there is exactly one
    // listener and one frame is enough for the noise to be dealt with.
    EarCharacter* guard = Character("guard", 1, inB);
    test::TestGeom* source = Source(c.room, c.at);
    ASSERT_TRUE(Post(source, c.type)) << c.what;
    Frames(1);
    ASSERT_EQ(guard->heard.size(), c.heard ? 1u : 0u) << c.what;
    if (c.heard) {
      ASSERT_EQ(guard->heard[0].size(), 1u) << c.what;
      const ZHeardNoise& h = guard->heard[0][0];
      EXPECT_EQ(h.type, c.type) << c.what;
      EXPECT_FLOAT_EQ(h.position.x, c.at.x) << c.what;
      // Source and guard are at the same height, so x and z alone give the distance. Through the
      // arch it is still the straight line, 1000 units.
      EXPECT_FLOAT_EQ(h.distance, std::sqrt((c.at.x - inB.x) * (c.at.x - inB.x) + (c.at.z - inB.z) * (c.at.z - inB.z)))
          << c.what;
    }
    EXPECT_TRUE(Hearing().GetNoises().empty()) << c.what << ": its one listener has listened";
    rig->engine.Geoms().TrackGeom(guard, false);
    ZGEOM::DeleteGeom(guard);
    ZGEOM::DeleteGeom(source);
  }
  // The door opens: the shot behind it is heard.
  rig->engine.SetPortalOpening(0, 0, 1.0f);
  EarCharacter* guard = Character("guard", 1, inB);
  // The same shot as in the closed-door row, so only the opened portal can account for the
  // different result.
  Post(Source(0, {500, 100, 500}), kShot);
  Frames(1);
  EXPECT_EQ(guard->heard.size(), 1u);
}

TEST_F(HearingTest, NoOneHearsHisOwnNoiseOrOneAimedAtHimNorInAMutedRoom) {
  EarCharacter* guard = Character("guard", 1, {1500, 100, 500});
  test::TestGeom* gun = Source(1, {1500, 100, 800});
  // The guard is the maker of the first noise and the other party of the second; either role is
  // enough to keep it from him.
  Post(gun, kShot, guard);
  Post(gun, kShot, nullptr, guard);
  Frames(1);
  EXPECT_TRUE(guard->heard.empty());

  rooms[1]->ChangeRoomFlags(kRoomMuted, 0);
  Post(gun, kShot);
  Frames(1);
  EXPECT_TRUE(guard->heard.empty()) << "the guard's room mutes sound";
  rooms[1]->ChangeRoomFlags(0, kRoomMuted);
  // A new shot is needed because the muted one is already used up. The count of 1 afterwards shows
  // that it was not kept back and delivered late.
  Post(gun, kShot);
  Frames(1);
  EXPECT_EQ(guard->heard.size(), 1u);

  // A noise whose source has gone is not heard.
  test::TestGeom* bottle = Source(1, {1500, 100, 700});
  Post(bottle, kShot);
  ZGEOM::DeleteGeom(bottle);
  Frames(1);
  EXPECT_EQ(guard->heard.size(), 1u);
}

TEST_F(HearingTest, EarGeomsTakeThePlaceOfTheSoundGraph) {
  // The guard stands behind the closed door; a ball in room A is his ear there.
  EarCharacter* guard = Character("guard", 1, {1500, 100, 500});
  // From here on the guard hears by the ball in room A. His own position and the closed door
  // between the rooms no longer matter.
  guard->ears = {Place<ListeningGeom>(kListenerConstant, "ear", 0, {500, 100, 500})};
  Post(Source(0, {500, 100, 555}), kShot);  // 5 units off the ball: the noise's sphere meets it
  Frames(1);
  ASSERT_EQ(guard->heard.size(), 1u);
  Post(Source(0, {500, 100, 575}), kShot);  // 25 units off
  // Only 200 units from the guard and in his own room, so he would hear it without ears. That he
  // does not shows that ear geoms replace his position and do not add to it.
  Post(Source(1, {1500, 100, 700}), kShot);  // beside the guard, away from his ear
  Frames(1);
  EXPECT_EQ(guard->heard.size(), 1u);
}

TEST_F(HearingTest, NoisesOfOneKindByOneMakerArriveAsTheNearest) {
  EarCharacter* guard = Character("guard", 1, {1500, 100, 500});
  test::TestGeom* player = Source(1, {0, 0, 0});
  // The footsteps are 800, 400 and 600 units away. With the nearest posted in the middle, neither
  // keeping the first nor keeping the last would pass.
  Post(Source(1, {1500, 100, 1300}), kFootstep, player);
  Post(Source(1, {1500, 100, 900}), kFootstep, player);
  Post(Source(1, {1500, 100, 1100}), kFootstep, player);
  Post(Source(1, {1500, 100, 1000}), kShot, player);
  Post(Source(1, {1500, 100, 1200}), kFootstep);  // another maker
  Frames(1);
  ASSERT_EQ(guard->heard.size(), 1u);
  const std::vector<ZHeardNoise>& list = guard->heard[0];
  // Three entries remain from five noises: the player's footsteps merged into one, his shot, and
  // the footstep without a maker. They stand in the order in which each was first posted.
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].type, kFootstep);
  EXPECT_EQ(list[0].maker, Ref(player));
  EXPECT_FLOAT_EQ(list[0].distance, 400.0f) << "the nearest footstep";
  EXPECT_EQ(list[1].type, kShot);
  EXPECT_EQ(list[2].maker, 0u);
}

TEST_F(HearingTest, TwoListenersAFrameEachHearsANoiseOnceAndItGoesWhenAllHaveListened) {
  // Three characters in view, one out of view, one out of hearing; a plain geom out of view.
  EarCharacter* a = Character("a", 1, {1500, 100, 500}, true);
  EarCharacter* b = Character("b", 1, {1500, 100, 600}, true);
  EarCharacter* c = Character("c", 1, {1500, 100, 700}, true);
  EarCharacter* idle = Character("idle", 1, {1500, 100, 400});
  EarCharacter* deaf = Character("deaf", 1, {1500, 100, 300}, true);
  deaf->outOfHearing = true;
  auto* camera = Place<ListeningGeom>(kListenerConstant, "camera", 1, {1400, 100, 500});
  rig->engine.AddHearingListener(camera);
  rig->engine.AddHearingListener(a);  // already listening: no second entry
  // Five characters and the camera. The one out of hearing is counted as well: it keeps its place
  // among the listeners and is only passed over when its turn comes.
  EXPECT_EQ(Hearing().GetListenerCount(), 6);

  Post(Source(2, {2500, 100, 500}), kShot);
  // The order is a, b, c, idle, camera, deaf: three in view, two out of view, and the one that
  // must stay at 0.
  auto counts = [&] {
    return std::vector<std::size_t>{a->heard.size(), b->heard.size(), c->heard.size(), idle->heard.size(),
                                    camera->heard.size(), deaf->heard.size()};
  };
  // A frame serves one listener in view and one out of view, each group with its own cursor. Three
  // in view therefore need three frames, while the two out of view are done after two.
  Frames(1);
  EXPECT_EQ(counts(), (std::vector<std::size_t>{1, 0, 0, 1, 0, 0})) << "the first in view and the first out of view";
  Frames(1);
  EXPECT_EQ(counts(), (std::vector<std::size_t>{1, 1, 0, 1, 1, 0}));
  EXPECT_FALSE(Hearing().GetNoises().empty()) << "c has not listened yet";
  Frames(1);
  EXPECT_EQ(counts(), (std::vector<std::size_t>{1, 1, 1, 1, 1, 0}));
  // The noise is dropped although deaf never received it. A listener out of hearing must not hold
  // a noise back, or it would stay in the list for good.
  EXPECT_TRUE(Hearing().GetNoises().empty()) << "everyone in hearing has listened";
  Frames(6);
  EXPECT_EQ(counts(), (std::vector<std::size_t>{1, 1, 1, 1, 1, 0})) << "nobody hears it twice";

  // The plain geom got the list as "Msg_SoundEvent".
  ASSERT_EQ(camera->heard.size(), 1u);
  EXPECT_EQ(camera->heard[0].message, scene->RegisterMessageName("Msg_SoundEvent"));
  ASSERT_EQ(camera->heard[0].noises.size(), 1u);
  EXPECT_EQ(camera->heard[0].noises[0].type, kShot);

  // Removing the listener the in-view cursor stands on moves it on to the next entry; a
  // deleted listener leaves the ring. The cursor stands on c, the other one on idle.
  EarCharacter* d = Character("d", 1, {1500, 100, 450}, true);  // joins the ring's end
  // Posted before the removals, so the noise is pending while the listeners under both cursors
  // disappear.
  Post(Source(2, {2500, 100, 500}), kShot);
  rig->engine.RemoveHearingListener(a);
  rig->engine.RemoveHearingListener(c);
  ZGEOM::DeleteGeom(idle);
  Frames(1);
  EXPECT_EQ(d->heard.size(), 1u) << "the next in view after where c stood";
  // b is still a listener in view, but its turn did not come in this single frame.
  EXPECT_EQ(b->heard.size(), 1u);
  EXPECT_EQ(camera->heard.size(), 2u) << "the only listener out of view left";
  // Six listeners plus d, less a, c and the deleted idle.
  EXPECT_EQ(Hearing().GetListenerCount(), 4);
  EXPECT_EQ(a->heard.size(), 1u);
  EXPECT_EQ(c->heard.size(), 1u);
}

TEST_F(HearingTest, ANoiseCarriesAsFarAsItsTypeAndItsRoomAllow) {
  test::TestGeom* gun = Source(1, {0, 0, 0});
  // The range is metres times 100 times the room's factor: 20 * 100 * 1.5 = 3000 in a super quiet
  // room. The call for help stays at 10 * 100 = 1000, where the noisy factor would have made it
  // 500. A level past the four factors counts as 1.
  struct Case {
    const char* what;
    ENoiseLevel level;
    std::int32_t type;
    float range;
  } cases[] = {
      {"a normal room", eNormal, kShot, 2000.0f},
      {"a super quiet room carries further", eSuperQuiet, kShot, 3000.0f},
      {"a noisy room halves it", eNoisy, kShot, 1000.0f},
      {"a call for help keeps its loudness", eNoisy, kHelp, 1000.0f},
      {"a level the table does not hold", eVeryNoisy, kShot, 2000.0f},
  };
  for (const Case& c : cases) {
    rooms[1]->m_eNoiseLevel = c.level;
    ASSERT_TRUE(Post(gun, c.type)) << c.what;
    ASSERT_FALSE(Hearing().GetNoises().empty());
    EXPECT_FLOAT_EQ(Hearing().GetNoises().back().range, c.range) << c.what;
  }
  EXPECT_EQ(Hearing().GetNoises().back().fieldB, 7u);
  // There are no listeners and no frames here, so the accepted noises pile up, and an unchanged
  // size proves that a refused type adds nothing.
  const std::size_t posted = Hearing().GetNoises().size();
  EXPECT_FALSE(Post(gun, 0)) << "type 0";
  EXPECT_FALSE(Post(gun, 5)) << "past the table";
  EXPECT_FALSE(Post(gun, -1));
  EXPECT_EQ(Hearing().GetNoises().size(), posted);
  rig->engine.SetSoundEventTypes(nullptr, 0, nullptr, 0);
  EXPECT_FALSE(Post(gun, kShot)) << "no type table";
}

TEST_F(HearingTest, ListenersAreSavedAndLoadedWithTheEngine) {
  EarCharacter* a = Character("a", 1, {1500, 100, 500});
  EarCharacter* b = Character("b", 1, {1500, 100, 600});
  auto* camera = Place<ListeningGeom>(kListenerConstant, "camera", 1, {1500, 100, 200});
  rig->engine.AddHearingListener(camera);
  // Saved while a, b and the camera are listening; what follows changes the list so that loading
  // has something to restore.
  const std::vector<std::uint8_t> bytes = soundtest::Write([&](ISerializerStream& s) { rig->engine.Save(&s); });

  rig->engine.RemoveHearingListener(a);
  rig->engine.RemoveHearingListener(camera);
  ZGEOM::DeleteGeom(b);  // its reference no longer resolves
  soundtest::Read(bytes, [&](ISerializerStream& s) {
    rig->engine.Load(&s);
    return true;
  });
  ASSERT_FALSE(rig->engine.HasLoadError());
  // a and the camera return in their saved order, each with its kind. The entry for b is left out
  // because its geom no longer exists, and this is not a load error.
  ASSERT_EQ(Hearing().GetListenerCount(), 2);
  EXPECT_EQ(Hearing().GetListeners()[0].geom, Ref(a));
  EXPECT_EQ(Hearing().GetListeners()[0].kind, ZSoundEventController::Kind::kCharacter);
  EXPECT_EQ(Hearing().GetListeners()[1].geom, Ref(camera));
  EXPECT_EQ(Hearing().GetListeners()[1].kind, ZSoundEventController::Kind::kGeom);
  // The loaded listeners hear.
  Post(Source(1, {1500, 100, 900}), kShot);
  Frames(1);
  EXPECT_EQ(a->heard.size(), 1u);
}

TEST_F(HearingTest, TheSceneMakesAndDropsTheController) {
  EXPECT_NE(rig->engine.GetHearing(), nullptr);
  // Ending the scene drops the controller along with its listeners. The engine keeps its type
  // table, so posting still tells known types from unknown ones.
  rig->engine.EndScene();
  EXPECT_EQ(rig->engine.GetHearing(), nullptr);
  test::TestGeom* gun = Source(1, {0, 0, 0});
  EXPECT_TRUE(Post(gun, kShot)) << "a known type without a scene is taken and goes nowhere";
  rig->engine.StartScene("again");
  ASSERT_NE(rig->engine.GetHearing(), nullptr);
  // The new scene starts with an empty list, so geoms have to be registered again.
  EXPECT_EQ(Hearing().GetListenerCount(), 0);
}

}  // namespace
}  // namespace vq
