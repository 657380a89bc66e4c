// The null sound device: locks, cursors on the caller's clock, loop and one-shot ends,
// refused values, scripted hardware voices, deferred 3D settings and the property sets.
#include "platform/dsound/null/NullDevice.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "platform/dsound/DSoundFactory.h"
#include "tests/platform/dsound/DSoundRef.h"

namespace vq::dsound {
namespace {

// Checks the null sound device through its interfaces: a test describes a buffer, has the device
// make it, plays it, moves the clock by hand and reads back cursors, status and parameters. The
// script is shared with the device and may be changed in mid-test to limit voices, force a result
// or take the property sets away. Deferred 3D settings and source blocks wait until the listener,
// which comes from a primary buffer, commits them. The last test makes devices by name through the
// factory.
constexpr std::uint32_t k2DFlags = bufferflag::kCtrlVolume | bufferflag::kCtrlFrequency |
                                   bufferflag::kCtrlPan | bufferflag::kGetCurrentPosition2;
// Has no pan control, because the device refuses a buffer with both pan and 3D, and mute at
// maximum distance is only accepted together with 3D.
constexpr std::uint32_t k3DFlags = bufferflag::kCtrlVolume | bufferflag::kCtrlFrequency |
                                   bufferflag::kCtrl3D | bufferflag::kMute3DAtMaxDistance |
                                   bufferflag::kGetCurrentPosition2;

// Describes a 16-bit PCM buffer; `bytes` is the size of the whole ring. Nothing is checked here,
// so tests can also build descriptions the device must refuse.
BufferDesc Desc(std::uint32_t flags, std::uint16_t channels, std::uint32_t rate,
                std::uint32_t bytes) {
  BufferDesc d;
  d.flags = flags;
  d.bufferBytes = bytes;
  d.format = PcmFormat(channels, rate);
  return d;
}

// Buffers and interfaces that a test holds in local Refs are released when its body ends, before
// the fixture lets go of the device.
class NullDeviceTest : public ::testing::Test {
 protected:
  NullDeviceTest() : script(std::make_shared<NullScript>()), device(CreateNullDevice(script)) {}

  // Uses EXPECT because ASSERT cannot be used in a function that returns a value. If creation
  // fails the Ref is empty, and a test that goes on to use it would dereference null.
  Ref<SoundBuffer> Make(const BufferDesc& desc) {
    SoundBuffer* b = nullptr;
    EXPECT_EQ(device->CreateSoundBuffer(desc, &b), kOk);
    return Ref<SoundBuffer>(b);
  }
  // The cursor in bytes, not frames. It starts at a value no ring here can reach, so a call that
  // writes nothing is not taken for position 0.
  std::uint32_t PlayCursor(SoundBuffer* b) {
    std::uint32_t play = 0xFFFFFFFF;
    EXPECT_EQ(b->GetCurrentPosition(&play, nullptr), kOk);
    return play;
  }
  // Tests one bit, because the status carries others too, such as the buffer's hardware location.
  bool Playing(SoundBuffer* b) {
    std::uint32_t s = 0;
    EXPECT_EQ(b->GetStatus(&s), kOk);
    return (s & status::kPlaying) != 0;
  }

  // Declared before the device, which is created from it in the initialiser list.
  std::shared_ptr<NullScript> script;
  Ref<NullDevice> device;
};

TEST_F(NullDeviceTest, LockWrapsRoundTheRingInTwoParts) {
  auto b = Make(Desc(k2DFlags, 1, 22050, 64));
  // Expected part sizes for a 64-byte ring. At offset 62 only 2 bytes are left before the end, so
  // a lock of 64 gives 2 and then 62 from the start. Offset 48 with 16 bytes ends exactly at the
  // ring's end and needs no second part.
  struct Case {
    std::uint32_t offset, bytes, first, second;
  } cases[] = {
      {0, 64, 64, 0}, {16, 32, 32, 0}, {48, 16, 16, 0}, {48, 32, 16, 16}, {62, 64, 2, 62},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "offset " << c.offset << " bytes " << c.bytes);
    void *p1 = nullptr, *p2 = nullptr;
    std::uint32_t n1 = 0, n2 = 0;
    ASSERT_EQ(b->Lock(c.offset, c.bytes, &p1, &n1, &p2, &n2), kOk);
    EXPECT_EQ(n1, c.first);
    EXPECT_EQ(n2, c.second);
    EXPECT_EQ(p2 == nullptr, c.second == 0);
    // Part 2 starts at the ring's start: what is written through it reads back at offset 0.
    std::memset(p1, 0x11, n1);
    if (p2) std::memset(p2, 0x22, n2);
    ASSERT_EQ(b->Unlock(p1, n1, p2, n2), kOk);
    // Locks the whole ring from offset 0, which gives a single part, so p1 can be indexed by ring
    // offset.
    ASSERT_EQ(b->Lock(0, 64, &p1, &n1, &p2, &n2), kOk);
    const auto* ring = static_cast<const std::uint8_t*>(p1);
    EXPECT_EQ(ring[c.offset], 0x11);
    if (c.second) {
      // The last byte of part 2: ring[61] in the case at offset 62.
      EXPECT_EQ(ring[c.second - 1], 0x22);
    }
    // Cleared so that the marks of one case cannot satisfy the next.
    std::memset(p1, 0, n1);
    ASSERT_EQ(b->Unlock(p1, n1, p2, n2), kOk);
  }

  // One lock at a time; Unlock must give back what Lock gave; bad regions are refused.
  void *p1 = nullptr, *p2 = nullptr;
  std::uint32_t n1 = 0, n2 = 0;
  ASSERT_EQ(b->Lock(0, 8, &p1, &n1, &p2, &n2), kOk);
  // The refused lock gets the same variables, and the matching Unlock below still succeeds with
  // them, so a refusal must leave its outputs alone.
  EXPECT_EQ(b->Lock(0, 8, &p1, &n1, &p2, &n2), kErrInvalidCall);
  EXPECT_EQ(b->Unlock(p1, n1 + 1, p2, n2), kErrInvalidParam);
  // These 4 bytes lie inside the locked region, but the pointer is not the one Lock gave. A
  // refused Unlock leaves the lock in place.
  EXPECT_EQ(b->Unlock(static_cast<std::uint8_t*>(p1) + 2, 4, p2, n2), kErrInvalidParam);
  EXPECT_EQ(b->Unlock(p1, n1, p2, n2), kOk);
  EXPECT_EQ(b->Unlock(p1, n1, p2, n2), kErrInvalidCall);
  EXPECT_EQ(b->Lock(64, 4, &p1, &n1, &p2, &n2), kErrInvalidParam);
  EXPECT_EQ(b->Lock(0, 0, &p1, &n1, &p2, &n2), kErrInvalidParam);
  EXPECT_EQ(b->Lock(0, 65, &p1, &n1, &p2, &n2), kErrInvalidParam);
  // Bytes 60 to 67 run 4 past the end, and the caller gave nowhere to put the second part.
  EXPECT_EQ(b->Lock(60, 8, &p1, &n1, nullptr, nullptr), kErrInvalidParam);
}

TEST_F(NullDeviceTest, CursorsMoveOnlyWithTheClock) {
  // 0.2 s of 22,050 Hz mono: 8,832 bytes, 4,416 frames.
  auto b = Make(Desc(k2DFlags, 1, 22050, 8832));
  device->AdvanceFrames(4410);
  EXPECT_EQ(PlayCursor(b.get()), 0u) << "a stopped buffer does not move";

  ASSERT_EQ(b->Play(play::kLooping), kOk);
  EXPECT_EQ(PlayCursor(b.get()), 0u) << "no time has passed";
  device->AdvanceFrames(441);  // 220.5 of the buffer's frames: 220 now, the half carried
  EXPECT_EQ(PlayCursor(b.get()), 440u);
  // The carried half completes a frame: 220.5 + 220.5 = 441 frames, or 882 bytes. Dropping it each
  // time would give 880.
  device->AdvanceFrames(441);
  EXPECT_EQ(PlayCursor(b.get()), 882u);

  std::uint32_t play = 0, write = 0;
  ASSERT_EQ(b->GetCurrentPosition(&play, &write), kOk);
  // The lead is in frames and the cursors in bytes, hence the factor of 2 for 16-bit mono. The
  // plain sum holds while the lead does not reach the ring's end.
  EXPECT_EQ(write, play + script->writeLeadFrames * 2);

  // A doubled frequency moves the cursor twice as far.
  ASSERT_EQ(b->SetFrequency(44100), kOk);
  // At 44,100 Hz the buffer keeps step with the output: 1,000 frames, 2,000 bytes.
  device->AdvanceFrames(1000);
  EXPECT_EQ(PlayCursor(b.get()), 882u + 2000u);

  // Stop keeps the position; SetCurrentPosition moves it (to a whole frame).
  ASSERT_EQ(b->Stop(), kOk);
  device->AdvanceFrames(1000);
  EXPECT_EQ(PlayCursor(b.get()), 2882u);
  // 4,417 falls in the middle of a two-byte frame and is rounded down.
  ASSERT_EQ(b->SetCurrentPosition(4417), kOk);
  EXPECT_EQ(PlayCursor(b.get()), 4416u);
  ASSERT_EQ(b->GetCurrentPosition(&play, &write), kOk);
  EXPECT_EQ(write, play) << "a stopped buffer's write cursor is its play cursor";
}

TEST_F(NullDeviceTest, LoopingWrapsAndOneShotStopsAtTheEnd) {
  // 1,000 frames at the output rate.
  auto loop = Make(Desc(k2DFlags, 2, kPrimaryRate, 4000));
  auto once = Make(Desc(k2DFlags, 2, kPrimaryRate, 4000));
  ASSERT_EQ(loop->Play(play::kLooping), kOk);
  ASSERT_EQ(once->Play(0), kOk);
  // One frame short of the end: 999 frames of 4 bytes are 3,996.
  device->AdvanceFrames(999);
  EXPECT_TRUE(Playing(once.get()));
  EXPECT_EQ(PlayCursor(once.get()), 3996u);
  // 1,100 frames in all. The looping buffer is 100 frames into its second round, at byte 400,
  // while the one-shot has passed its end and gone back to 0.
  device->AdvanceFrames(101);
  EXPECT_TRUE(Playing(loop.get()));
  EXPECT_EQ(PlayCursor(loop.get()), 400u);
  EXPECT_FALSE(Playing(once.get()));
  EXPECT_EQ(PlayCursor(once.get()), 0u);
  device->AdvanceFrames(100);
  EXPECT_EQ(PlayCursor(once.get()), 0u) << "a stopped one-shot stays stopped";

  // Play again plays from the start; playing with the loop flag makes it go round.
  ASSERT_EQ(once->Play(play::kLooping), kOk);
  // Two full rounds and 500 frames, which is byte 2,000.
  device->AdvanceFrames(2500);
  EXPECT_TRUE(Playing(once.get()));
  EXPECT_EQ(PlayCursor(once.get()), 2000u);
}

TEST_F(NullDeviceTest, RefusesValuesOutOfRangeAndKeepsTheOldOnes) {
  auto b = Make(Desc(k2DFlags, 2, 22050, 4096));
  // None of these three values is a default, so a refusal that reset a setting would show below.
  ASSERT_EQ(b->SetVolume(-600), kOk);
  ASSERT_EQ(b->SetPan(-2000), kOk);
  ASSERT_EQ(b->SetFrequency(11025), kOk);
  // Each refused number lies one step outside its range: volume -10,000 to 0, frequency 100 to
  // 100,000, pan -10,000 to 10,000, position up to 4,095 in this ring.
  EXPECT_EQ(b->SetVolume(1), kErrInvalidParam);
  EXPECT_EQ(b->SetVolume(-10001), kErrInvalidParam);
  EXPECT_EQ(b->SetFrequency(99), kErrInvalidParam);
  EXPECT_EQ(b->SetFrequency(100001), kErrInvalidParam);
  EXPECT_EQ(b->SetPan(10001), kErrInvalidParam);
  EXPECT_EQ(b->SetPan(-10001), kErrInvalidParam);
  EXPECT_EQ(b->SetCurrentPosition(4096), kErrInvalidParam);
  EXPECT_EQ(b->Play(2), kErrInvalidParam);
  std::int32_t v = 0, p = 0;
  std::uint32_t f = 0;
  ASSERT_EQ(b->GetVolume(&v), kOk);
  ASSERT_EQ(b->GetPan(&p), kOk);
  ASSERT_EQ(b->GetFrequency(&f), kOk);
  EXPECT_EQ(v, -600);
  EXPECT_EQ(p, -2000);
  EXPECT_EQ(f, 11025u);
  // Zero lies below the lowest frequency but is accepted, as it has a meaning of its own.
  ASSERT_EQ(b->SetFrequency(0), kOk);
  ASSERT_EQ(b->GetFrequency(&f), kOk);
  EXPECT_EQ(f, 22050u) << "0 restores the format's rate";

  // Controls the buffer was not made with.
  auto bare = Make(Desc(0, 1, 22050, 64));
  // These values are within range, so the refusal comes from the missing control flag alone.
  EXPECT_EQ(bare->SetVolume(-100), kErrControlUnavail);
  EXPECT_EQ(bare->SetFrequency(8000), kErrControlUnavail);
  EXPECT_EQ(bare->SetPan(100), kErrControlUnavail);
  Buffer3D* b3 = nullptr;
  EXPECT_EQ(bare->Get3DBuffer(&b3), kErrNoInterface);
  EXPECT_EQ(b->Get3DBuffer(&b3), kErrNoInterface) << "a pan buffer has no 3D interface";

  // Descriptions.
  struct Case {
    // Names the row in the failure message.
    const char* what;
    BufferDesc desc;
  } bad[] = {
      {"stereo 3D", Desc(k3DFlags, 2, 22050, 64)},
      {"3D with pan", Desc(k3DFlags | bufferflag::kCtrlPan, 1, 22050, 64)},
      {"empty", Desc(k2DFlags, 1, 22050, 0)},
      {"part of a frame", Desc(k2DFlags, 2, 22050, 66)},
      {"unknown flag", Desc(k2DFlags | 0x100, 1, 22050, 64)},
      {"hardware and software", Desc(k2DFlags | bufferflag::kLocHardware |
                                     bufferflag::kLocSoftware, 1, 22050, 64)},
      {"rate too low", Desc(k2DFlags, 1, 99, 64)},
      {"mute at max distance without 3D",
       Desc(k2DFlags | bufferflag::kMute3DAtMaxDistance, 1, 22050, 64)},
  };
  // Each description breaks one rule. For instance, 66 bytes of 16-bit stereo make 16.5 frames of
  // 4 bytes.
  for (const Case& c : bad) {
    SoundBuffer* made = nullptr;
    EXPECT_EQ(device->CreateSoundBuffer(c.desc, &made), kErrInvalidParam) << c.what;
    EXPECT_EQ(made, nullptr) << c.what;
  }
  BufferDesc eightBit = Desc(k2DFlags, 1, 22050, 64);
  // The three fields agree with one another, 1 channel * 1 byte * 22,050 per second, so only the
  // sample size can be the reason for the refusal.
  eightBit.format.bitsPerSample = 8;
  eightBit.format.blockAlign = 1;
  eightBit.format.avgBytesPerSec = 22050;
  SoundBuffer* made = nullptr;
  EXPECT_EQ(device->CreateSoundBuffer(eightBit, &made), kErrInvalidParam);
}

TEST_F(NullDeviceTest, HardwareVoicesComeFromTheScript) {
  // Changed after the device was made: the device follows the script as it stands when a buffer is
  // created.
  script->hardwareVoices = 3;
  const BufferDesc hw = Desc(k3DFlags | bufferflag::kLocHardware, 1, 22050, 32);
  auto a = Make(hw);
  auto b = Make(hw);
  auto c = Make(hw);
  SoundBuffer* d = nullptr;
  // The fourth request finds all three voices taken by a, b and c.
  EXPECT_EQ(device->CreateSoundBuffer(hw, &d), kErrAllocated);
  Caps caps;
  ASSERT_EQ(device->GetCaps(&caps), kOk);
  EXPECT_EQ(caps.maxHw3DBuffers, 3u);
  EXPECT_EQ(caps.freeHw3DBuffers, 0u);
  EXPECT_TRUE(caps.eax);
  auto soft = Make(Desc(k3DFlags, 1, 22050, 32));
  EXPECT_NE(soft, nullptr) << "software voices do not take hardware ones";
  std::uint32_t s = 0;
  ASSERT_EQ(a->GetStatus(&s), kOk);
  EXPECT_NE(s & status::kLocHardware, 0u);

  // Dropping the Ref releases the buffer and with it the voice.
  b.reset();
  ASSERT_EQ(device->GetCaps(&caps), kOk);
  EXPECT_EQ(caps.freeHw3DBuffers, 1u);
  EXPECT_EQ(device->CreateSoundBuffer(hw, &d), kOk) << "a released voice is free again";
  // d is a plain pointer, so it is released by hand; that also leaves one hardware voice free for
  // the last check.
  d->Release();

  // `soft` already holds this single software voice.
  script->softwareVoices = 1;
  SoundBuffer* e = nullptr;
  EXPECT_EQ(device->CreateSoundBuffer(Desc(k2DFlags, 1, 22050, 32), &e), kErrAllocated);
  script->createBufferResult = kErrOutOfMemory;
  // A hardware voice is free at this point, so the error can only be the scripted result, passed
  // on as it is.
  EXPECT_EQ(device->CreateSoundBuffer(hw, &e), kErrOutOfMemory);
}

TEST_F(NullDeviceTest, DeferredSettingsWaitForTheCommit) {
  BufferDesc primaryDesc;
  // A primary buffer is described without size or format; the format is set on the buffer
  // afterwards.
  primaryDesc.flags = bufferflag::kPrimary | bufferflag::kCtrl3D | bufferflag::kCtrlVolume;
  auto primary = Make(primaryDesc);
  ASSERT_EQ(primary->SetFormat(PcmFormat(2, kPrimaryRate)), kOk);
  ASSERT_EQ(primary->Play(play::kLooping), kOk);
  Listener3D* rawListener = nullptr;
  // The listener is reached through the primary buffer, which was made with 3D control.
  ASSERT_EQ(primary->GetListener(&rawListener), kOk);
  Ref<Listener3D> listener(rawListener);

  auto b = Make(Desc(k3DFlags, 1, 22050, 64));
  Buffer3D* raw3d = nullptr;
  ASSERT_EQ(b->Get3DBuffer(&raw3d), kOk);
  Ref<Buffer3D> b3(raw3d);

  // The position is deferred and the minimum distance set at once, so both ways are tried on one
  // buffer: the distance must show immediately while the position stays at 0.
  ASSERT_EQ(b3->SetPosition({1, 2, 3}, Apply::kDeferred), kOk);
  ASSERT_EQ(b3->SetMinDistance(50, Apply::kImmediate), kOk);
  ASSERT_EQ(listener->SetPosition({4, 5, 6}, Apply::kDeferred), kOk);
  Buffer3DParams p;
  ListenerParams l;
  ASSERT_EQ(b3->GetAllParameters(&p), kOk);
  ASSERT_EQ(listener->GetAllParameters(&l), kOk);
  EXPECT_EQ(p.position.x, 0.0f);
  EXPECT_EQ(p.minDistance, 50.0f);
  EXPECT_EQ(l.position.x, 0.0f);

  // One commit on the listener applies the buffer's waiting position as well as its own.
  ASSERT_EQ(listener->CommitDeferredSettings(), kOk);
  ASSERT_EQ(b3->GetAllParameters(&p), kOk);
  ASSERT_EQ(listener->GetAllParameters(&l), kOk);
  EXPECT_EQ(p.position.z, 3.0f);
  EXPECT_EQ(p.minDistance, 50.0f) << "the commit keeps what was set at once meanwhile";
  EXPECT_EQ(l.position.y, 5.0f);

  // Values out of range or that do not fit together are refused, deferred or not.
  EXPECT_EQ(b3->SetMaxDistance(0, Apply::kDeferred), kErrInvalidParam);
  EXPECT_EQ(b3->SetMinDistance(-1, Apply::kImmediate), kErrInvalidParam);
  EXPECT_EQ(b3->SetConeAngles(200, 100, Apply::kImmediate), kErrInvalidParam);
  EXPECT_EQ(b3->SetConeOutsideVolume(1, Apply::kImmediate), kErrInvalidParam);
  EXPECT_EQ(b3->SetMode(3, Apply::kImmediate), kErrInvalidParam);
  // Front and up point the same way, differing only in length, so they do not define an
  // orientation.
  EXPECT_EQ(listener->SetOrientation({0, 1, 0}, {0, 2, 0}, Apply::kImmediate),
            kErrInvalidParam);
  EXPECT_EQ(listener->SetDistanceFactor(0, Apply::kDeferred), kErrInvalidParam);
  // Had the refused maximum been queued in spite of its error, this commit would apply it and the
  // default below would be gone.
  ASSERT_EQ(listener->CommitDeferredSettings(), kOk);
  ASSERT_EQ(b3->GetAllParameters(&p), kOk);
  EXPECT_EQ(p.maxDistance, Buffer3DParams{}.maxDistance);
  // A maximum below the minimum is taken: engine ranges may be scaled past each other.
  EXPECT_EQ(b3->SetMaxDistance(10, Apply::kImmediate), kOk);
}

TEST_F(NullDeviceTest, PropertySetsCarryTheRoomAndSourceBlocks) {
  auto voice = Make(Desc(k3DFlags | bufferflag::kLocHardware, 1, 22050, 64));
  auto flat = Make(Desc(k2DFlags, 1, 22050, 64));
  PropertySet* raw = nullptr;
  // `raw` is used twice; the first interface goes into its Ref before the second call overwrites
  // the pointer.
  ASSERT_EQ(voice->GetPropertySet(&raw), kOk);
  Ref<PropertySet> props(raw);
  ASSERT_EQ(flat->GetPropertySet(&raw), kOk);
  Ref<PropertySet> flatProps(raw);

  std::uint32_t support = 0;
  ASSERT_EQ(props->QuerySupport(kEaxListenerSet, eaxprop::kAllParameters, &support), kOk);
  EXPECT_EQ(support, support::kGet | support::kSet);
  ASSERT_EQ(props->QuerySupport(kEaxBufferSet, eaxprop::kAllParameters, &support), kOk);
  EXPECT_EQ(support, support::kGet | support::kSet);
  ASSERT_EQ(flatProps->QuerySupport(kEaxBufferSet, eaxprop::kAllParameters, &support), kOk);
  EXPECT_EQ(support, 0u) << "a 2D buffer has no source block";
  const Guid other = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
  // An unknown set is an error, while a known set that does not apply here answers kOk with no
  // support bits.
  EXPECT_EQ(props->QuerySupport(other, 1, &support), kErrPropUnsupported);

  EaxListenerProperties room = EaxListenerDefaults();
  room.room = -2000;
  room.decayTime = 4.0f;
  ASSERT_EQ(props->Set(kEaxListenerSet, eaxprop::kAllParameters, &room, sizeof room), kOk);
  const std::int32_t silentRoom = -10000;
  // Sets one property by its own id and size. Only the room level changes; the decay time of 4.0
  // from the block before must survive.
  ASSERT_EQ(props->Set(kEaxListenerSet, eaxprop::kRoom, &silentRoom, 4), kOk);
  EaxListenerProperties back{};
  std::uint32_t got = 0;
  ASSERT_EQ(flatProps->Get(kEaxListenerSet, eaxprop::kAllParameters, &back, sizeof back, &got),
            kOk) << "any buffer reaches the device's room";
  // Get reports how many bytes it wrote, here the whole listener block.
  EXPECT_EQ(got, 112u);
  EXPECT_EQ(back.room, -10000);
  EXPECT_EQ(back.decayTime, 4.0f);

  EaxListenerProperties badRoom = room;
  badRoom.decayTime = 30.0f;
  EXPECT_EQ(props->Set(kEaxListenerSet, eaxprop::kAllParameters, &badRoom, sizeof badRoom),
            kErrInvalidParam);
  // 100 bytes is less than the 112 of a full block, and a short block is refused.
  EXPECT_EQ(props->Set(kEaxListenerSet, eaxprop::kAllParameters, &room, 100), kErrInvalidParam);
  const std::uint32_t badEnvironment = 27;
  EXPECT_EQ(props->Set(kEaxListenerSet, eaxprop::kEnvironment, &badEnvironment, 4),
            kErrInvalidParam);

  // A deferred source block lands at the commit.
  EaxBufferProperties source = EaxBufferDefaults();
  source.occlusion = -4500;
  // The deferral is a flag combined with the property id, not a separate argument.
  ASSERT_EQ(props->Set(kEaxBufferSet, eaxprop::kAllParameters | eaxprop::kDeferred, &source,
                       sizeof source),
            kOk);
  EaxBufferProperties now{};
  ASSERT_EQ(props->Get(kEaxBufferSet, eaxprop::kAllParameters, &now, sizeof now, nullptr), kOk);
  // Still the default, since the block is waiting.
  EXPECT_EQ(now.occlusion, 0);
  BufferDesc primaryDesc;
  // Made only to reach the listener, whose commit also applies source blocks.
  primaryDesc.flags = bufferflag::kPrimary | bufferflag::kCtrl3D;
  auto primary = Make(primaryDesc);
  Listener3D* rawListener = nullptr;
  ASSERT_EQ(primary->GetListener(&rawListener), kOk);
  Ref<Listener3D> listener(rawListener);
  ASSERT_EQ(listener->CommitDeferredSettings(), kOk);
  ASSERT_EQ(props->Get(kEaxBufferSet, eaxprop::kAllParameters, &now, sizeof now, nullptr), kOk);
  EXPECT_EQ(now.occlusion, -4500);
  EXPECT_EQ(flatProps->Set(kEaxBufferSet, eaxprop::kAllParameters, &source, sizeof source),
            kErrPropUnsupported);

  // A device without the sets says so and sets nothing.
  script->eax = false;
  // The query itself still succeeds and reports no support, while Set fails.
  ASSERT_EQ(props->QuerySupport(kEaxListenerSet, eaxprop::kAllParameters, &support), kOk);
  EXPECT_EQ(support, 0u);
  EXPECT_EQ(props->Set(kEaxListenerSet, eaxprop::kRoom, &silentRoom, 4), kErrPropUnsupported);
  Caps caps;
  ASSERT_EQ(device->GetCaps(&caps), kOk);
  EXPECT_FALSE(caps.eax);
}

TEST(DSoundFactoryTest, NamesItsBackends) {
  std::string why;
  // The factory returns a plain pointer that the caller must release.
  Device* null = CreateDevice("null", &why);
  ASSERT_NE(null, nullptr);
  EXPECT_EQ(null->SetCooperativeLevel(nullptr, coop::kPriority), kOk);
  // 7 is not an accepted cooperative level.
  EXPECT_EQ(null->SetCooperativeLevel(nullptr, 7), kErrInvalidParam);
  null->Release();
  EXPECT_EQ(CreateDevice("beeper", &why), nullptr);
  // The message must contain the name that was asked for, so that a mistyped backend can be
  // recognised.
  EXPECT_NE(why.find("beeper"), std::string::npos);
}

}  // namespace
}  // namespace vq::dsound
