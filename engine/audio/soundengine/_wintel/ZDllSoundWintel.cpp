/*
 * Ties the engine's scene and frame calls to one ZSynthRunner, which holds the synthesiser and the
 * memory that commands and replies pass through. Init reads the ini settings and probes the
 * back-ends before the base Init runs, because StartSynth can only choose among those already
 * found. The runner's command area is looked up again after a start or stop, since its address may
 * have changed. While a scene plays, the Fill and Write methods turn instances, the listener and
 * the sound graph into records in Commands(). EndScene compares the user's EAX setting with
 * m_bAppliedEax and restarts the synthesiser when they differ.
 */
#include "engine/audio/soundengine/_wintel/ZDllSoundWintel.h"

#include "common/basic/ZLog.h"
#include "engine/audio/soundengine/ZSoundBlockView.h"
#include "engine/audio/soundengine/ZSoundGraph.h"
#include "engine/audio/soundengine/ZSoundGroup.h"
#include "engine/audio/soundengine/ZSoundInstance.h"
#include "engine/audio/soundengine/_wintel/ZSoundWintelCommands.h"
#include "engine/audio/synth/ZSynthCommands.h"
#include "engine/audio/synth/_wintel/directsound/ZSynthDS.h"
#include "engine/geomsbase/geoms/ZGEOM.h"
#include "engine/system/config/CConfiguration.h"
#include "engine/system/files/ZSysFile.h"
#include "engine/system/interface/ZSysInterface.h"
#include "platform/os/OsFile.h"

namespace vq {

namespace {

// Units above the camera at which a cone drawn by the engine is heard.
constexpr float kConeEarHeight = 180.0f;

// The effective pitch of the instance's group in cents, 0 without one.
std::int32_t GroupPitchOf(const ZDllSound& engine, const ZSoundInstance& instance) {
  if (instance.m_uGroup == 0) return 0;
  const ZSoundDefinitions& definitions = engine.Definitions();
  const ZSoundBlockView block(definitions.Block(), definitions.Size());
  return std::int32_t(ZSoundGroup::EffectivePitch(block, block.At(instance.m_uGroup, 4)));
}

// The banks of a scene lie in its package, which the file services mount: read through them
// (archives first) while they run, else from the disk.
bool ReadBankFile(const char* name, std::vector<std::uint8_t>& bytes) {
  if (!g_pSysFile) return os::ReadWholeFile(name, bytes);
  const std::int64_t size = g_pSysFile->GetFileSize(name, false);
  // The size is narrowed to 32 bits for ReadFile below, so a negative size or one above 0x7FFFFFFF
  // is refused before the vector is resized.
  if (size < 0 || size > 0x7FFFFFFF) return false;
  bytes.resize(std::size_t(size));
  // A short read counts as failure, yet bytes already has its full size by then: callers must go
  // by the result, not by the vector.
  return g_pSysFile->ReadFile(name, bytes.data(), std::uint32_t(size), 0, false) == size;
}

}  // namespace

// The runner is a member and so already exists here, which lets the command area be bound before
// Init and without a synthesiser.
ZDllSoundWintel::ZDllSoundWintel() {
  m_Runner.SetFileReader(&ReadBankFile);
  BindCommandArea();
}

// The synthesiser stops in the destructor's body, while the runner and the base engine still
// exist; both are destroyed only after it.
ZDllSoundWintel::~ZDllSoundWintel() { StopSynth(); }

// The openers go to two places: Init's probe reads m_Openers, and the runner receives them
// directly. Set after Init, they would miss the probe.
void ZDllSoundWintel::SetDeviceOpeners(const ZSynthDeviceOpeners& openers) {
  m_Openers = openers;
  m_Runner.SetOpeners(openers);
}

// Null when no host was set and there is no system interface; Init then uses default ini settings.
ZConfigurationHost* ZDllSoundWintel::Variables() const { return m_pVariables ? m_pVariables : g_pSys; }

CConfiguration* ZDllSoundWintel::Configuration() const {
  if (m_pConfiguration) return m_pConfiguration;
  return g_pSys ? g_pSys->GetConfiguration() : nullptr;
}

void ZDllSoundWintel::BindCommandArea() {
  std::uint8_t* area = m_Runner.GetCommandArea();
  // An unchanged area is not handed to the engine again, so this may be called after any step that
  // might have replaced it.
  if (area == m_pBoundArea) return;
  m_pBoundArea = area;
  SetCommandArea(area, kCommandCapacity);
}

bool ZDllSoundWintel::Init() {
  ZConfigurationHost* variables = Variables();
  m_Ini = variables ? ReadSoundIniSettings(*variables) : ZSoundIniSettings{};
  SetEnvironmentMorph(!m_Ini.noEnvMorph);
  // Cleared even when there is no output: StartSynth then finds a count of zero and returns false
  // without touching the runner. It also keeps a second Init from adding to the first one's list.
  m_Backends.Clear();
  if (!m_bNoOutput) m_Backends.Probe(m_Ini, m_Openers);
  BindCommandArea();
  if (CConfiguration* config = Configuration()) {
    // Remembered here as well as in StartSynth, which returns before its own assignment when the
    // back-end list is empty. EndScene would otherwise compare against the initial true.
    m_bAppliedEax = config->GetInt("UseEAX", 1) != 0;
    if (m_Ini.hasNumSoundBuffers) config->SetInt("NumSoundBuffers", m_Ini.numSoundBuffers);
  }
  return ZDllSound::Init();
}

void ZDllSoundWintel::Shutdown() { ZDllSound::Shutdown(); }

void ZDllSoundWintel::EndScene() {
  CConfiguration* config = Configuration();
  // Both sides are compared as booleans, so a change from 1 to 2 restarts nothing while 1 to 0
  // does.
  if (config && (config->GetInt("UseEAX", 1) != 0) != m_bAppliedEax) RestartSynth();
  ZDllSound::EndScene();
}

bool ZDllSoundWintel::Update() {
  ZDllSound::Update();
  return true;
}

bool ZDllSoundWintel::StartSynth() {
  if (m_Backends.GetCount() == 0) {
    if (m_bNoOutput) return false;
    Log("Sound: no sound back-end answered its probe; the game runs silent");
    return false;
  }
  if (m_Ini.soundInfo) ListBackends();
  CConfiguration* config = Configuration();
  const ZSynthStartChoice choice = ReadSynthStartChoice(config);
  // Recorded before Start and whatever its result, so a failed start does not by itself look like
  // a changed setting to EndScene.
  if (config) m_bAppliedEax = choice.useEax;
  const bool started = m_Runner.Start(m_Backends, choice, m_Ini.streamCount);
  // Bound whether or not the start succeeded, since the engine must write into the area the runner
  // holds now.
  BindCommandArea();
  return started;
}

void ZDllSoundWintel::StopSynth() {
  m_Runner.Stop();
  BindCommandArea();
}

void ZDllSoundWintel::RestartSynth() {
  if (m_Runner.GetSynth()) {
    // Voices are reset before the new start, so that no instance carries a voice of the old
    // synthesiser over to the new one.
    ObjectManager().ResetAllVoices();
    StartSynth();
  }
  m_Runner.ReleaseReplyBlock();
}

bool ZDllSoundWintel::IsSynthIdle() { return m_Runner.IsSynthIdle(); }
void ZDllSoundWintel::MarkCommandsPending() { m_Runner.MarkCommandsPending(); }
void ZDllSoundWintel::ReleaseReplyBlock() { m_Runner.ReleaseReplyBlock(); }
bool ZDllSoundWintel::HasReplies() { return m_Runner.HasReplies(); }
std::uint8_t* ZDllSoundWintel::GetReplyBlock() { return m_Runner.GetReplyBlock(); }

dsound::Device* ZDllSoundWintel::GetDirectSound() const { return ZSynthDS::PublishedDevice(); }

bool ZDllSoundWintel::WriteListenerCommand() {
  return WriteListenerRecord(Commands(), GetListenerOrientation(), GetListenerPosition());
}

void ZDllSoundWintel::WriteEnvironmentCommands() {
  const ZSoundGraph* graph = GetSoundGraph();
  // A missing graph is passed over in silence; the message is for a graph whose records the writer
  // refused.
  if (graph && !WriteEnvironmentRecords(Commands(), *graph))
    Log("Sound: the environment records of this frame do not fit the command area");
}

std::unique_ptr<std::uint8_t[]> ZDllSoundWintel::CopySoundGraph(std::size_t& size) const {
  // Set first so that a null result comes with a size of 0; with a graph, CopySoundGraphBlock
  // overwrites it.
  size = 0;
  const ZSoundGraph* graph = GetSoundGraph();
  return graph ? CopySoundGraphBlock(*graph, size) : nullptr;
}

// Fills in volume, pitch and the fields of the instance's kind, then writes the record itself: the
// result is that of Commands().Play. Fields a kind does not use keep what the caller put there.
bool ZDllSoundWintel::FillPlayCommand(ZSoundInstance& instance, ZPlayCommand& command) {
  const std::int32_t kind = instance.m_iCategory;
  // A cone the device would draw from the listener's place is drawn here instead when the
  // listener stands at the game's camera: the volume is heard at the camera, just above it,
  // and the device is handed a cone that lets everything through.
  ZGEOM* camera = GetCamera1();
  // An inner cone of exactly 360 degrees has no outside to draw, so it takes the ordinary path, as
  // does every kind but kKind3D.
  const bool coneHere = kind == synthrec::kKind3D && instance.m_fInnerCone != 360.0f && camera != nullptr &&
                        !IsRoomFollowingCamera(GetCamera2()) && !IsPointListenerMode();
  if (coneHere) {
    ZVec3 ear;
    camera->GetWorldPosition(ear);
    // Only the height changes: a camera at y = 100 gives an ear at y = 280.
    ear.y += kConeEarHeight;
    command.volume = instance.AudibleVolume(ear) * GetVolumeScale();
  } else {
    command.volume = instance.CompositeVolume() * GetVolumeScale() * instance.m_fGain;
  }
  // Group and instance pitch add up: 200 on the instance and -50 from its group give 150.
  command.pitch = instance.m_iPitch + GroupPitchOf(*this, instance);

  switch (kind) {
    case synthrec::kKind3D:
    case synthrec::kKind3DPanned: {
      command.opcode = SYNTHCMD_PLAY3D;
      command.kind = kind;
      const ZVec3& d = instance.m_vWorldDirection;
      const ZVec3& p = instance.m_vWorldPosition;
      command.coneOrientation[0] = d.x, command.coneOrientation[1] = d.y, command.coneOrientation[2] = d.z;
      command.position[0] = p.x, command.position[1] = p.y, command.position[2] = p.z;
      command.velocity[0] = command.velocity[1] = command.velocity[2] = 0.0f;
      command.minDistance = instance.m_fNear * instance.m_fRangeScale;
      command.maxDistance = instance.m_fFar;
      // With 360 degrees inside and outside, every direction lies within the cone, so the device
      // does not apply on top the cone already counted in command.volume.
      command.coneInside = coneHere ? 360.0f : instance.m_fInnerCone;
      command.coneOutside = coneHere ? 360.0f : instance.m_fOuterCone;
      // The two kinds carry this volume in different scales: an m_iOuterVolume of -6 is sent as
      // -600 for kKind3D and as -6 for kKind3DPanned.
      command.coneOutsideVolume =
          kind == synthrec::kKind3D ? float(instance.m_iOuterVolume) * 100.0f : float(instance.m_iOuterVolume);
      break;
    }
    case synthrec::kKindPositioned:
      command.opcode = SYNTHCMD_PLAYPOSITIONED;
      command.kind = kind;
      command.attenuationDb = instance.m_afPlanar[0];
      command.x = instance.m_afPlanar[1];
      command.y = instance.m_afPlanar[2];
      command.fourth = instance.m_afPlanar[3];
      break;
    // Any other category is sent as the plain kind, so its own number never reaches the record.
    default:
      command.opcode = SYNTHCMD_PLAY;
      command.kind = synthrec::kKindPlain;
      command.pan = instance.m_iPan;
      break;
  }
  return Commands().Play(command);
}

}  // namespace vq
