// The DieselPower back-end on the null sound device: what its voices and listener ask of the
// library, seen on the device below it.
#include "engine/audio/synth/_wintel/dieselpower/ZSynthDP.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/basic/ZLog.h"
#include "engine/audio/synth/ZSynthChannel.h"
#include "tests/engine/audio/synth/SoundBank.h"
#include "engine/audio/synth/_wintel/dieselpower/ZSoundBufferDP.h"
#include "engine/audio/synth/_wintel/dieselpower/ZSoundListenerDP.h"
#include "platform/dsound/null/NullDevice.h"
#include "tests/engine/audio/synth/_wintel/NullDeviceRig.h"
#include "tests/support/VqTestSupport.h"

namespace vq {
namespace {

// The first sound added to an empty bank lands here. Load checks it, since PlayOf names the sound
// by this offset.
constexpr std::uint32_t kHeaderAt = 52;
constexpr std::int32_t kDataAt = 64;

// The 4,400 bytes of data matter to the lock test, which measures its regions against that size.
ZSoundHeader Pcm(std::int32_t channels, std::int32_t rate = 22050) {
  return test::PcmHeader(kDataAt, 4400, rate, channels);
}

// Only the two 3D kinds get the 3D opcode here; a positioned play has to set its own afterwards.
// The distances are in the engine's units, a hundred to the metre, so they reach the device as 1
// and 100 metres.
ZPlayCommand PlayOf(std::int32_t kind) {
  ZPlayCommand cmd;
  cmd.opcode = kind == synthrec::kKind3D || kind == synthrec::kKind3DPanned ? SYNTHCMD_PLAY3D : SYNTHCMD_PLAY;
  cmd.flags = synthrec::kPlayStartRequest;
  cmd.instanceId = 5;
  cmd.headerOffset = kHeaderAt;
  cmd.kind = kind;
  cmd.volume = 100;
  cmd.minDistance = 100;
  cmd.maxDistance = 10000;
  cmd.coneOrientation[2] = 1;
  return cmd;
}

// The rows are front (+z), top (+y) and right (+x), in that order; the placement test reads the
// same three axes back.
ZListenerCommand ListenerAt(float x, float y, float z) {
  ZListenerCommand l;
  const float rows[9] = {0, 0, 1, 0, 1, 0, 1, 0, 0};
  std::memcpy(l.orientation, rows, sizeof rows);
  l.position[0] = x, l.position[1] = y, l.position[2] = z;
  return l;
}

// A synthesiser started on the null device with a one-sound header bank.
struct StartedSynth {
  // Members are destroyed in reverse order, so the synthesiser goes first, while the channel it
  // points to and the rig its opener came from still exist.
  test::NullDeviceRig rig;
  ZSynthChannel channel;
  std::unique_ptr<ZSynthDP> synth;
  explicit StartedSynth(std::uint8_t flushMask = ZSynthDP::kFlushDefault, int voices = 8) {
    // The flush mask is in a static descriptor shared by the synthesisers, not in the object, so
    // it is set before this one is built and started.
    ZSynthDP::DeviceInfo().hardwareOrFlush = flushMask;
    synth = std::make_unique<ZSynthDP>(rig.Opener());
    synth->SetVoiceCount(voices);
    synth->SetChannel(&channel);
    EXPECT_TRUE(synth->Start());
  }
  // Puts the shared mask back after shutdown; otherwise a later test would run with the flushes
  // chosen by this one.
  ~StartedSynth() {
    synth->Shutdown();
    ZSynthDP::DeviceInfo().hardwareOrFlush = ZSynthDP::kFlushDefault;
  }
  // The sample bank is zero-filled and ends exactly where the sound's data ends: 64 + 4,400 =
  // 4,464 bytes for a Pcm header.
  void Load(const ZSoundHeader& h) {
    test::SoundBank bank;
    EXPECT_EQ(bank.Add(h), kHeaderAt);
    synth->SetHeaderBank(bank.bytes);
    synth->SetSampleBank(std::vector<std::uint8_t>(std::size_t(kDataAt + h.encodedSize)));
  }
  ZSoundBufferDP& Voice(int i) { return static_cast<ZSoundBufferDP&>(*synth->GetVoice(i)); }
  // Writes from the start of the command area each time, so a record replaces the previous one,
  // and executes it at once. Update is left to the caller, which lets a test look at a voice
  // between its play command and its start.
  void Send(const ZPlayCommand& play) {
    ZSynthRecordWriter w(channel.GetCommandArea(), synthrec::kCommandAreaSize);
    w.Play(play);
    w.End();
    synth->ExecuteCommands();
  }
  void Send(const ZListenerCommand& listener) {
    ZSynthRecordWriter w(channel.GetCommandArea(), synthrec::kCommandAreaSize);
    w.Listener(listener);
    w.End();
    synth->ExecuteCommands();
  }
  // Reads through the library pointer, so it needs a synthesiser whose Start has succeeded.
  const dieselpower::Library::FlushCounts& Flushes() const { return synth->GetLibrary()->Flushes(); }
};

TEST(DieselPowerSynth, ProbeFillsTheDescriptorAndReleasesTheLibrary) {
  test::NullDeviceRig rig;
  ZSynthDeviceInfo& info = ZSynthDP::DeviceInfo();
  // Values that a probe must not leave behind: each differs from what is expected below, so a
  // field that was not written would show.
  info.maxBuffers = 0;
  info.eaxSupported = 1;
  std::snprintf(info.name, sizeof info.name, "stale");
  std::snprintf(info.displayName, sizeof info.displayName, "stale");
  ZSynthDP synth(rig.Opener());
  ASSERT_TRUE(synth.Probe());
  EXPECT_STREQ(info.name, "DieselPower");
  EXPECT_STREQ(info.displayName, "AM:3D DieselPower");
  EXPECT_EQ(info.maxBuffers, 32);
  EXPECT_EQ(info.eaxSupported, 0);
  EXPECT_EQ(info.hardwareOrFlush, ZSynthDP::kFlushDefault);
  // Probing opens the library only for as long as the questions take. Start has to create it
  // again.
  EXPECT_EQ(synth.GetLibrary(), nullptr);
  EXPECT_FALSE(rig.device->primaryPlaying) << "the library's output is closed again";
}

TEST(DieselPowerSynth, TheLibraryOpensTheDeviceOnTheRenderWindowElseTheSystemWindow) {
  // Only the addresses of these integers matter; they serve as two distinct window handles to
  // compare.
  int renderWindow = 0, systemWindow = 0;
  struct Case {
    void* render;
    void* system;
    void* bound;
  };
  const Case cases[] = {{&renderWindow, &systemWindow, &renderWindow}, {nullptr, &systemWindow, &systemWindow}};
  for (const Case& c : cases) {
    test::NullDeviceRig rig;
    ZSynthChannel channel;
    ZSynthDP synth(rig.Opener());
    synth.SetWindows(c.render, c.system);
    synth.SetChannel(&channel);
    ASSERT_TRUE(synth.Start());
    EXPECT_EQ(rig.device->cooperativeLevel, dsound::coop::kPriority);
    EXPECT_EQ(rig.device->cooperativeWindow, c.bound);
    synth.Shutdown();
  }
}

TEST(DieselPowerSynth, WithoutALibraryThereIsNoDeviceAndTheLogSaysSo) {
  ZSynthChannel channel;
  // An opener that returns null makes library creation fail, and both Probe and Start must report
  // that as false.
  ZSynthDP synth([]() -> dsound::Device* { return nullptr; });
  synth.SetChannel(&channel);
  test::ScopedLogCapture log;
  EXPECT_FALSE(synth.Probe());
  EXPECT_FALSE(synth.Start());
  EXPECT_EQ(synth.GetLibrary(), nullptr);
  EXPECT_TRUE(log.Contains("DieselPower: the sound library could not be created (error 1)"));
}

TEST(DieselPowerSynth, VoiceCountIsCappedAtThirtyTwo) {
  // The request for 100 is reduced to the 32 buffers that the probe reports.
  StartedSynth s(ZSynthDP::kFlushDefault, 100);
  EXPECT_EQ(s.synth->GetVoiceCount(), 32);
}

TEST(DieselPowerVoice, PlayedSoundGetsASourceOfItsFormatAndKind) {
  struct Case {
    ZSoundHeader header;
    std::int32_t kind;
    bool threeD;
    std::uint16_t channels;
    std::uint32_t rate;
  };
  ZSoundHeader adpcm = test::AdpcmHeader(kDataAt, 650, 36);
  adpcm.sampleRate = 32000;
  // Only a mono sound of kind 3D gets a 3D buffer. Panned 3D and positioned sounds use an ordinary
  // one, although their play commands also carry a place.
  const Case cases[] = {
      {Pcm(1), synthrec::kKind3D, true, 1, 22050},
      {Pcm(1, 44100), synthrec::kKind3DPanned, false, 1, 44100},
      {Pcm(1), synthrec::kKindPositioned, false, 1, 22050},
      {Pcm(2), synthrec::kKindPlain, false, 2, 22050},
      {Pcm(2), synthrec::kKind3D, false, 2, 22050},  // a stereo sound is never placed
      {adpcm, synthrec::kKind3D, true, 1, 32000},    // decoded to 16 bits
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.header.channels << " channels, kind " << c.kind << ", tag "
                                      << c.header.formatTag);
    StartedSynth s;
    s.Load(c.header);
    ZPlayCommand play = PlayOf(c.kind);
    // PlayOf would leave the plain play opcode on this kind.
    if (c.kind == synthrec::kKindPositioned) play.opcode = SYNTHCMD_PLAYPOSITIONED;
    s.Send(play);
    ZSoundBufferDP& v = s.Voice(0);
    ASSERT_NE(v.GetSource(), nullptr);
    ASSERT_EQ(s.rig.device->buffers.size(), 1u);
    const dsound::BufferDesc& desc = s.rig.device->buffers[0]->Desc();
    EXPECT_EQ((desc.flags & dsound::bufferflag::kCtrl3D) != 0, c.threeD);
    // The device buffer, the source and the voice must agree on one size, counted in the decoded
    // 16-bit data, even for the ADPCM sound.
    EXPECT_EQ(desc.bufferBytes, v.m_nSize);
    EXPECT_EQ(v.GetSource()->Size(), v.m_nSize);
    EXPECT_EQ(desc.format.channels, c.channels);
    EXPECT_EQ(desc.format.samplesPerSec, c.rate);
    EXPECT_EQ(desc.format.bitsPerSample, 16);
    v.Release();
    EXPECT_TRUE(s.rig.device->buffers.empty()) << "the source is destroyed with the voice";
  }
}

TEST(DieselPowerVoice, PlacementArrivesInMetres) {
  StartedSynth s;
  s.Load(Pcm(1));
  ZPlayCommand play = PlayOf(synthrec::kKind3D);
  // A hundred units make a metre: 300, 170 and -50 become 3, 1.7 and -0.5. The maximum distance
  // would be 10,000 metres and is therefore held at 6,000.
  play.position[0] = 300, play.position[1] = 170, play.position[2] = -50;
  play.minDistance = 250;
  play.maxDistance = 1000000;  // past the library's reach: 6,000 metres
  play.coneOrientation[0] = 1, play.coneOrientation[2] = 0;
  // Outside volume is a linear share of 10,000, so -5,000 leaves half. The device wants hundredths
  // of a decibel: 2000 · log10(0.5) = -602.
  play.coneInside = 90, play.coneOutside = 180, play.coneOutsideVolume = -5000;
  s.Send(play);
  const dsound::Buffer3DParams& p = s.rig.device->buffers.at(0)->params3d;
  EXPECT_FLOAT_EQ(p.position.x, 3.0f);
  EXPECT_FLOAT_EQ(p.position.y, 1.7f);
  EXPECT_FLOAT_EQ(p.position.z, -0.5f);
  EXPECT_FLOAT_EQ(p.minDistance, 2.5f);
  EXPECT_FLOAT_EQ(p.maxDistance, 6000.0f);
  EXPECT_FLOAT_EQ(p.coneOrientation.x, 1.0f);
  EXPECT_EQ(p.insideConeAngle, 90u);
  EXPECT_EQ(p.outsideConeAngle, 180u);
  EXPECT_EQ(p.coneOutsideVolume, -602) << "outside volume −5,000 is a gain of 0.5";

  // The listener is scaled by the same hundred, but its orientation rows are directions and pass
  // unscaled.
  s.Send(ListenerAt(1200, -40, 75));
  const dsound::ListenerParams& l = s.rig.device->listener;
  EXPECT_FLOAT_EQ(l.position.x, 12.0f);
  EXPECT_FLOAT_EQ(l.position.y, -0.4f);
  EXPECT_FLOAT_EQ(l.position.z, 0.75f);
  EXPECT_FLOAT_EQ(l.orientFront.z, 1.0f);
  EXPECT_FLOAT_EQ(l.orientTop.y, 1.0f);
  EXPECT_FLOAT_EQ(s.synth->GetListenerDP()->GetRight()[0], 1.0f);
}

TEST(DieselPowerVoice, EachFlushMaskBitMakesItsOwnFlush) {
  struct Case {
    std::uint8_t mask;
    // Source flushes are cumulative, read after the play command and again after Update has
    // started the voice. The other two are read after the listener command.
    std::uint32_t sourceAfterPlay, sourceAfterStart, listener, library;
  };
  // The default mask is the sum of the single bits: the volume flush makes 1 after the play, the
  // start flush brings it to 2, and the listener command adds one listener and one library flush.
  const Case cases[] = {
      {0, 0, 0, 0, 0},
      {ZSynthDP::kFlushSourceOnStart, 0, 1, 0, 0},
      {ZSynthDP::kFlushLibraryOnListener, 0, 0, 0, 1},  // only the main object, sources never
      {ZSynthDP::kFlushSourceOnVolume, 1, 1, 0, 0},
      {ZSynthDP::kFlushListener, 0, 0, 1, 0},
      {ZSynthDP::kFlushDefault, 1, 2, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.mask));
    StartedSynth s(c.mask);
    s.Load(Pcm(1));
    s.Send(PlayOf(synthrec::kKind3D));
    EXPECT_EQ(s.Flushes().source, c.sourceAfterPlay);
    s.synth->Update();
    ASSERT_TRUE(s.rig.device->buffers.at(0)->playing);
    EXPECT_EQ(s.Flushes().source, c.sourceAfterStart);
    // Moving the listener must not flush a source, so the source count stays where the start left
    // it.
    s.Send(ListenerAt(100, 0, 0));
    EXPECT_EQ(s.Flushes().source, c.sourceAfterStart);
    EXPECT_EQ(s.Flushes().listener, c.listener);
    EXPECT_EQ(s.Flushes().library, c.library);
    // Without any flush the placement waits in the library.
    EXPECT_EQ(s.rig.device->buffers.at(0)->params3d.maxDistance == 100.0f, c.mask != 0);
  }
}

TEST(DieselPowerVoice, VolumePitchAndPanReachTheSource) {
  struct Case {
    float volume;
    std::int32_t pitch, pan;
    std::int32_t millibels;
    std::uint32_t hz;
    std::int32_t devicePan;
  };
  // Volume 50 is a gain of 0.5, or -602, and -1,200 cents halve 22,050 Hz. Pan runs to 10,000
  // either way and lowers the far side: 5,000 leaves it 0.5, so 602, and -2,500 leaves 0.75, so
  // -250. Volume 0 has no logarithm and becomes the device's floor of -10,000.
  const Case cases[] = {
      {50, -1200, 5000, -602, 11025, 602},     // half right is kept, not rounded away
      {100, 1200, -2500, 0, 44100, -250},
      {100, 0, 30000, 0, 22050, 10000},        // past the right: right only
      {0, 0, 0, -10000, 22050, 0},
  };
  StartedSynth s;
  s.Load(Pcm(1));
  s.Send(PlayOf(synthrec::kKindPlain));
  // The pointer is taken once: the plays in the loop carry the same instance number, so they
  // change this voice and its buffer instead of making another.
  dsound::BaseBuffer* b = s.rig.device->buffers.at(0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pan);
    ZPlayCommand play = PlayOf(synthrec::kKindPlain);
    play.volume = c.volume;
    play.pitch = c.pitch;
    play.pan = c.pan;
    s.Send(play);
    EXPECT_EQ(b->volume, c.millibels);
    EXPECT_EQ(b->frequency, c.hz);
    EXPECT_EQ(b->pan, c.devicePan);
  }
}

TEST(DieselPowerVoice, SourceMemoryIsWrittenInOnePartAndStopEndsEvenWithoutASource) {
  StartedSynth s;
  s.Load(Pcm(1));
  s.Send(PlayOf(synthrec::kKind3D));
  ZSoundBufferDP& v = s.Voice(0);
  std::uint8_t *a = nullptr, *b = nullptr;
  // nb starts at 1 so that the 0 expected afterwards proves it was written.
  std::uint32_t na = 0, nb = 1;
  // 2,200 + 2,200 ends exactly at the 4,400 bytes of the source, the largest region allowed from
  // this offset.
  ASSERT_TRUE(v.LockBuffer(2200, 2200, a, na, b, nb));
  EXPECT_EQ(a, v.GetSource()->Memory() + 2200);
  EXPECT_EQ(na, 2200u);
  EXPECT_EQ(b, nullptr);
  EXPECT_EQ(nb, 0u);
  EXPECT_FALSE(v.LockBuffer(2200, 2202, a, na, b, nb)) << "a region past the end would wrap";
  EXPECT_FALSE(v.LockBuffer(4402, 0, a, na, b, nb));

  // This voice is built directly, outside the synthesiser's own set, and never gets a source. The
  // playing flag is set by hand, and Stop must still clear it and the instance number, or the
  // voice would stay taken.
  ZSoundBufferDP bare(s.synth.get(), 1);
  ZPlayCommand play = PlayOf(synthrec::kKindPlain);
  play.instanceId = 9;
  bare.ApplyCommand(play);
  bare.m_bPlaying = true;
  bare.Stop();
  EXPECT_EQ(bare.m_nInstanceId, 0u);
  EXPECT_FALSE(bare.m_bPlaying);
}

}  // namespace
}  // namespace vq
