// The sound engine's own operations: start-up and scenes, the load and control commands,
// instances, notification lists, cameras and listening points, pause, conversions. The frame
// update lives in ZDllSoundFrame.cpp, the saved state in ZDllSoundSave.cpp.
#include "engine/audio/soundengine/ZDllSound.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <thread>

#include "common/basic/ZByteOrder.h"
#include "common/basic/ZLog.h"
#include "engine/audio/soundengine/IAudioControllerType.h"
#include "engine/audio/soundengine/IAudioInterface.h"
#include "engine/audio/soundengine/ZDllSoundGeoms.h"
#include "engine/audio/soundengine/ZSoundGraph.h"
#include "engine/audio/soundengine/ZSoundEventController.h"
#include "engine/audio/soundengine/ZSoundInstance.h"
#include "engine/audio/soundengine/ZSoundList.h"
#include "engine/audio/soundengine/ZStructEvent.h"
#include "engine/audio/synth/ZSynthCommands.h"
#include "engine/geomsbase/buffers/ZGeomBuffer.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/geoms/ZGEOM.h"
#include "engine/geomsbase/groups/ZROOM.h"
#include "engine/geomsbase/kinds/ZCAMERA.h"
#include "engine/geomsbase/services/ZSceneServices.h"
#include "engine/system/interface/ZSysInterface.h"
#include "engine/system/modules/ZRenderCameras.h"

namespace vq {

namespace {

// Borrowed pointer to the engine in use: set by Init(), cleared by that engine's destructor, null
// before and after.
ZDllSound* g_pSoundEngine = nullptr;
constexpr std::int32_t kUnusedControllerType = 20;

constexpr std::uint32_t kCameraFollowsAttached = 1u << 25;

// Cuts the fraction off and clamps to the 32-bit range. The first test is negated so that NaN,
// which fails every ordered comparison, yields the minimum instead of reaching the cast.
std::int32_t TruncateToInt(double value) {
  if (!(value > double(std::numeric_limits<std::int32_t>::min()))) return std::numeric_limits<std::int32_t>::min();
  if (value >= double(std::numeric_limits<std::int32_t>::max())) return std::numeric_limits<std::int32_t>::max();
  return std::int32_t(value);
}

ZGEOM* SceneRoot() {
  ZSceneServices* scene = FindSceneServices();
  return scene ? scene->GetRootGeom() : nullptr;
}

}  // namespace

ZDllSound* GetSoundEngine() { return g_pSoundEngine; }

ZDllSound::ZDllSound()
    : m_pGeoms(std::make_unique<ZDllSoundGeoms>(*this)),
      m_pObjectManager(std::make_unique<TSoundObjectManager<ZSoundInstance>>()),
      m_OwnCommandArea(sound_engine::kCommandCapacity) {
  SetCommandArea(m_OwnCommandArea.data(), std::uint32_t(m_OwnCommandArea.size()));
  m_mListener = ZMat3{};
}

// The instances go while the graph and the hearing controller still exist. The global pointer is
// cleared last, so GetSoundEngine() keeps answering during the teardown, and only if it still
// names this engine.
ZDllSound::~ZDllSound() {
  m_pGeoms->Uninstall();
  m_bShuttingDown = true;
  m_pObjectManager->Shutdown();
  m_pGraph.reset();
  m_pHearing.reset();
  if (g_pSoundEngine == this) g_pSoundEngine = nullptr;
}

// --- lifecycle

bool ZDllSound::Init() {
  m_bShuttingDown = false;
  m_bSynthRestarted = false;
  // The default stands when there is no system interface or no configuration.
  m_iListenerMode = sound_engine::kDefaultListenerMode;
  if (g_pSys)
    if (CConfiguration* config = g_pSys->GetConfiguration())
      m_iListenerMode = config->GetInt("ListenerMode", sound_engine::kDefaultListenerMode);
  m_bSynthRunning = StartSynth();
  // The engine is published and its geoms are installed even when StartSynth() failed; the false
  // return then only tells that there is no synthesiser.
  g_pSoundEngine = this;
  m_pGeoms->Install();
  return m_bSynthRunning;
}

void ZDllSound::Shutdown() {
  m_pGeoms->Uninstall();
  StopSynth();
  m_bSynthRunning = false;
}

void ZDllSound::InitObjectManager() {
  // Shutting down first clears what an earlier scene left when StartScene runs without an EndScene
  // before it.
  m_pObjectManager->Shutdown();
  m_pObjectManager->Init();
}

void ZDllSound::StartScene(const char* name) {
  m_nFrame = 0;
  m_NodePool.Init();
  m_SceneName = name ? name : "";
  AudioUpdaterCalls().Clear();
  InitObjectManager();
  m_pHearing = std::make_unique<ZSoundEventController>();
  // Puts an end record at the head of the reply block, so that it reads as an empty list until the
  // synthesiser answers.
  if (std::uint8_t* replies = GetReplyBlock()) {
    StoreLE32(replies, SYNTHREPLY_END);
    StoreLE32(replies + 4, synthrec::kEndSize);
  }
  // The wait lets the synthesiser take the command before the caller goes on; a timeout is logged
  // but does not stop the scene from starting.
  if (SendControl(SYNTHCMD_SCENESTART)) WaitCommandsConsumed();
}

void ZDllSound::EndScene() {
  // Instances are shut down first, while the definitions, the graph and the hearing controller are
  // still there.
  m_pObjectManager->Shutdown();
  DropSceneData();
  m_pHearing.reset();
  ResetScene();
  // Has to follow ResetScene(), which binds camera 2 to the attached render camera again through
  // ClearListenerState().
  m_rCam2 = 0;
  if (SendControl(SYNTHCMD_SCENEEND)) WaitCommandsConsumed();
}

void ZDllSound::ResetScene() {
  // Forgets the handles only; the instances themselves are not freed here, so EndScene shuts the
  // object manager down beforehand.
  m_Sources.clear();
  m_PendingStops.clear();
  AudioUpdaterCalls().Clear();
  ClearListenerState();
  m_bPaused = false;
}

void ZDllSound::ResetListenerState() { ClearListenerState(); }

void ZDllSound::ClearListenerState() {
  // Listening points lose their value and geom as well, unlike in ClearListeningPoint. Camera 2
  // goes back to the attached render camera and camera 1 to none.
  m_bPointListenerMode = false;
  for (ZListeningPoint& point : m_aListeningPoints) point = ZListeningPoint{};
  BindCamera2();
  m_rCam1 = 0;
}

// --- the command stream

void ZDllSound::SetCommandArea(std::uint8_t* area, std::uint32_t capacity) {
  // The area is borrowed and must stay alive as long as commands are written to it. Ending the
  // stream at once leaves a complete, empty one.
  m_pCommandBase = area;
  m_nCommandCapacity = capacity;
  m_pWriter = std::make_unique<ZSynthRecordWriter>(area, capacity);
  m_pWriter->End();
}

void ZDllSound::RestartStream() {
  // Records written since the last flush are lost, because writing starts again at the head of the
  // area.
  m_pWriter->Rewind();
  m_pWriter->End();
}

bool ZDllSound::Flush() {
  // Ends the stream and marks it pending without waiting. The area should not be rewritten before
  // the synthesiser is idle again, which is what WaitCommandsConsumed() waits for.
  if (!m_bSynthRunning) return false;
  m_pWriter->End();
  MarkCommandsPending();
  return true;
}

bool ZDllSound::WaitCommandsConsumed() {
  // Without a running synthesiser nothing can be pending, so this counts as success.
  if (!m_bSynthRunning) return true;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_nCommandWaitMs);
  while (!IsSynthIdle()) {
    // The deadline is looked at only after an idle test has failed, so even a wait of 0 ms tests
    // once.
    if (std::chrono::steady_clock::now() >= deadline) {
      Log("Sound: the synthesiser did not take its commands within %u ms", m_nCommandWaitMs);
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

bool ZDllSound::SendControl(std::uint32_t opcode) {
  if (!m_bSynthRunning) return false;
  // RestartStream() overwrites the area in place, so the previous batch has to be consumed first;
  // on a timeout the command is not written at all.
  if (!WaitCommandsConsumed()) return false;
  RestartStream();
  if (!m_pWriter->Simple(opcode)) return false;
  return Flush();
}

bool ZDllSound::WriteLoad(std::uint32_t opcode, std::int32_t size, const char* name, bool waitAndFlush) {
  // A size of -1 is refused with or without a synthesiser. Any other load without a synthesiser
  // reports success and does nothing.
  if (size == -1) return false;
  if (!m_bSynthRunning) return true;
  // The closing zero needs a byte too, so the longest name that passes has kFileNameSize - 1
  // characters.
  if (!name || std::strlen(name) >= synthrec::kFileNameSize) {
    Log("Sound: the file name \"%.40s...\" is longer than the synthesiser takes", name ? name : "");
    return false;
  }
  // The three load commands form one batch: the stream file starts it, the headers are appended,
  // and the samples are appended and send it. Opening the stream file after the others would drop
  // their unsent records.
  if (opcode == SYNTHCMD_OPENSTREAMFILE) RestartStream();
  if (!m_pWriter->Load(opcode, size, name)) return false;
  if (!waitAndFlush) return true;
  // The first wait lets an earlier batch finish before this one is marked pending; the second
  // returns only when the load has been taken.
  if (!WaitCommandsConsumed()) return false;
  if (!Flush()) return false;
  return WaitCommandsConsumed();
}

bool ZDllSound::OpenStreamFile(std::int32_t flag, const char* name) {
  return WriteLoad(SYNTHCMD_OPENSTREAMFILE, flag, name, false);
}

bool ZDllSound::LoadHeaders(std::int32_t size, const char* name) {
  return WriteLoad(SYNTHCMD_LOADHEADERS, size, name, false);
}

bool ZDllSound::LoadSamples(std::int32_t size, const char* name) {
  return WriteLoad(SYNTHCMD_LOADSAMPLES, size, name, true);
}

// --- definitions and graph

bool ZDllSound::SetSoundDefinitions(std::vector<std::uint8_t> block) {
  std::string error;
  // The block is moved, so the caller's copy is gone whether or not it is accepted.
  const bool ok = AcceptSoundDefinitions(std::move(block), error);
  if (!ok) Log("Sound: the scene's sound definitions are refused: %s", error.c_str());
  return ok;
}

bool ZDllSound::AcceptSoundDefinitions(std::vector<std::uint8_t> block, std::string& error) {
  const bool ok = m_Definitions.SetBlock(std::move(block), error);
  // Said once a load: such a record makes no updater, and all but type 20 end the list.
  if (ok) {
    for (std::uint32_t id : Definitions().GetUnknownControllerRecords()) {
      // The record's id is also its byte offset in the block, and its first 32-bit word is the
      // type number.
      const std::int32_t type = std::int32_t(LoadLE32(m_Definitions.Block() + id));
      Log(type == kUnusedControllerType
              ? "Sound: controller record %u has type %d, which names no controller; it is skipped"
              : "Sound: controller record %u has type %d, which names no controller; the controllers of a sound end "
                "there",
          id, type);
    }
  }
  // The interface gets a view and not a copy, so it has to be set again with each block; after a
  // refusal it gets an empty view.
  if (IAudioInterface* audio = IAudioInterface::Get())
    audio->SetBlock(ok ? ZSoundBlockView(m_Definitions.Block(), m_Definitions.Size()) : ZSoundBlockView());
  return ok;
}

bool ZDllSound::LoadSoundGraph(const std::uint8_t* blob, std::uint32_t size) {
  std::string error;
  const bool ok = AcceptSoundGraph(blob, size, error);
  if (!ok) Log("Sound: the scene's sound graph is refused: %s", error.c_str());
  return ok;
}

bool ZDllSound::AcceptSoundGraph(const std::uint8_t* blob, std::uint32_t size, std::string& error) {
  // The new graph is built aside and replaces the old one only when its blob is accepted. A
  // refusal drops the old graph too, and AreRoomsConnected() then treats rooms as connected.
  auto graph = std::make_unique<ZSoundGraph>();
  if (!graph->SetBlob(blob, size, error)) {
    m_pGraph.reset();
    return false;
  }
  m_pGraph = std::move(graph);
  return true;
}

void ZDllSound::DropSceneData() {
  // The audio interface holds a view into the definitions block, so clearing the block and
  // emptying that view belong together.
  m_pGraph.reset();
  m_Definitions.Clear();
  if (IAudioInterface* audio = IAudioInterface::Get()) audio->SetBlock(ZSoundBlockView());
}

void ZDllSound::InitSoundGraph() {
  if (!m_pGraph) return;
  // The morph setting is handed over first so that it is in place when Parse runs from the scene
  // root.
  m_pGraph->SetEnvironmentMorph(m_bEnvMorph);
  m_pGraph->Parse(SceneRoot());
}

void ZDllSound::SetPortalOpening(std::int32_t room, std::int32_t portal, float value) {
  if (m_pGraph) m_pGraph->SetPortalOpening(room, portal, value);
}

void ZDllSound::SetGraphTolerance(std::uint8_t n) {
  if (m_pGraph) m_pGraph->SetTolerance(n);
}

std::uint8_t* ZDllSound::GetSoundRecord(ZSoundDefinitionId id) const { return Definitions().GetSoundRecord(id); }

ZSoundDefinitionId ZDllSound::GetMappedSound(ZSoundDefinitionId a, ZSoundDefinitionId b) const {
  return Definitions().GetMappedSound(a, b);
}

bool ZDllSound::GetSampleFlag(ZSoundDefinitionId id) const { return Definitions().GetSampleFlag(id); }

std::uint8_t* ZDllSound::GetSampleRecord(const std::uint8_t* soundRecord) const {
  return Definitions().GetSampleRecord(soundRecord);
}

float ZDllSound::GetSoundLength(ZSoundDefinitionId id) const { return Definitions().GetSoundLength(id); }

float ZDllSound::GetSampleLength(const std::uint8_t* sample) const { return ZSoundDefinitions::GetSampleLength(sample); }

// --- hearing

void ZDllSound::AddHearingListener(ZGEOM* geom) {
  if (m_pHearing && geom) m_pHearing->AddListener(geom);
}

void ZDllSound::RemoveHearingListener(ZGEOM* geom) {
  if (m_pHearing && geom) m_pHearing->RemoveListener(geom);
}

void ZDllSound::SetSoundEventTypes(const ZSoundEventType* types, int typeCount, const ZSoundRoomFactor* roomFactors,
                                   int roomFactorCount) {
  // Both tables are borrowed and must stay alive until others replace them. A null table or a
  // count of 0 or less ends as null with count 0, so testing the pointer or the count comes to the
  // same.
  m_pNoiseTypes = typeCount > 0 ? types : nullptr;
  m_nNoiseTypes = m_pNoiseTypes ? typeCount : 0;
  m_pRoomFactors = roomFactorCount > 0 ? roomFactors : nullptr;
  m_nRoomFactors = m_pRoomFactors ? roomFactorCount : 0;
}

bool ZDllSound::PostSoundEvent(ZGEOM* source, const ZVec3& position, std::int32_t type, ZGEOM* maker, ZGEOM* other) {
  // Valid types run from 1 to m_nNoiseTypes - 1, which also keeps the index below within the
  // table.
  if (!m_pNoiseTypes || type <= 0 || type >= m_nNoiseTypes) return false;
  // A valid type counts as posted even when no scene is running and nobody can hear it.
  if (!m_pHearing) return true;
  const ZSoundEventType& kind = m_pNoiseTypes[type];
  // How far the noise carries in the source's room; a room of a noise level the table does
  // not hold takes the plain loudness.
  float factor = 1.0f;
  // A null source, or one without a room, leaves the factor at 1.
  const ZBaseGeom* record = source ? source->GetBaseGeom() : nullptr;
  if (const ZROOM* room = record ? record->GetRoom() : nullptr) {
    const std::int32_t level = std::int32_t(room->m_eNoiseLevel);
    if (m_pRoomFactors && level >= 0 && level < m_nRoomFactors) factor = m_pRoomFactors[level].factor;
  }
  // A call for help carries its full loudness into quiet rooms.
  if (factor < 1.0f && kind.name && std::strncmp(kind.name, "HelpRequest", 11) == 0) factor = 1.0f;
  ZSoundNoise& noise = m_pHearing->NewNoise();
  noise.type = type;
  // Geoms are stored as references because the noise is handled later, in the controller's frame
  // update, when a geom may be gone.
  noise.maker = GetRefFromGeom(maker);
  noise.other = GetRefFromGeom(other);
  noise.position = position;
  noise.source = GetRefFromGeom(source);
  // Loudness is in metres and the range in hundredths of a metre: a loudness of 5 in a room of
  // factor 0.5 carries 5 * 0.5 * 100 = 250.
  noise.range = kind.loudness * factor * 100.0f;
  noise.fieldB = kind.fieldB;
  noise.hearingFlags = kind.hearingFlags;
  return true;
}

void ZDllSound::UpdateHearing() {
  // The graph pointer is null when the scene has no accepted graph.
  if (m_pHearing) m_pHearing->UpdateFrame(m_pGraph.get());
}

// --- instances

ZSoundInstance* ZDllSound::GetInstance(ZSoundInstanceHandle handle) const { return m_pObjectManager->Get(handle); }

ZSoundInstanceHandle ZDllSound::GetHandle(const ZSoundInstance* instance) const {
  return instance ? instance->GetHandle() : 0;
}

ZSoundInstance* ZDllSound::AllocInstance() { return GetInstance(m_pObjectManager->Alloc()); }

void ZDllSound::FreeInstanceByHandle(ZSoundInstanceHandle handle) { m_pObjectManager->Free(handle); }

void ZDllSound::FreeInstance(ZSoundInstance* instance) {
  if (instance) FreeInstanceByHandle(instance->GetHandle());
}

void ZDllSound::ReleaseAndFree(ZSoundInstance& instance) {
  // The handle is read before Release(), so that nothing is read from the instance afterwards.
  const ZSoundInstanceHandle handle = instance.GetHandle();
  instance.Release();
  FreeInstanceByHandle(handle);
}

bool ZDllSound::StartInstance(ZSoundInstanceHandle handle) {
  ZSoundInstance* instance = GetInstance(handle);
  return instance && StartInstanceRecord(instance);
}

std::uint8_t* ZDllSound::ResolvePlayable(ZSoundInstance& instance) {
  // A list picks one of its variations, again while the pick is a list; lists of lists are
  // followed only so deep, so a list that names itself cannot loop.
  constexpr int kMaxListDepth = 8;
  const ZSoundBlockView view(m_Definitions.Block(), m_Definitions.Size());
  // The requested sound comes first, so a list started again makes a new choice instead of
  // repeating its last pick.
  ZSoundDefinitionId id = instance.m_uRequestedSound ? instance.m_uRequestedSound : instance.m_uCurrentSound;
  // Seven nested lists that end in a sound still resolve; an eighth list gives null.
  for (int depth = 0; depth < kMaxListDepth; ++depth) {
    std::uint8_t* record = GetSoundRecord(id);
    if (!record) return nullptr;
    const std::uint32_t kind = ZSoundDefinitions::Kind(record);
    if (kind == kSndKindSound || kind == kSndKindSequence) return record;
    if (kind != kSndKindList) return nullptr;
    id = ZSoundList::ChooseVariation(view, record);
    if (id == 0) return nullptr;
    // Only the pick of the outermost list is stored; deeper picks serve just to find the record
    // returned.
    if (depth == 0) instance.SetCurrentSound(id);
  }
  return nullptr;
}

bool ZDllSound::StartInstanceRecord(ZSoundInstance* instance) {
  if (!instance) return false;
  std::uint32_t& flags = instance->m_uFlags;
  // Starting an instance that is already queued succeeds and changes nothing.
  if (flags & ZSoundInstance::kQueued) return true;
  const ZSoundInstanceHandle handle = instance->GetHandle();
  // The source list is searched besides the flag, because StopInstance clears kStarted while the
  // handle is still listed.
  if ((flags & ZSoundInstance::kStarted) ||
      std::find(m_Sources.begin(), m_Sources.end(), handle) != m_Sources.end()) {
    Log("Sound: instance 0x%x is started twice; the second start is refused", handle);
    return false;
  }
  if (instance->m_iState != ZSoundInstance::kStateIdle) return false;
  if (int(m_Sources.size()) >= sound_engine::kMaxSources) {
    Log("Sound: %d instances are playing; instance 0x%x is not started", sound_engine::kMaxSources, handle);
    return false;
  }
  const ZSoundDefinitions& definitions = Definitions();
  // Definitions with neither sounds nor samples have nothing to play.
  if (definitions.GetRecordCount(kSndKindSound) == 0 && definitions.GetRecordCount(kSndKindSample) == 0) return false;
  std::uint8_t* record = ResolvePlayable(*instance);
  if (!record) return false;

  instance->m_iVoice = -1;
  const EngineTicks now = Now();
  instance->m_lStartTime = now;
  instance->m_fStartDelay = 0;
  instance->m_fStartLatency = 0;
  // The remaining time never starts below kMinimumLength, even for a sound whose length comes out
  // as 0.
  instance->m_fRemaining = std::max(GetSoundLength(instance->m_uCurrentSound), sound_engine::kMinimumLength);
  // An instance started in the very tick of the pause is marked like those SetPaused marked; one
  // started later during the pause is not.
  if (m_bPaused && now == m_PauseTicks) flags |= ZSoundInstance::kPaused;
  if (ZSoundDefinitions::Kind(record) == kSndKindSound) {
    instance->ApplyDefinition();
  } else {
    // A sequence skips ApplyDefinition(): it notes how many children are live and begins at
    // segment 0.
    instance->m_nLiveChildren = std::uint8_t(LoadLE16(record + snd::kSequenceCount));
    instance->m_lStartTime = now;
    instance->m_nSegment = 0;
    flags |= ZSoundInstance::kSequenceRunning | ZSoundInstance::kSaveRestart;
  }
  instance->m_iState = ZSoundInstance::kStateQueued;
  // The handle is listed only after the last check that can refuse the start, so a failed start
  // leaves no entry behind.
  m_Sources.push_back(handle);
  flags |= ZSoundInstance::kStarted | ZSoundInstance::kQueued;
  return true;
}

void ZDllSound::AddPendingStop(ZSoundInstanceHandle handle) {
  // A handle is listed once however often it is added.
  if (std::find(m_PendingStops.begin(), m_PendingStops.end(), handle) == m_PendingStops.end())
    m_PendingStops.push_back(handle);
}

void ZDllSound::StopInstance(ZSoundInstanceHandle handle) {
  ZSoundInstance* instance = GetInstance(handle);
  if (!instance) return;
  std::uint32_t& flags = instance->m_uFlags;
  instance->m_fStartOffset = 0;
  // Stopping only queues the handle; it is not taken out of m_Sources here. kStopSent keeps a
  // second call from queuing it again. An instance waiting to be deleted may no longer have
  // kStarted, so the other branch still queues its stop.
  if (flags & ZSoundInstance::kStarted) {
    flags &= ~std::uint32_t(ZSoundInstance::kStarted);
    if (!(flags & ZSoundInstance::kStopSent)) {
      AddPendingStop(handle);
      flags |= ZSoundInstance::kStopSent;
    }
    flags &= ~std::uint32_t(ZSoundInstance::kPaused);
  } else if (instance->m_iState == ZSoundInstance::kStateDeleteWhenStopped && !(flags & ZSoundInstance::kStopSent)) {
    AddPendingStop(handle);
    flags |= ZSoundInstance::kStopSent;
  }
}

ZSoundInstance* ZDllSound::CreateInstance(ZSoundDefinitionId sound, ZGEOM* geom, const ZVec3* direction,
                                          const ZVec3* position) {
  if (sound == 0) return nullptr;
  const std::uint8_t* record = GetSoundRecord(sound);
  if (!record) return nullptr;
  const std::uint32_t kind = ZSoundDefinitions::Kind(record);
  // Kinds outside 1..24 and records with 32 or more controllers are refused before an instance is
  // allocated.
  if (kind < 1 || kind > 24 || LoadLE16(record + snd::kControllerCount) >= 32) return nullptr;
  ZSoundInstance* instance = AllocInstance();
  if (!instance) return nullptr;
  // These defaults go in before SetSound() and Play(), so whatever those two set afterwards is
  // kept.
  instance->SetDistance(100.0f);
  instance->m_fRangeScale = 1.0f;
  // Direction and position count only as a pair; with just one of them the instance keeps its own
  // values for both.
  if (direction && position) {
    instance->m_vLocalDirection = *direction;
    instance->m_vLocalPosition = *position;
  }
  instance->SetSound(sound);
  // Without a geom the sound is attached to the scene root.
  ZGEOM* target = geom ? geom : SceneRoot();
  instance->m_Target = GetRefFromGeom(target);
  if (!instance->Play()) {
    // A sound that cannot play gives its instance back, so the caller gets either a playing
    // instance or null.
    ReleaseAndFree(*instance);
    return nullptr;
  }
  return instance;
}

ZSoundInstanceHandle ZDllSound::CreatePositionedInstance(ZGEOM* geom, ZSoundDefinitionId sound,
                                                         const ZVec3* direction, const ZVec3* position) {
  return GetHandle(CreateInstance(sound, geom, direction, position));
}

ZSoundInstanceHandle ZDllSound::Create2DInstance(ZSoundDefinitionId sound) {
  ZSoundInstance* instance = CreateInstance(sound, nullptr, nullptr, nullptr);
  if (!instance) return 0;
  // These settings follow CreateInstance() because its Play() may already have set its own. Equal
  // inner and outer cones of 360 leave no direction outside the cone.
  instance->m_fInnerCone = instance->m_fOuterCone = 360.0f;
  instance->m_iOuterVolume = 0;
  instance->SetDistance(100.0f);
  instance->m_fRangeScale = 1.0f;
  instance->m_uFlags &= ~std::uint32_t(ZSoundInstance::kAutoCull | ZSoundInstance::kDirectWithoutRoom);
  return instance->GetHandle();
}

void ZDllSound::SetAllPlayingVolume(float volume) {
  for (ZSoundInstanceHandle handle : m_Sources)
    if (ZSoundInstance* instance = GetInstance(handle)) instance->SetVolume(volume, 0);
}

void ZDllSound::LinkSoundInstances(const std::vector<ZSoundInstanceHandle>& handles) {
  // Two passes are needed: an insert may return a new list value, so the final one is known only
  // after the last handle. All live instances then share this one list.
  std::uint32_t list = 0;
  for (ZSoundInstanceHandle handle : handles)
    if (GetInstance(handle)) list = ListInsert(list, handle);
  for (ZSoundInstanceHandle handle : handles) {
    if (ZSoundInstance* instance = GetInstance(handle)) {
      instance->m_uFlags |= ZSoundInstance::kGrouped;
      instance->m_uGroupList = list;
    }
  }
}

// --- notification lists

std::uint32_t ZDllSound::ListInsert(std::uint32_t list, std::uint32_t data) { return m_NodePool.Insert(list, data); }

void ZDllSound::ListFree(std::uint32_t list) { m_NodePool.Free(list); }

void ZDllSound::SendToList(std::uint32_t list, const char* message, std::uint32_t data) {
  if (ZSoundNodePool::IsEmpty(list)) return;
  ZSceneServices* scene = FindSceneServices();
  // Without a scene the id stays 0 and nothing is sent.
  const std::uint16_t id = scene ? scene->RegisterMessageName(message) : 0;
  if (id == 0) return;
  // Receivers may change the pool: walk a copy.
  for (std::uint32_t ref : m_NodePool.Values(list))
    if (ZGEOM* geom = GetGeomFromRef(ref)) geom->HandleMessage(id, data, nullptr);
}

void ZDllSound::NotifyStopped(std::uint32_t list, std::uint32_t data) {
  SendToList(list, "MSG_SOUNDNOTIFYSTOPPED", data);
}

void ZDllSound::NotifyStarted(std::uint32_t list, std::uint32_t data) {
  SendToList(list, "MSG_SOUNDNOTIFYSTARTED", data);
}

void ZDllSound::ReleaseInstanceList(std::uint32_t list) {
  // Each handle is looked up in its turn, so an instance that went away during an earlier release
  // is skipped. The list itself is freed last.
  for (std::uint32_t handle : m_NodePool.Values(list))
    if (ZSoundInstance* instance = GetInstance(handle)) ReleaseAndFree(*instance);
  ListFree(list);
}

// --- cameras, listening points, rooms

void ZDllSound::SetCamera1(ZGEOM* camera) { m_rCam1 = GetRefFromGeom(camera); }
ZGEOM* ZDllSound::GetCamera1() const { return GetGeomFromRef(m_rCam1); }
void ZDllSound::SetCamera2(ZGEOM* camera) { m_rCam2 = GetRefFromGeom(camera); }
ZGEOM* ZDllSound::GetCamera2() const { return GetGeomFromRef(m_rCam2); }

void ZDllSound::BindCamera2() {
  // Without a scene (a scene's sound ended after its geoms went) no camera is bound.
  const ZGEOMREF camera = GetRenderCameras().GetAttachedCamera(0);
  // The buffer is tested first, so no reference is looked up without one; a camera whose geom is
  // gone is not bound either.
  m_rCam2 = FindGeomBuffer() && GetGeomFromRef(camera) ? camera : 0;
}

bool ZDllSound::SetListeningPoint(int index, std::int32_t value, ZGEOMREF geom) {
  if (index < 0 || index >= sound_engine::kListeningPoints) return false;
  ZListeningPoint& point = m_aListeningPoints[index];
  point.value = value;
  point.geom = geom;
  point.active = true;
  return true;
}

bool ZDllSound::ClearListeningPoint(int index) {
  if (index < 0 || index >= sound_engine::kListeningPoints) return false;
  // The value and geom stay stored; only the active flag is dropped.
  m_aListeningPoints[index].active = false;
  return true;
}

bool ZDllSound::IsRoomFollowingCamera(const ZGEOM* geom) {
  // The kind test has to come before the cast, since any geom may be passed in.
  if (!geom || !geom->IsKindOf<ZCAMERA>()) return false;
  return (static_cast<const ZCAMERA*>(geom)->m_lCameraFlags & kCameraFollowsAttached) != 0;
}

ZGEOM* ZDllSound::FindRoom(ZGEOM* geom) {
  ZGEOM* root = SceneRoot();
  // Climbs from the geom itself through its parents to the nearest room. The root is the answer
  // for a null geom, for a chain that ends without a room, and after 4096 steps, which also ends a
  // chain that loops.
  for (int depth = 0; geom && depth < 4096; ++depth) {
    if (geom == root || geom->IsKindOf<ZROOM>()) return geom;
    ZBaseGeom* record = geom->GetBaseGeom();
    ZBaseGeom* parent = record ? record->GetParent() : nullptr;
    geom = parent ? parent->GetGeom() : nullptr;
  }
  return root;
}

ZGEOM* ZDllSound::GetRoomHolder(ZGEOM* geom) const {
  if (!geom) return SceneRoot();
  // A camera answers the geom it targets and not that geom's room; other geoms answer their room.
  if (geom->IsKindOf<ZCAMERA>()) {
    ZGEOM* attached = static_cast<ZCAMERA*>(geom)->GetTarget();
    return attached ? attached : SceneRoot();
  }
  return FindRoom(geom);
}

ZGEOM* ZDllSound::GetListenerRoomGeom() const {
  ZGEOM* cam2 = GetCamera2();
  // The inner call turns the camera into its target, or the root without one; the outer call
  // climbs from there to the room.
  if (IsRoomFollowingCamera(cam2)) return GetRoomHolder(GetRoomHolder(cam2));
  ZGEOM* cam1 = GetCamera1();
  return GetRoomHolder(cam1 ? cam1 : cam2);
}

ZGEOM* ZDllSound::GetListenerGeom() const {
  ZGEOM* cam2 = GetCamera2();
  // Chooses as GetListenerRoomGeom() does but stops at the target or the camera itself. Camera 1
  // goes before camera 2, and with neither bound the result is null.
  if (IsRoomFollowingCamera(cam2)) return GetRoomHolder(cam2);
  ZGEOM* cam1 = GetCamera1();
  return cam1 ? cam1 : cam2;
}

bool ZDllSound::IsAudibleInRoom(const ZSoundInstance& instance, const ZGEOM* listenerRoomHolder) const {
  const ZGEOMREF room = GetRefFromGeom(listenerRoomHolder);
  // A non-empty include list decides alone; the exclude list is read only without one, and with
  // both empty the sound is audible in every room.
  if (!ZSoundNodePool::IsEmpty(instance.m_uRoomInclude)) return m_NodePool.Contains(instance.m_uRoomInclude, room);
  if (!ZSoundNodePool::IsEmpty(instance.m_uRoomExclude)) return !m_NodePool.Contains(instance.m_uRoomExclude, room);
  return true;
}

bool ZDllSound::AreRoomsConnected(const ZROOM* a, const ZROOM* b) const {
  // Without a graph or without both rooms nothing is known to separate them, so they count as
  // connected.
  if (!m_pGraph || !a || !b) return true;
  return m_pGraph->IsConnected(a->m_lSoundGraphNode, b->m_lSoundGraphNode, false);
}

std::uint8_t* ZDllSound::GetStreamPage(int index) {
  std::uint8_t* replies = GetReplyBlock();
  if (!replies || index < 0 || index >= int(synthrec::kStreamPageCount)) return nullptr;
  // Pages lie one after another behind a fixed offset: page 2 starts at kStreamPageOffset + 2 *
  // kStreamPageSize.
  return replies + sound_engine::kStreamPageOffset + synthrec::kStreamPageSize * std::uint32_t(index);
}

// --- pause

void ZDllSound::SetPaused(bool paused, bool apply) {
  // A repeated pause has to stop here, or it would overwrite the moment the first one began.
  if (!apply || paused == m_bPaused) return;
  m_bPaused = paused;
  if (paused) {
    m_PauseTicks = Now();
    for (ZSoundInstanceHandle handle : m_Sources) {
      ZSoundInstance* instance = GetInstance(handle);
      // Only started instances are marked, and resuming moves only marked ones.
      if (instance && (instance->m_uFlags & ZSoundInstance::kStarted)) instance->m_uFlags |= ZSoundInstance::kPaused;
    }
    return;
  }
  // m_PauseTicks turns from the moment of the pause into its length. Unsigned arithmetic keeps
  // this right when the clock wraps: from 0xFFFFFF00 to 0x100 gives 512 ticks, or 0.5 seconds.
  m_PauseTicks = EngineTicks(std::uint32_t(Now()) - std::uint32_t(m_PauseTicks));
  m_pObjectManager->ShiftPausedDelays(float(m_PauseTicks) / 1024.0f);
  for (ZSoundInstanceHandle handle : m_Sources) {
    ZSoundInstance* instance = GetInstance(handle);
    if (!instance || !(instance->m_uFlags & ZSoundInstance::kPaused)) continue;
    instance->m_uFlags &= ~std::uint32_t(ZSoundInstance::kPaused);
    // The start moves by the length of the pause, so paused time does not count as played: started
    // at 1000 and paused from 2000 to 5000, a sound now starts at 4000 and has still played 1000
    // ticks.
    instance->m_lStartTime = EngineTicks(std::uint32_t(instance->m_lStartTime) + std::uint32_t(m_PauseTicks));
  }
}

// --- clock

EngineTicks ZDllSound::Now() const { return g_pSys ? g_pSys->FrameTime() : 0; }
float ZDllSound::FrameSeconds() const { return g_pSys ? g_pSys->FrameSeconds() : 0.0f; }
// The clock runs at 1024 ticks a second; without a system interface it stands at 0.
float ZDllSound::GameSeconds() const { return g_pSys ? float(g_pSys->GameTicks()) / 1024.0f : 0.0f; }

// --- conversions

float ZDllSound::PitchToRate(std::int32_t cents) {
  // Up and down mirror each other: the rate for -c is 1 divided by the rate for c.
  if (cents > 0) return 1.0f + float(cents) * sound_engine::kPitchFactor;
  // Widening to 64 bits lets the lowest 32-bit value be negated without overflow.
  if (cents < 0) return 1.0f / (1.0f + float(-std::int64_t(cents)) * sound_engine::kPitchFactor);
  return 1.0f;
}

std::int32_t ZDllSound::VolumeToAttenuation(float percent) {
  constexpr std::int32_t kSilent = -10000;
  // Anything at or below 0 (and NaN) is silence; quieter than -100 dB is silence too.
  if (!(percent > 0.0f)) return kSilent;
  // Each factor of ten in percent is worth 3000 hundredths of a decibel: 100 gives 0, 50 gives
  // -903 and 10 gives -3000. Values above 100 come out positive.
  const std::int32_t millibels = TruncateToInt(3000.0 * std::log10(double(percent) * 0.01));
  return millibels < kSilent ? kSilent : millibels;
}

std::int32_t ZDllSound::DistanceScore(float a, float b, float c) {
  // A distance of exactly 0 is scored as 1.
  double d = a == 0.0f ? 1.0 : double(a);
  // A zero or negative base divides by 1: the score then grows with the plain distance.
  const double base = b > 0.0f ? double(b) : 1.0;
  // Distances up to the base cost nothing; beyond it the ratio to the base counts.
  d = d > base ? d / base : 0.0;
  // Higher is better, and the ratio counts squared: a = 300, b = 100, c = 100 gives a ratio of 3
  // and a score of -90; c = 50 lowers that by 5000 to -5090.
  return TruncateToInt(-100.0 * (100.0 - double(c)) - 10.0 * d * d);
}

// The delay does not grow from 0 but steps in at the threshold: 999 gives 0, and 1000 gives about
// 2.92.
float ZDllSound::TravelDelay(float distance) { return distance < 1000.0f ? 0.0f : distance * 0.002915452f; }

}  // namespace vq
