// The sound engine's saved state, the "Sound" entry of a saved game, in order: the
// definition block as packed chunks, "Cam1" and "Cam2" (geom references), "Sources" (a count
// and the handles of the queued and playing instances), the hearing controller's listeners
// ("ActorCount" and their references), then the instance pool ("ObjectCount" and the
// instances).
//
// A damaged entry (a count out of range, a handle the saved pool does not hold, a definition
// block of another size) is refused whole: the scene's sounds are then empty, the definition
// block keeps its scene-load bytes, and HasLoadError says so.
#include <algorithm>
#include <string>

#include "common/basic/ZLog.h"
#include "engine/audio/soundengine/IAudioControllerType.h"
#include "engine/audio/soundengine/ZDllSound.h"
#include "engine/audio/soundengine/ZSoundEventController.h"
#include "engine/audio/soundengine/ZSoundInstance.h"
#include "engine/audio/soundengine/ZStructEvent.h"
#include "engine/serializerlib/ISerializerStream.h"
#include "engine/serializerlib/ZSerializeHelpers.h"

namespace vq {

void ZDllSound::Save(ISerializerStream* stream) {
  if (stream && !SaveState(*stream)) Log("Sound: the sound state could not be saved");
}

void ZDllSound::Load(ISerializerStream* stream) {
  m_bLoadError = !stream || !LoadState(*stream);
  if (!m_bLoadError) return;
  Log("Sound: the saved sound state is damaged; the scene's sounds start empty");
  m_Sources.clear();
  m_PendingStops.clear();
  AudioUpdaterCalls().Clear();
  m_NodePool.Init();
  InitObjectManager();
}

bool ZDllSound::SaveState(ISerializerStream& stream) {
  std::string error;
  bool ok = m_Definitions.Serialize(stream, error);
  ok = SerializeKeyedUInt(stream, "Cam1", m_rCam1) && ok;
  ok = SerializeKeyedUInt(stream, "Cam2", m_rCam2) && ok;
  // A handle freed during the frame is dropped from Sources only by the next update.
  std::vector<ZSoundInstanceHandle> live;
  for (ZSoundInstanceHandle handle : m_Sources)
    if (GetInstance(handle)) live.push_back(handle);
  std::int32_t count = std::int32_t(live.size());
  ok = SerializeKeyedInt(stream, "Sources", count) && ok;
  for (ZSoundInstanceHandle& handle : live) ok = SerializeKeyedUInt(stream, "Source", handle) && ok;
  if (m_pHearing) {
    ok = m_pHearing->Serialize(stream) && ok;
  } else {
    ZSoundEventController none;
    ok = none.Serialize(stream) && ok;
  }
  ok = m_pObjectManager->Save(stream) && ok;
  return ok && !stream.HasError();
}

bool ZDllSound::LoadState(ISerializerStream& stream) {
  m_nFrame = 0;
  AudioUpdaterCalls().Clear();
  std::string error;
  if (!m_Definitions.Serialize(stream, error)) {
    Log("Sound: the saved sound definitions are refused: %s", error.c_str());
    return false;
  }
  if (!SerializeKeyedUInt(stream, "Cam1", m_rCam1) || !SerializeKeyedUInt(stream, "Cam2", m_rCam2)) return false;
  std::int32_t count = 0;
  if (!SerializeKeyedInt(stream, "Sources", count)) return false;
  if (count < 0 || count > sound_engine::kMaxSources) {
    Log("Sound: a saved game lists %d playing sounds where at most %d fit", count, sound_engine::kMaxSources);
    return false;
  }
  std::vector<ZSoundInstanceHandle> sources(static_cast<std::size_t>(count));
  for (ZSoundInstanceHandle& handle : sources)
    if (!SerializeKeyedUInt(stream, "Source", handle)) return false;
  if (!m_pHearing) m_pHearing = std::make_unique<ZSoundEventController>();
  if (!m_pHearing->Serialize(stream)) return false;
  m_NodePool.Init();
  if (!m_pObjectManager->Load(stream)) return false;
  // Every listed handle must name a saved instance, once.
  for (std::size_t i = 0; i < sources.size(); ++i) {
    if (!GetInstance(sources[i]) || std::find(sources.begin(), sources.begin() + std::ptrdiff_t(i), sources[i]) !=
                                        sources.begin() + std::ptrdiff_t(i)) {
      Log("Sound: a saved game lists sound 0x%x as playing, which it does not hold", sources[i]);
      return false;
    }
  }
  m_Sources = std::move(sources);
  m_PendingStops.clear();
  m_bPaused = false;
  return !stream.HasError();
}

}  // namespace vq
