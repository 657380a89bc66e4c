// _ZSoundBuffer: one voice of the synthesiser, the platform-neutral state and play logic of a
// sound buffer. The synthesiser creates every voice at start through its back-end's factory and
// reuses it for the whole run: Prepare for one sound, optionally AttachStream, Refill each tick
// (the first fill makes it filled; the synthesiser then starts it unless it is held), and Stop
// (reported as ended) or Release (not reported), after which it is free again.
//
// In-memory sounds fill the device buffer once with the whole sound. Streamed sounds use a
// device buffer of 0.2 s in two halves, refilled half by half as the device plays; a streamed
// voice is filled (and so started) only once its stream slot has buffered its whole ring.
//
// The class derived for the platform fills the device buffer from the sound's data (Fill) and
// converts volume, pitch and pan; one class per back-end below it owns the device buffer (the
// pure operations). Everything here runs on the synthesiser's update thread.
#pragma once

#include <cstdint>

#include "engine/audio/synth/ZIOStreamer.h"
#include "engine/audio/synth/ZSampleDecode.h"
#include "engine/audio/synth/ZSoundHeader.h"
#include "engine/audio/synth/ZSynthCommands.h"

namespace vq {

class ZSynth;
class _ZSoundBuffer;

// The stream state a synchronised group shares: its first voice's slot, where that voice was
// playing when the group began (later members start in the same half), and the members placed
// so far (the first placed leads, the others follow).
struct ZGroupStream {
  static constexpr int kMaxMembers = 4;

  ZIOStreamer::Slot* slot = nullptr;
  std::uint32_t playCursor = 0;
  int lastHalf = 0;
  _ZSoundBuffer* members[kMaxMembers] = {};
  int memberCount = 0;
  bool partial = false;  // the group listed voices that were not found
};

class _ZSoundBuffer {
 public:
  enum Role : std::uint8_t { kRoleNone = 0, kRoleLeader = 1, kRoleFollower = 2 };
  enum Storage : std::uint8_t { kInMemory = 1, kStreamed = 3 };

  _ZSoundBuffer(ZSynth* owner, int voiceIndex);
  virtual ~_ZSoundBuffer();
  _ZSoundBuffer(const _ZSoundBuffer&) = delete;
  _ZSoundBuffer& operator=(const _ZSoundBuffer&) = delete;

  // Back-end: true when the play cursor has entered the other half since the last check;
  // `offset` then gives the byte offset of the half to refill and the last half moves on.
  virtual bool IsHalfDue(std::uint32_t& offset) = 0;
  // Takes a checked header (and its offset in the bank) for the given kind and sizes the device
  // buffer: 0.2 s for streams, the decoded size for in-memory sounds. False: the voice cannot
  // play it (the back-end could not create its device buffer, or the group is unusable).
  virtual bool Prepare(const ZSoundHeader& header, std::uint32_t headerOffset, int kind);
  // Back-end: the device starts playing (a group follower at the group's half).
  virtual bool Start() = 0;
  // Applies a play record to the voice: the hold, chain, priority, loop, id and low-pass flag;
  // resumes a paused voice. The platform class goes on to the volume, pitch, pan and 3D.
  virtual void ApplyCommand(ZPlayCommand& command);
  // Stops and frees the voice, reporting its id as ended.
  virtual void Stop();
  virtual bool IsPrepared() const { return m_bHasHeader; }
  // Platform: fills the device buffer's due region; 0 when nothing was filled.
  virtual int Fill() { return 0; }
  // Back-end: the device's play cursor in bytes.
  virtual std::uint32_t GetPlayCursor() = 0;
  // Each tick: reads the play cursor and fills what is due.
  virtual void Refill();
  // Frees the voice without an ended report.
  virtual void Release();
  virtual void SetPaused(bool paused);
  // Back-end: resume or pause the device buffer.
  virtual void Resume() = 0;
  virtual void Pause() = 0;
  // Platform and back-end: the parts of a play record by kind, then volume, pitch and chain.
  virtual void UpdatePositioned(ZPlayCommand& command) = 0;
  virtual void Update3D(ZPlayCommand& command) = 0;
  virtual void UpdatePan(ZPlayCommand& command) = 0;
  virtual void UpdateVolumeAndPitch() = 0;
  virtual void ApplyChain() = 0;
  // Back-end: lock `size` bytes at `offset`; a region that wraps comes in two parts.
  virtual bool LockBuffer(std::uint32_t offset, std::uint32_t size, std::uint8_t*& part1, std::uint32_t& size1,
                          std::uint8_t*& part2, std::uint32_t& size2) = 0;
  virtual void Unlock(std::uint8_t* part1, std::uint32_t size1, std::uint8_t* part2, std::uint32_t size2) = 0;
  // Platform: pan and volume of a 3D-panned (kind 10) or positioned (kind 11) record.
  virtual void ComputeAnglePan(ZPlayCommand&) {}
  virtual void ComputePositionPan(ZPlayCommand&) {}

  // Opens (or, for a later group member, shares) the stream of a streamed voice and applies a
  // PCM start offset. False: no stream could be opened; the voice is then inactive and unfilled.
  bool AttachStream(ZGroupStream* group, const ZPlayCommand& command);
  // Not to be started yet: a plain header's hold, or for a group track any group voice's hold.
  bool IsHeld() const;
  // Drops the voice's use of its stream; the last user closes the slot.
  void CloseStream();
  // The play cursor has left the half it was in at the last check (a refill is due), without
  // taking the half as IsHalfDue does.
  bool HalfPending();

  // State, read by the synthesiser and the platform classes.
  ZSynth* GetOwner() const { return m_pOwner; }
  int GetVoiceIndex() const { return m_nVoiceIndex; }
  const ZSoundHeader* GetHeader() const { return m_bHasHeader ? &m_Header : nullptr; }
  std::uint32_t GetHeaderOffset() const { return m_nHeaderOffset; }
  ZIOStreamer::Slot* GetStream() const { return m_pStream; }
  bool IsStreamed() const { return m_nStorage == kStreamed; }

  ZSynth* m_pOwner;
  std::uint32_t m_nSize = 0;          // device buffer bytes
  int m_nLastHalf = 0;                // half the play cursor was in at the last check
  bool m_bHold = false;               // not to be started until the engine releases it
  int m_nVoiceIndex;                  // place in the voice table
  bool m_bTouched = false;            // addressed by the current batch
  std::uint8_t m_nRole = kRoleNone;
  bool m_bLowPass = false;            // apply the stereo low-pass mix
  bool m_bLateReported = false;
  std::uint32_t m_nPlayPosition = 0, m_nPrevPlayPosition = 0;  // device play cursor now, at last refill
  std::uint8_t* m_pPage = nullptr;    // last meta page delivered (in the stream pages)
  int m_nLowPassMix = 127;            // 0..127, 127 dry
  ZIOStreamer::Slot* m_pStream = nullptr;
  ZGroupStream* m_pGroup = nullptr;   // the group this voice was placed in, while it plays
  int m_nChain = -1;                  // environment chain, -1 none
  std::int32_t m_nPriority = 0;
  int m_nKind = synthrec::kKindPlain;
  std::uint32_t m_nInstanceId = 0;    // 0 none
  ZSoundHeader m_Header;
  bool m_bHasHeader = false;
  std::uint32_t m_nHeaderOffset = 0;
  std::uint8_t m_nStorage = kInMemory;
  bool m_bPaused = false, m_bPlaying = false, m_bLoop = false, m_bFilled = false, m_bActive = false;
  bool m_bFirstFillDue = false;
  ZDecodeState m_Decode;              // in-memory IMA ADPCM
};

}  // namespace vq
