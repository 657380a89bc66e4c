// The sound engine: the program's one object that turns the level's sound instances into
// command records for the synthesiser. It owns the level's sound definitions, the pool of sound
// instances with the notification-list nodes, the list of queued and playing instances
// (Sources), the listener and its two cameras, the sound graph and the hearing controller.
// Once a frame Update culls and prioritises the playing instances against the listener and
// writes one batch of records (the layout of engine/audio/synth/ZSynthCommands.h) that the
// back-end hands to the synthesiser; the synthesiser answers with reply records. The engine
// never touches a sound buffer.
//
// ZSoundDllBase is the interface callers hold (a null engine means no sound); ZDllSound
// implements it over a back-end whose operations stay pure here: the concrete engine supplies
// the synthesiser thread, the command area and the reply block. The back-end may lend its own
// command area (SetCommandArea); by default the engine writes into a 16,384-byte area of its
// own. A batch that would not fit the area is never handed over.
//
// The engine runs on the main thread only. It writes a batch only after IsSynthIdle reports
// the previous one consumed, and reads replies only when HasReplies reports them ready.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/soundengine/ZMusicControllerBase.h"
#include "engine/audio/soundengine/ZSoundDefinitionStore.h"
#include "engine/audio/soundengine/ZSoundNodePool.h"
#include "engine/audio/soundengine/ZSoundObjectManager.h"
#include "engine/geomsbase/buffers/ZSceneRefs.h"
#include "engine/serializerlib/ZSerializable.h"
#include "engine/zstdlib/core/ZDllBase.h"
#include "engine/zstdlib/math/ZMat.h"
#include "engine/zstdlib/math/ZVec.h"

namespace vq {

class ISerializerStream;
class ZSoundEventController;
struct ZSoundEventType;
struct ZSoundRoomFactor;
class ZGEOM;
class ZROOM;
class ZDllSoundGeoms;
class ZSoundGraph;
class ZSoundInstance;
class ZSynthRecordWriter;
struct ZPlayCommand;

using ZSoundInstanceHandle = std::uint32_t;

namespace sound_engine {
constexpr std::uint32_t kCommandCapacity = 16384;  // bytes of the engine's own command area
constexpr int kMaxSources = 512;
constexpr int kMaxPlayRecords = 65;  // ungrouped play records per frame
constexpr int kListeningPoints = 4;
constexpr int kDefaultListenerMode = 3;
constexpr float kMinimumLength = 0.3f;         // seconds a started sound lasts at least
constexpr float kPitchFactor = 0.00083333335f;  // 1 / 1200 cents
constexpr std::uint32_t kStreamPageOffset = 8192;   // reply block + this: stream page 0
constexpr std::uint32_t kReplyAreaEnd = 40960;      // reply block + this: end of the pages
constexpr std::uint32_t kReplyOther = 772;          // a reply that changes nothing here
constexpr std::uint32_t kReplyIgnored = 4105;
constexpr std::uint32_t kReplyRestarted = 4352;
}  // namespace sound_engine

// The abstract sound interface: everything subsystems ask of the sound engine.
class ZSoundDllBase : public ZDllBase, public ZSerializable, public IMusicControllerHost {
 public:
  ZSoundDllBase() = default;
  ~ZSoundDllBase() override = default;

  // --- lifecycle
  // Starts the back-end; true when the synthesiser runs.
  virtual bool Init() = 0;
  virtual void Shutdown() = 0;
  virtual void StartScene(const char* name) = 0;
  virtual void EndScene() = 0;
  virtual void ResetScene() = 0;
  virtual void ResetScene2() = 0;
  virtual void ResetListenerState() = 0;

  // --- scene load (names of at most 127 characters; size -1: the file is missing)
  virtual bool SetSoundDefinitions(std::vector<std::uint8_t> block) = 0;
  virtual bool OpenStreamFile(std::int32_t flag, const char* name) = 0;
  virtual bool LoadHeaders(std::int32_t size, const char* name) = 0;
  virtual bool LoadSamples(std::int32_t size, const char* name) = 0;
  virtual void OnSoundsLoaded() {}
  virtual bool LoadSoundGraph(const std::uint8_t* blob, std::uint32_t size) = 0;
  virtual void InitSoundGraph() = 0;

  // --- instances (handles: index | generation << 9, 0 none; a stale handle does nothing)
  virtual ZSoundInstance* AllocInstance() = 0;
  virtual bool StartInstance(ZSoundInstanceHandle handle) = 0;
  virtual bool StartInstanceRecord(ZSoundInstance* instance) = 0;
  virtual void StopInstance(ZSoundInstanceHandle handle) = 0;
  virtual ZSoundInstance* CreateInstance(ZSoundDefinitionId sound, ZGEOM* geom, const ZVec3* direction,
                                         const ZVec3* position) = 0;
  virtual ZSoundInstanceHandle CreatePositionedInstance(ZGEOM* geom, ZSoundDefinitionId sound,
                                                        const ZVec3* direction, const ZVec3* position) = 0;
  virtual ZSoundInstanceHandle Create2DInstance(ZSoundDefinitionId sound) = 0;
  virtual ZSoundInstance* GetInstance(ZSoundInstanceHandle handle) const = 0;
  virtual ZSoundInstanceHandle GetHandle(const ZSoundInstance* instance) const = 0;
  virtual void FreeInstanceByHandle(ZSoundInstanceHandle handle) = 0;
  virtual void FreeInstance(ZSoundInstance* instance) = 0;
  virtual float ComputePriority(ZSoundInstance& instance) = 0;
  virtual void SetAllPlayingVolume(float volume) = 0;

  // --- definitions
  virtual std::uint8_t* GetSoundRecord(ZSoundDefinitionId id) const = 0;
  virtual ZSoundDefinitionId GetMappedSound(ZSoundDefinitionId a, ZSoundDefinitionId b) const = 0;
  virtual bool GetSampleFlag(ZSoundDefinitionId id) const = 0;
  virtual std::uint8_t* GetSampleRecord(const std::uint8_t* soundRecord) const = 0;
  virtual float GetSoundLength(ZSoundDefinitionId id) const = 0;
  virtual float GetSampleLength(const std::uint8_t* sample) const = 0;

  // --- notification lists (see ZSoundNodePool)
  virtual std::uint32_t ListInsert(std::uint32_t list, std::uint32_t data) = 0;
  virtual void ListFree(std::uint32_t list) = 0;
  // Sends "MSG_SOUNDNOTIFYSTOPPED" (or "...STARTED") with `data` (an instance handle) to
  // every geom of the list.
  virtual void NotifyStopped(std::uint32_t list, std::uint32_t data) = 0;
  virtual void NotifyStarted(std::uint32_t list, std::uint32_t data) = 0;
  virtual void ReleaseInstanceList(std::uint32_t list) = 0;

  // --- sound graph, hearing
  virtual void SetPortalOpening(std::int32_t room, std::int32_t portal, float value) = 0;
  virtual void SetGraphTolerance(std::uint8_t n) = 0;
  virtual ZSoundGraph* GetSoundGraph() const = 0;
  virtual void AddHearingListener(ZGEOM* geom) = 0;
  virtual void RemoveHearingListener(ZGEOM* geom) = 0;
  // The noise-type table (type 0 unused) and the per-room factor table, by room noise level
  // (both owned by the game, which keeps them while the engine lives).
  virtual void SetSoundEventTypes(const ZSoundEventType* types, int typeCount, const ZSoundRoomFactor* roomFactors,
                                  int roomFactorCount) = 0;
  // Records a noise for the characters that hear; false when no noise is recorded (no type
  // table, type 0 or a type the table does not hold).
  virtual bool PostSoundEvent(ZGEOM* source, const ZVec3& position, std::int32_t type, ZGEOM* maker,
                              ZGEOM* other) = 0;

  // --- listener, cameras
  virtual void SetCamera1(ZGEOM* camera) = 0;
  virtual ZGEOM* GetCamera1() const = 0;
  virtual void SetCamera2(ZGEOM* camera) = 0;
  virtual ZGEOM* GetCamera2() const = 0;
  virtual void BindCamera2() = 0;
  virtual int GetListenerMode() const = 0;
  virtual void SetPointListenerMode(bool on) = 0;
  virtual bool SetListeningPoint(int index, std::int32_t value, ZGEOMREF geom) = 0;
  virtual bool ClearListeningPoint(int index) = 0;
  virtual ZGEOM* GetListenerRoomGeom() const = 0;

  // --- mix, pause
  virtual void SetMasterVolume(std::int32_t percent) = 0;
  virtual void SetVolumeScale(std::int32_t percent) = 0;
  virtual void SetPaused(bool paused, bool apply) = 0;
  virtual bool IsPaused() const = 0;
  virtual void SetAuxFlag(std::uint8_t value) = 0;
  virtual void SetAuxValue1(std::int32_t value) = 0;
  virtual void SetAuxValue2(std::int32_t value) = 0;

  // --- per frame
  virtual bool Update() = 0;
  virtual void UpdateHearing() = 0;
  virtual void ProcessReplies2() = 0;
  virtual void FreeStreamRing() {}
  // The engine keeps no stream ring: the data is accepted.
  virtual bool WriteStreamData(const void* /*data*/, std::uint32_t /*size*/) { return true; }
};

// A sort entry of the frame update: ascending keys, ties in insertion order.
struct ZSoundSortKey {
  float key;
  std::uint32_t order;
  ZSoundInstanceHandle handle;
};

// A listening point: where the listener stands in point-listener mode.
struct ZListeningPoint {
  bool active = false;
  ZGEOMREF geom = 0;
  std::int32_t value = 0;  // stored for the caller, not read
};

class ZDllSound : public ZSoundDllBase {
 public:
  ZDllSound();
  ~ZDllSound() override;

  // --- ZSoundDllBase
  bool Init() override;
  void Shutdown() override;
  void StartScene(const char* name) override;
  void EndScene() override;
  // Clears Sources, the pending stops and the controller updaters, the listener state (as
  // ResetListenerState does, whatever a back-end makes of that), and the pause.
  void ResetScene() override;
  void ResetScene2() override { ResetScene(); }
  void ResetListenerState() override;

  bool SetSoundDefinitions(std::vector<std::uint8_t> block) override;
  bool OpenStreamFile(std::int32_t flag, const char* name) override;
  bool LoadHeaders(std::int32_t size, const char* name) override;
  bool LoadSamples(std::int32_t size, const char* name) override;
  bool LoadSoundGraph(const std::uint8_t* blob, std::uint32_t size) override;
  void InitSoundGraph() override;
  // SetSoundDefinitions and LoadSoundGraph without their log line: a refusal leaves the reason
  // in `error` for a caller that reports it itself.
  bool AcceptSoundDefinitions(std::vector<std::uint8_t> block, std::string& error);
  bool AcceptSoundGraph(const std::uint8_t* blob, std::uint32_t size, std::string& error);
  // The level's definitions and sound graph go (a scene whose sound data was refused).
  void DropSceneData();

  ZSoundInstance* AllocInstance() override;
  bool StartInstance(ZSoundInstanceHandle handle) override;
  bool StartInstanceRecord(ZSoundInstance* instance) override;
  void StopInstance(ZSoundInstanceHandle handle) override;
  ZSoundInstance* CreateInstance(ZSoundDefinitionId sound, ZGEOM* geom, const ZVec3* direction,
                                 const ZVec3* position) override;
  ZSoundInstanceHandle CreatePositionedInstance(ZGEOM* geom, ZSoundDefinitionId sound, const ZVec3* direction,
                                                const ZVec3* position) override;
  ZSoundInstanceHandle Create2DInstance(ZSoundDefinitionId sound) override;
  ZSoundInstance* GetInstance(ZSoundInstanceHandle handle) const override;
  ZSoundInstanceHandle GetHandle(const ZSoundInstance* instance) const override;
  void FreeInstanceByHandle(ZSoundInstanceHandle handle) override;
  void FreeInstance(ZSoundInstance* instance) override;
  float ComputePriority(ZSoundInstance& instance) override;
  void SetAllPlayingVolume(float volume) override;

  std::uint8_t* GetSoundRecord(ZSoundDefinitionId id) const override;
  ZSoundDefinitionId GetMappedSound(ZSoundDefinitionId a, ZSoundDefinitionId b) const override;
  bool GetSampleFlag(ZSoundDefinitionId id) const override;
  std::uint8_t* GetSampleRecord(const std::uint8_t* soundRecord) const override;
  float GetSoundLength(ZSoundDefinitionId id) const override;
  float GetSampleLength(const std::uint8_t* sample) const override;

  std::uint32_t ListInsert(std::uint32_t list, std::uint32_t data) override;
  void ListFree(std::uint32_t list) override;
  void NotifyStopped(std::uint32_t list, std::uint32_t data) override;
  void NotifyStarted(std::uint32_t list, std::uint32_t data) override;
  void ReleaseInstanceList(std::uint32_t list) override;

  void SetPortalOpening(std::int32_t room, std::int32_t portal, float value) override;
  void SetGraphTolerance(std::uint8_t n) override;
  ZSoundGraph* GetSoundGraph() const override { return m_pGraph.get(); }
  void AddHearingListener(ZGEOM* geom) override;
  void RemoveHearingListener(ZGEOM* geom) override;
  void SetSoundEventTypes(const ZSoundEventType* types, int typeCount, const ZSoundRoomFactor* roomFactors,
                          int roomFactorCount) override;
  // The noise-type table the game handed over (null: none).
  const ZSoundEventType* GetSoundEventTypes() const { return m_pNoiseTypes; }
  // The scene's hearing controller (null outside a sound scene).
  ZSoundEventController* GetHearing() const { return m_pHearing.get(); }
  bool PostSoundEvent(ZGEOM* source, const ZVec3& position, std::int32_t type, ZGEOM* maker,
                      ZGEOM* other) override;

  void SetCamera1(ZGEOM* camera) override;
  ZGEOM* GetCamera1() const override;
  void SetCamera2(ZGEOM* camera) override;
  ZGEOM* GetCamera2() const override;
  void BindCamera2() override;
  int GetListenerMode() const override { return m_iListenerMode; }
  void SetPointListenerMode(bool on) override { m_bPointListenerMode = on; }
  bool SetListeningPoint(int index, std::int32_t value, ZGEOMREF geom) override;
  bool ClearListeningPoint(int index) override;
  ZGEOM* GetListenerRoomGeom() const override;

  void SetMasterVolume(std::int32_t percent) override { m_iMasterVolume = percent; }
  void SetVolumeScale(std::int32_t percent) override { m_fVolumeScale = float(percent) * 0.01f; }
  void SetPaused(bool paused, bool apply) override;
  bool IsPaused() const override { return m_bPaused; }
  void SetAuxFlag(std::uint8_t value) override { m_nAux = value; }
  void SetAuxValue1(std::int32_t value) override { m_aiAux[0] = value; }
  void SetAuxValue2(std::int32_t value) override { m_aiAux[1] = value; }

  bool Update() override;
  void UpdateHearing() override;
  void ProcessReplies2() override { ProcessReplies(); }

  // --- IMusicControllerHost
  void SetMusicController(ZMusicControllerBase* controller) override { m_pMusicController = controller; }
  ZMusicControllerBase* GetMusicController() const override { return m_pMusicController; }

  // --- ZSerializable: the "Sound" entry of a saved game (see ZDllSound.cpp). A damaged entry
  // is refused: the scene's sounds are then empty and HasLoadError tells.
  void Load(ISerializerStream* stream) override;
  void Save(ISerializerStream* stream) override;
  bool HasLoadError() const { return m_bLoadError; }

  // --- the frame update's steps (run from Update; public for the back-end and tests)
  bool UpdateFrame(std::vector<ZSoundInstanceHandle>& sources);
  void ComputeListener();
  void StepSequences();
  void UpdateStarted(std::vector<ZSoundInstanceHandle>& sources, std::vector<ZSoundInstanceHandle>& stopped);
  void CullAndClassify(std::vector<ZSoundInstanceHandle>& sources, std::vector<ZSoundInstanceHandle>& audible,
                       std::vector<ZSoundInstanceHandle>& direct, std::vector<ZSoundInstanceHandle>& stopped);
  // Sorts `direct` into `sorted`, highest priority first (instances without a sample are left out).
  void SortByPriority(const std::vector<ZSoundInstanceHandle>& direct, std::vector<ZSoundInstanceHandle>& sorted);
  void WriteFrameCommands(const std::vector<ZSoundInstanceHandle>& sorted,
                          const std::vector<ZSoundInstanceHandle>& audible,
                          const std::vector<ZSoundInstanceHandle>& stopped);
  // The play record of an instance as the engine fills it, before the back-end completes it.
  ZPlayCommand PlayCommandFor(const ZSoundInstance& instance) const;
  void WritePlayCommands(const std::vector<ZSoundInstanceHandle>& sorted);
  void UpdatePointListeners(const std::vector<ZSoundInstanceHandle>& sources, std::vector<ZSoundInstanceHandle>& sorted);
  void ProcessReplies();
  // Accepts every reply ProcessReplies does not know.
  virtual bool HandleOtherReply(const std::uint8_t* record, std::uint32_t size);
  bool IsAudibleInRoom(const ZSoundInstance& instance, const ZGEOM* listenerRoomHolder) const;
  bool AreRoomsConnected(const ZROOM* a, const ZROOM* b) const;

  // --- the command stream
  // Waits for the synthesiser, restarts the stream, writes the 8-byte command and the end, flushes.
  bool SendControl(std::uint32_t opcode);
  // Hands the written batch over; false when the synthesiser does not run or the batch does
  // not fit the area.
  bool Flush();
  // Spins on IsSynthIdle; false when the synthesiser did not take the batch in time.
  bool WaitCommandsConsumed();
  ZSynthRecordWriter& Commands() { return *m_pWriter; }
  const std::uint8_t* GetCommandArea() const { return m_pCommandBase; }
  std::uint32_t GetCommandCapacity() const { return m_nCommandCapacity; }

  // --- conversions
  // 1 + c/1200 above 0, 1/(1 + -c/1200) below, 1 at 0.
  static float PitchToRate(std::int32_t cents);
  // Millibels: -10,000 for 0 (and for anything quieter), else 3,000 × log10(v / 100) truncated.
  static std::int32_t VolumeToAttenuation(float percent);
  static std::int32_t DistanceScore(float a, float b, float c);
  // Seconds a sound travels `distance` units (0 below 1,000).
  static float TravelDelay(float distance);

  // --- rooms and listener
  static ZGEOM* FindRoom(ZGEOM* geom);
  ZGEOM* GetRoomHolder(ZGEOM* geom) const;
  ZGEOM* GetListenerGeom() const;
  static bool IsRoomFollowingCamera(const ZGEOM* geom);
  const ZMat3& GetListenerOrientation() const { return m_mListener; }
  const ZVec3& GetListenerPosition() const { return m_vListener; }
  const ZListeningPoint& GetListeningPoint(int i) const { return m_aListeningPoints[i]; }
  bool IsPointListenerMode() const { return m_bPointListenerMode; }

  // --- instances together, sequences
  // Flags every live instance of the list grouped and gives them one shared group list.
  void LinkSoundInstances(const std::vector<ZSoundInstanceHandle>& handles);
  void StepSequence(ZSoundInstance& instance);
  template <class Fn>
  void ForEachInstance(std::uint32_t list, Fn&& fn) {
    m_NodePool.ForEach(list, [&](std::uint32_t data) {
      if (ZSoundInstance* instance = GetInstance(data)) fn(*instance);
    });
  }
  // Reply block + 8,192 + 4,096 × index for 0..7, else null.
  std::uint8_t* GetStreamPage(int index);

  // --- state read by the back-end, the instances and tests
  // What geoms reach sound through: installed for them from Init until Shutdown (or the
  // engine's end), when the one installed before comes back.
  ZDllSoundGeoms& Geoms() { return *m_pGeoms; }
  const ZSoundDefinitions& Definitions() const { return m_Definitions.Definitions(); }
  ZSoundDefinitionStore& DefinitionStore() { return m_Definitions; }
  TSoundObjectManager<ZSoundInstance>& ObjectManager() { return *m_pObjectManager; }
  ZSoundNodePool& NodePool() { return m_NodePool; }
  const std::vector<ZSoundInstanceHandle>& GetSources() const { return m_Sources; }
  const std::vector<ZSoundInstanceHandle>& GetPendingStops() const { return m_PendingStops; }
  bool IsShuttingDown() const { return m_bShuttingDown; }
  // While the pool is dropped whole (a new scene, a saved game's pool, the scene's end): its
  // records are let go without their owner geoms leaving the scene.
  bool IsReplacingPool() const { return m_bReplacingPool; }
  bool IsSynthRunning() const { return m_bSynthRunning; }
  bool IsSynthRestarted() const { return m_bSynthRestarted; }
  std::uint32_t GetFrameCounter() const { return m_nFrame; }
  std::int32_t GetMasterVolume() const { return m_iMasterVolume; }
  float GetVolumeScale() const { return m_fVolumeScale; }
  bool IsEnvironmentMorphOn() const { return m_bEnvMorph; }
  void SetEnvironmentMorph(bool on) { m_bEnvMorph = on; }
  const std::string& GetSceneName() const { return m_SceneName; }
  // The clock: now in engine ticks (1/1024 s), the frame's step and game time in seconds.
  virtual EngineTicks Now() const;
  virtual float FrameSeconds() const;
  virtual float GameSeconds() const;

  // --- back-end
  virtual bool StartSynth() = 0;
  virtual void StopSynth() = 0;
  virtual bool IsSynthIdle() = 0;
  virtual void MarkCommandsPending() {}
  virtual void ReleaseReplyBlock() {}
  virtual bool HasReplies() { return true; }
  // The reply block (followed by the eight stream pages), null when none.
  virtual std::uint8_t* GetReplyBlock() { return nullptr; }
  // Completes and writes one play record; false when it did not fit.
  virtual bool FillPlayCommand(ZSoundInstance& instance, ZPlayCommand& command) = 0;
  virtual bool WriteListenerCommand() = 0;
  virtual void WriteEnvironmentCommands() {}
  virtual void CopySoundGraph() {}

 protected:
  // The back-end lends its own command area (it stays the back-end's).
  void SetCommandArea(std::uint8_t* area, std::uint32_t capacity);
  // How long WaitCommandsConsumed waits, in milliseconds.
  void SetCommandWait(std::uint32_t milliseconds) { m_nCommandWaitMs = milliseconds; }

 private:
  void RestartStream();
  void ClearListenerState();
  bool WriteLoad(std::uint32_t opcode, std::int32_t size, const char* name, bool waitAndFlush);
  void InitObjectManager();
  bool SaveState(ISerializerStream& stream);
  bool LoadState(ISerializerStream& stream);
  void RemoveSource(ZSoundInstanceHandle handle);
  void AddPendingStop(ZSoundInstanceHandle handle);
  void ReleaseAndFree(ZSoundInstance& instance);
  // A culled sound switches its owner's events and its controllers off (flag kEventsOff), a
  // heard one switches them on again; nothing when the flag already says so.
  void SwitchSoundEvents(ZSoundInstance& instance, bool on);
  // The instance's current sound as a playable record (a sound or a sequence), else null.
  std::uint8_t* ResolvePlayable(ZSoundInstance& instance);
  // One play record for the instance, completed by the back-end; false when it did not fit.
  bool WritePlay(ZSoundInstance& instance);
  // Sends the message by name to every geom of a notification list.
  void SendToList(std::uint32_t list, const char* message, std::uint32_t data);
  void LogOverflow();

  bool m_bShuttingDown = false;
  bool m_bReplacingPool = false;
  std::unique_ptr<ZDllSoundGeoms> m_pGeoms;
  std::unique_ptr<TSoundObjectManager<ZSoundInstance>> m_pObjectManager;
  // Scratch lists of the frame update, kept to avoid reallocating every frame.
  std::vector<ZSoundInstanceHandle> m_Audible, m_Direct, m_Stopped, m_Sorted, m_Paused, m_GroupScratch;
  std::vector<ZSoundSortKey> m_SortScratch;
  bool m_bOverflowLogged = false;
  ZListeningPoint m_aListeningPoints[sound_engine::kListeningPoints];
  ZSoundNodePool m_NodePool;
  std::string m_SceneName;
  bool m_bPointListenerMode = false;
  ZMat3 m_mListener{};
  ZVec3 m_vListener{0, 0, 0};
  ZGEOMREF m_rCam1 = 0;  // set by the game
  ZGEOMREF m_rCam2 = 0;  // the render window's current camera
  std::uint32_t m_nFrame = 0;
  std::uint32_t m_nCommandCapacity = sound_engine::kCommandCapacity;
  bool m_bSynthRestarted = false;
  bool m_bSynthRunning = false;
  std::int32_t m_iMasterVolume = 100;  // percent
  ZVec3 m_vListenerCopy{0, 0, 0};
  std::uint8_t m_nAux = 1;
  bool m_bEnvMorph = true;
  bool m_bPaused = false;
  EngineTicks m_PauseTicks = 0;  // the pause's start while paused, then its length
  const ZSoundEventType* m_pNoiseTypes = nullptr;
  int m_nNoiseTypes = 0;
  const ZSoundRoomFactor* m_pRoomFactors = nullptr;
  int m_nRoomFactors = 0;
  std::unique_ptr<ZSoundEventController> m_pHearing;
  float m_fVolumeScale = 1.0f;
  std::vector<std::uint8_t> m_OwnCommandArea;
  std::uint8_t* m_pCommandBase = nullptr;
  std::unique_ptr<ZSynthRecordWriter> m_pWriter;
  std::int32_t m_aiAux[2] = {0, 0};
  std::unique_ptr<ZSoundGraph> m_pGraph;
  ZMusicControllerBase* m_pMusicController = nullptr;
  std::vector<ZSoundInstanceHandle> m_PendingStops;  // stops still to be sent
  std::vector<ZSoundInstanceHandle> m_Sources;       // queued or playing, at most 512
  ZSoundDefinitionStore m_Definitions;
  int m_iListenerMode = sound_engine::kDefaultListenerMode;
  std::uint32_t m_nCommandWaitMs = 2000;
  bool m_bLoadError = false;
};

// The sound engine in use (null: no sound). The engine installs itself in Init and removes
// itself when it goes; the geoms' sound engine (ZDllSoundGeoms) is installed with it.
ZDllSound* GetSoundEngine();

}  // namespace vq
