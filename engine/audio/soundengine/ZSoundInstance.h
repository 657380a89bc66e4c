// A sound instance: one playing or prepared sound, a record of the sound engine's instance pool
// named outside the engine by its handle (index | generation << 9, 0 = none). It carries the
// sound it plays (a definition of the loaded "snd" block), its volumes, pitch and 3D values, its
// fades and timing, its notification lists (node lists of the engine's pool, 0 = empty) and its
// audio controller updaters.
//
// The engine's frame update reads and writes the record's fields directly, as the pool's other
// users do; the operations below keep the rules that tie fields together (fades, timing, the
// group). Times are seconds unless marked EngineTicks (1/1024 s); volumes 0..1 unless marked;
// pitches in cents.
//
// Records are built once by the pool (idle, priority class 2, handle 0) and reset each time the
// pool hands one out (Reset). A record is the Record of TSoundObjectManager.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/audio/soundengine/ZSoundDefinitions.h"
#include "engine/audio/soundengine/ZSoundObjectControllers.h"
#include "engine/geomsbase/buffers/ZSceneRefs.h"
#include "engine/zstdlib/math/ZVec.h"

namespace vq {

class ISerializerStream;
class ZGEOM;
class ZSoundInstance;

// Run once when the instance it is registered with plays, then deleted.
class ISoundStartCallback {
 public:
  virtual ~ISoundStartCallback() = default;
  virtual void Run(ZSoundInstance& instance) = 0;
};

class ZSoundInstance {
 public:
  // Flags (bit values as stored in saves).
  enum Flag : std::uint32_t {
    kRoomBound = 0x1,             // a room list was added
    kFreeOnStop = 0x2,            // released and freed when it ends
    kAutoCull = 0x4,              // the sound graph routes and may cull it
    kLooping = 0x8,
    kTravelDelay = 0x10,          // add the sound's travel time to its start delay
    kDirectWithoutRoom = 0x20,    // plays without a graph path while the listener is in no room
    kPaused = 0x40,
    kSaveRestart = 0x80,          // a load starts it again from its start
    kSaveAtPlayPosition = 0x100,  // a load resumes it where it was
    kListenerRelative = 0x200,
    kSegment = 0x400,             // a segment of a sequence
    kSequenceRunning = 0x800,
    kGeomOwned = 0x2000,          // owned by a sound geom, its sound events pending
    kStarted = 0x4000,
    kQueued = 0x8000,
    kStopSent = 0x10000,
    kNextSegment = 0x20000,       // the sequence asks for its next segment
    kStreamLate = 0x40000,
    kFadingUp = 0x80000,
    kFadingDown = 0x100000,
    kLowPass = 0x200000,          // the synthesiser's secondary chain
    kRepeating = 0x400000,        // repeat count above 1
    kGrouped = 0x800000,          // starts together with its group list
    kGroupMemberPending = 0x1000000,
    kEventsOff = 0x2000000,       // the owner's sound events are switched off
    kBackwards = 0x4000000,       // the sequence plays backwards
    kStreamPageDelivered = 0x10000000,
    kFreeStartList = 0x20000000,  // free the start-notify list after the start
    kDeactivated = 0x40000000,    // deactivated by its geom
    kOtherMemberPlays = 0x80000000,
  };
  static constexpr std::uint32_t kFadeFlags = kFadingUp | kFadingDown;

  enum State : std::int32_t {
    kStatePlaying = 1,
    kStateWaiting = 2,   // delayed or culled
    kStateIdle = 3,      // prepared or ended
    kStateRestart = 5,   // to be (re)started by the synthesiser
    kStateQueued = 10,   // queued to start
    kStateStopping = 11, // stopping, or ended by the synthesiser
    kStateDeleteWhenStopped = 12,
  };

  static constexpr int kMaxStartCallbacks = 8;
  static constexpr int kMaxPathIds = 8;
  static constexpr float kMinimumLength = 0.3f;  // seconds every started sound lasts at least

  ZSoundInstance();
  ~ZSoundInstance();
  ZSoundInstance(const ZSoundInstance&) = delete;
  ZSoundInstance& operator=(const ZSoundInstance&) = delete;

  // --- the pool's record interface ---
  // As freshly handed out: volumes and gain 1, cones 360, flags free-on-stop, auto-cull and
  // direct-without-room, pitch 0, base volume 100, no lists, owner, group, fade or delay;
  // directions (0, 0, 1).
  void Reset();
  // Drops the sound, the controllers, the notification lists and the start callbacks.
  void Release();
  std::uint32_t GetHandle() const { return m_uHandle; }
  void SetHandle(std::uint32_t handle) { m_uHandle = handle; }
  void ResetVoice() { m_iVoice = -1; }
  // Adds the pause's length to a pending start delay of a paused instance.
  void ShiftPausedDelay(float seconds);
  bool Save(ISerializerStream& stream);
  bool Load(ISerializerStream& stream);

  // --- playing ---
  // False when already started, when the engine refuses it, when a hook stopped it, or when
  // its group refuses it.
  bool Play();
  // Always true.
  bool Stop();
  // Nothing when id is the requested sound; otherwise stops and takes the new sound.
  void SetSound(ZSoundDefinitionId id);
  void SetCurrentSound(ZSoundDefinitionId id);
  // Back to the requested sound: children released, hook 4 to the updaters, out of its group,
  // remaining time and fade cleared.
  void ResetSound();
  void AttachControllers(std::uint8_t* record, bool reset);
  // Copies the current kind-1 record's values.
  void ApplyDefinition();
  void StartFromPlayable(std::uint8_t* record);
  void ChangePlaying(ZSoundDefinitionId id);
  bool IsPlaying() const { return m_iState == kStatePlaying && (m_uFlags & kPaused) == 0; }

  // --- values ---
  // Component 0 or 1; the value is clamped to 0..1.
  void SetVolume(float value, int component);
  // v in the record's distance unit: near = v * 100, far from the base volume.
  void SetDistance(float v);
  void SetPitch(std::int32_t cents);
  void SetRepeat(std::uint8_t count);
  // Leaves the old group when started, joins the new one when playing.
  void SetGroup(ZSoundDefinitionId group);
  // 0..100: both components, the group's effective volume and the base volume.
  float CompositeVolume() const;
  // The composite volume times the gain, reduced outside the inner cone.
  float AudibleVolume(const ZVec3& listener) const;
  // The start offset becomes t modulo the sample length (sign of t); remaining time -= t.
  void SetPlayPosition(float seconds);
  // Seconds into the sample now.
  float GetPlayPosition() const;

  // --- sequences (the current sound is a kind-3 record) ---
  // One frame: makes and plays an instance for every segment that has come due and adds
  // their handles to `collected` for the engine to start.
  void StepSequence(std::vector<std::uint32_t>& collected);
  // After the frame's steps: once every segment has ended, a looping sequence goes round
  // again (or ends on its last repeat) and any other ends.
  void EndSequence();

  // --- fades ---
  void FadeIn(float duration, float delay, float target);
  // With every argument 0 (or when not started) it stops at once.
  void FadeOut(float duration, float delay, float target);
  // Nothing within 0.02 of volume component 0.
  void FadeTo(float duration, float delay, float target);
  // One frame of the running fade; a fade down to 0 stops the instance.
  void FadeStep();
  void ClearFade();

  // --- records ---
  std::uint8_t* GetSoundRecordOf(bool requested) const;
  // The record only when it is a kind-1 sound.
  std::uint8_t* GetPlayableRecord(bool requested) const;
  // The kind-4 sample of the current kind-1 sound, or null.
  std::uint8_t* GetSample() const;
  bool IsStreamed() const;

  // --- placement ---
  // World position and direction from the target geom's transform and the local ones.
  void SyncFromTarget();
  ZGEOM* FindContainingRoom() const;

  // --- notification lists ---
  void AddRoomInclude(ZGEOMREF geom);
  void AddRoomExclude(ZGEOMREF geom);
  void AddStopNotify(ZGEOMREF geom);
  void AddStartNotify(ZGEOMREF geom);
  void AddChild(std::uint32_t handle);
  void ReleaseChildren();
  // Notifies and frees the lists (skipped while no engine runs or it shuts down).
  void ReleaseLists();
  // False when all eight are taken (the callback is deleted).
  bool AddStartCallback(std::unique_ptr<ISoundStartCallback> callback);
  int GetStartCallbackCount() const { return m_nStartCallbacks; }

  SoundObject::ZControllers& Controllers() { return *m_pControllers; }

 private:
  // Save and Load: writes or reads by the stream's direction.
  bool Serialize(ISerializerStream& stream);
  float GroupPitch() const;
  void StepSequenceAt(std::vector<std::uint32_t>& collected, int nesting);
  // Starts a fade up or down; false when a running fade the same way refuses it.
  bool BeginFade(float duration, float delay, float target, bool up);
  // State 11, stopped; released and freed when it frees itself on stop (with `spareLooping`,
  // unless it loops).
  void StopNow(bool spareLooping);

 public:

  // --- the record ---
  int m_nStartCallbacks = 0;
  std::unique_ptr<ISoundStartCallback> m_apStartCallbacks[kMaxStartCallbacks];
  std::unique_ptr<SoundObject::ZControllers> m_pControllers;
  // Category 11's planar values: attenuation (dB), x and y of a 2D position, a fourth value.
  float m_afPlanar[4] = {};
  ZVec3 m_vLocalPosition{};   // relative to the target geom
  ZVec3 m_vLocalDirection{};
  ZVec3 m_vWorldPosition{};   // from the target, every frame
  ZVec3 m_vWorldDirection{};
  float m_fConstruction = 1.0f;        // kept, not read
  std::uint8_t* m_pStreamBlock = nullptr;  // the stream page the synthesiser delivered
  ZSoundDefinitionId m_uGroup = 0;     // its group record (kind 23), 0 = none
  ZGEOMREF m_Owner = 0;                // the sound geom that owns it
  ZGEOMREF m_Target = 0;               // the geom it follows
  std::uint32_t m_uParent = 0;         // the sequence that started it
  std::uint32_t m_uHandle = 0;         // 0 while the record is free
  std::uint8_t m_nLiveChildren = 0;    // a sequence counts down its segments
  std::uint32_t m_uFlags = 0;
  // Node lists of the engine's pool; 0 (or 0x80000000) = empty.
  std::uint32_t m_uRoomInclude = 0;
  std::uint32_t m_uRoomExclude = 0;
  std::uint32_t m_uStopNotify = 0;
  std::uint32_t m_uStartNotify = 0;
  std::uint32_t m_uChildren = 0;
  std::int32_t m_iPitchChange = 0;     // since the last update
  std::int32_t m_iPitch = 0;
  std::int32_t m_iPan = 0;
  ZSoundDefinitionId m_uCurrentSound = 0;    // the variation being played
  ZSoundDefinitionId m_uRequestedSound = 0;  // the definition that was asked for
  float m_fInnerCone = 0;              // degrees
  float m_fOuterCone = 0;
  float m_fCopied = 0;                 // copied from the definition, kept and saved
  float m_fNear = 0;                   // units
  float m_fRangeScale = 1;             // multiplies near² and far² in culling
  float m_fFar = 0;
  float m_fFadeStart = 0;              // game time (s) at which the fade begins
  float m_fFadeRate = 0;               // volume per second
  float m_fFadeTarget = 0;
  std::int32_t m_lStartTime = 0;       // EngineTicks
  float m_fRemaining = 0;
  float m_fStartLatency = 0;           // measured by the synthesiser
  float m_fStartDelay = 0;             // travel time and pauses
  float m_fStartOffset = 0;            // play position at the start
  float m_afVolume[2] = {1, 1};
  float m_fGain = 1;                   // cone and near field
  std::uint8_t m_nSegment = 0;
  std::int32_t m_aiPathIds[kMaxPathIds] = {};
  float m_fPriority = 0;
  std::uint32_t m_uGroupList = 0;      // node list of the instances started together
  std::int32_t m_iCategory = 0;        // from the sound record; the play record's kind
  std::int32_t m_iState = kStateIdle;
  std::uint8_t m_nPriorityClass = 2;   // 0..9
  std::uint8_t m_nNearField = 0;       // hundreds of units
  std::int8_t m_iOuterVolume = 0;      // dB
  std::uint8_t m_nRepeat = 0;
  std::uint8_t m_nBaseVolume = 0;      // 0..100
  std::uint8_t m_nPathCount = 0;
  std::int8_t m_iVoice = -1;           // -1: none
  std::uint8_t m_nChain = 0;           // sent with the secondary-chain command
};

}  // namespace vq
