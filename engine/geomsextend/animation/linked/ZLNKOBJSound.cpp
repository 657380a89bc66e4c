// ZLNKOBJ: the two animation sound slots and the lip-sync player, both through the sound
// engine's interface (ZGeomSoundEngine), and the frame callbacks the class offers by id.
#include <cmath>
#include <memory>
#include <cstring>
#include <string>

#include "common/basic/ZLog.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/services/ZGeomSoundEngine.h"
#include "engine/geomsbase/services/ZSceneServices.h"
#include "engine/geomsextend/animation/database/ZAnimChunkTree.h"
#include "engine/geomsextend/animation/database/ZAnimDataBase.h"
#include "engine/geomsextend/animation/linked/ZLNKOBJ.h"
#include "engine/geomsextend/animation/linked/ZLipSyncPlayer.h"
#include "engine/system/interface/ZSysInterface.h"

namespace vq {

namespace linkedsound {

constexpr std::uint32_t kFlagStopRequested = 0x2;
constexpr std::uint32_t kFlag8 = 0x8;
constexpr std::uint32_t kFlagReleaseAtOnce = 0x800;
constexpr std::uint32_t kFlagEventKey = 0x20000;
constexpr std::uint32_t kFlagLoop = 0x4000000;
constexpr int kSoundEventKey = 500;
constexpr int kSoundDataWithEvents = 3;
constexpr float kFadeSeconds = 0.2f;
// Animation frames run at 25 a second here: a start frame of 50 begins 50 * 0.04 = 2.0 s into the
// sound.
constexpr float kSecondsPerFrame = 0.04f;

// The running clock in ticks of 1/1024 s: it keeps going while the game is paused. Without a
// system interface the scene's game clock stands in.
std::int64_t RunningTicks() {
  // StartLipSync and UpdateLipSync must read this same clock, since the segment start stored by
  // one is compared with the time read by the other. With neither source the answer is 0.
  if (g_pSys) return g_pSys->Timer().m_lRealTicks;
  const ZSceneServices* scene = FindSceneServices();
  return scene ? std::int64_t(scene->GetGameTime()) : 0;
}

// Runs when the channel reaches a sound event key. PlayAnimationSound registers it by id and
// passes the sound instance as the reference, so the last argument comes back as the instance to
// flag. A negative frame is ignored.
bool OnAnimSoundEventKey(ZGEOM*, Animation::ActiveAnimation*, float, float currentFrame, std::uint32_t instance) {
  ZGeomSoundEngine* sound = FindGeomSoundEngine();
  if (sound && currentFrame >= 0.0f) sound->ChangeInstanceFlags(instance, kFlagEventKey, 0);
  return true;
}

bool OnMetaKeyEvent(ZGEOM* target, Animation::ActiveAnimation* channel, float, float currentFrame,
                    std::uint32_t reference) {
  // The kind test must come before the static_cast below. The result is true on every path,
  // whether or not the event was delivered.
  if (currentFrame < 0.0f || !target || !target->IsKindOf<ZLNKOBJ>() || !channel || !channel->m_pHeader) return true;
  const ZAnimDataBase* db = ZAnimDataBase::Current();
  const Animation::Header* h = channel->m_pHeader;
  if (!db || h->m_EventOffset == -1) return true;
  // The event's index sits above the low four bits of the reference: 35 / 16 gives event 2. The
  // index is checked against the animation's event count before it is used, as the reference alone
  // does not prove that such an event exists.
  const int index = int(reference / 16u);
  if (index >= db->GetEventCount(h->m_EventOffset)) return true;
  const Animation::Event* event = db->GetEvents(h->m_EventOffset) + index;
  static_cast<ZLNKOBJ*>(target)->OnMetaKey(event, nullptr, target);
  return true;
}

}  // namespace linkedsound

// Walks the children of one event chunk and sends the first NAME child's text to this object as a
// message. Every path returns false, so the result does not tell whether a message was sent.
bool ZLNKOBJ::OnAnimMetaKey(const std::uint8_t* eventData, std::size_t size) {
  constexpr std::uint32_t kNameTag = 0x4E414D45u;  // 'NAME'
  std::string error;
  Animation::ChunkView event;
  if (!eventData || !Animation::ReadChunk(eventData, size, &event, &error)) return false;
  const std::uint8_t* end = event.chunk + event.size;
  const std::uint8_t* at = event.firstChild;
  for (std::uint32_t i = 0; at && i < event.childCount; ++i) {
    Animation::ChunkView child;
    if (!Animation::ReadChunk(at, std::size_t(end - at), &child, &error)) return false;
    // Stepping on before the tag test lets the continue below reach the next child. Each read is
    // bounded by what is left of the parent chunk.
    at += child.size;
    if (child.tag != kNameTag) continue;
    const char* text = reinterpret_cast<const char*>(child.data);
    // The text is used as a C string from here on, so its zero must lie inside the chunk: "abc" in
    // 3 bytes is refused, in 4 bytes with its zero it passes.
    if (strnlen(text, child.dataSize) == child.dataSize) return false;  // no terminator inside
    ZSceneServices* scene = FindSceneServices();
    // An empty name or a missing scene gives message 0, which is not sent.
    const std::uint16_t message = scene && *text ? scene->RegisterMessageName(text) : 0;
    if (message != 0) HandleMessage(message, 0, nullptr);
    return false;
  }
  return false;
}

// The class answers its own two ids first and leaves the others to ZSTDOBJ. An id handed to
// AddEventCallbacks, as PlayAnimationSound does, has to be known here.
void* ZLNKOBJ::GetCallbackById(int id) const {
  if (id == kCallbackAnimSoundEventKey) return Animation::ToGeomCallback(&linkedsound::OnAnimSoundEventKey);
  if (id == kCallbackMetaKeyEvent) return Animation::ToGeomCallback(&linkedsound::OnMetaKeyEvent);
  return ZSTDOBJ::GetCallbackById(id);
}

// --- Animation sounds

void ZLNKOBJ::PlayAnimationSound(std::int32_t sound, bool slot0, Animation::ActiveAnimation* channel,
                                 float startFrame, bool loop, std::int32_t playId) {
  ZGeomSoundEngine* engine = FindGeomSoundEngine();
  if (!engine || engine->IsSuspended()) return;
  // The slot is emptied before the new sound is looked at, so sound 0 just silences it. With no
  // engine or a suspended one the return above leaves the slot as it was.
  StopAnimationSound(slot0, 0, true);
  if (sound == 0) return;
  ZMat3 rotation;
  ZVec3 position;
  m_pBaseGeom->GetTransform(rotation, position);
  const std::uint32_t instance = engine->CreateInstance(this, sound, &rotation, position);
  if (instance == 0) return;
  engine->ChangeInstanceFlags(instance, 0, linkedsound::kFlag8);
  if (startFrame != 0.0f) engine->SetInstanceStartOffset(instance, startFrame * linkedsound::kSecondsPerFrame);
  // The play id is kept with the instance so that StopAnimationSound can tell whose sound the slot
  // holds.
  m_SoundSlots[slot0 ? 0 : 1] = SoundSlot{instance, playId};
  if (loop) engine->ChangeInstanceFlags(instance, linkedsound::kFlagLoop, 0);
  if (channel && engine->GetSoundDataType(sound) == linkedsound::kSoundDataWithEvents)
    channel->AddEventCallbacks(linkedsound::kSoundEventKey, kCallbackAnimSoundEventKey, instance, 0, 0);
}

// Without force the slot is stopped only for the play that filled it: if play 7 has replaced play
// 6 here, a late stop for 6 does nothing. With force the play id is not looked at.
void ZLNKOBJ::StopAnimationSound(bool slot0, std::int32_t playId, bool force) {
  SoundSlot& slot = m_SoundSlots[slot0 ? 0 : 1];
  if (!force && slot.playId != playId) return;
  ZGeomSoundEngine* engine = FindGeomSoundEngine();
  std::uint32_t flags = 0;
  // The flags are read before the stop request changes them, and they decide between release and a
  // 0.2 s fade. An instance the engine cannot report on is left alone.
  if (engine && slot.instance && engine->GetInstanceFlags(slot.instance, flags)) {
    engine->ChangeInstanceFlags(slot.instance, linkedsound::kFlagStopRequested, 0);
    if (flags & linkedsound::kFlagReleaseAtOnce) {
      engine->ReleaseInstance(slot.instance);
    } else {
      engine->FadeOutInstance(slot.instance, linkedsound::kFadeSeconds);
    }
  }
  // The slot is cleared even when there was no engine or instance to stop, so it does not keep a
  // stale instance.
  slot = SoundSlot();
}

void ZLNKOBJ::StopAllAnimationSounds() {
  StopAnimationSound(true, 0, true);
  StopAnimationSound(false, 0, true);
}

// --- Lip sync

ZLipSyncPlayer* ZLNKOBJ::StartLipSync(const std::uint8_t* speech, float duration, std::uint32_t speechSound,
                                      float timeScale) {
  // Null speech leaves a running player alone. Past this point the old player is stopped first, so
  // a later failure ends with no lip sync at all.
  if (!speech) return nullptr;
  StopLipSync(0, true);
  const std::uint8_t* window = nullptr;
  std::size_t windowSize = 0;
  ZGeomSoundEngine* engine = FindGeomSoundEngine();
  if (!engine || !engine->GetSpeechWindow(window, windowSize)) return nullptr;
  // The player stays local until Init accepts the data, so a failed start leaves no half-made
  // player in m_pLipSync.
  auto player = std::make_unique<ZLipSyncPlayer>();
  player->m_SpeechSound = speechSound;
  player->m_fTimeScale = 1.0f;
  player->m_nSegment = 0;
  if (!player->Init(speech, window, windowSize)) {
    std::string path;
    GetPathName(path, false);
    Log("Linked object %s: the speech data of sound %u does not lie in the speech window; no lip sync",
        path.c_str(), speechSound);
    return nullptr;
  }
  const float now = float(linkedsound::RunningTicks()) / 1024.0f;
  player->m_fStartTime = now;
  player->m_fSegmentStart = now;
  player->m_fTimeScale = timeScale;
  // The scale stretches the duration: a start at 10 s with 3 s of speech at scale 2 ends at 16 s.
  player->m_fEndTime = now + duration * timeScale;
  // The object keeps ownership. The returned pointer is valid only until the player is stopped or
  // replaced.
  m_pLipSync = std::move(player);
  return m_pLipSync.get();
}

// True means no player is left; false means the running one belongs to another sound and was kept.
bool ZLNKOBJ::StopLipSync(std::uint32_t speechSound, bool force) {
  if (!m_pLipSync) return true;
  if (!force && m_pLipSync->m_SpeechSound != speechSound) return false;
  m_pLipSync.reset();
  return true;
}

// Moves the player to its next speech segment once the current one has run out. Returns whether a
// player is still there afterwards.
bool ZLNKOBJ::UpdateLipSync() {
  ZLipSyncPlayer* player = m_pLipSync.get();
  if (!player) return false;
  // A segment of length zero never falls due, so the player stays on it.
  if (player->m_fSegmentLength == 0.0f) return true;
  const std::int64_t now = linkedsound::RunningTicks();
  // The due time is in ticks: a segment begun at 10 s, 2 s long at scale 1, is due at 12 * 1024 =
  // 12288.
  const double due = (double(player->m_fTimeScale) * player->m_fSegmentLength + player->m_fSegmentStart) * 1024.0;
  if (double(now) < due) return true;
  ZGeomSoundEngine* engine = FindGeomSoundEngine();
  const std::uint8_t* data = engine ? engine->GetInstanceSpeechData(player->m_SpeechSound) : nullptr;
  const std::uint8_t* window = nullptr;
  std::size_t windowSize = 0;
  // Missing speech data is not an error: nothing has been changed yet, so the next update tries
  // the same step again. Data that fails to parse ends the lip sync instead.
  if (!data || !engine->GetSpeechWindow(window, windowSize)) return true;
  if (!player->ParseChannels(data, window, windowSize)) {
    m_pLipSync.reset();
    return false;
  }
  ++player->m_nSegment;
  // The new segment counts from now, not from the due time, so a late update shifts the segments
  // after it by the same delay.
  player->m_fSegmentStart = float(now) / 1024.0f;
  return true;
}

}  // namespace vq
