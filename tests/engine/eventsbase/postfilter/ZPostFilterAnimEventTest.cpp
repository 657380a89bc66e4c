/*
 * Plays small key-frame animations on one geom and watches the two weighted entries, A and B, that
 * they place on a camera's post-filter event. The fixture builds the animation as resources: 800
 * lists eight key arrays, 801 to 808, one for each channel, and channel 0 carries the timed keys
 * that the checks follow. A test starts the event with StartAnim, runs the clock, then reads the
 * cursors, the entries and the camera's entry count. The resources are read when an event starts,
 * so a test that alters them does so before StartAnim.
 */
#include "engine/eventsbase/postfilter/ZPostFilterAnimEvent.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/geomsbase/geoms/ZGEOM.h"
#include "tests/engine/eventsbase/postfilter/PostFilterSceneTest.h"

namespace vq {
namespace {

// Appends v with its lowest byte first.
void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(std::uint8_t(v >> (8 * i)));
}

// Channel-0 keys at the times given, key i naming palette rows 10 i .. 10 i + 8; with the end
// key unless `open`.
std::vector<std::uint8_t> Channel0(const std::vector<std::uint32_t>& times, bool open = false) {
  // One key takes 24 bytes: a 4-byte time, nine 2-byte rows and 2 bytes of padding. The high byte
  // of a row is written as 0, so rows must stay below 256, which limits the list to 25 keys.
  std::vector<std::uint8_t> out;
  for (std::size_t i = 0; i < times.size(); ++i) {
    Put32(out, times[i]);
    for (int p = 0; p < 9; ++p) {
      out.push_back(std::uint8_t(10 * i + std::size_t(p)));
      out.push_back(0);
    }
    out.insert(out.end(), 2, 0);
  }
  if (!open) {
    Put32(out, kPostFilterKeyEnd);
    // Fills the end key up to the same 24 bytes: 4 for its time and 20 of zeros.
    out.resize(out.size() + 20, 0);
  }
  return out;
}

class ZPostFilterAnimEventTest : public test::PostFilterSceneTest {
 protected:
  void SetUp() override {
    PostFilterSceneTest::SetUp();
    LinkPostFilterAnimEvent();
    camera = MakeCamera("cam");
    cameraEvent = StartCamera(camera);
    // The animation is given no camera of its own; the tests look for its entries on this one.
    levelInts["DefaultPostFilterCamera"] = std::int32_t(GetRefFromGeom(camera));
    owner = MakeGeom("anim");
    ASSERT_TRUE(root->AddChild(owner->GetBaseGeom(), 0));
    ASSERT_TRUE(root->RunInitStages());
    std::vector<std::uint8_t> animation;
    for (std::uint32_t c = 0; c < 8; ++c) Put32(animation, 801 + c);
    table.resources[800] = animation;
    // Channels 1 to 7 get the bytes of a single key, so the length of the animation rests on
    // channel 0, set below to end at 20 s.
    for (std::uint32_t c = 1; c < 8; ++c) table.resources[801 + c] = std::vector<std::uint8_t>(kPostFilterKeyBytes[c], 0xFF);
    table.resources[801] = Channel0({0, 10, 20});
  }
  // Returns null when the event stops itself while starting, as with an animation id that has no
  // resource.
  ZPostFilterAnimEvent* StartAnim(float speed, bool loop = false, bool stopAtEnd = false, std::int32_t id = 800) {
    return Attach<ZPostFilterAnimEvent>(owner, "PostFilterAnim", [&](ZPostFilterAnimEvent* e) {
      e->m_iAnimation = id;
      e->m_fSpeed = speed;
      e->m_bLoop = loop;
      e->m_bStopAtEnd = stopAtEnd;
      e->m_bAutoStart = true;
      e->m_Priority = EPriority::CAMERA;
    });
  }
  ZCAMERA* camera = nullptr;
  ZPostFilterEvent* cameraEvent = nullptr;
  ZGEOM* owner = nullptr;
};

TEST_F(ZPostFilterAnimEventTest, CursorsFollowTheClockAtTheSpeed) {
  struct Case {
    const char* name;
    float speed, seconds;
    std::uint16_t current, previous;
    float blendA;
  };
  // A's blend runs from 0 to 2 across a step and B takes the rest. At speed 2, 8.75 s is 17.5 s of
  // animation, three quarters of the way from key 1 (10 s) to key 2 (20 s), so A gets 1.5 and B
  // 0.5.
  const Case cases[] = {
      {"at the start: cleared cursors, key 0 both ways", 1.0f, 0.0f, 0, 0, 0.0f},
      {"half into the first step", 1.0f, 5.0f, 1, 0, 1.0f},
      {"speed 2 reaches it in half the time", 2.0f, 2.5f, 1, 0, 1.0f},
      {"into the second step", 1.0f, 15.0f, 2, 1, 1.0f},
      {"speed 2, three quarters through", 2.0f, 8.75f, 2, 1, 1.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ZPostFilterAnimEvent* anim = StartAnim(c.speed);
    ASSERT_NE(anim, nullptr);
    const EngineTicks start = scene->now;
    RunUntil(start, c.seconds);
    // Updates once more without moving the clock; in the zero-second case this lets the event be
    // read at its very start.
    Frame(0);
    EXPECT_EQ(anim->GetCursor(0).current, c.current);
    EXPECT_EQ(anim->GetCursor(0).previous, c.previous);
    EXPECT_NEAR(anim->GetEntryA().fBlend[0], c.blendA, 1e-3f);
    EXPECT_NEAR(anim->GetEntryB().fBlend[0], 2.0f - c.blendA, 1e-3f);
    // A shows the key being approached: with key 1 current, palette 3 is row 13.
    EXPECT_EQ(anim->GetSetA().PaletteRows[3], 10 * c.current + 3);
    // A's value rises by 0.02 for each second of animation up to 1, so 17.5 s give 0.35.
    EXPECT_NEAR(anim->GetEntryA().fValue, std::min(1.0f, c.seconds * c.speed * 0.02f), 1e-3f);
    EXPECT_EQ(anim->GetEntryA().priority, EPriority::CAMERA);
    EXPECT_EQ(cameraEvent->GetEntryCount(), c.seconds == 0.0f ? 0 : 2) << "A, and B once it has weight";
    // The next case attaches to the same owner and counts entries on the same camera, so this
    // event must not linger.
    DeleteEvent(anim);
  }
  // After ResetTracks a cursor has no previous key: A takes the channel alone.
  ZPostFilterAnimEvent* anim = StartAnim(1.0f);
  // Unlike the first case above, where previous is key 0, the cursor now holds 0xFFFF, the mark
  // for no key.
  anim->ResetTracks(0.0f);
  Frame(0);
  EXPECT_EQ(anim->GetCursor(0).previous, 0xFFFF);
  EXPECT_EQ(anim->GetEntryA().fBlend[0], 1.0f);
  EXPECT_EQ(anim->GetEntryB().fBlend[0], 0.0f);
  EXPECT_EQ(anim->GetEntryB().fValue, 0.0f);
}

TEST_F(ZPostFilterAnimEventTest, TheRunEndsLoopsOrStops) {
  ZPostFilterAnimEvent* once = StartAnim(1.0f, false, false);
  RunUntil(scene->now, 21.0f);
  EXPECT_EQ(cameraEvent->GetEntryCount(), 0) << "both withdrawn at the end";
  // Having passed its last key at 20 s, the event asks for no more frame updates but is not
  // stopped.
  EXPECT_EQ(once->m_Flags & kEventFrameUpdate, 0u);
  EXPECT_EQ(once->GetState(), kEventRunning) << "without stop-at-end the event stays";
  DeleteEvent(once);

  ZPostFilterAnimEvent* looping = StartAnim(1.0f, true);
  // 25 s is 5 s into the second pass, on the way from key 0 to key 1.
  RunUntil(scene->now, 25.0f);
  EXPECT_NE(looping->m_Flags & kEventFrameUpdate, 0u);
  EXPECT_EQ(looping->GetCursor(0).current, 1) << "started again from key 0 at 20 s";
  DeleteEvent(looping);

  // Stop-at-end may free the event in the same frame: look at it through its handle.
  const ZEVENTREF ending = StartAnim(1.0f, false, true)->GetRef();
  RunUntil(scene->now, 21.0f);
  const ZEventBase* left = GetEventFromRef(ending);
  EXPECT_TRUE(left == nullptr || left->GetState() >= kEventStopping);

  // An empty channel-0 array has ended at once: the first update withdraws and stops.
  table.resources[801] = Channel0({});
  ZPostFilterAnimEvent* empty = StartAnim(1.0f);
  Frame(64);
  EXPECT_EQ(empty->m_Flags & kEventFrameUpdate, 0u);
  EXPECT_EQ(cameraEvent->GetEntryCount(), 0);
  DeleteEvent(empty);
}

TEST_F(ZPostFilterAnimEventTest, DamagedAnimationsAreBounded) {
  EXPECT_EQ(StartAnim(1.0f, false, false, 999), nullptr) << "an unknown animation stops the event";
  // Twenty bytes hold five of the eight array ids.
  table.resources[800].resize(20);
  EXPECT_EQ(StartAnim(1.0f), nullptr) << "fewer than eight key arrays";
  table.resources[800].clear();
  for (std::uint32_t c = 0; c < 8; ++c) Put32(table.resources[800], 801 + c);
  // Keys without their end key, and a torn key after them: the two whole keys play.
  table.resources[801] = Channel0({0, 10}, true);
  // Seven bytes are too few for a 24-byte key, so they must not be read as one.
  table.resources[801].resize(table.resources[801].size() + 7, 0xAB);
  table.resources.erase(803);  // channel 2 missing: no keys
  ZPostFilterAnimEvent* anim = StartAnim(1.0f, true);
  ASSERT_NE(anim, nullptr);
  // With no end key, the time of the last whole key sets the length.
  EXPECT_EQ(anim->GetDuration(), 10.0f);
  for (int i = 0; i < 40; ++i) Frame(128);
  EXPECT_LE(anim->GetCursor(0).current, 1);
}

TEST_F(ZPostFilterAnimEventTest, MessagesAndSavedCursors) {
  ZPostFilterAnimEvent* anim = Attach<ZPostFilterAnimEvent>(owner, "PostFilterAnim", [&](ZPostFilterAnimEvent* e) {
    e->m_iAnimation = 800;
    e->m_StartMessage = messages.Id("GoFilter");
  });
  ASSERT_NE(anim, nullptr);
  EXPECT_EQ(anim->m_Flags & kEventFrameUpdate, 0u) << "no auto-start";
  Send(owner, "GoFilter", 0);
  EXPECT_NE(anim->m_Flags & kEventFrameUpdate, 0u);
  // At 12 s the cursor is between key 1 (10 s) and key 2 (20 s), so 2 is the current key that the
  // twin must take over below.
  RunUntil(scene->now, 12.0f);
  EXPECT_EQ(cameraEvent->GetEntryCount(), 2);
  Send(owner, "Pause", 0);
  EXPECT_EQ(anim->m_Flags & kEventFrameUpdate, 0u);

  const std::vector<std::uint8_t> saved = test::SaveObjectState(*anim);
  // The twin starts by itself at key 0, so finding key 2 afterwards shows that loading replaced
  // its cursors.
  ZPostFilterAnimEvent* twin = StartAnim(1.0f);
  ASSERT_TRUE(test::LoadObjectState(*twin, saved));
  EXPECT_EQ(twin->GetCursor(0).current, 2);
  EXPECT_EQ(twin->GetCursor(0).start, anim->GetCursor(0).start);
  EXPECT_EQ(test::SaveObjectState(*twin), saved);
  // Removed before the stop message, so that the entry count below speaks for the first event
  // alone.
  DeleteEvent(twin);

  Send(owner, "StopPostFilterAnim", 0);
  EXPECT_EQ(cameraEvent->GetEntryCount(), 0);
}

// A restore loads an event's saved state before the event starts: a running animation goes on
// from where it was saved (not from its first keys, though it starts by itself), and a paused
// one stays paused.
TEST_F(ZPostFilterAnimEventTest, ARestoredAnimationGoesOnWhereItWas) {
  for (const bool paused : {false, true}) {
    SCOPED_TRACE(paused ? "paused" : "running");
    ZPostFilterAnimEvent* anim = StartAnim(1.0f, true);
    ASSERT_NE(anim, nullptr);
    // Halfway from key 1 to key 2: a restart from the first keys could not be mistaken for this
    // position.
    RunUntil(scene->now, 15.0f);
    if (paused) Send(owner, "Pause", 0);
    ASSERT_EQ(anim->GetCursor(0).current, 2);
    const std::vector<std::uint8_t> saved = test::SaveObjectState(*anim);

    // As a restore brings a saved event: made, set up by its scene values, taken through its
    // first stages, its state loaded, then started.
    ZPostFilterAnimEvent* restored = Attach<ZPostFilterAnimEvent>(
        owner, "PostFilterAnim",
        [&](ZPostFilterAnimEvent* e) {
          // Written out instead of calling StartAnim, because the event has to be held at
          // kEventStage2 until its state is loaded; StartAnim would take it all the way to
          // running.
          e->m_iAnimation = 800;
          e->m_fSpeed = 1.0f;
          e->m_bLoop = true;
          e->m_bAutoStart = true;
          e->m_Priority = EPriority::CAMERA;
        },
        kEventStage2);
    ASSERT_NE(restored, nullptr);
    ASSERT_TRUE(test::LoadObjectState(*restored, saved));
    ASSERT_NE(AdvanceEventToStage(restored, kEventRunning, true), nullptr);
    EXPECT_EQ(restored->GetCursor(0).current, 2);
    EXPECT_EQ(restored->GetCursor(0).start, anim->GetCursor(0).start);
    EXPECT_EQ((restored->m_Flags & kEventFrameUpdate) != 0, !paused);
    EXPECT_EQ(test::SaveObjectState(*restored), saved);
    // The original is still attached and serves as the yardstick: on the same clock both must move
    // alike, or, when paused, both stand still.
    RunUntil(scene->now, 3.0f);
    for (int c = 0; c < kPostFilterChannels; ++c) {
      EXPECT_EQ(restored->GetCursor(c).current, anim->GetCursor(c).current) << c;
      EXPECT_EQ(restored->GetCursor(c).start, anim->GetCursor(c).start) << c;
      EXPECT_EQ(restored->GetCursor(c).time, anim->GetCursor(c).time) << c;
    }
    DeleteEvent(restored);
    DeleteEvent(anim);
  }
}

}  // namespace
}  // namespace vq
