// The OpenAL backend heard through a loopback device: what goes into a buffer comes out at
// its frequency, level, pitch, pan and place, rooms leave a tail, cursors follow what was
// played, a refilled ring is heard, and the same calls render the same samples.
#include "platform/dsound/openal/OpenAlDevice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/dsound/DSoundFactory.h"
#include "tests/platform/dsound/DSoundRef.h"

namespace vq::dsound {
namespace {

constexpr std::uint32_t k2DFlags = bufferflag::kCtrlVolume | bufferflag::kCtrlFrequency |
                                   bufferflag::kCtrlPan | bufferflag::kGetCurrentPosition2;
constexpr std::uint32_t k3DFlags = bufferflag::kCtrlVolume | bufferflag::kCtrlFrequency |
                                   bufferflag::kCtrl3D | bufferflag::kMute3DAtMaxDistance |
                                   bufferflag::kGetCurrentPosition2 | bufferflag::kLocHardware;
constexpr double kPi = 3.14159265358979323846;
constexpr double kAmplitude = 16000.0;

struct Channel {
  std::vector<double> samples;
};

// Rendered output split into its two channels.
struct Rendered {
  Channel left, right;
};

Rendered Split(const std::vector<std::int16_t>& interleaved, std::size_t from, std::size_t to) {
  Rendered r;
  for (std::size_t i = from; i < to; ++i) {
    r.left.samples.push_back(interleaved[2 * i]);
    r.right.samples.push_back(interleaved[2 * i + 1]);
  }
  return r;
}

double Rms(const Channel& c) {
  double sum = 0.0;
  for (double s : c.samples) sum += s * s;
  return c.samples.empty() ? 0.0 : std::sqrt(sum / c.samples.size());
}

double Db(double ratio) { return 20.0 * std::log10(std::max(ratio, 1e-12)); }

// Level in dB relative to the full sine written into the buffer.
double LevelDb(const Channel& c) { return Db(Rms(c) / (kAmplitude / std::sqrt(2.0))); }

// Frequency from the first and last rising zero crossings (interpolated).
double Frequency(const Channel& c, double rate) {
  double first = -1.0, last = -1.0;
  int crossings = 0;
  for (std::size_t i = 1; i < c.samples.size(); ++i) {
    const double a = c.samples[i - 1], b = c.samples[i];
    if (a < 0.0 && b >= 0.0) {
      const double t = (i - 1) + (-a) / (b - a);
      if (first < 0.0) first = t;
      last = t;
      ++crossings;
    }
  }
  return crossings < 2 ? 0.0 : (crossings - 1) * rate / (last - first);
}

class OpenAlDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    device.reset(CreateLoopbackDevice(&why));
    if (!device) GTEST_SKIP() << "no OpenAL loopback device: " << why;
    BufferDesc primaryDesc;
    primaryDesc.flags = bufferflag::kPrimary | bufferflag::kCtrl3D | bufferflag::kCtrlVolume;
    SoundBuffer* p = nullptr;
    ASSERT_EQ(device->CreateSoundBuffer(primaryDesc, &p), kOk);
    primary.reset(p);
    ASSERT_EQ(primary->SetFormat(PcmFormat(2, kPrimaryRate)), kOk);
    ASSERT_EQ(primary->Play(play::kLooping), kOk);
    Listener3D* l = nullptr;
    ASSERT_EQ(primary->GetListener(&l), kOk);
    listener.reset(l);
  }

  Ref<SoundBuffer> Make(std::uint32_t flags, std::uint16_t channels, std::uint32_t rate,
                        std::uint32_t frames) {
    BufferDesc d;
    d.flags = flags;
    d.format = PcmFormat(channels, rate);
    d.bufferBytes = frames * d.format.blockAlign;
    SoundBuffer* b = nullptr;
    EXPECT_EQ(device->CreateSoundBuffer(d, &b), kOk);
    return Ref<SoundBuffer>(b);
  }

  // Writes a sine of `hz` (every channel alike) over `frames` frames from `frame`.
  static void WriteSine(SoundBuffer* b, double hz, std::uint32_t rate, std::uint32_t frame,
                        std::uint32_t frames) {
    BufferDesc caps;
    ASSERT_EQ(b->GetCaps(&caps), kOk);
    const std::uint32_t channels = caps.format.channels;
    void *p1 = nullptr, *p2 = nullptr;
    std::uint32_t n1 = 0, n2 = 0;
    ASSERT_EQ(b->Lock(frame * channels * 2, frames * channels * 2, &p1, &n1, &p2, &n2), kOk);
    std::vector<std::int16_t> s(static_cast<std::size_t>(frames) * channels);
    for (std::uint32_t i = 0; i < frames; ++i) {
      const auto v = static_cast<std::int16_t>(
          std::lround(kAmplitude * std::sin(2.0 * kPi * hz * (frame + i) / rate)));
      for (std::uint32_t c = 0; c < channels; ++c) s[i * channels + c] = v;
    }
    std::memcpy(p1, s.data(), n1);
    if (p2) std::memcpy(p2, reinterpret_cast<const std::uint8_t*>(s.data()) + n1, n2);
    ASSERT_EQ(b->Unlock(p1, n1, p2, n2), kOk);
  }

  std::vector<std::int16_t> Render(std::uint32_t frames) {
    std::vector<std::int16_t> out(static_cast<std::size_t>(frames) * 2);
    EXPECT_EQ(device->RenderFrames(frames, out.data()), kOk);
    return out;
  }

  // A dry listener: no room reverb, so levels are the direct sound's alone.
  void DryRoom() {
    if (!device->EaxAvailable()) return;
    Ref<SoundBuffer> any = Make(k3DFlags, 1, 22050, 64);
    PropertySet* ps = nullptr;
    ASSERT_EQ(any->GetPropertySet(&ps), kOk);
    const std::int32_t silent = -10000;
    EXPECT_EQ(ps->Set(kEaxListenerSet, eaxprop::kRoom, &silent, 4), kOk);
    ps->Release();
  }

  Ref<OpenAlDevice> device;
  Ref<SoundBuffer> primary;
  Ref<Listener3D> listener;
};

// Nothing plays yet: the first frames are silence (what the device measured at its open is
// not among them), at most the output's dither.
TEST_F(OpenAlDeviceTest, AFreshDeviceRendersSilence) {
  const std::vector<std::int16_t> out = Render(2048);
  int loudest = 0;
  for (std::int16_t v : out) loudest = std::max(loudest, std::abs(int(v)));
  EXPECT_LE(loudest, 2);
}

TEST_F(OpenAlDeviceTest, SineComesOutAtItsFrequencyAndLevel) {
  for (std::int32_t volume : {0, -600, -2000}) {
    SCOPED_TRACE(::testing::Message() << "volume " << volume);
    // One second of a 441 Hz sine at 22,050 Hz: the ring loops without a seam.
    auto b = Make(k2DFlags, 1, 22050, 22050);
    WriteSine(b.get(), 441.0, 22050, 0, 22050);
    ASSERT_EQ(b->SetVolume(volume), kOk);
    ASSERT_EQ(b->Play(play::kLooping), kOk);
    const Rendered r = Split(Render(22050), 2205, 22050);
    EXPECT_NEAR(Frequency(r.left, kPrimaryRate), 441.0, 4.41);
    EXPECT_NEAR(Frequency(r.right, kPrimaryRate), 441.0, 4.41);
    EXPECT_NEAR(LevelDb(r.left), volume / 100.0, 1.0);
    EXPECT_NEAR(LevelDb(r.right), volume / 100.0, 1.0);
    ASSERT_EQ(b->Stop(), kOk);
  }
}

TEST_F(OpenAlDeviceTest, DoubledFrequencyDoublesThePitch) {
  auto b = Make(k2DFlags, 2, 22050, 22050);
  WriteSine(b.get(), 441.0, 22050, 0, 22050);
  ASSERT_EQ(b->SetFrequency(44100), kOk);
  ASSERT_EQ(b->Play(play::kLooping), kOk);
  const Rendered r = Split(Render(22050), 2205, 22050);
  EXPECT_NEAR(Frequency(r.left, kPrimaryRate), 882.0, 8.82);
  EXPECT_NEAR(LevelDb(r.left), 0.0, 1.0);
}

TEST_F(OpenAlDeviceTest, PanAttenuatesTheOtherChannel) {
  struct Case {
    std::int32_t pan;
    double leftDb, rightDb;
  } cases[] = {{-3000, 0.0, -30.0}, {2000, -20.0, 0.0}, {-10000, 0.0, -100.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "pan " << c.pan);
    auto b = Make(k2DFlags, 1, 22050, 22050);
    WriteSine(b.get(), 441.0, 22050, 0, 22050);
    ASSERT_EQ(b->SetPan(c.pan), kOk);
    ASSERT_EQ(b->Play(play::kLooping), kOk);
    const Rendered r = Split(Render(11025), 2205, 11025);
    EXPECT_NEAR(LevelDb(r.left), c.leftDb, c.leftDb < -90 ? 30.0 : 1.0);
    if (c.rightDb < -90.0) {
      EXPECT_LT(LevelDb(r.right), -80.0);
    } else {
      EXPECT_NEAR(LevelDb(r.right), c.rightDb, 1.0);
    }
    ASSERT_EQ(b->Stop(), kOk);
  }
}

TEST_F(OpenAlDeviceTest, PanGivenWhilePlayingIsHeard) {
  // Mono and stereo buffers that start centred, then are panned while playing: the new pan
  // is heard once the lead has played, and the centred part before it at full level.
  for (std::uint16_t channels : {1, 2}) {
    SCOPED_TRACE(::testing::Message() << channels << " channel(s)");
    auto b = Make(k2DFlags, channels, 22050, 22050);
    WriteSine(b.get(), 441.0, 22050, 0, 22050);
    ASSERT_EQ(b->Play(play::kLooping), kOk);
    const Rendered centred = Split(Render(8820), 2205, 8820);
    EXPECT_NEAR(LevelDb(centred.left), 0.0, 1.0);
    EXPECT_NEAR(LevelDb(centred.right), 0.0, 1.0);
    ASSERT_EQ(b->SetPan(-3000), kOk);
    const Rendered panned = Split(Render(13230), 8820, 13230);
    EXPECT_NEAR(LevelDb(panned.left), 0.0, 1.0);
    EXPECT_NEAR(LevelDb(panned.right), -30.0, 1.0);
    EXPECT_NEAR(Frequency(panned.left, kPrimaryRate), 441.0, 4.41);
    ASSERT_EQ(b->Stop(), kOk);
  }
}

TEST_F(OpenAlDeviceTest, ABufferMadeAfterOthersWentPlaysAsAFreshOne) {
  DryRoom();
  // The level, channel by channel, and pitch of a centred 2D and a 3D buffer in front.
  auto heard = [this](std::uint32_t flags) {
    auto b = Make(flags, 1, 22050, 22050);
    WriteSine(b.get(), 441.0, 22050, 0, 22050);
    if (flags & bufferflag::kCtrl3D) {
      Buffer3D* raw = nullptr;
      EXPECT_EQ(b->Get3DBuffer(&raw), kOk);
      Ref<Buffer3D> b3(raw);
      EXPECT_EQ(b3->SetPosition({0.0f, 0.0f, 1.0f}, Apply::kImmediate), kOk);
    }
    EXPECT_EQ(b->Play(play::kLooping), kOk);
    const Rendered r = Split(Render(8820), 2205, 8820);
    return std::vector<double>{LevelDb(r.left), LevelDb(r.right), Frequency(r.left, kPrimaryRate)};
  };
  const std::vector<double> fresh2D = heard(k2DFlags), fresh3D = heard(k3DFlags);
  {
    // Buffers of both kinds with everything changed, played and destroyed.
    auto flat = Make(k2DFlags, 1, 22050, 22050);
    auto placed = Make(k3DFlags, 1, 22050, 22050);
    for (SoundBuffer* b : {flat.get(), placed.get()}) {
      WriteSine(b, 441.0, 22050, 0, 22050);
      ASSERT_EQ(b->SetVolume(-2000), kOk);
      ASSERT_EQ(b->SetFrequency(44100), kOk);
      ASSERT_EQ(b->Play(play::kLooping), kOk);
    }
    ASSERT_EQ(flat->SetPan(8000), kOk);
    Buffer3D* raw = nullptr;
    ASSERT_EQ(placed->Get3DBuffer(&raw), kOk);
    Ref<Buffer3D> b3(raw);
    Buffer3DParams p;
    p.position = {-3.0f, 0.0f, 0.5f};
    p.coneOrientation = {0.0f, 0.0f, 1.0f};
    p.insideConeAngle = 30;
    p.outsideConeAngle = 60;
    p.coneOutsideVolume = -3000;
    p.minDistance = 0.5f;
    ASSERT_EQ(b3->SetAllParameters(p, Apply::kImmediate), kOk);
    if (device->EaxAvailable()) {
      PropertySet* ps = nullptr;
      ASSERT_EQ(placed->GetPropertySet(&ps), kOk);
      EaxBufferProperties occluded = EaxBufferDefaults();
      occluded.occlusion = -5000;
      EXPECT_EQ(ps->Set(kEaxBufferSet, eaxprop::kAllParameters, &occluded, sizeof occluded), kOk);
      ps->Release();
    }
    Render(4410);
  }
  const std::vector<double> again2D = heard(k2DFlags), again3D = heard(k3DFlags);
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(again2D[i], fresh2D[i], 0.05) << "2D, measure " << i;
    EXPECT_NEAR(again3D[i], fresh3D[i], 0.05) << "3D, measure " << i;
  }
}

TEST_F(OpenAlDeviceTest, ThreeDSourceIsPlacedAndFadesWithDistance) {
  DryRoom();
  ListenerParams l;
  l.distanceFactor = 0.01f;  // centimetres
  ASSERT_EQ(listener->SetAllParameters(l, Apply::kImmediate), kOk);
  auto b = Make(k3DFlags, 1, 22050, 22050);
  WriteSine(b.get(), 441.0, 22050, 0, 22050);
  Buffer3D* raw = nullptr;
  ASSERT_EQ(b->Get3DBuffer(&raw), kOk);
  Ref<Buffer3D> b3(raw);
  Buffer3DParams p;
  p.minDistance = 100.0f;
  p.maxDistance = 100000.0f;
  p.position = {500.0f, 0.0f, 0.0f};  // to the listener's right
  ASSERT_EQ(b3->SetAllParameters(p, Apply::kDeferred), kOk);
  ASSERT_EQ(listener->CommitDeferredSettings(), kOk);
  ASSERT_EQ(b->Play(play::kLooping), kOk);
  const Rendered near = Split(Render(11025), 4410, 11025);
  EXPECT_GT(LevelDb(near.right), LevelDb(near.left) + 10.0);
  // Five times the minimum distance: a fifth of the level (inverse distance, clamped below
  // the minimum), all of it on the right.
  EXPECT_NEAR(LevelDb(near.right), -13.98, 1.0);
  EXPECT_NEAR(Frequency(near.right, kPrimaryRate), 441.0, 4.41);

  // Twice the distance: the inverse-distance law halves the level (6 dB).
  ASSERT_EQ(b3->SetPosition({1000.0f, 0.0f, 0.0f}, Apply::kImmediate), kOk);
  const Rendered far = Split(Render(11025), 4410, 11025);
  EXPECT_NEAR(LevelDb(far.right), LevelDb(near.right) - 6.02, 1.0);

  // Turned round (facing -z), the same place is on the listener's left.
  ASSERT_EQ(listener->SetOrientation({0, 0, -1}, {0, 1, 0}, Apply::kImmediate), kOk);
  const Rendered turned = Split(Render(11025), 4410, 11025);
  EXPECT_GT(LevelDb(turned.left), LevelDb(turned.right) + 10.0);

  // Beyond the maximum distance a buffer made to mute there is silent.
  ASSERT_EQ(b3->SetMaxDistance(800.0f, Apply::kImmediate), kOk);
  const Rendered muted = Split(Render(11025), 4410, 11025);
  EXPECT_LT(LevelDb(muted.left), -80.0);
}

// A 0.2 s burst in front of the listener in a room; returns the level of the 0.3 s that
// follow its end (after 0.1 s of grace).
double TailDb(OpenAlDevice* device, Listener3D* listener, const EaxListenerProperties& room,
              std::vector<std::int16_t>* all) {
  BufferDesc d;
  d.flags = k3DFlags;
  d.format = PcmFormat(1, 22050);
  d.bufferBytes = 4410 * 2;
  SoundBuffer* raw = nullptr;
  EXPECT_EQ(device->CreateSoundBuffer(d, &raw), kOk);
  Ref<SoundBuffer> b(raw);
  void *p1 = nullptr, *p2 = nullptr;
  std::uint32_t n1 = 0, n2 = 0;
  EXPECT_EQ(b->Lock(0, d.bufferBytes, &p1, &n1, &p2, &n2), kOk);
  auto* s = static_cast<std::int16_t*>(p1);
  for (std::uint32_t i = 0; i < 4410; ++i) {
    s[i] = static_cast<std::int16_t>(std::lround(kAmplitude * std::sin(2.0 * kPi * 441.0 * i /
                                                                        22050.0)));
  }
  EXPECT_EQ(b->Unlock(p1, n1, p2, n2), kOk);
  PropertySet* ps = nullptr;
  EXPECT_EQ(b->GetPropertySet(&ps), kOk);
  EXPECT_EQ(ps->Set(kEaxListenerSet, eaxprop::kAllParameters, &room, sizeof room), kOk);
  ps->Release();
  Buffer3D* b3 = nullptr;
  EXPECT_EQ(b->Get3DBuffer(&b3), kOk);
  EXPECT_EQ(b3->SetPosition({0.0f, 0.0f, 2.0f}, Apply::kImmediate), kOk);
  b3->Release();
  (void)listener;
  EXPECT_EQ(b->Play(0), kOk);
  std::vector<std::int16_t> out(static_cast<std::size_t>(kPrimaryRate) * 2);
  EXPECT_EQ(device->RenderFrames(kPrimaryRate, out.data()), kOk);
  std::uint32_t status = 0;
  EXPECT_EQ(b->GetStatus(&status), kOk);
  EXPECT_EQ(status & status::kPlaying, 0u) << "a one-shot buffer stops at its end";
  if (all) *all = out;
  const Rendered tail = Split(out, 13230, 26460);
  return std::max(LevelDb(tail.left), LevelDb(tail.right));
}

EaxListenerProperties LargeRoom() {
  EaxListenerProperties r = EaxListenerDefaults();
  r.environmentSize = 100.0f;
  r.room = 0;
  r.roomHF = 0;
  r.decayTime = 8.0f;
  r.reverb = 1000;
  r.reverbDelay = 0.05f;
  return r;
}

TEST_F(OpenAlDeviceTest, LargeRoomLeavesATailADryRoomDoesNot) {
  if (!device->EaxAvailable()) GTEST_SKIP() << "this OpenAL has no EAX-reverb effect";
  EaxListenerProperties dry = LargeRoom();
  dry.room = -10000;
  const double wet = TailDb(device.get(), listener.get(), LargeRoom(), nullptr);
  const double none = TailDb(device.get(), listener.get(), dry, nullptr);
  EXPECT_GT(wet, -40.0);
  EXPECT_LT(none, -80.0);
}

TEST_F(OpenAlDeviceTest, TheRoomOutlivesItsLastSourceAndComesBackWithTheNext) {
  if (!device->EaxAvailable()) GTEST_SKIP() << "this OpenAL has no EAX-reverb effect";
  {
    // A 0.2 s burst in front of the listener, its buffer destroyed as soon as it has played:
    // the room still rings after it.
    auto b = Make(k3DFlags, 1, 22050, 4410);
    WriteSine(b.get(), 441.0, 22050, 0, 4410);
    PropertySet* ps = nullptr;
    ASSERT_EQ(b->GetPropertySet(&ps), kOk);
    const EaxListenerProperties room = LargeRoom();
    EXPECT_EQ(ps->Set(kEaxListenerSet, eaxprop::kAllParameters, &room, sizeof room), kOk);
    ps->Release();
    Buffer3D* raw = nullptr;
    ASSERT_EQ(b->Get3DBuffer(&raw), kOk);
    Ref<Buffer3D> b3(raw);
    ASSERT_EQ(b3->SetPosition({0.0f, 0.0f, 2.0f}, Apply::kImmediate), kOk);
    ASSERT_EQ(b->Play(0), kOk);
    Render(8820);
  }
  const Rendered tail = Split(Render(17640), 4410, 17640);
  EXPECT_GT(std::max(LevelDb(tail.left), LevelDb(tail.right)), -40.0);
  // Long after the tail has died away, the next 3D buffer is in the room again.
  Render(20 * kPrimaryRate);
  EXPECT_GT(TailDb(device.get(), listener.get(), LargeRoom(), nullptr), -40.0);
}

TEST_F(OpenAlDeviceTest, CursorsFollowWhatWasPlayed) {
  // Half a second at 22,050 Hz, one-shot.
  auto b = Make(k2DFlags, 1, 22050, 11025);
  WriteSine(b.get(), 441.0, 22050, 0, 11025);
  ASSERT_EQ(b->Play(0), kOk);
  Render(4410);  // 0.1 s: 2,205 of the buffer's frames
  std::uint32_t play = 0, write = 0;
  ASSERT_EQ(b->GetCurrentPosition(&play, &write), kOk);
  EXPECT_NEAR(static_cast<double>(play), 4410.0, 8.0);
  EXPECT_GT(write, play);
  EXPECT_LE(write - play, 22050u * 2 / 10) << "the queue runs ahead by a short lead only";

  // Stopped, the cursor stays; played again it goes on from there.
  ASSERT_EQ(b->Stop(), kOk);
  Render(4410);
  std::uint32_t stopped = 0;
  ASSERT_EQ(b->GetCurrentPosition(&stopped, nullptr), kOk);
  EXPECT_EQ(stopped, play);
  ASSERT_EQ(b->Play(0), kOk);
  Render(4410);
  ASSERT_EQ(b->GetCurrentPosition(&play, nullptr), kOk);
  EXPECT_NEAR(static_cast<double>(play), 8820.0, 8.0);

  // Run to the end: stopped, back at 0.
  Render(22050);
  std::uint32_t s = 0;
  ASSERT_EQ(b->GetStatus(&s), kOk);
  EXPECT_EQ(s & status::kPlaying, 0u);
  ASSERT_EQ(b->GetCurrentPosition(&play, nullptr), kOk);
  EXPECT_EQ(play, 0u);

  // Looping, it goes round: 0.6 s into a 0.5 s ring is 0.1 s in.
  ASSERT_EQ(b->Play(play::kLooping), kOk);
  Render(26460);
  ASSERT_EQ(b->GetCurrentPosition(&play, nullptr), kOk);
  EXPECT_NEAR(static_cast<double>(play), 4410.0, 8.0);
  ASSERT_EQ(b->GetStatus(&s), kOk);
  EXPECT_NE(s & status::kPlaying, 0u);
}

TEST_F(OpenAlDeviceTest, HalfRefilledBehindTheCursorIsHeard) {
  // A 0.2 s ring of silence; once the cursor is in the second half, the first half gets a
  // sine, which must be heard when the ring comes round.
  auto b = Make(k2DFlags, 1, 22050, 4410);
  ASSERT_EQ(b->Play(play::kLooping), kOk);
  Render(5292);  // 0.12 s
  std::uint32_t play = 0;
  ASSERT_EQ(b->GetCurrentPosition(&play, nullptr), kOk);
  ASSERT_GE(play, 4410u);
  WriteSine(b.get(), 441.0, 22050, 0, 2205);
  const std::vector<std::int16_t> out = Render(8820);  // to 0.32 s
  // 0.2 s … 0.3 s of the run is the refilled half: frames 3528 … 7938 of this render.
  const Rendered heard = Split(out, 3528 + 441, 7938 - 441);
  EXPECT_NEAR(LevelDb(heard.left), 0.0, 1.0);
  const Rendered before = Split(out, 0, 3528 - 441);
  EXPECT_LT(LevelDb(before.left), -80.0);
}

TEST_F(OpenAlDeviceTest, TheSameCallsRenderTheSameSamples) {
  if (!device->EaxAvailable()) GTEST_SKIP() << "this OpenAL has no EAX-reverb effect";
  auto run = [](OpenAlDevice* d, Listener3D* l) {
    std::vector<std::int16_t> out;
    TailDb(d, l, LargeRoom(), &out);
    return out;
  };
  const std::vector<std::int16_t> first = run(device.get(), listener.get());
  listener.reset();
  primary.reset();
  device.reset();
  std::string why;
  device.reset(CreateLoopbackDevice(&why));
  ASSERT_NE(device, nullptr) << why;
  const std::vector<std::int16_t> second = run(device.get(), nullptr);
  ASSERT_EQ(first.size(), second.size());
  EXPECT_TRUE(first == second);
  double energy = 0.0;
  for (std::int16_t s : first) energy += std::abs(s);
  EXPECT_GT(energy, 0.0);
}

TEST_F(OpenAlDeviceTest, SourceBlockOccludesTheDirectSound) {
  if (!device->EaxAvailable()) GTEST_SKIP() << "this OpenAL has no EAX-reverb effect";
  DryRoom();
  auto b = Make(k3DFlags, 1, 22050, 22050);
  WriteSine(b.get(), 441.0, 22050, 0, 22050);
  Buffer3D* raw = nullptr;
  ASSERT_EQ(b->Get3DBuffer(&raw), kOk);
  Ref<Buffer3D> b3(raw);
  ASSERT_EQ(b3->SetPosition({0.0f, 0.0f, 1.0f}, Apply::kImmediate), kOk);
  ASSERT_EQ(b->Play(play::kLooping), kOk);
  const double open = LevelDb(Split(Render(11025), 4410, 11025).left);
  PropertySet* ps = nullptr;
  ASSERT_EQ(b->GetPropertySet(&ps), kOk);
  EaxBufferProperties source = EaxBufferDefaults();
  source.occlusion = -4500;
  source.occlusionLFRatio = 1.0f;
  ASSERT_EQ(ps->Set(kEaxBufferSet, eaxprop::kAllParameters, &source, sizeof source), kOk);
  ps->Release();
  const double occluded = LevelDb(Split(Render(11025), 4410, 11025).left);
  EXPECT_NEAR(occluded, open - 45.0, 3.0);
}

TEST(DSoundDefaultOutputTest, WithoutADeviceTheGameRunsSilentAndSaysSoOnce) {
  ::testing::internal::CaptureStderr();
  Device* first = OpenDefaultOutput();
  Device* second = OpenDefaultOutput();
  const std::string log = ::testing::internal::GetCapturedStderr();
  if (first || second) {
    if (first) first->Release();
    if (second) second->Release();
    GTEST_SKIP() << "this machine has a sound output device";
  }
  std::size_t said = 0;
  for (std::size_t at = log.find("runs silent"); at != std::string::npos;
       at = log.find("runs silent", at + 1)) {
    ++said;
  }
  EXPECT_EQ(said, 1u) << log;
}

TEST(DSoundFactoryTest, MakesTheLoopbackDeviceByName) {
  std::string why;
  Device* d = CreateDevice("loopback", &why);
  if (!d) GTEST_SKIP() << "no OpenAL loopback device: " << why;
  Caps caps;
  EXPECT_EQ(d->GetCaps(&caps), kOk);
  EXPECT_GE(caps.maxHw3DBuffers, 128u) << "OpenAL Soft offers 256 sources";
  d->Release();
}

}  // namespace
}  // namespace vq::dsound
