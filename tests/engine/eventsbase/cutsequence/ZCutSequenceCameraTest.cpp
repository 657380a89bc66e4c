// The cut-sequence camera's track, its playing, skipping and ending, the full-screen fade and
// the player that chains scenes, in a small scene whose clock the tests step.
#include "engine/eventsbase/cutsequence/ZCutSequenceCamera.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/basic/ZByteOrder.h"
#include "engine/eventsbase/cutsequence/ZFadeFullScreen.h"
#include "engine/eventsbase/cutsequence/ZCutSequenceTrack.h"
#include "engine/eventsbase/services/ZEventGameLinks.h"
#include "engine/eventsbase/services/ZStandardEvents.h"
#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "engine/geomsbase/groups/ZLIST.h"
#include "engine/geomsbase/kinds/ZCAMERA.h"
#include "engine/system/input/ZActionManager.h"
#include "engine/system/input/ZInputDevice.h"
#include "engine/system/input/ZSysInput.h"
#include "engine/system/modules/ZRenderCameras.h"
#include "engine/zstdlib/files/ZChunk.h"
#include "tests/engine/eventsbase/cutsequence/CutSequenceTestScene.h"

namespace vq {
namespace {

using test::MessageSink;
using test::SinkEntry;

// Builds camera tracks as raw bytes and follows them through binding, playback and hand-back.
// TrackBytes turns shot descriptions into the layout ZCutSequenceTrack reads. One test binds those
// bytes directly, while TrackCamera packs them into a camera's init data for the tests that play
// them. Those tests start a camera or a player by message, step the clock by hand, and then read
// the render cameras, the links, the queue and the message log. The log is shared and filtered by
// geom name, so two sinks in one test need different names.
struct ShotDesc {
  std::vector<std::uint32_t> frames;  // one key per frame value; x position = frame
  std::uint32_t fadeIn = 0, fadeOut = 0;
  std::uint32_t clearColour = 0;
  float nearClip = 2.0f, farClip = 900.0f;
  std::uint8_t flagC = 0, flagD = 0;
};

// Goes through the bit pattern and StoreLE32, so the bytes come out little-endian whatever the
// host's own order is.
void PutFloat(std::vector<std::uint8_t>& b, float v) {
  std::uint8_t w[4];
  StoreLE32(w, std::bit_cast<std::uint32_t>(v));
  b.insert(b.end(), w, w + 4);
}
void PutWord(std::vector<std::uint8_t>& b, std::uint32_t v) {
  std::uint8_t w[4];
  StoreLE32(w, v);
  b.insert(b.end(), w, w + 4);
}

// A version-2 track; key k of a shot sits at x = its frame, turned by 0, and has a field of
// view of frame / 100 radians.
std::vector<std::uint8_t> TrackBytes(const std::vector<ShotDesc>& shots, std::uint32_t version = kCutsVersion) {
  // The layout is an 8-byte header, then a 52-byte record per shot, then 56 bytes per key. Two
  // shots with five keys in all take 8 + 2 * 52 + 5 * 56 = 392 bytes. The damaged tracks below
  // patch fixed offsets, so a change here has to be carried over to them.
  std::vector<std::uint8_t> b;
  PutWord(b, version);
  PutWord(b, std::uint32_t(shots.size()));
  for (const ShotDesc& s : shots) {
    // The key count opens the shot record, which puts the first shot's count at byte 8 of the
    // track.
    PutWord(b, std::uint32_t(s.frames.size()));
    PutWord(b, s.fadeIn);
    PutWord(b, s.fadeOut);
    PutWord(b, 0x112233);
    PutWord(b, 0x445566);
    PutWord(b, s.clearColour);
    PutWord(b, 0);
    PutFloat(b, s.nearClip);
    PutFloat(b, s.farClip);
    PutFloat(b, 1.5f);
    PutFloat(b, 2.5f);
    b.push_back(s.flagC);
    b.push_back(s.flagD);
    // Two zero bytes fill the flag bytes up to four, so the word after them starts at offset 48 of
    // the record.
    b.push_back(0);
    b.push_back(0);
    PutWord(b, 0xDEADBEEF);  // the old key-address slot: read never, kept as it is
  }
  // The keys of all shots come after the last shot record, in shot order. A shot doesn't store
  // where its keys begin; that follows from the key counts of the shots before it.
  for (const ShotDesc& s : shots) {
    for (std::uint32_t frame : s.frames) {
      PutWord(b, frame);
      PutFloat(b, float(frame));
      PutFloat(b, 0.0f);
      PutFloat(b, 0.0f);
      // Nine floats of an unturned 3x3 matrix. With the frame word, three position floats and the
      // field of view they make the 14 words of a key.
      const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
      for (float v : identity) PutFloat(b, v);
      PutFloat(b, float(frame) / 100.0f);
    }
  }
  return b;
}

// Starts from one sound track and spoils a single thing per copy, so each refusal can be put down
// to that one change.
TEST(ZCutSequenceTrack, BindsWholeTracksAndRefusesDamagedOnes) {
  const std::vector<ShotDesc> two = {{{0, 10, 20}}, {{20, 30}}};
  const std::vector<std::uint8_t> good = TrackBytes(two);
  ZCutSequenceTrack track;
  ASSERT_TRUE(track.Bind(good.data(), good.size(), "cam"));
  ASSERT_EQ(track.GetShotCount(), 2);
  EXPECT_EQ(track.GetShot(1).keyCount, 2u);
  EXPECT_EQ(track.GetKey(1, 1).frame, 30u);  // shot 1's keys follow shot 0's three
  EXPECT_FLOAT_EQ(track.GetKey(1, 1).position.x, 30.0f);
  // Key 2 of shot 0 is at frame 20, and 20 / 100 gives 0.2 radians.
  EXPECT_FLOAT_EQ(track.GetKey(0, 2).fov, 0.2f);

  std::vector<std::uint8_t> manyShots = good;
  // Byte 4 holds the shot count. 0x40000000 records of 52 bytes are 13 * 2^32 bytes, which is 0 in
  // 32 bits, so a size check done in 32-bit arithmetic would let this count through.
  StoreLE32(manyShots.data() + 4, 0x40000000u);
  // One byte less than the counts call for, so just the last key is incomplete.
  std::vector<std::uint8_t> shortKeys(good.begin(), good.end() - 1);
  std::vector<std::uint8_t> oneKey = TrackBytes({{{0}}});
  std::vector<std::uint8_t> hugeKeys = good;
  // Overwrites shot 0's key count. Added to shot 1's two keys in 32 bits, 0xFFFFFFFF wraps round
  // to 1, so this case also catches a sum that overflows.
  StoreLE32(hugeKeys.data() + 8, 0xFFFFFFFFu);
  const std::vector<std::uint8_t> version1 = TrackBytes(two, 1);
  struct Case {
    const char* what;
    const std::vector<std::uint8_t>* bytes;
  } cases[] = {{"version 1", &version1},
               {"more shots than bytes", &manyShots},
               {"keys cut short", &shortKeys},
               {"a shot of one key", &oneKey},
               {"a key count past the track", &hugeKeys}};
  for (const Case& c : cases) {
    EXPECT_FALSE(track.Bind(c.bytes->data(), c.bytes->size(), "cam")) << c.what;
    // The track still holds the two good shots when the first case runs, so a refused Bind has to
    // drop what was bound before and not merely return false.
    EXPECT_EQ(track.GetShotCount(), 0) << c.what;
  }
  // Seven bytes are one short of the version and shot count, so the header itself can't be read.
  EXPECT_FALSE(track.Bind(good.data(), 7, "cam"));
  const std::vector<std::uint8_t> none = TrackBytes({});
  // A track of no shots is whole and binds. The shot count is 0 here as it is after a refusal, so
  // the return value is what tells the two apart.
  EXPECT_TRUE(track.Bind(none.data(), none.size(), "cam"));
  EXPECT_EQ(track.GetShotCount(), 0);
}

// Cameras, lists and sinks under one root; the links report a player camera in a mode.
class CutSequenceCameraTest : public test::CutSequenceScene {
 protected:
  ZCAMERA* MakeCamera(const char* name) { return MakeUnderRoot<ZCAMERA>(geomclass::ZCAMERA.classConstant, name); }
  // A camera with a track and a running CutSequenceCamera event.
  ZCutSequenceCamera* TrackCamera(const char* name, const std::vector<ShotDesc>& shots, bool noSkip = false) {
    // The order matters: the camera gets its init data, then the init stages run, and the event is
    // attached last, to a camera that already has its track.
    ZCAMERA* camera = MakeCamera(name);
    CHUNK rootChunk(ChunkTag("EXTR"));
    const std::vector<std::uint8_t> bytes = TrackBytes(shots);
    // The track travels as a child chunk inside an EXTR chunk. The local byte vector lives until
    // the chunk has been written out, so the block's source stays valid throughout.
    rootChunk.CreateChild(kCutsChunkTag)->AddBlock(bytes.data(), std::uint32_t(bytes.size()));
    ZAnimExtraInitData data;
    // The buffer must have its full size before Write, which gets a bare pointer into it and no
    // length.
    data.bytes.resize(rootChunk.ComputeSize(false));
    std::uint8_t* cursor = data.bytes.data();
    rootChunk.Write(cursor);
    GiveExtraInitData(camera, data);
    EXPECT_TRUE(root->RunInitStages());
    return Attach<ZCutSequenceCamera>(camera, "CutSequenceCamera",
                                      [&](ZCutSequenceCamera* e) { e->m_bNoSkip = noSkip; });
  }
};

// Calls ColourAt directly with frame positions of a 100-key shot that fades over its first and
// last 10 frames, without any clock.
TEST_F(CutSequenceCameraTest, FadeAlphaAtTheEdgesOfTheShot) {
  auto* fadeGeom = static_cast<ZFadeFullScreen*>(MakeGeomOf(ZFadeFullScreen::kClassConstant, "Fade"));
  ASSERT_NE(fadeGeom, nullptr);
  ZFadeFullScreen& fade = *fadeGeom;
  ZCutSequenceShot shot;
  shot.keyCount = 100;
  shot.fadeIn = 10;
  shot.fadeOut = 10;
  // The result carries the alpha in its top byte, so 0xAB has to be replaced and must not leak
  // into the colour: at frame 0 the answer is 0xFF112233.
  shot.fadeInColour = 0xAB112233;  // the top byte is not the colour's
  shot.fadeOutColour = 0x445566;
  struct Case {
    float c;
    bool drawn;
    // Fading in, the alpha is 255 times the part still to go, cut to a whole number: at frame 5
    // that is 127.5, so 0x7F. The fade-out values fit 255 minus the same cut product: at frame 95
    // it is 255 - 127 = 0x80, and at 99.99 it is 255 - 0 = 0xFF. Both ends of a fade count as
    // drawn, even with alpha 0 at frames 10 and 90.
    std::uint32_t argb;
  } cases[] = {{0.0f, true, 0xFF112233u},  {5.0f, true, 0x7F112233u},  {10.0f, true, 0x00112233u},
               {50.0f, false, 0},          {90.0f, true, 0x00445566u}, {95.0f, true, 0x80445566u},
               {99.99f, true, 0xFF445566u}, {100.0f, true, 0xFF445566u}};
  for (const Case& c : cases) {
    // Each case starts the fade afresh, since a call to ColourAt can also stop it, as the checks
    // after the loop show.
    fade.Restart(0.0f, shot);
    std::uint32_t argb = 0;
    EXPECT_EQ(fade.ColourAt(c.c, argb), c.drawn) << c.c;
    if (c.drawn) { EXPECT_EQ(argb, c.argb) << c.c; }
    // This holds at frame 50 too, where nothing is drawn: the fade-out is still to come, so the
    // fade must not stop between its two halves.
    EXPECT_TRUE(fade.IsFading()) << c.c;
  }
  fade.Restart(0.0f, shot);
  std::uint32_t argb = 0;
  EXPECT_FALSE(fade.ColourAt(100.5f, argb));
  EXPECT_FALSE(fade.IsFading()) << "past the shot the fade stops";
  ZCutSequenceShot plain;
  plain.keyCount = 100;
  fade.Restart(0.0f, plain);
  EXPECT_FALSE(fade.ColourAt(3.0f, argb));
  EXPECT_FALSE(fade.IsFading()) << "a shot without fades stops at once";
}

// Follows one camera through two shots and back to the game's view. The two shots differ in each
// value that is checked, so a setting left over from the first would show in the second.
TEST_F(CutSequenceCameraTest, PlaysItsShotsFromTheFirstKeyAndHandsTheViewBack) {
  ZCAMERA* game = MakeCamera("GameCamera");
  ZCAMERA* osd = MakeCamera("OsdCamera");
  GetRenderCameras().AddCamera(Ref(game), 0, 5);
  GetRenderCameras().AddCamera(Ref(osd), 1, 9);
  // After the frames come fade-in, fade-out, clear colour, near clip, far clip, flag C and flag D.
  // The tracks may start at any frame: this one begins at 300, not 0.
  ShotDesc first{{300, 310, 320}, 0, 0, 0x010203, 3.0f, 800.0f, 0, 1};
  ShotDesc second{{320, 340, 360}, 0, 0, 0x0A0B0C, 4.0f, 700.0f, 1, 0};
  ZCutSequenceCamera* cut = TrackCamera("CutCam", {first, second});
  ZCAMERA* camera = cut->GetOwnerGeom();
  ZGEOM* requester = MakeSink("Requester");
  ASSERT_NE(cut->GetFade(), nullptr) << "a fade geom is made when the level has none";

  // The message's data is the reference of the geom that is to hear CutEnd when the track is over.
  Send(camera, "CutSequence_StartScene", Ref(requester));
  ASSERT_TRUE(cut->IsRunning());
  EXPECT_EQ(GetRenderCameras().GetCutSceneCameraCount(), 1);
  EXPECT_EQ(GetRenderCameras().GetAttachedCamera(0), Ref(camera));
  EXPECT_FALSE(game->IsActive()) << "the game's camera is switched off";
  EXPECT_TRUE(osd->IsActive()) << "the on-screen display keeps its camera";
  EXPECT_EQ(links.modes, (std::vector<int>{1})) << "pushed into mode 1";
  EXPECT_EQ(camera->m_lClearColor, 0x010203u);
  EXPECT_FLOAT_EQ(camera->m_fNearClip, 3.0f);
  EXPECT_NE(camera->m_lCameraFlags & kCameraFlag80000, 0u);  // flag C 0 sets it
  // Flag D works the other way round from flag C: 1 sets its camera flag and 0 clears it. The
  // second shot swaps both values, so both camera flags have to go off there.
  EXPECT_NE(camera->m_lCameraFlags & kCameraFlag10000, 0u);

  Frame(0);  // the first frame shows the first key, frame 300, at once
  ZVec3 at;
  camera->GetBaseGeom()->GetPosition(at);
  EXPECT_NEAR(at.x, 300.0f, 0.5f);
  // The track stores radians and the camera answers in degrees: frame 300 gives 3 radians, about
  // 171.9 degrees.
  EXPECT_NEAR(camera->GetFov(), 3.0f * 57.29578f, 0.5f);
  // Five updates of 41 ticks are 205 / 1024 s, which at 25 frames a second is 5.005 frames.
  Frames(5);  // halfway to key 310
  camera->GetBaseGeom()->GetPosition(at);
  EXPECT_NEAR(at.x, 305.0f, 0.6f);
  EXPECT_EQ(cut->GetCurrentShot(), 0);

  // Eleven updates in all give about 11 frames, so the position is near 311. The shot changes
  // there although its last key is at 320.
  Frames(6);  // past 310, the second-to-last key of the first shot: the next shot
  EXPECT_EQ(cut->GetCurrentShot(), 1);
  EXPECT_EQ(camera->m_lClearColor, 0x0A0B0Cu);
  EXPECT_FLOAT_EQ(camera->m_fFarClip, 700.0f);
  EXPECT_EQ(camera->m_lCameraFlags & kCameraFlag80000, 0u);
  EXPECT_EQ(camera->m_lCameraFlags & kCameraFlag10000, 0u);
  // A change of shot within the track is not an end, so the requester hears nothing yet.
  EXPECT_TRUE(Received(requester).empty());

  // The second shot starts at its own first key, 320, and is over after 20 frames; 40 updates
  // leave plenty of room.
  Frames(40);  // past 340: the track ends
  EXPECT_FALSE(cut->IsRunning());
  EXPECT_EQ(Received(requester), (std::vector<SinkEntry>{{"Requester", messages.Id("CutEnd"), 0}}));
  EXPECT_EQ(GetRenderCameras().GetCutSceneCameraCount(), 0);
  // A reference of 0 means that no camera is attached any more.
  EXPECT_EQ(GetRenderCameras().GetAttachedCamera(0), 0u);
  EXPECT_TRUE(game->IsActive());
  EXPECT_FALSE(camera->IsActive());
  EXPECT_TRUE(links.modes.empty()) << "popped";
  EXPECT_FALSE(cut->GetFade()->IsFading());
}

// Runs the same key press against a camera that may be skipped and one that may not, then stops
// both twice.
TEST_F(CutSequenceCameraTest, SkipNeedsPressAndReleaseAndASecondStopIsIgnored) {
  ZSysInput input;
  input.AddDevice(std::make_unique<ZKeyboardDevice>());
  ZActionManager manager(false);
  ZActionManager* previous = g_pActionManager;
  // The manager is a local object, so the global pointer is put back before the test returns.
  g_pActionManager = &manager;
  ASSERT_TRUE(manager.ParseScript("DropCutSequence22=hold(kb,esc);"));
  ZInputDevice& kb = *input.GetDevice(0);
  auto key = [&](bool down) { kb.SetControlState(kb.FindControl("esc"), down, 0); };

  for (bool noSkip : {false, true}) {
    SCOPED_TRACE(noSkip ? "no skip" : "skip");
    // Both rounds share one log; clearing it keeps the first camera's messages out of the second
    // count.
    MessageSink::log.clear();
    // This track ends past frame 100, and four updates cover about 4 frames. If the camera stops
    // within them, the key did it.
    ZCutSequenceCamera* cut = TrackCamera(noSkip ? "Locked" : "Open", {{{0, 100, 200}}}, noSkip);
    ZGEOM* requester = MakeSink(noSkip ? "AskLocked" : "AskOpen");
    Send(cut->GetOwner(), "Activate", Ref(requester));
    key(true);
    Frames(3);
    EXPECT_TRUE(cut->IsRunning()) << "holding the key does nothing yet";
    key(false);
    Frames(1);
    // The release ends the camera that may be skipped, while the one with m_bNoSkip plays on.
    EXPECT_EQ(cut->IsRunning(), noSkip);
    // The end of the track and a Deactivate in one frame: one CutEnd, the count stays sound.
    Send(cut->GetOwner(), "Deactivate", 0);
    Send(cut->GetOwner(), "Deactivate", 0);
    EXPECT_FALSE(cut->IsRunning());
    // The open camera has already ended by the skip, so both Deactivates find it stopped. The
    // locked one ends at the first and ignores the second. Either way there is a single CutEnd.
    EXPECT_EQ(Received(requester).size(), 1u);
    EXPECT_EQ(GetRenderCameras().GetCutSceneCameraCount(), 0);
  }
  g_pActionManager = previous;
}

// The camera gets no init data, so there is no track to bind. The event still attaches, but
// Activate leaves it stopped and the cut-scene camera count at 0.
TEST_F(CutSequenceCameraTest, ACameraWithoutAWholeTrackNeverRuns) {
  ZCAMERA* camera = MakeCamera("Empty");
  ASSERT_TRUE(root->RunInitStages());
  auto* cut = Attach<ZCutSequenceCamera>(camera, "CutSequenceCamera", nullptr);
  ASSERT_NE(cut, nullptr);
  Send(camera, "Activate", 0);
  EXPECT_FALSE(cut->IsRunning());
  EXPECT_EQ(GetRenderCameras().GetCutSceneCameraCount(), 0);
}

// A chain asked to start while the player character is disabled waits in the queue as long as
// the flag holds, and starts once it clears, though no cut-sequence camera ever ends.
TEST_F(CutSequenceCameraTest, AChainQueuedWhileDisabledStartsOnceTheFlagClears) {
  ZCutSequenceCamera* camera = TrackCamera("Shot", {{{0, 10, 20}}});
  auto* scene = static_cast<ZLIST*>(MakeGeomOf(geomclass::ZLIST.classConstant, "Scene"));
  ASSERT_TRUE(root->AddChild(scene->GetBaseGeom(), 0));
  auto* chain = static_cast<ZLIST*>(MakeGeomOf(geomclass::ZLIST.classConstant, "Chain"));
  ASSERT_TRUE(root->AddChild(chain->GetBaseGeom(), 0));
  // The player reads its list as pairs, first a scene and then the camera that shows it, so the
  // order of these two calls matters.
  chain->AddGeom(scene);
  chain->AddGeom(camera->GetOwner());
  ASSERT_TRUE(root->RunInitStages());
  auto* player = Attach<ZCutSequencePlayer>(chain, "CutSequencePlayer", nullptr);
  ZGEOM* requester = MakeSink("Requester");

  levelInts["VelmorDisabled"] = 1;
  Send(chain, "CutSequence_StartScene", Ref(requester));
  // Several updates pass with the flag set, which shows that the queue keeps the entry and does
  // not drop it after a failed try.
  Frames(3);
  EXPECT_FALSE(player->IsPlaying());
  ASSERT_EQ(GetCutSequenceQueue().Entries().size(), 1u);

  levelInts["VelmorDisabled"] = 0;
  // One update is enough: the queue is looked at as the clock runs, and the start it sends reaches
  // both the player and its first camera.
  Frames(1);
  EXPECT_TRUE(GetCutSequenceQueue().Entries().empty());
  EXPECT_TRUE(player->IsPlaying());
  EXPECT_TRUE(camera->IsRunning());
}

TEST_F(CutSequenceCameraTest, PlayerChainsItsPairsAndQueuesWhileAnotherCameraRuns) {
  ZCutSequenceCamera* firstCamera = TrackCamera("ShotA", {{{0, 10, 20}}});
  ZCutSequenceCamera* secondCamera = TrackCamera("ShotB", {{{0, 10, 20}}});
  ZCutSequenceCamera* other = TrackCamera("Other", {{{0, 100, 200}}});
  auto* sceneA = static_cast<ZLIST*>(MakeGeomOf(geomclass::ZLIST.classConstant, "SceneA"));
  auto* sceneB = static_cast<ZLIST*>(MakeGeomOf(geomclass::ZLIST.classConstant, "SceneB"));
  for (ZLIST* list : {sceneA, sceneB}) {
    ASSERT_TRUE(root->AddChild(list->GetBaseGeom(), 0));
    ASSERT_TRUE(root->RunInitStages());
    Attach<MessageSink>(list, "TestMessageSink", nullptr);
  }
  auto* chain = static_cast<ZLIST*>(MakeGeomOf(geomclass::ZLIST.classConstant, "Chain"));
  ASSERT_TRUE(root->AddChild(chain->GetBaseGeom(), 0));
  // Alternates scene and camera, giving the pairs SceneA with ShotA and SceneB with ShotB.
  for (ZGEOM* g : std::vector<ZGEOM*>{sceneA, firstCamera->GetOwner(), sceneB, secondCamera->GetOwner()}) {
    chain->AddGeom(g);
  }
  ASSERT_TRUE(root->RunInitStages());
  auto* player = Attach<ZCutSequencePlayer>(chain, "CutSequencePlayer", nullptr);
  ZGEOM* requester = MakeSink("Requester");
  ZGEOM* asker = MakeSink("Asker");

  // Another cut-sequence camera runs: the start waits in the queue, once.
  Send(other->GetOwner(), "Activate", 0);
  Send(chain, "CutSequence_StartScene", Ref(requester));
  Send(chain, "CutSequence_StartScene", Ref(requester));
  EXPECT_FALSE(player->IsPlaying());
  ASSERT_EQ(GetCutSequenceQueue().Entries().size(), 1u);
  // Asked while the start is still waiting; the answer is looked for once the first pair is
  // running.
  Send(chain, "ReplyWhenReady", Ref(asker));

  // The other camera ends: the queued start goes, the first pair starts.
  Send(other->GetOwner(), "Deactivate", 0);
  // No update lies between the Deactivate and this check, so the ending camera itself sends the
  // queue on.
  EXPECT_TRUE(GetCutSequenceQueue().Entries().empty());
  EXPECT_TRUE(player->IsPlaying());
  EXPECT_TRUE(firstCamera->IsRunning());
  // The data is the chain's own reference, so a scene sees the player as its starter and not the
  // requester.
  EXPECT_EQ(Received(sceneA), (std::vector<SinkEntry>{{"SceneA", messages.Id("CutSequence_Start"), Ref(chain)}}));
  EXPECT_EQ(Received(asker), (std::vector<SinkEntry>{{"Asker", messages.Id("Ready"), 0}}));

  // ShotA is over just past frame 10, after about 11 updates. The few left don't get ShotB through
  // its own 10 frames, so the check falls in the middle of the second pair.
  Frames(15);  // the first camera's track ends: CutEnd to the player, the second pair starts
  EXPECT_FALSE(firstCamera->IsRunning());
  EXPECT_TRUE(secondCamera->IsRunning());
  EXPECT_EQ(Received(sceneB).size(), 1u);
  EXPECT_TRUE(Received(requester).empty());

  Frames(15);
  EXPECT_FALSE(secondCamera->IsRunning());
  EXPECT_FALSE(player->IsPlaying());
  // The pair counter is back at the start, ready for another run of the chain.
  EXPECT_EQ(player->GetNextPair(), 0);
  // The requester hears one CutEnd for the whole chain, with the chain's reference as data. A
  // camera started on its own sends 0 there.
  EXPECT_EQ(Received(requester), (std::vector<SinkEntry>{{"Requester", messages.Id("CutEnd"), Ref(chain)}}));
}

}  // namespace
}  // namespace vq
