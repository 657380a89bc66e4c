/*
 * Drives the DirectSound synthesiser on a scripted null device and reads back what reached its
 * buffers, 3D listener and room reverb. A test usually writes records into the channel's command
 * area, ends them and calls ExecuteCommands(); some tests skip the records and work one voice
 * directly through Prepare(), ApplyCommand() and Start(). DeviceInfo() is shared by all
 * synthesisers, so a throwaway one probes first where the device's abilities matter, and the one
 * under test is then started on the same rig. Streamed playback moves on through Update() and
 * AdvanceFrames(). The last test covers the error text alone.
 */
#include "engine/audio/synth/_wintel/directsound/ZSynthDS.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/basic/ZByteOrder.h"
#include "common/basic/ZLog.h"
#include "engine/audio/synth/ZSynthChannel.h"
#include "engine/audio/synth/_wintel/directsound/ZDirectSoundError.h"
#include "engine/audio/synth/_wintel/directsound/ZEaxListener.h"
#include "engine/audio/synth/_wintel/directsound/ZEaxProperties.h"
#include "engine/audio/synth/_wintel/directsound/ZEaxSource.h"
#include "engine/audio/synth/_wintel/directsound/ZSoundListenerDS.h"
#include "engine/audio/synth/_wintel/directsound/_ZSoundBufferDS.h"
#include "platform/dsound/null/NullDevice.h"
#include "tests/engine/audio/synth/SoundBank.h"
#include "tests/engine/audio/synth/_wintel/NullDeviceRig.h"
#include "tests/support/VqTestSupport.h"
#include "tools/vqtool/sound/VqMemoryStreamer.h"

namespace vq {
namespace {

// The default 4,400 bytes are 2,200 mono 16-bit frames, a tenth of a second at 22,050 Hz. The data
// offset of 64 is why the tests that play this sound supply a sample bank of 64 + 4400 bytes.
ZSoundHeader Pcm(std::int32_t channels, std::int32_t bytes = 4400) {
  ZSoundHeader h;
  h.formatTag = ZSoundHeader::kFormatPcm;
  h.sampleRate = 22050;
  h.bitsPerSample = 16;
  h.channels = channels;
  h.decodedSize = h.encodedSize = bytes;
  h.dataOffset = 64;
  return h;
}

// Scripts the null device's voice counts row by row and reads what Probe() leaves in the shared
// device info. Hardware voices win when there are any and stop counting at 128. Software voices
// are counted next, and a device offering neither is still given 64 buffers.
TEST(DirectSoundProbe, CountsVoicesAndTestsEax) {
  struct Case {
    std::uint32_t hardware, software;
    bool eax, eaxAllowed;
    int maxBuffers;
    const char* display;
    int eaxSupported;
  };
  const Case cases[] = {
      {128, 0, true, true, 128, "Direct Sound", 1},
      {300, 0, true, true, 128, "Direct Sound", 1},   // no more than 128 are counted
      {20, 0, true, true, 20, "Direct Sound", 1},
      {128, 0, false, true, 128, "Direct Sound", 0},  // no property sets
      {128, 0, true, false, 128, "Direct Sound", 0},  // EAX not allowed by the user's settings
      {0, 0, true, true, 64, "Direct Sound (SW)", 0}, // software voices, without EAX
      {0, 10, true, true, 10, "Direct Sound (SW)", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.hardware) + " hardware, " + std::to_string(c.software) + " software");
    test::NullDeviceRig rig;
    rig.script->hardwareVoices = c.hardware;
    rig.script->softwareVoices = c.software;
    rig.script->eax = c.eax;
    // This is a reference to the shared record, not a copy: eaxAllowed is an input that has to be
    // set before Probe(), and the other fields are read through the same reference afterwards.
    ZSynthDeviceInfo& info = ZSynthDS::DeviceInfo();
    info.eaxAllowed = c.eaxAllowed;
    test::ScopedLogCapture log;
    ZSynthDS synth(rig.Opener());
    ASSERT_TRUE(synth.Probe());
    EXPECT_EQ(info.maxBuffers, c.maxBuffers);
    EXPECT_STREQ(info.name, "DirectSound");
    EXPECT_STREQ(info.displayName, c.display);
    EXPECT_EQ(info.hardwareOrFlush, c.hardware ? 1 : 0);
    EXPECT_EQ(info.eaxSupported, c.eaxSupported);
    EXPECT_EQ(synth.GetDevice(), nullptr);  // the probe closes the device again
    // Running out of voices is what the count is for, not a failure to report.
    EXPECT_FALSE(log.Contains("create buffer failed"));
    // The record outlives this test, and one row turns EAX off, so the setting is put back for
    // whatever probes next.
    info.eaxAllowed = 1;
  }
  // An opener that yields no device makes the probe fail and log the reason, rather than go on
  // with a null pointer.
  ZSynthDS none([]() -> dsound::Device* { return nullptr; });
  test::ScopedLogCapture log;
  EXPECT_FALSE(none.Probe());
  EXPECT_TRUE(log.Contains("Create DS-Object failed"));
}

TEST(DirectSoundDevice, IsBoundToTheRenderWindowElseTheSystemWindow) {
  // These two are never read as numbers; their addresses serve as distinct window handles.
  int renderWindow = 0, systemWindow = 0;
  struct Case {
    void* render;
    void* system;
    void* bound;
  };
  const Case cases[] = {{&renderWindow, &systemWindow, &renderWindow},
                        {nullptr, &systemWindow, &systemWindow},
                        {nullptr, nullptr, nullptr}};
  for (const Case& c : cases) {
    test::NullDeviceRig rig;
    ZSynthChannel channel;
    ZSynthDS synth(rig.Opener());
    synth.SetWindows(c.render, c.system);
    EXPECT_EQ(synth.GetWindowHandle(), c.bound);
    synth.SetChannel(&channel);
    // Starts the field on a handle that no row expects. Without it the last row, with neither
    // window, could pass just because the field was null from the beginning; this way Start() has
    // to have written the null.
    rig.device->cooperativeWindow = &rig;
    ASSERT_TRUE(synth.Start());
    EXPECT_EQ(rig.device->cooperativeLevel, dsound::coop::kPriority);
    EXPECT_EQ(rig.device->cooperativeWindow, c.bound);
    synth.Shutdown();
  }
}

// The device a started synthesiser holds is the one lent out; none is once it shuts down, or
// after a probe has closed the device it tried.
TEST(DirectSoundDevice, IsLentOutWhileTheSynthesiserHoldsIt) {
  test::NullDeviceRig rig;
  ZSynthChannel channel;
  ZSynthDS synth(rig.Opener());
  synth.SetChannel(&channel);
  // Publishing happens in Start(): a constructed synthesiser with a channel set has nothing to
  // lend yet.
  EXPECT_EQ(ZSynthDS::PublishedDevice(), nullptr);
  ASSERT_TRUE(synth.Start());
  ASSERT_NE(synth.GetDevice(), nullptr);
  EXPECT_EQ(ZSynthDS::PublishedDevice(), synth.GetDevice());
  synth.Shutdown();
  EXPECT_EQ(ZSynthDS::PublishedDevice(), nullptr);

  // Probe() also opens a device through the same opener, so this makes sure that path leaves no
  // pointer behind once the device is closed.
  ZSynthDS probe(rig.Opener());
  EXPECT_TRUE(probe.Probe());
  EXPECT_EQ(ZSynthDS::PublishedDevice(), nullptr) << "a probe's device, closed again, is not lent out";
}

// A synthesiser started on the null device, with its command and reply areas.
struct StartedSynth {
  test::NullDeviceRig rig;
  ZSynthChannel channel;
  std::unique_ptr<ZSynthDS> synth;
  // The probe runs on its own synthesiser, which fills in the shared device info and closes its
  // device before the real one starts. Passing hardware as 0 both scripts a device without
  // hardware voices and turns hardware use off, so the two cannot disagree.
  explicit StartedSynth(bool eax = false, std::uint32_t hardware = 64) {
    rig.script->hardwareVoices = hardware;
    rig.script->eax = eax;
    ZSynthDS probe(rig.Opener());
    EXPECT_TRUE(probe.Probe());
    synth = std::make_unique<ZSynthDS>(rig.Opener());
    synth->SetVoiceCount(8);
    synth->SetEaxRequested(eax);
    synth->SetUseHardware(hardware > 0);
    synth->SetChannel(&channel);
    EXPECT_TRUE(synth->Start());
  }
  // Shutdown comes before any member is destroyed. The members then go in reverse order,
  // synthesiser first, so the channel and the device rig outlive the object that points at them.
  ~StartedSynth() { synth->Shutdown(); }
  // The cast is unchecked and relies on this synthesiser creating its voices as _ZSoundBufferDS.
  // The index has to stay below the 8 voices asked for in the constructor.
  _ZSoundBufferDS& Voice(int i) { return static_cast<_ZSoundBufferDS&>(*synth->GetVoice(i)); }
  // Each call makes a new writer over the whole command area, so a batch has to be ended and
  // executed before the next writer is made.
  ZSynthRecordWriter Writer() { return ZSynthRecordWriter(channel.GetCommandArea(), synthrec::kCommandAreaSize); }
  // Applies settings that were written as deferred, which the device holds back until its listener
  // commits them. GetListener() hands out a reference, hence the Release(). A failed assertion
  // here returns from this helper only; the calling test carries on.
  void Commit() {
    dsound::Listener3D* l = nullptr;
    ASSERT_TRUE(dsound::Succeeded(synth->GetPrimaryBuffer()->GetListener(&l)));
    l->CommitDeferredSettings();
    l->Release();
  }
};

// Prepare() picks the buffer's control flags from the channel count, the requested kind and the
// hardware setting, and GetCaps() shows what was picked. In these rows a buffer has either 3D
// control or pan control, not both, and only the 3D ones are muted at their maximum distance.
TEST(DirectSoundVoice, BufferControlsFollowTheSoundAndKind) {
  struct Case {
    std::int32_t channels, kind;
    bool hardware;
    std::uint32_t flags;
  };
  using namespace dsound::bufferflag;
  constexpr std::uint32_t common = kCtrlVolume | kCtrlFrequency | kGetCurrentPosition2;
  const Case cases[] = {
      {1, synthrec::kKind3D, true, common | kLocHardware | kCtrl3D | kMute3DAtMaxDistance},
      {1, synthrec::kKind3D, false, common | kCtrl3D | kMute3DAtMaxDistance},
      {2, synthrec::kKind3D, true, common | kLocHardware | kCtrlPan},  // stereo: never 3D
      {1, synthrec::kKind3DPanned, true, common | kLocHardware | kCtrlPan},
      {1, synthrec::kKindPositioned, false, common | kCtrlPan},
      {2, synthrec::kKindPlain, false, common | kCtrlPan},
  };
  StartedSynth s;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.channels) + " channels, kind " + std::to_string(c.kind));
    // The hardware setting is changed on a synthesiser that is already running, so it has to take
    // effect at the next Prepare() and not just at Start().
    s.synth->SetUseHardware(c.hardware);
    _ZSoundBufferDS& v = s.Voice(0);
    ASSERT_TRUE(v.Prepare(Pcm(c.channels), 52, c.kind));
    dsound::BufferDesc desc;
    ASSERT_TRUE(dsound::Succeeded(v.GetBuffer()->GetCaps(&desc)));
    EXPECT_EQ(desc.flags, c.flags);
    EXPECT_EQ(desc.bufferBytes, 4400u);
    EXPECT_EQ(v.Get3DBuffer() != nullptr, (c.flags & kCtrl3D) != 0);
    // A stereo sound asked for as 3D is turned into a plain voice, and the stored kind has to say
    // so, since later code would otherwise treat it as having a 3D buffer.
    EXPECT_EQ(v.m_nKind, c.channels == 2 ? synthrec::kKindPlain : c.kind);
    // Gives the buffer back so that the next row builds one with its own flags on the same voice.
    v.Release();
  }
}

TEST(DirectSoundVoice, VolumePitchAndPanReachTheBuffer) {
  struct Case {
    std::uint32_t opcode;
    float volume;
    std::int32_t pitch, pan;
    float attenuationDb, x;
    std::int32_t millibels;
    std::uint32_t hz;
    std::int32_t devicePan;
  };
  // Volume is a percentage turned into hundredths of a decibel: 50 gives 20·log10(0.5) = -6.02 dB,
  // so -602. Pitch is in cents: -1200 is an octave down, 22050 / 2 = 11025 Hz. The extreme rows
  // check the limits: volume within -10000 to 0, frequency within 100 to 100000 Hz, pan within
  // ±10000. In the positioned row the 20 dB of attenuation turns full volume into -2000.
  const Case cases[] = {
      {SYNTHCMD_PLAY, 50, -1200, 20000, 0, 0, -602, 11025, 10000},
      {SYNTHCMD_PLAY, 0.0005f, 1200, -30000, 0, 0, -10000, 44100, -10000},
      {SYNTHCMD_PLAY, 100, 100000, 1234, 0, 0, 0, 100000, 1234},
      {SYNTHCMD_PLAY, 250, -1000000, 0, 0, 0, 0, 100, 0},
      {SYNTHCMD_PLAYPOSITIONED, 100, 0, 0, 20, 1, -2000, 22050, -141},
  };
  StartedSynth s;
  _ZSoundBufferDS& v = s.Voice(0);
  // One plain buffer serves all rows, the positioned one included, because both kinds are created
  // with pan control.
  ASSERT_TRUE(v.Prepare(Pcm(1), 52, synthrec::kKindPlain));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.volume);
    ZPlayCommand cmd;
    cmd.opcode = c.opcode;
    cmd.volume = c.volume;
    cmd.pitch = c.pitch;
    cmd.pan = c.pan;
    cmd.attenuationDb = c.attenuationDb;
    cmd.x = c.x;
    v.ApplyCommand(cmd);
    // The starting values are ones no row expects, so a getter that wrote nothing would fail the
    // checks below.
    std::int32_t mb = 1, pan = 1;
    std::uint32_t hz = 0;
    v.GetBuffer()->GetVolume(&mb);
    v.GetBuffer()->GetFrequency(&hz);
    v.GetBuffer()->GetPan(&pan);
    EXPECT_EQ(mb, c.millibels);
    EXPECT_EQ(hz, c.hz);
    EXPECT_EQ(pan, c.devicePan);
  }
}

// A 3D-panned voice is heard on the side of the listener its sound is on: the listener's rows
// (forward, up, right) come from its last command, and a turned listener hears the sides swap.
TEST(DirectSoundVoice, APannedVoiceIsHeardOnItsSoundsSide) {
  struct Case {
    const char* what;
    float rows[9];
    float x, z;
    std::int32_t devicePan;
  };
  // The side follows from the offset measured along the listener's right row. With right = (1, 0,
  // 0) a sound at x = -300 lies at -300, to the left. Turned round, right = (-1, 0, 0) and the
  // same sound lies at +300, so the pan changes sign.
  const Case cases[] = {
      {"left of a listener facing +z", {0, 0, 1, 0, 1, 0, 1, 0, 0}, -300, 0, -1000},
      {"right of it", {0, 0, 1, 0, 1, 0, 1, 0, 0}, 300, 0, 1000},
      {"ahead of it", {0, 0, 1, 0, 1, 0, 1, 0, 0}, 0, 300, 0},
      {"left of it, for a listener turned round", {0, 0, -1, 0, 1, 0, -1, 0, 0}, -300, 0, 1000},
  };
  StartedSynth s;
  _ZSoundBufferDS& v = s.Voice(0);
  ASSERT_TRUE(v.Prepare(Pcm(1), 52, synthrec::kKind3DPanned));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ZListenerCommand listener;
    std::memcpy(listener.orientation, c.rows, sizeof c.rows);
    ZSynthRecordWriter w = s.Writer();
    w.Listener(listener);
    w.End();
    // The listener has to be executed before the voice's command, because the pan is worked out
    // from the listener's rows when the command is applied.
    s.synth->ExecuteCommands();
    ZPlayCommand cmd;
    cmd.opcode = SYNTHCMD_PLAY3D;
    cmd.kind = synthrec::kKind3DPanned;
    cmd.volume = 90;
    cmd.minDistance = 100;
    cmd.position[0] = c.x, cmd.position[2] = c.z;
    v.ApplyCommand(cmd);
    std::int32_t pan = 1;
    v.GetBuffer()->GetPan(&pan);
    EXPECT_NEAR(pan, c.devicePan, 2);
    // In all four rows the sound is 300 units away with a minimum distance of 100, so the volume
    // is 90 · 100 / 300 = 30, whichever way the listener faces.
    EXPECT_FLOAT_EQ(v.GetVolume(), 30);  // three times the minimum distance away
  }
}

TEST(DirectSoundVoice, AResumedVoiceIsSilentUntilItsNextVolume) {
  StartedSynth s;
  _ZSoundBufferDS& v = s.Voice(0);
  ASSERT_TRUE(v.Prepare(Pcm(1), 52, synthrec::kKindPlain));
  struct Case {
    float volume;
    bool loop;
    std::int32_t resumedAt;  // millibels right after the resume
  };
  // The device's volume is moved off what it holds: to silence, or just above it when it is
  // silent already, so the next volume update is never taken for a repeat.
  const Case cases[] = {{50, false, dsound::kVolumeMin}, {50, true, dsound::kVolumeMin}, {0, true, -9000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.volume) + (c.loop ? " looping" : " once"));
    ZPlayCommand cmd;
    cmd.opcode = SYNTHCMD_PLAY;
    cmd.volume = c.volume;
    cmd.loop = c.loop;
    v.ApplyCommand(cmd);
    // The buffer must be playing before the pause, or the stopped status checked next would prove
    // nothing.
    ASSERT_TRUE(v.Start());
    v.SetPaused(true);
    std::uint32_t status = 0;
    v.GetBuffer()->GetStatus(&status);
    EXPECT_EQ(status & dsound::status::kPlaying, 0u);
    v.SetPaused(false);
    v.GetBuffer()->GetStatus(&status);
    EXPECT_NE(status & dsound::status::kPlaying, 0u);
    // Resuming has to play the buffer again with the looping choice it was started with; a looping
    // sound resumed without it would end after one pass.
    EXPECT_EQ((status & dsound::status::kLooping) != 0, c.loop);
    std::int32_t mb = 0;
    v.GetBuffer()->GetVolume(&mb);
    EXPECT_EQ(mb, c.resumedAt);
    // The next play record brings the voice's own volume back.
    v.ApplyCommand(cmd);
    v.GetBuffer()->GetVolume(&mb);
    EXPECT_EQ(mb, ZSoundBufferWintel::VolumeToMillibels(c.volume));
    // Leaves the buffer stopped, so the next row's playing status comes from its own Start() and
    // resume.
    v.GetBuffer()->Stop();
  }
}

// The DirectSound synthesiser with its stream file in memory, read at once.
class MemoryStreamSynth final : public ZSynthDS {
 public:
  using ZSynthDS::ZSynthDS;
  // Not owned: the streamer belongs to the base class through the pointer returned by
  // CreateStreamer(). It is null until that runs, and must not be used once the synthesiser has
  // let its streamer go.
  tool::MemoryStreamer* streamer = nullptr;

 protected:
  // Keeps the raw pointer before ownership passes to the caller, so the test can fill the file in
  // memory. A streamer that fails to initialise is reported as null, and the member then stays
  // unset.
  std::unique_ptr<ZIOStreamer> CreateStreamer() override {
    auto s = std::make_unique<tool::MemoryStreamer>();
    if (!s->Init(128, 16384)) return nullptr;
    streamer = s.get();
    return s;
  }
  // The size is taken from the memory file at the time of the call, so the test may fill it after
  // Start(). Zero covers the time before a streamer exists.
  std::uint64_t GetStreamFileSize() const override { return streamer ? streamer->file.size() : 0; }
};

TEST(DirectSoundVoice, AGroupMemberStartsInTheHalfItsLeaderWasIn) {
  test::NullDeviceRig rig;
  ZSynthChannel channel;
  MemoryStreamSynth synth(rig.Opener());
  synth.SetVoiceCount(8);
  synth.SetChannel(&channel);
  ASSERT_TRUE(synth.Start());
  constexpr std::int32_t kDataAt = 64;
  test::SoundBank bank;
  const std::uint32_t header = bank.Add(test::StreamedPcmHeader(kDataAt, 400000));
  synth.SetHeaderBank(bank.bytes);
  // The file has to reach past the data offset by the full 400,000 bytes the header declares, or
  // the stream would run short.
  synth.streamer->file.assign(std::size_t(kDataAt) + 400000, 0x22);
  ASSERT_TRUE(synth.streamer->OpenFile("stream"));
  // Sends one batch of play records. As a group they are bracketed by a begin record naming
  // instance 1, the leader, and an end record, all in the same batch.
  const auto send = [&](const std::vector<ZPlayCommand>& plays, bool group) {
    ZSynthRecordWriter w(channel.GetCommandArea(), synthrec::kCommandAreaSize);
    const std::uint32_t ids[1] = {1};
    const std::int32_t hints[1] = {0};
    if (group) w.GroupBegin(ids, hints, 1);
    for (const ZPlayCommand& p : plays) w.Play(p);
    if (group) w.Simple(SYNTHCMD_GROUPEND);
    w.End();
    synth.ExecuteCommands();
  };
  const auto play = [&](std::uint32_t id) {
    ZPlayCommand c;
    c.opcode = SYNTHCMD_PLAY;
    c.flags = synthrec::kPlayStartRequest;
    c.instanceId = id;
    c.headerOffset = header;
    c.priority = 10;
    c.volume = 100;
    return c;
  };
  const auto cursor = [](_ZSoundBufferDS& v) {
    std::uint32_t play = 0;
    v.GetBuffer()->GetCurrentPosition(&play, nullptr);
    return play;
  };

  send({play(1)}, false);
  _ZSoundBufferDS& leader = static_cast<_ZSoundBufferDS&>(*synth.GetVoice(0));
  // The voice starts only after its stream data has been read in, which takes some updates. The
  // limit of 64 turns a voice that never starts into a failed assertion instead of an endless
  // loop.
  for (int t = 0; t < 64 && !leader.m_bPlaying; ++t) synth.Update();
  ASSERT_TRUE(leader.m_bPlaying);
  // At 22,050 Hz mono, one output frame uses up one byte of the buffer, so this value serves both
  // as a byte offset and as a number of output frames to advance.
  const std::uint32_t half = leader.m_nSize / 2;
  EXPECT_EQ(cursor(leader), 0u);
  // Half a buffer and a little more (22,050 Hz mono: two output frames a byte pair), so the
  // leader plays in its second half and refills the first.
  rig.device->AdvanceFrames(half + 200);
  // The voice notices which half is being played during an update, so one is needed after the
  // device has moved on.
  synth.Update();
  ASSERT_EQ(leader.m_nLastHalf, 1);

  // The group begins while the leader is in its second half; the new member shares its stream.
  send({play(1), play(2)}, true);
  _ZSoundBufferDS& member = static_cast<_ZSoundBufferDS&>(*synth.GetVoice(1));
  ASSERT_EQ(member.m_nInstanceId, 2u);
  // Sharing the leader's stream is what makes the starting half matter: a follower starting in the
  // wrong half would play the shared data out of step with its leader.
  ASSERT_EQ(member.GetStream(), leader.GetStream());
  EXPECT_EQ(member.m_nRole, _ZSoundBuffer::kRoleFollower);
  // The group waits for its leader's half to come due, then its members are updated together.
  rig.device->AdvanceFrames(half);
  // The leader has wrapped round to byte 200: half + 200 + half, less the whole buffer. No frames
  // are advanced inside this loop, so once the member plays, its cursor still shows the exact byte
  // it was started at.
  for (int t = 0; t < 8 && !member.m_bPlaying; ++t) synth.Update();
  ASSERT_TRUE(member.m_bPlaying);
  EXPECT_EQ(cursor(member), half) << "the member comes in on the half the leader was in";
  synth.Shutdown();
}

// An environment block of one chain holding one low-pass element of the given opening.
void WriteLowPassChain(ZSynthRecordWriter& w, float opening) {
  // The records nest: environment begin, chain head, elements, chain end, environment end. The
  // writer is left open, so the caller can add plays that name this chain and then end the batch
  // itself.
  w.Simple(SYNTHCMD_ENVBEGIN);
  w.EnvChainHead(1, -1);
  w.EnvLowPass(opening);
  w.Simple(SYNTHCMD_ENVCHAINEND);
  w.Simple(SYNTHCMD_ENVEND);
}

// The header offset of 52 has to match where Bank() puts its header. The chain argument is an
// index into the environment written in the same batch, 0 being the first chain.
ZPlayCommand PlayIn(std::int32_t chain, std::int32_t kind, std::uint32_t opcode) {
  ZPlayCommand cmd;
  cmd.opcode = opcode;
  cmd.flags = synthrec::kPlayStartRequest;
  cmd.chain = chain;
  cmd.instanceId = 5;
  cmd.headerOffset = 52;
  cmd.kind = kind;
  cmd.volume = 100;
  cmd.minDistance = 100;
  cmd.maxDistance = 10000;
  cmd.coneOrientation[2] = 1;
  return cmd;
}

// Places a single header 52 bytes into an otherwise zeroed bank. That offset is repeated in
// PlayIn() and must change together with it.
std::vector<std::uint8_t> Bank(const ZSoundHeader& h) {
  std::vector<std::uint8_t> bank(52 + ZSoundHeader::kSize);
  WriteSoundHeader(h, bank.data() + 52);
  return bank;
}

TEST(DirectSoundVoice, APortalOnTheWayMuffles) {
  // Without EAX the voice is made quieter: half open takes off 25 of its 100 percent.
  {
    StartedSynth s(false);
    s.synth->SetHeaderBank(Bank(Pcm(1)));
    s.synth->SetSampleBank(std::vector<std::uint8_t>(64 + 4400));
    ZSynthRecordWriter w = s.Writer();
    // The environment is written ahead of the play record, so the chain the play names already
    // exists when the records are carried out in order.
    WriteLowPassChain(w, 0.5f);
    w.Play(PlayIn(0, synthrec::kKindPlain, SYNTHCMD_PLAY));
    w.End();
    s.synth->ExecuteCommands();
    std::int32_t mb = 0;
    s.Voice(0).GetBuffer()->GetVolume(&mb);
    EXPECT_EQ(mb, ZSoundBufferWintel::VolumeToMillibels(75));
    EXPECT_FLOAT_EQ(s.Voice(0).GetVolume(), 75);
  }
  // With EAX a 3D voice keeps its volume and is occluded instead.
  {
    StartedSynth s(true);
    ASSERT_TRUE(s.synth->IsEaxInUse());
    s.synth->SetHeaderBank(Bank(Pcm(1)));
    s.synth->SetSampleBank(std::vector<std::uint8_t>(64 + 4400));
    ZSynthRecordWriter w = s.Writer();
    WriteLowPassChain(w, 0.5f);
    w.Play(PlayIn(0, synthrec::kKind3D, SYNTHCMD_PLAY3D));
    w.End();
    s.synth->ExecuteCommands();
    // The occlusion is read back from the device below, so any deferred settings have to be
    // committed first.
    s.Commit();
    _ZSoundBufferDS& v = s.Voice(0);
    ASSERT_NE(v.GetEaxSource(), nullptr);
    dsound::EaxBufferProperties eax{};
    std::uint32_t got = 0;
    ASSERT_TRUE(dsound::Succeeded(
        v.GetEaxSource()->GetPropertySet()->Get(dsound::kEaxBufferSet, dsound::eaxprop::kAllParameters, &eax, sizeof eax, &got)));
    EXPECT_EQ(eax.occlusion, -2250);
    EXPECT_FLOAT_EQ(eax.occlusionLFRatio, 0.25f);
    EXPECT_FLOAT_EQ(eax.occlusionRoomRatio, 2.0f);
    EXPECT_FLOAT_EQ(eax.occlusionDirectRatio, 1.0f);
    EXPECT_FLOAT_EQ(eax.exclusionLFRatio, 1.0f);
    // The muffling is applied once, as occlusion; lowering the volume as well would count the
    // portal twice.
    EXPECT_FLOAT_EQ(v.GetVolume(), 100);
  }
}

ZListenerCommand Listener() {
  ZListenerCommand l;
  const float rows[9] = {0, 0, 1, 0, 1, 0, 1, 0, 0};
  std::memcpy(l.orientation, rows, sizeof rows);
  l.position[0] = 300, l.position[1] = 170, l.position[2] = -50;
  return l;
}

TEST(DirectSoundListener, RoomsAndPlacementReachTheDevice) {
  StartedSynth s(true);
  ASSERT_NE(s.synth->GetListenerDS(), nullptr);
  ASSERT_NE(s.synth->GetListenerDS()->GetEaxListener(), nullptr);
  // Starting from the defaults keeps the fields not set here within range, so the block is
  // accepted as a whole.
  ZEaxListenerBlock hall = dsound::EaxListenerDefaults();
  hall.environment = 9, hall.environmentSize = 40, hall.room = -800, hall.decayTime = 6.5f, hall.reverb = 300;
  std::uint8_t env[kEnvironmentBlockBytes] = {};
  EaxToEnvironmentBlock(hall, env);

  // Puts one room element in the first chain and a listener record after it in the same batch. The
  // block is read for the reverb element alone, which is why the default reverb can be sent with a
  // null pointer.
  const auto send = [&](std::uint32_t element, const std::uint8_t* block) {
    ZSynthRecordWriter w = s.Writer();
    w.Simple(SYNTHCMD_ENVBEGIN);
    w.EnvChainHead(1, -1);
    if (element == SYNTHCMD_ENVREVERB) w.EnvReverb(block);
    else w.Simple(element);
    w.Simple(SYNTHCMD_ENVCHAINEND);
    w.Simple(SYNTHCMD_ENVEND);
    w.Listener(Listener());
    w.End();
    s.synth->ExecuteCommands();
  };
  // Reads the whole room back from the device's property set in one call, so the checks see what
  // the device received and not a copy kept by the synthesiser.
  const auto deviceRoom = [&] {
    dsound::PropertySet* set = s.synth->GetListenerDS()->GetEaxListener()->GetPropertySet();
    ZEaxListenerBlock b{};
    std::uint32_t got = 0;
    EXPECT_TRUE(dsound::Succeeded(set->Get(dsound::kEaxListenerSet, dsound::eaxprop::kAllParameters, &b, sizeof b, &got)));
    return b;
  };

  send(SYNTHCMD_ENVREVERB, env);
  ZEaxListenerBlock room = deviceRoom();
  EXPECT_EQ(room.environment, 9u);
  EXPECT_EQ(room.room, -800);
  EXPECT_FLOAT_EQ(room.decayTime, 6.5f);
  EXPECT_EQ(room.reverb, 300);

  // A room out of range is not sent: the hall stays.
  ZEaxListenerBlock broken = hall;
  broken.environmentSize = 0;
  // This value would be acceptable by itself. It differs from the hall's -800 so that a block sent
  // in spite of its bad size would show up in the check that follows.
  broken.room = -300;
  std::uint8_t bad[kEnvironmentBlockBytes] = {};
  EaxToEnvironmentBlock(broken, bad);
  {
    test::ScopedLogCapture log;
    send(SYNTHCMD_ENVREVERB, bad);
    EXPECT_TRUE(log.Contains("out of range"));
  }
  EXPECT_EQ(deviceRoom().room, -800);

  send(SYNTHCMD_ENVDEFAULTREVERB, nullptr);
  room = deviceRoom();
  EXPECT_EQ(room.environment, 17u);
  EXPECT_EQ(room.roomHF, -2500);
  EXPECT_EQ(room.reflections, -2780);

  // The 3D listener: engine units of a centimetre, front and top from the first two rows.
  dsound::Listener3D* l = nullptr;
  ASSERT_TRUE(dsound::Succeeded(s.synth->GetPrimaryBuffer()->GetListener(&l)));
  dsound::ListenerParams p;
  l->GetAllParameters(&p);
  l->Release();
  // The factor is metres per engine unit: 0.01 makes the position of 300 three metres. Positions
  // are therefore passed on unscaled, as the next checks show.
  EXPECT_FLOAT_EQ(p.distanceFactor, 0.01f);
  EXPECT_FLOAT_EQ(p.position.x, 300);
  EXPECT_FLOAT_EQ(p.position.z, -50);
  EXPECT_FLOAT_EQ(p.orientFront.z, 1);
  EXPECT_FLOAT_EQ(p.orientTop.y, 1);
}

TEST(DirectSoundListener, WithoutEaxThereIsNoRoom) {
  struct Case {
    bool deviceHasEax, requested;
  };
  // EAX is used only when the device has it and it is asked for.
  for (const Case c : {Case{true, false}, Case{false, true}, Case{false, false}}) {
    SCOPED_TRACE(std::string(c.deviceHasEax ? "device with EAX" : "device without EAX") +
                 (c.requested ? ", asked for" : ", not asked for"));
    test::NullDeviceRig rig;
    rig.script->eax = c.deviceHasEax;
    ZSynthDS probe(rig.Opener());
    ASSERT_TRUE(probe.Probe());
    ZSynthChannel channel;
    ZSynthDS synth(rig.Opener());
    synth.SetVoiceCount(8);
    synth.SetEaxRequested(c.requested);
    synth.SetChannel(&channel);
    ASSERT_TRUE(synth.Start());
    EXPECT_FALSE(synth.IsEaxInUse());
    ASSERT_NE(synth.GetListenerDS(), nullptr);
    EXPECT_EQ(synth.GetListenerDS()->GetEaxListener(), nullptr);

    // A room and a muffled 3D voice: the device's room stays as it was, the voice gets no
    // occlusion and is made quieter instead.
    const auto deviceRoom = [&rig] {
      // With no EAX listener to ask, the room is read straight from the null device's own field,
      // under the device's lock.
      std::lock_guard<std::mutex> lock(rig.device->Mutex());
      return rig.device->eaxListener;
    };
    // Taken after Start() and before any commands, so the comparison isolates what the records do
    // to the device's room.
    const ZEaxListenerBlock before = deviceRoom();
    synth.SetHeaderBank(Bank(Pcm(1)));
    synth.SetSampleBank(std::vector<std::uint8_t>(64 + 4400));
    ZSynthRecordWriter w(channel.GetCommandArea(), synthrec::kCommandAreaSize);
    w.Simple(SYNTHCMD_ENVBEGIN);
    w.EnvChainHead(1, -1);
    w.Simple(SYNTHCMD_ENVDEFAULTREVERB);
    w.EnvLowPass(0.5f);
    w.Simple(SYNTHCMD_ENVCHAINEND);
    w.Simple(SYNTHCMD_ENVEND);
    w.Listener(Listener());
    w.Play(PlayIn(0, synthrec::kKind3D, SYNTHCMD_PLAY3D));
    w.End();
    synth.ExecuteCommands();
    const ZEaxListenerBlock after = deviceRoom();
    EXPECT_EQ(std::memcmp(&after, &before, sizeof after), 0);
    const _ZSoundBufferDS& v = static_cast<const _ZSoundBufferDS&>(*synth.GetVoice(0));
    ASSERT_TRUE(v.m_bActive);
    EXPECT_EQ(v.GetEaxSource(), nullptr);
    // The same half-open portal as in the muffling test takes 25 of 100 percent off here too, this
    // time for a 3D voice, because there is no occlusion to carry it.
    EXPECT_FLOAT_EQ(v.GetVolume(), 75);
    synth.Shutdown();
  }
}

// The line is the context, a space and the description of the result. A result known but without a
// text of its own, such as out of memory, leaves the space at the end, while an unknown code gets
// a stock sentence.
TEST(DirectSoundReport, DescribesTheResultWithinItsLine) {
  char line[kDirectSoundReportMax];
  EXPECT_STREQ(ComposeDirectSoundError(dsound::kErrInvalidParam, "Set format failed", line),
               "Set format failed An invalid parameter was passed to the returning function.");
  EXPECT_STREQ(ComposeDirectSoundError(dsound::kErrOutOfMemory, "Lock", line), "Lock ");
  EXPECT_STREQ(ComposeDirectSoundError(-77, "Play", line), "Play Not yet recorded return value");
  EXPECT_STREQ(ComposeDirectSoundError(dsound::kOk, "x", line), "x The method succeeded.");
  const std::string longContext(2000, 'c');
  ComposeDirectSoundError(dsound::kErrGeneric, longContext.c_str(), line);
  // A context longer than the line is cut to fit, with the last byte kept for the terminator.
  EXPECT_EQ(std::strlen(line), kDirectSoundReportMax - 1);
}

}  // namespace
}  // namespace vq
