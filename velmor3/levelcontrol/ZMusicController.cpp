/*
 * Keeps at most one music track, held by an instance handle that is stored once the engine has
 * started it. Starting the level's music comes down to turning a level value into a sound id for
 * PlayTrack, which stops the old track first.
 */
#include "velmor3/levelcontrol/ZMusicController.h"

#include "common/basic/ZLog.h"
#include "engine/audio/soundengine/ZDllSound.h"
#include "engine/enginedata/database/ZEngineDataBase.h"

namespace vq {

ZMusicController::ZMusicController(ZSoundDllBase* engine) : ZMusicControllerBase(engine), m_pSound(engine) {}

ZMusicController::~ZMusicController() { Stop(); }

bool ZMusicController::PlayTrack(std::uint32_t sound) {
  // Comes before the checks, so a call that fails also ends the previous track.
  Stop();
  if (!m_pSound || sound == 0) return false;
  const ZSoundInstanceHandle handle = m_pSound->Create2DInstance(sound);
  if (handle == 0) {
    Log("Music: sound %u makes no instance; no music plays", sound);
    return false;
  }
  if (!m_pSound->StartInstance(handle)) {
    Log("Music: sound %u does not start; no music plays", sound);
    // The handle was never stored, so Stop could not reach this instance later.
    m_pSound->FreeInstanceByHandle(handle);
    return false;
  }
  m_hTrack = handle;
  return true;
}

void ZMusicController::Stop() {
  if (m_hTrack != 0 && m_pSound) m_pSound->StopInstance(m_hTrack);
  m_hTrack = 0;
}

bool ZMusicController::StartLevelMusic(const ZEngineDataBase& database) {
  const std::optional<ZLevelValue> value = database.FindLevelValue(kLevelMusicValue);
  if (!value) return false;
  // Exactly one positive number is accepted; the cast below would turn -1 into 4294967295.
  if (value->ints.size() != 1 || value->ints.front() <= 0) {
    Log("Music: the level value \"%s\" names no sound; no music plays", kLevelMusicValue);
    return false;
  }
  return PlayTrack(std::uint32_t(value->ints.front()));
}

}  // namespace vq
