// The video player on the Direct3D renderer over the scripted null device, in a small event
// scene: start requests, the frames of a real container drawn into the video texture, the
// skip keys, the render-hold counter, the end messages and the next scene, and videos that
// are missing or damaged.
#include "engine/drawing/_wintel/renderd3d/video/ZVideoPlayer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/soundengine/_wintel/ZDllSoundWintel.h"
#include "engine/audio/soundengine/_wintel/ZSoundWintelModule.h"
#include "engine/drawing/_wintel/renderd3d/video/ZWintelVideo.h"
#include "engine/enginedata/database/ZEngineDataBase.h"
#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "engine/geomsbase/kinds/ZCAMERA.h"
#include "engine/system/input/ZActionManager.h"
#include "engine/system/input/ZSysInput.h"
#include "engine/system/modules/ZSoundModule.h"
#include "engine/zstdlib/text/ZMessageId.h"
#include "platform/dsound/openal/OpenAlDevice.h"
#include "platform/os/OsFile.h"
#include "tests/engine/audio/soundengine/_wintel/SoundWintelRig.h"
#include "tests/engine/drawing/_wintel/renderd3d/ScriptedRenderD3D.h"
#include "tests/engine/eventsbase/EventTestSupport.h"
#include "tests/platform/video/VideoTestFrames.h"
#include "tests/support/VqTestSupport.h"

namespace vq {
namespace {

// What the player asks of the sound engine.
class RecordingSound final : public ZSoundModule {
 public:
  void SetPaused(bool paused, bool flag) override {
    ZSoundModule::SetPaused(paused, flag);
    (paused ? pauses : resumes) += 1;
  }
  bool BeginMovieSound(int rate, int channels, int volume) override {
    movieRate = rate;
    movieChannels = channels;
    movieVolume = volume;
    return open = true;
  }
  bool QueueMovieSound(const std::int16_t* data, std::size_t count) override {
    queued += count;
    samples.insert(samples.end(), data, data + count);
    return open;
  }
  void EndMovieSound() override { open = false; }
  int pauses = 0, resumes = 0;
  int movieRate = 0, movieChannels = 0, movieVolume = -1;
  std::size_t queued = 0;
  std::vector<std::int16_t> samples;
  bool open = false;
};

// The system interface with the sound engine and the project folder of the test.
class VideoSys final : public ZSysInterface {
 public:
  VideoSys(ZSoundModule* sound, const std::string& project) : ZSysInterface(nullptr) {
    m_pSoundEngine = sound;
    m_ProjectPath = project.c_str();
  }
  ~VideoSys() override { m_pSoundEngine = nullptr; }
  void SetSound(ZSoundModule* sound) { m_pSoundEngine = sound; }
};

// Gives every declared message id the scene registry's id of its name, as a scene load does.
class SceneMessages final : public IMessageRegistry {
 public:
  explicit SceneMessages(ZMessageNameRegistry& names) : m_Names(names) { ZMessageIdList::GetList().ResolveAll(this); }
  ~SceneMessages() override { ZMessageIdList::GetList().ResetAll(); }
  std::int32_t RegisterMessage(const char* name, std::int32_t, std::int32_t, std::int32_t) override {
    return m_Names.Register(name);
  }

 private:
  ZMessageNameRegistry& m_Names;
};

// RMS of the left channel of interleaved stereo over frames [from, to).
double Rms(const std::vector<std::int16_t>& s, std::size_t from, std::size_t to) {
  double sum = 0;
  for (std::size_t i = from; i < to; ++i) sum += double(s[2 * i]) * double(s[2 * i]);
  return std::sqrt(sum / double(to - from));
}

// Frequency of the left channel from its rising zero crossings, placed between samples.
double Frequency(const std::vector<std::int16_t>& s, std::size_t from, std::size_t to, int rate) {
  double first = -1, last = -1;
  int count = 0;
  for (std::size_t i = from + 1; i < to; ++i) {
    const double a = s[2 * (i - 1)], b = s[2 * i];
    if (a < 0 && b >= 0) {
      const double t = double(i - 1) + a / (a - b);
      if (count == 0) first = t;
      last = t;
      ++count;
    }
  }
  return count < 2 ? 0 : (count - 1) * double(rate) / (last - first);
}

class VideoPlayerTest : public test::EventSceneTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(FinaliseSceneClassRegistries());
    test::g_script = std::make_shared<d3d9::NullScript>();
    test::g_log = std::make_shared<d3d9::CallLog>();
    m_pPreviousFactory = SetDirect3DFactory(&test::ScriptedDirect3D);
    CGlobalCom::Global().Clear();
    sys = std::make_unique<VideoSys>(&sound, dir.File(""));
    sys->m_bFullScreen = false;
    sys->m_iColorDepth = 32;
    sys->m_iWidth = 320;
    sys->m_iHeight = 240;
    host.Create("test", 320, 240);
    render.reset(test::StartScriptedRenderer(module, host));
    ASSERT_NE(render, nullptr);
    database = ZNEW ZEngineDataBase("");
    sys->SetEngineDataBase(database);
    messages = std::make_unique<SceneMessages>(registry);
    input.AddDevice(std::make_unique<ZKeyboardDevice>());
    previousManager = g_pActionManager;
    g_pActionManager = &actions;
    ASSERT_TRUE(actions.ParseScript("Video={DropVideo=hold(kb,esc);DropVideo2=hold(kb,return);};"));
    scene->SetNextSceneRequest([this](const char* name) { nextScenes.push_back(name); });
    camera = static_cast<ZCAMERA*>(root->CreateChildGeom("cam", geomclass::ZCAMERA.classConstant, 0));
    render->AddCamera(camera, 0, 0.0f);
    ASSERT_TRUE(camera->IsActive());
    owner = MakeChild("movie", root);
    sender = MakeSink("sender");
    target = MakeSink("target");
  }
  void TearDown() override {
    for (ZVideoPlayer* p : players) ZGEOM::DeleteGeom(p->GetOwner());
    players.clear();
    g_pActionManager = previousManager;
    messages.reset();
    sys->SetEngineDataBase(nullptr);
    render.reset();
    module->Shutdown();
    g_pRenderModule = nullptr;
    module.reset();
    SetDirect3DFactory(m_pPreviousFactory);
    sys.reset();
    CGlobalCom::Global().Clear();
  }

  // A video of `frames` frames (each with 100 sample frames) written as NAME.vqv in the
  // project folder.
  void WriteVideo(const std::string& name, int frames) {
    const std::vector<std::uint8_t> bytes = video::test::MakeVideo(16, 8, frames, 1, 10);
    ASSERT_TRUE(os::WriteFileAtomically(dir.File(name + ".vqv").c_str(), bytes.data(), bytes.size()));
  }
  // A player of `name` on its own geom, started, with its end message going to the target.
  ZVideoPlayer* MakePlayer(const std::string& name, const char* geomName = "player") {
    ZGEOM* geom = MakeChild(geomName, root);
    auto* player = Start(geom, Create<ZVideoPlayer>("VideoPlayer"));
    EXPECT_NE(player, nullptr);
    if (!player) return nullptr;
    player->m_sVideoName = name;
    player->m_rEndTarget = Ref(target);
    player->m_EndMessage = Id("VideoDone");
    players.push_back(player);
    return player;
  }
  // One update: the frame clock and the scene's clock move a tenth of a second (one frame of
  // the test videos).
  void Update() {
    sys->Timer().m_lFrameTime += 103;
    Frame(103);
  }
  void Key(const char* name, bool down) {
    ZInputDevice& kb = *input.GetDevice(0);
    kb.SetControlState(kb.FindControl(name), down, 0);
  }
  // The grey of the video texture's first pixel (its blue byte).
  int TextureGrey() {
    int pitch = 0, width = 0, height = 0;
    auto* bits = static_cast<std::uint8_t*>(render->LockVideoTexture(pitch, width, height));
    if (!bits) return -1;
    const int grey = bits[0];
    render->UnlockVideoTexture();
    return grey;
  }
  std::vector<test::SinkEntry> Sunk(const char* geom) {
    std::vector<test::SinkEntry> out;
    for (const test::SinkEntry& e : test::MessageSink::log)
      if (e.geom == geom) out.push_back(e);
    return out;
  }

  test::TempDir dir;
  RecordingSound sound;
  std::unique_ptr<VideoSys> sys;
  window::HeadlessWindow host;
  std::unique_ptr<ZRenderWintelD3DDll> module;
  struct RenderDelete {
    void operator()(ZRenderWintelD3D* r) const { ZDelete(r); }
  };
  std::unique_ptr<ZRenderWintelD3D, RenderDelete> render;
  ZEngineDataBase* database = nullptr;  // owned by the system interface
  std::unique_ptr<SceneMessages> messages;
  ZSysInput input;
  ZActionManager actions{false};
  ZActionManager* previousManager = nullptr;
  std::vector<std::string> nextScenes;
  ZCAMERA* camera = nullptr;
  ZGEOM* owner = nullptr;
  ZGEOM* sender = nullptr;
  ZGEOM* target = nullptr;
  std::vector<ZVideoPlayer*> players;
  ZDirect3DFactory m_pPreviousFactory = nullptr;
};

TEST_F(VideoPlayerTest, PlaysEveryFrameThenGivesTheSceneBackAndSaysSo) {
  WriteVideo("intro", 3);
  ZVideoPlayer* player = MakePlayer("intro");
  player->m_sNextScene = "Next";
  player->Dispatch(32, Id("CutSequence_Start"), Ref(sender));
  EXPECT_EQ(player, ZVideoPlayer::GetActivePlayer());
  EXPECT_TRUE(player->IsStartPending());
  EXPECT_TRUE(sys->m_bVideoRequested);

  // The first update starts it: sound paused, cameras off, the world held, the first frame
  // in the texture, and the sound due within the lead queued (all of this short track).
  Update();
  ASSERT_NE(player->GetVideo(), nullptr);
  EXPECT_EQ(1, sound.pauses);
  EXPECT_FALSE(camera->IsActive());
  EXPECT_EQ(player, scene->GetExclusiveEvent());
  EXPECT_TRUE(database->IsVideoPlaying());
  EXPECT_EQ(-1, database->GetRenderHold());
  EXPECT_EQ(1u, player->GetVideo()->GetFramesShown());
  EXPECT_NEAR(20, TextureGrey(), 2);
  EXPECT_EQ(22050, sound.movieRate);
  EXPECT_EQ(25559, sound.movieVolume);
  EXPECT_EQ(300u, sound.queued);
  EXPECT_EQ(320, player->GetVideo()->GetDisplayWidth());
  EXPECT_TRUE(Sunk("sender").empty());

  Update();
  EXPECT_NEAR(60, TextureGrey(), 2);
  // The last frame: shown, and the player stops in the same update.
  Update();
  EXPECT_EQ(nullptr, player->GetVideo());
  EXPECT_EQ(300u, sound.queued);
  EXPECT_FALSE(sound.open);
  EXPECT_TRUE(player->IsStopped());
  EXPECT_TRUE(camera->IsActive());
  EXPECT_EQ(nullptr, scene->GetExclusiveEvent());
  EXPECT_EQ(nullptr, ZVideoPlayer::GetActivePlayer());
  EXPECT_FALSE(database->IsVideoPlaying());
  EXPECT_FALSE(sys->m_bVideoRequested);
  EXPECT_EQ(0, database->GetRenderHold());
  EXPECT_EQ(2, sound.resumes);  // the video's end and the player's
  EXPECT_EQ(nullptr, render->GetVideoTexture());
  const std::uint32_t self = Ref(player->GetOwner());
  EXPECT_EQ((std::vector<test::SinkEntry>{{"sender", Id("CutSequence_End"), self}}), Sunk("sender"));
  EXPECT_EQ((std::vector<test::SinkEntry>{{"target", Id("VideoDone"), self}}), Sunk("target"));
  EXPECT_TRUE(nextScenes.empty());
  Update();
  EXPECT_EQ(std::vector<std::string>{"Next"}, nextScenes);
  Update();
  EXPECT_EQ(1u, nextScenes.size());
}

// A game that updates slower than the video keeps up with its clock: the frames overtaken are
// dropped unseen, the last frame due shown.
TEST_F(VideoPlayerTest, AGameSlowerThanTheVideoDropsFramesToKeepUp) {
  WriteVideo("slow", 7);
  ZVideoPlayer* player = MakePlayer("slow");
  player->Dispatch(32, Id("CutSequence_Start"), Ref(sender));
  Update();
  ASSERT_NE(player->GetVideo(), nullptr);
  EXPECT_EQ(1u, player->GetVideo()->GetFramesShown());
  // Three tenths of a second in one update: frames 1 and 2 are overtaken, frame 3 is shown.
  sys->Timer().m_lFrameTime += 3 * 103;
  Frame(3 * 103);
  ASSERT_NE(player->GetVideo(), nullptr);
  EXPECT_EQ(2u, player->GetVideo()->GetFramesShown());
  EXPECT_EQ(2u, player->GetVideo()->GetFramesDropped());
  EXPECT_NEAR(140, TextureGrey(), 2);
  EXPECT_EQ(700u, sound.queued);
  // Far behind: the last frame is always shown, the video ends on it.
  sys->Timer().m_lFrameTime += 20 * 103;
  Frame(20 * 103);
  EXPECT_EQ(nullptr, player->GetVideo());
  EXPECT_EQ(700u, sound.queued);
}

// The sound goes to the sound engine ahead of the pictures by the lead, whatever the game's
// pace, and never behind the clock: after a stall the sound whose time has passed is dropped
// and the track goes on from the sample due now. Every sample goes at most once, in order.
TEST_F(VideoPlayerTest, TheSoundGoesAheadOfThePicturesAndStaysInStep) {
  // Ten frames a second, 400 sample frames each at 4,000 Hz: a track as long as the pictures.
  constexpr int kRate = 4000, kPerFrame = 400, kFrames = 30;
  const std::vector<std::uint8_t> bytes = video::test::MakeVideo(16, 8, kFrames, 1, 10, kRate, kPerFrame);
  ASSERT_TRUE(os::WriteFileAtomically(dir.File("talk.vqv").c_str(), bytes.data(), bytes.size()));
  ZVideoPlayer* player = MakePlayer("talk");
  player->Dispatch(32, Id("CutSequence_Start"), Ref(sender));
  // The sample frames of the track the clock has reached, `elapsed` ticks after the start.
  const auto due = [&](std::int64_t elapsed) { return elapsed * kRate / 1024; };
  const std::int64_t lead = due(ZWintelVideo::kSoundLeadMs * 1024 / 1000);
  std::int64_t elapsed = 0;
  Update();
  ASSERT_NE(player->GetVideo(), nullptr);
  for (int step = 0; step < 6; ++step) {
    // Whole frames of sound up to the lead: at least the lead, less than a frame more.
    const auto ahead = std::int64_t(sound.samples.size()) - due(elapsed);
    EXPECT_GE(ahead, lead) << step;
    EXPECT_LT(ahead, lead + kPerFrame) << step;
    Update();
    elapsed += 103;
  }
  // A stall of two seconds: the track resumes at the sample due now, the rest dropped.
  const std::size_t before = sound.samples.size();
  sys->Timer().m_lFrameTime += 2048;
  Frame(2048);
  elapsed += 2048;
  ASSERT_NE(player->GetVideo(), nullptr);
  ASSERT_GT(sound.samples.size(), before);
  const std::int64_t now = due(elapsed);
  EXPECT_EQ(std::int16_t(now / kPerFrame * 1000 + now % kPerFrame), sound.samples[before]);
  EXPECT_EQ(std::uint64_t(now) - before, player->GetVideo()->GetSoundFramesDropped());
  while (player->GetVideo()) Update();
  // Every sample in the track's order, none twice.
  for (std::size_t i = 1; i < sound.samples.size(); ++i)
    ASSERT_TRUE(i == before || sound.samples[i] == sound.samples[i - 1] + 1 ||
                (sound.samples[i - 1] % 1000 == kPerFrame - 1 && sound.samples[i] == (sound.samples[i - 1] / 1000 + 1) * 1000))
        << i;
  EXPECT_EQ(std::size_t(kFrames * kPerFrame) - (std::size_t(now) - before), sound.samples.size());
  EXPECT_FALSE(sound.open);
}

// The platform sound engine on OpenAL Soft's loopback device: a video's tone is heard while
// the video plays, without a gap whether the game keeps pace with the video or drops frames,
// what is queued stays within its bound, and silence follows the end.
TEST_F(VideoPlayerTest, AVideosToneIsHeardThroughTheSoundEngine) {
  constexpr int kRate = 22050, kPerFrame = 2205, kFrames = 10;  // one second at ten frames a second
  constexpr double kHz = 1000, kAmplitude = 8000;
  video::VideoHeader header;
  header.width = 16;
  header.height = 8;
  header.rateNumerator = 10;
  header.soundRate = kRate;
  header.soundChannels = 1;
  std::vector<video::VideoFrameInput> frames(kFrames);
  for (int k = 0; k < kFrames; ++k) {
    frames[std::size_t(k)].jpeg = video::test::FlatJpeg(16, 8, 90, 90, 90);
    for (int j = 0; j < kPerFrame; ++j)
      frames[std::size_t(k)].samples.push_back(
          std::int16_t(std::lround(kAmplitude * std::sin(2 * M_PI * kHz * (k * kPerFrame + j) / kRate))));
  }
  std::vector<std::uint8_t> bytes;
  ASSERT_TRUE(video::WriteVideoFile(header, frames, bytes, nullptr));
  ASSERT_TRUE(os::WriteFileAtomically(dir.File("tone.vqv").c_str(), bytes.data(), bytes.size()));

  constexpr int kOut = dsound::kPrimaryRate;
  for (const int interval : {103, 206}) {  // ticks of the game's updates: one video frame, two
    SCOPED_TRACE(testing::Message() << "updates " << interval << " ticks apart");
    std::string error;
    dsound::OpenAlDevice* device = dsound::CreateLoopbackDevice(&error);
    if (device == nullptr) GTEST_SKIP() << "no OpenAL loopback device: " << error;
    test::ScopedBackendDescriptors keep;
    test::VariableHost ini, userHost;
    CConfiguration user{userHost};
    ZSoundWintelModule module;
    const auto opener = [device]() -> dsound::Device* {
      device->AddRef();
      return device;
    };
    module.Engine().SetDeviceOpeners({opener, opener});
    module.Engine().SetVariables(&ini);
    module.Engine().SetConfiguration(&user);
    ASSERT_TRUE(module.Startup());
    sys->SetSound(&module);

    ZVideoPlayer* player = MakePlayer("tone", interval == 103 ? "steady" : "slow");
    player->Dispatch(32, Id("CutSequence_Start"), Ref(sender));
    std::vector<std::int16_t> out;
    std::int64_t ticks = 0;
    std::size_t endFrame = 0;
    for (int step = 0; step < 16; ++step) {
      sys->Timer().m_lFrameTime += interval;
      Frame(interval);
      module.Update();
      EXPECT_LE(module.MovieSound().GetQueuedBytes(), module.MovieSound().GetMostQueuedBytes());
      if (endFrame == 0 && player->GetVideo() == nullptr) endFrame = out.size() / 2;
      // The output for the time up to the next update.
      const std::size_t from = std::size_t(ticks * kOut / 1024);
      ticks += interval;
      const std::size_t to = std::size_t(ticks * kOut / 1024);
      out.resize(2 * to);
      ASSERT_EQ(dsound::kOk, device->RenderFrames(std::uint32_t(to - from), out.data() + 2 * from));
    }
    ASSERT_NE(0u, endFrame);
    EXPECT_FALSE(module.MovieSound().HasBuffer());  // played out and released
    EXPECT_EQ(0u, module.MovieSound().GetUnderruns());

    // The tone through the video, in 10 ms pieces: none missing, none at another pitch.
    const std::size_t piece = kOut / 100;
    for (std::size_t at = kOut / 10; at + piece <= kOut * 9 / 10; at += piece) {
      EXPECT_GT(Rms(out, at, at + piece), 0.3 * kAmplitude) << at;
    }
    EXPECT_NEAR(kHz, Frequency(out, kOut / 10, kOut * 9 / 10, kOut), 2.0);
    // After it: silence.
    ASSERT_GT(out.size() / 2, endFrame + kOut / 2 + piece);
    EXPECT_LT(Rms(out, endFrame + kOut / 2, out.size() / 2), 20.0);

    sys->SetSound(&sound);
    module.Shutdown();
    device->Release();
  }
}

// A video that cannot be shown ends with a line in the log; the scene gets its cameras back
// and hears of the end as after any video.
TEST_F(VideoPlayerTest, AVideoThatCannotBeShownEndsWithAMessage) {
  WriteVideo("good", 3);
  std::vector<std::uint8_t> damaged = video::test::MakeVideo(16, 8, 3, 1, 10);
  video::VideoFileView view;
  ASSERT_TRUE(video::ParseVideoFile(damaged.data(), damaged.size(), view, nullptr));
  damaged[view.frames[1].offset + 1] = 0;  // frame 1's picture loses its start marker
  ASSERT_TRUE(os::WriteFileAtomically(dir.File("damaged.vqv").c_str(), damaged.data(), damaged.size()));
  const std::vector<std::uint8_t> garbage(300, 0x5A);
  ASSERT_TRUE(os::WriteFileAtomically(dir.File("garbage.vqv").c_str(), garbage.data(), garbage.size()));
  const std::vector<std::uint8_t> cut(damaged.begin(), damaged.end() - 50);
  ASSERT_TRUE(os::WriteFileAtomically(dir.File("cut.vqv").c_str(), cut.data(), cut.size()));

  const struct {
    const char* name;
    std::uint32_t framesShown;
    const char* says;
  } cases[] = {
      {"missing", 0, "cannot open"},
      {"garbage", 0, "not a video (magic)"},
      {"cut", 0, "frame 2 chunk"},
      {"damaged", 1, "frame 1: picture:"},
      {"../good", 0, "video name \"../good\" refused"},
      {"good.vqv", 0, "video name \"good.vqv\" refused"},
  };
  for (const auto& c : cases) {
    test::MessageSink::log.clear();
    test::ScopedLogCapture log;
    ZVideoPlayer* player = MakePlayer(c.name, c.name);
    player->Dispatch(32, Id("CutSequence_StartScene"), Ref(sender));
    Update();
    std::uint32_t shown = 0;
    for (int i = 0; i < 5 && player->GetVideo(); ++i) {
      shown = player->GetVideo()->GetFramesShown();
      Update();
    }
    EXPECT_EQ(nullptr, player->GetVideo()) << c.name;
    EXPECT_EQ(c.framesShown, shown) << c.name;
    EXPECT_TRUE(log.Contains(c.says)) << c.name;
    EXPECT_TRUE(camera->IsActive()) << c.name;
    EXPECT_EQ(nullptr, scene->GetExclusiveEvent()) << c.name;
    EXPECT_EQ(1u, Sunk("sender").size()) << c.name;
    EXPECT_EQ(1u, Sunk("target").size()) << c.name;
  }
}

// Escape or Return skips on a press: a key still held from the last skip skips nothing, and
// an unskippable video plays on whatever is pressed.
TEST_F(VideoPlayerTest, SkipIsAPressNotAHold) {
  WriteVideo("long", 8);
  ZVideoPlayer* first = MakePlayer("long", "first");
  first->Dispatch(32, Id("CutSequence_Start"), 0);
  Update();
  Update();
  Key("esc", true);
  Update();
  EXPECT_EQ(nullptr, first->GetVideo());
  EXPECT_NE(-1, actions.GetBlockTime());  // inputs held a moment after the skip

  ZVideoPlayer* second = MakePlayer("long", "second");
  second->Dispatch(32, Id("CutSequence_Start"), 0);
  for (int i = 0; i < 3; ++i) Update();  // Escape still down since the last skip
  ASSERT_NE(nullptr, second->GetVideo());
  EXPECT_EQ(3u, second->GetVideo()->GetFramesShown());
  Key("esc", false);
  Update();
  Key("return", true);
  Update();
  EXPECT_EQ(nullptr, second->GetVideo());
  Key("return", false);

  ZVideoPlayer* third = MakePlayer("long", "third");
  third->m_bUnskippable = true;
  third->Dispatch(32, Id("CutSequence_Start"), 0);
  Update();
  for (const char* key : {"esc", "return"}) {
    Key(key, true);
    Update();
    Key(key, false);
    Update();
  }
  ASSERT_NE(nullptr, third->GetVideo());
  EXPECT_EQ(5u, third->GetVideo()->GetFramesShown());
}

// The render-disable flags: bit 0 holds the world's drawing from the request on, bit 1 keeps
// holding it after the video; exactly 2 leaves resuming the sound to the video alone.
TEST_F(VideoPlayerTest, RenderDisableFlagsHoldTheWorldsDrawing) {
  WriteVideo("short", 1);
  const struct {
    std::uint32_t flags;
    std::int32_t afterRequest, afterStop, later;
    int resumes;
  } cases[] = {
      {0, 0, 0, 0, 2},
      {1, 100, 0, 0, 2},
      {2, 0, 100, 100, 1},
      {3, 100, 100, 100, 2},
  };
  for (const auto& c : cases) {
    database->SetRenderHold(0);
    sound.resumes = 0;
    ZVideoPlayer* player = MakePlayer("short", ("p" + std::to_string(c.flags)).c_str());
    player->m_lRenderDisable = c.flags;
    player->RequestStart();
    EXPECT_EQ(c.afterRequest, database->GetRenderHold()) << c.flags;
    Update();  // starts, shows the only frame and stops
    EXPECT_TRUE(player->IsStopped()) << c.flags;
    EXPECT_EQ(c.afterStop, database->GetRenderHold()) << c.flags;
    EXPECT_EQ(c.resumes, sound.resumes) << c.flags;
    database->SetRenderHold(0);
    Update();  // the update that would open the next scene
    EXPECT_EQ(0, database->GetRenderHold()) << c.flags;
    Update();
    EXPECT_EQ(c.later, database->GetRenderHold()) << c.flags;
    // The next case's player alone.
    ZGEOM::DeleteGeom(player->GetOwner());
    players.pop_back();
  }
  // The world tick draws nothing while the counter is above 0, and counts it down.
  database->SetRenderHold(2);
  database->Tick(1);
  EXPECT_EQ(1, database->GetRenderHold());
}

TEST_F(VideoPlayerTest, MessagesStartStopAndSetTheNextFlags) {
  WriteVideo("long", 8);
  ZVideoPlayer* player = MakePlayer("long");
  // "SetDisableRender" waits for the next start.
  player->Dispatch(32, Id("SetDisableRender"), 2);
  EXPECT_EQ(0u, player->m_lRenderDisable);
  player->Dispatch(32, ZVideoPlayer::kMessageStartWithSender, Ref(sender));
  Update();
  EXPECT_EQ(2u, player->m_lRenderDisable);
  ASSERT_NE(nullptr, player->GetVideo());

  // A second player asking meanwhile is refused; the first plays on.
  test::ScopedLogCapture log;
  ZVideoPlayer* other = MakePlayer("long", "other");
  other->Dispatch(32, Id("CutSequence_Start"), 0);
  EXPECT_EQ(player, ZVideoPlayer::GetActivePlayer());
  EXPECT_TRUE(log.Contains("asked to start while \"long\" plays; refused"));
  Update();
  EXPECT_EQ(nullptr, other->GetVideo());

  player->Dispatch(32, Id("CutSequence_End"), 0);
  EXPECT_EQ(nullptr, player->GetVideo());
  EXPECT_EQ(1u, Sunk("sender").size());
  // A next scene outside the scenes folder is refused.
  player->m_sNextScene = "../../etc/Other";
  Update();
  EXPECT_TRUE(nextScenes.empty());
  EXPECT_TRUE(log.Contains("next scene \"../../etc/Other\" refused"));
}

}  // namespace
}  // namespace vq
